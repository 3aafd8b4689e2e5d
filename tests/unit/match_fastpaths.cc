// The matcher's shortcuts inside one attempt and across attempts give the
// results of the plain path: every row is matched in all three widths, as
// compiled and again with no_start_optimize and with no_auto_possess, and
// all runs must give the expected ovector (Perl's) and mark.
#include <gtest/gtest.h>

#include "core/subject_chars.h"
#include "match_helpers.h"
#include "unicode/ucd.h"

namespace {

using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;
  const char* in8;   // expected in 8-bit units
  const char* wide;  // expected in 16- and 32-bit units; null: as in8
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
  const char* mark = "";
};

void check_rows(const row* rows, size_t n) {
  const uint32_t variants[] = {0, VORLO_NO_START_OPTIMIZE, VORLO_NO_AUTO_POSSESS};
  for (int width : {8, 16, 32}) {
    for (uint32_t extra : variants) {
      for (size_t i = 0; i < n; i++) {
        const row& r = rows[i];
        request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = r.compile_options | extra;
        rq.match_options = r.match_options;
        match_test::outcome o = run(rq, width);
        const char* want = width == 8 || r.wide == nullptr ? r.in8 : r.wide;
        EXPECT_EQ(o.text, want) << "width " << width << " options " << extra << " /" << r.pattern
                                << "/ on \"" << r.subject << "\"";
        EXPECT_EQ(o.mark, r.mark) << "width " << width << " options " << extra << " /" << r.pattern
                                  << "/ on \"" << r.subject << "\"";
      }
    }
  }
}

constexpr uint32_t utf = VORLO_UTF;
constexpr uint32_t ucp = VORLO_UTF | VORLO_UCP;

// Starts inside the run of a leading repeat whose attempt failed (the run
// was too short, or a possessive repeat took it all) are answered without
// running them.
const row lead_rows[] = {
    {"[a-z]++\\d", "abc def1", "0:4-8", nullptr},
    {"[a-z]++\\d", "abc def", "nomatch", nullptr},
    {"\\w*+!", "ab cd!", "0:3-6", nullptr},
    {"[^ !]*+!", "ab cd!", "0:3-6", nullptr},
    {"[^x]++x", "abc", "nomatch", nullptr},
    {"\\pL++\\d", "\u00e9\u00e9\u00e9 x9", "0:7-9", "0:4-6", utf},
    {"\\w++\\d", "\u0430\u0431 1\u0432", "nomatch", nullptr, ucp},
    // a run from the start shorter than the minimum, for any repeat
    {"\\w{4,6}", "abc de fghij", "0:7-12", nullptr},
    {"\\pL{3,}?x", "ab abcx", "0:3-7", nullptr, utf},
    {"[a-z]{3}\\d", "ab abc1", "0:3-7", nullptr},
    {"\\d{2,}+!", "1 22!", "0:2-5", nullptr},
    {"\\p{Ll}{2}", "aB cd", "0:3-5", nullptr, utf},
    {"\\p{Ll}{2}", "aB cd", "0:3-5", nullptr},
    {"\\w{2}", "\u0430 \u0431\u0432", "0:3-7", "0:2-4", ucp},
    // a long enough run that fails later says nothing about the next start
    {"\\w{3,5}\\b", "ab abcdefg abc", "0:5-10", nullptr},
    // not for bounded repeats, which end elsewhere from each start
    {"\\w{1,3}+x", "abcdx", "0:1-5", nullptr},
    {"[a-z]{1,2}+\\d", "abc1", "0:1-4", nullptr},
    // what follows may look behind into the run
    {"[a-z]++(?<=bc)\\d", "abc1", "0:0-4", nullptr},
    {"[a-z]++(?<=b)\\d", "abc1 ab1", "0:5-8", nullptr},
    // the mark of the last attempt is reported
    {"\\w++(*MARK:M)\\d", "abc", "nomatch", nullptr, 0, 0, "M"},
    {"\\w++(?:(*MARK:A)x|(*MARK:B)y)", "ab", "nomatch", nullptr, 0, 0, "B"},
    // \G and the start offset
    {"\\w++\\G", "abc", "nomatch", nullptr},
    // partial matching runs every start
    {"[a-z]++\\d", "ab cd", "partial 3-5", nullptr, 0, VORLO_PARTIAL_SOFT},
    {"[a-z]++\\d", "ab cd", "partial 3-5", nullptr, 0, VORLO_PARTIAL_HARD},
};

