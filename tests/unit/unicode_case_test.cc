// Case folding, other case and caseless sets.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "format/opcodes.h"
#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

// Folding goes one way, so a lower case letter folds to itself, while other_case looks for a
// partner in either direction. A character without one is returned unchanged, and so is 0x110000,
// which is past the last code point.
TEST(UnicodeCase, FoldAndOtherCase) {
  struct case_pair {
    std::uint32_t c;
    std::uint32_t fold;
    std::uint32_t other;
  } cases[] = {
      {0x41, 0x61, 0x61},
      {0x61, 0x61, 0x41},
      {0x30, 0x30, 0x30},
      {0xC0, 0xE0, 0xE0},
      {0xFF, 0xFF, 0x178},
      {0x178, 0xFF, 0xFF},
      {0xDF, 0xDF, 0x1E9E},
      {0x1E9E, 0xDF, 0xDF},
      {0x130, 0x130, 0x130},
      {0x131, 0x131, 0x131},
      {0x391, 0x3B1, 0x3B1},
      {0x10400, 0x10428, 0x10428},
      {0x10428, 0x10428, 0x10400},
      {0x1E921, 0x1E943, 0x1E943},
      // Members of caseless sets: folds go to the set's folding target; the
      // target's other case is its simple upper case.
      {0x212A, 0x6B, 0x6B},
      {0x6B, 0x6B, 0x4B},
      {0x17F, 0x73, 0x73},
      {0x3C2, 0x3C3, 0x3C3},
      {0x3C3, 0x3C3, 0x3A3},
      {0x1C5, 0x1C6, 0x1C6},
      {0x1C6, 0x1C6, 0x1C4},
      {0x3B9, 0x3B9, 0x399},
      {0x110000, 0x110000, 0x110000},
  };
  for (const case_pair& t : cases) {
    // Names the code point in hex in any failure below.
    SCOPED_TRACE(testing::Message() << std::hex << t.c);
    EXPECT_EQ(case_fold(t.c), t.fold);
    EXPECT_EQ(other_case(t.c), t.other);
  }
}

// The caseless sets as the compiled-code format binds them (index: members).
const std::vector<std::vector<std::int32_t>> expected_sets = {
    {1, 0x53, 0x73, 0x17F},        {5, 0x1C4, 0x1C5, 0x1C6},
    {9, 0x1C7, 0x1C8, 0x1C9},      {13, 0x1CA, 0x1CB, 0x1CC},
    {17, 0x1F1, 0x1F2, 0x1F3},     {21, 0x345, 0x399, 0x3B9, 0x1FBE},
    {26, 0xB5, 0x39C, 0x3BC},      {30, 0x3A3, 0x3C2, 0x3C3},
    {34, 0x392, 0x3B2, 0x3D0},     {38, 0x398, 0x3B8, 0x3D1, 0x3F4},
    {43, 0x3A6, 0x3C6, 0x3D5},     {47, 0x3A0, 0x3C0, 0x3D6},
    {51, 0x39A, 0x3BA, 0x3F0},     {55, 0x3A1, 0x3C1, 0x3F1},
    {59, 0x395, 0x3B5, 0x3F5},     {63, 0x412, 0x432, 0x1C80},
    {67, 0x414, 0x434, 0x1C81},    {71, 0x41E, 0x43E, 0x1C82},
    {75, 0x421, 0x441, 0x1C83},    {79, 0x422, 0x442, 0x1C84, 0x1C85},
    {84, 0x42A, 0x44A, 0x1C86},    {88, 0x462, 0x463, 0x1C87},
    {92, 0x1E60, 0x1E61, 0x1E9B},  {96, 0x3A9, 0x3C9, 0x2126},
    {100, 0x4B, 0x6B, 0x212A},     {104, 0xC5, 0xE5, 0x212B},
    {108, 0x1C88, 0xA64A, 0xA64B},
};

