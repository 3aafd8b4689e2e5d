// UTF-8 decoder and encoder: every sequence length, its limits, malformed,
// over-long and truncated sequences.
#include <gtest/gtest.h>

#include <vector>

#include "output/utf8.h"

namespace {

struct decode_case {
  std::vector<uint8_t> bytes;
  int result;
  uint32_t value;  // checked only when result > 0
};

TEST(output_utf8, decodes_every_length_and_rejects_bad_forms) {
  const decode_case cases[] = {
      // smallest and largest value of each length
      {{0x00}, 1, 0x00},
      {{0x7F}, 1, 0x7F},
      {{0xC2, 0x80}, 2, 0x80},
      {{0xDF, 0xBF}, 2, 0x7FF},
      {{0xE0, 0xA0, 0x80}, 3, 0x800},
      {{0xEF, 0xBF, 0xBF}, 3, 0xFFFF},
      {{0xF0, 0x90, 0x80, 0x80}, 4, 0x10000},
      {{0xF7, 0xBF, 0xBF, 0xBF}, 4, 0x1FFFFF},
      {{0xF8, 0x88, 0x80, 0x80, 0x80}, 5, 0x200000},
      {{0xFB, 0xBF, 0xBF, 0xBF, 0xBF}, 5, 0x3FFFFFF},
      {{0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, 6, 0x4000000},
      {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, 6, 0x7FFFFFFF},
      // surrogates and values above 0x10FFFF are accepted
      {{0xED, 0xA0, 0x80}, 3, 0xD800},
      {{0xF4, 0x90, 0x80, 0x80}, 4, 0x110000},
      // bytes that cannot start a character
      {{0x80}, 0, 0},
      {{0xBF}, 0, 0},
      {{0xFE}, 0, 0},
      {{0xFF}, 0, 0},
      // a non-continuation byte at extra position j gives -(j+1)
      {{0xE2, 0x28, 0xA1}, -1, 0},
      {{0xE2, 0x82, 0x28}, -2, 0},
      {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0x41}, -5, 0},
      {{0xC3, 0xC3}, -1, 0},
      // over-long forms give -(n+1)
      {{0xC0, 0x80}, -2, 0},
      {{0xC1, 0xBF}, -2, 0},
      {{0xE0, 0x9F, 0xBF}, -3, 0},
      {{0xF0, 0x8F, 0xBF, 0xBF}, -4, 0},
      {{0xF8, 0x87, 0xBF, 0xBF, 0xBF}, -5, 0},
      {{0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF}, -6, 0},
  };
  for (const auto& c : cases) {
    uint32_t value = 0xDEADBEEF;
    int r = utf8_to_ord(c.bytes.data(), c.bytes.size(), &value);
    EXPECT_EQ(r, c.result) << "first byte " << std::hex << int(c.bytes[0]);
    if (c.result > 0) {
      EXPECT_EQ(value, c.value) << "first byte " << std::hex << int(c.bytes[0]);
    }
  }
}

TEST(output_utf8, truncated_sequences_never_read_past_the_end) {
  // Each prefix of a six-byte sequence is reported at the first missing byte.
  const uint8_t six[] = {0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF};
  for (size_t have = 1; have < sizeof six; have++) {
    uint32_t value;
    EXPECT_EQ(utf8_to_ord(six, have, &value), -static_cast<int>(have)) << have;
  }
  uint32_t value;
  EXPECT_EQ(utf8_to_ord(six, 0, &value), 0);
  // Zero-terminated form: the terminator stops the sequence.
  const uint8_t cut[] = {0xE2, 0x82, 0x00};
  EXPECT_EQ(utf8_to_ord(cut, &value), -2);
}

TEST(output_utf8, encodes_by_the_shortest_length_and_round_trips) {
  const uint32_t values[] = {0,        0x7F,     0x80,     0x7FF,     0x800,     0xFFFF,    0x10000,
                             0x10FFFF, 0x1FFFFF, 0x200000, 0x3FFFFFF, 0x4000000, 0x7FFFFFFF};
  const int lengths[] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6};
  for (size_t i = 0; i < std::size(values); i++) {
    uint8_t buffer[utf8_max_bytes];
    int n = ord_to_utf8(values[i], buffer);
    EXPECT_EQ(n, lengths[i]) << std::hex << values[i];
    uint32_t back;
    EXPECT_EQ(utf8_to_ord(buffer, static_cast<size_t>(n), &back), n);
    EXPECT_EQ(back, values[i]);
  }
  uint8_t buffer[utf8_max_bytes];
  ASSERT_EQ(ord_to_utf8(0x7FFFFFFF, buffer), 6);
  EXPECT_EQ(buffer[0], 0xFD);
  ASSERT_EQ(ord_to_utf8(0xE9, buffer), 2);
  EXPECT_EQ(buffer[0], 0xC3);
  EXPECT_EQ(buffer[1], 0xA9);
  EXPECT_EQ(ord_to_utf8(0x80000000u, buffer), 0);
}

}  // namespace
