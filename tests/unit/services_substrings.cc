// Substring extraction from a match data block filled in by hand (as a
// matcher leaves it), over a pattern from the compiler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/lib.h"

namespace {

// Owns the compiled code and the match block through raw pointers that the destructor frees, so an
// instance must not be copied.
template <int W>
struct harness {
  using L = lib<W>;
  using CU = typename L::code_unit;
  typename L::code* code = nullptr;
  typename L::match_data* md = nullptr;
  // matched() stores a pointer into this vector, so it must not be resized while the block is in
  // use. Its size counts the closing zero.
  std::vector<CU> subject;

  // Widens text to the code unit type. Going through unsigned char keeps bytes above 0x7F from
  // being sign-extended at widths 16 and 32.
  static std::vector<CU> units(const char* s) {
    std::vector<CU> v;
    for (; *s; s++) v.push_back(static_cast<CU>(static_cast<unsigned char>(*s)));
    v.push_back(0);
    return v;
  }
  // Takes an explicit count and does not stop at zero, so a test can ask for one unit more than
  // the text and check the terminator as well.
  static std::string text(const CU* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; i++) s += static_cast<char>(p[i]);
    return s;
  }

  // Pattern groups: 1 (?<a>x), 2 (?<b>y)?, 3 (?<a>z), 4 (w)?
  harness() {
    auto p = units("(?<a>x)(?<b>y)?(?<a>z)(w)?");
    int error = 0;
    size_t offset = 0;
    // VORLO_DUPNAMES is needed because the name a is given to two groups.
    code = L::compile(p.data(), VORLO_ZERO_TERMINATED, VORLO_DUPNAMES, &error, &offset, nullptr);
    EXPECT_NE(code, nullptr) << error;
    // Four pairs cover the whole match and groups 1 to 3. Group 4 exists in the pattern but has no
    // pair, which separates "unavailable" from "no such group".
    md = L::match_data_create(4, nullptr);
    subject = units("..xz");
  }
  ~harness() {
    L::match_data_free(md);
    L::code_free(code);
  }
  // A successful match of "xz" at 2: groups 1 and 3 set, 2 unset, 4 beyond rc.
  void matched() {
    // Lookups by name receive only the block, so it has to lead back to the pattern.
    md->code = code;
    md->match_data_subject = subject.data();
    md->subject_length = subject.size() - 1;
    md->rc = 4;
    // Pairs in group order over "..xz": 2 to 4 is "xz", 2 to 3 is "x", group 2 is unset, and 3 to
    // 4 is "z". The highest set group is 3, hence rc 4.
    size_t v[] = {2, 4, 2, 3, VORLO_UNSET, VORLO_UNSET, 3, 4};
    for (int i = 0; i < 8; i++) md->match_data_ovector[i] = v[i];
  }
};

template <int W>
void by_number() {
  harness<W> h;
  using L = lib<W>;
  using CU = typename L::code_unit;
  h.matched();
  CU buffer[8];
  // Goes in as the buffer's capacity and comes back as the text length, so it is set again before
  // further calls. The copy functions return that length too, while the get and length functions
  // return 0 on success.
  size_t length = 8;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), 2);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(h.text(buffer, 3), std::string("xz", 2) + '\0');
  length = 8;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 3, buffer, &length), 1);
  EXPECT_EQ(buffer[0], 'z');

  struct {
    uint32_t number;
    int rc;
  } const failures[] = {{2, VORLO_ERROR_UNSET},         // did not take part
                        {4, VORLO_ERROR_UNAVAILABLE},   // beyond the ovector the match used
                        {5, VORLO_ERROR_NOSUBSTRING}};  // no such group
  h.md->match_data_oveccount = 4;
  // The copy, length and get functions must agree on each failure, and a failed get must leave the
  // pointer null so that there is nothing to free.
  for (const auto& f : failures) {
    length = 8;
    size_t len = 99;
    CU* got = nullptr;
    EXPECT_EQ(L::substring_copy_bynumber(h.md, f.number, buffer, &length), f.rc) << f.number;
    EXPECT_EQ(L::substring_length_bynumber(h.md, f.number, &len), f.rc) << f.number;
    EXPECT_EQ(L::substring_get_bynumber(h.md, f.number, &got, &len), f.rc) << f.number;
    EXPECT_EQ(got, nullptr);
  }

  // The buffer must hold the text and a terminating zero.
  length = 2;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), VORLO_ERROR_NOMEMORY);
  length = 3;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), 2);

  CU* got = nullptr;
  size_t len = 0;
  // ASSERT stops the test here because the lines below read through the pointer.
  ASSERT_EQ(L::substring_get_bynumber(h.md, 1, &got, &len), 0);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(h.text(got, 2), std::string("x", 1) + '\0');
  L::substring_free(got);
  L::substring_free(nullptr);
  EXPECT_EQ(L::substring_length_bynumber(h.md, 0, &len), 0);
  EXPECT_EQ(len, 2u);
}

TEST(Substrings, ByNumberWidth8) {
  by_number<8>();
}
TEST(Substrings, ByNumberWidth16) {
  by_number<16>();
}
TEST(Substrings, ByNumberWidth32) {
  by_number<32>();
}

