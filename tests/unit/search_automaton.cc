// The automaton search behind vorlo_match (automaton/pike_search.h): with the
// hand-over allowance at 0 every search of a pattern it can answer goes
// through it, and each answer (result, offsets, groups, start character,
// inspected range, mark) must be the backtracking matcher's, in all widths.
// Also: which patterns it takes, that it answers where the matcher alone
// runs out of steps, and its memory bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "automaton/pike_search.h"
#include "core/layouts.h"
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
    // A counted repeat that fails inside its minimum: the matcher does not
    // count what it read there as inspected.
    {"a{3}b|", "aab"},
    {"[^x]{4}y|z", "abcx"},
    {"(?:a{2,}|b)c|", "ab"},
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
    // A repeat's minimum that is not reached records nothing it read.
    {"a{3}b|a", "aac"},
    {"(?:a{5}x)?", "aaab"},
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

// The automaton's memory (its workspace and the lazy DFA's cache, kept with
// the pattern from one call to the next) comes from the pattern's allocator
// and counts against the heap limit of the call that grows it: with a small
// limit it never holds more, and where it runs out the backtracking matcher
// answers alone, with its own answer.
struct counting {
  size_t now = 0, peak = 0, calls = 0;
  std::map<void*, size_t> blocks;
};

void* counted_malloc(size_t n, void* data) {
  auto* c = static_cast<counting*>(data);
  void* p = std::malloc(n);
  if (p == nullptr) return nullptr;
  c->blocks[p] = n;
  c->now += n;
  c->calls++;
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

vorlo_code_8* compile_with(const std::string& pattern, vorlo_general_context_8* gc,
                           uint32_t options = 0) {
  int error = 0;
  size_t offset = 0;
  vorlo_compile_context_8* cc = vorlo_compile_context_create_8(gc);
  vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<vorlo_sptr_8>(pattern.data()),
                                       pattern.size(), options, &error, &offset, cc);
  vorlo_compile_context_free_8(cc);
  return code;
}

std::string answer_of(int rc, vorlo_match_data_8* md) {
  std::string a = std::to_string(rc);
  const size_t* ov = vorlo_get_ovector_pointer_8(md);
  for (int i = 0; i < rc; i++)
    a += " " + (ov[2 * i] == VORLO_UNSET ? std::string("unset")
                                         : std::to_string(ov[2 * i]) + "-" +
                                               std::to_string(ov[2 * i + 1]));
  if (rc >= 0)
    a += " start=" + std::to_string(vorlo_get_startchar_8(md)) + " left=" +
         std::to_string(md->match_data_leftchar) + " right=" +
         std::to_string(md->match_data_rightchar);
  return a;
}

TEST(SearchAutomaton, MemoryStaysWithinTheHeapLimit) {
  // Thirty optional copies of a group with four alternatives: the state
  // sets grow with the pattern.
  const std::string pattern = "(?:a|b|c|d){0,30}x";
  std::string subject;
  for (int i = 0; i < 200; i++) subject += "abcd"[i % 4];
  subject += "x";
  for (uint32_t kib : {1u, 2u, 4u, 8u, 16u, 64u, 1024u}) {
    std::string answers[2];
    size_t peaks[2] = {0, 0};
    for (int way = 0; way < 2; way++) {
      allowance a(way == 0 ? UINT32_MAX : 0);
      counting c;
      vorlo_general_context_8* gc = vorlo_general_context_create_8(counted_malloc, counted_free, &c);
      vorlo_code_8* code = compile_with(pattern, gc);
      ASSERT_NE(code, nullptr);
      vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, gc);
      vorlo_match_context_8* mc = vorlo_match_context_create_8(gc);
      vorlo_set_heap_limit_8(mc, kib);
      size_t base = c.now;
      c.peak = c.now;
      // The second search starts from what the first one kept.
      for (int round = 0; round < 2; round++) {
        int rc = vorlo_match_8(code, reinterpret_cast<vorlo_sptr_8>(subject.data()),
                               subject.size(), 0, 0, md, mc);
        std::string got = answer_of(rc, md);
        if (round == 0) answers[way] = got;
        EXPECT_EQ(got, answers[way]) << kib << " KiB, search " << round;
      }
      peaks[way] = c.peak - base;
      vorlo_match_context_free_8(mc);
      vorlo_match_data_free_8(md);
      vorlo_code_free_8(code);
      vorlo_general_context_free_8(gc);
      EXPECT_EQ(c.now, 0u);
    }
    EXPECT_EQ(answers[1], answers[0]) << kib << " KiB";
    // The matcher's own frames may pass the limit by the block being grown;
    // the automaton adds nothing beyond the limit.
    EXPECT_LE(peaks[1], std::max(peaks[0], size_t{kib} * 1024)) << kib << " KiB";
  }
}

