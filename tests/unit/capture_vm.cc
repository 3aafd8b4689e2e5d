// The capture VM (automaton/capture_vm.h) against the backtracking matcher's
// own attempt, start by start: for every start of every subject, the two must
// agree on match or not, the end, every group, and the inspected range, in
// all widths, with and without UTF. A table of cases that show each rule,
// then generated patterns and subjects (fixed seed); and the memory bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../fuzz/attempt_diff.h"
#include "match_helpers.h"

namespace {

using attempt_diff::outcome;

// Compiles the pattern (written as UTF-8, converted to the width as the
// match tests do) and compares the two attempts at every start.
template <typename CU, typename Code>
outcome compare_width(Code* (*compile)(const CU*, size_t, uint32_t, int*, size_t*, void*),
                      void (*code_free)(Code*), const std::string& pattern,
                      const std::string& subject, uint32_t copts, uint32_t mopts,
                      size_t vm_bytes = SIZE_MAX) {
  const bool utf = (copts & VORLO_UTF) != 0;
  std::vector<uint32_t> p32 = match_test::to_units(pattern, utf, sizeof(CU) * 8);
  std::vector<uint32_t> s32 = match_test::to_units(subject, utf, sizeof(CU) * 8);
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  const size_t length = s.size();
  s.push_back(0);  // a subject is never null, not even an empty one
  int err = 0;
  size_t erroff = 0;
  Code* code = compile(p.data(), p.size(), copts, &err, &erroff, nullptr);
  if (code == nullptr) return outcome{};
  outcome out = attempt_diff::compare<CU>(
      reinterpret_cast<const vorlo::format::compiled_header*>(code), s.data(), length, mopts,
      vm_bytes);
  code_free(code);
  return out;
}

outcome compare(int width, const std::string& pattern, const std::string& subject,
                uint32_t copts = 0, uint32_t mopts = 0, size_t vm_bytes = SIZE_MAX) {
  if (width == 8)
    return compare_width<uint8_t, vorlo_code_8>(
        [](const uint8_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
          return vorlo_compile_8(p, n, o, e, off, nullptr);
        },
        vorlo_code_free_8, pattern, subject, copts, mopts, vm_bytes);
  if (width == 16)
    return compare_width<uint16_t, vorlo_code_16>(
        [](const uint16_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
          return vorlo_compile_16(p, n, o, e, off, nullptr);
        },
        vorlo_code_free_16, pattern, subject, copts, mopts, vm_bytes);
  return compare_width<uint32_t, vorlo_code_32>(
      [](const uint32_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_32(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_32, pattern, subject, copts, mopts, vm_bytes);
}

struct row {
  const char* pattern;
  const char* subject;
  uint32_t copts = 0;
  uint32_t mopts = 0;
};

const row rows[] = {
    // Groups take the value of their last iteration; priorities decide
    // which path sets them.
    {"(a|ab)(c|bcd)(d*)", "abcd"},
    {"(a+)(b+)?", "aaab"},
    {"(a|b)*", "abba"},
    {"(a|b)*?b", "aab"},
    {"((a)|(b))+", "ab"},
    {"(a*)*", "b"},
    {"(a*)+", "aab"},
    {"(a|)*b", "aab"},
    {"x(a|b|)+y", "xaby"},
    {"(a?)??b", "ab"},
    {"(.*)(.*)", "abc"},
    {"(.*?)(b+)(.*)", "aabbbc"},
    // A repeat that takes no iteration unsets its group when the group is
    // the whole repeated item of fixed length; not otherwise.
    {"(?:(a)?b)+", "abb"},
    {"(?:(a)|b)+", "ab"},
    {"(?:(a)??b)+", "abb"},
    {"(?:(ab)?c)+", "abcc"},
    {"(?:(a+)?b)+", "abb"},
    {"(?:x(a)?)+", "xax"},
    // Counted group repeats and their optional copies.
    {"(a|){2,4}b", "aab"},
    {"(a){0,3}", "aa"},
    {"(?:(a)|b){2,3}", "abb"},
    {"(ab|a){1,3}?c", "ababac"},
    {"(?:(a)|b){2}", "ab"},
    {"(a{2,3}){2}", "aaaaaaa"},
    {"((a)|b){0,3}?c", "abc"},
    // Inspected range: runs read to their end, the minimum of a repeat only
    // once it is reached, paths of higher priority in full.
    {"a*b|a", "aaaac"},
    {"(a{5})|a", "aaaab"},
    {"(a+?)c|a", "aaaa"},
    {"(.*)=|x", "ab=cd"},
    {"(a|ab)(x|bcc)|a", "abcd"},
    {"(\\w+)\\s", "hello world"},
    // Word boundaries read the characters on both sides, the one before the
    // start too, but only on paths the matcher takes.
    {"(\\bfoo\\b)", "a foo b"},
    {"a|\\b", "xa"},
    {"\\b(a)|a", "ba"},
    {"(a)|\\Bb", "ab"},
    {"(?:x|\\b)(a)", "ya"},
    {"\\w+\\b", "ab cd"},
    {"\\B(o)\\B", "foo"},
    // Anchors and call options.
    {"^(a)|b", "ab"},
    {"(a)$", "a\na", VORLO_MULTILINE},
    {"(a)\\Z", "aa\n"},
    {"(a*)", "aaa", 0, VORLO_NOTEMPTY},
    {"(a|)+", "aa", 0, VORLO_NOTEMPTY_ATSTART},
    {"(a)|(ab)", "ab", 0, VORLO_ENDANCHORED},
    {"(a)$", "a", 0, VORLO_NOTEOL},
    // UTF: multi-unit characters, caseless pairs and properties.
    {"(é+)(.)", "aééé€", VORLO_UTF},
    {"(\\pL+)\\b", "12 дом 3", VORLO_UTF},
    {"(.)(.)", "\xF0\x9F\x98\x80x", VORLO_UTF},
    {"\\b(\\w)", "é\xF0\x9F\x98\x80", VORLO_UTF | VORLO_UCP},
    {"(?i)(жу)к", "ЖУК", VORLO_UTF},
    {"(\\X)(.)", "e\xCC\x81x", VORLO_UTF},
    {"(\\R)(.)", "\r\nb"},
    {"(a)\\R|a", "a\r\n"},
    // Nothing to find.
    {"(a|b)c", "abd"},
    {"(?:x|y)+(z)", "xyxy"},
};

TEST(CaptureVm, AttemptsAsTheMatcher) {
  for (const row& r : rows) {
    for (int width : {8, 16, 32}) {
      outcome c = compare(width, r.pattern, r.subject, r.copts, r.mopts);
      EXPECT_TRUE(c.eligible) << r.pattern;
      EXPECT_EQ(c.first_difference, "")
          << "/" << r.pattern << "/ on \"" << r.subject << "\" width " << width;
    }
  }
}

// Patterns from a small grammar over the items the automaton takes, and
// subjects over a few units that they can read in many ways.
class generator {
 public:
  explicit generator(uint32_t seed) : rng_(seed) {}

  std::string pattern(bool utf) {
    groups_ = 0;
    return alternation(utf, 0);
  }
  std::string subject(bool utf) {
    static const char* const ascii[] = {"a", "b", "ab", " ", "-", "\n", "x"};
    static const char* const wide[] = {"a", "é", "€", "b", " ", "\xF0\x9F\x98\x80"};
    std::string s;
    int n = pick(9);
    for (int i = 0; i < n; i++) s += utf ? wide[pick(6)] : ascii[pick(7)];
    return s;
  }
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }

 private:
  std::mt19937 rng_;
  int groups_ = 0;

  std::string alternation(bool utf, int depth) {
    std::string s = sequence(utf, depth);
    while (pick(4) == 0) s += "|" + sequence(utf, depth);
    return s;
  }
  std::string sequence(bool utf, int depth) {
    std::string s;
    int n = 1 + pick(3);
    for (int i = 0; i < n; i++) s += quantified(utf, depth);
    return s;
  }
  std::string quantified(bool utf, int depth) {
    std::string a = atom(utf, depth);
    static const char* const q[] = {"", "", "", "*", "+", "?", "*?", "+?", "??",
                                    "{2}", "{0,2}", "{1,3}", "{2,}", "{0,2}?"};
    if (a == "\\b" || a == "\\B" || a == "^" || a == "$") return a;
    return a + q[pick(14)];
  }
  std::string atom(bool utf, int depth) {
    int k = pick(depth < 2 ? 14 : 10);
    switch (k) {
      case 0:
      case 1:
        return "a";
      case 2:
        return "b";
      case 3:
        return ".";
      case 4:
        return "[ab]";
      case 5:
        return utf ? (pick(2) ? "é" : "\\pL") : "\\w";
      case 6:
        return pick(2) ? "\\b" : "\\B";
      case 7:
        return pick(3) == 0 ? "^" : pick(2) ? "$" : "\\s";
      case 8:
        return "";
      case 9:
        return "x";
      case 10:
      case 11:
        groups_++;
        return "(" + alternation(utf, depth + 1) + ")";
      default:
        return "(?:" + alternation(utf, depth + 1) + ")";
    }
  }
};

TEST(CaptureVm, GeneratedPatternsAsTheMatcher) {
  generator g(20270104);
  int eligible = 0, attempts = 0;
  static const uint32_t call_options[] = {0, 0, 0, VORLO_NOTEMPTY, VORLO_NOTEMPTY_ATSTART,
                                          VORLO_ENDANCHORED, VORLO_NOTBOL | VORLO_NOTEOL};
  for (int i = 0; i < 3000; i++) {
    const bool utf = i % 3 == 2;
    std::string pattern = g.pattern(utf);
    uint32_t copts = utf ? VORLO_UTF : 0;
    if (g.pick(4) == 0) copts |= VORLO_MULTILINE;
    if (g.pick(6) == 0) copts |= VORLO_CASELESS;
    if (utf && g.pick(3) == 0) copts |= VORLO_UCP;
    const uint32_t mopts = call_options[g.pick(7)];
    for (int k = 0; k < 2; k++) {
      std::string subject = g.subject(utf);
      for (int width : {8, 16, 32}) {
        outcome c = compare(width, pattern, subject, copts, mopts);
        if (!c.eligible) continue;
        eligible++;
        attempts += c.attempts;
        ASSERT_EQ(c.first_difference, "")
            << "/" << pattern << "/ on \"" << subject << "\" width " << width << " options "
            << copts << "/" << mopts;
      }
    }
  }
  // The generator must reach the automaton's patterns, not only be refused.
  EXPECT_GT(eligible, 10000);
  EXPECT_GT(attempts, 50000);
}

// Through vorlo_match: a search whose matching attempt backtracks without
// end has its groups and inspected range from the VM, where the matcher
// alone (lowered limits keep the search from handing over) stops at its
// match limit.
TEST(CaptureVm, AnswersTheSearchWhereTheMatcherRunsOutOfSteps) {
  match_test::request rq;
  rq.pattern = "(?:a*a*a*a*a*a*a*a*a*x|(a))(a*)";
  rq.subject = std::string(40, 'a');
  rq.match_limit = 1000000;
  EXPECT_EQ(match_test::run(rq).text, "error -47");
  rq.match_limit = 0;
  for (int width : {8, 16, 32}) {
    match_test::outcome o = match_test::run(rq, width);
    EXPECT_EQ(o.text, "0:0-40 1:0-1 2:1-40") << width;
    EXPECT_EQ(o.leftchar, 0u);
    EXPECT_EQ(o.rightchar, 40u);
  }
}

// The VM's memory is charged to its pool's limit: below what the threads of
// a position need it reports running out, never a wrong answer; and the
// limit that suffices is small, for the pattern alone sets it.
TEST(CaptureVm, MemoryStaysWithinTheLimit) {
  const std::string pattern = "(a*)(a*)(a*)(a*)(a*)(a*)(a*)(a*)(a*)(a*)";
  const std::string subject(20, 'a');
  bool ran_out_in_attempt = false;
  for (size_t limit = 256;; limit += 128) {
    ASSERT_LT(limit, size_t{1} << 16);
    outcome c = compare(8, pattern, subject, 0, 0, limit);
    if (c.first_difference.empty()) break;
    const bool in_attempt = c.first_difference.find("vm rc -1") != std::string::npos;
    EXPECT_TRUE(in_attempt || c.first_difference == "no memory to prepare") << c.first_difference;
    ran_out_in_attempt |= in_attempt;
  }
  EXPECT_TRUE(ran_out_in_attempt);
}

}  // namespace
