// Fuzz target: substitution. A pattern, a replacement and a subject go to
// vorlo_substitute with any substitution and match options, an output
// buffer of any size, optionally a substitution callout that skips or stops,
// a match made beforehand (substitute_matched), null arguments and
// zero-terminated lengths, under small match limits.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: pattern,
//               replacement and subject are raw little-endian code units,
//               else one byte per unit; bit 3: a substitution callout
//               (skips replacements whose number is odd, stops at the number
//               in byte 11); bit 4: no match data block (the call makes its
//               own); bit 5: subject and replacement are passed
//               zero-terminated; bit 6: a null subject, bit 7: a null
//               replacement (each with length 0 when its byte 11 bit is set)
//   bytes 1-4   compile options (defined bits only)
//   bytes 5-8   match and substitution options (defined bits only)
//   byte 9      start offset (modulo the subject length + 2)
//   byte 10     output buffer in code units
//   byte 11     the callout's stop number; bit 6 and 7 choose length 0 for
//               a null subject and replacement
//   byte        pattern length in code units, then the pattern
//   byte        replacement length in code units, then the replacement
//   the rest    the subject
//
// Invariants: a result of n >= 0 replacements leaves a terminated output no
// longer than the buffer; a replacement error (malformed UTF in it among
// them) gives an offset inside the replacement, other errors none. When the output did not fit and the needed
// length was asked for, it is larger than the buffer given, and a second call
// with a buffer of exactly that length succeeds with an output one unit
// shorter (the terminator) -- unless a callout changed what was kept, which
// the measuring pass cannot see. The callout sees offsets inside the subject
// and the output.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr uint32_t match_limit = 20000;
constexpr uint32_t depth_limit = 1000;
constexpr uint32_t heap_limit_kib = 2048;

constexpr uint32_t substitute_match_options =
    VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NO_UTF_CHECK | VORLO_NOTBOL | VORLO_NOTEOL |
    VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART | VORLO_NO_JIT;
constexpr uint32_t substitute_options =
    VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_EXTENDED | VORLO_SUBSTITUTE_UNSET_EMPTY |
    VORLO_SUBSTITUTE_UNKNOWN_UNSET | VORLO_SUBSTITUTE_OVERFLOW_LENGTH | VORLO_SUBSTITUTE_LITERAL |
    VORLO_SUBSTITUTE_MATCHED | VORLO_SUBSTITUTE_REPLACEMENT_ONLY;

struct callout_state {
  size_t subject_length;
  size_t capacity;
  uint32_t stop;
  uint32_t last = 0;
  unsigned calls = 0;
};

template <int W>
int substitute_callout(typename lib<W>::substitute_callout_block* block, void* data) {
  using CU = typename lib<W>::code_unit;
  auto* state = static_cast<callout_state*>(data);
  state->calls++;
  FUZZ_CHECK(block->version == 1);
  FUZZ_CHECK(block->subscount == state->last + 1);
  state->last = block->subscount;
  const size_t start = block->ovector[0], end = block->ovector[1];
  FUZZ_CHECK(start <= end && end <= state->subject_length);
  touch_bytes(block->subject + start, (end - start) * sizeof(CU));
  const size_t out_start = block->output_offsets[0], out_end = block->output_offsets[1];
  // Only what fits (terminator excluded) is ever shown.
  FUZZ_CHECK(out_start <= out_end && out_end <= (state->capacity > 0 ? state->capacity - 1 : 0));
  touch_bytes(block->output + out_start, (out_end - out_start) * sizeof(CU));
  if (block->subscount == state->stop) return -1;
  return block->subscount & 1;
}

