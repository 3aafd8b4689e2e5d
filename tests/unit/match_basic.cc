// The backtracking matcher on literals, classes, types, repeats, groups,
// alternation, anchors and back references, in all three widths. Each row
// gives the pattern, the subject and the ovector as Perl reports it.
#include <gtest/gtest.h>

#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

// One case for check_rows. The expected text lists group:start-end pairs, group 0 being the whole
// match, or says nomatch. Both option fields default to 0, so most rows omit them; a row that
// needs only match options must still write 0 for the compile options.
struct row {
  const char* pattern;
  const char* subject;
  const char* expected;
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
};

using match_test::check_rows;

// The search takes the leftmost start that works: "abc" in "ababc" fails at 0, where the third
// character is "a", and succeeds at 2. A dot does not match a newline without (?s), so "a.c"
// passes over "a\nc" and matches at 4.
const row literal_rows[] = {
    // literals and the search along the subject
    {"abc", "xabcy", "0:1-4"},
    {"abc", "ababc", "0:2-5"},
    {"abc", "ab", "nomatch"},
    {"abcd", "abcabcabxabcd", "0:9-13"},
    {"abcd", "xabc", "nomatch"},
    {"abcd+", "abcabcdd", "0:3-8"},
    {"", "abc", "0:0-0"},
    {"a", "", "nomatch"},
    {"b+", "aaabbbc", "0:3-6"},
    // caseless literals
    {"(?i)abc", "xAbC", "0:1-4"},
    {"a(?i)b", "aB", "0:0-2"},
    {"a(?i)b", "AB", "nomatch"},
    {"(?i)[a-c]+", "xBcAd", "0:1-4"},
    // classes and types
    {"[^a]+", "aabca", "0:2-4"},
    {"\\d+", "ab123c", "0:2-5"},
    {"\\D\\w\\s\\S\\W", "a_ 1!", "0:0-5"},
    {"\\h+\\v", "a \t\nb", "0:1-4"},
    {"a.c", "a\nc abc", "0:4-7"},
    {"(?s)a.c", "a\nc", "0:0-3"},
    {"a\\Nc", "a\nc", "nomatch"},
    {"[[:alpha:]]+", "12ab3", "0:2-4"},
};

// The row count is computed from the array, so a row can be added without changing anything here.
TEST(MatchBasic, LiteralsClassesTypes) {
  check_rows(literal_rows, sizeof literal_rows / sizeof literal_rows[0]);
}

// Laziness changes how much is taken, not where the match starts: "a*?b" on "aaab" still begins at
// 0 and must grow to reach the "b". A possessive repeat gives nothing back, so "a*+a" fails on
// "aaa", while "a{1,2}+a" matches because its maximum leaves the third "a". In "a bc1 cd12 " the
// first candidate has one digit where two are needed, so the match is 6-10.
const row repeat_rows[] = {
    // greedy, lazy and possessive forms of single-item repeats
    {"a*", "aaab", "0:0-3"},
    {"a*?b", "aaab", "0:0-4"},
    {"a+?", "aaa", "0:0-1"},
    {"a??a", "aa", "0:0-1"},
    {"a{2,3}", "aaaa", "0:0-3"},
    {"a{2,3}?", "aaaa", "0:0-2"},
    {"a{3}", "aa", "nomatch"},
    {"a*+a", "aaa", "nomatch"},
    {"a++b", "aab", "0:0-3"},
    {"a?+a", "a", "nomatch"},
    {"a{1,2}+a", "aaa", "0:0-3"},
    {"\\d*5", "12345", "0:0-5"},
    {"[ab]*b", "abab", "0:0-4"},
    {"[ab]*?b", "abab", "0:0-2"},
    {"[ab]{2,}+b", "abab", "nomatch"},
    {"[^x]{1,3}?y", "aby", "0:0-3"},
    {".*c", "abcabc", "0:0-6"},
    {"x.*?c", "xabcabc", "0:0-4"},
    {"[a-z]{2}\\d{2,}", "a bc1 cd12 ", "0:6-10"},
    // back off over a repeat to let the rest match
    {"a*ab", "aaab", "0:0-4"},
    {"\\w+\\d", "ab12", "0:0-4"},
    {"(?i).*B", "abcbx", "0:0-4"},
    {".*=.*", "x=xx=x", "0:0-6"},
    {"[^=]*=", "ab=c=", "0:0-3"},
};

