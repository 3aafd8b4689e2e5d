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

#include "automaton/capture_vm.h"
#include "automaton/pike_search.h"
#include "core/character_tables.h"
#include "core/memory.h"
#include "match/interpreter.h"
#include "match_helpers.h"

namespace {

using vorlo::format::compiled_header;

struct attempt_answer {
  int rc = 0;  // 1 match, 0 none, other: the matcher stopped (any answer stands)
  size_t end = 0, lo = 0, hi = 0;
  std::vector<size_t> caps;
};

std::string describe(const attempt_answer& a) {
  if (a.rc != 1) return "rc " + std::to_string(a.rc);
  std::string s = "end " + std::to_string(a.end) + " lo " + std::to_string(a.lo) + " hi " +
                  std::to_string(a.hi) + " groups";
  for (size_t i = 2; i < a.caps.size(); i++)
    s += ' ' + (a.caps[i] == VORLO_UNSET ? std::string("-") : std::to_string(a.caps[i]));
  return s;
}

template <typename CU>
void set_chars(vorlo::match::subject_chars<CU>& sc, const compiled_header* h, const CU* s, size_t n) {
  const uint32_t copts = h->compiled_options;
  sc.start = s;
  sc.end = s + n;
  sc.tables = h->tables != nullptr ? h->tables : vorlo::c_locale_tables.data();
  sc.newline = h->newline_convention;
  sc.bsr = h->bsr_convention;
  sc.utf = (copts & VORLO_UTF) != 0;
  sc.ucp = (copts & VORLO_UCP) != 0;
  sc.check_invalid = false;
}

struct compared {
  bool eligible = false;
  std::string first_difference;  // empty: every start agrees
  int attempts = 0;
};

// Compiles the pattern in width CU and compares the two attempts at every
// character start of the subject.
template <typename CU, typename Code>
compared compare_width(Code* (*compile)(const CU*, size_t, uint32_t, int*, size_t*, void*),
                       void (*code_free)(Code*), const std::string& pattern,
                       const std::string& subject, uint32_t copts, uint32_t mopts,
                       size_t heap_bytes = SIZE_MAX) {
  compared out;
  const bool utf = (copts & VORLO_UTF) != 0;
  std::vector<uint32_t> p32 = match_test::to_units(pattern, utf, sizeof(CU) * 8);
  std::vector<uint32_t> s32 = match_test::to_units(subject, utf, sizeof(CU) * 8);
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  // A subject is never null, not even an empty one.
  const size_t length = s.size();
  s.push_back(0);
  int err = 0;
  size_t erroff = 0;
  Code* code = compile(p.data(), p.size(), copts, &err, &erroff, nullptr);
  if (code == nullptr) return out;
  const auto* h = reinterpret_cast<const compiled_header*>(code);
  const CU* start_code = vorlo::format::code_start<CU>(h);
  bool words = false;
  out.eligible = vorlo::automaton::search_eligible(start_code, utf, words);
  if (!out.eligible) {
    code_free(code);
    return out;
  }
  const uint32_t ncaps = static_cast<uint32_t>(h->highest_group_number) + 1;
  std::vector<size_t> caps(2 * ncaps), vm_caps(2 * ncaps);
  vorlo::match::interpreter<CU> in;
  in.code_header = h;
  in.code = start_code;
  set_chars(in.sc, h, s.data(), length);
  in.start_offset_ptr = s.data();
  in.options = mopts | (h->compiled_options & VORLO_ENDANCHORED);
  in.ncaps = ncaps;
  in.caps = caps.data();
  in.match_limit = 1000000;
  in.depth_limit = 100000;
  in.st.mem = vorlo::default_memory_control;
  in.st.byte_limit = size_t{64} << 20;

  vorlo::automaton::capture_vm<CU> vm;
  vm.rd.sc = in.sc;
  vm.code = start_code;
  vm.start_offset_ptr = in.start_offset_ptr;
  vm.options = in.options;
  vm.ncaps = ncaps;
  vm.mem.mem = &vorlo::default_memory_control;
  vm.mem.limit = heap_bytes;
  if (vm.prepare([&](const CU* z) { return in.group_reset_by(z); }) != 0) {
    out.first_difference = "prepare ran out of memory";
    vorlo::release(in.st.mem, in.st.base);
    code_free(code);
    return out;
  }
  for (const CU* at = s.data(); at <= s.data() + length; at++) {
    if (utf && at < s.data() + length) {
      if (sizeof(CU) == 1 && (*at & 0xC0) == 0x80) continue;
      if (sizeof(CU) == 2 && *at >= 0xDC00 && *at <= 0xDFFF) continue;
    }
    in.match_count = 0;
    attempt_answer a, b;
    a.rc = in.attempt(at);
    if (a.rc != vorlo::match::ar_match && a.rc != vorlo::match::ar_nomatch) continue;
    out.attempts++;
    if (a.rc == vorlo::match::ar_match) {
      a.end = static_cast<size_t>(in.match_end - s.data());
      a.lo = static_cast<size_t>(in.lo - s.data());
      a.hi = static_cast<size_t>(in.hi - s.data());
      a.caps = caps;
    }
    typename vorlo::automaton::capture_vm<CU>::result r;
    b.rc = vm.attempt(at, vm_caps.data(), r);
    if (b.rc == 1) {
      b.end = static_cast<size_t>(r.end - s.data());
      b.lo = static_cast<size_t>(r.lo - s.data());
      b.hi = static_cast<size_t>(r.hi - s.data());
      b.caps = vm_caps;
    }
    if (describe(a) != describe(b)) {
      out.first_difference = "start " + std::to_string(at - s.data()) + ": matcher " +
                             describe(a) + ", vm " + describe(b);
      break;
    }
  }
  vorlo::release(in.st.mem, in.st.base);  // the frames match data would keep
  code_free(code);
  return out;
}

compared compare(int width, const std::string& pattern, const std::string& subject,
                 uint32_t copts = 0, uint32_t mopts = 0) {
  if (width == 8) return compare_width<uint8_t, vorlo_code_8>(
      [](const uint8_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_8(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_8, pattern, subject, copts, mopts);
  if (width == 16) return compare_width<uint16_t, vorlo_code_16>(
      [](const uint16_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_16(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_16, pattern, subject, copts, mopts);
  return compare_width<uint32_t, vorlo_code_32>(
      [](const uint32_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_32(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_32, pattern, subject, copts, mopts);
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
      compared c = compare(width, r.pattern, r.subject, r.copts, r.mopts);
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
        compared c = compare(width, pattern, subject, copts, mopts);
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

// The VM's memory is charged to its pool's limit: with a limit too small
// for the threads of a position, it reports running out, never more.
TEST(CaptureVm, MemoryStaysWithinTheLimit) {
  std::string pattern = "(?:(a)|(b)|(c)|(d)|(e)){0,20}(x*)";
  std::string subject(200, 'a');
  compared c = compare_width<uint8_t, vorlo_code_8>(
      [](const uint8_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_8(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_8, pattern, subject, 0, 0, 4096);
  EXPECT_NE(c.first_difference, "");
  c = compare_width<uint8_t, vorlo_code_8>(
      [](const uint8_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_8(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_8, pattern, subject, 0, 0, size_t{1} << 20);
  EXPECT_EQ(c.first_difference, "");
}

}  // namespace