TEST(MatchFastpaths, LeadingRepeat) {
  check_rows(lead_rows, sizeof lead_rows / sizeof lead_rows[0]);
}

// Repeats scanned a character at a time: UTF, and the items that have no
// loop over units.
const row scan_rows[] = {
    {"\u00e9{2,3}", "\u00e9\u00e9\u00e9\u00e9", "0:0-6", "0:0-3", utf},
    {"(?i)\u00e9+", "\u00c9\u00e9\u00c9x", "0:0-6", "0:0-3", utf},
    {"[^\u00e9]+", "a\u00e9b", "0:0-1", nullptr, utf},
    {"(?i)[^\u00e9]+", "a\u00c9b", "0:0-1", nullptr, utf},
    {"\\PL+", "1 \u00e9a", "0:0-2", nullptr, utf},
    {"\\p{Lu}{2}", "AbC\u00c9d", "0:2-5", "0:2-4", utf},
    {"[\u00e0-\u00ff]+", "\u00e0\u00e9z", "0:0-4", "0:0-2", utf},
    {"[a-z\u0410-\u044f]+", "ab\u0432\u04331", "0:0-6", "0:0-4", utf},
    {"[^\\x{100}]+", "a\u00e9\u0100", "0:0-3", "0:0-2", utf},
    {".+", "\u00e9\u00e9\nx", "0:0-4", "0:0-2", utf},
    {"\\D+", "\u00e9\u00e91", "0:0-4", "0:0-2", utf},
    // \w follows the character tables without UCP, Unicode with it
    {"\\w+", "a\u00e9", "0:0-1", nullptr, utf},
    {"\\w+", "a\u00e9", "0:0-3", "0:0-2", ucp},
    // properties and caseless literals without UTF
    {"\\p{Ll}+", "ABcd", "0:2-4", nullptr},
    {"(?i)b{2,}", "abBbc", "0:1-4", nullptr},
    {"(?i)[^b]+", "BbaAB", "0:2-4", nullptr},
    // the count stops at the end and under partial matching
    {"\\pL{3}", "\u00e9\u00e9", "partial 0-4", "partial 0-2", utf, VORLO_PARTIAL_HARD},
    {"\\pL{2,}\\d", "1\u00e9\u00e9", "partial 1-5", "partial 1-3", utf, VORLO_PARTIAL_SOFT},
};

TEST(MatchFastpaths, CharacterScans) {
  check_rows(scan_rows, sizeof scan_rows / sizeof scan_rows[0]);
}

// An invalid sequence ends a run (match_invalid_utf).
TEST(MatchFastpaths, InvalidUtfEndsARun) {
  const char* cases[][3] = {
      {"\\w+", "ab\xff\u00e9", "0:0-2"},
      {"[^x]+", "ab\xff!", "0:0-2"},
      {"\\pL{2,}", "a\xff\u00e9\u00e9", "0:2-6"},
      {".+", "\xc3!!", "0:1-3"},
      {"[^a]\\D", "\xff\xfe!x", "0:2-4"},
      {"\u00e9", "\xc3\u00e9", "0:1-3"},
      {"\\b.",
       "\xff"
       "a",
       "0:1-2"},
      {".\\b", "a\xff", "0:0-1"},
  };
  for (const auto& c : cases) {
    request rq;
    rq.pattern = c[0];
    rq.subject = c[1];
    rq.compile_options = VORLO_UTF | VORLO_UCP | VORLO_MATCH_INVALID_UTF;
    EXPECT_EQ(run(rq, 8).text, c[2]) << c[0];
  }
}

