// The JIT's machinery: executable memory that is never writable and
// executable at once, JIT stacks with their guard page, compile results and
// modes, the stack callback, the JIT stack limit, subjects flush against
// inaccessible pages, recursion against the stack and match limits, and the
// patterns the compiler still refuses.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/layouts.h"
#include "jit/exec_memory.h"
#include "core/jit_interface.h"
#include "vorlo.h"

#if VORLO_JIT

namespace {

// The permissions /proc/self/maps gives the mapping that holds p ("r-xp").
std::string permissions_of(const void* p) {
  FILE* f = std::fopen("/proc/self/maps", "r");
  if (f == nullptr) return "";
  char line[512];
  std::string perms;
  const auto a = reinterpret_cast<uintptr_t>(p);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    unsigned long lo = 0, hi = 0;
    char pm[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", &lo, &hi, pm) == 3 && a >= lo && a < hi) {
      perms = pm;
      break;
    }
  }
  std::fclose(f);
  return perms;
}

vorlo_code_8* compile8(const std::string& p, uint32_t options = 0) {
  int error = 0;
  size_t offset = 0;
  return vorlo_compile_8(reinterpret_cast<const uint8_t*>(p.data()), p.size(), options, &error,
                         &offset, nullptr);
}

size_t jit_size(const vorlo_code_8* c) {
  size_t n = 0;
  vorlo_pattern_info_8(c, VORLO_INFO_JIT_SIZE, &n);
  return n;
}

TEST(JitMemory, CodeIsNeverWritableAndExecutable) {
  vorlo::jit::exec_block b = vorlo::jit::take_writable(100);
  ASSERT_NE(b.base, nullptr);
  EXPECT_EQ(permissions_of(b.base).substr(0, 3), "rw-");
  static_cast<uint8_t*>(b.base)[0] = 0xc3;
  ASSERT_TRUE(vorlo::jit::seal(b));
  EXPECT_EQ(permissions_of(b.base).substr(0, 3), "r-x");
  vorlo::jit::give_back(b);
  EXPECT_EQ(permissions_of(b.base).substr(0, 3), "---");
  vorlo::jit::release_unused();
  EXPECT_EQ(vorlo::jit::pooled_bytes(), 0u);
}

TEST(JitMemory, CompiledPatternCodeIsReadExecuteAndFreedMemoryIsReleased) {
  vorlo_code_8* c = compile8("a(b|c)d+?");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  const void* code = static_cast<const vorlo::format::compiled_header*>(c)->jit_code;
  ASSERT_NE(code, nullptr);
  EXPECT_GT(jit_size(c), 0u);
  vorlo::jit::release_unused();
  vorlo_code_free_8(c);
  EXPECT_GT(vorlo::jit::pooled_bytes(), 0u);
  vorlo_jit_free_unused_memory_8(nullptr);
  EXPECT_EQ(vorlo::jit::pooled_bytes(), 0u);
}

TEST(JitStack, CreateChecksSizesAndKeepsAGuardPage) {
  EXPECT_EQ(vorlo_jit_stack_create_8(0, 1000, nullptr), nullptr);
  EXPECT_EQ(vorlo_jit_stack_create_8(2000, 1000, nullptr), nullptr);
  vorlo_jit_stack_8* s = vorlo_jit_stack_create_8(1, 64 * 1024, nullptr);
  ASSERT_NE(s, nullptr);
  auto* st = reinterpret_cast<vorlo::jit::stack*>(s);
  EXPECT_GE(st->top - st->base, 64u * 1024);
  EXPECT_EQ(permissions_of(reinterpret_cast<void*>(st->base)).substr(0, 2), "rw");
  EXPECT_EQ(permissions_of(reinterpret_cast<void*>(st->base - 1)).substr(0, 3), "---");
  vorlo_jit_stack_free_8(s);
  vorlo_jit_stack_free_8(nullptr);
}

