// The backtracking matcher on UTF subjects: characters of several units,
// caseless matching through the Unicode tables, properties, \X, \C, UTF
// errors with their offsets, and Unicode rules for \w and \b under UCP.
#include <gtest/gtest.h>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;  // UTF-8
  const char* in8;      // expected in 8-bit code units
  const char* wide;     // expected in 16- and 32-bit code units (BMP only)
  uint32_t options = VORLO_UTF;
};

const row rows[] = {
    // characters of several units are one character for . and classes
    {"a.c",
     "a\xc3\xa9"
     "c",
     "0:0-4", "0:0-3"},
    {"[\xc3\xa9x]+", "y\xc3\xa9x\xc3\xa9", "0:1-6", "0:1-4"},
    {"[^a]", "\xe2\x82\xac", "0:0-3", "0:0-1"},
    {"\xc3\xa9+", "\xc3\xa9\xc3\xa9!", "0:0-4", "0:0-2"},
    {".{2}$", "a\xe2\x82\xac\xc3\xa9", "0:1-6", "0:1-3"},
    {"(?<=\xc3\xa9)x", "\xc3\xa9x", "0:2-3", "0:1-2"},
    {"\\x{100}*+\\x{101}", "\xc4\x80\xc4\x80\xc4\x81", "0:0-6", "0:0-3"},
    // giving back characters of several units
    {".*\xc3\xa9",
     "a\xc3\xa9"
     "b",
     "0:0-3", "0:0-2"},
    {".*b",
     "\xc3\xa9"
     "b\xc3\xa9",
     "0:0-3", "0:0-2"},
    {"[^b]+?b",
     "\xe2\x82\xac\xc3\xa9"
     "b",
     "0:0-6", "0:0-3"},
    // caseless matching of non-ASCII letters, and of the caseless sets
    {"(?i)\xc3\xa9", "\xc3\x89", "0:0-2", "0:0-1"},
    {"(?i)\xcf\x83+", "\xce\xa3\xcf\x82\xcf\x83", "0:0-6", "0:0-3"},
    {"(?i)k", "\xe2\x84\xaa", "0:0-3", "0:0-1"},
    {"(?i)[^k]", "\xe2\x84\xaa", "nomatch", "nomatch"},
    {"(?i)(\xc3\xa9)\\1", "\xc3\xa9\xc3\x89", "0:0-4 1:0-2", "0:0-2 1:0-1"},
    {"(?i)\\x{212a}", "k", "0:0-1", "0:0-1"},
    // properties and grapheme clusters
    {"\\p{Greek}+", "ab\xce\xb3\xce\xb4", "0:2-6", "0:2-4"},
    {"\\P{L}",
     "\xc3\xa9"
     "1",
     "0:2-3", "0:1-2"},
    {"\\p{Lu}\\p{Ll}", "a\xc3\x89\xc3\xa9", "0:1-5", "0:1-3"},
    {"\\X", "e\xcc\x81x", "0:0-3", "0:0-2"},
    {"\\X{2}", "e\xcc\x81x", "0:0-4", "0:0-3"},
    {"\\X*x", "e\xcc\x81xx", "0:0-5", "0:0-4"},
    {"\\R", "a\xe2\x80\xa8", "0:1-4", "0:1-2"},
    // \w and \b: ASCII rules unless UCP is on
    {"\\w+", "\xc3\xa9t\xc3\xa9", "0:2-3", "0:1-2"},
    {"\\w+", "\xc3\xa9t\xc3\xa9", "0:0-5", "0:0-3", VORLO_UTF | VORLO_UCP},
    {"\\bt", "\xc3\xa9t", "0:2-3", "0:1-2"},
    {"\\bt", "\xc3\xa9t", "nomatch", "nomatch", VORLO_UTF | VORLO_UCP},
    {"\\d",
     "\xd9\xa3"
     "3",
     "0:2-3", "0:1-2"},
    {"\\d",
     "\xd9\xa3"
     "3",
     "0:0-2", "0:0-1", VORLO_UTF | VORLO_UCP},
    // script runs
    {"^(*sr:\\w+)$", "ab\xce\xb3", "nomatch", "nomatch", VORLO_UTF | VORLO_UCP},
    {"^(*sr:\\w+)", "abc1", "0:0-4", "0:0-4", VORLO_UTF | VORLO_UCP},
};

TEST(MatchUnicode, UtfSubjects) {
  for (int width : {8, 16, 32}) {
    for (const row& r : rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.options;
      EXPECT_EQ(run(rq, width).text, width == 8 ? r.in8 : r.wide)
          << "width " << width << " /" << r.pattern << "/";
    }
  }
}

