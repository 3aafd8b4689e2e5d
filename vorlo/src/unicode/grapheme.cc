// Extended grapheme cluster boundaries, rules GB3-GB999 of UAX #29 for
// Unicode 14.0.0. GB1/GB2 (start and end of text) are the caller's: a cluster
// always starts at the first code point and ends at the end of the text.
//
// Only two rules look further back than one code point: GB11 (emoji ZWJ
// sequences, ExtPict Extend* ZWJ x ExtPict) and GB12/GB13 (regional
// indicators pair up from the left). grapheme_state carries exactly what
// they need, so a matcher walks a cluster forward in one pass. Example: for
// U+1F468 U+200D U+1F469 the state after U+200D has pictographic == 2, so no
// boundary falls before U+1F469; for three flags' worth of RIs, boundaries fall
// after the second and fourth.
// Tests: tests/unit/unicode_grapheme_test.cc (every case of GraphemeBreakTest.txt).
#include "unicode/ucd.h"

namespace vorlo::ucd {

namespace {

bool is_control_like(int g) {
  return g == gb_control || g == gb_cr || g == gb_lf;
}

bool boundary(const grapheme_state& s, int next) {
  int prev = s.last;
  if (prev == gb_cr && next == gb_lf) return false;                 // GB3
  if (is_control_like(prev) || is_control_like(next)) return true;  // GB4, GB5
  if (prev == gb_l && (next == gb_l || next == gb_v || next == gb_lv || next == gb_lvt))
    return false;                                                                       // GB6
  if ((prev == gb_lv || prev == gb_v) && (next == gb_v || next == gb_t)) return false;  // GB7
  if ((prev == gb_lvt || prev == gb_t) && next == gb_t) return false;                   // GB8
  if (next == gb_extend || next == gb_zwj) return false;                                // GB9
  if (next == gb_spacing_mark) return false;                                            // GB9a
  if (prev == gb_prepend) return false;                                                 // GB9b
  if (prev == gb_zwj && s.pictographic == 2 && next == gb_extended_pictographic)
    return false;  // GB11
  if (prev == gb_regional_indicator && next == gb_regional_indicator && s.odd_regional_indicators)
    return false;  // GB12, GB13
  return true;     // GB999
}

void advance(grapheme_state& s, int next) {
  if (next == gb_extended_pictographic || (next == gb_extend && s.pictographic == 1))
    s.pictographic = 1;
  else if (next == gb_zwj && s.pictographic == 1)
    s.pictographic = 2;
  else
    s.pictographic = 0;
  if (next == gb_regional_indicator)
    s.odd_regional_indicators = s.last == gb_regional_indicator ? !s.odd_regional_indicators : true;
  else
    s.odd_regional_indicators = false;
  s.last = static_cast<std::uint8_t>(next);
}

}  // namespace

grapheme_state grapheme_start(std::uint32_t first) {
  int g = grapheme_break_of(first);
  grapheme_state s{static_cast<std::uint8_t>(g), g == gb_regional_indicator,
                   static_cast<std::uint8_t>(g == gb_extended_pictographic ? 1 : 0)};
  return s;
}

bool grapheme_break_before(grapheme_state& state, std::uint32_t c) {
  int next = grapheme_break_of(c);
  bool result = boundary(state, next);
  advance(state, next);
  return result;
}

bool grapheme_always_breaks(std::uint32_t a, std::uint32_t b) {
  // The state that allows the fewest boundaries: an odd run of regional
  // indicators and an emoji ZWJ sequence both end at a.
  grapheme_state s{static_cast<std::uint8_t>(grapheme_break_of(a)), true, 2};
  return boundary(s, grapheme_break_of(b));
}

}  // namespace vorlo::ucd
