// The memo that carries what the end of one grapheme cluster taught to the
// next start: whatever order the starts come in, every answer is the one
// worked out afresh from the text before it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "unicode/utf.h"

namespace {

// Checks that grapheme_cluster_end gives the same answer with a cluster_memo as without one. Texts
// put together from runs are encoded in each code unit width with the offset of each character
// noted, and check_orders then asks for the cluster end from those offsets in three orders. One
// memo lives through a whole order, so what one call leaves in it is there for the next.
constexpr std::uint32_t ri = 0x1F1E6, ri2 = 0x1F1E7, smile = 0x1F600, zwj = 0x200D, acute = 0x301,
                        prepend = 0x600, hangul_l = 0x1100, hangul_v = 0x1161;

template <typename CU>
std::vector<CU> encoded(const std::vector<std::uint32_t>& chars, std::vector<std::size_t>& starts) {
  // Four units per character is the most encode can need, that being the longest UTF-8 form; the
  // resize below drops the rest.
  std::vector<CU> text(chars.size() * 4);
  CU* p = text.data();
  for (std::uint32_t c : chars) {
    starts.push_back(static_cast<std::size_t>(p - text.data()));
    p += vorlo::utf::encode(c, p);
  }
  text.resize(static_cast<std::size_t>(p - text.data()));
  return text;
}

std::vector<std::uint32_t> run(std::uint32_t c, std::size_t n) {
  return std::vector<std::uint32_t>(n, c);
}

std::vector<std::uint32_t> joined(std::initializer_list<std::vector<std::uint32_t>> parts) {
  std::vector<std::uint32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

template <typename CU>
void check_orders(const std::vector<std::uint32_t>& chars) {
  std::vector<std::size_t> starts;
  const std::vector<CU> text = encoded<CU>(chars, starts);
  const CU* start = text.data();
  const CU* end = start + text.size();
  // The reference answer: the same call with no memo.
  auto fresh = [&](std::size_t at) {
    return vorlo::utf::grapheme_cluster_end(start, start + at, end, true);
  };
  // Forward, backward, and leaping back and forth by a stride.
  std::vector<std::vector<std::size_t>> orders(3);
  for (std::size_t i = 0; i < starts.size(); i++) {
    orders[0].push_back(starts[i]);
    orders[1].push_back(starts[starts.size() - 1 - i]);
    // With 41 characters the indices go 0, 7, 14, 21, 28, 35, then wrap to 1, mixing forward leaps
    // with long jumps back.
    orders[2].push_back(starts[(i * 7) % starts.size()]);
  }
  for (const auto& order : orders) {
    // A new memo for each order, so that nothing learnt in one order can help or spoil the next.
    vorlo::utf::cluster_memo<CU> memo;
    for (std::size_t at : order)
      ASSERT_EQ(vorlo::utf::grapheme_cluster_end(start, start + at, end, true, &memo), fresh(at))
          << "width " << sizeof(CU) * 8 << ", start at unit " << at;
  }
}

TEST(UnicodeGraphemeMemo, AnswersAsWithoutIt) {
  const std::vector<std::uint32_t> texts[] = {
      run(ri, 41),
      joined({{0x61}, run(ri, 20), {ri2}, run(ri, 9), {0x62}, run(ri, 10)}),
      joined({{prepend}, run(ri, 7), {acute, ri, ri, zwj, ri}}),
      joined({{smile}, run(acute, 30), {zwj, smile}, run(acute, 5), {zwj, smile, 0x61}}),
      joined({{0x61}, run(acute, 30), {zwj, smile}, run(acute, 5)}),
      joined({run(acute, 12), {smile, zwj}, run(ri, 5), {zwj, acute}}),
      joined({run(hangul_l, 15), run(hangul_v, 4), {0x0D, 0x0A}, run(prepend, 6), {0x61}}),
  };
  for (const auto& chars : texts) {
    check_orders<std::uint8_t>(chars);
    check_orders<std::uint16_t>(chars);
    check_orders<std::uint32_t>(chars);
  }
}

}  // namespace