TEST(MatchBasic, Repeats) {
  check_rows(repeat_rows, sizeof repeat_rows / sizeof repeat_rows[0]);
}

// A repeated group reports its last iteration, so "(a|b)*c" on "abac" gives 2-3. An atomic group
// keeps its first success: "(?>a|ab)c" on "abc" takes "a" and never tries "ab". In "(a+)b\1" on
// "aaba" the capture "aa" has no second copy after the "b", so the match starts at 1. An unset
// group shows as unset only when a higher one is set; otherwise it is left out. A back reference
// to an unset group fails.
const row group_rows[] = {
    // alternation and captures
    {"(a|ab)c", "abc", "0:0-3 1:0-2"},
    {"(a)|(b)", "b", "0:0-1 1:unset 2:0-1"},
    {"(a)|b", "b", "0:0-1"},
    {"(a)(b)?", "a", "0:0-1 1:0-1"},
    {"(?:(a)|b)+", "ab", "0:0-2 1:0-1"},
    {"(a|b)*c", "abac", "0:0-4 1:2-3"},
    {"(a|b)*?c", "abc", "0:0-3 1:1-2"},
    {"(a+|b)+", "aab", "0:0-3 1:2-3"},
    {"(a)*+a", "aa", "nomatch"},
    {"(?:a|ab)*+c", "abc", "0:2-3"},
    {"(?>a|ab)c", "abc", "nomatch"},
    {"(?>a+)b", "aab", "0:0-3"},
    {"(?>a)*b", "aab", "0:0-3"},
    {"(?>a|ab)*c", "abc", "0:2-3"},
    {"(?>ab|a)+?b", "abab", "nomatch"},
    {"(?>ab|a)+?b", "abb", "0:0-3"},
    {"(a?)*b", "b", "0:0-1 1:0-0"},
    {"(a*)*b", "aab", "0:0-3 1:2-2"},
    {"(a*)+b", "aab", "0:0-3 1:2-2"},
    {"(?:a{0,2}){2,3}b", "aaaab", "0:0-5"},
    {"(ab){2}", "abab", "0:0-4 1:2-4"},
    {"(ab){1,2}?c", "ababc", "0:0-5 1:2-4"},
    {"(a|b){2,3}?c", "abbc", "0:0-4 1:2-3"},
    {"^(?:a|b)?c", "c", "0:0-1"},
    {"^(?:ab|a)??b", "ab", "0:0-2"},
    {"(?|(a)|(b))", "b", "0:0-1 1:0-1"},
    {"(?:(a+)|(b+)|(c+))", "xcc", "0:1-3 1:unset 2:unset 3:1-3"},
    {"(?:ab|ac|(ad))", "ad", "0:0-2 1:0-2"},
    {"x(?:y|(a{2})|a)", "xa", "0:0-2"},
    {"(?:ab|cd|(e))f", "xef", "0:1-3 1:1-2"},
    {"(?i)(?:ab|cd)+", "xCDaB", "0:1-5"},
    // back references
    {"(a+)b\\1", "aabaa", "0:0-5 1:0-2"},
    {"(a+)b\\1", "aaba", "0:1-4 1:1-2"},
    {"(?i)(ab)\\1", "abAB", "0:0-4 1:0-2"},
    {"(ab)\\1", "abAB", "nomatch"},
    {"(a)?\\1b", "b", "nomatch"},
    {"(a)|\\1", "x", "nomatch"},
    {"(?<n>a)(?<n>b)?\\k<n>", "aa", "0:0-2 1:0-1", VORLO_DUPNAMES},
    {"(?:(?<n>a)|(?<n>b))\\k<n>", "bb", "0:0-2 1:unset 2:0-1", VORLO_DUPNAMES},
    {"(a)\\1*b", "aaab", "0:0-4 1:0-1"},
    {"(a)\\1*?b", "aaab", "0:0-4 1:0-1"},
    {"(a)\\1{2}", "aaaa", "0:0-3 1:0-1"},
    {"(a)\\1++a", "aaa", "nomatch"},
};

