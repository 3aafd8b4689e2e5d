// Patterns that are one item or one repeat of it (\pL, \w+, a{2,3}?), and
// patterns that are a literal, are matched without the interpreter: by the search loop on a
// pattern's first call, and by a shorter path of their own once the pattern's plan is built. Each
// row must give the interpreter's result on both calls: the same text, start, inspected range and
// match data as with no_start_optimize (which leaves such patterns to the interpreter), in every
// width, and the expected text (8-bit units) in width 8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;
using match_test::run;

struct one_item_row {
  const char* pattern;
  uint32_t compile_options;
  const char* subject;
  uint32_t match_options;
  size_t start_offset;
  const char* expected;
  bool all_widths = true;  // false: the subject is not valid UTF-8
};

const one_item_row rows[] = {
    // Single items and repeats, greedy, lazy and possessive
    {"\\pL", 0, "12ab", 0, 0, "0:2-3"},
    {"\\w+", 0, "  foo bar", 0, 0, "0:2-5"},
    {"a{2,3}?", 0, "aaaa", 0, 0, "0:0-2"},
    {"a{2,3}", 0, "a aaaa", 0, 0, "0:2-5"},
    {"[a-c]++", 0, "zzabcabz", 0, 0, "0:2-7"},
    {"[^a-c]", 0, "ab-cd", 0, 0, "0:2-3"},
    {"\\d{3,}", 0, "12 3456", 0, 0, "0:3-7"},
    {"\\d{3}", 0, "1 12 12", 0, 0, "nomatch"},
    // Repeats that can be empty
    {"x*", 0, "abc", 0, 0, "0:0-0"},
    {"x*?", 0, "xx", 0, 0, "0:0-0"},
    {"x*", 0, "ab", VORLO_NOTEMPTY_ATSTART, 0, "0:1-1"},
    {"x*", 0, "ab", VORLO_NOTEMPTY, 0, "nomatch"},
    {"x*", 0, "abx", VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED, 2, "0:2-3"},
    // Caseless items, UTF characters
    {"k+", VORLO_CASELESS, "xKkK", 0, 0, "0:1-4"},
    {"k+", VORLO_CASELESS | VORLO_UTF, "Kk\xE2\x84\xAA", 0, 0, "0:0-5"},
    {"\\p{L}{2,3}", VORLO_UTF,
     "\xC3\xA9"
     "1a\xC3\xA9xyz",
     0, 0, "0:3-7"},
    {"\\p{Lu}{2,3}?", VORLO_UTF, "1\xCE\xA3\xCE\xA3\xCE\xA3", 0, 0, "0:1-5"},
    {"\\w+", VORLO_UTF | VORLO_UCP, "--\xC3\xA9t\xC3\xA9!", 0, 0, "0:2-7"},
    // Dot and newlines
    {".", 0, "\n\na", 0, 0, "0:2-3"},
    {"(*CRLF).+", 0, "ab\r\ncd", 0, 0, "0:0-2"},
    {"(*CRLF).+", 0, "a\rb", 0, 0, "0:0-3"},
    {"(*CRLF).", 0, "\r\nx", 0, 2, "0:2-3"},
    // Call options, start offsets, offset limit, first line
    {"\\w+", 0, "ab cd", VORLO_ENDANCHORED, 0, "0:3-5"},
    {"\\w+", 0, " ab", VORLO_ANCHORED, 0, "nomatch"},
    {"\\w+", 0, "ab cd", 0, 1, "0:1-2"},
    {"\\w+", 0, "ab cd", 0, 5, "nomatch"},
    {"\\d+", VORLO_FIRSTLINE, "ab\n12", 0, 0, "nomatch"},
    {"\\d+", VORLO_FIRSTLINE, "a1\n12", 0, 0, "0:1-2"},
    {"\\d+", VORLO_UTF, "ab", VORLO_PARTIAL_HARD, 0, "nomatch"},
    {"\\d+", 0, "ab12", VORLO_PARTIAL_HARD, 0, "partial 2-4"},
    // Patterns that are a literal and nothing else
    {"Sherlock Holmes", 0, "a Sherlock Holmes", 0, 0, "0:2-17"},
    {"holmes", VORLO_CASELESS, "x HOLMES", 0, 0, "0:2-8"},
    {"ab", 0, "xxab", 0, 3, "nomatch"},
    {"ab", 0, "abab", VORLO_ENDANCHORED, 0, "0:2-4"},
    {"abc", 0, "ab", 0, 0, "nomatch"},
    {"ab", VORLO_UTF,
     "\xC3\xA9"
     "ab",
     0, 0, "0:2-4"},
    // Invalid UTF in the subject
    {"\\pL+", VORLO_UTF | VORLO_MATCH_INVALID_UTF,
     "1a\xFF"
     "bc",
     0, 0, "0:1-2", false},
    {"\\pL+", VORLO_UTF | VORLO_MATCH_INVALID_UTF, "\xFF\xC3\xA9", 0, 0, "0:1-3", false},
};

