// The backtracking matcher's match-time behaviour: partial matching with the
// inspected range, callouts and their records, the three limits, newline
// conventions, the offset limit, firstline and the copied subject.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;
using match_test::run;

struct partial_row {
  const char* pattern;
  const char* subject;
  uint32_t options;
  const char* expected;
  size_t leftchar;  // checked for partial results only
};

const partial_row partial_rows[] = {
    // the end of the subject reached after something was inspected
    {"abc", "xab", VORLO_PARTIAL_HARD, "partial 1-3", 1},
    {"abc", "xab", VORLO_PARTIAL_SOFT, "partial 1-3", 1},
    {"abc", "", VORLO_PARTIAL_SOFT, "nomatch", 0},
    {"abc", "xyz", VORLO_PARTIAL_HARD, "nomatch", 0},
    // soft: a complete match wins, at this start or a later one
    {"dog(sbody)?", "dogsb", VORLO_PARTIAL_SOFT, "0:0-3", 0},
    {"dog(sbody)?", "dogsb", VORLO_PARTIAL_HARD, "partial 0-5", 0},
    {"abc|b", "ab", VORLO_PARTIAL_SOFT, "0:1-2", 0},
    {"abc|b", "ab", VORLO_PARTIAL_HARD, "partial 0-2", 0},
    // hard: a repeat or an end assertion that reaches the end may want more
    {"a*", "aa", VORLO_PARTIAL_HARD, "partial 0-2", 0},
    {"a*", "aa", VORLO_PARTIAL_SOFT, "0:0-2", 0},
    {"a\\z", "a", VORLO_PARTIAL_HARD, "partial 0-1", 0},
    {"a$", "a", VORLO_PARTIAL_SOFT, "0:0-1", 0},
    // a lookbehind moves the inspected range left of the match start
    {"(?<=ab)cd", "xabc", VORLO_PARTIAL_SOFT, "partial 3-4", 1},
    {"(a)\\1", "ba", VORLO_PARTIAL_HARD, "partial 1-2", 1},
    {"x(?:ab|cd)", "xc", VORLO_PARTIAL_SOFT, "partial 0-2", 0},
};

TEST(MatchOptions, PartialMatching) {
  for (int width : {8, 16, 32}) {
    for (const partial_row& r : partial_rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.match_options = r.options;
      outcome o = run(rq, width);
      EXPECT_EQ(o.text, r.expected) << width << " /" << r.pattern << "/ " << r.subject;
      if (o.rc == VORLO_ERROR_PARTIAL) {
        EXPECT_EQ(o.leftchar, r.leftchar) << r.pattern;
        EXPECT_EQ(o.rightchar, std::string(r.subject).size()) << r.pattern;
      }
    }
  }
}

// Callouts: the record as the callout function sees it.
struct callout_log {
  std::vector<std::string> lines;
  int fail_number = -1;  // return 1 at this callout number
  int abandon_with = 0;  // return this (negative) at any callout when set
};

int log_callout(vorlo_callout_block_8* cb, void* data) {
  auto* log = static_cast<callout_log*>(data);
  std::string s = std::to_string(cb->cb_number) + "@" + std::to_string(cb->cb_position) + " p" +
                  std::to_string(cb->cb_pattern_offset) + "+" + std::to_string(cb->cb_item_length) +
                  " s" + std::to_string(cb->cb_match_start) + " f" + std::to_string(cb->cb_flags) +
                  " g" + std::to_string(cb->cb_group_limit) + "/" +
                  std::to_string(cb->cb_last_group);
  if (cb->cb_string != nullptr)
    s += " \"" + std::string(reinterpret_cast<const char*>(cb->cb_string), cb->cb_string_length) +
         "\"@" + std::to_string(cb->cb_string_offset) + " " + static_cast<char>(cb->cb_string[-1]);
  if (cb->cb_mark != nullptr)
    s += " mark " + std::string(reinterpret_cast<const char*>(cb->cb_mark), cb->cb_mark[-1]);
  log->lines.push_back(s);
  if (log->abandon_with != 0) return log->abandon_with;
  return static_cast<int>(cb->cb_number) == log->fail_number ? 1 : 0;
}

outcome run_callouts(const char* pattern, const char* subject, callout_log& log,
                     uint32_t compile_options = 0) {
  request rq;
  rq.pattern = pattern;
  rq.subject = subject;
  rq.compile_options = compile_options;
  rq.callout8 = log_callout;
  rq.callout_data = &log;
  return run(rq, 8);
}

