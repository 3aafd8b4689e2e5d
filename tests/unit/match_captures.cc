// Captures inside repeated groups and the end of a repeat after an empty
// iteration, in all three widths. Every expected ovector is Perl 5.36's; the
// helper lists pairs up to the highest one that is set, so a trailing unset
// group does not show.
#include <gtest/gtest.h>

#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;
  const char* expected;
  uint32_t match_options = 0;
};

using match_test::check_rows;

// A repeat of a capture group whose body always has the same length and
// holds no other group leaves the group unset when it takes no iteration,
// whatever an earlier iteration of an enclosing repeat set.
const row unset_rows[] = {
    // the quantifier forms: ?, *, ??, ?+, {0,1}, {0,2}, {0,2}?, *+, *?
    {"^(a(b)?)+$", "aba", "0:0-3 1:2-3"},
    {"^(aa(bb)?)+$", "aabbaa", "0:0-6 1:4-6"},
    {"^(a(b)*)+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b)?\?)+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b)?+)+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b){0,1})+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b){0,2})+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b){0,2}?)+$", "aba", "0:0-3 1:2-3"},
    {"^(?:x(bc)*+)+$", "xbcx", "0:0-4"},
    {"^(?:x(bc)*?)+$", "xbcx", "0:0-4"},
    // the enclosing repeat's form does not matter
    {"^(a(b)?)+?$", "aba", "0:0-3 1:2-3"},
    {"^(a(b)?)++$", "aba", "0:0-3 1:2-3"},
    {"^(a(b)?){2}$", "aba", "0:0-3 1:2-3"},
    {"^(?:x(b)?){1,3}$", "xbx", "0:0-3"},
    {"^(?:(a)?b)+$", "abb", "0:0-3"},
    // fixed-length bodies: types, classes, exact counts, alternatives of one
    // length, zero-width items, lookaround without groups, a named group
    {"^(?:(a.)?b)+$", "axbb", "0:0-4"},
    {"^(a([^a])?)+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b|c)?)+$", "aba", "0:0-3 1:2-3"},
    {"^(a(b(?:c|d))?)+$", "abca", "0:0-4 1:3-4"},
    {"^(?:x([bc]{2})?)+$", "xbcx", "0:0-4"},
    {"^(?:x(\\d{2})*)+$", "x12x", "0:0-4"},
    {"^(a(b{2})?)+$", "abba", "0:0-4 1:3-4"},
    {"^(?:(^a)?b)+$", "abb", "0:0-3"},
    {"^(?:x(b(?!c))?)+$", "xbx", "0:0-3"},
    {"^(?:x(b(?:)?)?)+$", "xbx", "0:0-3"},
    {"^(?:x(?<n>b)?)+$", "xbx", "0:0-3"},
    // the group inside brackets that hold nothing else; a group behind {0}
    // does not count as a nested group
    {"^(?:x(?:(?:(b)))?)+$", "xbx", "0:0-3"},
    {"^(?:x(?:(b)){0,2})+$", "xbx", "0:0-3"},
    {"^(?:x(?:(b))*)+$", "xbx", "0:0-3"},
    {"^(?:x(?:(b))*+)+$", "xbx", "0:0-3"},
    {"^(?:x(?i:(b))?)+$", "xbx", "0:0-3"},
    {"^(?:x((?>b))?)+$", "xbx", "0:0-3"},
    {"^(?:x(b(c){0})?)+$", "xbx", "0:0-3"},
    // with branch reset another group of the same number shows it; {0} too
    {"^(?|(b)|c(b)?)+$", "bc", "0:0-2"},
    {"^(?|(b)|c(b){0})+$", "bc", "0:0-2"},
};

