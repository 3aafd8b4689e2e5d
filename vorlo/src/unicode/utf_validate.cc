// UTF validation for the three code-unit widths. UTF-8 is checked as RFC 3629
// defines it: no surrogates, nothing above 0x10FFFF, no overlong forms, no
// five- or six-byte forms. A fault's offset is the first unit of the
// character it was found in.
//
// Each fault has its own number. For a UTF-8 lead byte the checks run in a
// fixed order: truncation by the end of the text, then each continuation
// byte, then the value (overlong before five/six-byte form, surrogate, range).
// Tests: tests/unit/unicode_utf_test.cc.
#include "unicode/ucd.h"

namespace vorlo::ucd {

int validate_utf(const std::uint8_t* s, std::size_t length, std::size_t* fault_offset) {
  std::size_t i = 0;
  while (i < length) {
    std::uint8_t b = s[i];
    if (b < 0x80) {
      i++;
      continue;
    }
    *fault_offset = i;
    if (b < 0xC0) return utf8_isolated_continuation;
    if (b >= 0xFE) return utf8_byte_fe_ff;
    std::size_t n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : b < 0xFC ? 5 : 6;
    std::size_t left = length - i - 1;
    if (left < n - 1) return utf8_missing_1 - static_cast<int>(n - 1 - left - 1);
    for (std::size_t k = 1; k < n; k++)
      if ((s[i + k] & 0xC0) != 0x80) return utf8_byte2_not_continuation - static_cast<int>(k - 1);
    std::uint8_t b2 = s[i + 1];
    switch (n) {
      case 2:
        if (b < 0xC2) return utf8_overlong_2;
        break;
      case 3:
        if (b == 0xE0 && b2 < 0xA0) return utf8_overlong_3;
        if (b == 0xED && b2 >= 0xA0) return utf8_surrogate;
        break;
      case 4:
        if (b == 0xF0 && b2 < 0x90) return utf8_overlong_4;
        if (b > 0xF4 || (b == 0xF4 && b2 >= 0x90)) return utf8_above_max;
        break;
      case 5:
        if (b == 0xF8 && b2 < 0x88) return utf8_overlong_5;
        return utf8_five_byte_form;
      default:
        if (b == 0xFC && b2 < 0x84) return utf8_overlong_6;
        return utf8_six_byte_form;
    }
    i += n;
  }
  return 0;
}

int validate_utf(const std::uint16_t* s, std::size_t length, std::size_t* fault_offset) {
  for (std::size_t i = 0; i < length; i++) {
    std::uint16_t u = s[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    *fault_offset = i;
    if (u >= 0xDC00) return utf16_isolated_low_surrogate;
    if (i + 1 == length) return utf16_missing_low_surrogate;
    if (s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return utf16_invalid_low_surrogate;
    i++;
  }
  return 0;
}

int validate_utf(const std::uint32_t* s, std::size_t length, std::size_t* fault_offset) {
  for (std::size_t i = 0; i < length; i++) {
    std::uint32_t u = s[i];
    if (u > max_code_point) {
      *fault_offset = i;
      return utf32_above_max;
    }
    if (u >= 0xD800 && u <= 0xDFFF) {
      *fault_offset = i;
      return utf32_surrogate;
    }
  }
  return 0;
}

}  // namespace vorlo::ucd