TEST(MatchOptions, CalloutRecords) {
  // a0 (?C1) at 1-5, b6, (?C"x") at 7-13 with x at 11, c14
  callout_log log;
  EXPECT_EQ(run_callouts("a(?C1)b(?C\"x\")c", "zabc", log).text, "0:1-4");
  std::vector<std::string> want = {"1@2 p6+1 s1 f1 g1/0", "0@3 p14+1 s1 f0 g1/0 \"x\"@11 \""};
  EXPECT_EQ(log.lines, want);

  // captures so far, the last closed group, a mark, and backtracking
  callout_log log2;
  EXPECT_EQ(run_callouts("(a)(*MARK:M)(?:(b)|x)(?C2)y", "abxy", log2).text, "nomatch");
  ASSERT_GE(log2.lines.size(), 1u);
  EXPECT_EQ(log2.lines[0], "2@2 p26+1 s0 f1 g3/2 mark M");

  callout_log log3;
  EXPECT_EQ(run_callouts("(?:a(?C1)|ab(?C2))c", "abc", log3).text, "0:0-3");
  want = {"1@1 p9+0 s0 f1 g1/0", "2@2 p17+0 s0 f2 g1/0"};
  EXPECT_EQ(log3.lines, want);

  // a new attempt after a failed one: both flags
  callout_log log4;
  EXPECT_EQ(run_callouts("a(?C1)b", "acab", log4).text, "0:2-4");
  want = {"1@1 p6+1 s0 f1 g1/0", "1@3 p6+1 s2 f3 g1/0"};
  EXPECT_EQ(log4.lines, want);
}

TEST(MatchOptions, CalloutResults) {
  // positive: fail at this point and backtrack; negative: abandon
  callout_log fail;
  fail.fail_number = 1;
  EXPECT_EQ(run_callouts("a(?C1)b|ab", "ab", fail).text, "0:0-2");
  callout_log abandon;
  abandon.abandon_with = -5;
  EXPECT_EQ(run_callouts("a(?C1)b", "ab", abandon).text, "error -5");
  callout_log data_error;
  data_error.abandon_with = VORLO_ERROR_CALLOUT;
  EXPECT_EQ(run_callouts("(?C9)", "", data_error).text, "error -37");
}

TEST(MatchOptions, AutomaticCallouts) {
  callout_log log;
  EXPECT_EQ(run_callouts("ab", "ab", log, VORLO_AUTO_CALLOUT).text, "0:0-2");
  std::vector<std::string> want = {"255@0 p0+1 s0 f1 g1/0", "255@1 p1+1 s0 f0 g1/0",
                                   "255@2 p2+0 s0 f0 g1/0"};
  EXPECT_EQ(log.lines, want);
}

struct limit_row {
  const char* pattern;
  const char* subject;
  uint32_t match_limit, depth_limit, heap_limit;
  const char* expected;
};

const limit_row limit_rows[] = {
    // each limit has its own error; a limit in the pattern lowers the context's
    {"(a|aa)+$", "aaaaaaaaaaaaaaaaaaaax", 1000, 0, 0, "error -47"},
    {"(?:a|b)*$", "ababababababababababababababx", 0, 20, 0, "error -53"},
    {"(?:a|b)*$", "ababababababababababababababx", 0, 0, 1, "error -63"},
    {"(*LIMIT_MATCH=50)(a|aa)+$", "aaaaaaaaaaaaaaaaaaaax", 0, 0, 0, "error -47"},
    {"(*LIMIT_DEPTH=20)(?:a|b)*$", "ababababababababababababababx", 0, 0, 0, "error -53"},
    {"(*LIMIT_HEAP=1)(?:a|b)*$", "ababababababababababababababx", 0, 0, 0, "error -63"},
    {"(*LIMIT_MATCH=100000)(?:a|b)*c", "ababc", 3, 0, 0, "error -47"},
    {"(?:a|b)*c", "ababc", 1000, 1000, 1000, "0:0-5"},
};

TEST(MatchOptions, Limits) {
  for (int width : {8, 16, 32}) {
    for (const limit_row& r : limit_rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.match_limit = r.match_limit;
      rq.depth_limit = r.depth_limit;
      rq.heap_limit = r.heap_limit;
      EXPECT_EQ(run(rq, width).text, r.expected) << width << " " << r.pattern;
    }
  }
}

// Subjects of megabytes and patterns nested to the limit: the matcher keeps
// its state on the heap, so neither grows the C++ stack.
TEST(MatchOptions, LargeSubjectsAndDeepNesting) {
  request rq;
  rq.pattern = "a*b";
  rq.subject = std::string(4 << 20, 'a') + "b";
  EXPECT_EQ(run(rq).text, "0:0-" + std::to_string((4 << 20) + 1));
  rq.pattern = "(?:a|b)*c";
  rq.subject = std::string(200000, 'a') + "c";
  EXPECT_EQ(run(rq).text, "0:0-200001");
  rq.pattern = "^(a(?1)?)$";
  rq.subject = std::string(20000, 'a');
  EXPECT_EQ(run(rq).text, "0:0-20000 1:0-20000");
  rq.pattern = std::string(200, '(') + "a" + std::string(200, ')');
  rq.subject = "xa";
  EXPECT_EQ(run(rq).text.substr(0, 12), "0:1-2 1:1-2 ");
}

struct newline_row {
  const char* pattern;
  const char* subject;
  const char* expected;
  uint32_t compile_options;
};

