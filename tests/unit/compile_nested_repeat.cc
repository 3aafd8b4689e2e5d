// A greedy unbounded repeat of a group that holds only a greedy unbounded
// run of one character item, (C+)+ or (?:C+)*, is compiled as the group
// taken at most once; the shapes where a split into several iterations can
// be observed keep the loop. Every expected ovector is Perl 5.36's, in all
// three widths; the helper lists pairs up to the highest one that is set.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "compile_helpers.h"
#include "match_helpers.h"

namespace {

using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;
  const char* expected;
};

const row rows[] = {
    // found after a run that the loop would split in exponentially many ways
    {".X(.+)+X", "bbbbXcXaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "0:3-7 1:5-6"},
    {".XX(.+)+[X]", "bbbbXXcXaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "0:3-8 1:6-7"},
    {"^(a+)+$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaax", "nomatch"},
    {"^(?:\\w+)*:", "abcdefghijklmnopqrstuvwxyzabcdefghijklmn", "nomatch"},
    // simplified: the capture is the one iteration that reaches the end first
    {"(a+)+b", "xaaab", "0:1-5 1:1-4"},
    {"(a+)+a", "aaaa", "0:0-4 1:0-3"},
    {"(a+)*", "baa", "0:0-0"},
    {"(a+)*b", "aab", "0:0-3 1:0-2"},
    {"(?:a+)*(a)", "aaa", "0:0-3 1:2-3"},
    {"([ab]+)+b", "abab", "0:0-4 1:0-3"},
    {"(\\d+)+(\\d)", "12345", "0:0-5 1:0-4 2:4-5"},
    {"((?i)a+)+A", "aAaA", "0:0-4 1:0-3"},
    {"(.+)+(?=b)", "aabab", "0:0-4 1:0-4"},
    {"(a+)+(*MARK:m)b|c", "aac", "0:2-3"},
    {"(b)?(a+)+a", "aaa", "0:0-3 1:unset 2:0-2"},
    {"((a+)+)+", "aa", "0:0-2 1:0-2 2:0-2"},
    // kept as loops: a later item sees the last iteration, or the body is
    // not one greedy run of one character
    {"(a+)+\\1", "aaaa", "0:0-4 1:2-3"},
    {"(a+)+(?(1)b|c)", "aab", "0:0-3 1:0-2"},
    {"(a+?)+b", "aab", "0:0-3 1:1-2"},
    {"(a+)+?b", "aab", "0:0-3 1:0-2"},
    {"(a+?)+", "aaa", "0:0-3 1:2-3"},
    {"(a+)+?", "aaa", "0:0-3 1:0-3"},
    {"(a+)++a", "aaa", "nomatch"},
    {"(a++)+", "aaa", "0:0-3 1:0-3"},
    {"(a*)+b", "aab", "0:0-3 1:2-2"},
    {"(a*)*b", "b", "0:0-1 1:0-0"},
    {"(a+){2,}", "aaa", "0:0-3 1:2-3"},
    {"(aa+)+a", "aaaaa", "0:0-5 1:0-4"},
    {"(?:(a+)|b)+", "aab", "0:0-3 1:0-2"},
    {"(a+|b)+", "aab", "0:0-3 1:2-3"},
    {"(\\X+)+", "ab", "0:0-2 1:0-2"},
    {"(\\R+)+\\n", "\r\n\n", "0:0-3 1:0-2"},
};

TEST(CompileNestedRepeat, MatchesAndCaptures) {
  match_test::check_rows(rows, std::size(rows));
}

struct code_row {
  const char* pattern;
  uint32_t options;
  const char* lines;
};

// (C+)+ compiles as (C+), auto-possession included, (C+)* as (C+)?; a back
// reference, a callout or automatic callouts keep the loop.
const code_row code_rows[] = {
    {"(a+)+b", 0, "        CBra 1\n        a++\n        Ket\n        b\n"},
    {"(?:\\d+)*x", 0, "        Brazero\n        Bra\n        \\d+\n        Ket\n        x\n"},
    {"(a+)+\\1", 0, "        CBra 1\n        a+\n        KetRmax\n        \\1\n"},
    {"(a+)+(?C1)", 0, "        CBra 1\n        a+\n        KetRmax\n        Callout 1 10 0\n"},
    {"(a+)+b", VORLO_AUTO_CALLOUT,
     "        Callout 255 0 5\n        CBra 1\n        Callout 255 1 2\n        a+\n"
     "        KetRmax\n        Callout 255 5 1\n        b\n        Callout 255 6 0\n"},
};

template <int W>
void check_code() {
  const std::string rule = std::string(66, '-') + "\n";
  for (const code_row& c : code_rows) {
    compile_test::result r = compile_test::compile<W>(c.pattern, c.options);
    EXPECT_EQ(r.error, 0) << W << "-bit: " << c.pattern;
    EXPECT_EQ(r.listing,
              "        Bra\n" + std::string(c.lines) + "        Ket\n        End\n" + rule)
        << W << "-bit: " << c.pattern;
  }
}

TEST(CompileNestedRepeat, Code) {
  check_code<8>();
  check_code<16>();
  check_code<32>();
}

}  // namespace
