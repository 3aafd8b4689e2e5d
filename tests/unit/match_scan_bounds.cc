// The scans of the search loop (first unit, unit pair, prefix, bitmap,
// required unit, run skipping, line starts) bounded by a last start that
// lies at or before their first position: after the first line of a
// firstline pattern, with an offset limit below the start offset, with the
// start offset at the end, and with partial matching. Each row runs in the
// three widths, with the start-up scans and with no_start_optimize, and
// must give the expected outcome without reading outside the subject.
#include <gtest/gtest.h>

#include <string>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;
  const char* expected;
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
  size_t start_offset = 0;
  size_t offset_limit = SIZE_MAX;
};

constexpr uint32_t first_line = VORLO_FIRSTLINE;
constexpr uint32_t limit = VORLO_USE_OFFSET_LIMIT;

const row rows[] = {
    // First unit a newline: the first line is empty, and the failed attempt
    // at its end is the last one.
    {"\\n(?:)a", "\nxa", "nomatch", first_line},
    {"\\n()a", "\n(a", "nomatch", first_line},
    {"\n\n\n\n\n\n\n\n\n\n", "\n\n\n\n\n\n\n\n\nx\n\n", "nomatch", first_line},
    {"\\n(?:)a", "\nxa\na", "nomatch", first_line},
    {"\\n(?:)a", "x\n\na", "0:2-4", first_line, 0, 2},
    {"\\n(?:)a", "\na", "0:0-2", first_line},
    // First unit pair (caseless), start offset beyond the offset limit.
    {"(?i)ab", "xxxAb", "nomatch", limit, 0, 3, 1},
    {"(?i)ab", "xxxAb", "0:3-5", limit, 0, 3, 3},
    {"(?i)\\n(?:)a", "\nxA", "nomatch", first_line | VORLO_CASELESS},
    // Literal prefix.
    {"\\nab", "\nac\nab", "nomatch", first_line},
    {"abc", "x\nabc", "nomatch", first_line},
    {"abc", "abcabc", "nomatch", limit, 0, 4, 2},
    // Start bitmap.
    {"[\\nz]a", "\nb\na", "nomatch", first_line},
    {"[yz]a", "zaza", "nomatch", limit, 0, 3, 1},
    // Required last unit and required literals.
    {"a.*z", "aaaaaz", "nomatch", limit, 0, 4, 2},
    {"\\n.*z", "\nxx\nz", "nomatch", first_line},
    {"[ab]x+yz", "axxyz bxyz", "nomatch", limit, 0, 6, 2},
    // Runs passed over after a failed attempt.
    {"a+b", "aaaa", "nomatch", limit, 0, 3, 2},
    {"a+b", "aaaa\nab", "nomatch", first_line},
    // Alternative pairs.
    {"ab|cd", "xxcd", "nomatch", limit, 0, 3, 1},
    {"ab|cd", "xab\ncd", "nomatch", first_line, 0, 2},
    {"\nb|\nc", "\nx\nb", "nomatch", first_line},
    // Line starts.
    {"(?m)^a", "b\na", "nomatch", first_line},
    {"(?m)^\\n(?:)a", "\nb\na", "nomatch", first_line},
    // A start offset at the end of the subject.
    {"a", "aa", "nomatch", 0, 0, 2},
    {"(?i)a", "aa", "nomatch", 0, 0, 2},
    {"abc", "abc", "nomatch", 0, 0, 3},
    {"[ab]", "ab", "nomatch", 0, 0, 2},
    {"$", "ab", "0:2-2", 0, 0, 2},
    {"\\n(?:)a", "\n", "nomatch", first_line, 0, 1},
    {"(?m)^", "ab\n", "nomatch", 0, 0, 3},
    {"(?m)^", "ab\nc", "0:3-3", 0, 0, 3},
    // Partial matching at and after the last start.
    {"\\n(?:)a", "\n", "partial 0-1", first_line, VORLO_PARTIAL_HARD},
    {"\\n(?:)a", "\n", "partial 0-1", first_line, VORLO_PARTIAL_SOFT},
    {"\\n(?:)a", "\nx", "nomatch", first_line, VORLO_PARTIAL_HARD},
    {"abc", "xab", "partial 1-3", 0, VORLO_PARTIAL_HARD, 1},
    {"abc", "xxab", "nomatch", limit, VORLO_PARTIAL_HARD, 0, 1},
    {"(?i)ab", "xxa", "nomatch", limit, VORLO_PARTIAL_SOFT, 2, 1},
};

TEST(MatchScanBounds, LastStartBeforeTheScan) {
  for (const row& r : rows) {
    for (int width : {8, 16, 32}) {
      for (bool plain : {false, true}) {
        request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = r.compile_options | (plain ? VORLO_NO_START_OPTIMIZE : 0);
        rq.match_options = r.match_options;
        rq.start_offset = r.start_offset;
        rq.offset_limit = r.offset_limit;
        outcome o = run(rq, width);
        EXPECT_EQ(o.text, r.expected) << "/" << r.pattern << "/ width " << width
                                      << (plain ? " no_start_optimize" : "") << " offset "
                                      << r.start_offset;
      }
    }
  }
}

}  // namespace
