// The driver's property name table and name lookup by (type, value).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/properties.h"
#include "report/property_names.h"
#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

int offset_of(const char* name) {
  for (int i = 0; i < property_name_table_size; i++)
    if (std::strcmp(property_name_text(property_name_table[i]), name) == 0)
      return property_name_table[i].name_offset;
  return -2;
}

TEST(UnicodeReport, TableIsSortedAndCounted) {
  int per_type[14] = {};
  for (int i = 0; i < property_name_table_size; i++) {
    const property_name_entry& e = property_name_table[i];
    ASSERT_LT(e.type, 14);
    per_type[e.type]++;
    if (i > 0) {
      EXPECT_LT(std::strcmp(property_name_text(property_name_table[i - 1]), property_name_text(e)),
                0);
    }
  }
  const int want[14] = {1, 2, 7, 30, 183, 136, 1, 1, 1, 1, 0, 1, 23, 99};
  for (int t = 0; t < 14; t++) EXPECT_EQ(per_type[t], want[t]) << "type " << t;
}

TEST(UnicodeReport, FindPropertyName) {
  struct name_case {
    unsigned type, value;
    const char* name;
  } cases[] = {
      {4, sc_adlam, "adlam"},  // a type 5 script found through type 4
      {5, sc_adlam, "adlam"},
      {3, 9, "lu"},
      {1, 0, "lc"},
      {2, gcg_z, "z"},
      {0, 0, "any"},
      {4, sc_lao, "lao"},  // three letters win over laoo
      {4, sc_yi, "yiii"},  // no three-letter name: the longer one
      {4, sc_han, "han"},
      {4, sc_latin, "latin"},
      {4, sc_greek, "greek"},
      {5, sc_greek, "greek"},
      {4, sc_inherited, "zinh"},  // only the last two synonyms are weighed
      {5, sc_common, "common"},   // scx=Common: a first-kind script found through type 5
      {5, sc_inherited, "zinh"},
      {13, bp_whitespace, "whitespace"},
      {13, bp_ascii, "ascii"},
      {12, bidi_rlo, "bidirlo"},
      {9, 0, "xwd"},
      {11, 0, "xuc"},
      {3, 30, "??"},
      {4, 500, "??"},
      {10, 1, "??"},
      {99, 0, "??"},
  };
  for (const name_case& t : cases)
    EXPECT_STREQ(find_property_name(t.type, t.value), t.name) << t.type << "/" << t.value;
}

TEST(UnicodeReport, NamesResolveToTheirEntries) {
  // Every name of the table, given to the library's \p lookup, yields that
  // entry's type and value.
  for (int i = 0; i < property_name_table_size; i++) {
    const property_name_entry& e = property_name_table[i];
    property_ref p{};
    ASSERT_TRUE(find_property(property_name_text(e), p)) << property_name_text(e);
    EXPECT_EQ(p.type, e.type) << property_name_text(e);
    EXPECT_EQ(p.value, e.value) << property_name_text(e);
  }
}

TEST(UnicodeReport, FormatPropertyGroup) {
  std::string out = "x";
  const int empty[] = {-1};
  format_property_group(empty, out, false);
  EXPECT_EQ(out, "");
  const int white[] = {offset_of("space"), offset_of("whitespace"), offset_of("wspace"), -1};
  format_property_group(white, out, false);
  EXPECT_EQ(out, "whitespace (space, wspace)");
  const int lao[] = {offset_of("lao"), offset_of("laoo"), -1};
  format_property_group(lao, out, true);
  EXPECT_EQ(out, "lao (laoo)");
  format_property_group(lao, out, false);
  EXPECT_EQ(out, "laoo (lao)");
  const int single[] = {offset_of("cham"), -1};
  format_property_group(single, out, true);
  EXPECT_EQ(out, "cham");
}

}  // namespace