// A repeat followed by a literal (directly, or after the end of a plain
// group) goes on only where that literal is: lazy repeats take more items
// until it is there, greedy ones give back until it is.
const row follow_rows[] = {
    {"a.*?b", "axxbxb", "0:0-4", nullptr},
    {"(.*?) \\{(x)", "ab c {x", "0:0-7 1:0-4 2:6-7", nullptr},
    {"([^;]*?);", "a;b", "0:0-2 1:0-1", nullptr},
    {"(?i)x.*?Y", "xaayb", "0:0-4", nullptr},
    {"a.{0,2}?b", "axxxb", "nomatch", nullptr},
    {"a.{0,2}?b", "axxb", "0:0-4", nullptr},
    {"(x)\\1*?y", "xxxy", "0:0-4 1:0-1", nullptr},
    {"\u00e9.*?x", "\u00e9a\u00e9x", "0:0-6", "0:0-4", utf},
    {"a.*?\u00e9", "a\u00e9\u00e9", "0:0-3", "0:0-2", utf},
    // the run of one-unit items is scanned at once for the literal
    {"a.*?b", "a\nb axxb", "0:4-8", nullptr},
    {"a.{1,3}?b", "axxxxb axxb", "0:7-11", nullptr},
    {"a.{2,3}?b", "abxb", "0:0-4", nullptr},
    {"(?i)a.*?B", "axxbB", "0:0-4", nullptr},
    {"a[^x]*?b", "ayyxb ayb", "0:6-9", nullptr},
    {"a\\d*?1", "a2221", "0:0-5", nullptr},
    {"<.*?>", "<a><b>", "0:0-3", nullptr},
    {"a.*?bc", "abxbc", "0:0-5", nullptr},
    {"(*CRLF)a.*?b", "a\r\nb ab", "0:5-7", nullptr},
    // past the ends of groups
    {"(?:a.*?)b", "axb", "0:0-3", nullptr},
    {"((a.*?))b", "axb", "0:0-3 1:0-2 2:0-2", nullptr},
    {"(?:(a.*?)|z)b", "axxb", "0:0-4 1:0-3", nullptr},
    {"([^ ]+) ", "ab cd ", "0:0-3 1:0-2", nullptr},
    {"(.+)x", "axbxc", "0:0-4 1:0-3", nullptr},
    {"(?i)(a.+)B", "axbxb", "0:0-5 1:0-4", nullptr},
    // not past a repeated group, an atomic group or an assertion, nor where a
    // subroutine call returns from a group's end elsewhere
    {"(a.*?)+b", "axbab", "0:0-3 1:0-2", nullptr},
    {"(?>a.*?)b", "axb", "nomatch", nullptr},
    {"(?=a.*?)b", "ab", "nomatch", nullptr},
    {"(a.*?)b(?1)?c", "axbayc", "0:0-6 1:0-2", nullptr},
    // the end of the subject is reached as before
    {"a.*?b", "axx", "partial 0-3", nullptr, 0, VORLO_PARTIAL_SOFT},
    {"a.*?b", "axx", "partial 0-3", nullptr, 0, VORLO_PARTIAL_HARD},
    {"(a[^b]*)b", "axx", "partial 0-3", nullptr, 0, VORLO_PARTIAL_HARD},
};

TEST(MatchFastpaths, LiteralAfterRepeat) {
  check_rows(follow_rows, sizeof follow_rows / sizeof follow_rows[0]);
}

// Alternatives whose first literal differs from the subject character are
// passed over, on entry and when backtracking into the group.
const row alternative_rows[] = {
    {"(?:ab|cd|ef)", "xxef", "0:2-4", nullptr},
    {"(?i)(?:ab|cd)", "xCD", "0:1-3", nullptr},
    {"(a|ab|abc)d", "abcd", "0:0-4 1:0-3", nullptr},
    {"(?:\u00e9|\u00e8)x", "\u00e8x", "0:0-3", "0:0-2", utf},
    {"(?:ab|cd)", "xc", "partial 1-2", nullptr, 0, VORLO_PARTIAL_SOFT},
    {"(?:ab|(cd))", "c", "partial 0-1", nullptr, 0, VORLO_PARTIAL_HARD},
};

TEST(MatchFastpaths, AlternativesByFirstLiteral) {
  check_rows(alternative_rows, sizeof alternative_rows / sizeof alternative_rows[0]);
}