// The cache the lazy DFA builds is kept with the pattern: a later search
// over the same text takes no new memory; one whose heap limit is below
// what is kept starts afresh within its own limit.
TEST(SearchAutomaton, CacheKeptBetweenCallsWithinEachLimit) {
  allowance a(0);
  std::string subject;
  for (int i = 0; i < 300; i++) subject += "abcd"[i % 4];
  subject += "x";
  counting c;
  vorlo_general_context_8* gc = vorlo_general_context_create_8(counted_malloc, counted_free, &c);
  vorlo_code_8* code = compile_with("(?:a|b|c|d){0,40}x", gc);
  ASSERT_NE(code, nullptr);
  vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, gc);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(gc);
  auto search = [&] {
    return answer_of(vorlo_match_8(code, reinterpret_cast<vorlo_sptr_8>(subject.data()),
                                   subject.size(), 0, 0, md, mc),
                     md);
  };
  const std::string expected = "1 260-301 start=260 left=260 right=301";
  const size_t before = c.now;
  EXPECT_EQ(search(), expected);
  const size_t kept = c.now - before;
  EXPECT_GT(kept, 16u * 1024);
  const size_t calls = c.calls;
  EXPECT_EQ(search(), expected);
  EXPECT_EQ(c.calls, calls);
  EXPECT_EQ(c.now - before, kept);
  // A limit below what is kept.
  const uint32_t kib = static_cast<uint32_t>(kept / 1024 / 2);
  vorlo_set_heap_limit_8(mc, kib);
  EXPECT_EQ(search(), expected);
  EXPECT_LE(c.now - before, size_t{kib} * 1024);
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
  vorlo_general_context_free_8(gc);
  EXPECT_EQ(c.now, 0u);
}

// A pattern whose DFA has thousands of states, over a subject that meets
// them: a small heap limit keeps its cache small, so that it is emptied
// again and again and the search goes on by the state-set simulation; the
// answers stay the matcher's.
TEST(SearchAutomaton, ThrashingCacheFallsBackToTheSimulation) {
  std::string subject;
  uint32_t x = 7;
  for (int i = 0; i < 3000; i++) {
    x = x * 1103515245u + 12345u;
    subject += (x >> 16) & 1 ? 'a' : 'b';
  }
  subject[subject.size() - 12] = 'a';  // the one place a match can end at the x
  subject += "x";
  for (const char* pattern : {"[ab]*a[ab]{11}x", "([ab]*)a([ab]{11})x"}) {
    for (uint32_t kib : {24u, 48u, 96u}) {
      std::string answers[2];
      for (int way = 0; way < 2; way++) {
        allowance a(way == 0 ? UINT32_MAX : 0);
        vorlo_code_8* code = compile_with(pattern, nullptr);
        ASSERT_NE(code, nullptr);
        vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, nullptr);
        vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
        vorlo_set_heap_limit_8(mc, kib);
        for (size_t from : {size_t{0}, size_t{1500}})
          answers[way] += answer_of(vorlo_match_8(code, reinterpret_cast<vorlo_sptr_8>(subject.data()),
                                                  subject.size(), from, 0, md, mc),
                                    md) +
                          "; ";
        vorlo_match_context_free_8(mc);
        vorlo_match_data_free_8(md);
        vorlo_code_free_8(code);
      }
      EXPECT_EQ(answers[1], answers[0]) << pattern << " " << kib << " KiB";
      EXPECT_NE(answers[0][0], '-') << answers[0];  // a match
    }
  }
}

