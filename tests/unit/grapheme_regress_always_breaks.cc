// grapheme_always_breaks: a boundary it promises falls in every walk, from
// any text before the pair; the matcher's backtracking over \X restarts its
// walks at such places.
#include <gtest/gtest.h>

#include <cstdint>

#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

// One character of each grapheme break class.
constexpr uint32_t samples[] = {'a',   '\r',   '\n',   0x01,   0x301,  0x200D, 0x1F1E6, 0x600,
                                0x903, 0x1100, 0x1161, 0x11A8, 0xAC00, 0xAC01, 0x1F600};

TEST(GraphemeAlwaysBreaks, HoldsAfterEveryTwoCharacterPrefix) {
  for (uint32_t x : samples)
    for (uint32_t y : samples)
      for (uint32_t a : samples)
        for (uint32_t b : samples) {
          if (!grapheme_always_breaks(a, b)) continue;
          grapheme_state s = grapheme_start(x);
          grapheme_break_before(s, y);
          grapheme_break_before(s, a);
          EXPECT_TRUE(grapheme_break_before(s, b))
              << std::hex << x << " " << y << " " << a << " " << b;
        }
}

TEST(GraphemeAlwaysBreaks, Pairs) {
  struct {
    uint32_t a, b;
    bool breaks;
  } cases[] = {
      {'a', 'b', true},           // GB999
      {'\n', 0x301, true},        // GB4: nothing joins a line feed
      {'a', '\r', true},          // GB5
      {'\r', '\n', false},        // GB3
      {'a', 0x301, false},        // GB9: Extend
      {'a', 0x200D, false},       // GB9: ZWJ
      {'a', 0x903, false},        // GB9a: SpacingMark
      {0x600, '1', false},        // GB9b: Prepend
      {0x1100, 0x1161, false},    // GB6
      {0xAC00, 0x11A8, false},    // GB7
      {0x200D, 0x1F600, false},   // GB11 after an emoji ZWJ sequence
      {0x1F1E6, 0x1F1E7, false},  // GB12/GB13 when the run before is odd
      {0x1F600, 0x1F600, true},  {0x1F1E6, 'a', true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(grapheme_always_breaks(c.a, c.b), c.breaks) << std::hex << c.a << " " << c.b;
}

}  // namespace