// Bodies of varying length, or holding another group, keep the old value.
const row keep_rows[] = {
    {"^(a(bb?)?)+$", "aba", "0:0-3 1:2-3 2:1-2"},
    {"^(a(b|bb)?)+$", "aba", "0:0-3 1:2-3 2:1-2"},
    {"^(a(b+)?)+$", "aba", "0:0-3 1:2-3 2:1-2"},
    {"^(a(b{1,2})?)+$", "abba", "0:0-4 1:3-4 2:1-3"},
    {"^(a(\\X)?)+$", "aba", "0:0-3 1:2-3 2:1-2"},
    {"^(a(\\R)?)+$", "a\na", "0:0-3 1:2-3 2:1-2"},
    {"^(?:x(b(?:c)?)?)+$", "xbx", "0:0-3 1:1-2"},
    {"^(?:x(b(?(1)x|x))?)+$", "xbx", "0:0-3 1:1-3"},
    {"^(a((b))?)+$", "aba", "0:0-3 1:2-3 2:1-2 3:1-2"},
    {"^(?:x(b(?=(x)))?)+$", "xbx", "0:0-3 1:1-2 2:2-3"},
    {"^(a(?:(b)c)?)+$", "abca", "0:0-4 1:3-4 2:1-2"},
    {"^(a(?:(b)|c)?)+$", "aba", "0:0-3 1:2-3 2:1-2"},
    {"^(?:x(?|(b)|(c))?)+$", "xbx", "0:0-3 1:1-2"},
    {"^(?:x(?:(?:(b)){2}){0,3})+$", "xbbx", "0:0-4 1:2-3"},
    // the group is not quantified itself
    {"^(?:(?:a(b)?)?x)+$", "abxx", "0:0-4 1:1-2"},
    {"^(a(b)?|c)+$", "abc", "0:0-3 1:2-3 2:1-2"},
    // a subroutine call restores the groups it changed
    {"^(a(b)?)(?1)$", "aba", "0:0-3 1:0-2 2:1-2"},
};

// What comes after the repeat sees the group unset.
const row effect_rows[] = {
    {"^(?:(b)?c(?(1)d|e))+$", "bcdce", "0:0-5"},
    {"^(?:(b)?c\\1)+$", "bcbcb", "nomatch"},
    {"^(?:(b)?c\\1)+", "bcbcb", "0:0-3 1:0-1"},
};

// After an iteration that matched the empty string a repeat takes no further
// optional iteration; the copies for the minimum are still all taken.
const row empty_rows[] = {
    {"^(|a){0,2}$", "a", "0:0-1 1:1-1"},
    {"^(|a){0,3}$", "a", "0:0-1 1:1-1"},
    {"^(|a){1,2}$", "a", "0:0-1 1:1-1"},
    {"^(|a){2,3}$", "a", "0:0-1 1:1-1"},
    {"^(?:(|a)b?){0,2}$", "a", "0:0-1 1:1-1"},
    {"^(|a){2}$", "a", "0:0-1 1:0-1"},
    {"^(|a){3}$", "aa", "0:0-2 1:1-2"},
    {"^(a?\?){2}$", "a", "0:0-1 1:0-1"},
    {"^(|a){0,2}?$", "a", "0:0-1 1:0-1"},
    {"^(|a){2,}$", "a", "0:0-1 1:1-1"},
    {"^(a?){2,3}$", "a", "0:0-1 1:1-1"},
    {"(|b){1,2}", "b", "0:0-0 1:0-0"},
    {"(b|){1,2}", "b", "0:0-1 1:1-1"},
    {"(a?){3,}b", "ab", "0:0-2 1:1-1"},
    // a non-empty match at the start: the empty first iteration is not
    // followed by a second one, so the first takes "a"
    {"(|a){0,2}", "a", "0:0-1 1:1-1", VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED},
    {"(?:|a){1,2}", "a", "0:0-1", VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED},
    // a possessive repeat with a minimum is atomic as a whole, its copies
    // for the minimum included
    {"^(?:|s){3,}+$", "s", "nomatch"},
    {"^(?:|s){2,}+$", "s", "nomatch"},
    {"(?:|s){3,}+", "s", "nomatch", VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED},
    {"^(?:a|ab){2,}+c", "abac", "0:0-4"},
    {"^(?:ab|a){2,}+b", "abab", "nomatch"},
    {"^(?:(a)|b(a)){2,}+b", "abab", "0:0-4 1:0-1 2:2-3"},
};

