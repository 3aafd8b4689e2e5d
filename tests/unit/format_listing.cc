// The compiled-code listing on hand-built code blocks: every item family in
// 8-bit code, the width differences in 16 and 32 bits, and blocks that are
// cut short. Expected lines follow the item layouts of format/opcodes.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "format_builder.h"
#include "report/listing.h"

using namespace vorlo::format;

namespace {

// The line of dashes that closes a complete listing. A listing that stops early does not have it,
// which is how the tests below tell the two apart.
const std::string rule = std::string(66, '-') + "\n";

}  // namespace

// The numbers after the opcodes are offsets in code units. The outer bracket at 0 has link 21 and
// its Ket is at 21; the Ket's own link 21 leads back to 0. The inner pair works the same way with
// 3 + 7 = 10.
TEST(FormatListing, BracketsCharactersAndBackReferenceWithOffsets) {
  // (a)b+[^x]\1* in a non-capturing outer bracket.
  code_builder<uint8_t> b;
  b.u(op_bra).n(21);          // 0
  b.u(op_capture).n(7).n(1);  // 3
  b.u(op_chr).u('a');         // 8
  b.u(op_ket).n(7);           // 10
  b.u(op_chr_plus).u('b');    // 13
  b.u(op_not_chr).u('x');     // 15
  b.u(op_backref).n(1);       // 17
  // The repeat is an opcode of its own at 20, but the listing joins it to the back reference
  // before it, so no line starts at 20.
  b.u(op_rep_star);           // 20
  b.u(op_ket).n(21);          // 21
  b.u(op_end);                // 24
  EXPECT_EQ(b.list(false),
            "        Bra\n"
            "        CBra 1\n"
            "        a\n"
            "        Ket\n"
            "        b+\n"
            "        [^x]\n"
            "        \\1*\n"
            "        Ket\n"
            "        End\n" +
                rule);
  // With offsets on, bracket lines also show their link, while other items leave that column
  // blank.
  EXPECT_EQ(b.list(true),
            "  0  21 Bra\n"
            "  3   7 CBra 1\n"
            "  8     a\n"
            " 10   7 Ket\n"
            " 13     b+\n"
            " 15     [^x]\n"
            " 17     \\1*\n"
            " 21  21 Ket\n"
            " 24     End\n" +
                rule);
}

TEST(FormatListing, CharacterRunsRepeatsAndTypes) {
  code_builder<uint8_t> b;
  // Neighbouring characters with the same opcode share one line. The change from caseless to
  // caseful starts a new line, hence "Ab" and then "c".
  b.u(op_chr_caseless).u('A').u(op_chr_caseless).u('b');  // one run
  b.u(op_chr).u('c');                                     // a new run
  b.u(op_circumflex_multiline).u(op_dollar);
  // An upto count n prints as {0,n} and an exact count as {n}. A lazy repeat adds ? and a
  // possessive one adds +.
  b.u(op_chr_upto).n(3).u('x');
  b.u(op_chri_exact).n(2).u('y');
  b.u(op_notchr_poss_upto).n(4).u('z');
  b.u(op_notchri_lazy_upto).n(5).u('q');
  b.u(op_notchr_exact).n(6).u('r');
  b.u(op_chri_lazy_star).u('k');
  b.u(op_chr_poss_upto).n(7).u('m');
  b.u(op_notchri_query).u('w');
  b.u(op_type_star).u(op_digit);
  b.u(op_type_exact).n(3).u(op_any_char);
  b.u(op_type_lazy_upto).n(2).u(op_word_char);
  // The last number is an index into caseless_sets, and the members from there up to the next -1
  // are printed. Index 26 gives 00b5 039c 03bc, and the repeat follows the whole list.
  b.u(op_type_plus).u(op_property).u(prop_caseless_set).u(26);
  b.u(op_type_poss_upto).n(2).u(op_not_property).u(prop_caseless_set).u(1);
  b.u(op_property).u(prop_caseless_set).u(100);
  b.u(op_not_property).u(prop_script).u(250);
  b.u(op_end);
  EXPECT_EQ(b.list(false),
            "     /i Ab\n"
            "        c\n"
            "     /m ^\n"
            "        $\n"
            "        x{0,3}\n"
            "     /i y{2}\n"
            "        [^z]{0,4}+\n"
            "     /i [^q]{0,5}?\n"
            "        [^r]{6}\n"
            "     /i k*?\n"
            "        m{0,7}+\n"
            "     /i [^w]?\n"
            "        \\d*\n"
            "        AllAny{3}\n"
            "        \\w{0,2}?\n"
            "        clist 00b5 039c 03bc +\n"
            "        not clist 0053 0073 017f {0,2}+\n"
            "        clist 004b 006b 212a\n"
            "        notprop script:??\n"
            "        End\n" +
                rule);
}

