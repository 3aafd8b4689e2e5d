// The two built-in character-table sets and vorlo_maketables.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/character_tables.h"
#include "vorlo.h"

namespace {

using namespace vorlo;

// Reads the type byte of c, a set of flag bits that callers test with the ctype_ masks. The class
// bitmaps read by `in` are separate data in the same set, so the tests check the two against each
// other. c must be below 256.
uint8_t ctype(const character_table_set& t, unsigned c) {
  return t[ctypes_offset + c];
}
bool in(const character_table_set& t, class_bitmap k, unsigned c) {
  return in_class(t.data(), k, c);
}

TEST(CharacterTables, CLocaleSet) {
  const auto& t = c_locale_tables;
  for (unsigned c = 0; c < 256; c++) {
    bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    bool space = (c >= 9 && c <= 13) || c == ' ';
    EXPECT_EQ(t[lower_case_offset + c], upper ? c + 32 : c) << c;
    // Case flip works in both directions where lower_case does not: 'A' (65) gives 97 in both
    // tables, while 'a' (97) gives 65 here and stays 97 above. Other codes map to themselves.
    EXPECT_EQ(t[case_flip_offset + c], upper ? c + 32 : lower ? c - 32 : c) << c;
    EXPECT_EQ(in(t, class_upper, c), upper) << c;
    EXPECT_EQ(in(t, class_lower, c), lower) << c;
    EXPECT_EQ(in(t, class_digit, c), digit) << c;
    EXPECT_EQ(in(t, class_space, c), space) << c;
    EXPECT_EQ(in(t, class_word, c), upper || lower || digit || c == '_') << c;
    EXPECT_EQ(in(t, class_print, c), c >= 0x20 && c <= 0x7E) << c;
    EXPECT_EQ(in(t, class_graph, c), c >= 0x21 && c <= 0x7E) << c;
    EXPECT_EQ(in(t, class_cntrl, c), c < 0x20 || c == 0x7F) << c;
    EXPECT_EQ((ctype(t, c) & ctype_letter) != 0, upper || lower) << c;
    EXPECT_EQ((ctype(t, c) & ctype_space) != 0, space) << c;
    // In the C locale nothing above 0x7F belongs to a class, so the whole type byte must be zero,
    // not just the bits checked above.
    if (c >= 0x80) {
      EXPECT_EQ(ctype(t, c), 0) << c;
      for (unsigned k = 0; k < class_bitmap_count; k++)
        EXPECT_FALSE(in(t, static_cast<class_bitmap>(k), c)) << c;
    }
  }
  EXPECT_TRUE(in(t, class_xdigit, 'f'));
  EXPECT_FALSE(in(t, class_xdigit, 'g'));
  // Compared for equality, not through a mask, so a stray extra bit such as ctype_digit would fail
  // too.
  EXPECT_EQ(ctype(t, 'F'), ctype_letter | ctype_xdigit | ctype_word);
  EXPECT_TRUE(in(t, class_punct, '!'));
  EXPECT_FALSE(in(t, class_punct, 'a'));
  EXPECT_TRUE(in(t, class_punct, '_'));
  // Opening brackets carry the meta bit but the closing ']' and '}' below do not. The unsigned
  // loop variable keeps the table index from going negative.
  for (unsigned char m : std::string("\\^$.[|()?*+{")) EXPECT_NE(ctype(t, m) & ctype_meta, 0) << m;
  for (unsigned char m : std::string("]}-#a ")) EXPECT_EQ(ctype(t, m) & ctype_meta, 0) << m;
}

TEST(CharacterTables, Latin1Set) {
  const auto& t = latin1_tables;
  for (unsigned c = 0xC0; c <= 0xDE; c++) {
    // 0xD7 is the multiplication sign and 0xD7 + 32 = 0xF7 the division sign, so the +32 pairing
    // of letters (0xC9 with 0xE9) skips them. They are checked as punctuation further down.
    if (c == 0xD7) continue;
    EXPECT_TRUE(in(t, class_upper, c)) << c;
    EXPECT_EQ(t[lower_case_offset + c], c + 32) << c;
    EXPECT_EQ(t[case_flip_offset + c], c + 32) << c;
    EXPECT_EQ(t[case_flip_offset + c + 32], c) << c;
    EXPECT_TRUE(in(t, class_lower, c + 32)) << c;
  }
  // Lower-case letters with no capital in Latin-1, so both case tables must leave them alone.
  // Subtracting 32 would be wrong: 0xFF would become 0xDF, another lower-case letter.
  for (unsigned c : {0xAAu, 0xB5u, 0xBAu, 0xDFu, 0xFFu}) {
    EXPECT_TRUE(in(t, class_lower, c)) << c;
    EXPECT_NE(ctype(t, c) & ctype_letter, 0) << c;
    EXPECT_EQ(t[case_flip_offset + c], c) << c;
    EXPECT_EQ(t[lower_case_offset + c], c) << c;
  }
  // The superscripts two, three and one count as digits and word characters, but not as
  // hexadecimal digits.
  for (unsigned c : {0xB2u, 0xB3u, 0xB9u}) {
    EXPECT_TRUE(in(t, class_digit, c)) << c;
    EXPECT_TRUE(in(t, class_word, c)) << c;
    EXPECT_EQ(ctype(t, c) & (ctype_digit | ctype_word), ctype_digit | ctype_word) << c;
    EXPECT_FALSE(in(t, class_xdigit, c)) << c;
  }
  for (unsigned c : {0x85u, 0xA0u}) {
    EXPECT_TRUE(in(t, class_space, c)) << c;
    EXPECT_NE(ctype(t, c) & ctype_space, 0) << c;
  }
  for (unsigned c : {0xD7u, 0xF7u}) {
    EXPECT_FALSE(in(t, class_word, c)) << c;
    EXPECT_EQ(ctype(t, c) & (ctype_letter | ctype_word), 0) << c;
    EXPECT_TRUE(in(t, class_punct, c)) << c;
  }
  EXPECT_TRUE(in(t, class_space, 0x0B));
  // Vertical tab is a space in the class bitmap but not in the type byte, whereas the C locale set
  // has it in both. That is why the loop below leaves out 0x0B.
  EXPECT_EQ(ctype(t, 0x0B) & ctype_space, 0);
  // The ASCII half is the C locale's, apart from vertical tab's type byte.
  for (unsigned c = 0; c < 128; c++) {
    EXPECT_EQ(t[lower_case_offset + c], c_locale_tables[lower_case_offset + c]);
    if (c != 0x0B) {
      EXPECT_EQ(ctype(t, c), ctype(c_locale_tables, c)) << c;
    }
  }
}

TEST(CharacterTables, MaketablesInTheCLocaleGivesTheBuiltInSet) {
  // The locale is process-wide state, so it is set here rather than taken as left by earlier code.
  std::setlocale(LC_CTYPE, "C");
  const uint8_t* made = vorlo_maketables_8(nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::memcmp(made, c_locale_tables.data(), character_tables_length), 0);
  vorlo_maketables_free_8(nullptr, made);
}

TEST(CharacterTables, MaketablesUsesTheGeneralContextAllocator) {
  // Static because the lambdas must stay free of captures to convert to plain function pointers.
  static int live = 0;
  auto* general = vorlo_general_context_create_32(
      [](size_t n, void*) -> void* {
        live++;
        return std::malloc(n);
      },
      [](void* p, void*) {
        live--;
        std::free(p);
      },
      nullptr);
  const uint8_t* made = vorlo_maketables_32(general);
  ASSERT_NE(made, nullptr);
  // One block for the context itself and one for the tables.
  EXPECT_EQ(live, 2);
  // The tables go back first, while the context that supplies their release function still exists.
  vorlo_maketables_free_32(general, made);
  vorlo_general_context_free_32(general);
  EXPECT_EQ(live, 0);
}

TEST(CharacterTables, ConfigReportsTheTableLength) {
  uint32_t length = 0;
  ASSERT_EQ(vorlo_config_8(VORLO_CONFIG_TABLES_LENGTH, &length), 4);
  EXPECT_EQ(length, character_tables_length);
}

}  // namespace