TEST(UnicodeCase, CaselessSetsAreExactlyTheBoundTable) {
  // The table starts with -1 and each set ends with -1, so a set's index is the place of its first
  // member. The first set fills 1 to 3, its end mark is at 4, and the next set starts at 5.
  std::vector<std::int32_t> flat = {-1};
  for (const auto& s : expected_sets) {
    ASSERT_EQ(static_cast<std::int32_t>(flat.size()), s[0]);
    flat.insert(flat.end(), s.begin() + 1, s.end());
    flat.push_back(-1);
  }
  // One leading mark, 84 members and 27 end marks.
  ASSERT_EQ(flat.size(), 112u);
  // Stops the test if the sizes differ, since the loop below reads flat up to caseless_sets_size.
  ASSERT_EQ(caseless_sets_size, 112);
  for (int i = 0; i < caseless_sets_size; i++) {
    EXPECT_EQ(caseless_sets[i], flat[i]) << "entry " << i;
    // The Unicode tables and the compiled-code format each have this table, and the two must agree
    // entry by entry.
    EXPECT_EQ(caseless_sets[i], vorlo::format::caseless_sets[i]) << "entry " << i;
  }
  EXPECT_EQ(sizeof(vorlo::format::caseless_sets) / sizeof(std::int32_t), 112u);
}

TEST(UnicodeCase, EveryCodePointKnowsItsSet) {
  // Each member maps to its list; every other code point has none, and then
  // its case variants are just itself and other_case.
  std::vector<int> want(max_code_point + 1, 0);
  // 0 can stand for "no set" because the first set has index 1.
  for (const auto& s : expected_sets)
    for (std::size_t k = 1; k < s.size(); k++) want[s[k]] = s[0];
  int members = 0;
  for (std::uint32_t c = 0; c <= max_code_point; c++) {
    // An ASSERT, so a broken lookup stops at the first code point instead of reporting more than a
    // million.
    ASSERT_EQ(caseless_set_of(c), want[c]) << std::hex << c;
    if (want[c] != 0) {
      members++;
      const std::int32_t* p = caseless_list(want[c]);
      bool found = false;
      // The list has no length; a negative entry ends it.
      for (; *p >= 0; p++) found |= static_cast<std::uint32_t>(*p) == c;
      EXPECT_TRUE(found);
    } else {
      // Holds only outside the sets: 0x41 goes to 0x61 and back, but 0x212A goes to 0x6B and that
      // goes to 0x4B.
      EXPECT_EQ(other_case(other_case(c)), c) << std::hex << c;
    }
  }
  // A code point listed in two sets would be counted once, so 84 also shows that the sets do not
  // overlap.
  EXPECT_EQ(members, 84);
}

TEST(UnicodeCase, CaselessProperties) {
  // What Perl 5.36 matches with /\p{NAME}/i for a, A, U+01C5 (Lt), U+02B0 (Lm,
  // Lowercase) and 1.
  const std::uint32_t chars[] = {0x61, 0x41, 0x1C5, 0x2B0, 0x31};
  // The columns of matches follow the order of chars. U+02B0 tells the rows apart: Lu, Ll and LC
  // leave it out, while Lt, Uppercase and Lowercase take it in.
  struct caseless_case {
    const char* name;
    bool matches[5];
  } cases[] = {
      {"Lu", {true, true, true, false, false}},
      {"Ll", {true, true, true, false, false}},
      {"Lt", {true, true, true, true, false}},
      {"Uppercase", {true, true, true, true, false}},
      {"Lowercase", {true, true, true, true, false}},
      {"LC", {true, true, true, false, false}},
      {"Latin", {true, true, true, true, false}},
      {"Nd", {false, false, false, false, true}},
  };
  for (const caseless_case& t : cases) {
    property_ref p{};
    ASSERT_TRUE(find_property(t.name, p)) << t.name;
    // The property is widened once, before any character is tested. Latin and Nd give the same
    // answers with or without case.
    property_ref q = caseless_property(p);
    for (int k = 0; k < 5; k++)
      EXPECT_EQ(has_property(chars[k], q.type, q.value), t.matches[k]) << t.name << " " << k;
  }
}

}  // namespace
