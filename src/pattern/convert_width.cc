// 8-bit pattern text to 16-bit or 32-bit code units.
//
// Both conversions share one loop over the text; what differs per width is
// the buffer, its minimum size and how a decoded character becomes units:
// 16-bit writes surrogate pairs in UTF mode, 32-bit stores characters whole
// and, for utf8_input outside UTF mode, lets a 0xFF byte mark the following
// character with bit 31 (so that values beyond Unicode can be written).
#include "pattern/convert_width.h"

#include <cstdio>
#include <cstdlib>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/utf8.h"

namespace {

// Makes `buffer` (of `size` bytes) hold `units` units of type CU plus a zero
// unit, with at least `minimum` bytes. The old contents are not kept.
template <typename CU>
void reserve(CU** buffer, size_t* size, size_t units, size_t minimum, const char* name) {
  if (units > (SIZE_MAX / sizeof(CU)) - 1) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed for %s\n", SIZE_MAX, name);
    std::exit(1);
  }
  size_t need = (units + 1) * sizeof(CU);
  if (*size >= need && *buffer != nullptr) return;
  std::free(*buffer);
  *size = need > minimum ? need : minimum;
  *buffer = static_cast<CU*>(std::malloc(*size));
  if (*buffer == nullptr) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed for %s\n", *size, name);
    std::exit(1);
  }
}

template <typename CU>
int convert(const uint8_t* text, bool utf, size_t* length, CU* out) {
  size_t left = *length;
  size_t written = 0;
  if (utf || (pattern_controls.control & ctl_utf8_input)) {
    while (left > 0) {
      uint32_t flag = 0;
      if constexpr (sizeof(CU) == 4) {
        if (!utf && *text == 0xFF && left > 1) {
          flag = 0x80000000u;
          text++;
          left--;
        }
      }
      uint32_t c;
      int n = utf8_to_ord(text, left, &c);
      if (n <= 0) return convert_bad_utf8;
      text += n;
      left -= static_cast<size_t>(n);
      if (utf && c > 0x10FFFF) return convert_above_unicode;
      if constexpr (sizeof(CU) == 2) {
        if (c > 0xFFFF) {
          if (!utf) return convert_above_16_bits;
          c -= 0x10000;
          out[written++] = static_cast<CU>(0xD800 | (c >> 10));
          out[written++] = static_cast<CU>(0xDC00 | (c & 0x3FF));
          continue;
        }
      }
      out[written++] = static_cast<CU>(c | flag);
    }
  } else {
    for (; written < left; written++) out[written] = text[written];
  }
  out[written] = 0;
  *length = written;
  return 0;
}

}  // namespace

// A character of n bytes gives at most n units (a surrogate pair comes from
// four bytes), so the byte count bounds the units written.
int convert_to_16(const uint8_t* text, bool utf, size_t* length) {
  reserve(&pattern_buffer16, &pattern_buffer16_size, *length, 4096, "pbuffer16");
  return convert(text, utf, length, pattern_buffer16);
}

int convert_to_32(const uint8_t* text, bool utf, size_t* length) {
  reserve(&pattern_buffer32, &pattern_buffer32_size, *length, 8192, "pbuffer32");
  return convert(text, utf, length, pattern_buffer32);
}

int convert_pattern_to_width(bool utf) {
  int r;
  if (code_unit_width == 16)
    r = convert_to_16(pattern_buffer8, utf, &pattern_length);
  else if (code_unit_width == 32)
    r = convert_to_32(pattern_buffer8, utf, &pattern_length);
  else
    return 0;
  switch (r) {
    case 0:
      return 0;
    case convert_bad_utf8:
      std::fprintf(output_file,
                   "** Failed: invalid UTF-8 string cannot be converted to %d-bit string\n",
                   code_unit_width);
      break;
    case convert_above_unicode:
      std::fprintf(output_file,
                   "** Failed: character value greater than 0x10ffff cannot be converted to "
                   "UTF\n");
      break;
    default:
      std::fprintf(output_file,
                   "** Failed: character value greater than 0xffff cannot be converted to "
                   "16-bit in non-UTF mode\n");
      break;
  }
  return 1;
}
