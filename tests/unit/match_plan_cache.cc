// The search plan kept with a compiled pattern: a pattern object matched
// again and again (a //g loop, calls with other options in between, copies,
// decoded copies, several threads at once) gives the results of a fresh
// pattern, with and without the start-up optimisations, in every width, and
// matching allocates nothing for the plan.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "match_helpers.h"
#include "vorlo.h"

namespace {

using match_test::to_units;

struct glob_row {
  const char* pattern;
  uint32_t options;
  const char* subject;
  const char* expected;  // the //g matches as start-end, in characters
};

// Expected values are Perl's: while ($s =~ /$p/g) { print "$-[0]-$+[0]" }.
const glob_row glob_rows[] = {
    // A literal pattern, matched where its prefix scan finds it
    {"Sherlock Holmes", 0, "a Sherlock Holmes b Sherlock Holmes.", "2-17 20-35"},
    {"abc", 0, "abcabcab", "0-3 3-6"},
    // A caseless prefix
    {"holmes", VORLO_CASELESS, "HOLMES, Holmes and hOlMeS", "0-6 8-14 19-25"},
    {"Холмс", VORLO_CASELESS | VORLO_UTF, "холмс ХОЛМС Холмс", "0-5 6-11 12-17"},
    // Required literals behind leading repeats (the lead rule)
    {"\\w+\\s+Holmes", 0, "Mr Sherlock  Holmes and x Holmes, Holmes", "3-19 24-32"},
    {"[\\w.+-]+@\\w+", 0, "mail a.b@c or @d or x+y@z.", "5-10 20-25"},
    {"a\\d+z", 0, "a1 a12z a3z a4", "3-7 8-11"},
    {".X(.+)+X", 0, "bbbbXXaaaa aXbXcX", "3-17"},
    // Runs of the leading repeat passed over after a failed attempt
    {"\\d{3,}x", 0, "12 3456y 789x 1234x", "9-13 14-19"},
    {"\\b\\w{4,}\\b", 0, "ab abcd abcdefg a", "3-7 8-15"},
    // Alternatives that start with literal pairs, line starts, empty matches
    {"Sherlock|John|Jim", 0, "Jo John Sher Sherlock Jim", "3-7 13-21 22-25"},
    {"(?m)^ab", 0, "ab\nxab\nab", "0-2 7-9"},
    {"x*", 0, "axxb", "0-0 1-3 3-3 4-4"},
    // Start bitmaps in UTF mode
    {"\\pL", VORLO_UTF, "aé1bΣ", "0-1 1-2 3-4 4-5"},
    {"\\p{L}{2,3}", VORLO_UTF, "aéxyz1bΣ", "0-3 3-5 6-8"},
    {"(?:ab)?\\pL+\\.", VORLO_UTF, "Gen. abc. 1. ab.", "0-4 5-9 13-16"},
};

// The character index of each unit offset (units inside a character are
// never a match boundary).
std::vector<size_t> char_index(const std::vector<uint32_t>& s32, int width, bool utf) {
  std::vector<size_t> at(s32.size() + 1, 0);
  size_t chars = 0;
  for (size_t i = 0; i < s32.size(); i++) {
    uint32_t u = s32[i];
    bool continues =
        utf && ((width == 8 && (u & 0xC0) == 0x80) || (width == 16 && u >= 0xDC00 && u <= 0xDFFF));
    if (!continues) chars++;
    at[i + 1] = chars;
  }
  return at;
}

template <typename CU, typename Code, typename MD, typename MC>
struct glob_runner {
  using A = match_test::width_api<CU, Code, MD, MC>;

  // Perl's //g loop on one pattern object and match data: after an empty
  // match the same place is tried again for a non-empty one before moving.
  static std::string loop(Code* code, MD* md, const std::vector<CU>& s, bool utf,
                          const std::vector<size_t>& chars) {
    std::string out;
    size_t pos = 0;
    bool retry = false;
    size_t n = s.size();
    while (pos <= n) {
      uint32_t o = retry ? VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED : 0;
      int rc = A::match(code, s.data(), n, pos, o, md, nullptr);
      if (rc < 0) {
        if (rc != VORLO_ERROR_NOMATCH) return out + " error " + std::to_string(rc);
        if (!retry) break;
        retry = false;
        pos++;
        if (utf && sizeof(CU) == 1)
          while (pos < n && (s[pos] & 0xC0) == 0x80) pos++;
        if (utf && sizeof(CU) == 2)
          while (pos < n && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) pos++;
        continue;
      }
      const size_t* ov = A::ovector(md);
      if (!out.empty()) out += " ";
      out += std::to_string(chars[ov[0]]) + "-" + std::to_string(chars[ov[1]]);
      pos = ov[1];
      retry = ov[0] == ov[1];
    }
    return out;
  }