bool is_replacement_error(int rc) {
  return rc == VORLO_ERROR_BADREPESCAPE || rc == VORLO_ERROR_REPMISSINGBRACE ||
         rc == VORLO_ERROR_BADSUBSTITUTION || rc == VORLO_ERROR_NOSUBSTRING ||
         rc == VORLO_ERROR_UNSET;
}

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  const bool raw = (mode & 0x04) != 0;
  const bool with_callout = (mode & 0x08) != 0;
  const bool own_match_data = (mode & 0x10) != 0;
  const bool zero_terminated = (mode & 0x20) != 0;
  const bool null_subject = (mode & 0x40) != 0;
  const bool null_replacement = (mode & 0x80) != 0;

  const uint32_t compile_options = in.u32() & all_compile_options;
  uint32_t options = in.u32() & (substitute_match_options | substitute_options);
  const uint8_t start_choice = in.byte();
  const size_t capacity = in.byte();
  const uint8_t settings = in.byte();
  std::vector<CU> pattern = take_units<CU>(in, in.byte(), raw);
  std::vector<CU> replacement = take_units<CU>(in, in.byte(), raw);
  std::vector<CU> subject = take_units<CU>(in, in.rest_size() / (raw ? sizeof(CU) : 1), raw);

  int error = 0;
  size_t error_offset = 0;
  auto* code = L::compile(pattern.data(), pattern.size(), compile_options, &error, &error_offset,
                          nullptr);
  if (code == nullptr) return;

  // Zero-terminated texts end at their first zero unit, which becomes their
  // length as the library sees it.
  auto visible = [&](std::vector<CU>& text) {
    if (!zero_terminated) return text.size();
    text.push_back(0);
    return static_cast<size_t>(std::find(text.begin(), text.end(), CU{0}) - text.begin());
  };
  const size_t subject_length = null_subject ? 0 : visible(subject);
  const size_t replacement_units = null_replacement ? 0 : visible(replacement);
  const size_t length_argument =
      null_subject ? ((settings & 0x40) ? 0 : subject.size())
                   : (zero_terminated ? VORLO_ZERO_TERMINATED : subject.size());
  const size_t replacement_argument =
      null_replacement ? ((settings & 0x80) ? 0 : replacement.size())
                       : (zero_terminated ? VORLO_ZERO_TERMINATED : replacement.size());
  const CU* subject_pointer = null_subject ? nullptr : subject.data();
  const CU* replacement_pointer = null_replacement ? nullptr : replacement.data();
  const size_t start = start_choice % (subject_length + 2);

  auto* context = L::match_context_create(nullptr);
  L::set_match_limit(context, match_limit);
  L::set_depth_limit(context, depth_limit);
  L::set_heap_limit(context, heap_limit_kib);
  callout_state state{subject_length, capacity, settings & 0x3Fu};
  if (with_callout) L::set_substitute_callout(context, substitute_callout<W>, &state);

  typename L::match_data* md =
      own_match_data ? nullptr : L::match_data_create_from_pattern(code, nullptr);
  if (options & VORLO_SUBSTITUTE_MATCHED) {
    if (md != nullptr)
      L::match(code, subject_pointer, length_argument, start, options & substitute_match_options,
               md, context);
  }

  // One unit more than the library is told of, so that a write past the
  // buffer it was given would not reach outside the vector unseen.
  std::vector<CU> output(capacity + 1, CU{0x5A});
  size_t output_length = capacity;
  int rc = L::substitute(code, subject_pointer, length_argument, start, options, md, context,
                         replacement_pointer, replacement_argument, output.data(), &output_length);
  FUZZ_CHECK(output[capacity] == CU{0x5A});
  if (rc >= 0) {
    FUZZ_CHECK(output_length < capacity);
    FUZZ_CHECK(output[output_length] == 0);
    touch_bytes(output.data(), output_length * sizeof(CU));
  } else if (is_replacement_error(rc)) {
    FUZZ_CHECK(output_length < replacement_units);
  } else if (rc <= VORLO_ERROR_UTF8_ISOLATED_CONTINUATION && rc >= VORLO_ERROR_UTF32_TOO_BIG) {
    // Malformed UTF in the replacement (at an offset in it) or the subject.
    FUZZ_CHECK(output_length == VORLO_UNSET || output_length < replacement_units);
  } else if (rc == VORLO_ERROR_NOMEMORY && (options & VORLO_SUBSTITUTE_OVERFLOW_LENGTH) &&
             output_length != VORLO_UNSET) {
    const size_t needed = output_length;
    FUZZ_CHECK(needed > capacity);
    // Measuring cannot ask the callout about replacements it never shows,
    // so only a run without one must come out exactly as measured.
    if (!with_callout && needed <= 1u << 20) {
      if (options & VORLO_SUBSTITUTE_MATCHED) {
        if (md != nullptr)
          L::match(code, subject_pointer, length_argument, start,
                   options & substitute_match_options, md, context);
      }
      std::vector<CU> fitted(needed);
      size_t fitted_length = needed;
      int again = L::substitute(code, subject_pointer, length_argument, start, options, md,
                                context, replacement_pointer, replacement_argument, fitted.data(),
                                &fitted_length);
      // A match limit can still be reached differently only if matching
      // depended on the buffer, which it must not.
      FUZZ_CHECK(again >= 0);
      FUZZ_CHECK(fitted_length == needed - 1);
    }
  } else {
    FUZZ_CHECK(output_length == VORLO_UNSET);
  }

  L::match_data_free(md);
  L::match_context_free(context);
  L::code_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  with_width(width_of_mode(mode), [&]<int W>() { fuzz_one<W>(in, mode); });
  return 0;
}
