// UTF-8 decoding and encoding in the original six-byte form (values up to
// 0x7FFFFFFF), as the script readers and the name printers use it.
//
// Surrogates and values above 0x10FFFF are accepted; callers that need the
// Unicode limits check them. Covered by tests/unit/output_utf8.cc.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest sequence the six-byte form allows.
inline constexpr int utf8_max_bytes = 6;

// Decodes one character from at most `available` bytes at `p`.
// Returns the bytes used (1-6) and stores the value; returns 0 for a byte that
// cannot start a character (0x80-0xBF, 0xFE, 0xFF), -(j+1) when extra byte j
// is not a continuation byte (running out of bytes counts as such), and
// -(n+1) for an over-long form with n extra bytes.
int utf8_to_ord(const uint8_t* p, size_t available, uint32_t* value);

// The same for zero-terminated text: the terminator is never a continuation
// byte, so decoding cannot run past it.
inline int utf8_to_ord(const uint8_t* p, uint32_t* value) {
  return utf8_to_ord(p, SIZE_MAX, value);
}

// Encodes c (0 to 0x7FFFFFFF) into `buffer`, which must hold utf8_max_bytes;
// returns the bytes written. A value with bit 31 set cannot be encoded in this
// form: nothing is written and the result is 0.
int ord_to_utf8(uint32_t c, uint8_t* buffer);