TEST(MatchUnicode, AstralCharactersInUtf16) {
  request rq;
  rq.pattern = "(.)x";
  rq.subject = "\xf0\x9f\x98\x80x";
  rq.compile_options = VORLO_UTF;
  EXPECT_EQ(run(rq, 8).text, "0:0-5 1:0-4");
  EXPECT_EQ(run(rq, 16).text, "0:0-3 1:0-2");
  EXPECT_EQ(run(rq, 32).text, "0:0-2 1:0-1");
}

TEST(MatchUnicode, SingleCodeUnits) {
  // \C takes one code unit even inside a character
  request rq;
  rq.pattern = "\\C\\C";
  rq.subject = "\xc3\xa9";
  rq.compile_options = VORLO_UTF;
  EXPECT_EQ(run(rq, 8).text, "0:0-2");
  EXPECT_EQ(run(rq, 16).text, "nomatch");
}

TEST(MatchUnicode, InvalidUtfIsReported) {
  struct bad {
    const char* subject;
    int error;
    size_t offset;
  };
  const bad cases[] = {
      {"ab\xff", VORLO_ERROR_UTF8_BYTE_FE_FF, 2},
      {"a\xc3", VORLO_ERROR_UTF8_TRUNCATED_1, 1},
      {"\x80", VORLO_ERROR_UTF8_ISOLATED_CONTINUATION, 0},
      {"a\xc0\x80", VORLO_ERROR_UTF8_OVERLONG_2, 1},
      {"xx\xed\xa0\x80", VORLO_ERROR_UTF8_SURROGATE, 2},
  };
  for (const bad& b : cases) {
    request rq;
    rq.pattern = "a";
    rq.subject = b.subject;
    rq.compile_options = VORLO_UTF;
    outcome o = run(rq, 8);
    EXPECT_EQ(o.rc, b.error) << b.subject;
    EXPECT_EQ(o.startchar, b.offset) << b.subject;
    // no_utf_check trusts the caller; the subject is not examined
    rq.match_options = VORLO_NO_UTF_CHECK;
    rq.subject = "xa";
    EXPECT_EQ(run(rq, 8).text, "0:1-2");
  }
  // only text a match from the start offset can inspect is checked: from
  // the longest lookbehind before it
  request rq;
  rq.compile_options = VORLO_UTF;
  rq.pattern = "b";
  rq.subject =
      "\xff"
      "ab";
  rq.start_offset = 2;
  EXPECT_EQ(run(rq, 8).text, "0:2-3");
  rq.pattern = "(?<=a)b";
  EXPECT_EQ(run(rq, 8).text, "0:2-3");
  rq.pattern = "(?<=.a)b";
  outcome o = run(rq, 8);
  EXPECT_EQ(o.rc, VORLO_ERROR_UTF8_BYTE_FE_FF);
  EXPECT_EQ(o.startchar, 0u);
  // an offset inside a character
  rq.pattern = "a";
  rq.subject =
      "\xc3\xa9"
      "a";
  rq.start_offset = 1;
  EXPECT_EQ(run(rq, 8).text, "error -36");
  rq.start_offset = 2;
  EXPECT_EQ(run(rq, 8).text, "0:2-3");
}

// With match_invalid_utf an invalid sequence is no error and no item
// matches it: not a negated class, not dot, not a lookbehind moving over it.
// A UTF-8-encoded surrogate is invalid in every width.
TEST(MatchUnicode, InvalidUtfNeverMatches) {
  const row invalid_rows[] = {
      {"[^x]+",
       "ab\xed\xa0\x80"
       "cd",
       "0:0-2", "0:0-2"},
      {"[^x]+$",
       "ab\xed\xa0\x80"
       "cd",
       "0:5-7", "0:3-5"},
      {".", "\xed\xa0\x80", "nomatch", "nomatch"},
      {"\\p{Any}|\\X", "\xed\xa0\x80", "nomatch", "nomatch"},
      {"(?<=b).",
       "b\xed\xa0\x80"
       "c",
       "nomatch", "nomatch"},
      {"\\bc",
       "\xed\xa0\x80"
       "c",
       "0:3-4", "0:1-2"},
      {"c",
       "\xed\xa0\x80"
       "c",
       "0:3-4", "0:1-2"},
  };
  for (int width : {8, 16, 32}) {
    for (const row& r : invalid_rows) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = VORLO_UTF | VORLO_MATCH_INVALID_UTF;
      EXPECT_EQ(run(rq, width).text, width == 8 ? r.in8 : r.wide)
          << "width " << width << " /" << r.pattern << "/";
    }
  }
  // 8-bit only: bytes that never occur in UTF-8, and a truncated character
  request rq;
  rq.compile_options = VORLO_UTF | VORLO_MATCH_INVALID_UTF;
  rq.pattern = "[^a]+";
  rq.subject =
      "\xff\xc3"
      "bc\xe2\x82";
  EXPECT_EQ(run(rq, 8).text, "0:2-4");
}

}  // namespace