TEST(MatchBasic, GroupsAndBackReferences) {
  check_rows(group_rows, sizeof group_rows / sizeof group_rows[0]);
}

// A plain dollar also matches before a final newline, so "$" on "a\n" gives 1-1, and
// VORLO_DOLLAR_ENDONLY removes that. VORLO_NOTBOL affects the subject's start only, so "(?m)^a"
// still matches after the newline in "b\na". VORLO_NOTEMPTY_ATSTART refuses the empty match at 0
// in "ba" but lets the search go on to 1-2. With VORLO_ENDANCHORED, "a|ab" rejects "a", which ends
// at 1, and backtracks to "ab".
const row anchor_rows[] = {
    // ^ $ \A \z \Z \b \B \G, with and without multiline
    {"^abc", "xabc", "nomatch"},
    {"^abc$", "abc", "0:0-3"},
    {"abc$", "abc\n", "0:0-3"},
    {"abc\\z", "abc\n", "nomatch"},
    {"abc\\Z", "abc\n", "0:0-3"},
    {"(?m)^b", "a\nb", "0:2-3"},
    {"(?m)a$", "a\nb", "0:0-1"},
    {"(?m)^$", "a\n", "nomatch"},
    {"^$", "", "0:0-0"},
    {"\\Aa", "ba", "nomatch"},
    {"\\bab\\b", "cab ab", "0:4-6"},
    {"a\\B", "ab a", "0:0-1"},
    {"\\Ga", "ba", "nomatch"},
    {"$", "a\n", "0:1-1"},
    {"a$", "a\n", "nomatch", VORLO_DOLLAR_ENDONLY},
    {"a$", "a", "0:0-1", VORLO_DOLLAR_ENDONLY},
    // match options
    {"^a", "a", "nomatch", 0, VORLO_NOTBOL},
    {"(?m)^a", "b\na", "0:2-3", 0, VORLO_NOTBOL},
    {"a$", "a", "nomatch", 0, VORLO_NOTEOL},
    {"b", "ab", "nomatch", 0, VORLO_ANCHORED},
    {"a*", "b", "nomatch", 0, VORLO_NOTEMPTY},
    {"a*", "ba", "0:1-2", 0, VORLO_NOTEMPTY_ATSTART},
    {"a|ab", "ab", "0:0-2", 0, VORLO_ENDANCHORED},
    {"a", "ab", "nomatch", VORLO_ENDANCHORED},
};

TEST(MatchBasic, AnchorsAndOptions) {
  check_rows(anchor_rows, sizeof anchor_rows / sizeof anchor_rows[0]);
}

// One request is reused, so the offset stays 1 when the pattern changes.
TEST(MatchBasic, StartOffsetAndGAnchor) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "\\Gb";
    rq.subject = "abb";
    rq.start_offset = 1;
    EXPECT_EQ(run(rq, width).text, "0:1-2");
    // The lookbehind sees the "a" at 0 although the search starts at 1: the offset moves the start
    // but does not hide the text before it.
    rq.pattern = "(?<=a)b";
    EXPECT_EQ(run(rq, width).text, "0:1-2");
    // The subject has 3 units, so offset 4 lies beyond its end and gives an error rather than
    // nomatch.
    rq.start_offset = 4;
    EXPECT_EQ(run(rq, width).text, "error -33");
  }
}

TEST(MatchBasic, SmallOvectorGivesZero) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "(a)(b)(c)";
    rq.subject = "abc";
    // Two pairs are too few for the whole match and three groups, which need four. The match still
    // succeeds: the return code is 0 instead of a pair count, and the first pair holds 0-3.
    rq.pairs = 2;
    match_test::outcome o = run(rq, width);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.text, "too small 0-3");
  }
}

}  // namespace
