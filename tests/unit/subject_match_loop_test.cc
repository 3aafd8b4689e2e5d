// The match loop, result printing, limit search, callout display and
// substring extraction, driven through process_subject_line with a scripted
// matcher in place of the library's: each call takes the next scripted
// result, and the calls are recorded, so the loop's sequence of start
// offsets, options and lengths is checked exactly. Patterns are compiled by
// the library, so capture counts and name tables are real.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "subject/match_loop.h"
#include "subject/subject_line.h"
#include "subject_helpers.h"

namespace {

using L = lib<8>;
// In a scripted ovector this marks a group that took no part, which the printer shows as <unset>.
constexpr size_t unset = VORLO_UNSET;
// The options expected on the call after an empty match: try again at the same offset, but accept
// only a non-empty match that starts right there.
constexpr uint32_t retry = VORLO_ANCHORED | VORLO_NOTEMPTY_ATSTART;

// A callout the scripted matcher delivers before it returns its result.
struct scripted_callout {
  // 255 is displayed as an automatic callout, with a plus sign and the pattern offset in place of
  // the number.
  uint32_t number;
  size_t match_start, position, pattern_offset, item_length;
  uint32_t flags = 0;
  const char* string = nullptr;  // with its opening delimiter first
  size_t string_offset = 0;
  std::vector<size_t> offsets = {};  // pairs from group 0
  const char* mark = nullptr;
};

// The scripts fill this by position, so the order of the members matters: {1, {1, 2}, 1, 0, 2} is
// a return of 1, the pair 1-2, startchar 1, leftchar 0 and rightchar 2.
struct scripted_result {
  int rc;
  std::vector<size_t> ovector = {};
  size_t startchar = 0;
  size_t leftchar = 0, rightchar = 0;
  const char* mark = nullptr;
  std::vector<scripted_callout> callouts = {};
  // Any other value than 0 also keeps the entry at the front of the script, so that it answers a
  // whole series of calls.
  size_t needed_match_limit = 0;  // fail with the match-limit error below this
};

struct recorded_call {
  size_t start;
  uint32_t options;
  size_t length;
  uint32_t match_limit;
};

std::deque<scripted_result> script;
std::vector<recorded_call> calls;
// A deque, because adding a name must not move the earlier ones: match data and callout blocks
// hold plain pointers into them.
std::deque<std::vector<uint8_t>> marks;  // length-prefixed names, kept while in use

// Returns a pointer to the first character, with the length in the byte before it and a zero after
// it. "M" is stored as 1, 'M', 0 and the result points at the 'M'. The length has one byte, so
// names must stay below 256 characters.
const uint8_t* length_prefixed(const char* name) {
  std::vector<uint8_t> m;
  m.push_back(static_cast<uint8_t>(std::strlen(name)));
  m.insert(m.end(), name, name + std::strlen(name));
  m.push_back(0);
  marks.push_back(m);
  return marks.back().data() + 1;
}

int scripted_match(const vorlo_code_8* code, const uint8_t* subject, size_t length, size_t start,
                   uint32_t options, vorlo_match_data_8* md, vorlo_match_context_8* context) {
  // Recorded before the script is looked at, so runs that end in the match-limit error are counted
  // too.
  calls.push_back({start, options, length, context ? context->match_limit : 0});
  // A script that has run out answers "no match", which lets a global loop come to an end.
  scripted_result r = script.empty() ? scripted_result{VORLO_ERROR_NOMATCH} : script.front();
  if (!script.empty() && r.needed_match_limit == 0) script.pop_front();
  if (r.needed_match_limit != 0) {
    // A limit search: the same entry answers every run.
    if (context->match_limit < r.needed_match_limit) return VORLO_ERROR_MATCHLIMIT;
  }
  // From here the match data is filled in by hand, since the printing and the substring functions
  // work from these fields and not only from the return value.
  md->code = code;
  md->match_data_subject = subject;
  md->subject_length = length == VORLO_ZERO_TERMINATED
                           ? std::strlen(reinterpret_cast<const char*>(subject))
                           : length;
  // Writes no more than the script gives and the block can hold. Pairs that are not scripted keep
  // what they held before the call, which is how the tests get <unchanged> lines.
  for (size_t i = 0; i < r.ovector.size() && i < 2u * md->match_data_oveccount; i++)
    md->match_data_ovector[i] = r.ovector[i];
  md->startchar = r.startchar;
  md->match_data_leftchar = r.leftchar;
  md->match_data_rightchar = r.rightchar;
  md->match_data_mark = r.mark ? length_prefixed(r.mark) : nullptr;
  if (context != nullptr && context->callout != nullptr) {
    for (const auto& c : r.callouts) {
      std::vector<size_t> offsets = c.offsets;
      // Filled up to 15 pairs, so a group that the script leaves out reads as unset. The vector is
      // a local copy, so cb_offsets is valid only during the callout.
      offsets.resize(30, unset);
      vorlo_callout_block_8 block{};
      block.cb_number = c.number;
      // One more than the highest group given: {0, 1, 0, 1} makes the limit 2 and the last group
      // 1. With no offsets both are 0.
      block.cb_group_limit = static_cast<uint32_t>(c.offsets.size() / 2);
      block.cb_last_group = block.cb_group_limit > 1 ? block.cb_group_limit - 1 : 0;
      block.cb_offsets = offsets.data();
      block.cb_mark = c.mark ? length_prefixed(c.mark) : nullptr;
      block.cb_subject = subject;
      block.cb_subject_length = md->subject_length;
      block.cb_match_start = c.match_start;
      block.cb_position = c.position;
      block.cb_pattern_offset = c.pattern_offset;
      block.cb_item_length = c.item_length;
      block.cb_flags = c.flags;
      if (c.string != nullptr) {
        // The block's string starts after the opening delimiter and its length leaves out both
        // delimiters: "xy" with its quotes is four characters, so the length is 2. The opening
        // delimiter can still be read one byte before the string.
        block.cb_string = reinterpret_cast<const uint8_t*>(c.string) + 1;
        block.cb_string_length = std::strlen(c.string) - 2;
        block.cb_string_offset = c.string_offset;
      }
      int rc = context->callout(&block, context->callout_data);
      // A negative answer ends the match at once with that code. Zero and positive answers both go
      // on to the next callout.
      if (rc < 0) {
        md->rc = rc;
        return rc;
      }
    }
  }
  md->rc = r.rc;
  return r.rc;
}

class SubjectMatchLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_output = output_file;
    saved_input = input_buffer;
    saved_pattern = pattern_buffer8;
    saved_input_size = input_buffer_size;
    // compile() resizes the pattern buffer to this many bytes, so it has to be set before a test
    // compiles anything, and must be larger than the longest pattern.
    input_buffer_size = 4096;
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    subject_test::start_8bit_objects(nullptr, nullptr);
    matchers<8>.match = scripted_match;
    script.clear();
    calls.clear();
    marks.clear();
  }

  void TearDown() override {
    std::fclose(output_file);
    output_file = saved_output;
    input_buffer = saved_input;
    // pattern_buffer8 may point into pattern_text, which goes away with the fixture, so the old
    // pointer has to come back here. The same holds for input_buffer and line_text.
    pattern_buffer8 = saved_pattern;
    input_buffer_size = saved_input_size;
    // The entry points are global; without this, later tests in the same program would still call
    // scripted_match.
    matchers<8> = matcher_entry_points<8>{};
    objects<8>.release();
    match_data_capacity = 0;
    std::free(subject_buffer);
    subject_buffer = nullptr;
    subject_buffer_size = 0;
    utf_mode = false;
    clear_pattern_controls();
    set_default_controls();
  }

  // May be called several times in one test; the previous code is freed first. The pattern text
  // stays in pattern_buffer8 because the callout display prints pattern items from it.
  void compile(const char* pattern, uint32_t options = 0) {
    int error;
    size_t offset;
    auto& o = objects<8>;
    L::code_free(o.compiled_code);
    // The 8-bit pattern buffer has input_buffer_size bytes in a run.
    pattern_text.assign(pattern, pattern + std::strlen(pattern) + 1);
    pattern_text.resize(input_buffer_size);
    pattern_buffer8 = pattern_text.data();
    o.compiled_code =
        L::compile(pattern_text.data(), std::strlen(pattern), options, &error, &offset, nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_NE(o.compiled_code, nullptr) << pattern << " error " << error;
    // Read from the compiled code, so utf_mode and capture_count always belong to the pattern now
    // in use.
    utf_mode = (o.compiled_code->compiled_options & VORLO_UTF) != 0;
    capture_count = o.compiled_code->highest_group_number;
  }

  // Runs one subject line and returns what it wrote.
  std::string line(const char* text, int expected_result = 0) {
    return subject_test::run_line(line_text, text, expected_result);
  }

  FILE* saved_output = nullptr;
  uint8_t* saved_input = nullptr;
  uint8_t* saved_pattern = nullptr;
  size_t saved_input_size = 0;
  // These two own the memory that pattern_buffer8 and input_buffer point to while a test runs.
  std::vector<uint8_t> pattern_text;
  std::vector<uint8_t> line_text;
};

