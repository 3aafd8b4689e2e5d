// Per-code-point properties and \p name lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/defaults.h"
#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

// Checks the Unicode data of the library against hand-written cases: what a code point is, and
// which property a \p name stands for. Most tests walk a local table and set a trace, so a failure
// tells which row it came from. Properties are asked for either through a function of their own or
// through has_property with a (type, value) pair; find_property turns a name into such a pair, and
// the test of scx=Common and scx=Inherited feeds that pair straight back into has_property. The
// last tests bound the size of the lookup tables and compare version strings.
struct cp_case {
  std::uint32_t c;
  int gc;
  int script;
  int bidi;
  int gbp;
};

// Code points across scripts, categories and grapheme classes.
const cp_case cp_cases[] = {
    {0x41, gc_lu, sc_latin, bidi_l, gb_other},
    {0x30, gc_nd, sc_common, bidi_en, gb_other},
    {0x20, gc_zs, sc_common, bidi_ws, gb_other},
    {0x0A, gc_cc, sc_common, bidi_b, gb_lf},
    {0x0D, gc_cc, sc_common, bidi_b, gb_cr},
    {0x85, gc_cc, sc_common, bidi_b, gb_control},
    {0xB2, gc_no, sc_common, bidi_en, gb_other},
    {0x3B1, gc_ll, sc_greek, bidi_l, gb_other},
    {0x416, gc_lu, sc_cyrillic, bidi_l, gb_other},
    {0x627, gc_lo, sc_arabic, bidi_al, gb_other},
    {0x5D0, gc_lo, sc_hebrew, bidi_r, gb_other},
    {0x300, gc_mn, sc_inherited, bidi_nsm, gb_extend},
    {0x4E00, gc_lo, sc_han, bidi_l, gb_other},
    {0x1100, gc_lo, sc_hangul, bidi_l, gb_l},
    {0xAC00, gc_lo, sc_hangul, bidi_l, gb_lv},
    {0xAC01, gc_lo, sc_hangul, bidi_l, gb_lvt},
    {0x1F600, gc_so, sc_common, bidi_on, gb_extended_pictographic},
    {0x1F1E6, gc_so, sc_common, bidi_l, gb_regional_indicator},
    {0x200D, gc_cf, sc_inherited, bidi_bn, gb_zwj},
    {0xE000, gc_co, sc_unknown, bidi_l, gb_other},
    {0xD800, gc_cs, sc_unknown, bidi_l, gb_other},
    {0x378, gc_cn, sc_unknown, bidi_l, gb_other},
    {0x10FFFF, gc_cn, sc_unknown, bidi_bn, gb_other},
    {0x110000, gc_cn, sc_unknown, bidi_l, gb_other},
    {0xFFFFFFFF, gc_cn, sc_unknown, bidi_l, gb_other},
    {0x1E900, gc_lu, sc_adlam, bidi_r, gb_other},
    {0xE33, gc_lo, sc_thai, bidi_l, gb_spacing_mark},
    {0x600, gc_cf, sc_arabic, bidi_an, gb_prepend},
    {0x903, gc_mc, sc_devanagari, bidi_l, gb_spacing_mark},
};

// The rows include values above 10FFFF, up to FFFFFFFF: lookup must take any 32-bit number and
// answer with the defaults (unassigned, unknown script, Bidi_Class L, no grapheme class). U+10FFFF
// itself differs from them in having Bidi_Class BN.
TEST(UnicodeProperties, CodePointRecords) {
  for (const cp_case& t : cp_cases) {
    SCOPED_TRACE(t.c);
    EXPECT_EQ(general_category_of(t.c), t.gc);
    EXPECT_EQ(script_of(t.c), t.script);
    EXPECT_EQ(bidi_class_of(t.c), t.bidi);
    EXPECT_EQ(grapheme_break_of(t.c), t.gbp);
  }
}

// Pins the numbers behind the enumerators, which a reordering of the generated lists would shift
// without any other sign in tests that use only the names. The first members and a few later ones
// stand for the whole list.
TEST(UnicodeProperties, BoundNumbering) {
  EXPECT_EQ(sc_latin, 0);
  EXPECT_EQ(sc_greek, 1);
  EXPECT_EQ(sc_cyrillic, 2);
  EXPECT_EQ(sc_arabic, 3);
  // A count is also the first number out of range: scripts are 0 to 161 and binary properties 0 to
  // 51. PropertyTests passes both counts as values that must have no members.
  EXPECT_EQ(script_count, 162);
  EXPECT_EQ(bp_ascii, 0);
  EXPECT_EQ(bp_asciihexdigit, 1);
  EXPECT_EQ(bp_alphabetic, 2);
  EXPECT_EQ(binary_property_count, 52);
  EXPECT_EQ(gc_cc, 0);
  EXPECT_EQ(gc_lu, 9);
  EXPECT_EQ(gc_zs, 29);
  EXPECT_EQ(bidi_ws, 22);
}

