// vorlo_config: every item's size query and value, strings in each width,
// unknown items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library/lib.h"

namespace {

// The value starts as 0xDEADBEEF so that a call which reports 4 without storing anything can't
// pass, even where 0 is the expected answer. The size check is EXPECT because gtest's ASSERT
// macros need a function that returns void.
uint32_t number(uint32_t item) {
  uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(vorlo_config_8(item, &value), 4) << "item " << item;
  return value;
}

TEST(CoreConfig, NumericItemsAnswerFourBytes) {
  struct {
    uint32_t item;
    uint32_t value;
  } const cases[] = {
      {VORLO_CONFIG_BSR, VORLO_BSR_UNICODE},
      {VORLO_CONFIG_JIT, VORLO_JIT ? 1u : 0u},
      {VORLO_CONFIG_LINK_SIZE, 2},
      {VORLO_CONFIG_MATCH_LIMIT, 10000000},
      {VORLO_CONFIG_NEWLINE, VORLO_NEWLINE_LF},
      {VORLO_CONFIG_PARENS_LIMIT, 250},
      {VORLO_CONFIG_DEPTH_LIMIT, 10000000},
      {VORLO_CONFIG_UNICODE, 1},
      {VORLO_CONFIG_HEAP_LIMIT, 20000000},
      {VORLO_CONFIG_NEVER_BACKSLASH_C, 0},
      {VORLO_CONFIG_COMPILED_WIDTHS, 7},
      {VORLO_CONFIG_TABLES_LENGTH, 1088},
  };
  for (const auto& c : cases) {
    // A null buffer asks for the size alone; number() then repeats the call with a real buffer.
    EXPECT_EQ(vorlo_config_8(c.item, nullptr), 4) << "item " << c.item;
    EXPECT_EQ(number(c.item), c.value) << "item " << c.item;
  }
}

TEST(CoreConfig, UnknownItemsAreBadOptionWithOrWithoutBuffer) {
  uint32_t value = 0;
  for (uint32_t item : {8u, 16u, 999u, 0xFFFFFFFFu}) {
    EXPECT_EQ(vorlo_config_8(item, nullptr), VORLO_ERROR_BADOPTION) << item;
    // The literal -34 pins the number behind VORLO_ERROR_BADOPTION, which callers may have
    // compiled in.
    EXPECT_EQ(vorlo_config_8(item, &value), -34) << item;
    EXPECT_EQ(vorlo_config_32(item, &value), -34) << item;
  }
}

TEST(CoreConfig, StringsAreCountedWithTheirTerminator) {
  char version[64];
  int need = vorlo_config_8(VORLO_CONFIG_VERSION, nullptr);
  ASSERT_GT(need, 1);
  // This must stop the test before the next call: the function isn't told how long the buffer is,
  // so a longer string would run past the 64 units.
  ASSERT_LE(need, 64);
  EXPECT_EQ(vorlo_config_8(VORLO_CONFIG_VERSION, version), need);
  EXPECT_EQ(std::strlen(version) + 1, static_cast<size_t>(need));
  EXPECT_EQ(std::string(version), "0.1.0 2026-12-23");

  char unicode[64];
  // Six characters of "14.0.0" and the terminator make 7.
  EXPECT_EQ(vorlo_config_8(VORLO_CONFIG_UNICODE_VERSION, nullptr), 7);
  EXPECT_EQ(vorlo_config_8(VORLO_CONFIG_UNICODE_VERSION, unicode), 7);
  EXPECT_STREQ(unicode, "14.0.0");

  char jit[64];
  need = vorlo_config_8(VORLO_CONFIG_JIT_TARGET, nullptr);
  ASSERT_GT(need, 1);
  ASSERT_LE(need, 64);
  EXPECT_EQ(vorlo_config_8(VORLO_CONFIG_JIT_TARGET, jit), need);
}

TEST(CoreConfig, WideWidthsWriteWideCodeUnits) {
  uint16_t v16[64];
  uint32_t v32[64];
  EXPECT_EQ(vorlo_config_16(VORLO_CONFIG_UNICODE_VERSION, v16), 7);
  EXPECT_EQ(vorlo_config_32(VORLO_CONFIG_UNICODE_VERSION, v32), 7);
  const char* expected = "14.0.0";
  // String lengths count code units, not bytes, so both widths report 7. The loop runs to 7 to
  // compare the terminating zero as well.
  for (int i = 0; i < 7; i++) {
    EXPECT_EQ(v16[i], static_cast<uint16_t>(expected[i]));
    EXPECT_EQ(v32[i], static_cast<uint32_t>(expected[i]));
  }
  uint32_t value = 0;
  // Numbers don't widen with the code unit: the 16-bit call still fills a uint32_t and answers 4.
  EXPECT_EQ(vorlo_config_16(VORLO_CONFIG_LINK_SIZE, &value), 4);
  EXPECT_EQ(value, 2u);
}

}  // namespace