TEST_F(SubjectMatchLoop, PairsAftertextAndTooManySubstrings) {
  compile("abc");
  // In "xabcy" the pair 1-4 is "abc", and the text after it is "y".
  script = {{1, {1, 4}, 1}};
  EXPECT_EQ(line("xabcy\\=aftertext"), " 0: abc\n 0+ y\n");

  compile("(a)|(b)");
  // The return value is the highest group that matched plus one, so 3 covers group 1 even though
  // it is unset.
  script = {{3, {0, 1, unset, unset, 0, 1}}};
  EXPECT_EQ(line("b"), " 0: b\n 1: <unset>\n 2: b\n");
  // A return of 2 stops at group 1; allcaptures goes on to the pattern's last group.
  script = {{2, {0, 1, 0, 1, unset, unset}}};
  EXPECT_EQ(line("a\\=allcaptures"), " 0: a\n 1: a\n 2: <unset>\n");
  // A return of 0 says that the block had too few pairs. Pair 0 is still valid and is printed.
  script = {{0, {0, 1}}};
  EXPECT_EQ(line("b\\=ovector=1"), "Matched, but too many substrings\n 0: b\n");
  script = {{2, {0, 1, 0, 1}}};
  EXPECT_EQ(line("a\\=allaftertext"), " 0: a\n 0+ \n 1: a\n 1+ \n");
}

