// Substitution on a subject line. The order of the notices, the buffer-size
// prefix and the result lines are fixed by the scripts that read this
// output; the work of substituting is the library's.
#include "subject/substitute.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/char_print.h"
#include "output/utf8.h"
#include "subject/error_text.h"

namespace {

// The output and the converted replacement each live in a block of this
// many bytes, whatever the width.
constexpr size_t substitute_area_bytes = 1024;
// Fills every ovector slot before the substitution, so a slot the library did not write still
// shows this value afterwards.
constexpr size_t marker = 0xDEADBEEF;
constexpr int error_no_memory = -48;

// Substitution option bits of the modifiers that set them.
struct substitute_bit {
  uint32_t control2;
  uint32_t option;
};
// Global and matched are left out: global lives in the other control word, and matched also needs
// a match to be run first.
constexpr substitute_bit substitute_bits[] = {
    {ctl2_substitute_extended, VORLO_SUBSTITUTE_EXTENDED},
    {ctl2_substitute_unset_empty, VORLO_SUBSTITUTE_UNSET_EMPTY},
    {ctl2_substitute_unknown_unset, VORLO_SUBSTITUTE_UNKNOWN_UNSET},
    {ctl2_substitute_overflow_length, VORLO_SUBSTITUTE_OVERFLOW_LENGTH},
    {ctl2_substitute_literal, VORLO_SUBSTITUTE_LITERAL},
    {ctl2_substitute_replacement_only, VORLO_SUBSTITUTE_REPLACEMENT_ONLY},
};
static_assert(VORLO_SUBSTITUTE_GLOBAL == 0x100 && VORLO_SUBSTITUTE_EXTENDED == 0x200 &&
              VORLO_SUBSTITUTE_UNSET_EMPTY == 0x400 && VORLO_SUBSTITUTE_UNKNOWN_UNSET == 0x800 &&
              VORLO_SUBSTITUTE_OVERFLOW_LENGTH == 0x1000 && VORLO_SUBSTITUTE_LITERAL == 0x8000 &&
              VORLO_SUBSTITUTE_MATCHED == 0x10000 &&
              VORLO_SUBSTITUTE_REPLACEMENT_ONLY == 0x20000);

// Both areas hold code units of any width, so they are aligned for the
// widest.
alignas(uint32_t) uint8_t output_area[substitute_area_bytes];
alignas(uint32_t) uint8_t replacement_area[substitute_area_bytes];

// Reports one replacement and decides its fate: 0 accepts it, 1 skips it and -1 stops.
template <int W>
int substitute_callout_handler(typename lib<W>::substitute_callout_block* block, void*) {
  using CU = typename lib<W>::code_unit;
  const size_t* ovector = block->ovector;
  const size_t start = ovector[0], end = ovector[1];
  std::fprintf(output_file, "%2d(%d) Old %zu %zu \"", static_cast<int>(block->subscount),
               static_cast<int>(block->oveccount), start, end);
  // The offsets are unsigned, so a start beyond the end would wrap to a huge length; the text is
  // then left out and only the numbers are shown.
  if (block->subject != nullptr && start <= end)
    print_chars(block->subject + start, static_cast<ptrdiff_t>(end - start), utf_mode,
                output_file);
  const size_t out_start = block->output_offsets[0], out_end = block->output_offsets[1];
  std::fprintf(output_file, "\" New %zu %zu \"", out_start, out_end);
  if (out_start <= out_end)
    print_chars(static_cast<const CU*>(block->output) + out_start,
                static_cast<ptrdiff_t>(out_end - out_start), utf_mode, output_file);
  int result = 0;
  // Stop is tested first, so it wins when both settings name the same replacement. The word is
  // printed inside the closing quote.
  if (block->subscount == subject_controls.substitute_stop) {
    std::fputs(" STOPPED", output_file);
    result = -1;
  } else if (block->subscount == subject_controls.substitute_skip) {
    std::fputs(" SKIPPED", output_file);
    result = 1;
  }
  std::fputs("\"\n", output_file);
  return result;
}

// Reads the buffer-size prefix. Returns the offset of the replacement text
// proper, or -1 after its message when the prefix is not valid.
long read_buffer_prefix(const char* replacement, size_t maximum, size_t* buffer_length) {
  *buffer_length = maximum;
  // Without a prefix the whole text is the replacement and the full area is offered. "[10]abc"
  // gives a buffer length of 10 and returns 4, the offset of "a"; "[]" gives length 0 and returns
  // 2.
  if (replacement[0] != '[') return 0;
  size_t i = 1;
  size_t value = 0;
  while (replacement[i] >= '0' && replacement[i] <= '9') {
    // A value too large for the type stays at its largest.
    const size_t digit = static_cast<size_t>(replacement[i] - '0');
    // The test comes before the multiplication, so the product cannot wrap. A saturated value
    // stays at SIZE_MAX and is then refused by the check against maximum.
    value = value > (SIZE_MAX - digit) / 10 ? SIZE_MAX : value * 10 + digit;
    i++;
  }
  if (replacement[i] != ']') {
    std::fputs("Bad buffer size in replacement string\n", output_file);
    return -1;
  }
  if (value > maximum) {
    std::fprintf(output_file, "Replacement buffer setting (%zu) is too large (max %zu)\n", value,
                 maximum);
    return -1;
  }
  *buffer_length = value;
  return static_cast<long>(i + 1);
}

// Converts the replacement text to the width; returns its length in units.
template <typename CU>
size_t convert_replacement(const char* text, CU* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const size_t bytes = std::strlen(text);
  size_t error_offset = 0;
  size_t n = 0;
  // Text that is not valid UTF-8 is passed on byte by byte, so the library sees it as written. The
  // bytes C3 A9 become the single 16-bit unit 00E9 in UTF mode, but two units, C3 and A9,
  // otherwise.
  if (utf_mode && valid_utf8(p, bytes, &error_offset) == 0) {
    for (size_t i = 0; i < bytes;) {
      uint32_t c = p[i];
      int used = 1;
      if (c >= 0xC0) used = utf8_to_ord(p + i, bytes - i, &c);
      if (used <= 0) used = 1;  // cannot happen after the check
      i += static_cast<size_t>(used);
      if constexpr (sizeof(CU) == 1) {
        n += static_cast<size_t>(ord_to_utf8(c, out + n));
      } else if constexpr (sizeof(CU) == 2) {
        if (c >= 0x10000) {
          // U+1F600 leaves F600 here, giving the pair D83D DE00. valid_utf8 has already refused
          // values above 10FFFF, so two units are enough.
          c -= 0x10000;
          out[n++] = static_cast<CU>(0xD800 | (c >> 10));
          out[n++] = static_cast<CU>(0xDC00 | (c & 0x3FF));
        } else {
          out[n++] = static_cast<CU>(c);
        }
      } else {
        out[n++] = static_cast<CU>(c);
      }
    }
  } else {
    for (size_t i = 0; i < bytes; i++) out[n++] = p[i];
  }
  // The closing zero is not counted in the result, but run_substitution relies on it when it
  // passes VORLO_ZERO_TERMINATED as the length.
  out[n] = 0;
  return n;
}

}  // namespace

