// Study results and the other pattern-information items, read back through
// vorlo_pattern_info; copying, freeing and callout enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compile_helpers.h"
#include "core/layouts.h"
#include "match/backtrack_stack.h"

namespace {

// Compiles a pattern with the 8-bit library and owns the code: the constructor compiles, the
// destructor frees, so tests query a local object and need no cleanup of their own, even when an
// ASSERT leaves the test early. Most checks go through item(), which asks for one 32-bit item;
// bitmap() and flags() cover the start bitmap and the header bits. A failed compile is not
// reported here but leaves a null code, which the table-driven test checks before it reads
// anything.
struct pattern8 {
  explicit pattern8(const std::string& p, uint32_t options = 0) {
    // Done in the body and not in an initialiser list: code is declared before error and offset,
    // so from a list the compile would run first and their default zeros would then overwrite what
    // it reported.
    code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(p.data()), p.size(), options, &error,
                           &offset, nullptr);
  }
  ~pattern8() { vorlo_code_free_8(code); }
  uint32_t item(uint32_t what) const {
    // A value no test expects, so an item that is never written shows up as a mismatch instead of
    // passing as a plausible 0.
    uint32_t v = 0xdeadbeef;
    EXPECT_EQ(vorlo_pattern_info_8(code, what, &v), 0) << "item " << what;
    return v;
  }
  // The return code is not looked at; callers tell a missing bitmap by the null pointer that m
  // starts with. The map belongs to the code, so it must not be used after this object is gone.
  const uint8_t* bitmap() const {
    const uint8_t* m = nullptr;
    vorlo_pattern_info_8(code, VORLO_INFO_START_BITMAP, &m);
    return m;
  }
  uint32_t flags() const { return code->compiled_flags; }
  vorlo_code_8* code;
  int error = 0;
  size_t offset = 0;
};

// Bits are counted from the least significant end of each byte: 'a' is 97, so it is bit 1 of byte
// 12.
bool bit(const uint8_t* map, unsigned c) {
  return (map[c / 8] >> (c % 8)) & 1;
}
// Turns a 256-bit map into a string in ascending code order. Expected strings must follow that
// order, which is why (?i)k|z is written "KZkz", capitals first.
std::string members(const uint8_t* map) {
  std::string s;
  for (unsigned c = 0; c < 256; c++)
    if (bit(map, c)) s += static_cast<char>(c);
  return s;
}

// In the rows a kind of 1 goes with a fixed unit, and the unit is 0 for the other kinds. A
// first_kind of 2 appears for (?m)^ab and .*ab, whose matches can be looked for at line starts.
// The bitmap is compared as a C string, so a set that contains character 0 cannot be expressed
// here.
struct study_case {
  const char* pattern;
  uint32_t first_kind, first, last_kind, last, min_length, match_empty;
  const char* bitmap;  // members of the start bitmap, or null for none
};

