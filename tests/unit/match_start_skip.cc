// Starts the search passes over after a failed attempt, when the pattern
// begins with a repeat inside groups that nothing reads, or with an
// optional group in front of the repeat: every row gives Perl's first match
// in every width, with the start-up optimisations on and off and without
// auto-possession. Rows with back references and group conditions show
// where passing over would be wrong.
#include <gtest/gtest.h>

#include <string>

#include "match_helpers.h"

namespace {

struct skip_row {
  const char* pattern;
  const char* subject;
  const char* expected;  // in 8-bit units
  uint32_t options = 0;
};

// Expected values are Perl's $-[0]-$+[0] for the first match.
const skip_row rows[] = {
    // An optional group in front: starts inside the run where the group can
    // begin are still tried
    {"(I-)?\\w+!", "aI-b!", "1-5"},
    {"(I-)??\\w+!", "aI-b!", "1-5"},
    {"(I-)?+\\w+!", "aI-b!", "1-5"},
    {"(I-)?\\w{3,}!", "ab I-abc!", "3-9"},
    {"(?:(ab|I) )?\\w+\\s+\\d", "xyzI ab 12", "3-9"},
    {"(?:([1-3]|I{1,3}) ?)?[a-z]+ \\d", "xI 2 abc 1", "3-10"},
    {"(?:([1-3]|I{1,3}) ?)?[A-Za-z]+ \\d", "wordIIkings 2", "0-13"},
    {"(([1234]|I{1,4})[\\t\\f ]*)?[A-Za-z]+\\.?[\\t\\f ]+(\\d+)", "see Genesis 1, and II Kings 2",
     "4-13"},
    {"(I-)?\\w+!", "ai-b!", "1-5", VORLO_CASELESS},
    // First characters beyond ASCII (UTF-8 units)
    {"(?:(\xC3\xA9)-)?\\w+!", "a\xC3\xA9-b!", "1-6", VORLO_UTF | VORLO_UCP},
    {"(?:(\xC3\xA9)-)?\\w+!", "x\xC3\x89-b!", "1-6", VORLO_UTF | VORLO_UCP | VORLO_CASELESS},
    // A leading repeat inside groups
    {"(\\w+)x", "abc abx", "4-7"},
    {"((\\w+))\\d!", "ab1 cd2!", "4-8"},
    // Groups that are read: every start is tried
    {"(\\w+);\\1", "xab;ab", "1-6"},
    {"(?:(I)-)?\\w+(?(1)!|;)", "aI-b!", "1-5"},
};

TEST(MatchStartSkip, RowsAgreeWithPerl) {
  for (int width : {8, 16, 32})
    for (const skip_row& r : rows)
      for (uint32_t extra : {0u, static_cast<uint32_t>(VORLO_NO_START_OPTIMIZE),
                             static_cast<uint32_t>(VORLO_NO_AUTO_POSSESS)}) {
        match_test::request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = extra | r.options;
        std::string text = match_test::run(rq, width).text;
        std::string expected = std::string("0:") + r.expected;
        // UTF subjects: the other widths count their own units, and agree
        // with the search that tries every start.
        if (width != 8 && (r.options & VORLO_UTF)) {
          rq.compile_options |= VORLO_NO_START_OPTIMIZE;
          expected = match_test::run(rq, width).text;
          text = text.substr(0, text.find(' '));
          expected = expected.substr(0, expected.find(' '));
          EXPECT_NE(expected.find('-'), std::string::npos) << r.pattern;
        }
        EXPECT_EQ(text.substr(0, text.find(' ')), expected)
            << "width " << width << " options " << extra << " /" << r.pattern << "/ on \""
            << r.subject << "\"";
      }
}

}  // namespace