  static void run_rows(int width) {
    for (const glob_row& r : glob_rows) {
      for (uint32_t extra : {0u, static_cast<uint32_t>(VORLO_NO_START_OPTIMIZE),
                             static_cast<uint32_t>(VORLO_NO_AUTO_POSSESS)}) {
        bool utf = (r.options & VORLO_UTF) != 0;
        std::vector<uint32_t> p32 = to_units(r.pattern, utf, width);
        std::vector<uint32_t> s32 = to_units(r.subject, utf, width);
        std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
        std::vector<size_t> chars = char_index(s32, width, utf);
        int err = 0;
        size_t off = 0;
        Code* code = A::compile(p.data(), p.size(), r.options | extra, &err, &off);
        ASSERT_NE(code, nullptr) << r.pattern;
        MD* md = A::md_pattern(code);
        std::string where = "width " + std::to_string(width) + " options " + std::to_string(extra) +
                            " /" + r.pattern + "/";
        EXPECT_EQ(loop(code, md, s, utf, chars), r.expected) << where << ", first loop";
        // Calls with other options in between leave nothing behind.
        A::match(code, s.data(), s.size(), 0, VORLO_PARTIAL_HARD, md, nullptr);
        A::match(code, s.data(), s.size(), 1, VORLO_ANCHORED, md, nullptr);
        A::match(code, s.data(), 0, 0, 0, md, nullptr);
        EXPECT_EQ(loop(code, md, s, utf, chars), r.expected) << where << ", second loop";
        // A copy made after matching, used once the original is gone.
        Code* copy = copy_of(code);
        MD* md2 = A::md_pattern(copy);
        A::free_md(md);
        A::free_code(code);
        EXPECT_EQ(loop(copy, md2, s, utf, chars), r.expected) << where << ", copy";
        A::free_md(md2);
        A::free_code(copy);
      }
    }
  }