// The minimum length follows the shortest path: x\d{2,3} needs 1 + 2 = 3, and (?:ab|c){2} takes c
// twice, giving 2. A lookahead consumes nothing, so a(?=bcd) stays at 1. A last unit must be
// common to all alternatives and distinct from the first: (abc|abd) and a have none, while aa has
// one. In a*b the a may be absent, so the bitmap holds both letters.
const study_case study_cases[] = {
    // first and last code units of a fixed string
    {"abc", 1, 'a', 1, 'c', 3, 0, nullptr},
    {"a", 1, 'a', 0, 0, 1, 0, nullptr},
    {"aa", 1, 'a', 1, 'a', 2, 0, nullptr},
    {"(abc|abd)", 1, 'a', 0, 0, 3, 0, nullptr},
    {"x(a|b)y", 1, 'x', 1, 'y', 3, 0, nullptr},
    // anchoring: no first unit, the last still counts
    {"^abc", 0, 0, 1, 'c', 3, 0, nullptr},
    {"\\Aab", 0, 0, 1, 'b', 2, 0, nullptr},
    {"(?m)^ab", 2, 0, 1, 'b', 2, 0, nullptr},
    {".*ab", 2, 0, 1, 'b', 2, 0, nullptr},
    // start bitmaps when the first unit varies
    {"a|b", 0, 0, 0, 0, 1, 0, "ab"},
    {"[a-c]x", 0, 0, 1, 'x', 2, 0, "abc"},
    {"a*b", 0, 0, 1, 'b', 1, 0, "ab"},
    {"\\d", 0, 0, 0, 0, 1, 0, "0123456789"},
    {"(?i)k|z", 0, 0, 0, 0, 1, 0, "KZkz"},
    // properties, alone and in classes: the characters below 256 that have them
    {"\\p{Nd}", 0, 0, 0, 0, 1, 0, "0123456789"},
    {"[x\\p{Nd}]", 0, 0, 0, 0, 1, 0, "0123456789x"},
    {"\\p{Lu}", 0, 0, 0, 0, 1, 0,
     "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd"
     "\xce\xcf\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd8\xd9\xda\xdb\xdc\xdd\xde"},
    // unknown starts and empty matches
    {".", 0, 0, 0, 0, 1, 0, nullptr},
    {"a?", 0, 0, 0, 0, 0, 1, nullptr},
    {"(a)\\1", 1, 'a', 0, 0, 1, 0, nullptr},
    // minimum lengths
    {"x\\d{2,3}", 1, 'x', 0, 0, 3, 0, nullptr},
    {"(?:ab|c){2}", 0, 0, 0, 0, 2, 0, "ac"},
    {"a(?=bcd)", 1, 'a', 0, 0, 1, 0, nullptr},
    {"(?(DEFINE)abc)x", 1, 'x', 0, 0, 1, 0, nullptr},
};

TEST(CompileStudy, FirstLastMinimumAndBitmap) {
  for (const study_case& c : study_cases) {
    pattern8 p(c.pattern);
    // Fatal, so the checks below never run on a null code; it also ends the loop, so later rows
    // are not tried after a failure.
    ASSERT_NE(p.code, nullptr) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_FIRST_CODE_KIND), c.first_kind) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_FIRST_CODE_UNIT), c.first) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_LAST_CODE_KIND), c.last_kind) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_LAST_CODE_UNIT), c.last) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_MIN_LENGTH), c.min_length) << c.pattern;
    EXPECT_EQ(p.item(VORLO_INFO_MATCH_EMPTY), c.match_empty) << c.pattern;
    if (c.bitmap) {
      // Fatal because members() reads through the pointer.
      ASSERT_NE(p.bitmap(), nullptr) << c.pattern;
      EXPECT_EQ(members(p.bitmap()), c.bitmap) << c.pattern;
    } else {
      EXPECT_EQ(p.bitmap(), nullptr) << c.pattern;
    }
  }
}

TEST(CompileStudy, CaselessFirstAndLast) {
  pattern8 p("(?i)abc");
  EXPECT_EQ(p.item(VORLO_INFO_FIRST_CODE_UNIT), static_cast<uint32_t>('a'));
  EXPECT_TRUE(p.flags() & vorlo::format::flag_first_caseless);
  EXPECT_TRUE(p.flags() & vorlo::format::flag_last_caseless);
  // The pattern is caseless but starts and ends with digits, which have no other case, so neither
  // flag may be set.
  pattern8 q("(?i)1a2");
  EXPECT_FALSE(q.flags() & vorlo::format::flag_first_caseless);
  EXPECT_FALSE(q.flags() & vorlo::format::flag_last_caseless);
}