TEST(JitCompile, ResultsAndModes) {
  EXPECT_EQ(vorlo_jit_compile_8(nullptr, VORLO_JIT_COMPLETE), VORLO_ERROR_NULL_ARGUMENT);
  vorlo_code_8* c = compile8("abc");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vorlo_jit_compile_8(c, 0), VORLO_ERROR_BADOPTION);
  EXPECT_EQ(vorlo_jit_compile_8(c, 0x08), VORLO_ERROR_BADOPTION);
  vorlo_match_data_8* md = vorlo_match_data_create_8(4, nullptr);
  const uint8_t* s = reinterpret_cast<const uint8_t*>("xabc");
  // Not compiled yet: vorlo_match interprets, vorlo_jit_match refuses.
  EXPECT_EQ(vorlo_jit_match_8(c, s, 4, 0, 0, md, nullptr), VORLO_ERROR_JIT_BADOPTION);
  EXPECT_EQ(vorlo_match_8(c, s, 4, 0, 0, md, nullptr), 1);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  EXPECT_EQ(vorlo_jit_match_8(c, s, 4, 0, 0, md, nullptr), 1);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[0], 1u);
  // A mode that was not compiled.
  EXPECT_EQ(vorlo_jit_match_8(c, s, 3, 0, VORLO_PARTIAL_SOFT, md, nullptr),
            VORLO_ERROR_JIT_BADOPTION);
  EXPECT_EQ(vorlo_match_8(c, s, 3, 0, VORLO_PARTIAL_SOFT, md, nullptr), VORLO_ERROR_PARTIAL);
  // A later compile adds the mode, keeping the first.
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_PARTIAL_SOFT), 0);
  EXPECT_EQ(vorlo_jit_match_8(c, s, 3, 0, VORLO_PARTIAL_SOFT, md, nullptr), VORLO_ERROR_PARTIAL);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[0], 1u);
  EXPECT_EQ(vorlo_jit_match_8(c, s, 4, 0, 0, md, nullptr), 1);
  EXPECT_EQ(vorlo_jit_match_8(c, s, 3, 0, VORLO_PARTIAL_HARD, md, nullptr),
            VORLO_ERROR_JIT_BADOPTION);
  vorlo_code_free_8(c);

  // (*NO_JIT): no code, and no error.
  c = compile8("(*NO_JIT)abc");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  EXPECT_EQ(jit_size(c), 0u);
  vorlo_code_free_8(c);
  vorlo_match_data_free_8(md);
}

// Counted group repeats compile to copies nested one in the next; large
// counts nest deeper than the compiler follows brackets, and compile all
// the same.
TEST(JitCompile, LargeCountedGroupRepeats) {
  struct {
    const char* pattern;
    std::string subject;
    size_t start, end;
  } const cases[] = {
      {"(?:a|b){2,300}", "x" + std::string(400, 'a'), 1, 301},
      {"(a|bc){0,1000}d", std::string(50, 'a') + "bcd", 0, 53},
      {"(?:a|b){2,300}?c", "ab" + std::string(250, 'b') + "c", 0, 253},
  };
  for (const auto& c : cases) {
    vorlo_code_8* code = compile8(c.pattern);
    ASSERT_NE(code, nullptr) << c.pattern;
    EXPECT_EQ(vorlo_jit_compile_8(code, VORLO_JIT_COMPLETE), 0) << c.pattern;
    EXPECT_GT(jit_size(code), 0u) << c.pattern;
    vorlo_match_data_8* md = vorlo_match_data_create_8(4, nullptr);
    const auto* s = reinterpret_cast<const uint8_t*>(c.subject.data());
    EXPECT_GT(vorlo_jit_match_8(code, s, c.subject.size(), 0, 0, md, nullptr), 0) << c.pattern;
    EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[0], c.start) << c.pattern;
    EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[1], c.end) << c.pattern;
    vorlo_match_data_free_8(md);
    vorlo_code_free_8(code);
  }
}

// A group inside a bracket repeated zero times is never run in line, but
// calls reach it: its code is laid out out of the way, and the answers are
// the interpreter's.
TEST(JitCompile, CalledGroupInsideSkippedBracket) {
  struct {
    const char* pattern;
    const char* subjects[4];
  } const cases[] = {
      {"(?1)(?:(b)){0}", {"b", "ab", "x", ""}},
      {"(?:(a(*SKIP)b)){0}(?:(?1)|ac)", {"ab", "ac", "aac", "abac"}},
      {"^(?=(a)){0}b(?1)", {"ba", "bb", "a", "b"}},
      {"(?:(\\d+)x){0}(?1)-(?1)", {"12-345x", "1-", "-1", "7-8"}},
  };
  for (const auto& c : cases) {
    vorlo_code_8* code = compile8(c.pattern);
    ASSERT_NE(code, nullptr) << c.pattern;
    EXPECT_EQ(vorlo_jit_compile_8(code, VORLO_JIT_COMPLETE), 0) << c.pattern;
    vorlo_match_data_8* jit = vorlo_match_data_create_8(4, nullptr);
    vorlo_match_data_8* interp = vorlo_match_data_create_8(4, nullptr);
    for (const char* subject : c.subjects) {
      const auto* s = reinterpret_cast<const uint8_t*>(subject);
      const size_t n = std::strlen(subject);
      const int rj = vorlo_jit_match_8(code, s, n, 0, 0, jit, nullptr);
      const int ri = vorlo_match_8(code, s, n, 0, VORLO_NO_JIT, interp, nullptr);
      EXPECT_EQ(rj, ri) << c.pattern << " on " << subject;
      for (int i = 0; rj > 0 && i < 2 * rj; i++)
        EXPECT_EQ(vorlo_get_ovector_pointer_8(jit)[i], vorlo_get_ovector_pointer_8(interp)[i])
            << c.pattern << " on " << subject << ", offset " << i;
    }
    vorlo_match_data_free_8(jit);
    vorlo_match_data_free_8(interp);
    vorlo_code_free_8(code);
  }
}