TEST(FormatListing, ClassesMapsAndWideClasses) {
  code_builder<uint8_t> b;
  // Three neighbours x, y and z shrink to x-z, but the pair a and b stays as it is. The hyphen and
  // the bracket are escaped, and unprintable members appear in hex. An upper limit of 0 means no
  // limit, so 2 and 0 print as {2,}.
  b.u(op_cls).map({0, '-', ']', 'a', 'b', 'x', 'y', 'z', 255}).u(op_rep_range).n(2).n(0);
  // The map is shown as stored and marked (neg), in contrast to the ^ used for wide classes.
  b.u(op_negated_cls).map({'a'}).u(op_rep_poss_plus);
  b.u(op_cls).map({'0', '1', '2'}).u(op_rep_lazy_range).n(1).n(3);
  // [^ab[:graph:][:^punct:]p-rz]* : the map holds what the class matches.
  b.u(op_wide_cls).n(48).u(class_flag_negated | class_flag_map).map({'a', 'b'}, true);
  // The length 48 covers the opcode, 2 link units, the flags and the 32-byte map, which make 36,
  // then 3 + 3 for the properties, 3 for the range, 2 for the character and 1 for the end. The
  // repeat after it is not counted. The complemented map is turned back for printing, which gives
  // ab after the ^.
  b.u(class_entry_property).u(prop_posix_graph).u(0);
  b.u(class_entry_not_property).u(prop_posix_punct).u(0);
  b.u(class_entry_range).u('p').u('r');
  b.u(class_entry_char).u('z');
  b.u(class_entry_end).u(op_rep_star);
  // A negated wide class whose map holds the members as written.
  b.u(op_wide_cls).n(37).u(class_flag_negated | class_flag_map | class_flag_map_as_written);
  // With class_flag_map_as_written the map is printed without being turned round. The length is 1
  // + 2 + 1 + 32 + 1 = 37.
  b.map({'a'}).u(class_entry_end);
  // No map; a property entry by name.
  b.u(op_wide_cls).n(10).u(0).u(class_entry_char).u('k');
  b.u(class_entry_not_property).u(prop_category).u(99).u(class_entry_end);
  b.u(op_rep_poss_range).n(1).n(1);
  b.u(op_end);
  EXPECT_EQ(b.list(false),
            "        [\\x00\\-\\]abx-z\\xff]{2,}\n"
            "        [a] (neg)++\n"
            "        [0-2]{1,3}?\n"
            "        [^ab[:graph:][:^punct:]p-rz]*\n"
            "        [^a]\n"
            "        [k\\P{??}]{1,1}+\n"
            "        End\n" +
                rule);
}

TEST(FormatListing, NamesConditionsVerbsAndCallouts) {
  code_builder<uint8_t> b;
  // Group 258 needs both bytes of the number field. Items name an entry by its position, so index
  // 1 means "bbb" and index 0 means "a".
  b.names = {{1, "a"}, {258, "bbb"}};
  b.u(op_named_backref).n(1).n(1).u(op_rep_range).n(1).n(2);               // 0
  b.u(op_named_backref_caseless).n(0).n(2);                                // 10
  b.u(op_backref_caseless).n(3);                                           // 15
  b.u(op_cond_group).n(1);                                                 // 18
  b.u(op_cond_named_group).n(0).n(1);                                      // 21
  // The number 0xFFFF stands for recursion into any group and prints as "any", where 2 prints as
  // itself.
  b.u(op_cond_recursion).n(0xFFFF);                                        // 26
  b.u(op_cond_recursion).n(2);                                             // 29
  b.u(op_cond_named_recursion).n(1).n(1);                                  // 32
  b.u(op_cond_false).u(op_cond_true);                                      // 37, 38
  // A verb argument is stored as a length, the characters and a zero, so this item takes 1 + 1 + 2
  // + 1 = 5 units and the next starts at 44. The unprintable character prints as \x{1}.
  b.u(op_mark).u(2).str("X\x01").u(0);                                     // 39
  b.u(op_prune);                                                           // 44
  b.u(op_commit_arg).u(2).str("ok").u(0);                                  // 45
  // The number 7 is stored last but printed first.
  b.u(op_callout).n(5).n(2).u(7);                                          // 50
  // The third number is the length of the whole item: 1 + 8 + 1 + 3 + 1 = 14, which leads from 56
  // to 70. One delimiter is stored, and the listing adds the matching closing brace. The fourth
  // number is printed ahead of the first two.
  b.u(op_callout_string).n(10).n(1).n(14).n(3).u('{').str("hi\x7f").u(0);  // 56
  b.u(op_close_group).n(2);                                                // 70
  b.u(op_recurse).n(0);                                                    // 73
  b.u(op_skip_zero).u(op_define);                                          // 76, 77
  b.u(op_end);                                                             // 78
  EXPECT_EQ(b.list(true),
            "  0     \\k<bbb>1{1,2}\n"
            " 10  /i \\k<a>2\n"
            " 15  /i \\3\n"
            " 18   1 Cond ref\n"
            " 21     Cond ref <a>1\n"
            " 26     Cond recurse any\n"
            " 29     Cond recurse 2\n"
            " 32     Cond recurse <bbb>1\n"
            " 37     Cond false\n"
            " 38     Cond true\n"
            " 39     *MARK X\\x{1}\n"
            " 44     *PRUNE\n"
            " 45     *COMMIT ok\n"
            " 50     Callout 7 5 2\n"
            " 56     CalloutStr {hi\\x{7f}} 3 10 1\n"
            " 70     Close 2\n"
            " 73   0 Recurse\n"
            " 76     Skip zero\n"
            " 77     Define\n"
            " 78     End\n" +
                rule);
}