// In UTF mode the first and last units are units of the encoding.
TEST(CompileStudy, UtfUnits) {
  // U+00E9 is the two bytes C3 A9 in UTF-8. As the last character it contributes its second byte,
  // and as the first, in q below, its lead byte.
  pattern8 p("a\xc3\xa9", VORLO_UTF);
  EXPECT_EQ(p.item(VORLO_INFO_FIRST_CODE_UNIT), static_cast<uint32_t>('a'));
  EXPECT_EQ(p.item(VORLO_INFO_LAST_CODE_UNIT), 0xa9u);
  pattern8 q("\xc3\xa9", VORLO_UTF);
  EXPECT_EQ(q.item(VORLO_INFO_FIRST_CODE_UNIT), 0xc3u);
  // In UTF-16 the same character is a single unit, so the last unit is the whole code point.
  std::vector<uint16_t> w = {'a', 0xe9};
  int e;
  size_t off;
  vorlo_code_16* c = vorlo_compile_16(w.data(), w.size(), VORLO_UTF, &e, &off, nullptr);
  uint32_t v = 0;
  vorlo_pattern_info_16(c, VORLO_INFO_LAST_CODE_UNIT, &v);
  EXPECT_EQ(v, 0xe9u);
  vorlo_code_free_16(c);
}

TEST(CompileStudy, FactsAndSettings) {
  // The item is the maximum over every lookbehind and branch: ab needs 2, c needs 1 and xyz needs
  // 3, so 3 is reported.
  pattern8 lb("(a)(?<=ab|c)(?<!xyz)");
  EXPECT_EQ(lb.item(VORLO_INFO_MAX_LOOKBEHIND), 3u);
  pattern8 refs("(a)(b)\\2");
  EXPECT_EQ(refs.item(VORLO_INFO_MAX_BACKREF), 2u);
  EXPECT_EQ(refs.item(VORLO_INFO_CAPTURE_COUNT), 2u);
  // A reference to a duplicated name may use the highest of its groups.
  EXPECT_EQ(pattern8("(?<n>a)(?<n>b)c\\k<n>", VORLO_DUPNAMES).item(VORLO_INFO_MAX_BACKREF), 2u);
  // Groups alone do not count, only references to them. The temporary lives until the end of the
  // full expression, so the item is read before the code is freed.
  EXPECT_EQ(pattern8("(a)(b)").item(VORLO_INFO_MAX_BACKREF), 0u);
  // The escape counts as much as a literal character would, and the next check shows that one
  // inside a class does too.
  EXPECT_EQ(pattern8("a\\r").item(VORLO_INFO_HAS_CR_OR_LF), 1u);
  EXPECT_EQ(pattern8("a[\\n]").item(VORLO_INFO_HAS_CR_OR_LF), 1u);
  EXPECT_EQ(pattern8("a").item(VORLO_INFO_HAS_CR_OR_LF), 0u);
  EXPECT_EQ(pattern8("a\\C").item(VORLO_INFO_HAS_BACKSLASH_C), 1u);
  EXPECT_EQ(pattern8("(?J)(?<n>a)").item(VORLO_INFO_DUPNAMES_CHANGED), 1u);
  pattern8 nl("(*CRLF)(*BSR_ANYCRLF)a");
  EXPECT_EQ(nl.item(VORLO_INFO_NEWLINE), 3u);
  EXPECT_EQ(nl.item(VORLO_INFO_BSR), 2u);
  EXPECT_TRUE(nl.flags() & vorlo::format::flag_newline_set);
  EXPECT_TRUE(nl.flags() & vorlo::format::flag_bsr_set);
  // The defaults are reported just like chosen values, so only the two flags tell whether the
  // pattern itself set them.
  pattern8 plain("a");
  EXPECT_EQ(plain.item(VORLO_INFO_NEWLINE), 2u);
  EXPECT_EQ(plain.item(VORLO_INFO_BSR), 1u);
  EXPECT_FALSE(plain.flags() & (vorlo::format::flag_newline_set | vorlo::format::flag_bsr_set));
  // Limits set in the pattern; the smaller of two wins; unset ones say so.
  pattern8 lim("(*LIMIT_MATCH=10)(*LIMIT_DEPTH=5)(*LIMIT_MATCH=20)a");
  EXPECT_EQ(lim.item(VORLO_INFO_MATCH_LIMIT), 10u);
  EXPECT_EQ(lim.item(VORLO_INFO_DEPTH_LIMIT), 5u);
  uint32_t v;
  EXPECT_EQ(vorlo_pattern_info_8(lim.code, VORLO_INFO_HEAP_LIMIT, &v), VORLO_ERROR_UNSET);
  // Options given and options in force.
  pattern8 u("(*UTF)(*NO_AUTO_POSSESS)a", VORLO_CASELESS);
  // This item holds only what the caller passed; the settings made by the leading (*UTF) and
  // (*NO_AUTO_POSSESS) show up in the overall options.
  EXPECT_EQ(u.item(VORLO_INFO_COMPILE_OPTIONS), VORLO_CASELESS);
  EXPECT_EQ(u.item(VORLO_INFO_OVERALL_OPTIONS), VORLO_CASELESS | VORLO_UTF | VORLO_NO_AUTO_POSSESS);
}

