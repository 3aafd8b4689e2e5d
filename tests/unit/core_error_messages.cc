// vorlo_get_error_message: a text for every listed number and none for the
// others, buffer-size handling, wide code units.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "library/lib.h"

namespace {

// Folds the call's two outcomes into one string, so a test can compare with a single EXPECT_EQ. A
// negative result becomes the number in angle brackets, for example "<-29>", and a text comes back
// without its terminator because n does not count it.
std::string text8(int number) {
  uint8_t buffer[512];
  int n = vorlo_get_error_message_8(number, buffer, sizeof buffer);
  if (n < 0) return "<" + std::to_string(n) + ">";
  return std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
}

// One row per listed error. The name is kept so that a macro name used twice is caught as well as
// a number used twice.
struct listed {
  int number;
  const char* name;
};
// The text argument is dropped on purpose: the tests fetch texts through the library instead. The
// comma at the end of the row lets the two lists join in one initializer.
#define VORLO_TEST_ENTRY(number, name, text) {number, #name},
const listed all_errors[] = {VORLO_COMPILE_ERROR_LIST(VORLO_TEST_ENTRY)
                                 VORLO_MATCH_ERROR_LIST(VORLO_TEST_ENTRY)};
#undef VORLO_TEST_ENTRY

TEST(CoreErrorMessages, EveryListedNumberHasOneDistinctText) {
  std::set<int> numbers;
  std::set<std::string> names;
  std::set<std::string> texts;
  for (const listed& e : all_errors) {
    EXPECT_TRUE(numbers.insert(e.number).second) << "number used twice: " << e.number;
    EXPECT_TRUE(names.insert(e.name).second) << "name used twice: " << e.name;
    std::string t = text8(e.number);
    EXPECT_FALSE(t.empty()) << e.number;
    // text8 marks a failure with a leading '<', so this is the check that the listed number is
    // known. On an empty text t[0] is the terminating zero, which is valid to read.
    EXPECT_NE(t[0], '<') << e.number;
    EXPECT_TRUE(texts.insert(t).second) << "text used twice: " << t;
    if (e.number > 0) {
      EXPECT_GE(e.number, 100);
    }
  }
  EXPECT_EQ(text8(0), "no error");
}

TEST(CoreErrorMessages, UnknownNumbersAreBadData) {
  // 125 is a gap below the listed 150, and 1, 99 and 100 lie below the listed positive numbers.
  for (int n : {-66, -1000, 1, 99, 100, 125, 999, 100000}) EXPECT_EQ(text8(n), "<-29>") << n;
}

TEST(CoreErrorMessages, BoundNumbersHaveFittingTexts) {
  EXPECT_EQ(text8(VORLO_ERROR_NOMATCH), "no match");
  EXPECT_EQ(text8(-2), "partial match");
  EXPECT_NE(text8(-48).find("too small"), std::string::npos);
}

TEST(CoreErrorMessages, ResultIsLengthWhenTextAndTerminatorFit) {
  std::string full = text8(-1);
  uint8_t buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  // The smallest size that works: "no match" has 8 characters, so size 9 returns 8 and puts the
  // zero in buffer[8].
  EXPECT_EQ(vorlo_get_error_message_8(-1, buffer, full.size() + 1), static_cast<int>(full.size()));
  EXPECT_EQ(buffer[full.size()], 0);
}

TEST(CoreErrorMessages, TooSmallBufferGivesNoMemoryAndStaysTerminated) {
  std::string full = text8(-1);
  uint8_t buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  // One unit less than needed: with size 8 the text is cut to 7 characters, the zero goes into
  // buffer[7], and the 'x' in buffer[8] shows that nothing was written past the given size.
  EXPECT_EQ(vorlo_get_error_message_8(-1, buffer, full.size()), VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(buffer[full.size() - 1], 0);
  EXPECT_EQ(buffer[full.size()], 'x');
  EXPECT_EQ(vorlo_get_error_message_8(-1, buffer, 0), -48);
  // Size 0 leaves no room even for a terminator, so the 'n' from the call before must still be
  // there.
  EXPECT_EQ(buffer[0], 'n');
  EXPECT_EQ(vorlo_get_error_message_8(-1, nullptr, 10), -48);
}

// The -error listing hands 16-bit texts a 128-unit buffer; at least one text
// must be long enough to show the too-small answer there.
TEST(CoreErrorMessages, SomeTextNeedsMoreThan128Units) {
  bool found = false;
  for (const listed& e : all_errors) {
    uint16_t buffer[128];
    // The terminator counts too, so this answer means a text of at least 128 characters.
    if (vorlo_get_error_message_16(e.number, buffer, 128) == -48) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(CoreErrorMessages, WideWidthsGiveTheSameText) {
  std::string t = text8(VORLO_ERROR_BADOPTION);
  uint16_t b16[256];
  uint32_t b32[256];
  // The length is asserted, not just expected, because the loop and the terminator checks read
  // units that a failed call may not have set.
  ASSERT_EQ(vorlo_get_error_message_16(-34, b16, 256), static_cast<int>(t.size()));
  ASSERT_EQ(vorlo_get_error_message_32(-34, b32, 256), static_cast<int>(t.size()));
  for (size_t i = 0; i < t.size(); i++) {
    EXPECT_EQ(b16[i], static_cast<unsigned char>(t[i]));
    EXPECT_EQ(b32[i], static_cast<unsigned char>(t[i]));
  }
  EXPECT_EQ(b16[t.size()], 0);
  EXPECT_EQ(b32[t.size()], 0u);
}

}  // namespace
