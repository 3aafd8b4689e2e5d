/*
 * Checks the modifier table as data: its size, its sort order, a sample of its rows and the table
 * of one-letter abbreviations. Lookups go through find_modifier, which returns a row index or -1,
 * and that index is then used to read the row. The lookup and the order belong together, since
 * every row must be found at its own position and the names must rise strictly. A new modifier
 * therefore has to go in at its sorted place, and the counts here have to follow it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "modifiers/modifier_table.h"

namespace {

// Passes an explicit length, so the lookup gets the whole string without depending on a
// terminator.
int find(const std::string& name) {
  return find_modifier(name.data(), name.size());
}

TEST(ModifiersTable, RowCountAndSortOrder) {
  // The literal 127 makes adding or removing a row a deliberate change; the last index used below,
  // 126, follows from it.
  EXPECT_EQ(sizeof modifier_table / sizeof modifier_table[0], 127u);
  for (int i = 1; i < modifier_table_size; i++) {
    const char* a = modifier_table[i - 1].name;
    const char* b = modifier_table[i].name;
    // Strictly below zero also rules out duplicates, which would leave one of two equal rows
    // unreachable by name.
    EXPECT_LT(compare_modifier_name(a, std::strlen(a), b), 0) << a << " / " << b;
  }
}

TEST(ModifiersTable, EveryRowIsFoundByItsName) {
  for (int i = 0; i < modifier_table_size; i++)
    EXPECT_EQ(find(modifier_table[i].name), i) << modifier_table[i].name;
}

TEST(ModifiersTable, FindModifierEdges) {
  EXPECT_EQ(find("aftertext"), 0);
  EXPECT_EQ(find("zero_terminate"), 126);
  int alt_bsux = find("alt_bsux");
  ASSERT_GE(alt_bsux, 0);
  EXPECT_STREQ(modifier_table[alt_bsux].name, "alt_bsux");
  // One character short, one too many and a different case all miss: a match has to be exact.
  EXPECT_EQ(find("alt_bsu"), -1);
  EXPECT_EQ(find("alt_bsuxx"), -1);
  EXPECT_EQ(find("Alt_bsux"), -1);
  EXPECT_EQ(find(""), -1);
  EXPECT_EQ(find("zzz"), -1);
  // A name need not be zero-terminated: the part before '=' is looked up.
  const char item[] = "jitstack=100";
  // The length 8 covers just "jitstack", so the '=' and the number after it play no part in the
  // comparison.
  EXPECT_STREQ(modifier_table[find_modifier(item, 8)].name, "jitstack");
  // '_' sorts before the lower-case letters.
  EXPECT_LT(find("callout_capture"), find("callout_data"));
  // A name that is a prefix of another sorts first.
  EXPECT_LT(find("jit"), find("jitfast"));
  EXPECT_LT(find("no_auto_capture"), find("notbol"));
}

// Pairs such as ps and partial_soft must agree in everything but the name, because they are two
// spellings of one setting. For copy and get the value column holds the field for numbers, while
// the field column holds the one for names.
TEST(ModifiersTable, SelectedRows) {
  struct expected_row {
    const char* name;
    modifier_scope scope;
    modifier_kind kind;
    uint32_t value;
    modifier_field field;
  };
  const expected_row rows[] = {
      {"posix_nosub", scope_pattern, kind_control_bit, 0x01800000, modifier_field::control},
      {"debug", scope_pattern, kind_control_bit, 0x00022000, modifier_field::control},
      {"ps", scope_subject, kind_option_bit, 0x10, modifier_field::options},
      {"partial_soft", scope_subject, kind_option_bit, 0x10, modifier_field::options},
      {"ph", scope_subject, kind_option_bit, 0x20, modifier_field::options},
      {"partial_hard", scope_subject, kind_option_bit, 0x20, modifier_field::options},
      {"recursion_limit", scope_match_context, kind_unsigned, 0, modifier_field::mc_depth_limit},
      {"depth_limit", scope_match_context, kind_unsigned, 0, modifier_field::mc_depth_limit},
      {"offset", scope_subject, kind_unsigned, 0, modifier_field::start_offset},
      {"startoffset", scope_subject, kind_unsigned, 0, modifier_field::start_offset},
      {"jit", scope_pattern, kind_optional_unsigned, 7, modifier_field::jit},
      {"replace", scope_subject_also_pattern, kind_string, 100, modifier_field::replacement},
      {"locale", scope_pattern, kind_string, 32, modifier_field::locale},
      {"copy", scope_subject, kind_number_or_name, field_value(modifier_field::copy_numbers),
       modifier_field::copy_names},
      {"get", scope_subject, kind_number_or_name, field_value(modifier_field::get_numbers),
       modifier_field::get_names},
      {"newline", scope_compile_context, kind_newline, 0, modifier_field::cc_newline},
      {"bsr", scope_compile_context, kind_bsr, 0, modifier_field::cc_bsr},
      {"max_pattern_length", scope_compile_context, kind_size, 0,
       modifier_field::cc_max_pattern_length},
      {"offset_limit", scope_match_context, kind_size, 0, modifier_field::mc_offset_limit},
      {"match_word", scope_compile_context, kind_option_bit, 0x04,
       modifier_field::cc_extra_options},
      {"anchored", scope_both, kind_option_bit, 0x80000000, modifier_field::options},
      {"global", scope_subject_also_pattern_perl, kind_control_bit, 0x8000,
       modifier_field::control},
  };
  for (const expected_row& e : rows) {
    int i = find(e.name);
    // Stops the test on a missing name, so -1 is never used as an index below.
    ASSERT_GE(i, 0) << e.name;
    const modifier_row& r = modifier_table[i];
    EXPECT_EQ(r.scope, e.scope) << e.name;
    EXPECT_EQ(r.kind, e.kind) << e.name;
    EXPECT_EQ(r.value, e.value) << e.name;
    EXPECT_EQ(r.field, e.field) << e.name;
  }
}

TEST(ModifiersTable, ScopeCounts) {
  int by_scope[10] = {};
  for (const modifier_row& r : modifier_table) {
    // Keeps the scope inside the ten counters before it is used as an index.
    ASSERT_LE(r.scope, 9);
    by_scope[r.scope]++;
  }
  EXPECT_EQ(by_scope[scope_both_perl], 0);
  // The two sections of the modifier listing.
  EXPECT_EQ(by_scope[0] + by_scope[2] + by_scope[3] + by_scope[6] + by_scope[7], 70);
  // Scopes 6 and 7 are counted in both sections. The sums give 70 + 62 = 132, five more than the
  // 127 rows, so those two scopes hold five rows together.
  EXPECT_EQ(by_scope[1] + by_scope[4] + by_scope[5] + by_scope[6] + by_scope[7] + by_scope[8] +
                by_scope[9],
            62);
}

TEST(ModifiersTable, SingleCharacterTableNamesExistingRows) {
  const char letters[] = "BIgimnsx";
  // The loop indexes letters with this size, so a mismatch has to end the test first. The letters
  // are in character code order, capitals before lower case.
  ASSERT_EQ(single_char_modifier_table_size, 8);
  for (int i = 0; i < single_char_modifier_table_size; i++) {
    const single_char_modifier& e = single_char_modifier_table[i];
    EXPECT_EQ(e.letter, letters[i]);
    EXPECT_GE(find(e.long_name), 0) << e.long_name;
  }
}

}  // namespace
