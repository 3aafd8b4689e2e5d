// The matcher's shortcuts inside one attempt and across attempts give the
// results of the plain path: every row is matched in all three widths, as
// compiled and again with no_start_optimize and with no_auto_possess, and
// all runs must give the expected ovector (Perl's) and mark.
#include <gtest/gtest.h>

#include "match_helpers.h"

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
        EXPECT_EQ(o.mark, r.mark) << "width " << width << " options " << extra << " /"
                                  << r.pattern << "/ on \"" << r.subject << "\"";
      }
    }
  }
}

constexpr uint32_t utf = VORLO_UTF;
constexpr uint32_t ucp = VORLO_UTF | VORLO_UCP;

// Starts inside the run of a leading possessive repeat whose attempt failed
// are answered without running them.
const row lead_rows[] = {
    {"[a-z]++\\d", "abc def1", "0:4-8", nullptr},
    {"[a-z]++\\d", "abc def", "nomatch", nullptr},
    {"\\w*+!", "ab cd!", "0:3-6", nullptr},
    {"[^ !]*+!", "ab cd!", "0:3-6", nullptr},
    {"[^x]++x", "abc", "nomatch", nullptr},
    {"\\pL++\\d", "\xc3\xa9\xc3\xa9\xc3\xa9 x9", "0:7-9", "0:4-6", utf},
    {"\\w++\\d", "\xd0\xb0\xd0\xb1 1\xd0\xb2", "nomatch", nullptr, ucp},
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

TEST(MatchFastpaths, LeadingPossessiveRepeat) {
  check_rows(lead_rows, sizeof lead_rows / sizeof lead_rows[0]);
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

}  // namespace