TEST(FormatListing, SixteenAndThirtyTwoBitLayouts) {
  code_builder<uint16_t> w;
  w.u(op_capture).n(8).n(1);              // 0: link and number one unit each
  w.u(op_chr).u(0x100).u(op_chr).u('a');  // 3
  w.u(op_cls).map({'a'});                 // 7: 16-unit map
  w.u(op_ket).n(8);                       // 24
  w.u(op_chr_upto).n(2).u(0x41);          // 26
  // With one unit per number the item takes 1 + 4 + 1 + 2 + 1 = 9 units, so End is listed at 29 +
  // 9 = 38.
  w.u(op_callout_string).n(1).n(2).n(9).n(0).u('`').str("ab").u(0);  // 29
  w.u(op_end);                                                       // 39
  EXPECT_EQ(w.list(true),
            "  0   8 CBra 1\n"
            "  3     \\x{100}a\n"
            "  7     [a]\n"
            " 24   8 Ket\n"
            " 26     A{0,2}\n"
            " 29     CalloutStr `ab` 0 1 2\n"
            " 38     End\n" +
                rule);

  code_builder<uint32_t> d;
  // In 32-bit code the link takes one unit and a character of any size takes one: 1 + 1 + 1 + 3 +
  // 1 = 7.
  d.u(op_wide_cls).n(7).u(0).u(class_entry_range).u(0x100).u(0x10ffff).u(class_entry_end);
  d.u(op_end);
  EXPECT_EQ(d.list(false), "        [\\x{100}-\\x{10ffff}]\n        End\n" + rule);
}

TEST(FormatListing, UtfCharactersUseTheirExtraUnits) {
  code_builder<uint8_t> b;
  // The flag makes readers count the extra units of a character. The first item then takes 3 units
  // instead of the 2 in the length table, and the next opcode is found at 3.
  b.utf = true;
  b.u(op_chr).u(0xC3).u(0xA9).u(op_chr).u('a');  // e-acute, then a
  b.u(op_chri_plus).u(0xE2).u(0x82).u(0xAC);     // euro sign
  b.u(op_end);
  EXPECT_EQ(b.list(true), "  0     \\x{e9}a\n  5  /i \\x{20ac}+\n  9     End\n" + rule);

  code_builder<uint16_t> w;
  w.utf = true;
  // The surrogate pair D83D DE00 is one character, 1f600, so the item takes 3 units and End is at
  // 3.
  w.u(op_not_chr).u(0xD83D).u(0xDE00).u(op_end);
  EXPECT_EQ(w.list(true), "  0     [^\\x{1f600}]\n  3     End\n" + rule);
}

TEST(FormatListing, UnknownOpcodesAndShortBlocksEndTheListing) {
  code_builder<uint8_t> b;
  // Opcodes run from 0 to 167, so 168 is the first unknown one. The listing keeps the lines it
  // has, then stops without the closing rule.
  b.u(op_chr).u('a').u(168).u(op_end);
  EXPECT_EQ(b.list(false), "        a\n");

  code_builder<uint8_t> c;
  // The code has 2 + 5 + 1 = 8 units. Cutting 3 leaves 5, while the bracket needs units 2 to 6.
  c.u(op_chr).u('a').u(op_capture).n(0).n(1).u(op_end);
  // Cut inside the bracket: it is not listed, nor anything after it.
  EXPECT_EQ(c.list(false, 3), "        a\n");

  code_builder<uint8_t> x;
  // The block has just 6 units of code, so a length of 200 cannot be followed and not even a first
  // line appears.
  x.u(op_wide_cls).n(200).u(0).u(class_entry_end).u(op_end);  // length beyond the block
  EXPECT_EQ(x.list(false), "");
}
