// The benchmark's own logic: suite parsing, line slicing and splitting, the
// match iteration of the models, and the peers' pattern rewrites.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "haystack.h"
#include "models.h"
#include "rewrite.h"
#include "suite.h"

namespace bench {
namespace {

// The second row ends in "\r\n", so its pattern comes out as "^(a)$" only if the carriage return
// is dropped. The final newline leaves an empty last line, which must not count as a row.
TEST(BenchSuite, ParsesAllFields) {
  std::vector<bench_case> cases;
  std::string error;
  ASSERT_TRUE(
      parse_suite("# comment\n"
                  "a\tcount-spans\tiu\tdir/f.txt\t:5000\t42\t-\tre2,hyperscan\tx|y\n"
                  "b\tgrep-captures\t-\tf.txt\t3:7\t-\t-\t-\t^(a)$\r\n",
                  cases, error))
      << error;
  ASSERT_EQ(cases.size(), 2u);
  EXPECT_EQ(cases[0].kind, model::count_spans);
  EXPECT_TRUE(cases[0].caseless && cases[0].unicode);
  EXPECT_EQ(cases[0].line_begin, 0u);
  EXPECT_EQ(cases[0].line_end, 5000u);
  EXPECT_TRUE(cases[0].has_count);
  EXPECT_EQ(cases[0].count, 42u);
  EXPECT_TRUE(skips(cases[0], "re2"));
  EXPECT_FALSE(skips(cases[0], "vorlo"));
  EXPECT_EQ(cases[0].pattern, "x|y");
  EXPECT_EQ(cases[1].kind, model::grep_captures);
  EXPECT_FALSE(cases[1].has_count);
  EXPECT_EQ(cases[1].line_begin, 3u);
  EXPECT_EQ(cases[1].line_end, 7u);
  EXPECT_EQ(cases[1].pattern, "^(a)$");
}

// The first row has only seven tabs, so the search for the eighth fails. The last one holds two
// rows that are valid alone and clash by name.
TEST(BenchSuite, RefusesMalformedRows) {
  const char* rows[] = {
      "a\tcount\t-\tf\t-\t1\t-\t-",                                    // eight fields
      "a\tmatch\t-\tf\t-\t1\t-\t-\tx",                                 // unknown model
      "a\tcount\tx\tf\t-\t1\t-\t-\tx",                                 // unknown flag
      "a\tcount\t-\t../f\t-\t1\t-\t-\tx",                              // path out of the folder
      "a\tcount\t-\t/etc/f\t-\t1\t-\t-\tx",                            // absolute path
      "a\tcount\t-\tf\t9:2\t1\t-\t-\tx",                               // reversed line range
      "a\tcount\t-\tf\t-\t1x\t-\t-\tx",                                // bad count
      "a\tcount\t-\tf\t-\t1\t-\t-\tx\na\tcount\t-\tf\t-\t1\t-\t-\ty",  // duplicate
  };
  for (const char* row : rows) {
    std::vector<bench_case> cases;
    std::string error;
    EXPECT_FALSE(parse_suite(row, cases, error)) << row;
    // The message has to name the line, not merely exist.
    EXPECT_NE(error.find("suite line"), std::string::npos) << row;
  }
}

// The last line has no terminator, so "c" comes back bare. An end past the text is cut to what is
// there, and a begin past it gives an empty slice.
TEST(BenchHaystack, SlicesLinesWithTerminators) {
  std::string_view text = "a\nbb\nc";
  EXPECT_EQ(slice_lines(text, 0, std::string::npos), text);
  EXPECT_EQ(slice_lines(text, 1, 2), "bb\n");
  EXPECT_EQ(slice_lines(text, 0, 2), "a\nbb\n");
  EXPECT_EQ(slice_lines(text, 2, 9), "c");
  EXPECT_EQ(slice_lines(text, 5, 9), "");
  EXPECT_EQ(slice_lines(text, 0, 0), "");
}

// An empty line in the middle is reported, but a newline at the very end does not start another
// line: "x\n" is one line.
TEST(BenchHaystack, SplitsLinesWithoutTerminators) {
  std::vector<std::string> lines;
  for_each_line("a\r\nb\n\nc", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "", "c"}));
  lines.clear();
  for_each_line("x\n", [&](std::string_view l) { lines.emplace_back(l); });
  EXPECT_EQ(lines, (std::vector<std::string>{"x"}));
}