TEST(CompileStudy, NameTable) {
  pattern8 p("(?<c>y)(?<ab>x)");
  EXPECT_EQ(p.item(VORLO_INFO_NAME_COUNT), 2u);
  EXPECT_EQ(p.item(VORLO_INFO_NAME_ENTRY_SIZE), 5u);  // 2 number units + "ab" + 0
  const uint8_t* t = nullptr;
  ASSERT_EQ(vorlo_pattern_info_8(p.code, VORLO_INFO_NAME_TABLE, &t), 0);
  // Entries are sorted by name, not by group number, so ab (group 2) comes before c (group 1). The
  // number takes two bytes, high byte first, and the shorter name is padded with zeros to the
  // common entry size.
  const uint8_t expected[] = {0, 2, 'a', 'b', 0, 0, 1, 'c', 0, 0};
  EXPECT_EQ(std::memcmp(t, expected, sizeof expected), 0);
  // A group number fits in one 32-bit unit, so the entry is one unit shorter than the 8-bit one
  // for the same name.
  std::vector<uint32_t> w = {'(', '?', '<', 'a', 'b', '>', 'x', ')'};
  int e;
  size_t off;
  vorlo_code_32* c = vorlo_compile_32(w.data(), w.size(), 0, &e, &off, nullptr);
  uint32_t size = 0;
  const uint32_t* t32 = nullptr;
  vorlo_pattern_info_32(c, VORLO_INFO_NAME_ENTRY_SIZE, &size);
  vorlo_pattern_info_32(c, VORLO_INFO_NAME_TABLE, &t32);
  EXPECT_EQ(size, 4u);  // 1 number unit + "ab" + 0
  EXPECT_EQ(t32[0], 1u);
  EXPECT_EQ(t32[1], static_cast<uint32_t>('a'));
  vorlo_code_free_32(c);
}

TEST(CompileStudy, InfoErrors) {
  pattern8 p("a");
  uint32_t v;
  EXPECT_EQ(vorlo_pattern_info_8(p.code, 999, &v), VORLO_ERROR_BADOPTION);
  // A null destination turns the call into a size query; the answer depends on the item, 4 bytes
  // here and a size_t for the next one.
  EXPECT_EQ(vorlo_pattern_info_8(p.code, VORLO_INFO_CAPTURE_COUNT, nullptr), 4);
  EXPECT_EQ(vorlo_pattern_info_8(p.code, VORLO_INFO_SIZE, nullptr),
            static_cast<int>(sizeof(size_t)));
  EXPECT_EQ(vorlo_pattern_info_8(nullptr, VORLO_INFO_CAPTURE_COUNT, &v), VORLO_ERROR_NULL_ARGUMENT);
  // A pattern of another width.
  EXPECT_EQ(vorlo_pattern_info_16(reinterpret_cast<const vorlo_code_16*>(p.code),
                                  VORLO_INFO_CAPTURE_COUNT, &v),
            VORLO_ERROR_BADMODE);
  size_t size = 0;
  ASSERT_EQ(vorlo_pattern_info_8(p.code, VORLO_INFO_SIZE, &size), 0);
  EXPECT_EQ(size, vorlo::format::compiled_header_size + 9);  // Bra 3, char 2, Ket 3, End 1
  // The frame size is the size of one entry of the matcher's heap stack.
  size_t frame = 0;
  ASSERT_EQ(vorlo_pattern_info_8(p.code, VORLO_INFO_FRAME_SIZE, &frame), 0);
  EXPECT_EQ(frame, sizeof(vorlo::match::entry<uint8_t>));
}