const newline_row newline_rows[] = {
    // the newline convention decides . ^ $ and the bump-along over CRLF
    {"(*CRLF)a.b", "a\rb", "0:0-3", 0},
    {"(*CRLF)a.b", "a\r\nb", "nomatch", 0},
    {"(*CRLF)(?m)^b", "a\r\nb", "0:3-4", 0},
    {"(*CR)a$", "a\r", "0:0-1", 0},
    {"(*LF)a$", "a\r", "nomatch", 0},
    {"(*ANYCRLF)(?m)a$", "a\rb", "0:0-1", 0},
    {"(*ANY)a.", "a\x0c", "nomatch", 0},
    {"(*CRLF)(?m)$", "\r\n", "0:0-0", 0},
    {"\\R", "a\r\nb", "0:1-3", 0},
    {"(*BSR_ANYCRLF)\\R", "\x0b", "0:0-1", 0},
    {"\\R{2}", "\r\n\n", "0:0-3", 0},
    // \R is atomic: a CRLF it took is not split again (Perl splits it)
    {"\\R*\\n", "\r\n", "0:1-2", 0},
    // firstline: the match must start in the first line
    {"b", "a\nb", "nomatch", VORLO_FIRSTLINE},
    {"a", "ba\nb", "0:1-2", VORLO_FIRSTLINE},
};

TEST(MatchOptions, NewlineConventions) {
  for (int width : {8, 16, 32}) {
    for (const newline_row& r : newline_rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.compile_options;
      EXPECT_EQ(run(rq, width).text, r.expected) << width << " /" << r.pattern << "/";
    }
  }
}

TEST(MatchOptions, NulInSubject) {
  request rq;
  rq.pattern = "(*NUL)(?m)^b";
  rq.subject = std::string("a\0b", 3);
  for (int width : {8, 16, 32}) EXPECT_EQ(run(rq, width).text, "0:2-3");
}

TEST(MatchOptions, OffsetLimit) {
  request rq;
  rq.pattern = "b";
  rq.subject = "aab";
  rq.offset_limit = 1;
  EXPECT_EQ(run(rq).text, "error -40");
  rq.compile_options = VORLO_USE_OFFSET_LIMIT;
  EXPECT_EQ(run(rq).text, "nomatch");
  rq.offset_limit = 2;
  EXPECT_EQ(run(rq).text, "0:2-3");
}

TEST(MatchOptions, BadArguments) {
  request rq;
  rq.pattern = "a";
  rq.subject = "a";
  rq.match_options = VORLO_DFA_SHORTEST;
  EXPECT_EQ(run(rq).text, "error -34");
  int err;
  size_t off;
  vorlo_code_8* code =
      vorlo_compile_8(reinterpret_cast<const uint8_t*>("a"), 1, 0, &err, &off, nullptr);
  vorlo_match_data_8* md = vorlo_match_data_create_8(1, nullptr);
  EXPECT_EQ(vorlo_match_8(nullptr, reinterpret_cast<const uint8_t*>("a"), 1, 0, 0, md, nullptr),
            VORLO_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(vorlo_match_8(code, nullptr, 1, 0, 0, md, nullptr), VORLO_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(vorlo_match_8(code, nullptr, 0, 0, 0, md, nullptr), VORLO_ERROR_NOMATCH);
  vorlo_match_data_16* md16 = vorlo_match_data_create_16(1, nullptr);
  const uint16_t a16[] = {'a', 0};
  EXPECT_EQ(vorlo_match_16(reinterpret_cast<vorlo_code_16*>(code), a16, 1, 0, 0, md16, nullptr),
            VORLO_ERROR_BADMODE);
  vorlo_match_data_free_16(md16);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
}

TEST(MatchOptions, CopyMatchedSubject) {
  int err;
  size_t off;
  vorlo_code_8* code =
      vorlo_compile_8(reinterpret_cast<const uint8_t*>("b+"), 2, 0, &err, &off, nullptr);
  vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, nullptr);
  std::string subject = "abbc";
  auto* s = reinterpret_cast<const uint8_t*>(subject.data());
  ASSERT_EQ(vorlo_match_8(code, s, 4, 0, VORLO_COPY_MATCHED_SUBJECT, md, nullptr), 1);
  auto* raw = static_cast<vorlo::match_data<uint8_t>*>(md);
  EXPECT_NE(raw->match_data_flags & vorlo::match_data_flag_own_subject, 0);
  EXPECT_NE(raw->match_data_subject, s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw->match_data_subject), 4), subject);
  // a second match replaces the copy; a plain one drops it
  ASSERT_EQ(vorlo_match_8(code, s, 4, 0, VORLO_COPY_MATCHED_SUBJECT, md, nullptr), 1);
  ASSERT_EQ(vorlo_match_8(code, s, 4, 0, 0, md, nullptr), 1);
  EXPECT_EQ(raw->match_data_flags & vorlo::match_data_flag_own_subject, 0);
  EXPECT_EQ(raw->match_data_subject, s);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
}

}  // namespace
