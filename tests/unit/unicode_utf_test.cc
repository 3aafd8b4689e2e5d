// UTF validation: each kind of fault in each width, with its offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

struct utf8_case {
  std::string bytes;
  int error;
  std::size_t offset;
};

TEST(UnicodeUtf, Utf8) {
  const utf8_case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"\xC2\x80\xDF\xBF", 0, 0},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 0, 0},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 0, 0},
      // truncated at the end, 1 to 5 bytes missing
      {"ab\xC3", utf8_missing_1, 2},
      {"ab\xE2\x82", utf8_missing_1, 2},
      {"\xE2", utf8_missing_2, 0},
      {"x\xF0", utf8_missing_3, 1},
      {"\xF8\x88", utf8_missing_3, 0},
      {"\xF8", utf8_missing_4, 0},
      {"\xFC", utf8_missing_5, 0},
      // a byte that should continue the sequence does not
      {"\xC3"
       "A",
       utf8_byte2_not_continuation, 0},
      {"a\xE2\x82"
       "A",
       utf8_byte3_not_continuation, 1},
      {"\xF0\x90\x80\xC0", utf8_byte4_not_continuation, 0},
      {"\xF8\x88\x80\x80\x7F", utf8_byte5_not_continuation, 0},
      {"\xFC\x84\x80\x80\x80\xFF", utf8_byte6_not_continuation, 0},
      {"\xE2\x28\xA1", utf8_byte2_not_continuation, 0},
      // five- and six-byte forms
      {"\xF8\x88\x80\x80\x80", utf8_five_byte_form, 0},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", utf8_six_byte_form, 0},
      // values beyond Unicode and surrogates
      {"\xF4\x90\x80\x80", utf8_above_max, 0},
      {"\xF5\x80\x80\x80", utf8_above_max, 0},
      {"\xF7\xBF\xBF\xBF", utf8_above_max, 0},
      {"ok\xED\xA0\x80", utf8_surrogate, 2},
      {"\xED\xBF\xBF", utf8_surrogate, 0},
      // overlong forms
      {"\xC0\x80", utf8_overlong_2, 0},
      {"\xC1\xBF", utf8_overlong_2, 0},
      {"\xE0\x9F\xBF", utf8_overlong_3, 0},
      {"\xF0\x8F\xBF\xBF", utf8_overlong_4, 0},
      {"\xF8\x87\xBF\xBF\xBF", utf8_overlong_5, 0},
      {"\xFC\x83\xBF\xBF\xBF\xBF", utf8_overlong_6, 0},
      // bytes that cannot start a character
      {"a\x80", utf8_isolated_continuation, 1},
      {"\xC3\xA9\xBF", utf8_isolated_continuation, 2},
      {"\xFE", utf8_byte_fe_ff, 0},
      {"abc\xFF", utf8_byte_fe_ff, 3},
  };
  for (const utf8_case& t : cases) {
    SCOPED_TRACE(testing::PrintToString(t.bytes));
    std::size_t offset = 999;
    int r = validate_utf(reinterpret_cast<const std::uint8_t*>(t.bytes.data()), t.bytes.size(),
                         &offset);
    EXPECT_EQ(r, t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

TEST(UnicodeUtf, ErrorNumbersAreOnePerKind) {
  // The 26 fault kinds use each of the numbers -3 .. -28 exactly once.
  const int all[] = {utf8_missing_1,
                     utf8_missing_2,
                     utf8_missing_3,
                     utf8_missing_4,
                     utf8_missing_5,
                     utf8_byte2_not_continuation,
                     utf8_byte3_not_continuation,
                     utf8_byte4_not_continuation,
                     utf8_byte5_not_continuation,
                     utf8_byte6_not_continuation,
                     utf8_five_byte_form,
                     utf8_six_byte_form,
                     utf8_above_max,
                     utf8_surrogate,
                     utf8_overlong_2,
                     utf8_overlong_3,
                     utf8_overlong_4,
                     utf8_overlong_5,
                     utf8_overlong_6,
                     utf8_isolated_continuation,
                     utf8_byte_fe_ff,
                     utf16_missing_low_surrogate,
                     utf16_invalid_low_surrogate,
                     utf16_isolated_low_surrogate,
                     utf32_surrogate,
                     utf32_above_max};
  bool seen[26] = {};
  for (int e : all) {
    ASSERT_GE(e, -28);
    ASSERT_LE(e, -3);
    EXPECT_FALSE(seen[-e - 3]) << e;
    seen[-e - 3] = true;
  }
  for (int i = 0; i < 21; i++) EXPECT_TRUE(all[i] >= -23) << "UTF-8 kinds stay within -3..-23";
}

TEST(UnicodeUtf, Utf16) {
  struct utf16_case {
    std::vector<std::uint16_t> units;
    int error;
    std::size_t offset;
  } cases[] = {
      {{}, 0, 0},
      {{0x41, 0xD7FF, 0xE000, 0xFFFF}, 0, 0},
      {{0xD800, 0xDC00, 0xDBFF, 0xDFFF}, 0, 0},
      {{0x41, 0xD800}, utf16_missing_low_surrogate, 1},
      {{0xD83D, 0x41}, utf16_invalid_low_surrogate, 0},
      {{0xD800, 0xD800, 0xDC00}, utf16_invalid_low_surrogate, 0},
      {{0x41, 0x42, 0xDC00}, utf16_isolated_low_surrogate, 2},
      {{0xD800, 0xDC00, 0xDFFF}, utf16_isolated_low_surrogate, 2},
  };
  for (const auto& t : cases) {
    std::size_t offset = 999;
    EXPECT_EQ(validate_utf(t.units.data(), t.units.size(), &offset), t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

TEST(UnicodeUtf, Utf32) {
  struct utf32_case {
    std::vector<std::uint32_t> units;
    int error;
    std::size_t offset;
  } cases[] = {
      {{0, 0xD7FF, 0xE000, 0x10FFFF}, 0, 0}, {{0x41, 0xD800}, utf32_surrogate, 1},
      {{0xDFFF}, utf32_surrogate, 0},        {{0x41, 0x42, 0x110000}, utf32_above_max, 2},
      {{0xFFFFFFFF}, utf32_above_max, 0},
  };
  for (const auto& t : cases) {
    std::size_t offset = 999;
    EXPECT_EQ(validate_utf(t.units.data(), t.units.size(), &offset), t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

}  // namespace
