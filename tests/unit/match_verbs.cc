// Backtracking verbs, (*ACCEPT) and marks in every context: inside atomic
// groups, assertions, conditions, subroutine calls and repeats, in all three
// widths. Every expected ovector and mark is Perl 5.36's answer.
#include <gtest/gtest.h>

#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

using row = match_test::mark_row;

using match_test::check_rows;

const row verb_rows[] = {
    // a negative assertion absorbs a verb fired inside it: its body fails at once
    {"(?!(*SKIP)-)", "", "0:0-0"},
    {"(?:(?!a(*COMMIT)x)a|b)", "ab", "0:0-1"},
    {"(?:(?!a(*PRUNE)x)a|b)", "ab", "0:0-1"},
    {"(?:(?!a(*SKIP)x)a|b)", "ab", "0:0-1"},
    {"(?:(?!a(*COMMIT)x|ab)a|b)", "ab", "0:0-1"},
    {"(?<!a(*COMMIT)b|ac)x", "acx", "0:2-3"},
    // a positive assertion passes the verb on to the attempt
    {"(?=a(*PRUNE)b)|.", "ac", "0:1-2"},
    {"(?=a(*SKIP)b)|.", "ac", "0:1-2"},
    {"(?=a(*COMMIT)b)|.", "ac", "nomatch"},
    // the absorbed verb acts when backtracking goes back past the assertion
    {"(?!a(*COMMIT)x)c|a", "ab", "nomatch"},
    {"(?(?!aa(*SKIP)x)ab|ab)", "aab", "nomatch"},
    // a condition's assertion absorbs too, positive or negative
    {"(?(?=a(*COMMIT)x)ax|a)", "ab", "0:0-1"},
    {"(?:(?(?!a(*PRUNE)x)a|c)|b)", "ab", "0:0-1"},
    // the outermost of nested assertions, atomic groups and calls decides
    {"(?!(?!(*PRUNE)s))", "x", "0:0-0"},
    {"(?(?!(?!(*PRUNE)s))a|b)", "a", "0:0-1"},
    {"(?=(?!a(*PRUNE)x)|c)a", "ab", "nomatch"},
    {"(?>(?!a(*PRUNE)x))a", "ab", "nomatch"},
    {"(?!(?1))a|b(?(DEFINE)(a(*PRUNE)x))", "ab", "0:0-1"},
    {"((?!a(*PRUNE)x)a)(?1)", "aa", "nomatch"},
    // a (*COMMIT) passed in an atomic group or assertion ends the search when
    // the attempt fails
    {"(?>a(*COMMIT))x", "aax", "nomatch"},
    {"(?>a(*COMMIT))x|a", "ab", "0:0-1"},
    {"(?>a(*COMMIT))x|c", "ac", "nomatch"},
    {"(?=a(*COMMIT))ax|c", "aac", "nomatch"},
    {"(?>aa(*SKIP))x", "aaax", "0:1-4"},
    {"a(*COMMIT)(*PRUNE)x", "aax", "nomatch"},
    {"a(*COMMIT)(*SKIP)x", "aax", "0:1-3"},
    {"(?>a(*COMMIT))(*SKIP)x", "aax", "0:1-3"},
    {"(?>a(*PRUNE))b|c", "ac", "0:1-2"},
    // (*THEN) goes to the innermost enclosing alternation across assertions,
    // atomic groups and calls
    {"(?:(?!a(*THEN)x)a|b)", "ab", "0:1-2"},
    {"(?:(?(?=a(*THEN)x)c|a)|b)", "ab", "0:1-2"},
    {"(?:(?!a(*THEN)x|a+b)a|b)", "ab", "0:1-2"},
    {"(?:.?\?(?>[ab](*THEN)x)|c)", "abx", "0:1-3"},
    {"(?:.?\?(?1)|c)(?(DEFINE)([ab](*THEN)x))", "abx", "0:1-3"},
    {".?\?(?:b|[ab](*THEN)x)", "abx", "0:0-2"},
    // without an enclosing alternation it acts as (*PRUNE)
    {"(?!a(*THEN)x)a", "ab", "0:0-1"},
    // the alternative it resumes keeps the \K start the verb saw
    {"-(?:\\K(*THEN)c|)", "-", "0:1-1"},
    {"-(?:x?\\K(*THEN)c|x)", "-x", "0:2-2"},
    // (*ACCEPT) ends the innermost atomic group, possessive repeat, assertion or call
    {"(?>^(*ACCEPT)).", "(", "0:0-1"},
    {"(?>a(*ACCEPT)b)c", "ac", "0:0-2"},
    {"(?>a(*ACCEPT)b)c", "ab", "nomatch"},
    {"(?>(a)(*ACCEPT)b)(c)", "ac", "0:0-2 1:0-1 2:1-2"},
    {"(?>(a(*ACCEPT)))(*FAIL)|.", "ab", "0:0-1"},
    {"(?>a(*ACCEPT)b)+c", "aac", "0:0-3"},
    {"(?>x(?>a(*ACCEPT)b)y)c", "xayc", "0:0-4"},
    {"(?:a(*ACCEPT)b|x)++c", "xaac", "0:2-4"},
    {"(a(*ACCEPT)b)?+c", "aac", "0:1-3 1:1-2"},
    {"(?=(?>a(*ACCEPT)b)c)", "ac", "0:0-0"},
    {"^(?:(?1)b|a)(?(DEFINE)(a(*ACCEPT)x))", "ab", "0:0-2"},
    // (*ACCEPT) in a lookbehind ends it early: the branch is also tried from later starts
    {"(?<=a(*ACCEPT)bc)x", "zax", "0:2-3"},
    {"(?<=a(*ACCEPT)bc)x", "abzx", "0:3-4"},
    {"(?<!a(*ACCEPT)bc)x", "zax", "nomatch"},
    {"(?<=(a)(*ACCEPT)bc|q)x", "zax", "0:2-3 1:1-2"},
    {"(?<=ab|c(*ACCEPT)de)x", "zcx", "0:2-3"},
    {"(?<=ab|c(*ACCEPT)de)x", "zzzx", "nomatch"},
    {"(?<=(?=c(*ACCEPT))cde)x", "zcx", "nomatch"},
    // but never from a start that leaves less than what comes before its
    // earliest (*ACCEPT)
    {"(?<=(a)(*ACCEPT)bc)(.)", "zax", "0:2-3 1:1-2 2:2-3"},
    {"(?<=ab(*ACCEPT)c)(.)", "zabx", "0:3-4 1:3-4"},
    {"(?<=(?:a|b)(*ACCEPT)cd)(.)", "zax", "0:2-3 1:2-3"},
    {"(?<=[ab]{2}(*ACCEPT)cd)(.)", "zaax", "0:3-4 1:3-4"},
    // a mark passed inside an atomic group or assertion stays the current one
    {"(?=a(*:X))b|a", "a", "0:0-1", "X"},
    {"(?!a(*:X))b|a", "a", "0:0-1", "X"},
    {"(?>a(*:X))b|a", "a", "0:0-1", "X"},
    {"(*:X)b|a", "a", "0:0-1"},
    {"(*:W)(?:(?>a(*:X))c|a)", "ab", "0:0-1", "X"},
    {"(*:W)(?:(?>a(*:X))c|(*:Z)x|a)", "ab", "0:0-1", "W"},
    {"(?>a(*:X)|b)(?:(*:Y)(*FAIL)|c)", "ac", "0:0-2"},
    {"(?>a(*:X))(?>b(*:Y))(*FAIL)|a", "ab", "0:0-1", "Y"},
    // a name on a fired (*THEN) or absorbed verb becomes the mark
    {"(?:a(*THEN:T)b|.)", "ac", "0:0-1", "T"},
    {"(?!a(*PRUNE:P)b)a", "ac", "0:0-1", "P"},
    // (*SKIP:NAME) finds no mark that an atomic group or assertion has left behind
    {"(?>a(*:M)|x)c(*SKIP:M)d|.", "acx", "0:0-1", "M"},
    {"(?=a(*:M))ac(*SKIP:M)d|.", "acx", "0:0-1", "M"},
    {"a(*:M)c(*SKIP:M)d|.", "acx", "0:1-2"},
    // a verb passed in an assertion that matched: without the start-up
    // optimisations every start is tried, as Perl does for this pattern
    {"(?!a(*COMMIT))x|c", "ac", "nomatch", "", VORLO_NO_START_OPTIMIZE},
};

