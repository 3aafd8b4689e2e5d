// The automaton search behind vorlo_match (automaton/pike_search.h): with the
// hand-over allowance at 0 every search of a pattern it can answer goes
// through it, and each answer (result, offsets, groups, start character,
// inspected range, mark) must be the backtracking matcher's, in all widths.
// Also: which patterns it takes, that it answers where the matcher alone
// runs out of steps, and its memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "automaton/pike_search.h"
#include "match/search_handover.h"
#include "match_helpers.h"

namespace {

using match_test::outcome;
using match_test::request;

struct allowance {
  explicit allowance(uint32_t steps) { vorlo::match::set_handover_allowance(steps); }
  ~allowance() { vorlo::match::set_handover_allowance(UINT32_MAX); }
};

std::string describe(const outcome& o) {
  return o.text + " rc=" + std::to_string(o.rc) + " start=" + std::to_string(o.startchar) +
         " left=" + std::to_string(o.leftchar) + " right=" + std::to_string(o.rightchar) +
         " mark=" + o.mark;
}

outcome through(const request& rq, int width, uint32_t steps) {
  allowance a(steps);
  return match_test::run(rq, width);
}

struct row {
  const char* pattern;
  const char* subject;
  uint32_t copts = 0;
  uint32_t mopts = 0;
  size_t offset = 0;
};

const row rows[] = {
    // Priorities: alternatives in order, greedy and lazy repeats.
    {"a|ab", "xabc"},
    {"ab|a", "xabc"},
    {"a*?b", "aaab"},
    {"a+?", "aaa"},
    {"(a|ab)(c|bcd)(d*)", "abcd"},
    {"(a+)(b+)?", "aaab"},
    {"(a*)*", "b"},
    {"(a*)+", "b"},
    {"(a|)*b", "aab"},
    {"(?:a|b)*?c", "ababc"},
    {"x(a|b|)+y", "xaby"},
    {"(a?)??b", "ab"},
    // Counted group repeats and their optional copies.
    {"(a|){2,4}b", "aab"},
    {"(?:a|){0,3}x", "aax"},
    {"(ab|a){1,3}?c", "ababac"},
    {"(?:(a)|b){2}", "ab"},
    {"(?:a{2,3}){2}", "aaaaaaa"},
    {"a{2,}b", "aaab aab ab"},
    {"[a-c]{3}", "xxabcabc"},
    // Possessive runs, written and made by the compiler.
    {"a*+a", "aaa"},
    {"a++b", "aaab"},
    {"\\d++\\.", "12.3"},
    {"a{1,3}+a", "aaaa"},
    {"\\w+\\s", "hello world"},
    // Anchors and boundaries.
    {"^abc", "abc"},
    {"^b", "a\nb", VORLO_MULTILINE},
    {"a$", "a\n"},
    {"a$", "a\na", VORLO_MULTILINE},
    {"\\Aa", "ba"},
    {"a\\z", "aa"},
    {"a\\Z", "aa\n"},
    {"\\bfoo\\b", "a foo b"},
    {"\\Bo\\B", "foo"},
    {"\\w+\\b", "ab cd"},
    {"\\Gab", "abab", 0, 0, 2},
    {"x*", "aaa", 0, 0, 1},
    // Options of the call.
    {"a*", "baaa", 0, VORLO_NOTEMPTY},
    {"a*", "aaa", 0, VORLO_NOTEMPTY_ATSTART},
    {"b*", "abc", 0, VORLO_NOTEMPTY_ATSTART},
    // An empty iteration inside a loop that has just consumed: the loop's
    // exit through it comes before the next character.
    {"(?:|a)*", "aaa", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?:|a)+", "aaa", 0, VORLO_NOTEMPTY_ATSTART},
    {"(?:(?:|a)|b)*c", "aabc"},
    {"a|b", "ab", 0, VORLO_ENDANCHORED},
    {"^a", "a", 0, VORLO_NOTBOL},
    {"a$", "a", 0, VORLO_NOTEOL},
    {"b", "abab", 0, VORLO_ANCHORED},
    {"b", "abab", 0, VORLO_ANCHORED, 1},
    {"ab", "xxab", VORLO_FIRSTLINE},
    {"ab", "x\nab", VORLO_FIRSTLINE},
    // Caseless, UTF and properties.
    {"straSSe", "STRASSE", VORLO_CASELESS},
    {"é+", "aééé", VORLO_UTF},
    {"\\pL+", "12 дом 3", VORLO_UTF},
    {"[^a]", "aé", VORLO_UTF},
    {".", "\xF0\x9F\x98\x80x", VORLO_UTF},
    {"\\X", "e\xCC\x81x", VORLO_UTF},
    {"\\w+", "ÀÉ x", VORLO_UTF | VORLO_UCP},
    {"\\R", "a\r\nb"},
    {"(?i)жук", "ЖУК", VORLO_UTF},
    // Nothing to find.
    {"abc", "abd"},
    {"(a|b)c", ""},
    {"(?:x|y)+z", "xyxyxy"},
};

TEST(SearchAutomaton, AnswersAsTheMatcher) {
  for (const row& r : rows) {
    for (int width : {8, 16, 32}) {
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      rq.compile_options = r.copts;
      rq.match_options = r.mopts;
      rq.start_offset = r.offset;
      outcome ours = through(rq, width, 0);
      outcome matcher = through(rq, width, UINT32_MAX);
      EXPECT_EQ(describe(ours), describe(matcher))
          << "/" << r.pattern << "/ on \"" << r.subject << "\" width " << width;
    }
  }
}

TEST(SearchAutomaton, TakesOnlyTheRegularPart) {
  struct {
    const char* pattern;
    bool taken;
  } cases[] = {
      {"(a|b)*c{2,5}[x-z]+?", true}, {"^\\w+\\b$", true},   {"(a)\\1", false},
      {"(a(?1)?b)", false},          {"(a)(?(1)b|c)", false}, {"a(?C1)b", false},
      {"a(*SKIP)b", false},          {"(*MARK:x)a", false},  {"a\\Kb", false},
      {"a(*ACCEPT)b", false},        {"a(?=b)", false},      {"(?<=a)b", false},
      {"(?>a+)b", false},            {"(?:ab)++", false},    {"a*+b", true},
  };
  for (const auto& c : cases) {
    int error = 0;
    size_t offset = 0;
    vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<vorlo_sptr_8>(c.pattern),
                                         VORLO_ZERO_TERMINATED, 0, &error, &offset, nullptr);
    ASSERT_NE(code, nullptr) << c.pattern;
    bool words = false;
    const auto* h = reinterpret_cast<const vorlo::format::compiled_header*>(code);
    EXPECT_EQ(vorlo::automaton::search_eligible(vorlo::format::code_start<uint8_t>(h), false, words),
              c.taken)
        << c.pattern;
    vorlo_code_free_8(code);
  }
}