TEST_F(SubjectMatchLoop, OffsetsTheSubjectCannotHold) {
  compile("(a)");
  // Pair 0 runs backwards and is shown from 1 to 2, which is "b". Pair 1 ends at 9 in a subject of
  // two characters, so its values are printed instead of text.
  script = {{2, {2, 1, 0, 9}}};
  EXPECT_EQ(line("ab"),
            "Start of matched string is beyond its end - displaying from end to start.\n"
            " 0: b\n 1: ERROR: bad value(s) for offset(s): 0x0 0x9\n");
  // The count is cut to the 15 pairs of the block and the global loop stops. Only pair 0 was
  // scripted: pair 1, the pattern's one group, shows the filler as bad offsets, and the pairs
  // above it show as unchanged.
  script = {{20, {0, 1}}};
  EXPECT_EQ(line("ab\\=global"),
            "** VORLO error: returned count 20 is too big for ovector count 15\n"
            "** Global loop abandoned\n 0: a\n"
            " 1: ERROR: bad value(s) for offset(s): 0xdeadbeef 0xdeadbeef\n"
            " 2: <unchanged>\n 3: <unchanged>\n 4: <unchanged>\n 5: <unchanged>\n"
            " 6: <unchanged>\n 7: <unchanged>\n 8: <unchanged>\n 9: <unchanged>\n"
            "10: <unchanged>\n11: <unchanged>\n12: <unchanged>\n13: <unchanged>\n"
            "14: <unchanged>\n");
}

