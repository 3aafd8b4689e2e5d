// The backtracking matcher on lookaround, conditions, recursion and
// subroutine calls, \K, backtracking verbs and their marks, in all three
// widths. Expected ovectors and marks are Perl's.
#include <gtest/gtest.h>

#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

using row = match_test::mark_row;

using match_test::check_rows;

const row lookaround_rows[] = {
    // lookahead and lookbehind, positive and negative; captures inside
    {"a(?=b)", "acab", "0:2-3"},
    {"a(?!b)", "abac", "0:2-3"},
    {"(?<=a)b", "cbab", "0:3-4"},
    {"(?<!a)b", "abcb", "0:3-4"},
    {"(?<=ab|c)x", "cx abx", "0:1-2"},
    {"(?<=\\d{2})x", "1x12x", "0:4-5"},
    {"(?=(a+))a*b\\1", "baaabac", "0:3-6 1:3-4"},
    {"(?!(a))b", "b", "0:0-1"},
    {"^(?=.*\\d)(?=.*[a-z]).{4}$", "a1b2", "0:0-4"},
    {"(?<=^|,)\\w", "a,b", "0:0-1"},
    {"\\w+(?<!c)\\b", "abc abd", "0:4-7"},
    // non-atomic lookahead can be backtracked into
    {"(*napla:(a+))a\\1b", "aaab", "0:0-4 1:0-2"},
    {"(?*(a+))\\1b", "aaab", "0:0-4 1:0-3"},
    {"(?=(a+))\\1b", "aab", "0:0-3 1:0-2"},
};

TEST(MatchAdvanced, Lookaround) {
  check_rows(lookaround_rows, sizeof lookaround_rows / sizeof lookaround_rows[0]);
}

const row condition_rows[] = {
    // conditions on groups, names, recursion, assertions and DEFINE
    {"(a)?(?(1)b|c)", "ab", "0:0-2 1:0-1"},
    {"(a)?(?(1)b|c)", "c", "0:0-1"},
    {"(?<n>a)?(?(<n>)b|c)", "xc", "0:1-2"},
    {"(?(?=a)ab|cd)", "cd ab", "0:0-2"},
    {"(?(?!a)cd|ab)", "ab", "0:0-2"},
    {"(?(?<=a)b|c)", "ab", "0:1-2"},
    {"^(?(?=(a))a|b)\\1?", "aa", "0:0-2 1:0-1"},
    {"(?(DEFINE)(?<d>\\d+))x(?&d)", "x12", "0:0-3"},
    {"(?(1)a|b)(x)", "bx", "0:0-2 1:1-2"},
    {"^(a|b(?(R)c|d))+$", "abd", "0:0-3 1:1-3"},
    {"(?:x(?R)|a(?(R)b))", "xab", "0:0-3"},
};

TEST(MatchAdvanced, Conditions) {
  check_rows(condition_rows, sizeof condition_rows / sizeof condition_rows[0]);
}

const row recursion_rows[] = {
    // whole-pattern recursion, subroutine calls, captures revert after a call
    {"\\((?:[^()]|(?R))*\\)", "x(a(b)c)y", "0:1-8"},
    {"^(\\((?:[^()]|(?1))*\\))$", "((a)())", "0:0-7 1:0-7"},
    {"(a)(?1)", "aa", "0:0-2 1:0-1"},
    {"(a|b)(?1)", "ab", "0:0-2 1:0-1"},
    {"(?<p>a|b)(?&p)\\k<p>", "aba", "0:0-3 1:0-1"},
    {"^(a(?1)?b)$", "aabb", "0:0-4 1:0-4"},
    {"^((.)(?1)\\2|.?)$", "abcba", "0:0-5 1:0-5 2:0-1"},
    {"(?1)(a)", "aa", "0:0-2 1:1-2"},
    {"^(?:(a)|b)(?1)", "ba", "0:0-2"},
};

TEST(MatchAdvanced, Recursion) {
  check_rows(recursion_rows, sizeof recursion_rows / sizeof recursion_rows[0]);
}