// A negative assertion whose body failed leaves no captures behind, nor
// does one whose body matched once matching goes back to before it. Perl
// 5.36 keeps them when no alternation of the body undid them
// (known-differences): the first row is 0:0-0 1:0-1 there, the second
// agrees.
const row failed_assertion_rows[] = {
    {"(?!(a)x)", "a", "0:0-0"},
    {"(?!(a)x|(b))", "a", "0:0-0"},
    {"(?!()-)", "a", "0:0-0"},
    {"^(?!(a)b)(?:ax|ay)", "ay", "0:0-2"},
    // Perl: 1:0-0 (a group of a positive lookahead inside), 1:0-1 (a
    // condition's assertion), and 1:1-2 in the last two rows (the body
    // matched at 1 before backtracking tried the assertion at 0)
    {"(?!(?=()|)x)", "", "0:0-0"},
    {"(?(?=(a)x)b|a)", "a", "0:0-1"},
    {"(?:a|)(?!(b))", "ab", "0:0-0"},
    {"\\s?(?!(\\S))", " k", "0:0-0"},
};

// A group holds what the successful path set, also where an alternative
// or an iteration that set it failed afterwards. Perl 5.36 keeps some of
// those values, by rules that depend on how the group's body is written
// (known-differences); its answers are in the comments.
const row failed_path_rows[] = {
    // the second iteration's first alternative sets group 1 to 1-1, then
    // fails; the empty alternative ends the repeat (Perl: 1:1-1)
    {"(?:()b|)*", "b", "0:0-1 1:0-0"},
    // the back reference reads what the first iteration captured (Perl:
    // nomatch, then a match with 1:2-3, the "b" of a failed alternative;
    // with (.+) for (.) Perl agrees with both rows)
    {"^(?:(.)x|.)+-\\1", "axb-a", "0:0-5 1:0-1"},
    {"^(?:(.)x|.)+-\\1", "axb-b", "nomatch"},
    {"^(?:(.+)x|.)+-\\1", "axb-a", "0:0-5 1:0-1"},
    {"(?:([^\\h])|\\\\\\*)+?-\\g{1}", "a\\*-a", "0:0-5 1:0-1"},
    // a repeat that took no iteration in a failed alternative unsets
    // nothing (Perl: group 1 unset in both rows)
    {"^(?:(\\t){0,2}\\1|){1,}+$", "\t\t", "0:0-2 1:0-1"},
    {"^(?<n>(\\t){0,2}\\g{2}|){1,}+", "\t\t", "0:0-2 1:2-2 2:0-1"},
    // a group under a quantifier of its own counts as a group inside the
    // body, so the enclosing group keeps its value (Perl: unset in the
    // first row, 1-4 in the second, where c{1} stands for c)
    {"^(?:x(a(b){1}c)?)+$", "xabcx", "0:0-5 1:1-4 2:2-3"},
    {"^(?:x(a(b){1}c{1})?)+$", "xabcx", "0:0-5 1:1-4 2:2-3"},
    {"(?:(a(){0,2})*)*", "a", "0:0-1 1:0-1 2:1-1"},
};

TEST(MatchCaptures, RepeatWithoutIterationUnsetsFixedGroup) {
  check_rows(unset_rows, sizeof unset_rows / sizeof unset_rows[0]);
}

TEST(MatchCaptures, RepeatWithoutIterationKeepsOtherGroups) {
  check_rows(keep_rows, sizeof keep_rows / sizeof keep_rows[0]);
}

TEST(MatchCaptures, UnsetGroupSeenLater) {
  check_rows(effect_rows, sizeof effect_rows / sizeof effect_rows[0]);
}

TEST(MatchCaptures, EmptyIterationEndsRepeat) {
  check_rows(empty_rows, sizeof empty_rows / sizeof empty_rows[0]);
}

TEST(MatchCaptures, FailedPathLeavesNoCaptures) {
  check_rows(failed_path_rows, sizeof failed_path_rows / sizeof failed_path_rows[0]);
}

TEST(MatchCaptures, FailedNegativeAssertionLeavesNoCaptures) {
  check_rows(failed_assertion_rows, sizeof failed_assertion_rows / sizeof failed_assertion_rows[0]);
}

}  // namespace
