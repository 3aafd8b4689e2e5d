// The search loop's ways of passing over start positions (search_plan.h and
// match.cc) must never change a result: each row is matched in all three
// widths, with the start-of-match optimisations and with no_start_optimize,
// and both must give the expected outcome (written from Perl's answers).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;
using match_test::run;

struct row {
  const char* pattern;
  const char* subject;         // UTF-8 when the options hold VORLO_UTF
  const char* in8;             // expected, offsets in 8-bit code units
  const char* in16 = nullptr;  // in 16-bit units; null: as in8
  const char* in32 = nullptr;  // in 32-bit units; null: as in16
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
  size_t start_offset = 0;
};

void check_rows(const row* rows, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const row& r = rows[i];
    for (int width : {8, 16, 32}) {
      const char* want = width == 8    ? r.in8
                         : width == 16 ? (r.in16 ? r.in16 : r.in8)
                                       : (r.in32   ? r.in32
                                          : r.in16 ? r.in16
                                                   : r.in8);
      outcome first;
      for (bool plain : {false, true}) {
        request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = r.compile_options | (plain ? VORLO_NO_START_OPTIMIZE : 0);
        rq.match_options = r.match_options;
        rq.start_offset = r.start_offset;
        outcome o = run(rq, width);
        EXPECT_EQ(o.text, want) << "/" << r.pattern << "/ on \"" << r.subject << "\", width "
                                << width << (plain ? ", no_start_optimize" : "");
        if (!plain) {
          first = o;
          continue;
        }
        // What the match data tells besides the ovector is the same too.
        EXPECT_EQ(o.startchar, first.startchar) << r.pattern << " width " << width;
        EXPECT_EQ(o.leftchar, first.leftchar) << r.pattern << " width " << width;
        EXPECT_EQ(o.rightchar, first.rightchar) << r.pattern << " width " << width;
        EXPECT_EQ(o.mark, first.mark) << r.pattern << " width " << width;
      }
    }
  }
}

// A pattern that starts with a repeat of one item: after a failed attempt
// the starts inside the same run are passed over.
const row run_rows[] = {
    // unbounded repeats, possessive (by auto-possession), greedy and lazy
    {"\\w+\\s+Holmes\\s+\\w+", "Sherlock Watson met Mr Holmes there", "0:20-35"},
    {"\\w+\\s+Holmes", "Holmes Holmes", "0:0-13"},
    {"\\w+\\d", "abc1", "0:0-4"},
    {"a+?b", "aaab", "0:0-4"},
    {"x*y", "xxxz xy", "0:5-7"},
    {"\\s+x", "  a  x", "0:3-6"},
    {"[\\w.+-]+@[\\w.-]+\\.[\\w.-]+", "a.b x@ c@d.org", "0:7-14"},
    {"[\\w.+-]+@[\\w.-]+\\.[\\w.-]+", "ab a.b x@ c@d", "nomatch"},
    {"\\w+", "  ", "nomatch"},
    {"\\W+\\w", "!! ", "nomatch"},
    // runs shorter than the minimum, with bounded and unbounded maxima
    {"\\d{3,4}", "12 34 56789", "0:6-10"},
    {"\\d{2,3}x", "1234 12x", "0:5-8"},
    {"\\d{3,}x", "12 3456y 789x", "0:9-13"},
    {"\\w{3}\\w*y", "ab abcz abcy", "0:8-12"},
    {"[a-z]{2}[a-z]*\\d", "a1 bc2", "0:3-6"},
    // a bounded repeat that failed on a long enough run says nothing
    {"\\d{2,3}x", "1234x", "0:1-5"},
    // \b and \B before the repeat: only an attempt that passed them counts
    {"\\b\\w{4,}\\b", "ab abc abcd", "0:7-11"},
    {"\\B\\w+x", "abcx", "0:1-4"},
    // what follows the repeat: lookbehind, back references, recursion,
    // lookahead with notempty_atstart
    {"\\w+(?<=c)d", "abcx abcd", "0:5-9"},
    {"\\w+\\s(\\w)\\1", "ab cd ee", "0:3-8 1:6-7"},
    {"\\w+(?1)?;(\\d)", "ab1; cd;2", "0:5-9 1:8-9"},
    {"\\w*(?=x)", "ab x", "0:3-3", nullptr, nullptr, 0, VORLO_NOTEMPTY_ATSTART},
    {"\\w+x", "abc abx", "0:4-7", nullptr, nullptr, 0, 0, 1},
    // verbs switch the skipping off; Perl's answers
    {"\\w+(*COMMIT)x", "ab ax", "nomatch"},
    {"\\w+(*SKIP)x", "ab ax", "nomatch"},
    {"\\w+(*PRUNE)x", "ab ax", "nomatch"},
    // characters of several units
    {"\\pL+\\d",
     "\xc3\xa9\xc3\xa9\xc3\xa9 \xc3\xa9"
     "a1",
     "0:7-11", "0:4-7", nullptr, VORLO_UTF},
    {"\\pL+\\d",
     "\xf0\x90\x90\x80\xf0\x90\x90\x80 \xf0\x90\x90\x80"
     "1",
     "0:9-14", "0:5-8", "0:3-5", VORLO_UTF},
    {"\\w{2,}\\b",
     "\xc3\xa9"
     "a \xc3\xa9\xc3\xa9",
     "0:0-3", "0:0-2", nullptr, VORLO_UTF | VORLO_UCP},
};