TEST(CompileStudy, CopiesAndTables) {
  pattern8 p("(a)b");
  vorlo_code_8* c = vorlo_code_copy_8(p.code);
  ASSERT_NE(c, nullptr);
  // Compares the whole block, header included, up to the size that the source records for itself.
  EXPECT_EQ(std::memcmp(c, p.code, p.code->blocksize), 0);
  vorlo_code_8* t = vorlo_code_copy_with_tables_8(p.code);
  ASSERT_NE(t, nullptr);
  // This kind of copy gets its own table block: a different address with the same 1088 bytes.
  EXPECT_NE(t->tables, p.code->tables);
  EXPECT_EQ(std::memcmp(t->tables, p.code->tables, 1088), 0);
  vorlo_code_8* tt = vorlo_code_copy_8(t);  // a plain copy shares the tables of its source
  EXPECT_EQ(tt->tables, t->tables);
  // tt points into the tables of t, so it is freed first, while they still exist.
  vorlo_code_free_8(tt);
  vorlo_code_free_8(t);
  vorlo_code_free_8(c);
  vorlo_code_free_8(nullptr);
  EXPECT_EQ(vorlo_code_copy_8(nullptr), nullptr);
}

TEST(CompileStudy, CalloutEnumeration) {
  // Offsets count from the start of the pattern and name the item after the callout: (?C1) fills 0
  // to 4, so a is at 5; (?C'x') fills 6 to 12, so its string starts at 10 and b is at 13.
  pattern8 p("(?C1)a(?C'x')b");
  struct seen {
    uint32_t number;
    size_t offset, length, string_offset, string_length;
    std::string string;
  };
  std::vector<seen> all;
  int rc = vorlo_callout_enumerate_8(
      p.code,
      [](vorlo_callout_enumerate_block_8* b, void* d) {
        // The lambda captures nothing; its state arrives through the user pointer. The string is
        // copied, so the checks after the walk do not depend on the callback block.
        auto* v = static_cast<std::vector<seen>*>(d);
        v->push_back({b->cb_number, b->cb_pattern_offset, b->cb_item_length, b->cb_string_offset,
                      b->cb_string_length,
                      b->cb_string ? std::string(reinterpret_cast<const char*>(b->cb_string),
                                                 b->cb_string_length)
                                   : std::string()});
        // Zero lets the walk go on to the next callout.
        return 0;
      },
      &all);
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].number, 1u);
  EXPECT_EQ(all[0].offset, 5u);
  EXPECT_EQ(all[0].length, 1u);
  // A callout with a string argument has number 0 and is told apart by its text.
  EXPECT_EQ(all[1].number, 0u);
  EXPECT_EQ(all[1].string, "x");
  EXPECT_EQ(all[1].string_offset, 10u);
  EXPECT_EQ(all[1].offset, 13u);
  EXPECT_EQ(all[1].length, 1u);
  // A non-zero answer of the callback stops the walk and is returned.
  int calls = 0;
  rc = vorlo_callout_enumerate_8(
      p.code,
      [](vorlo_callout_enumerate_block_8*, void* d) {
        ++*static_cast<int*>(d);
        return 7;
      },
      &calls);
  EXPECT_EQ(rc, 7);
  // The pattern has two callouts, so a single call shows that the walk really stopped.
  EXPECT_EQ(calls, 1);
}

}  // namespace