// Patterns the compiler does not translate yet. The list must shrink to
// nothing; a pattern that starts to compile must leave it.
TEST(JitCompile, RefusedPatterns) {
  const char* const refused[] = {
      // A verb inside a called group acts where the call stands: one that
      // an assertion around a call absorbs, or a (*THEN) whose alternation
      // is outside the group.
      "(?:(a(*THEN)b)|c)(?1)",
      "(a(*PRUNE)b)(?!(?1))|.",
  };
  for (const char* p : refused) {
    vorlo_code_8* c = compile8(p);
    ASSERT_NE(c, nullptr) << p;
    EXPECT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), VORLO_ERROR_UNAVAILABLE) << p;
    EXPECT_EQ(jit_size(c), 0u) << p;
    vorlo_code_free_8(c);
  }
}

int callback_calls = 0;
vorlo_jit_stack_8* counting_callback(void* data) {
  callback_calls++;
  return static_cast<vorlo_jit_stack_8*>(data);
}

TEST(JitStack, CallbackAndStackLimit) {
  // Every group pushes a choice and an undo entry: a thousand of them need
  // more than the default stack.
  std::string p;
  for (int i = 0; i < 1000; i++) p += "(a|b)";
  std::string subject(1000, 'b');
  vorlo_code_8* c = compile8(p);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  vorlo_match_data_8* md = vorlo_match_data_create_8(2, nullptr);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
  const auto* s = reinterpret_cast<const uint8_t*>(subject.data());
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_JIT_STACKLIMIT);
  // The interpreter has no such limit.
  EXPECT_EQ(vorlo_match_8(c, s, subject.size(), 0, VORLO_NO_JIT, md, mc), 0);

  vorlo_jit_stack_8* big = vorlo_jit_stack_create_8(1, 1024 * 1024, nullptr);
  ASSERT_NE(big, nullptr);
  callback_calls = 0;
  vorlo_jit_stack_assign_8(mc, counting_callback, big);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), 0);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[1], 1000u);
  EXPECT_EQ(callback_calls, 1);
  // A callback without data: the default stack again.
  vorlo_jit_stack_assign_8(mc, counting_callback, nullptr);
  EXPECT_EQ(vorlo_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_JIT_STACKLIMIT);
  EXPECT_EQ(callback_calls, 2);
  // No callback: the data is the stack itself, and no data the default.
  vorlo_jit_stack_assign_8(mc, nullptr, big);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), 0);
  vorlo_jit_stack_assign_8(mc, nullptr, nullptr);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_JIT_STACKLIMIT);
  EXPECT_EQ(callback_calls, 2);
  vorlo_jit_stack_free_8(big);
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(c);
}

TEST(JitMatch, MatchLimitBoundsTheWork) {
  vorlo_code_8* c = compile8("(?:a|b|c)(?:a|b|c)(?:a|b|c)(?:a|b|c)x");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  vorlo_match_data_8* md = vorlo_match_data_create_8(2, nullptr);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
  // The x at the end keeps every start worth trying.
  std::string subject = std::string(200, 'a') + "zx";
  const auto* s = reinterpret_cast<const uint8_t*>(subject.data());
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_NOMATCH);
  vorlo_set_match_limit_8(mc, 50);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_MATCHLIMIT);
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(c);
}

