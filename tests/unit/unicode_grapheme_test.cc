// Extended grapheme cluster boundaries against every case of the Unicode
// 14.0.0 conformance file (copied with the data beside the generator).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

TEST(UnicodeGrapheme, ConformanceFile) {
  std::ifstream in(VORLO_SOURCE_DIR "/vorlo/tools/ucd-14.0.0/auxiliary/GraphemeBreakTest.txt");
  ASSERT_TRUE(in) << "GraphemeBreakTest.txt not found";
  std::string line;
  int cases = 0, line_number = 0;
  while (std::getline(in, line)) {
    line_number++;
    line = line.substr(0, line.find('#'));
    std::istringstream fields(line);
    std::string tok;
    std::vector<std::uint32_t> cps;
    std::vector<bool> breaks;  // breaks[i]: boundary before cps[i]
    bool pending = false;
    while (fields >> tok) {
      if (tok == "\xC3\xB7")  // DIVISION SIGN: boundary
        pending = true;
      else if (tok == "\xC3\x97")  // MULTIPLICATION SIGN: no boundary
        pending = false;
      else {
        cps.push_back(static_cast<std::uint32_t>(std::stoul(tok, nullptr, 16)));
        breaks.push_back(pending);
      }
    }
    if (cps.empty()) continue;
    cases++;
    grapheme_state st = grapheme_start(cps[0]);
    for (std::size_t i = 1; i < cps.size(); i++)
      EXPECT_EQ(grapheme_break_before(st, cps[i]), breaks[i])
          << "line " << line_number << ", before code point " << i;
  }
  EXPECT_EQ(cases, 602);
}

TEST(UnicodeGrapheme, HandPickedSequences) {
  // Each case: code points and the expected boundary before each one after the first.
  struct seq {
    std::vector<std::uint32_t> cps;
    std::vector<bool> breaks;
  } cases[] = {
      {{0x0D, 0x0A, 0x41}, {false, true}},     // CR LF is one cluster
      {{0x65, 0x301, 0x302}, {false, false}},  // base + marks
      {{0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467}, {false, false, false, false}},  // family
      {{0x41, 0x200D, 0x1F469}, {false, true}},  // ZWJ without ExtPict
      {{0x1F1E9, 0x1F1EA, 0x1F1EB, 0x1F1F7, 0x1F1FA}, {false, true, false, true}},  // flags
      {{0x1100, 0x1161, 0x11A8, 0x1100}, {false, false, true}},  // Hangul L V T | L
      {{0x600, 0x31}, {false}},                                  // prepend
      {{0x915, 0x94D, 0x937}, {false, true}},                    // no GB9c in 14.0
  };
  for (const seq& t : cases) {
    grapheme_state st = grapheme_start(t.cps[0]);
    for (std::size_t i = 1; i < t.cps.size(); i++)
      EXPECT_EQ(grapheme_break_before(st, t.cps[i]), t.breaks[i - 1])
          << std::hex << t.cps[0] << " before " << i;
  }
}

}  // namespace
