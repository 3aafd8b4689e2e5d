// Patterns whose backtracking grows exponentially with the subject: once an
// attempt has run long, the failure memo answers the (group end, position)
// states it has seen fail. Every row must give Perl's answer, captures
// included, in all three widths, with and without the start-of-match
// optimisations and auto-possession. Where the memo must stay off (the
// outcome after a state depends on captures), the subjects are short
// enough for plain backtracking, and a memo that wrongly answered would
// turn the match into a failure.
#include <gtest/gtest.h>

#include <string>

#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* head;  // subject: head, then unit repeated count times, then tail
  const char* unit;
  int count;
  const char* tail;
  const char* expected;
  uint32_t match_options = 0;
  uint32_t match_limit = 0;  // 0: the default
};

std::string subject_of(const row& r) {
  std::string s = r.head;
  for (int i = 0; i < r.count; i++) s += r.unit;
  return s + r.tail;
}

void check_rows(const row* rows, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const row& r = rows[i];
    for (int width : {8, 16, 32})
      for (uint32_t opts : {0u, VORLO_NO_START_OPTIMIZE, VORLO_NO_AUTO_POSSESS,
                            VORLO_NO_START_OPTIMIZE | VORLO_NO_AUTO_POSSESS}) {
        request rq;
        rq.pattern = r.pattern;
        rq.subject = subject_of(r);
        rq.compile_options = opts;
        rq.match_options = r.match_options;
        rq.match_limit = r.match_limit;
        EXPECT_EQ(run(rq, width).text, r.expected)
            << "/" << r.pattern << "/ on " << r.head << " + " << r.count << " x \"" << r.unit
            << "\" + " << r.tail << ", width " << width << ", options " << std::hex << opts;
      }
  }
}

const row exponential_rows[] = {
    // Nested repeats over the same characters, failing and matching
    {"^(a|aa)+$", "", "a", 40, "b", "nomatch"},
    {"^(a|aa)+$", "", "a", 41, "", "0:0-41 1:40-41"},
    {"(.+.)+x", "", "y", 30, "", "nomatch"},
    {"(.+.)+x", "", "y", 30, "x", "0:0-31 1:0-30"},
    {"(x+x+)+y", "", "x", 40, "", "nomatch"},
    {"(\\w+\\s?)+$", "", "abc ", 15, "abc!", "nomatch"},
    {"^(\\w+\\s?)+$", "", "abc ", 15, "abc", "0:0-63 1:60-63"},
    {"(?:a|a)*b", "", "a", 40, "", "nomatch"},
    {"(?:a|a)*b", "", "a", 40, "b", "0:0-41"},
    // Unanchored: later starts answer from the earlier attempts' records
    {"(a|aa)+$", "", "a", 40, "b", "nomatch"},
    {"(a|aa)+(?=.*!)c|\\B(a|aa)+Y", "", "a", 40, "Ybbbb!", "0:1-41 1:unset 2:39-40"},
    {"(?<=a)(a|aa)+$", "", "a", 40, "b", "nomatch"},
    {"(?<=a)(a|aa)+$", "", "a", 40, "", "0:1-40 1:39-40"},
    // Counted repeats are copies: each copy's end is a state of its own
    {"^(?:a|aa){0,30}$", "", "a", 40, "b", "nomatch"},
    {"^(?:a|aa){0,30}$", "", "a", 40, "", "0:0-40"},
    {"^H(?:\\s*.+\\s*){0,10}W", "H", "a b ", 10, "", "nomatch"},
    {"^H(?:\\s*.+\\s*){0,10}W", "H", "a b ", 10, "W", "0:0-42"},
    // Lazy repeats
    {"^(?:a|aa)+?c", "", "a", 35, "", "nomatch"},
    {"^(a|aa)+?$", "", "a", 35, "", "0:0-35 1:34-35"},
    // Captures of the path that matches after the memo has cut others short
    {"^(?:(a)|(aa)|(b))+$", "", "a", 30, "b", "0:0-31 1:29-30 2:unset 3:30-31"},
    {"^(?:(a)|(aa)|(b))+$", "", "a", 30, "c", "nomatch"},
    {"^((a|aa)+)x|((a|aa)+)y", "", "a", 30, "y", "0:0-31 1:unset 2:unset 3:0-30 4:29-30"},
    // Inside lookahead: the assertion's end cuts the states away
    {"(?=(a|aa)+$)", "", "a", 40, "", "0:0-0 1:39-40"},
    {"^(?=(a|aa)+c)", "", "a", 40, "", "nomatch"},
    {"(?=(a|aa)+c)", "", "a", 40, "", "nomatch"},
    // Shapes the differential tester found stopping at its match limit
    {"(?:\\S|.){2,}?$", "s_s_kcss__cc_k\x85_sk\n\x85", "", 0, "", "nomatch", 0, 2000000},
    {"(?:[]\\h[:graph:]\\d]+?)*(?<!)", "", "5", 19, "", "nomatch", 0, 2000000},
    // Partial matching still reports the partial match
    {"^(a|aa)+c", "", "a", 40, "", "partial 0-40", VORLO_PARTIAL_SOFT},
    {"^(a|aa)+c", "", "a", 40, "", "partial 0-40", VORLO_PARTIAL_HARD},
    {"(a|aa)+c", "", "a", 40, "", "partial 0-40", VORLO_PARTIAL_SOFT},
    {"(a|aa)+c", "", "a", 40, "", "partial 0-40", VORLO_PARTIAL_HARD},
    {"(a|aa)+c", "x", "a", 40, "", "partial 1-41", VORLO_PARTIAL_SOFT},
};

TEST(MatchMemo, ExponentialPatternsAnswerLikePerl) {
  check_rows(exponential_rows, sizeof exponential_rows / sizeof exponential_rows[0]);
}

// The states fail on the first way there only because of what that way
// captured or where \K put the match start; a later way then matches
// through the same states.
const row memo_off_rows[] = {
    // a back reference
    {"^(?|(a)b|a(b))(?:c|c)*\\1Y", "ab", "c", 13, "bY", "0:0-17 1:1-2"},
    // a group condition
    {"^(?:(a)b|ab)(?:c|c)*(?(1)X|Y)", "ab", "c", 13, "Y", "0:0-16"},
    // \K under notempty: the state at the end is empty only when \K came last
    {"^(?:(?:a|a)*b|(?:a\\K|a)+$)", "", "a", 16, "", "0:15-16", VORLO_NOTEMPTY},
};

TEST(MatchMemo, StatesThatReadCapturesAreNotMemoised) {
  check_rows(memo_off_rows, sizeof memo_off_rows / sizeof memo_off_rows[0]);
}

// The memo saves work but the match limit still bounds it: every
// iteration costs a step, and these subjects need more than the limit.
TEST(MatchMemo, MatchLimitStillBounds) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "^(a|aa)+$";
    rq.subject = std::string(5000, 'a') + "b";
    rq.match_limit = 10000;
    EXPECT_EQ(run(rq, width).text, "error -47") << width;
    rq.match_limit = 0;
    EXPECT_EQ(run(rq, width).text, "nomatch") << width;
  }
}

}  // namespace
