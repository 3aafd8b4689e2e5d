// Where an extended grapheme cluster that starts inside the text ends: the
// rules that look back (regional indicator pairs, emoji ZWJ sequences) see
// the text before the start, and that look-back stays within the buffer
// whatever the bytes there are.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "unicode/utf.h"

namespace {

constexpr std::uint32_t ri = 0x1F1E6, man = 0x1F468, zwj = 0x200D, woman = 0x1F469, acute = 0x301;

template <typename CU>
std::vector<CU> encoded(const std::vector<std::uint32_t>& chars) {
  std::vector<CU> text(chars.size() * 4);
  CU* p = text.data();
  for (std::uint32_t c : chars) p += vorlo::utf::encode(c, p);
  text.resize(static_cast<std::size_t>(p - text.data()));
  return text;
}

struct context_case {
  std::vector<std::uint32_t> text;
  std::size_t from;
  std::size_t end;  // in characters
};

const context_case context_cases[] = {
    {{ri, ri, ri}, 0, 2},              // a pair from the start
    {{ri, ri, ri}, 1, 2},              // the second of a pair ends it
    {{ri, ri, ri}, 2, 3},              // an even run before: a new pair
    {{ri, ri, ri, ri}, 2, 4},          //
    {{0x61, ri, ri, ri}, 2, 3},        // the run counts from its own start
    {{man, zwj, woman}, 1, 3},         // ZWJ after a pictograph joins the next one
    {{man, acute, zwj, woman}, 2, 4},  // with marks between
    {{man, acute, zwj, woman}, 1, 4},  // a mark after a pictograph
    {{0x61, zwj, woman}, 1, 2},        // ZWJ after a letter ends the cluster
    {{0x61, acute, acute}, 1, 3},      // marks alone
};

template <typename CU>
void check_context() {
  for (const context_case& c : context_cases) {
    std::vector<CU> text = encoded<CU>(c.text);
    std::vector<CU> head =
        encoded<CU>(std::vector<std::uint32_t>(c.text.begin(), c.text.begin() + c.from));
    std::vector<CU> upto =
        encoded<CU>(std::vector<std::uint32_t>(c.text.begin(), c.text.begin() + c.end));
    const CU* start = text.data();
    const CU* e =
        vorlo::utf::grapheme_cluster_end(start, start + head.size(), start + text.size(), true);
    EXPECT_EQ(static_cast<std::size_t>(e - start), upto.size())
        << "width " << sizeof(CU) * 8 << ", from character " << c.from;
  }
}

TEST(UnicodeGraphemeContext, LooksBackAtRegionalIndicatorsAndEmojiSequences) {
  check_context<std::uint8_t>();
  check_context<std::uint16_t>();
  check_context<std::uint32_t>();
}

TEST(UnicodeGraphemeContext, LookBackOverBrokenBytesStaysInTheBuffer) {
  // Before the start: a lone continuation byte, a cut-short four-byte lead
  // and the first three bytes of a regional indicator; none is a whole
  // regional indicator, so the one at the start begins a pair.
  const std::vector<std::uint8_t> bytes = {0x80, 0xF0, 0xF0, 0x9F, 0x87, 0xF0, 0x9F,
                                           0x87, 0xA6, 0xF0, 0x9F, 0x87, 0xA6};
  const std::uint8_t* start = bytes.data();
  const std::uint8_t* end = start + bytes.size();
  EXPECT_EQ(vorlo::utf::grapheme_cluster_end(start, start + 5, end, true), end);
  // A ZWJ whose look-back meets only broken bytes does not join the
  // pictograph after it.
  const std::vector<std::uint8_t> zwj_bytes = {0xBF, 0xBF, 0xE2, 0x80, 0x8D,
                                               0xF0, 0x9F, 0x91, 0xA9};
  const std::uint8_t* z = zwj_bytes.data();
  EXPECT_EQ(vorlo::utf::grapheme_cluster_end(z, z + 2, z + zwj_bytes.size(), true), z + 5);
}

}  // namespace
