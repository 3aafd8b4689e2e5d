// Fuzz target: vorlo_pattern_convert (glob, POSIX basic and extended) in
// every width, into a buffer of the library's or of the caller's, and the
// compile of every converted pattern.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: the pattern is
//               raw little-endian code units, else one byte per unit; bit 3:
//               keep option bits the API does not define; bit 4: a convert
//               context with the escape and separator below
//   byte 1      conversion options
//   byte 2      glob escape character (0: none)
//   byte 3      glob separator character
//   byte 4      output buffer of the caller's in code units (0: the library
//               allocates it)
//   the rest    the pattern
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr uint32_t all_convert_options = VORLO_CONVERT_UTF | VORLO_CONVERT_NO_UTF_CHECK |
                                         VORLO_CONVERT_POSIX_BASIC | VORLO_CONVERT_POSIX_EXTENDED |
                                         VORLO_CONVERT_GLOB | VORLO_CONVERT_GLOB_NO_WILD_SEPARATOR |
                                         VORLO_CONVERT_GLOB_NO_STARSTAR;

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  using CU = typename L::code_unit;

  uint32_t options = in.byte();
  if ((mode & 0x08) == 0) options &= all_convert_options;
  uint32_t escape = in.byte();
  uint32_t separator = in.byte();
  size_t caller_units = in.byte();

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
  const size_t length = pattern.size();
  pattern.push_back(0);

  failing_allocator allocator;
  auto* general = L::general_context_create(failing_allocator::allocate, failing_allocator::release,
                                            &allocator);
  typename L::convert_context* context = nullptr;
  if (mode & 0x10) {
    context = L::convert_context_create(general);
    // Refused values leave the context as it was.
    L::set_glob_escape(context, escape);
    L::set_glob_separator(context, separator);
  }

  std::vector<CU> caller(caller_units + 1);
  CU* output = caller_units > 0 ? caller.data() : nullptr;
  size_t output_length = caller_units;
  int rc = L::pattern_convert(pattern.data(), length, options, &output, &output_length, context);
  if (rc == 0) {
    FUZZ_CHECK(output != nullptr);
    if (caller_units > 0) FUZZ_CHECK(output == caller.data() && output_length < caller_units);
    FUZZ_CHECK(output[output_length] == 0);
    // The converter checks syntax only (a back reference may name a group
    // that does not exist), so the compile may fail, but only as a compile
    // does.
    uint32_t compile_options = (options & VORLO_CONVERT_UTF) ? VORLO_UTF : 0;
    int error_code = 0;
    size_t error_offset = 0;
    auto* code =
        L::compile(output, output_length, compile_options, &error_code, &error_offset, nullptr);
    FUZZ_CHECK(code != nullptr || error_offset <= output_length);
    L::code_free(code);
  } else {
    FUZZ_CHECK(rc < 0);
    // The fault's offset, or for a caller's buffer that is too small the
    // units the result needs.
    if (rc != VORLO_ERROR_NOMEMORY) FUZZ_CHECK(output_length <= length);
  }
  if (caller_units == 0) L::converted_pattern_free(output);
  L::convert_context_free(context);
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
