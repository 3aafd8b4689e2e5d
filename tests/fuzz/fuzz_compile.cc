// Fuzz target: vorlo_compile in every width with any options, then
// everything a compiled pattern answers (fuzz_support.h), and the error text
// of every failure.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: the pattern is
//               raw little-endian code units, else one byte per unit; bit 3:
//               pass the length as VORLO_ZERO_TERMINATED; bit 4: keep option
//               bits the API does not define; bit 5: no compile context
//   bytes 1-4   compile options
//   bytes 5-8   extra compile options
//   byte 9      bits 0-2 newline convention (0: default), bits 3-4 \R
//               convention (0: default)
//   byte 10     parentheses nesting limit (0: default), also the depth at
//               which the recursion guard refuses (0: no guard)
//   byte 11     the allocation to refuse, counted from the first (0: none)
//   byte 12     maximum pattern length in code units (0: no limit)
//   the rest    the pattern
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

int guard_refuses_deep(uint32_t depth, void* data) {
  return depth >= *static_cast<uint32_t*>(data) ? 1 : 0;
}

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  using CU = typename L::code_unit;

  uint32_t options = in.u32();
  uint32_t extra = in.u32();
  uint8_t conventions = in.byte();
  uint32_t nest_limit = in.byte();
  failing_allocator allocator;
  allocator.fail_at = in.byte();
  uint8_t max_length = in.byte();
  if ((mode & 0x10) == 0) {
    options &= all_compile_options;
    extra &= all_extra_options;
  }

  std::vector<CU> pattern;
  if (mode & 0x04) {
    for (size_t i = 0; i + sizeof(CU) <= in.rest_size(); i += sizeof(CU)) {
      uint32_t unit = 0;
      for (size_t b = 0; b < sizeof(CU); b++) unit |= uint32_t{in.rest()[i + b]} << (8 * b);
      pattern.push_back(static_cast<CU>(unit));
    }
  } else {
    pattern.assign(in.rest(), in.rest() + in.rest_size());
  }
  size_t length = pattern.size();
  if (mode & 0x08) {
    pattern.push_back(0);
    length = VORLO_ZERO_TERMINATED;
  }
  size_t text_length = 0;
  while (text_length < pattern.size() &&
         (length != VORLO_ZERO_TERMINATED || pattern[text_length] != 0))
    text_length++;

  auto* general = L::general_context_create(failing_allocator::allocate, failing_allocator::release,
                                            &allocator);
  if (general == nullptr) return;
  typename L::compile_context* context = nullptr;
  if ((mode & 0x20) == 0) {
    context = L::compile_context_create(general);
    if (context == nullptr) {
      L::general_context_free(general);
      return;
    }
    if (conventions & 0x07) L::set_newline(context, conventions & 0x07);
    if (conventions & 0x18) L::set_bsr(context, (conventions >> 3) & 0x03);
    if (nest_limit != 0) {
      L::set_parens_nest_limit(context, nest_limit);
      L::set_compile_recursion_guard(context, guard_refuses_deep, &nest_limit);
    }
    if (max_length != 0) L::set_max_pattern_length(context, max_length);
    L::set_compile_extra_options(context, extra);
  }

  int error_code = 0;
  size_t error_offset = 0;
  const CU* text = pattern.empty() ? nullptr : pattern.data();
  typename L::code* code = L::compile(text, length, options, &error_code, &error_offset, context);
  if (code == nullptr) {
    // Compile errors are positive; a malformed UTF pattern (UTF set by an
    // option or by (*UTF)) gets the negative number of its UTF fault.
    FUZZ_CHECK(error_code > 0 || (error_code <= VORLO_ERROR_UTF8_ISOLATED_CONTINUATION &&
                                  error_code >= VORLO_ERROR_UTF32_TOO_BIG));
    FUZZ_CHECK(error_offset <= text_length);
    CU message[512];
    int n = L::get_error_message(error_code, message, sizeof message / sizeof message[0]);
    FUZZ_CHECK(n > 0);
  } else {
    exercise_code<W>(code, text_length, true, general);
    L::code_free(code);
  }
  L::compile_context_free(context);
  L::general_context_free(general);
  FUZZ_CHECK(allocator.live == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  with_width(width_of_mode(mode), [&]<int W>() { fuzz_one<W>(in, mode); });
  return 0;
}