TEST(MatchSearchOpt, RunSkippingKeepsResults) {
  check_rows(run_rows, sizeof run_rows / sizeof run_rows[0]);
}

// Partial matching reports the first start that reached the end: no start
// may be passed over.
TEST(MatchSearchOpt, RunSkippingOffWhenPartial) {
  const row rows[] = {
      {"\\w+x", "ab cd", "partial 3-5", nullptr, nullptr, 0, VORLO_PARTIAL_HARD},
      {"\\w+\\s+x", "ab cd", "partial 3-5", nullptr, nullptr, 0, VORLO_PARTIAL_SOFT},
  };
  check_rows(rows, sizeof rows / sizeof rows[0]);
}

// A literal every match holds, at a least distance from the start: a start
// with no occurrence far enough on is not tried, nor is any later one.
const row literal_rows[] = {
    // the distance through groups: the shortest alternative, optional and
    // repeated groups, back references, recursion, conditions, lookahead
    {"(ab|c)d", "cd", "0:0-2 1:0-1"},
    {"(ab|c)d", "abd", "0:0-3 1:0-2"},
    {"(?:ab)?c", "c", "0:0-1"},
    {"(ab)+c", "abc", "0:0-3 1:0-2"},
    {"(?:a|bc){2}d", "abcd", "0:0-4"},
    {"(?>a+)bc", "aabc", "0:0-4"},
    {"(?:x\\d)*+y", "x1x2y", "0:0-5"},
    {"(a*)\\1b", "b", "0:0-1 1:0-0"},
    {"(a|b(?1))c", "bbac", "0:0-4 1:0-3"},
    {"(?(?=a)ab|cd)e", "cde", "0:0-3"},
    {"x(?=abc)\\w+c", "xabc", "0:0-4"},
    {"\\R+x", "\r\n\nx", "0:0-4"},
    // counted repeats, \K, a start offset, the longer and the last literal
    {"\\d{3}-\\d{4}", "55-5551234 555-1234", "0:11-19"},
    {"ab\\Kcd", "xabcd", "0:3-5"},
    {"\\d+x", "1x 2x", "0:3-5", nullptr, nullptr, 0, 0, 2},
    {"\\w+\\.\\w+@", "a.b c.d@", "0:4-8"},
    {".XX(.+)+X", "bbbbXXcX", "0:3-8 1:6-7"},
    // the literal right after a leading repeat: the search goes from one
    // occurrence to the next, starting where the repeat's run begins
    {"[a-z]+@", "ab1cd@", "0:3-6"},
    {"[a-z]{3,}@", "a ab@ abc@", "0:6-10"},
    {"[a-z]+?@", "ab@", "0:0-3"},
    {"\\b[a-z]+@", "x1ab@", "nomatch"},
    {"\\b[a-z]+@", "x ab@", "0:2-5"},
    {"[a-z]{3,}@", "a ab@abc@", "0:5-9"},
    {"\\w+ab", "xab", "0:0-3"},
    {"\\w{3,}ab", "xab ababab", "0:4-10"},
    // two leading repeats of disjoint items before the literal
    {"\\d+\\s+x", "12 1 x", "0:3-6"},
    {"\\d+\\s+x", "1 x2  x", "0:0-3"},
    {"\\w+\\s+ab", " ab  cd ab", "0:5-10"},
    {"\\w+\\s+Holmes\\s+\\w+", "Mr.Holmes x a Holmes b", "0:12-22"},
    {"\\w+\\s+Holmes", "(Holmes) Holmes", "nomatch"},
    {"\\w+\\s+Holmes", "HolmesHolmes Holmes", "0:0-19"},
    {"\\w+\\s+ab", "zzab ab", "0:0-7"},
    {"\\S+\\s+Hx", "a Hb Hx", "0:2-7"},
    {"\\w+\\W+ab", "ab..cd,ab", "0:4-9"},
    {"[a-c]+[d-f]+x", "ab abdx", "0:3-7"},
    {"[a-c]+[c-e]+x", "abcdx", "0:0-5"},
    {"\\pL+@", "\xc3\xa9 x1\xc3\xa9@", "0:5-8", "0:4-6", nullptr, VORLO_UTF},
    // (*ACCEPT) can end a match before the literal
    {"a(*ACCEPT)b", "a", "0:0-1"},
    // distances in characters, occurrences in code units
    {"\\pL{2}x", "\xc3\xa9\xc3\xa9x", "0:0-5", "0:0-3", nullptr, VORLO_UTF},
    {".\\x{10000}", "a\xf0\x90\x80\x80", "0:0-5", "0:0-3", "0:0-2", VORLO_UTF},
    {"\\w\xc3\xa9", "a\xc3\xa9", "0:0-3", "0:0-2", nullptr, VORLO_UTF},
};