// Single characters, classes and types.
const row literal_rows[] = {
    {"(?i)holmes", "Sherlock HOLMES", "0:9-15", nullptr},
    {"(?i)holmes", "Sherlock HOLMES", "0:9-15", nullptr, utf},
    {"ab", "a\u00e9ab", "0:3-5", "0:2-4", utf},
    {"(?i)ab", "\u00e1aB", "0:2-4", "0:1-3", utf},
    {"(?i)h\u00e9", "H\u00c9", "0:0-3", "0:0-2", utf},
    {"(?i)k", "\u212a", "0:0-3", "0:0-1", utf},
    {"(?i)ab", "xA", "partial 1-2", nullptr, 0, VORLO_PARTIAL_HARD},
    // single classes and Perl types
    {"[DIWEF][1-4]", "xE3", "0:1-3", nullptr},
    {"(?i)[a-c]x", "Bx", "0:0-2", nullptr},
    {"[^a]x", "\u00e9x", "0:0-3", "0:0-2", utf},
    {"\\d\\s\\w", "1 a", "0:0-3", nullptr},
    {"\\h\\v", " \n", "0:0-2", nullptr},
    {"\\D\\H", "\u00e9\u0100", "0:0-4", "0:0-2", utf},
    {"a[bc]", "a", "partial 0-1", nullptr, 0, VORLO_PARTIAL_HARD},
    // a pattern's first literal judges each start by its units
    {"(?i)\u0448\u0435\u0440", "\u0428\u0415\u0420 \u0448", "0:0-6", "0:0-3", utf},
    {"\u00e9", "e\u00e9", "0:1-3", "0:1-2", utf},
    {"(?i)\u00e9", "x\u00c9", "0:1-3", "0:1-2", utf},
    {"\u00e9a", "x\u00e9", "partial 1-3", "partial 1-2", utf, VORLO_PARTIAL_HARD},
    {"(?i)\\xff", "a\xff", "0:1-2", nullptr, VORLO_UCP},
    // word boundaries look at the characters on both sides
    {"\\b\\w+\\b", "\u00e9-ab", "0:0-2", "0:0-1", ucp},
    {"\\b\\w+\\b", "-\u00e9ab", "0:3-5", "0:2-4", utf},
    {"\\B.", "ab", "0:1-2", nullptr},
    {"a\\b", "a", "partial 0-1", nullptr, 0, VORLO_PARTIAL_HARD},
};

TEST(MatchFastpaths, Literals) {
  check_rows(literal_rows, sizeof literal_rows / sizeof literal_rows[0]);
}

int count_callouts(vorlo_callout_block_8* cb, void* data) {
  auto* starts = static_cast<std::string*>(data);
  *starts += std::to_string(cb->cb_match_start);
  return 0;
}

// A callout after the repeat is called from every start.
TEST(MatchFastpaths, LeadingRepeatKeepsCallouts) {
  std::string starts;
  request rq;
  rq.pattern = "\\w++(?C1)\\d";
  rq.subject = "abcd";
  rq.callout8 = count_callouts;
  rq.callout_data = &starts;
  EXPECT_EQ(run(rq, 8).text, "nomatch");
  EXPECT_EQ(starts, "012");
}

// Each start passed over is charged the steps of the attempt it repeats:
// the match limit that suffices is the one the full attempts need.
TEST(MatchFastpaths, LeadingRepeatChargesTheMatchLimit) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.pattern = "\\w++(?:a|b|c)";
    rq.subject = "xyzxyz";
    // One step for the outer bracket and one for the group (whose first
    // two alternatives are passed over at the end of the subject), at each
    // of the five starts that leave room for two characters.
    rq.match_limit = 10;
    EXPECT_EQ(run(rq, width).text, "nomatch") << width;
    rq.match_limit = 9;
    EXPECT_EQ(run(rq, width).text, "error -47") << width;
  }
}

// The matcher's inlined property test agrees with the library's for every
// code point (and one beyond) on the types it inlines and on one it passes on.
TEST(MatchFastpaths, InlinedPropertyTest) {
  using vorlo::match::subject_chars;
  namespace f = vorlo::format;
  namespace u = vorlo::ucd;
  const int cases[][2] = {
      {f::prop_any, 0},
      {f::prop_cased_letter, 0},
      {f::prop_category, u::gcg_l},
      {f::prop_category, u::gcg_m},
      {f::prop_subcategory, u::gc_nd},
      {f::prop_subcategory, u::gc_lu},
      {f::prop_script, 0},
      {f::prop_script, 10},
      {f::prop_word, 0},
      {f::prop_perl_space, 0},
      {f::prop_posix_space, 0},
      {f::prop_alnum, 0},
  };
  for (const auto& c : cases) {
    int mismatches = 0;
    for (uint32_t cp = 0; cp <= u::max_code_point + 1; cp++)
      if (subject_chars<uint8_t>::has_prop(cp, c[0], c[1]) != u::has_property(cp, c[0], c[1]))
        mismatches++;
    EXPECT_EQ(mismatches, 0) << "type " << c[0] << " value " << c[1];
  }
}

}  // namespace