// a* against "bab" matches "", "a", "" and "" (as Perl's //g does); the
// retries after the empty matches are anchored and non-empty at the start.
TEST_F(SubjectMatchLoop, GlobalRetriesAfterEmptyMatches) {
  compile("a*");
  // The retry at 0 fails, so the loop steps one character to 1 and drops the retry options. "a"
  // ends at 2, where the next match is empty and its retry fails too. The empty match at 3 is at
  // the end of the subject, so no retry follows it.
  script = {{1, {0, 0}, 0}, {VORLO_ERROR_NOMATCH}, {1, {1, 2}, 1},
            {1, {2, 2}, 2}, {VORLO_ERROR_NOMATCH}, {1, {3, 3}, 3}};
  EXPECT_EQ(line("bab\\=global"), " 0: \n 0: a\n 0: \n 0: \n");
  const std::vector<std::pair<size_t, uint32_t>> expected = {{0, 0}, {0, retry}, {1, 0},
                                                             {2, 0}, {2, retry}, {3, 0}};
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); i++) {
    EXPECT_EQ(calls[i].start, expected[i].first) << i;
    EXPECT_EQ(calls[i].options, expected[i].second) << i;
    EXPECT_EQ(calls[i].length, 3u);
  }
}

TEST_F(SubjectMatchLoop, AltglobalMovesTheSubject) {
  compile("a*");
  // The same four matches as with global, but each pair counts from the moved start of the
  // subject: "a" is 0-1 here and was 1-2 there.
  script = {{1, {0, 0}}, {VORLO_ERROR_NOMATCH}, {1, {0, 1}},
            {1, {0, 0}}, {VORLO_ERROR_NOMATCH}, {1, {0, 0}}};
  EXPECT_EQ(line("bab\\=altglobal"), " 0: \n 0: a\n 0: \n 0: \n");
  // The retry after an empty match keeps the length, 3 and 3; a step or a match then shortens it,
  // to 2 and to 1. The start offset stays 0 throughout.
  const std::vector<size_t> lengths = {3, 3, 2, 1, 1, 0};
  ASSERT_EQ(calls.size(), lengths.size());
  for (size_t i = 0; i < calls.size(); i++) {
    EXPECT_EQ(calls[i].length, lengths[i]) << i;
    EXPECT_EQ(calls[i].start, 0u);
  }
}

TEST_F(SubjectMatchLoop, GlobalStepsOverCrlfAndUtf8Characters) {
  compile("(*CRLF)x?");
  // After the failed retry at 0 the step must pass both characters of the line ending. A start of
  // 1 would lie between them.
  script = {{1, {0, 0}}, {VORLO_ERROR_NOMATCH}, {1, {2, 2}}};
  EXPECT_EQ(line("\\r\\n\\=global"), " 0: \n 0: \n");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].start, 2u);

  compile("x?", VORLO_UTF);
  // The first half left three calls behind, and the checks below index from the start.
  calls.clear();
  // U+00E9 is two bytes in UTF-8, so one character forward is offset 2; offset 1 would be inside
  // it.
  script = {{1, {0, 0}}, {VORLO_ERROR_NOMATCH}, {1, {2, 2}}};
  EXPECT_EQ(line("\\x{e9}\\=global"), " 0: \n 0: \n");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2].start, 2u);
}

TEST_F(SubjectMatchLoop, RepeatedResultEndsTheLoop) {
  compile("a");
  // The second call starts at 1, yet the script gives 0-1 again. A loop that trusted this would
  // never advance, so it stops after printing the repeated match.
  script = {{1, {0, 1}}, {1, {0, 1}}};
  EXPECT_EQ(line("aa\\=global"),
            " 0: a\n** VORLO error: global repeat returned the same string as previous\n"
            "** Global loop abandoned\n 0: a\n");
}

TEST_F(SubjectMatchLoop, UsedTextStartcharAndMark) {
  compile("(?<=a)b");
  // leftchar 0 lies one before the match, so the text is shown from there with a < under the extra
  // character. In the next script rightchar 3 lies one past the match and gives a >. When both
  // agree with the match there is no marker line.
  script = {{1, {1, 2}, 1, 0, 2}};
  EXPECT_EQ(line("ab\\=allusedtext"), " 0: ab\n    < \n");
  script = {{1, {1, 2}, 1, 1, 3}};
  EXPECT_EQ(line("abc\\=allusedtext"), " 0: bc\n     >\n");
  script = {{1, {1, 2}, 1, 1, 2}};
  EXPECT_EQ(line("ab\\=allusedtext"), " 0: b\n");

  compile("a\\Kb");
  // startchar 0 is before the match start of 1, as \K makes it, so the text is shown from 0 with a
  // ^ under the skipped part.
  script = {{1, {1, 2}, 0}};
  EXPECT_EQ(line("ab\\=startchar"), " 0: ab\n    ^\n");

  compile("(*MARK:M)a");
  script = {{1, {0, 1}, 0, 0, 1, "M"}};
  EXPECT_EQ(line("a\\=mark"), " 0: a\nMK: M\n");
  script = {{VORLO_ERROR_NOMATCH, {}, 0, 0, 0, "M"}};
  EXPECT_EQ(line("b\\=mark"), "No match, mark = M\n");
  script = {{VORLO_ERROR_NOMATCH, {}, 0, 0, 0, "M"}};
  EXPECT_EQ(line("b"), "No match\n");
}