TEST(MatchSearchOpt, RequiredLiteralKeepsResults) {
  check_rows(literal_rows, sizeof literal_rows / sizeof literal_rows[0]);
}

// Where the literal cannot be far enough on, the search ends before an
// attempt that would backtrack at length runs; without the start
// optimisations that attempt hits a match limit set below the steps after
// which the failure memo would cut it short.
TEST(MatchSearchOpt, MissingLiteralEndsTheSearch) {
  for (int width : {8, 16, 32}) {
    request rq;
    rq.match_limit = 4000;
    rq.pattern = ".X(.+.)+X";
    rq.subject = "bbbbXXaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    EXPECT_EQ(run(rq, width).text, "nomatch") << width;
    rq.pattern = ".XX(.+.)+[X]";
    rq.subject = "bbbbXXXaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    EXPECT_EQ(run(rq, width).text, "nomatch") << width;
    rq.compile_options = VORLO_NO_START_OPTIMIZE;
    EXPECT_EQ(run(rq, width).text, "error -47") << width;
  }
}

// The literal prefix is looked for by its least common unit, in both cases
// where it is caseless.
const row prefix_rows[] = {
    {"(?i)sherlock holmes", "Sherlock sHERLOCK HOLMES", "0:9-24"},
    {"ab[cd]", "b ab abc", "0:5-8"},
    {"a(?i)b", "aB ab", "0:0-2"},
    {"(?i)XyZ", "xyxYz", "0:2-5"},
    {"(?i)ab", "abAB", "0:2-4", nullptr, nullptr, 0, 0, 1},
    {"ab", "x\nab", "nomatch", nullptr, nullptr, VORLO_FIRSTLINE},
    {"ab", "xab\nab", "0:1-3", nullptr, nullptr, VORLO_FIRSTLINE},
    // letters with more than two cases end the prefix under Unicode rules
    {"(?i)kelvin",
     "\xe2\x84\xaa"
     "elvin",
     "0:0-8", "0:0-6", nullptr, VORLO_UTF},
    {"(?i)ask", "a\xc5\xbfk", "0:0-4", "0:0-3", nullptr, VORLO_UTF},
    {"(?i)ask", "xASK", "0:1-4", nullptr, nullptr, VORLO_UTF},
    // characters beyond ASCII in UTF mode: their units, and for a caseless
    // one the units of both cases; where they differ in two units (Ш D0 A8,
    // ш D1 88) a mixture (Ј D0 88) passes the scan and an attempt decides
    {"(?i)шерл", "xx ШЕРЛ", "0:3-11", "0:3-7", nullptr, VORLO_UTF},
    {"(?i)шерл", "Јерл шЕрЛ", "0:9-17", "0:5-9", nullptr, VORLO_UTF},
    {"(?i)шерл", "ЈЕРЛ ѨЕРЛ", "nomatch", nullptr, nullptr, VORLO_UTF},
    {"(?i)ел", "ЕЛ", "0:0-4", "0:0-2", nullptr, VORLO_UTF},
    {"жук", "жу жук", "0:5-11", "0:3-6", nullptr, VORLO_UTF},
    // cases of different lengths end the prefix (ɐ C9 90, Ɐ E2 B1 AF)
    {"(?i)aɐb", "xAⱯB", "0:1-6", "0:1-4", nullptr, VORLO_UTF},
    // beyond the BMP: two units in UTF-16 that differ in one
    {"(?i)𐐨x", "a𐐀X", "0:1-6", "0:1-4", "0:1-3", VORLO_UTF},
};