TEST(UnicodeProperties, ScriptExtensions) {
  // U+0951 is Inherited by script, but extends to thirteen Indic scripts and Latin.
  EXPECT_TRUE(in_script_extensions(0x951, sc_devanagari));
  // An extension list takes the place of the character's own script instead of adding to it, which
  // is why Inherited is refused for U+0951 on the next line.
  EXPECT_TRUE(in_script_extensions(0x951, sc_latin));
  EXPECT_FALSE(in_script_extensions(0x951, sc_inherited));
  EXPECT_FALSE(in_script_extensions(0x951, sc_greek));
  // A character whose only script is its own still belongs to that script here.
  EXPECT_TRUE(in_script_extensions(0x41, sc_latin));
  // U+0640 ARABIC TATWEEL: Common, extended to Arabic among others.
  EXPECT_EQ(script_of(0x640), sc_common);
  EXPECT_TRUE(in_script_extensions(0x640, sc_arabic));
  EXPECT_TRUE(in_script_extensions(0x640, sc_syriac));
}

// scx=Common and scx=Inherited hold the characters of that script that no
// extension list gives other scripts, as Perl has them; sc= holds them all.
TEST(UnicodeProperties, ScriptExtensionsOfCommonAndInherited) {
  struct scx_case {
    const char* name;
    std::uint32_t c;
    bool has;
  } cases[] = {
      {"scx=Common", 0x2E, true},      {"scx=Common", 0x640, false},
      {"scx=Common", 0x3001, false},   {"sc=Common", 0x640, true},
      {"scx=Zyyy", 0x41, false},       {"scx=Inherited", 0x300, true},
      {"scx=Inherited", 0x951, false}, {"scx=Zinh", 0x1CD0, false},
      {"sc=Inherited", 0x951, true},   {"Script_Extensions=Qaai", 0x34F, true},
  };
  // Each row goes through the name lookup first, so it checks both that the name yields the right
  // pair and that the pair selects the right characters. U+0640 shows the difference: it is in
  // sc=Common but not in scx=Common, as its list names other scripts.
  for (const scx_case& t : cases) {
    SCOPED_TRACE(std::string(t.name) + " " + std::to_string(t.c));
    property_ref p{};
    // An assertion, because without a match p holds no property worth testing.
    ASSERT_TRUE(find_property(t.name, p));
    EXPECT_EQ(has_property(t.c, p.type, p.value), t.has);
  }
}

// The rows come largely in contrasts: U+FF21 is a Hex_Digit but not an ASCII_Hex_Digit, U+0023 is
// an Emoji without Emoji_Presentation, and U+2160 is Alphabetic although it is a number by
// category.
TEST(UnicodeProperties, BinaryProperties) {
  struct bp_case {
    std::uint32_t c;
    int property;
    bool has;
  } cases[] = {
      {0x7F, bp_ascii, true},
      {0x80, bp_ascii, false},
      {0x66, bp_asciihexdigit, true},
      {0xFF21, bp_asciihexdigit, false},
      {0xFF21, bp_hexdigit, true},
      {0x3B1, bp_alphabetic, true},
      {0x2160, bp_alphabetic, true},
      {0x30, bp_alphabetic, false},
      {0x85, bp_whitespace, true},
      {0x200B, bp_whitespace, false},
      {0x1F600, bp_emoji, true},
      {0x23, bp_emoji, true},
      {0x23, bp_emojipresentation, false},
      {0xA9, bp_extendedpictographic, true},
      {0xFDD0, bp_noncharactercodepoint, true},
      {0x200D, bp_joincontrol, true},
      {0x1F1E6, bp_regionalindicator, true},
      {0x4E00, bp_unifiedideograph, true},
      {0x2E80, bp_radical, true},
      {0x69, bp_softdotted, true},
      {0x61, bp_uppercase, false},
      {0x61, bp_lowercase, true},
      {0x41, bp_changeswhencasefolded, true},
      {0x61, bp_changeswhencasefolded, false},
      {0x2212, bp_math, true},
      {0x2D, bp_dash, true},
  };
  for (const bp_case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.c << " property " << std::dec << t.property);
    EXPECT_EQ(has_binary_property(t.c, t.property), t.has);
    // The general entry point has to agree with the direct one for the same property number.
    EXPECT_EQ(has_property(t.c, pt_binary, t.property), t.has);
  }
}

