// The DFA matcher: every match end at the leftmost start, longest first, and
// its options, partial matching and restarts, callouts, refusals and limits.
// Expected results follow Perl's set of match ends at the leftmost start
// (what (?:P)(?{ push @ends, pos() })(*FAIL) collects).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;

struct dfa_row {
  const char* pattern;
  const char* subject;
  const char* expected;
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
  size_t start_offset = 0;
};

outcome run_dfa(request rq, int width) {
  rq.dfa = true;
  if (rq.pairs == 0) rq.pairs = 10;
  return match_test::run(rq, width);
}

void check_dfa_rows(const dfa_row* rows, size_t n, std::vector<int> widths = {8, 16, 32}) {
  for (int width : widths)
    for (size_t i = 0; i < n; i++) {
      const dfa_row& r = rows[i];
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.compile_options;
      rq.match_options = r.match_options;
      rq.start_offset = r.start_offset;
      EXPECT_EQ(run_dfa(rq, width).text, r.expected)
          << "width " << width << " /" << r.pattern << "/ on \"" << r.subject << "\"";
    }
}

TEST(DfaMatch, EveryEndAtTheLeftmostStart) {
  static const dfa_row rows[] = {
      {"a|ab|abc", "xabcd", "0:1-4 1:1-3 2:1-2"},
      {"a|ab|abc", "xabd", "0:1-3 1:1-2"},
      {"x(a|b)y|xa", "zxay", "0:1-4 1:1-3"},
      {"(a|b)*c", "xababc", "0:1-6"},
      {"(a+)*b", "aaab", "0:0-4"},
      {"(a+)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "nomatch"},
      // Greedy and lazy repeats give the same set.
      {"a+?", "aaa", "0:0-3 1:0-2 2:0-1"},
      {"a+", "aaa", "0:0-3 1:0-2 2:0-1"},
      {"a{1,3}?", "aaaa", "0:0-3 1:0-2 2:0-1"},
      {"(?:ab){2,}", "abababx", "0:0-6 1:0-4"},
      {"[a-c]{2}d?", "zabd", "0:1-4 1:1-3"},
      // Empty matches.
      {"", "abc", "0:0-0"},
      {"a*", "baa", "0:0-0"},
      {"a*", "aab", "0:0-2 1:0-1 2:0-0"},
      {"(?:a|)*b", "aab", "0:0-3"},
      {"a?", "bab", "0:1-2", 0, VORLO_NOTEMPTY},
      {"a?", "bab", "0:1-2 1:1-1", 0, VORLO_NOTEMPTY_ATSTART},
      {"a?", "bab", "0:0-0", 0, 0},
      {"b|a?", "ab", "0:1-2", 0, VORLO_ENDANCHORED},
      {"(*NOTEMPTY)a?", "bab", "0:1-2"},
      {"(*NOTEMPTY_ATSTART)a?", "bab", "0:1-2 1:1-1"},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(DfaMatch, AnchorsNewlinesAndAssertions) {
  static const dfa_row rows[] = {
      {"^a", "b\na", "nomatch"},
      {"^a", "b\na", "0:2-3", VORLO_MULTILINE},
      {"^a", "a", "nomatch", 0, VORLO_NOTBOL},
      {"a$", "a\n", "0:0-1"},
      {"a$", "a\nb", "0:0-1", VORLO_MULTILINE},
      {"a$", "a", "nomatch", 0, VORLO_NOTEOL},
      {"a\\z", "a\n", "nomatch"},
      {"a\\Z", "a\n", "0:0-1"},
      {"\\ba\\b", "xa a", "0:3-4"},
      {"\\Ba", "a xa", "0:3-4"},
      {"\\Gb", "ab", "0:1-2", 0, 0, 1},
      {"\\Ab", "ab", "nomatch", 0, 0, 1},
      {"(?s).+", "a\nb", "0:0-3 1:0-2 2:0-1"},
      {".+", "a\nb", "0:0-1"},
      {"\\R", "x\r\n", "0:1-3"},
      {"(*CRLF).", "\r\nb", "0:2-3"},
      // Lookbehind reads text before the start offset.
      {"(?<=a)b", "ab", "0:1-2", 0, 0, 1},
      {"(?<!a)b", "ab", "nomatch", 0, 0, 1},
      {"(?<=ab|c)d", "abd", "0:2-3"},
      {"(?<=ab|c)d", "cd", "0:1-2"},
      {"(?<=\\bx)y+", "axy xyy", "0:5-7 1:5-6"},
      {"a(?=b)", "acab", "0:2-3"},
      {"a(?!b)\\w*", "abac", "0:2-4 1:2-3"},
      {"(?=(\\w+))\\w", "ab", "0:0-1"},
      {"(?(?=a)ab|cd)", "xcdab", "0:1-3"},
      {"(?(?!a)cd|ab)", "xab", "0:1-3"},
      {"(?(DEFINE)a)b", "ab", "0:1-2"},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(DfaMatch, AtomicAndPossessiveTakeTheLongest) {
  static const dfa_row rows[] = {
      // An atomic group goes on from the longest match of its body, where
      // backtracking keeps the first alternative that matched ("a").
      {"(?>a|ab)c", "abc", "0:0-3"},     {"(?>a|ab)c", "ac", "0:0-2"},
      {"(?>a+)b", "aab", "0:0-3"},       {"(?>a+)a", "aaa", "nomatch"},
      {"a++b", "aab", "0:0-3"},          {"a++a", "aaa", "nomatch"},
      {"a{1,2}+a", "aaa", "0:0-3"},      {"[ab]*+b", "abab", "nomatch"},
      {"(?:a|ab)++c", "ababc", "0:0-5"}, {"(?:ab)*+b", "ababb", "0:0-5"},
      {"(?:ab)*+a", "ababa", "0:0-5"},   {"(?:x)*+y", "y", "0:0-1"},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(DfaMatch, RecursionAsNestedMatches) {
  static const dfa_row rows[] = {
      {"\\((?:[^()]|(?R))*\\)", "x(a(b))", "0:1-7"},
      {"(a(?1)?b)", "aabb", "0:0-4"},
      {"^(a|b(?1)c)$", "bbacc", "0:0-5"},
      {"(?1)(a|b)", "ba", "0:0-2"},
      // Left recursion would call itself at the same place for ever.
      {"(?R)a|b", "b", "error -46"},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(DfaMatch, UtfAndCaselessBeyondAscii) {
  struct wide_row {
    const char* pattern;
    const char* subject;
    const char* e8;
    const char* e16_32;
    uint32_t options;
  };
  static const wide_row rows[] = {
      {"\xC3\xA9+", "a\xC3\xA9\xC3\xA9", "0:1-5 1:1-3", "0:1-3 1:1-2", VORLO_UTF},
      // Sigma's three forms fold together.
      {"\xCF\x83+", "\xCE\xA3\xCF\x83\xCF\x82X", "0:0-6 1:0-4 2:0-2", "0:0-3 1:0-2 2:0-1",
       VORLO_UTF | VORLO_CASELESS},
      // K, k and the Kelvin sign.
      {"k", "\xE2\x84\xAA", "0:0-3", "0:0-1", VORLO_UTF | VORLO_CASELESS},
      {".", "\xF0\x9F\x98\x80", "0:0-4", "0:0-1", VORLO_UTF},
      {"\\X", "e\xCC\x81x", "0:0-3", "0:0-2", VORLO_UTF},
      {"(?<=\xC3\xA9)x", "\xC3\xA9x", "0:2-3", "0:1-2", VORLO_UTF},
      {"\\w+", "\xC3\xA9t\xC3\xA9", "0:0-5 1:0-3 2:0-2", "0:0-3 1:0-2 2:0-1",
       VORLO_UTF | VORLO_UCP},
  };
  for (int width : {8, 16, 32})
    for (const wide_row& r : rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.options;
      const char* want = width == 8 ? r.e8 : r.e16_32;
      if (width == 16 && std::string(r.subject) == "\xF0\x9F\x98\x80") want = "0:0-2";
      EXPECT_EQ(run_dfa(rq, width).text, want) << "width " << width << " /" << r.pattern << "/";
    }
}

TEST(DfaMatch, RefusedItems) {
  static const dfa_row rows[] = {
      {"(a)\\1", "aa", "error -43"},       {"(?<n>a)\\k<n>", "aa", "error -43"},
      {"a(*PRUNE)b", "ab", "error -43"},   {"a(*MARK:x)b", "ab", "error -43"},
      {"a(*ACCEPT)b", "ab", "error -43"},  {"a\\Kb", "ab", "error -43"},
      {"(a)(?(1)b|c)", "ab", "error -44"}, {"(?(R)a|b)", "a", "error -44"},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
  // \C is one code unit: refused in UTF-8 and UTF-16, where it could stop
  // inside a character, and one character in UTF-32.
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "\\C";
    rq.subject = "\xC3\xA9";
    rq.compile_options = VORLO_UTF;
    EXPECT_EQ(run_dfa(rq, width).text, width == 32 ? "0:0-1" : "error -43") << width;
    rq.compile_options = 0;
    EXPECT_EQ(run_dfa(rq, width).text, "0:0-1") << width;
  }
  request rq;
  rq.pattern = "a";
  rq.subject = "a";
  rq.compile_options = VORLO_UTF | VORLO_MATCH_INVALID_UTF;
  EXPECT_EQ(run_dfa(rq, 8).text, "error -64");
}

TEST(DfaMatch, PartialMatching) {
  static const dfa_row rows[] = {
      {"abc", "ab", "partial 0-2", 0, VORLO_PARTIAL_SOFT},
      {"abc", "ab", "partial 0-2", 0, VORLO_PARTIAL_HARD},
      {"abc", "xab", "partial 1-3", 0, VORLO_PARTIAL_SOFT},
      // Soft: a complete match anywhere wins; hard: the leftmost start that
      // could go on wins.
      {"abc|b", "ab", "0:1-2", 0, VORLO_PARTIAL_SOFT},
      {"abc|b", "ab", "partial 0-2", 0, VORLO_PARTIAL_HARD},
      {"a+", "xaa", "0:1-3 1:1-2", 0, VORLO_PARTIAL_SOFT},
      {"a+", "xaa", "partial 1-3", 0, VORLO_PARTIAL_HARD},
      {"ab|a", "xa", "0:1-2", 0, VORLO_PARTIAL_SOFT},
      {"ab|a", "xa", "partial 1-2", 0, VORLO_PARTIAL_HARD},
      {"a$", "xa", "partial 1-2", 0, VORLO_PARTIAL_HARD},
      // Inside a lookahead, an atomic group or a recursion.
      {"a(?=bc)", "ab", "partial 0-2", 0, VORLO_PARTIAL_HARD},
      {"a(?=bc)", "ab", "partial 0-2", 0, VORLO_PARTIAL_SOFT},
      {"(?>abc)d|x", "ab", "partial 0-2", 0, VORLO_PARTIAL_SOFT},
      {"(a(?1)?b)", "aab", "partial 0-3", 0, VORLO_PARTIAL_HARD},
      {"abc", "", "nomatch", 0, VORLO_PARTIAL_HARD},
      {"abc", "x", "nomatch", 0, VORLO_PARTIAL_SOFT},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
}

TEST(DfaMatch, RestartGoesOnFromTheWorkspace) {
  // Steps run in order on one workspace: each partial match leaves the
  // record the next restart takes up. A null pattern keeps the last one.
  struct step {
    const char* pattern;
    const char* subject;
    uint32_t options;
    const char* want;
    bool damage_record = false;
  };
  constexpr uint32_t soft = VORLO_PARTIAL_SOFT, hard = VORLO_PARTIAL_HARD,
                     restart = VORLO_DFA_RESTART;
  static const step steps[] = {
      {"abc+|abd", "c", restart, "error -42"},
      {nullptr, "xab", hard, "partial 1-3"},
      {nullptr, "cc", hard | restart, "partial 0-2"},
      // "abcc" was already a match: it ends at the start of this segment too.
      {nullptr, "ccx", hard | restart, "0:0-2 1:0-1 2:0-0"},
      // A partial match that ran into the end inside a lookahead keeps no
      // state a restart could take up.
      {"a(?=bc)", "ab", hard, "partial 0-2"},
      {nullptr, "c", restart, "error -42"},
      // A record of another pattern of the same size is refused.
      {"abcd", "ab", hard, "partial 0-2"},
      {"abce", "c", restart, "error -42"},
      // A damaged record is refused, never followed.
      {"abc+|abd", "ab", soft, "partial 0-2"},
      {nullptr, "d", restart, "error -42", true},
  };
  for (int width : {8, 16, 32}) {
    std::vector<int> ws(1000, 0);
    ws[0] = -1;
    request rq;
    rq.workspace = ws.data();
    rq.workspace_words = ws.size();
    for (const step& st : steps) {
      if (st.pattern != nullptr) rq.pattern = st.pattern;
      if (st.damage_record) ws[3] = 1 << 30;
      rq.subject = st.subject;
      rq.match_options = st.options;
      EXPECT_EQ(run_dfa(rq, width).text, st.want) << width << " " << rq.pattern << " " << st.subject;
    }
  }
}

TEST(DfaMatch, ShortestSmallOvectorAndWorkspace) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "a+|b";
    rq.subject = "xaaa";
    rq.match_options = VORLO_DFA_SHORTEST;
    EXPECT_EQ(run_dfa(rq, width).text, "0:1-2") << width;
    rq.match_options = 0;
    rq.pairs = 2;
    outcome o = run_dfa(rq, width);
    EXPECT_EQ(o.rc, 0) << width;
    EXPECT_EQ(o.text, "too small 1-4") << width;
    rq.pairs = 10;
    std::vector<int> ws(19, -1);
    rq.workspace = ws.data();
    rq.workspace_words = ws.size();
    EXPECT_EQ(run_dfa(rq, width).text, "error -45") << width;
  }
}

TEST(DfaMatch, Limits) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "a*b";
    rq.subject = std::string(200, 'a');
    rq.match_limit = 100;
    EXPECT_EQ(run_dfa(rq, width).text, "error -47") << width;
    rq.match_limit = 0;
    rq.pattern = "(?=(?=(?=a)))a";
    rq.subject = "a";
    rq.depth_limit = 2;
    EXPECT_EQ(run_dfa(rq, width).text, "error -53") << width;
    rq.depth_limit = 4;
    EXPECT_EQ(run_dfa(rq, width).text, "0:0-1") << width;
    rq.depth_limit = 0;
    rq.pattern = "[ab]{0,2000}c";
    rq.subject = std::string(3000, 'a');
    rq.heap_limit = 4;
    EXPECT_EQ(run_dfa(rq, width).text, "error -63") << width;
  }
}

TEST(DfaMatch, FirstLineAndOffsetLimit) {
  static const dfa_row rows[] = {
      {"b", "a\nb", "nomatch", VORLO_FIRSTLINE},
      {"a\nb|a", "a\nb", "0:0-3 1:0-1", VORLO_FIRSTLINE},
      {"b+", "abbb", "0:1-4 1:1-3 2:1-2", VORLO_FIRSTLINE},
  };
  check_dfa_rows(rows, sizeof rows / sizeof rows[0]);
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "b+";
    rq.subject = "aaabbb";
    rq.compile_options = VORLO_USE_OFFSET_LIMIT;
    rq.offset_limit = 2;
    EXPECT_EQ(run_dfa(rq, width).text, "nomatch") << width;
    rq.offset_limit = 3;
    EXPECT_EQ(run_dfa(rq, width).text, "0:3-6 1:3-5 2:3-4") << width;
    rq.compile_options = 0;
    EXPECT_EQ(run_dfa(rq, width).text, "error -40") << width;
  }
}

TEST(DfaMatch, ArgumentAndSubjectErrorsAsForTheMatcher) {
  struct error_row {
    const char* pattern;
    const char* subject;
    uint32_t compile_options, match_options;
    size_t start_offset;
  };
  static const error_row rows[] = {
      {"a", "abc", 0, 0, 4},            // offset beyond the end
      {"a", "abc", 0, 0x00000100u, 0},  // an option bit not valid here
      {"a",
       "\xC3\xA9"
       "a",
       VORLO_UTF, 0, 1},  // offset inside a character
      {"a",
       "\xFF"
       "a",
       VORLO_UTF, 0, 0},  // invalid UTF-8
      // Both partial options: the hard one wins, as in the matcher.
      {"abc", "ab", 0, VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD, 0},
  };
  for (int width : {8, 16, 32})
    for (const error_row& r : rows) {
      if (width != 8 && (r.compile_options & VORLO_UTF) && r.start_offset == 0) continue;
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.compile_options;
      rq.match_options = r.match_options;
      rq.start_offset = r.start_offset;
      rq.pairs = 10;
      outcome ours = match_test::run(rq, width);
      EXPECT_EQ(run_dfa(rq, width).text, ours.text)
          << "width " << width << " /" << r.pattern << "/ options " << r.match_options;
    }
}

struct callout_log {
  std::vector<std::string> seen;
  int answer = 0;
};

int log_callout(vorlo_callout_block_8* cb, void* data) {
  auto* log = static_cast<callout_log*>(data);
  log->seen.push_back(std::to_string(cb->cb_number) + "@" + std::to_string(cb->cb_position) +
                      " start " + std::to_string(cb->cb_match_start) + " top " +
                      std::to_string(cb->cb_group_limit) + " last " +
                      std::to_string(cb->cb_last_group) + (cb->cb_mark ? " mark" : ""));
  return log->answer;
}

TEST(DfaMatch, Callouts) {
  callout_log log;
  request rq;
  rq.pattern = "(a)(?C1)b|ac";
  rq.subject = "xab";
  rq.callout8 = log_callout;
  rq.callout_data = &log;
  EXPECT_EQ(run_dfa(rq, 8).text, "0:1-3");
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], "1@2 start 1 top 1 last 0");
  // A positive answer fails that path only; a negative one ends the match.
  log = {};
  log.answer = 1;
  rq.subject = "ab ac";
  EXPECT_EQ(run_dfa(rq, 8).text, "0:3-5");
  log = {};
  log.answer = -37;
  EXPECT_EQ(run_dfa(rq, 8).text, "error -37");
  log = {};
  rq.pattern = "a(?C'text')b";
  rq.subject = "ab";
  EXPECT_EQ(run_dfa(rq, 8).text, "0:0-2");
  ASSERT_EQ(log.seen.size(), 1u);
  EXPECT_EQ(log.seen[0], "0@1 start 0 top 1 last 0");
}

}  // namespace