TEST(MatchSearchOpt, PrefixScanKeepsResults) {
  check_rows(prefix_rows, sizeof prefix_rows / sizeof prefix_rows[0]);
}

// The 8-bit prefix scan tests blocks of 32 and 16 starts for two units of
// the prefix at once (S and H of Sherlock Holmes) and the last starts one by
// one: an occurrence at every place inside and between the blocks is found,
// first, behind decoys that have both units but not the whole prefix.
TEST(MatchSearchOpt, PrefixPairScanFindsEveryPlace) {
  const std::string decoy = "S  xxxxx H";  // S and H nine apart, as in the prefix
  struct variant {
    const char* pattern;
    const char* found;  // what the subject holds where the match is
    uint32_t compile_options;
  };
  const variant variants[] = {
      {"Sherlock Holmes", "Sherlock Holmes", 0},
      {"(?i)sherlock holmes", "sHERLOCK hOLMES", 0},
      {"(?i)sherlock holmes", "SHERLOCK holmes", VORLO_UTF},
  };
  for (const variant& v : variants) {
    for (size_t total : {15, 16, 31, 46, 47, 48, 63, 80, 111}) {
      for (size_t pos = 0; pos + 15 <= total; pos++) {
        std::string subject;
        while (subject.size() + decoy.size() <= pos) subject += decoy;
        subject.append(pos - subject.size(), 'H');
        subject += v.found;
        subject.append(total - subject.size(), 'S');
        request rq;
        rq.pattern = v.pattern;
        rq.subject = subject;
        rq.compile_options = v.compile_options;
        std::string want = "0:" + std::to_string(pos) + "-" + std::to_string(pos + 15);
        for (int width : {8, 16, 32})
          EXPECT_EQ(run(rq, width).text, want) << v.pattern << " on \"" << subject << "\"";
        // From a start past it, only an occurrence further on counts: none.
        rq.start_offset = pos + 1;
        for (int width : {8, 16, 32})
          EXPECT_EQ(run(rq, width).text, "nomatch") << v.pattern << " on \"" << subject << "\"";
      }
    }
  }
}