// The outcome of the first call and of a second one on the same pattern and
// match data, which a plan built by the first serves.
template <typename CU, typename Code, typename MD, typename MC>
std::vector<outcome> first_and_second(const request& rq, int width) {
  using A = match_test::width_api<CU, Code, MD, MC>;
  bool utf = (rq.compile_options & VORLO_UTF) != 0;
  std::vector<uint32_t> p32 = match_test::to_units(rq.pattern, utf, width);
  std::vector<uint32_t> s32 = match_test::to_units(rq.subject, utf, width);
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  int err = 0;
  size_t off = 0;
  Code* code = A::compile(p.data(), p.size(), rq.compile_options, &err, &off);
  if (code == nullptr) return {};
  MD* md = A::md_pattern(code);
  std::vector<outcome> out;
  for (int call = 0; call < 2; call++) {
    outcome o;
    o.rc = A::match(code, s.data(), s.size(), rq.start_offset, rq.match_options, md, nullptr);
    size_t* ov = A::ovector(md);
    o.text = o.rc > 0 ? std::to_string(ov[0]) + "-" + std::to_string(ov[1])
                      : "rc " + std::to_string(o.rc);
    o.startchar = A::startchar(md);
    o.leftchar = md->match_data_leftchar;
    o.rightchar = md->match_data_rightchar;
    if (A::mark(md) != nullptr) o.mark = "set";
    out.push_back(o);
  }
  A::free_md(md);
  A::free_code(code);
  return out;
}

std::vector<outcome> first_and_second(const request& rq, int width) {
  if (width == 16)
    return first_and_second<uint16_t, vorlo_code_16, vorlo_match_data_16, vorlo_match_context_16>(
        rq, 16);
  if (width == 32)
    return first_and_second<uint32_t, vorlo_code_32, vorlo_match_data_32, vorlo_match_context_32>(
        rq, 32);
  return first_and_second<uint8_t, vorlo_code_8, vorlo_match_data_8, vorlo_match_context_8>(rq, 8);
}

std::string describe(const one_item_row& r, int width, uint32_t extra) {
  return "width " + std::to_string(width) + " extra options " + std::to_string(extra) + " /" +
         r.pattern + "/ on \"" + r.subject + "\"";
}

TEST(MatchOneItem, RowsAgreeWithTheInterpreter) {
  for (int width : {8, 16, 32})
    for (uint32_t possess : {0u, static_cast<uint32_t>(VORLO_NO_AUTO_POSSESS)})
      for (const one_item_row& r : rows) {
        if (!r.all_widths && width != 8) continue;
        request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = r.compile_options | possess;
        rq.match_options = r.match_options;
        rq.start_offset = r.start_offset;
        outcome fast = run(rq, width);
        rq.compile_options |= VORLO_NO_START_OPTIMIZE;
        outcome slow = run(rq, width);
        EXPECT_EQ(fast.text, slow.text) << describe(r, width, possess);
        if (fast.rc > 0) {
          EXPECT_EQ(fast.startchar, slow.startchar) << describe(r, width, possess);
          EXPECT_EQ(fast.leftchar, slow.leftchar) << describe(r, width, possess);
          EXPECT_EQ(fast.rightchar, slow.rightchar) << describe(r, width, possess);
        }
        if (width == 8) {
          EXPECT_EQ(fast.text, r.expected) << describe(r, width, possess);
        }
        // Both calls on one pattern object, with and without the optimisations.
        std::vector<outcome> twice = first_and_second(rq, width);
        rq.compile_options &= ~static_cast<uint32_t>(VORLO_NO_START_OPTIMIZE);
        std::vector<outcome> twice_fast = first_and_second(rq, width);
        ASSERT_EQ(twice.size(), 2u);
        ASSERT_EQ(twice_fast.size(), 2u);
        for (int call = 0; call < 2; call++) {
          const outcome& a = twice_fast[call];
          const outcome& b = twice[call];
          std::string where = describe(r, width, possess) + " call " + std::to_string(call + 1);
          EXPECT_EQ(a.text, b.text) << where;
          EXPECT_EQ(a.startchar, b.startchar) << where;
          EXPECT_EQ(a.leftchar, b.leftchar) << where;
          EXPECT_EQ(a.rightchar, b.rightchar) << where;
          EXPECT_EQ(a.mark, b.mark) << where;
        }
      }
}