// Every answer of a //g iteration over the subject, one line per match.
std::vector<std::string> iterate(vorlo_code_8* code, const std::string& subject,
                                 vorlo_match_context_8* mc) {
  std::vector<std::string> out;
  vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, nullptr);
  size_t pos = 0;
  uint32_t options = 0;
  while (pos <= subject.size()) {
    int rc = vorlo_match_8(code, reinterpret_cast<vorlo_sptr_8>(subject.data()), subject.size(),
                           pos, options, md, mc);
    if (rc == VORLO_ERROR_NOMATCH && options != 0) {
      options = 0;
      pos++;
      continue;
    }
    out.push_back(answer_of(rc, md));
    if (rc < 0) break;
    const size_t* ov = vorlo_get_ovector_pointer_8(md);
    options = ov[1] == ov[0] ? VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED : 0;
    pos = ov[1];
  }
  vorlo_match_data_free_8(md);
  return out;
}

// Searches whose attempts backtrack a few steps per unit go to the lazy DFA
// under the default rule, and the pattern's later searches start there: each
// answer of an iteration over a text is the matcher's alone (a match limit
// below the default keeps the automaton out).
struct iteration_case {
  const char* pattern;
  uint32_t options;
  std::string subject;
};

std::vector<iteration_case> iteration_cases() {
  std::string words;
  for (int i = 0; i < 400; i++) {
    words += "abcdefghijklmnop"[i % 16];
    words += (i % 7 == 0) ? " " : (i % 23 == 0) ? "9 " : "xyz";
  }
  std::string lines;
  for (int i = 0; i < 60; i++) lines += "Genesis " + std::to_string(i) + ":" + std::to_string(i * 3) + " and some words\n";
  // Many words before the only numbers: the DFA's window of group starts
  // slides far between matches.
  std::string long_words;
  for (int i = 0; i < 3000; i++) long_words += std::string("abcdefg").substr(0, 1 + i % 7) + " ";
  long_words += "tail 42 x 7";
  return {
      {"([a-z]+) ([0-9]+)", 0, long_words},
      {"[a-z]+[0-9]", 0, words},
      {"([a-z]+)([0-9])", 0, words},
      {"(\\pL+)\\s+(\\d+)(?::(\\d+))?", VORLO_UTF | VORLO_UCP, lines},
      {"Gen(?:\\s*.+\\s*){0,3}words", 0, lines},
      {"(?:x|y|z|[a-p]){2,}[0-9]|q", 0, words},
  };
}

TEST(SearchAutomaton, DefaultRuleGivesTheMatchersAnswers) {
  for (const iteration_case& k : iteration_cases()) {
    vorlo_code_8* code = compile_with(k.pattern, nullptr, k.options);
    ASSERT_NE(code, nullptr) << k.pattern;
    vorlo_match_context_8* alone = vorlo_match_context_create_8(nullptr);
    vorlo_set_match_limit_8(alone, 9999999);
    const std::vector<std::string> expected = iterate(code, k.subject, alone);
    EXPECT_GE(expected.size(), 2u) << k.pattern;
    // Twice: the second iteration starts with the hint the first one left.
    for (int round = 0; round < 2; round++)
      EXPECT_EQ(iterate(code, k.subject, nullptr), expected) << k.pattern << " round " << round;
    vorlo_match_context_free_8(alone);
    vorlo_code_free_8(code);
  }
}

// A pattern shared by threads: each call takes the kept cache for itself or
// builds its own, so the answers stay the matcher's.
TEST(SearchAutomaton, SharedPatternAcrossThreads) {
  for (const iteration_case& k : iteration_cases()) {
    vorlo_code_8* code = compile_with(k.pattern, nullptr, k.options);
    ASSERT_NE(code, nullptr) << k.pattern;
    vorlo_match_context_8* alone = vorlo_match_context_create_8(nullptr);
    vorlo_set_match_limit_8(alone, 9999999);
    const std::vector<std::string> expected = iterate(code, k.subject, alone);
    vorlo_match_context_free_8(alone);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; t++)
      threads.emplace_back([&] {
        for (int i = 0; i < 8; i++)
          if (iterate(code, k.subject, nullptr) != expected) wrong++;
      });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << k.pattern;
    vorlo_code_free_8(code);
  }
}

}  // namespace
