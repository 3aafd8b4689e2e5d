// Allocation-failure sweep: the compile context's allocator fails its 1st,
// 2nd, ... allocation until a compile succeeds. Every failing compile must
// end with the no-memory error, and nothing may stay allocated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vorlo.h"

namespace {

struct failing_allocator {
  long fail_at = -1;  // number of the allocation that fails; -1 none
  long calls = 0;
  long live = 0;
};

void* fail_malloc(size_t n, void* d) {
  auto* a = static_cast<failing_allocator*>(d);
  if (a->calls++ == a->fail_at) return nullptr;
  void* p = std::malloc(n);
  if (p) a->live++;
  return p;
}
void fail_free(void* p, void* d) {
  if (!p) return;
  static_cast<failing_allocator*>(d)->live--;
  std::free(p);
}

TEST(CompileAllocFail, EveryAllocationFailureIsClean) {
  const char* const patterns[] = {
      "abc",
      "(?<n>a|b)+\\k<n>(?1)[^\\d\\x{100}]{2,5}(?<=xy|z)(?(n)p|q)(*MARK:m)(?C\"s\")",
      "(?i)[a-z\\p{L}]*\\b(?:x{3}y)?",
  };
  for (const char* pattern : patterns) {
    failing_allocator a;
    vorlo_general_context_8* g = vorlo_general_context_create_8(fail_malloc, fail_free, &a);
    vorlo_compile_context_8* c = vorlo_compile_context_create_8(g);
    ASSERT_NE(c, nullptr);
    long base_live = a.live;
    bool done = false;
    for (long n = 0; n < 10000 && !done; n++) {
      a.calls = 0;
      a.fail_at = n;
      int e = 0;
      size_t off = 0;
      vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(pattern),
                                           VORLO_ZERO_TERMINATED, VORLO_UTF, &e, &off, c);
      if (code) {
        done = true;
        EXPECT_GT(n, 0) << pattern;
        vorlo_code_free_8(code);
      } else {
        EXPECT_EQ(e, VORLO_ERROR_NO_MEMORY) << pattern << " failing allocation " << n;
      }
      EXPECT_EQ(a.live, base_live) << pattern << " failing allocation " << n;
    }
    EXPECT_TRUE(done) << pattern;
    a.fail_at = -1;
    vorlo_compile_context_free_8(c);
    vorlo_general_context_free_8(g);
    EXPECT_EQ(a.live, 0);
  }
}

}  // namespace
