// The ratio chart: bars only for cells with a usable ratio, on a log scale
// centred on 1x, and names escaped for XML.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart.h"

namespace bench {
namespace {

outcome timed(double seconds, int64_t count) {
  outcome o;
  o.status = outcome_status::ok;
  o.count = count;
  o.seconds = {seconds};
  return o;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

TEST(BenchChart, BarsForUsableRatiosOnALogScale) {
  bench_case fast, odd;
  fast.name = "literal<&>";
  fast.has_count = true;
  fast.count = 7;
  odd.name = "wrong-count";
  odd.has_count = true;
  odd.count = 3;
  std::vector<row_result> rows(2);
  rows[0].c = &fast;
  rows[0].cells = {timed(0.001, 7), timed(0.1, 7), timed(0.0001, 7)};
  rows[1].c = &odd;
  outcome skipped;
  skipped.status = outcome_status::skipped;
  rows[1].cells = {timed(0.001, 3), timed(0.002, 4), skipped};
  std::string svg = ratio_chart_svg({"vorlo", "re2", "pcre"}, rows, "2027-01-04, test");

  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_NE(svg.find("</svg>"), std::string::npos);
  // Two usable cells: 100x for re2 and 0.1x for the other; the wrong count
  // and the skipped cell get no bar.
  EXPECT_EQ(occurrences(svg, "<title>"), 2u);
  EXPECT_NE(svg.find("re2: 100x"), std::string::npos);
  EXPECT_NE(svg.find("pcre: 0.1x"), std::string::npos);
  EXPECT_NE(svg.find("literal&lt;&amp;&gt;"), std::string::npos);
  // The axis covers 0.1x to 100x in decades.
  for (const char* label : {">0.1x<", ">1x<", ">10x<", ">100x<"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  EXPECT_EQ(svg.find(">1000x<"), std::string::npos);
}

}  // namespace
}  // namespace bench