// Returns 0 or a negative code for the first bad sequence, with *error_offset at its first byte.
// The offset is also written for good multi-byte characters, so it means something only when the
// result is not 0.
int valid_utf8(const uint8_t* p, size_t length, size_t* error_offset) {
  for (size_t i = 0; i < length;) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    *error_offset = i;
    if (c < 0xC0) return -3;
    if (c >= 0xFE) return -4;
    const size_t extra = c < 0xE0 ? 1 : c < 0xF0 ? 2 : c < 0xF8 ? 3 : c < 0xFC ? 4 : 5;
    const size_t available = length - i - 1;
    // Checked before any following byte is read, so the loop below stays inside `length`. F0 with
    // one byte left needs 3 and lacks 2, which gives -6.
    if (available < extra) return -4 - static_cast<int>(extra - available);
    for (size_t j = 1; j <= extra; j++)
      if ((p[i + j] & 0xC0) != 0x80) return -9 - static_cast<int>(j);
    const uint8_t d = p[i + 1];
    // The lead and second bytes are enough to find overlong forms, surrogates and values above
    // 10FFFF. ED A0 would begin D800 and gives -20; F4 90 would begin 110000 and gives -21. Five-
    // and six-byte forms are refused whatever they hold, so only the first two cases and case 3
    // reach the step to the next character.
    switch (extra) {
      case 1:
        if (c < 0xC2) return -15;
        break;
      case 2:
        if (c == 0xE0 && d < 0xA0) return -16;
        if (c == 0xED && d >= 0xA0) return -20;
        break;
      case 3:
        if (c == 0xF0 && d < 0x90) return -17;
        if (c > 0xF4 || (c == 0xF4 && d >= 0x90)) return -21;
        break;
      case 4:
        if (c == 0xF8 && d < 0x88) return -18;
        return -22;
      default:
        if (c == 0xFC && d < 0x84) return -19;
        return -23;
    }
    i += extra + 1;
  }
  return 0;
}