// Each of `found` at every place of subjects of the given lengths, behind
// repeats of `decoys` and padded with I and J, is found where it stands, and
// not from one unit after it.
void check_every_place(const char* pattern, std::initializer_list<const char*> found,
                       std::initializer_list<size_t> totals, const std::string& decoys) {
  for (const char* f : found) {
    const size_t n = std::strlen(f);
    for (size_t total : totals) {
      if (total < n) continue;
      for (size_t pos = 0; pos + n <= total; pos++) {
        std::string subject;
        while (subject.size() + decoys.size() <= pos) subject += decoys;
        subject.append(pos - subject.size(), 'I');
        subject += f;
        subject.append(total - subject.size(), 'J');
        request rq;
        rq.pattern = pattern;
        rq.subject = subject;
        std::string want = "0:" + std::to_string(pos) + "-" + std::to_string(pos + n);
        for (int width : {8, 16, 32})
          EXPECT_EQ(run(rq, width).text, want) << f << " in \"" << subject << "\"";
        rq.start_offset = pos + 1;
        for (int width : {8, 16, 32})
          EXPECT_EQ(run(rq, width).text, "nomatch") << f << " in \"" << subject << "\"";
      }
    }
  }
}

// The 8-bit scan for alternative pairs tests sixteen starts at a time for a
// first unit of some branch followed by a second unit of some branch: an
// occurrence at every place inside and between the blocks, and at the end,
// is found behind decoys that pass that test but are no branch's pair (Ih,
// Jr, Sn).
TEST(MatchSearchOpt, AlternativePairScanFindsEveryPlace) {
  check_every_place("Sherlock|John|Irene Adler|Inspector", {"John", "Sherlock", "Inspector"},
                    {4, 16, 17, 31, 33, 47, 64, 70}, "IhJrSn");
}

// Caseless units without cases (digits, signs) and pairs next to each other.
const row prefix_pair_rows[] = {
    {"(?i)k9-x", "K9-y k8-x 012345678901234567890123456789 k9-X", "0:41-45"},
    {"zq", "zzqq zq", "0:1-3"},
    {"(?i)QZ", "aqzqz", "0:1-3"},
    {"Holmes", "HolmesHolme", "0:0-6", nullptr, nullptr, 0, 0, 0},
    {"Holmes", "HolmesHolme", "nomatch", nullptr, nullptr, 0, 0, 1},
};

TEST(MatchSearchOpt, PrefixPairRowsKeepResults) {
  check_rows(prefix_pair_rows, sizeof prefix_pair_rows / sizeof prefix_pair_rows[0]);
}

// A start bitmap built from properties passes over the units that cannot
// start a match; characters above 255 always may.
const row property_rows[] = {
    {"\\pL+", "12 ab", "0:3-5"},
    {"\\P{L}", "ab1", "0:2-3"},
    {"\\p{Lu}", "a\xc9", "0:1-2"},
    {"[\\pN\\s]+x", "ab 1x", "0:2-5"},
    {"\\pL", "1 \xc3\xa9", "0:2-4", "0:2-3", nullptr, VORLO_UTF},
    {"\\pL", "1 \xf0\x90\x90\x80", "0:2-6", "0:2-4", "0:2-3", VORLO_UTF},
    {"\\w+",
     "!\xc3\xa9"
     "a",
     "0:1-4", "0:1-3", nullptr, VORLO_UTF | VORLO_UCP},
    {"\\b\\w{3,}\\b", ". \xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "0:2-14", "0:2-8",
     nullptr, VORLO_UTF | VORLO_UCP},
};

TEST(MatchSearchOpt, PropertyBitmapKeepsResults) {
  check_rows(property_rows, sizeof property_rows / sizeof property_rows[0]);
}

// A pattern that is only a literal is matched where the literal is, without
// running an attempt.
const row literal_only_rows[] = {
    {"abc", "xxabc", "0:2-5"},
    {"(?i)abc", "xABC", "0:1-4"},
    {"a", "ba", "0:1-2"},
    {"ab", "abab", "0:2-4", nullptr, nullptr, 0, VORLO_ENDANCHORED},
    {"ab", "xab", "nomatch", nullptr, nullptr, 0, VORLO_ANCHORED},
    {"ab", "abab", "0:2-4", nullptr, nullptr, 0, 0, 1},
    {"ab", "a", "nomatch"},
    {"ab", "xab", "0:1-3", nullptr, nullptr, VORLO_UTF},
};