TEST(MatchVerbs, PerlAgreement) {
  check_rows(verb_rows, sizeof verb_rows / sizeof verb_rows[0]);
}

// Where Perl 5.36 parts from its own rules, our answer is the one Perl gives
// for the same pattern written another way (in the comment of each group).
using difference_row = match_test::mark_row;

const difference_row difference_rows[] = {
    // a repeated group of one fixed length is no boundary for verbs and marks
    // (Perl's answers with a branch of another length, or an empty branch)
    {"(?:(*SKIP)b){,3}", "", "nomatch"},
    {"(?:(*COMMIT)c)?", "", "nomatch"},
    {"|(?:(?:\\[(*SKIP)){3,}?)", "[[", "0:2-2", "", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?:a(*MARK:m1))?a", "a", "0:0-1"},
    // (*THEN) goes to the next branch, also when branches start with
    // literals (Perl's answer under (?i), where it does not merge them)
    {"b(*THEN)\\z|", "b\n", "0:0-0"},
    {"a(*THEN)b|ac", "ac", "0:0-2"},
    // a verb absorbed by an assertion acts only when backtracking goes back
    // past the assertion (Perl's answers with a?b, and with the repeated
    // assertion written out twice)
    {"(?(?!(*SKIP)b)a??b|)", "Ab", "0:0-2", "", VORLO_CASELESS},
    {"(?:(?!(*SKIP)\\t)){2}", "", "0:0-0"},
    // a (*THEN) fired in a condition's lookahead goes to the alternation
    // around the condition (Perl's answer with the later alternation merged)
    {"x|(?(?=(*THEN)\\V)|(?:\\d|c)?\\s)", "\n", "nomatch"},
    // a (*THEN) after a closed alternation acts on the one around it, or as
    // (*PRUNE) (Perl's answer with (*PRUNE))
    {"(?:|k)(*THEN)(?<=k)", "k", "0:1-1"},
    {"(?:(?:|k)(*THEN)x|.)", "kx", "0:0-1"},
    // and a (*PRUNE) after a repeat of such a group holds (Perl's answer
    // with s+ for the repeat)
    {"(?:s|sb)+(*PRUNE)s", "ssss", "nomatch"},
    // a (*THEN) in a negative assertion goes to the alternation around it,
    // also in a repeat (Perl's answer without the repeat)
    {"(?:.(?!(*THEN)k)|)+", "cd", "0:0-0"},
    // (*ACCEPT) in an atomic group of a called group ends the atomic group
    // (Perl's answer with the (*ACCEPT) left out)
    {"^(?:(?1)a|x)(?(DEFINE)((?>(*ACCEPT))))", "a", "0:0-1"},
    // a (*COMMIT) or (*SKIP) acts at every start, also before a literal
    // (Perl's answers with a class in its place, or the verb in a group)
    {"(?:(*COMMIT)|$)\\\\", "e\\", "nomatch"},
    {"[[:alpha:]]{2}(*SKIP)b", "sKsb", "nomatch"},
    // a fired (*COMMIT) ends the search in UTF too (Perl's answer in bytes)
    {"\\b(*COMMIT)(?!a)", "aa", "nomatch", "", VORLO_UTF},
    {"\\B(*COMMIT)", "-", "nomatch", "", VORLO_UTF | VORLO_UCP, VORLO_NOTEMPTY_ATSTART},
    // an (*ACCEPT) ends its assertion, atomic group or possessive repeat also
    // when the match must not be empty (Perl's answers with (?=a?),
    // (?(?=a?)...), (?>) and the (*ACCEPT) left out)
    {"|(?>(*ACCEPT))b", "b", "0:0-1", "", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?:(*ACCEPT)|s){3}+", "s", "0:1-1", "", 0, VORLO_NOTEMPTY_ATSTART},
    {"(*ACCEPT)|(?:b(*MARK:m2)){2}+", "b", "0:1-1", "", 0, VORLO_NOTEMPTY_ATSTART},
    // the not-empty option refuses only an empty match, not one whose \K
    // start, passed on by (*THEN), lies beyond its end (Perl refuses any
    // match that ends at the start after an empty one)
    {"|.\\K(*THEN)x|", "-", "0:1-0", "", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?=(*ACCEPT))\\(??", "(", "0:0-1", "", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?:(?(?=(*ACCEPT))|\\())", "(", "0:1-1", "", 0, VORLO_NOTEMPTY_ATSTART},
};

TEST(MatchVerbs, PerlFaults) {
  check_rows(difference_rows, sizeof difference_rows / sizeof difference_rows[0]);
}

// Long walks behind a verb, with the answers of short ones (Perl's): a
// (*THEN) 2000 calls deep finds its alternation in each of 2000 iterations,
// or crosses an assertion to the call's alternation; a verb in an assertion
// 2000 calls deep acts on the attempt, as the calls around it decide; a
// (*SKIP:NAME) fired 2000 times finds no name among 2000 marks.
TEST(MatchVerbs, LongWalks) {
  const std::string as(2000, 'a'), bs(2000, 'b'), cs(2000, 'c');
  const std::string then_subject = as + bs, prune_subject = as, mark_subject = as + cs;
  const row rows[] = {
      {"^(a(?1)|(?:(?:b|c\\w)(*THEN)x|b)+)$", then_subject.c_str(), "0:0-4000 1:0-4000"},
      {"^(a(?!(*PRUNE)x)(?1)?)$", prune_subject.c_str(), "nomatch"},
      {"^(?:a(*:m))+(?:(*SKIP:q)b|c)+$", mark_subject.c_str(), "0:0-4000", "m"},
      {"^(a(?1)|(?!b(*THEN)x)b+)$", then_subject.c_str(), "nomatch"},
  };
  check_rows(rows, sizeof rows / sizeof rows[0]);
}

}  // namespace