TEST(Substrings, ByNameTakesTheFirstSetGroupOfTheName) {
  harness<16> h;
  using L = lib<16>;
  h.matched();
  auto a = h.units("a"), b = h.units("b"), c = h.units("c");
  // A name shared by two groups has no single number, so the plain lookup reports that it is not
  // unique, while the calls that work on a match can still choose a set group.
  EXPECT_EQ(L::substring_number_from_name(h.code, a.data()), VORLO_ERROR_NOUNIQUESUBSTRING);
  EXPECT_EQ(L::substring_number_from_name(h.code, b.data()), 2);
  EXPECT_EQ(L::substring_number_from_name(h.code, c.data()), VORLO_ERROR_NOSUBSTRING);

  uint16_t buffer[8];
  size_t length = 8;
  EXPECT_EQ(L::substring_copy_byname(h.md, a.data(), buffer, &length), 1);
  EXPECT_EQ(buffer[0], 'x');  // group 1 is set, so it wins over group 3
  // Both ends of group 1 are cleared, so the search for a moves on to group 3 and finds 'z'.
  h.md->match_data_ovector[2] = h.md->match_data_ovector[3] = VORLO_UNSET;
  length = 8;
  EXPECT_EQ(L::substring_copy_byname(h.md, a.data(), buffer, &length), 1);
  EXPECT_EQ(buffer[0], 'z');
  length = 8;
  // The two failures differ: b names a real group that did not take part, whereas c names none.
  EXPECT_EQ(L::substring_copy_byname(h.md, b.data(), buffer, &length), VORLO_ERROR_UNSET);
  EXPECT_EQ(L::substring_copy_byname(h.md, c.data(), buffer, &length), VORLO_ERROR_NOSUBSTRING);
  size_t len = 0;
  EXPECT_EQ(L::substring_length_byname(h.md, a.data(), &len), 0);
  EXPECT_EQ(len, 1u);
  uint16_t* got = nullptr;
  EXPECT_EQ(L::substring_get_byname(h.md, a.data(), &got, &len), 0);
  L::substring_free(got);

  const uint16_t* first = nullptr;
  const uint16_t* last = nullptr;
  int entry = L::substring_nametable_scan(h.code, a.data(), &first, &last);
  ASSERT_GT(entry, 0);
  // The return value is the size of one table entry in code units, so the distance between the
  // first and last entries equals it when there are exactly two. At this width the first unit of
  // each entry holds the group number.
  EXPECT_EQ(last - first, entry);  // two adjacent entries named a
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(last[0], 3);
  // With null range pointers the scan returns the group number itself, 2 for b.
  EXPECT_EQ(L::substring_nametable_scan(h.code, b.data(), nullptr, nullptr), 2);
}

TEST(Substrings, ListHoldsEveryPairWithEmptyUnsetOnes) {
  harness<32> h;
  using L = lib<32>;
  h.matched();
  uint32_t** list = nullptr;
  size_t* lengths = nullptr;
  ASSERT_EQ(L::substring_list_get(h.md, &list, &lengths), 0);
  // Group 2 is unset and appears as an empty string, so the list alone cannot tell unset from
  // empty.
  const char* expected[] = {"xz", "x", "", "z"};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(lengths[i], std::string(expected[i]).size());
    EXPECT_EQ(h.text(list[i], lengths[i]), expected[i]);
    EXPECT_EQ(list[i][lengths[i]], 0u);
  }
  // A null pointer closes the list, so it can be walked without knowing the count.
  EXPECT_EQ(list[4], nullptr);
  L::substring_list_free(list);
  // The lengths are optional. When they are requested, the test still frees only the list.
  ASSERT_EQ(L::substring_list_get(h.md, &list, nullptr), 0);
  L::substring_list_free(list);
}

TEST(Substrings, FailedPartialAndUnmatchedBlocks) {
  harness<8> h;
  using L = lib<8>;
  uint8_t buffer[8];
  size_t length = 8;
  // A block no match has used yet.
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), VORLO_ERROR_UNSET);
  h.matched();
  h.md->rc = VORLO_ERROR_NOMATCH;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), VORLO_ERROR_NOMATCH);
  uint8_t** list = nullptr;
  EXPECT_EQ(L::substring_list_get(h.md, &list, nullptr), VORLO_ERROR_NOMATCH);
  // After a partial match only the whole match is there.
  h.md->rc = VORLO_ERROR_PARTIAL;
  // The block still holds {2, 3} for group 1, but after a partial match the pair is not to be
  // trusted, so asking for group 1 reports it as unset and the list ends after one entry.
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 0, buffer, &length), 2);
  length = 8;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 1, buffer, &length), VORLO_ERROR_UNSET);
  ASSERT_EQ(L::substring_list_get(h.md, &list, nullptr), 0);
  EXPECT_EQ(list[1], nullptr);
  L::substring_list_free(list);
  // With rc 0 (the ovector was too small) every pair of the block counts.
  h.md->rc = 0;
  length = 8;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 3, buffer, &length), 1);
  // Offsets that do not fit the subject are refused, not followed.
  h.md->rc = 4;
  // Entry 7 is the end of group 3, and 99 is far beyond the four units of the subject.
  h.md->match_data_ovector[7] = 99;
  EXPECT_EQ(L::substring_copy_bynumber(h.md, 3, buffer, &length), VORLO_ERROR_INTERNAL);
  EXPECT_EQ(L::substring_copy_bynumber(nullptr, 0, buffer, &length), VORLO_ERROR_NULL_ARGUMENT);
}

}  // namespace