// Stands for the pattern "|a": the empty alternative wins unless the match
// must be non-empty; records every match it reports.
struct empty_or_a {
  // When false, a retry is answered with 0, like an engine that cannot demand a non-empty match;
  // iterate then steps on by one character.
  bool can_retry = true;
  // Grows over all calls and is not cleared, so a test that compares it needs a fresh object.
  std::vector<std::pair<size_t, size_t>> seen;
  static std::string message(int) { return ""; }
  int find(std::string_view s, size_t start, bool, bool retry, found& f) {
    if (!retry) {
      f = {start, start, 1};
    } else {
      // iterate also asks at start == s.size(), so the bound is tested before the character is
      // read.
      if (!can_retry || start >= s.size() || s[start] != 'a') return 0;
      f = {start, start + 1, 1};
    }
    seen.emplace_back(f.begin, f.end);
    return 1;
  }
};

TEST(BenchModels, IteratesLikePerlAfterEmptyMatches) {
  empty_or_a e;
  // Each empty match sets retry, which then finds the "a" at the same place. At 2 the retry fails,
  // the position moves to 3, past the size of 2, and the loop ends with five matches.
  EXPECT_EQ(iterate(e, "aa", model::count, false), 5);
  // Perl: 0-0 0-1 1-1 1-2 2-2.
  EXPECT_EQ(e.seen,
            (std::vector<std::pair<size_t, size_t>>{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}));
  empty_or_a stepping;
  stepping.can_retry = false;
  // Without retries only the empty matches at 0, 1 and 2 remain.
  EXPECT_EQ(iterate(stepping, "aa", model::count, false), 3);
}

// The first character takes two bytes. In UTF mode the step from 0 passes the continuation byte at
// 1 and lands on 2; in byte mode 1 is a stop as well, which makes four matches.
TEST(BenchModels, StepsOverWholeCharactersInUtfMode) {
  empty_or_a e;
  e.can_retry = false;
  EXPECT_EQ(iterate(e, "\xc3\xa9z", model::count, true), 3);  // at 0, 2, 3
  EXPECT_EQ(e.seen.back(), (std::pair<size_t, size_t>{3, 3}));
  empty_or_a bytes;
  bytes.can_retry = false;
  EXPECT_EQ(iterate(bytes, "\xc3\xa9z", model::count, false), 4);
}

// Counting every match would give 5 for "aa" alone; grep leaves the iteration after the first
// match, so the three lines give 3. The empty line counts because the pattern matches the empty
// string.
TEST(BenchModels, GrepCountsLinesOnce) {
  empty_or_a e;
  bench_case c;
  c.kind = model::grep;
  EXPECT_EQ(run_model(e, c, "aa\n\nb\n"), 3);
}

// An escaped character is copied together with its backslash. So the "\(" before "?P<y>" does not
// open a group, and in "\\pL" the second backslash is already used up and "pL" is plain text.
TEST(BenchRewrite, NamedGroupsAndProperties) {
  EXPECT_EQ(rewrite_named_groups("(?P<Book>x)\\(?P<y>(?P<z>", true), "(?<Book>x)\\(?P<y>(?<z>");
  EXPECT_EQ(rewrite_named_groups("(?P<Book>x)(?:y)", false), "(x)(?:y)");
  EXPECT_EQ(brace_properties("\\pL+[\\t\\pZ]\\p{Lu}\\\\pL"), "\\p{L}+[\\t\\p{Z}]\\p{Lu}\\\\pL");
  EXPECT_TRUE(has_property_escape("a\\PLb"));
  EXPECT_FALSE(has_property_escape("a\\\\pL"));
}

}  // namespace
}  // namespace bench