// Each open call holds an entry on the JIT stack: deep recursion fills the
// default stack, a larger one holds it; the match limit counts the calls.
TEST(JitCalls, StackAndMatchLimitBoundRecursion) {
  vorlo_code_8* c = compile8("^(a|b(?1))$");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  vorlo_match_data_8* md = vorlo_match_data_create_8(2, nullptr);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
  std::string subject = std::string(20000, 'b') + "a";
  const auto* s = reinterpret_cast<const uint8_t*>(subject.data());
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_JIT_STACKLIMIT);
  vorlo_jit_stack_8* big = vorlo_jit_stack_create_8(1, 16 * 1024 * 1024, nullptr);
  ASSERT_NE(big, nullptr);
  vorlo_jit_stack_assign_8(mc, counting_callback, big);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), 2);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[3], subject.size());
  vorlo_set_match_limit_8(mc, 10000);
  EXPECT_EQ(vorlo_jit_match_8(c, s, subject.size(), 0, 0, md, mc), VORLO_ERROR_MATCHLIMIT);
  vorlo_jit_stack_free_8(big);
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(c);
}

// Subjects at the very start and the very end of accessible memory, in
// every width: generated code must not read outside them.
template <typename CU, typename Code, typename MD>
struct width_ops;

#define JIT_TEST_OPS(W, CU)                                                                    \
  template <>                                                                                  \
  struct width_ops<CU, vorlo_code_##W, vorlo_match_data_##W> {                                 \
    static vorlo_code_##W* compile(const std::vector<CU>& p, uint32_t o) {                     \
      int e = 0;                                                                               \
      size_t off = 0;                                                                          \
      return vorlo_compile_##W(p.data(), p.size(), o, &e, &off, nullptr);                      \
    }                                                                                          \
    static int jit(vorlo_code_##W* c) { return vorlo_jit_compile_##W(c, VORLO_JIT_COMPLETE); } \
    static vorlo_match_data_##W* md() { return vorlo_match_data_create_##W(8, nullptr); }      \
    static int match(vorlo_code_##W* c, const CU* s, size_t n, uint32_t o,                     \
                     vorlo_match_data_##W* d) {                                                \
      return vorlo_jit_match_##W(c, s, n, 0, o, d, nullptr);                                   \
    }                                                                                          \
    static int interp(vorlo_code_##W* c, const CU* s, size_t n, vorlo_match_data_##W* d) {     \
      return vorlo_match_##W(c, s, n, 0, VORLO_NO_JIT, d, nullptr);                            \
    }                                                                                          \
    static size_t* ov(vorlo_match_data_##W* d) { return vorlo_get_ovector_pointer_##W(d); }    \
    static void free(vorlo_code_##W* c, vorlo_match_data_##W* d) {                             \
      vorlo_code_free_##W(c);                                                                  \
      vorlo_match_data_free_##W(d);                                                            \
    }                                                                                          \
  };
JIT_TEST_OPS(8, uint8_t)
JIT_TEST_OPS(16, uint16_t)
JIT_TEST_OPS(32, uint32_t)

template <typename CU, typename Ops>
void subjects_against_guard_pages() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  auto* map = static_cast<uint8_t*>(
      mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(map, MAP_FAILED);
  ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
  ASSERT_EQ(mprotect(map + 2 * page, page, PROT_NONE), 0);
  const char* const patterns[] = {"\\bab\\b",   "b$",      "ab\\Z",       "(?=ab)a.",
                                  "a(?!bc)",    "x|b\\z",  "[ab]+?\\b",   "(?m)^b$",
                                  "\\W*ab\\w?", "(?s)a.*", "(*CRLF)a.?$", "(?i)B\\R?"};
  const char* const subjects[] = {"ab", "a", "", "ab\n", "b\r"};
  for (const char* pat : patterns) {
    std::vector<CU> p(pat, pat + std::strlen(pat));
    auto* code = Ops::compile(p, 0);
    ASSERT_NE(code, nullptr) << pat;
    ASSERT_EQ(Ops::jit(code), 0) << pat;
    auto* md = Ops::md();
    for (const char* sub : subjects) {
      const size_t n = std::strlen(sub);
      // Flush with the end of the page, then with its start.
      CU* at_end = reinterpret_cast<CU*>(map + 2 * page) - n;
      CU* at_start = reinterpret_cast<CU*>(map + page);
      for (CU* s : {at_end, at_start}) {
        for (size_t i = 0; i < n; i++) s[i] = static_cast<unsigned char>(sub[i]);
        int want = Ops::interp(code, s, n, md);
        size_t want0 = want > 0 ? Ops::ov(md)[0] : 0, want1 = want > 0 ? Ops::ov(md)[1] : 0;
        int got = Ops::match(code, s, n, 0, md);
        EXPECT_EQ(got, want) << pat << " on " << sub;
        if (got > 0 && want > 0) {
          EXPECT_EQ(Ops::ov(md)[0], want0) << pat << " on " << sub;
          EXPECT_EQ(Ops::ov(md)[1], want1) << pat << " on " << sub;
        }
      }
    }
    Ops::free(code, md);
  }
  munmap(map, 3 * page);
}

// The groups of a JIT match reach the offset vector whatever its size, as
// the interpreter puts them there: few groups or many, the vector larger
// than the groups (written in place) or smaller (the result 0), the unset
// pairs between and after the set ones, and the start and inspected range.
TEST(JitMatch, GroupsReachOffsetVectorsOfEverySize) {
  // 40 groups: 39 of one letter each, the first of "x" being group 24, and
  // group 40 of "0".
  std::string many = "(?:";
  for (int g = 0; g < 39; g++) many += std::string("(") + char('a' + g % 26) + ")|";
  many += "(0))";
  struct row {
    std::string pattern, subject;
    size_t start;
  } rows[] = {
      {"(a)|(b)|(c)", "zzc", 0},          {"(a)?(b)?(c)", "xbc", 0},
      {"^(\\d+)-(\\d+)?-(\\d*)$", "12--", 0}, {"(a)(?:(x)|(b))", "ab", 0},
      {many, "--x", 1},                   {many, "0", 0},
  };
  for (const row& r : rows) {
    vorlo_code_8* c = compile8(r.pattern);
    ASSERT_NE(c, nullptr) << r.pattern;
    ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0) << r.pattern;
    const auto* s = reinterpret_cast<const uint8_t*>(r.subject.data());
    for (uint32_t pairs : {1u, 2u, 3u, 50u}) {
      vorlo_match_data_8* jd = vorlo_match_data_create_8(pairs, nullptr);
      vorlo_match_data_8* id = vorlo_match_data_create_8(pairs, nullptr);
      int jrc = vorlo_jit_match_8(c, s, r.subject.size(), r.start, 0, jd, nullptr);
      int irc = vorlo_match_8(c, s, r.subject.size(), r.start, VORLO_NO_JIT, id, nullptr);
      EXPECT_EQ(jrc, irc) << r.pattern << " with " << pairs << " pairs";
      const size_t* jo = vorlo_get_ovector_pointer_8(jd);
      const size_t* io = vorlo_get_ovector_pointer_8(id);
      for (uint32_t k = 0; k < 2 * pairs; k++)
        EXPECT_EQ(jo[k], io[k]) << r.pattern << " with " << pairs << " pairs, word " << k;
      EXPECT_EQ(vorlo_get_startchar_8(jd), vorlo_get_startchar_8(id)) << r.pattern;
      vorlo_match_data_free_8(jd);
      vorlo_match_data_free_8(id);
    }
    vorlo_code_free_8(c);
  }
  // Group 24 of the 40 is the one set: 25 pairs are shown, the rest unset.
  vorlo_code_8* c = compile8(many);
  ASSERT_EQ(vorlo_jit_compile_8(c, VORLO_JIT_COMPLETE), 0);
  vorlo_match_data_8* md = vorlo_match_data_create_8(50, nullptr);
  ASSERT_EQ(vorlo_jit_match_8(c, reinterpret_cast<const uint8_t*>("--x"), 3, 0, 0, md, nullptr),
            25);
  const size_t* ov = vorlo_get_ovector_pointer_8(md);
  EXPECT_EQ(ov[48], 2u);
  EXPECT_EQ(ov[49], 3u);
  EXPECT_EQ(ov[2], VORLO_UNSET);
  EXPECT_EQ(ov[50], VORLO_UNSET);
  EXPECT_EQ(ov[99], VORLO_UNSET);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(c);
}

TEST(JitMatch, SubjectsAgainstInaccessiblePages) {
  subjects_against_guard_pages<uint8_t, width_ops<uint8_t, vorlo_code_8, vorlo_match_data_8>>();
  subjects_against_guard_pages<uint16_t, width_ops<uint16_t, vorlo_code_16, vorlo_match_data_16>>();
  subjects_against_guard_pages<uint32_t, width_ops<uint32_t, vorlo_code_32, vorlo_match_data_32>>();
}

}  // namespace

#endif