// Small limits leave the attempts to the interpreter, which counts them: a
// search that needs more steps than the limit fails the same way.
TEST(MatchOneItem, LimitsStillApply) {
  struct limit_row {
    const char* pattern;
    const char* subject;
    uint32_t match_limit, depth_limit;
    const char* expected;
  };
  const limit_row limit_rows[] = {
      {"\\d{3}", "12 12 12 12 123", 3, 0, "error -47"},
      {"\\d{3}", "12 12 123", 100, 0, "0:6-9"},
      {"\\d+?", "ab1", 0, 1, "error -53"},
      {"\\d+?", "ab1", 0, 2, "0:2-3"},
  };
  for (int width : {8, 16, 32})
    for (const limit_row& r : limit_rows)
      for (uint32_t extra : {0u, static_cast<uint32_t>(VORLO_NO_START_OPTIMIZE)}) {
        request rq;
        rq.pattern = r.pattern;
        rq.subject = r.subject;
        rq.compile_options = extra;
        rq.match_limit = r.match_limit;
        rq.depth_limit = r.depth_limit;
        EXPECT_EQ(run(rq, width).text, r.expected)
            << "width " << width << " /" << r.pattern << "/ limits " << r.match_limit << " "
            << r.depth_limit << (extra ? " no_start_optimize" : "");
      }
}

struct block_counter {
  int blocks = 0;
  static void* alloc(size_t n, void* data) {
    static_cast<block_counter*>(data)->blocks++;
    return malloc(n);
  }
  static void release(void* p, void*) { free(p); }
};

// The frame block is taken exactly when the interpreter would take it: at
// the first attempt, and not when no start passes the start checks. The
// first subject of each pattern is searched before its plan is built, the
// others after.
TEST(MatchOneItem, FrameBlockAsTheInterpreterTakesIt) {
  struct block_row {
    const char* subject;
    int blocks;
  };
  struct pattern_rows {
    const char* pattern;
    block_row subjects[4];
  };
  const pattern_rows table[] = {
      {"\\d+", {{"abc", 0}, {"ab1", 1}, {"", 0}, {"abc", 0}}},
      {"ab", {{"xx", 0}, {"xab", 1}, {"", 0}, {"xa", 0}}},
  };
  block_counter counter;
  vorlo_general_context_8* gc =
      vorlo_general_context_create_8(block_counter::alloc, block_counter::release, &counter);
  ASSERT_NE(gc, nullptr);
  for (const pattern_rows& t : table) {
    int err = 0;
    size_t off = 0;
    vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(t.pattern),
                                         VORLO_ZERO_TERMINATED, 0, &err, &off, nullptr);
    ASSERT_NE(code, nullptr);
    for (const block_row& r : t.subjects) {
      vorlo_match_data_8* md = vorlo_match_data_create_8(1, gc);
      ASSERT_NE(md, nullptr);
      int before = counter.blocks;
      vorlo_match_8(code, reinterpret_cast<const uint8_t*>(r.subject), VORLO_ZERO_TERMINATED, 0, 0,
                    md, nullptr);
      EXPECT_EQ(counter.blocks - before, r.blocks) << t.pattern << " on " << r.subject;
      vorlo_match_data_free_8(md);
    }
    vorlo_code_free_8(code);
  }
  vorlo_general_context_free_8(gc);
}

}  // namespace