// Tests has_property by raw numbers, so types that have no \p name are covered too. Where a type
// stands for a single set the rows pass 0 as the value. The pt_ucn rows take in U+0024, U+00A0 and
// U+10FFFF but leave out U+0041 and the surrogate U+DFFF. The last row passes 99 as the type and
// expects a plain false.
TEST(UnicodeProperties, PropertyTests) {
  struct pt_case {
    std::uint32_t c;
    int type;
    int value;
    bool has;
  } cases[] = {
      {0x10FFFF, pt_any, 0, true},
      {0x1C5, pt_cased_letter, 0, true},   // Lt
      {0x2B0, pt_cased_letter, 0, false},  // Lm
      {0x2B0, pt_gc_group, gcg_l, true},
      {0x300, pt_gc_group, gcg_m, true},
      {0x41, pt_gc, gc_lu, true},
      {0x41, pt_gc, gc_ll, false},
      {0x951, pt_script, sc_inherited, true},
      {0x951, pt_script_ext, sc_inherited, false},
      {0x951, pt_script_ext, sc_bengali, true},
      {0x951, pt_script, sc_bengali, false},
      // Numbers outside the tables (a loaded pattern may carry any) have
      // no members, even for a character with an explicit extension list.
      {0x951, pt_script_ext, script_count, false},
      {0x951, pt_script_ext, 1 << 20, false},
      {0x951, pt_script_ext, -1, false},
      {0x41, pt_binary, binary_property_count, false},
      {0xB2, pt_alnum, 0, false},  // No is not alphanumeric in the Perl sense
      {0x2160, pt_alnum, 0, true},
      {0x661, pt_alnum, 0, true},
      {0x0B, pt_space, 0, true},
      {0x2028, pt_posix_space, 0, true},
      {0x200B, pt_space, 0, false},
      {0x5F, pt_word, 0, true},
      {0x300, pt_word, 0, true},
      {0x200C, pt_word, 0, true},  // Join_Control
      {0x2D, pt_word, 0, false},
      {0x212A, pt_caseless_set, 100, true},
      {0x4B, pt_caseless_set, 1, false},
      {0x24, pt_ucn, 0, true},
      {0x41, pt_ucn, 0, false},
      {0xA0, pt_ucn, 0, true},
      {0xDFFF, pt_ucn, 0, false},
      {0x10FFFF, pt_ucn, 0, true},
      {0x5D0, pt_bidi, bidi_r, true},
      {0x41, pt_graph, 0, true},
      {0x20, pt_graph, 0, false},
      {0x200B, pt_graph, 0, true},
      {0x378, pt_graph, 0, false},
      {0x20, pt_print, 0, true},
      {0x3000, pt_print, 0, true},
      {0x09, pt_print, 0, false},
      {0x2B, pt_punct, 0, true},     // ASCII symbol
      {0x2212, pt_punct, 0, false},  // non-ASCII symbol
      {0x2010, pt_punct, 0, true},
      {0x41, 99, 0, false},
  };
  for (const pt_case& t : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << t.c << " type " << std::dec << t.type);
    EXPECT_EQ(has_property(t.c, t.type, t.value), t.has);
  }
}