TEST_F(SubjectMatchLoop, PartialMatches) {
  compile("abcd");
  script = {{VORLO_ERROR_PARTIAL, {1, 4}}};
  EXPECT_EQ(line("xabc\\=ps"), "Partial match: abc\n");
  // The marker line is indented by the 24 characters of "Partial match, mark=MK: ", so the < falls
  // under the x that was only looked at.
  script = {{VORLO_ERROR_PARTIAL, {1, 4}, 1, 0, 4, "MK"}};
  EXPECT_EQ(line("xabc\\=ps,allusedtext,mark"),
            "Partial match, mark=MK: xabc\n                        <\n");
  // A partial match has to reach the end of the subject. The text is shown up to that end whatever
  // the pair says, and the wrong end, 3 against 4, is reported after it.
  script = {{VORLO_ERROR_PARTIAL, {1, 3}}};
  EXPECT_EQ(line("xabc\\=ps"),
            "Partial match: abc\n** ovector[1] is not equal to the subject length: 3 != 4\n");
  script = {{VORLO_ERROR_PARTIAL, {1, 4}}};
  EXPECT_EQ(line("xabc\\=ps,ovector=2,allvector"),
            "Partial match: abc\n 0: 1 4\n 1: <unchanged>\n");
}

TEST_F(SubjectMatchLoop, ErrorLines) {
  compile("a");
  script = {{VORLO_ERROR_MATCHLIMIT}};
  EXPECT_EQ(line("a"), "Failed: error -47: the match limit was reached\n");
  // This code has a line form of its own, without "Failed:".
  script = {{-36}};
  EXPECT_EQ(line("a"), "Error -36 (bad UTF-8 offset)\n");
  // The offset in the message comes from startchar. The wording between is the library's, so only
  // the first 18 and last 13 characters are compared.
  script = {{-3, {}, 5}};
  std::string out = line("a");
  EXPECT_EQ(out.substr(0, 18), "Failed: error -3: ");
  EXPECT_EQ(out.substr(out.size() - 13), " at offset 5\n");
  script = {{VORLO_ERROR_NOMATCH}};
  EXPECT_EQ(line("b\\=ovector=2,allvector"), "No match\n 0: <unchanged>\n 1: <unchanged>\n");
}

// Heap: 64, 32 and 16 succeed, and 16 is below the threshold of 20. Match:
// 64, 32, 16, 8 succeed, 4 fails, 6 and 5 succeed. Depth is never short.
TEST_F(SubjectMatchLoop, LimitSearch) {
  compile("abc");
  scripted_result r{1, {0, 3}};
  r.needed_match_limit = 5;
  script = {r};
  EXPECT_EQ(line("abc\\=find_limits"),
            "Minimum heap limit = 0\nMinimum match limit = 5\nMinimum depth limit = 1\n"
            " 0: abc\n");
  // Calls 0 to 2 are the heap search. After 8 succeeds and 4 fails, the middle is 6, then 5, and 5
  // is the smallest left.
  std::vector<uint32_t> match_limits;
  for (size_t i = 3; i < 10; i++) match_limits.push_back(calls[i].match_limit);
  EXPECT_EQ(match_limits, (std::vector<uint32_t>{64, 32, 16, 8, 4, 6, 5}));

  // Now 64 is too small, so the search doubles to 128, which succeeds, and then tries the middle,
  // 96.
  r.needed_match_limit = 100;
  script = {r};
  calls.clear();
  line("abc\\=find_limits");
  EXPECT_EQ(calls[3].match_limit, 64u);
  EXPECT_EQ(calls[4].match_limit, 128u);
  EXPECT_EQ(calls[5].match_limit, 96u);
}