// Needs the match data that prepare_match_data has set up. Returns 0 to carry on, or 2 when
// print_subject_error fails.
template <int W>
int run_substitution(const match_arguments<W>& arguments) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  auto& objects = ::objects<W>;
  auto& controls = subject_controls;

  if (controls.control & ctl_dfa) {
    std::fputs("** Ignored for DFA matching: replace\n", output_file);
    // Clears the replacement before handing over, so the line goes on as an ordinary DFA match.
    controls.replacement[0] = 0;
    return run_match_loop<W>(arguments);
  }

  size_t* ovector = L::get_ovector_pointer(objects.match_data);
  const uint32_t pairs = L::get_ovector_count(objects.match_data);
  // Must come before the optional match below, whose results would otherwise be overwritten.
  for (size_t i = 0; i < 2 * static_cast<size_t>(pairs); i++) ovector[i] = marker;

  if (match_repeat_count > 0)
    std::fputs("** Timing is not supported with replace: ignored\n", output_file);
  if (controls.control & ctl_altglobal)
    std::fputs("** Altglobal is not supported with replace: ignored\n", output_file);

  uint32_t options = controls.options;
  if (controls.control & ctl_global) options |= VORLO_SUBSTITUTE_GLOBAL;
  for (const auto& bit : substitute_bits)
    if (controls.control2 & bit.control2) options |= bit.option;

  // This match gets only the line's own options, not the substitute bits gathered in `options`.
  // Its result stays in match_data, where the matched option tells the substitution to find it.
  if (controls.control2 & ctl2_substitute_matched) {
    L::match(objects.compiled_code, arguments.subject, arguments.length, controls.start_offset,
             controls.options, objects.match_data, arguments.context);
    options |= VORLO_SUBSTITUTE_MATCHED;
  }

  // Counted in code units: 1024, 512 or 256 for the 8-, 16- and 32-bit widths.
  constexpr size_t maximum = substitute_area_bytes / sizeof(CU);
  size_t buffer_length = 0;
  const long text_start = read_buffer_prefix(controls.replacement, maximum, &buffer_length);
  if (text_start < 0) return 0;

  CU* replacement = reinterpret_cast<CU*>(replacement_area);
  size_t replacement_length = convert_replacement(controls.replacement + text_start, replacement);
  // zero_terminate applies to the replacement as well as to the subject.
  if (controls.control & ctl_zero_terminate) replacement_length = VORLO_ZERO_TERMINATED;

  L::set_substitute_callout(
      objects.match_context,
      (controls.control2 & ctl2_substitute_callout) ? substitute_callout_handler<W> : nullptr,
      nullptr);

  CU* output = reinterpret_cast<CU*>(output_area);
  // buffer_length goes in as the room in units and comes back with a meaning that depends on rc:
  // the length of the result, the room needed, or an offset in the replacement.
  const int rc = L::substitute(
      objects.compiled_code, arguments.subject, arguments.length, controls.start_offset, options,
      objects.match_data, arguments.context,
      (controls.control2 & ctl2_null_replacement) ? nullptr : replacement, replacement_length,
      output, &buffer_length);

  if (rc >= 0) {
    std::fprintf(output_file, "%2d: ", rc);
    // The library never claims more than the buffer it was given.
    if (buffer_length <= maximum)
      print_chars(output, static_cast<ptrdiff_t>(buffer_length), utf_mode, output_file);
    std::fputc('\n', output_file);
  } else if (rc == error_no_memory) {
    std::fprintf(output_file, "Failed: error %d", rc);
    if (!print_subject_error(rc, ": ", "")) return 2;
    // Without overflow_length no needed size was asked for, so none is printed.
    if (controls.control2 & ctl2_substitute_overflow_length)
      std::fprintf(output_file, ": %ld code units are needed", static_cast<long>(buffer_length));
    std::fputc('\n', output_file);
  } else {
    std::fprintf(output_file, "Failed: error %d", rc);
    if (buffer_length != VORLO_UNSET)
      std::fprintf(output_file, " at offset %ld in replacement", static_cast<long>(buffer_length));
    if (!print_subject_error(rc, ": ", "")) return 2;
    std::fputc('\n', output_file);
  }

  // Tracing ends before the vector is listed. The returns of 2 above skip this, and
  // process_subject_line switches it off for them.
  memory_trace_on = false;
  if (controls.control2 & ctl2_allvector) print_ovector(ovector, pairs);
  return 0;
}

// The template is defined in this source file, so the widths called from elsewhere have to be
// instantiated here to link.
template int run_substitution<8>(const match_arguments<8>&);
template int run_substitution<16>(const match_arguments<16>&);
template int run_substitution<32>(const match_arguments<32>&);