TEST(MatchSearchOpt, LiteralOnlyKeepsResults) {
  check_rows(literal_only_rows, sizeof literal_only_rows / sizeof literal_only_rows[0]);
}

// An alternation whose branches all start with two literal units: a start
// with none of the pairs is not tried.
const row pair_rows[] = {
    {"Sherlock Holmes|John Watson", "Sh Jo John Watson", "0:6-17"},
    {"ab|cd", "ac cd", "0:3-5"},
    {"ab|cd", "abcd", "0:2-4", nullptr, nullptr, 0, 0, 1},
    {"ab|c", "xc", "0:1-2"},
    {"ab|cd", "xc", "partial 1-2", nullptr, nullptr, 0, VORLO_PARTIAL_HARD},
    {"ab|cd", "\xc3\xa9 cd", "0:3-5", "0:2-4", nullptr, VORLO_UTF},
};

TEST(MatchSearchOpt, AlternativePairsKeepResults) {
  check_rows(pair_rows, sizeof pair_rows / sizeof pair_rows[0]);
}

// Alternations of many literals (more distinct leading units than the pair
// scan takes) go through the fingerprint scan in 8 bits: a literal at every
// place inside and between its blocks of sixteen starts, and at the end, is
// found behind decoys that share a literal's first units but not the rest.
TEST(MatchSearchOpt, FingerprintScanFindsEveryPlace) {
  check_every_place("Sherlock|John|Irene|Mycroft|Lestrade|Hudson|Watson|Adler|Gregson",
                    {"John", "Sherlock", "Gregson"}, {4, 16, 18, 19, 31, 35, 47, 64, 70},
                    "JoxShxAdx");
}

// Forms of the leading alternation the fingerprint scan reads: caseless
// letters (both cases), a group after \b, a capturing group, literals beyond
// ASCII, a branch too short for it (the scan stays off), partial matching.
const row fingerprint_rows[] = {
    {"(?i)sherlock|john|irene|mycroft|lestrade|hudson|watson", "xx JOHN", "0:3-7"},
    {"(?i)ab|cd|ef|gh|ij|kl|mn|op", "zz Op", "0:3-5"},
    {"\\b(?:ab|cd|ef|gh|ij|kl|mn|op)\\b", "xab ij", "0:4-6"},
    {"(ab|cd|ef|gh|ij|kl|mn|op)x", "ab cdx", "0:3-6 1:3-5"},
    {"x(ab|cd|ef|gh|ij|kl|mn|op)", "xab", "0:0-3 1:1-3"},
    {"ab|cd|ef|gh|ij|kl|mn|o", "zzo", "0:2-3"},
    {"ab|cd|ef|gh|ij|kl|mn|op", "zzo", "partial 2-3", nullptr, nullptr, 0, VORLO_PARTIAL_HARD},
    {"\xd0\xb0\xd0\xb1|\xd0\xb2\xd0\xb3|\xd0\xb4\xd0\xb5|\xd0\xb6\xd0\xb7|\xd0\xb8\xd0\xb9|"
     "\xd0\xba\xd0\xbb|\xd0\xbc\xd0\xbd",
     "\xd0\xb0 \xd0\xbc\xd0\xbd", "0:3-7", "0:2-4", nullptr, VORLO_UTF},
    {"(?i)k9|s7|ab|cd|ef|gh|ij", "K9 \xe2\x84\xaa" "9", "0:0-2", nullptr, nullptr, VORLO_UTF},
    {"(?i)k9|s7|ab|cd|ef|gh|ij", "\xe2\x84\xaa" "9", "0:0-4", "0:0-2", nullptr, VORLO_UTF},
};

TEST(MatchSearchOpt, FingerprintRowsKeepResults) {
  check_rows(fingerprint_rows, sizeof fingerprint_rows / sizeof fingerprint_rows[0]);
}

}  // namespace