// A search that backtracks without end when the matcher runs it alone: the
// automaton answers where the matcher stops at its match limit.
TEST(SearchAutomaton, AnswersWhereTheMatcherRunsOutOfSteps) {
  std::string run(40, 'a');
  request rq;
  rq.pattern = "a*a*a*a*a*a*a*c";
  rq.subject = run + "bc";
  rq.match_limit = 1000000;  // lowered: the matcher alone
  EXPECT_EQ(match_test::run(rq).text, "error -47");
  rq.match_limit = 0;
  EXPECT_EQ(match_test::run(rq).text, "0:41-42");
  // The matching attempt itself is the long one: its end and inspected
  // range come from the automaton.
  rq.pattern = "a*a*a*a*a*a*a*x|a";
  rq.subject = run;
  rq.match_limit = 1000000;
  EXPECT_EQ(match_test::run(rq).text, "error -47");
  rq.match_limit = 0;
  outcome o = match_test::run(rq);
  EXPECT_EQ(o.text, "0:0-1");
  EXPECT_EQ(o.leftchar, 0u);
  EXPECT_EQ(o.rightchar, 40u);
}

// The automaton's memory comes from the match data's allocator and counts
// against the heap limit: with a small limit it never holds more, and where
// it runs out the backtracking matcher answers alone, with its own answer.
struct counting {
  size_t now = 0, peak = 0;
  std::map<void*, size_t> blocks;
};

void* counted_malloc(size_t n, void* data) {
  auto* c = static_cast<counting*>(data);
  void* p = std::malloc(n);
  if (p == nullptr) return nullptr;
  c->blocks[p] = n;
  c->now += n;
  if (c->now > c->peak) c->peak = c->now;
  return p;
}

void counted_free(void* p, void* data) {
  if (p == nullptr) return;
  auto* c = static_cast<counting*>(data);
  c->now -= c->blocks[p];
  c->blocks.erase(p);
  std::free(p);
}

TEST(SearchAutomaton, MemoryStaysWithinTheHeapLimit) {
  // Thirty optional copies of a group with four alternatives: the state
  // sets grow with the pattern.
  const std::string pattern = "(?:a|b|c|d){0,30}x";
  std::string subject;
  for (int i = 0; i < 200; i++) subject += "abcd"[i % 4];
  subject += "x";
  int error = 0;
  size_t offset = 0;
  vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<vorlo_sptr_8>(pattern.data()),
                                       pattern.size(), 0, &error, &offset, nullptr);
  ASSERT_NE(code, nullptr);
  for (uint32_t kib : {1u, 2u, 4u, 8u, 16u, 64u, 1024u}) {
    std::string answers[2];
    size_t peaks[2] = {0, 0};
    for (int way = 0; way < 2; way++) {
      allowance a(way == 0 ? UINT32_MAX : 0);
      counting c;
      vorlo_general_context_8* gc = vorlo_general_context_create_8(counted_malloc, counted_free, &c);
      vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, gc);
      vorlo_match_context_8* mc = vorlo_match_context_create_8(gc);
      vorlo_set_heap_limit_8(mc, kib);
      size_t base = c.now;
      c.peak = c.now;
      int rc = vorlo_match_8(code, reinterpret_cast<vorlo_sptr_8>(subject.data()), subject.size(),
                             0, 0, md, mc);
      answers[way] = std::to_string(rc);
      if (rc > 0) {
        size_t* ov = vorlo_get_ovector_pointer_8(md);
        answers[way] += " " + std::to_string(ov[0]) + "-" + std::to_string(ov[1]);
      }
      peaks[way] = c.peak - base;
      vorlo_match_context_free_8(mc);
      vorlo_match_data_free_8(md);
      vorlo_general_context_free_8(gc);
      EXPECT_EQ(c.now, 0u);
    }
    EXPECT_EQ(answers[1], answers[0]) << kib << " KiB";
    // The matcher's own frames may pass the limit by the block being grown;
    // the automaton adds nothing beyond the limit.
    EXPECT_LE(peaks[1], std::max(peaks[0], size_t{kib} * 1024)) << kib << " KiB";
  }
  vorlo_code_free_8(code);
}

}  // namespace