const row keep_rows[] = {
    // \K moves the reported start; ACCEPT ends groups and calls early
    {"ab\\Kc", "abc", "0:2-3"},
    {"(a\\Kb)+", "abab", "0:3-4 1:2-4"},
    {"a(*ACCEPT)b", "ac", "0:0-1"},
    {"(a(*ACCEPT)b)c", "ax", "0:0-1 1:0-1"},
    {"(?:a|(b(*ACCEPT)))c", "bx", "0:0-1 1:0-1"},
    {"(?=a(*ACCEPT)b)a", "ax", "0:0-1"},
    {"(a(*ACCEPT)x)(?1)b", "aab", "0:0-1 1:0-1"},
    {"x(?1)b|(a(*ACCEPT)x)", "xab", "0:0-3"},
    // an early ACCEPT ends the match before items the rest would need
    {"(A(A|B(*ACCEPT)|C)D)(E)", "AB", "0:0-2 1:0-2 2:1-2"},
};

TEST(MatchAdvanced, KeepAndAccept) {
  check_rows(keep_rows, sizeof keep_rows / sizeof keep_rows[0]);
}

const row verb_rows[] = {
    // (*MARK) names on success and failure; after a failure the last name
    // passed in any attempt of the call
    {"(*MARK:A)a|(*MARK:B)b", "b", "0:0-1", "B"},
    {"a(*MARK:X)b", "acb", "nomatch", "X"},
    {"(*:A)x(*:B)y|z", "xz", "0:1-2", ""},
    // (*COMMIT): no advance after failure past it
    {"a(*COMMIT)b", "acab", "nomatch"},
    {"a+(*COMMIT)b", "aaab", "0:0-4"},
    {"(?>a(*COMMIT))c|ab", "ab", "0:0-2"},
    {"(?=a(*COMMIT)b)a|ac", "ac", "nomatch"},
    {"(?!a(*PRUNE)b)ac|ad", "ad", "nomatch"},
    {"(?(?=a(*COMMIT)b)ab|ac)", "ac", "0:0-2"},
    {"(?(?!a(*COMMIT)b)ac|ab)", "ac", "0:0-2"},
    // (*PRUNE): the next start position as usual
    {"a(*PRUNE)b|ac", "ac", "nomatch"},
    {"a+(*PRUNE)b", "aaac aab", "0:5-8"},
    {"(*PRUNE:P)xy", "xzy", "nomatch", "P"},
    // (*SKIP): the next attempt starts where the verb was passed
    {"aa(*SKIP)b|a", "aac", "nomatch"},
    {"aa(*SKIP)b|a", "aaca", "0:3-4"},
    {"a+(*SKIP)b", "aaac aab", "0:5-8"},
    {"a(*MARK:M)a(*SKIP:M)x|a", "aab", "0:1-2"},
    {"a(*SKIP:N)x|a", "ab", "0:0-1"},
    // (*THEN): the next alternative of the innermost enclosing alternation
    {"a+(*THEN)b|ac", "ac", "0:0-2"},
    {"(?:a+(*THEN)b|ac)", "ac", "0:0-2"},
    {"(?:a+(*THEN)b)|ac", "ac", "0:0-2"},
    {"^(?:(a|x)(*THEN)b|ac)", "ac", "0:0-2"},
    {"^(?:a+(?:x|y)(*THEN)b|ayc)", "ayc", "0:0-3"},
    {"^(?:a+(?:x|y(*THEN)z)b|ayc)", "ayc", "0:0-3"},
    {"a(*THEN:T)b", "acb", "nomatch", "T"},
    // (*FAIL) and (*ACCEPT)
    {"a(*FAIL)|b", "ab", "0:1-2"},
    {"a+(*FAIL)", "aaa", "nomatch"},
};

TEST(MatchAdvanced, Verbs) {
  check_rows(verb_rows, sizeof verb_rows / sizeof verb_rows[0]);
}

}  // namespace
