// Conversion of 8-bit pattern text to the 16-bit and 32-bit code units of the
// other library widths, into pattern_buffer16 / pattern_buffer32.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of the conversions besides 0 (success).
inline constexpr int convert_bad_utf8 = -1;       // malformed UTF-8 sequence
inline constexpr int convert_above_unicode = -2;  // above 0x10FFFF in UTF mode
inline constexpr int convert_above_16_bits = -3;  // above 0xFFFF outside UTF mode (16-bit)

// `text` is zero-terminated; *length is its size in bytes on entry and the
// number of units written (before the zero unit) on return. The text is read
// as UTF-8 when `utf` is set or pattern_controls has utf8_input, else byte by
// byte. The output buffer grows as needed; if it cannot be had the process
// ends with status 1.
int convert_to_16(const uint8_t* text, bool utf, size_t* length);
int convert_to_32(const uint8_t* text, bool utf, size_t* length);

// Converts pattern_buffer8 (pattern_length bytes) to the width in use and
// updates pattern_length; a no-op in 8-bit mode. On failure writes the
// message to output_file and returns 1; otherwise 0.
int convert_pattern_to_width(bool utf);