  static Code* copy_of(Code* c) {
    if constexpr (sizeof(CU) == 1) return vorlo_code_copy_8(c);
    if constexpr (sizeof(CU) == 2) return vorlo_code_copy_16(c);
    if constexpr (sizeof(CU) == 4) return vorlo_code_copy_32(c);
  }
};

TEST(MatchPlanCache, GlobalLoopsAgreeInEveryWidth) {
  glob_runner<uint8_t, vorlo_code_8, vorlo_match_data_8, vorlo_match_context_8>::run_rows(8);
  glob_runner<uint16_t, vorlo_code_16, vorlo_match_data_16, vorlo_match_context_16>::run_rows(16);
  glob_runner<uint32_t, vorlo_code_32, vorlo_match_data_32, vorlo_match_context_32>::run_rows(32);
}

using runner8 = glob_runner<uint8_t, vorlo_code_8, vorlo_match_data_8, vorlo_match_context_8>;

vorlo_code_8* compile8(const char* pattern, uint32_t options,
                       vorlo_general_context_8* gc = nullptr) {
  int err = 0;
  size_t off = 0;
  vorlo_compile_context_8* cc = gc != nullptr ? vorlo_compile_context_create_8(gc) : nullptr;
  vorlo_code_8* c = vorlo_compile_8(reinterpret_cast<const uint8_t*>(pattern),
                                    VORLO_ZERO_TERMINATED, options, &err, &off, cc);
  vorlo_compile_context_free_8(cc);
  return c;
}

std::vector<uint8_t> bytes_of(const std::string& s) {
  return {s.begin(), s.end()};
}

TEST(MatchPlanCache, DecodedPatternsHaveTheirOwnPlan) {
  const char* patterns[] = {"\\w+\\s+Holmes", "Sherlock Holmes"};
  const std::string subject = "Mr Sherlock Holmes and x Holmes";
  const char* expected[] = {"3-18 23-31", "3-18"};
  const vorlo_code_8* codes[2];
  for (int i = 0; i < 2; i++) {
    codes[i] = compile8(patterns[i], 0);
    ASSERT_NE(codes[i], nullptr);
  }
  std::vector<uint8_t> s = bytes_of(subject);
  std::vector<size_t> chars = char_index(std::vector<uint32_t>(s.begin(), s.end()), 8, false);
  // The originals have their plans built before they are encoded.
  for (int i = 0; i < 2; i++) {
    vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(codes[i], nullptr);
    EXPECT_EQ(runner8::loop(const_cast<vorlo_code_8*>(codes[i]), md, s, false, chars), expected[i]);
    vorlo_match_data_free_8(md);
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(vorlo_serialize_encode_8(codes, 2, &bytes, &size, nullptr), 2);
  for (auto* c : codes) vorlo_code_free_8(const_cast<vorlo_code_8*>(c));
  vorlo_code_8* decoded[2] = {};
  ASSERT_EQ(vorlo_serialize_decode_8(decoded, 2, bytes, size, nullptr), 2);
  vorlo_serialize_free_8(bytes);
  for (int i = 0; i < 2; i++) {
    vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(decoded[i], nullptr);
    EXPECT_EQ(runner8::loop(decoded[i], md, s, false, chars), expected[i]);
    vorlo_match_data_free_8(md);
    vorlo_code_free_8(decoded[i]);
  }
}

// Threads that start matching a fresh pattern together race for building
// its plan; every one of them must see the same results throughout.
TEST(MatchPlanCache, ThreadsShareAPattern) {
  const char* patterns[] = {"\\w+\\s+Holmes", "Sherlock Holmes", "\\d{3,}x", "(?i)holmes"};
  std::string subject;
  for (int i = 0; i < 40; i++) subject += "Mr Sherlock Holmes 12 3456y 789x and x HOLMES. ";
  std::vector<uint8_t> s = bytes_of(subject);
  std::vector<size_t> chars = char_index(std::vector<uint32_t>(s.begin(), s.end()), 8, false);
  for (const char* pattern : patterns) {
    // The expected text from a pattern object of its own.
    vorlo_code_8* alone = compile8(pattern, 0);
    ASSERT_NE(alone, nullptr);
    vorlo_match_data_8* md0 = vorlo_match_data_create_from_pattern_8(alone, nullptr);
    const std::string expected = runner8::loop(alone, md0, s, false, chars);
    vorlo_match_data_free_8(md0);
    vorlo_code_free_8(alone);
    ASSERT_FALSE(expected.empty());
    for (int round = 0; round < 8; round++) {
      vorlo_code_8* shared = compile8(pattern, 0);
      ASSERT_NE(shared, nullptr);
      std::atomic<int> ready{0};
      std::atomic<int> wrong{0};
      constexpr int threads = 4;
      std::vector<std::thread> pool;
      for (int t = 0; t < threads; t++)
        pool.emplace_back([&] {
          vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(shared, nullptr);
          ready++;
          while (ready.load() < threads) {
          }
          for (int k = 0; k < 5; k++)
            if (runner8::loop(shared, md, s, false, chars) != expected) wrong++;
          vorlo_match_data_free_8(md);
        });
      for (auto& th : pool) th.join();
      EXPECT_EQ(wrong.load(), 0) << pattern;
      vorlo_code_free_8(shared);
    }
  }
}

struct counting_allocator {
  int blocks = 0;
  static void* alloc(size_t n, void* data) {
    static_cast<counting_allocator*>(data)->blocks++;
    return malloc(n);
  }
  static void release(void* p, void*) { free(p); }
};

// The plan lives with the pattern: a first match takes the same blocks as
// any later one (the frame block, which the match data then keeps).
TEST(MatchPlanCache, MatchingAllocatesNothingForThePlan) {
  counting_allocator counter;
  vorlo_general_context_8* gc = vorlo_general_context_create_8(
      counting_allocator::alloc, counting_allocator::release, &counter);
  ASSERT_NE(gc, nullptr);
  for (const char* pattern : {"\\w+\\s+Holmes", "Sherlock Holmes", "\\d{3,}x", "(a)|b"}) {
    vorlo_code_8* code = compile8(pattern, 0, gc);
    ASSERT_NE(code, nullptr);
    vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, gc);
    const std::string subject = "x Sherlock Holmes 1234x b";
    int before = counter.blocks;
    vorlo_match_8(code, reinterpret_cast<const uint8_t*>(subject.data()), subject.size(), 0, 0, md,
                  nullptr);
    EXPECT_EQ(counter.blocks - before, 1) << pattern;
    before = counter.blocks;
    vorlo_match_8(code, reinterpret_cast<const uint8_t*>(subject.data()), subject.size(), 3, 0, md,
                  nullptr);
    EXPECT_EQ(counter.blocks - before, 0) << pattern;
    vorlo_match_data_free_8(md);
    vorlo_code_free_8(code);
  }
  vorlo_general_context_free_8(gc);
}

}  // namespace