TEST_F(SubjectMatchLoop, CalloutDisplay) {
  compile("ab(?C1)c(?C\"xy\")d");
  // Offset 7 is the "c" after (?C1). For the string callout, 11 is its opening quote and 16 the
  // "d" after it.
  scripted_callout first{1, 0, 2, 7, 1};
  scripted_callout second{1, 0, 3, 7, 1};
  scripted_callout string{0, 0, 3, 16, 1};
  string.string = "\"xy\"";
  string.string_offset = 11;
  // The subject line is printed for the first numbered callout and not for the second; the string
  // callout prints it again below its own line.
  script = {{1, {0, 4}, 0, 0, 0, nullptr, {first, second, string}}};
  EXPECT_EQ(line("abcd"),
            "--->abcd\n"
            "  1 ^ ^      c\n"
            "  1 ^  ^     c\n"
            "Callout (11): \"xy\"\n"
            "--->abcd\n"
            "    ^  ^     d\n"
            " 0: abcd\n");

  // "+120" leaves no room for the pointer line beside it, so that goes on a line of its own. Match
  // start and position are both 1, which gives a single ^, and an item length of 0 gives "End of
  // pattern".
  scripted_callout automatic{255, 1, 1, 120, 0};
  automatic.mark = "M";
  script = {{1, {1, 2}, 1, 0, 0, nullptr, {automatic}}};
  EXPECT_EQ(line("xa"), "--->xa\n+120 \n     ^     End of pattern\nLatest Mark: M\n 0: a\n");
}

TEST_F(SubjectMatchLoop, CalloutModifiers) {
  compile("(a)(?C2)b");
  scripted_callout c{2, 0, 1, 8, 1};
  c.offsets = {0, 1, 0, 1};
  // This flag is what callout_extra shows as "New match attempt".
  c.flags = 1;
  script = {{1, {0, 2}, 0, 0, 0, nullptr, {c}}};
  EXPECT_EQ(line("ab\\=callout_capture,callout_extra"),
            "New match attempt\nCallout 2: last capture = 1\n 1: a\n--->ab\n    ^^     b\n"
            " 0: ab\n");
  script = {{1, {0, 2}, 0, 0, 0, nullptr, {c}}};
  EXPECT_EQ(line("ab\\=callout_no_where,callout_data=7"), "Callout data = 7\n 0: ab\n");
  // Callout 2 is delivered twice, to give callout_error=2:2 a second arrival to act on. The
  // negative answer becomes the result of the match.
  script = {{1, {0, 2}, 0, 0, 0, nullptr, {c, c}}};
  EXPECT_EQ(line("ab\\=callout_no_where,callout_error=2:2"),
            "Failed: error -37: a callout asked for the match to be abandoned\n");
  // An error text printed before must not have replaced the pattern text.
  c.flags = 0;
  script = {{1, {0, 2}, 0, 0, 0, nullptr, {c}}};
  EXPECT_EQ(line("ab"), "--->ab\n  2 ^^     b\n 0: ab\n");
  script = {{1, {0, 2}, 0, 0, 0, nullptr, {c}}};
  EXPECT_EQ(line("ab\\=callout_none"), " 0: ab\n");
}

TEST_F(SubjectMatchLoop, SubstringsInFixedOrder) {
  compile("(?<n>a)(b)?");
  script = {{2, {0, 1, 0, 1}}};
  // The output does not follow the order of the modifiers: copies come first, then gets, then the
  // list, and within copies and gets numbers come before names. A failure, such as the unset group
  // 2 or the unknown name x, does not stop the ones after it.
  EXPECT_EQ(line("a\\=getall,get=n,copy=2,copy=1,copy=n,get=1,copy=x"),
            " 0: a\n 1: a\n"
            "Copy substring 2 failed (-55): the requested value is not set\n"
            " 1C a (1)\n"
            "  C a (1) n (group 1)\n"
            "Number not found for group 'x'\n"
            "Copy substring 'x' failed (-39): the capture group does not exist\n"
            " 1G a (1)\n"
            "  G a (1) n (group 1)\n"
            " 0L a\n 1L a\n");
}

}  // namespace