// Case, spaces, hyphens and underscores do not count in a name, a leading "is" is dropped, and
// both = and : may follow a prefix: "Script = grek" is looked up as the script Greek. A bare
// script name means its extensions for Greek but the plain script for Old Italic, even when scx=
// is written. The prefix must suit the name, so gc=Greek and sc=Lu fail, and "is" with nothing
// after it fails as well.
TEST(UnicodeProperties, NameLookup) {
  struct name_case {
    const char* name;
    bool found;
    int type;
    int value;
  } cases[] = {
      {"Any", true, pt_any, 0},
      {"L&", true, pt_cased_letter, 0},
      {"LC", true, pt_cased_letter, 0},
      {"L", true, pt_gc_group, gcg_l},
      {"Lu", true, pt_gc, gc_lu},
      {"gc=Lu", true, pt_gc, gc_lu},
      {"General_Category:Z", true, pt_gc_group, gcg_z},
      {"IsLu", true, pt_gc, gc_lu},
      {"Greek", true, pt_script_ext, sc_greek},
      {"Grek", true, pt_script_ext, sc_greek},
      {"sc=Greek", true, pt_script, sc_greek},
      {"Script = grek", true, pt_script, sc_greek},
      {"scx=Greek", true, pt_script_ext, sc_greek},
      {"Is_Greek", true, pt_script_ext, sc_greek},
      {"Old-Italic", true, pt_script, sc_olditalic},
      {"scx=Ital", true, pt_script, sc_olditalic},
      {"qaai", true, pt_script, sc_inherited},
      {"sc=Common", true, pt_script, sc_common},
      {"scx=Common", true, pt_script_ext, sc_common},
      {"scx=Zyyy", true, pt_script_ext, sc_common},
      {"Script_Extensions=Inherited", true, pt_script_ext, sc_inherited},
      {"scx:Qaai", true, pt_script_ext, sc_inherited},
      {"Xan", true, pt_alnum, 0},
      {"Xuc", true, pt_ucn, 0},
      {"bidi_r", true, pt_bidi, bidi_r},
      {"bc=AL", true, pt_bidi, bidi_al},
      {"Bidi_Class:ws", true, pt_bidi, bidi_ws},
      {"ASCII_Hex_Digit", true, pt_binary, bp_asciihexdigit},
      {"  w s p a c e ", true, pt_binary, bp_whitespace},
      {"space", true, pt_binary, bp_whitespace},
      {"Extended-Pictographic", true, pt_binary, bp_extendedpictographic},
      {"ascii", true, pt_binary, bp_ascii},
      {"", false, 0, 0},
      {"is", false, 0, 0},
      {"Nonsense", false, 0, 0},
      {"gc=Greek", false, 0, 0},
      {"sc=Lu", false, 0, 0},
      {"bc=Lu", false, 0, 0},
      {"xx=Lu", false, 0, 0},
      {"Lu=", false, 0, 0},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, 0, 0},
  };
  for (const name_case& t : cases) {
    SCOPED_TRACE(t.name);
    // No expected type or value is -1, so a lookup that reports success without filling p is
    // caught below.
    property_ref p{-1, -1};
    // Stops at a wrong result, since comparing type and value would then only add noise; for names
    // that are not found, p is not looked at.
    ASSERT_EQ(find_property(t.name, p), t.found);
    if (t.found) {
      EXPECT_EQ(p.type, t.type);
      EXPECT_EQ(p.value, t.value);
    }
  }
  property_ref p{};
  // This overload takes a length, so the units need no terminating zero, and it accepts 16-bit and
  // 32-bit units as well as bytes.
  const std::uint16_t wide[] = {'L', 'u'};
  EXPECT_TRUE(find_property(wide, 2, p));
  EXPECT_EQ(p.value, gc_lu);
  // Length alone must not refuse a name: of these 200 units only L and u count, and they still
  // make Lu although they stand 50 apart.
  std::vector<std::uint8_t> spaced(200, ' ');
  spaced[100] = 'L';
  spaced[150] = 'u';
  EXPECT_TRUE(find_property(spaced.data(), spaced.size(), p));
  EXPECT_EQ(p.value, gc_lu);
  // A unit outside ASCII has to fail the lookup, not be passed over like a space; passing over it
  // would leave L, which is a valid name.
  const std::uint32_t non_ascii[] = {'L', 0x130};
  EXPECT_FALSE(find_property(non_ascii, 2, p));
}

}  // namespace

namespace {

TEST(UnicodeProperties, LookupTablesStayCompact) {
  using namespace vorlo::ucd;
  // sizeof gives the full size only while these are arrays of known bound in the header; turned
  // into pointers, they would count as a few bytes each and the limit would check nothing.
  std::size_t bytes = sizeof(stage1) + sizeof(stage2) + sizeof(records) + sizeof(scx_sets) +
                      sizeof(binary_sets) + sizeof(caseless_sets);
  // The limit is 153600 bytes for all six tables together.
  EXPECT_LT(bytes, 150u * 1024u);
  // One record is stored for each distinct combination of properties, so a field that makes it
  // larger, padding included, costs that much for each of them.
  EXPECT_EQ(sizeof(record), 16u);
}

}  // namespace

namespace {

TEST(UnicodeProperties, ConfigurationReportsTheTablesVersion) {
  // Compared as text, not by address. Moving the tables to another Unicode version without the
  // version the library reports fails here.
  EXPECT_STREQ(vorlo::unicode_version, vorlo::ucd::unicode_version);
}

}  // namespace
