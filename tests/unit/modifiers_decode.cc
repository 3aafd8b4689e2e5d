/*
 * Tests decode_modifier_list by giving it modifier lists as text and checking its result, the
 * messages it writes to output_file, and the control records or library context settings it
 * changes. The fixture creates compile and match contexts for three widths, and run prepares the
 * record that belongs to the list context before it decodes. The tests read the global records
 * directly, so a check has to come before the next run resets them. The default records are not
 * reset by run: what one list stores there reaches later pattern lines of the same test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "driver/run_state.h"
#include "modifiers/decode.h"

namespace {

// Runs decode_modifier_list on a copy of the list in the given context, with
// the records that context uses, and collects what it writes.
class Decode : public ::testing::Test {
 protected:
  void SetUp() override {
    create_contexts<8>();
    create_contexts<16>();
    create_contexts<32>();
    // The stream in use before the test is kept here because run closes and replaces output_file
    // for each list, and only this copy leads back to it.
    saved_output = output_file;
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    set_default_controls();
    perltest_mode = false;
  }
  // Puts back the globals that tests change: the stream, the Perl mode, the default records and
  // the width, which ContextSettings leaves at 32.
  void TearDown() override {
    std::fclose(output_file);
    output_file = saved_output;
    perltest_mode = false;
    code_unit_width = 8;
    set_default_controls();
    free_contexts<8>();
    free_contexts<16>();
    free_contexts<32>();
  }

  // The default and working compile and match contexts of one width.
  template <int W>
  void create_contexts() {
    width_objects<W>& o = objects<W>;
    // A pointer that is already set means some earlier user did not free its contexts, and
    // overwriting it would lose them.
    ASSERT_EQ(o.compile_context, nullptr);
    o.default_compile_context = lib<W>::compile_context_create(nullptr);
    o.compile_context = lib<W>::compile_context_create(nullptr);
    o.default_match_context = lib<W>::match_context_create(nullptr);
    o.match_context = lib<W>::match_context_create(nullptr);
  }
  template <int W>
  void free_contexts() {
    width_objects<W>& o = objects<W>;
    lib<W>::compile_context_free(o.default_compile_context);
    lib<W>::compile_context_free(o.compile_context);
    lib<W>::match_context_free(o.default_match_context);
    lib<W>::match_context_free(o.match_context);
    // The null pointers let create_contexts pass its check in the next test, and they give
    // ContextsThatDoNotExist a width without contexts.
    o.default_compile_context = o.compile_context = nullptr;
    o.default_match_context = o.match_context = nullptr;
  }

  // Decodes one list and returns the decoder's result. The pattern contexts pass a pattern record
  // and a null subject record, the subject contexts the reverse. A working record is prepared
  // afresh first, while a default record keeps what earlier runs stored in it.
  bool run(list_context context, const char* list) {
    std::string text = list;
    pattern_control_record* p = nullptr;
    subject_control_record* s = nullptr;
    switch (context) {
      case context_pattern_line:
        reset_pattern_controls();
        p = &pattern_controls;
        break;
      case context_pop:
        // This record starts from zero and not from the defaults, so its convert_type is 0 where a
        // pattern line starts with 0xFFFFFFFF.
        clear_pattern_controls();
        p = &pattern_controls;
        break;
      case context_pattern_default:
        p = &default_pattern_controls;
        break;
      case context_subject_line:
        reset_subject_controls();
        s = &subject_controls;
        break;
      case context_subject_default:
        s = &default_subject_controls;
        break;
    }
    // Each run starts with an empty output file.
    std::fclose(output_file);
    output_file = std::tmpfile();
    return decode_modifier_list(text.data(), context, p, s);
  }

  // Returns the whole output of the last run. The flush and rewind come first because a C stream
  // needs a positioning step between writing and reading. The file is then read to its end in
  // pieces of up to 256 bytes, so the length of the output does not matter.
  std::string messages() {
    std::fflush(output_file);
    std::rewind(output_file);
    std::string all;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, output_file)) > 0) all.append(buf, n);
    return all;
  }

  void check_context_settings();

  FILE* saved_output = nullptr;
};

// One list that has to fail. The messages text is the complete expected output, so a missing or
// additional line fails the case too.
struct error_case {
  list_context context;
  const char* list;
  const char* messages;
};

// Near-identical lists show which check comes first. On a pattern line 'offset' without a value is
// told about the missing '=', while 'offset=3' gets as far as the context check. In the same way
// '-stackguard=3' is refused for its '-', but '-stackguard' for the missing '='. An item ending in
// a blank, as in 'caseless ,dotall', does not match the full name and is then tried as single
// letters.
TEST_F(Decode, ErrorMessages) {
  // Several cases sit just past a limit. A group name of 33 letters is too long by itself. Two
  // names of 32 letters are each acceptable, but with their terminators and the closing empty name
  // they need 33 + 33 + 1 = 67 bytes, more than the 64 available.
  const error_case cases[] = {
      // Unknown names and the single-character rule
      {context_pattern_line, "ix,zz", "** Unrecognized modifier 'z' in 'zz'\n"},
      {context_pattern_line, "caseless ,dotall", "** Unrecognized modifier 'c' in 'caseless '\n"},
      {context_pattern_line, "caseless,i",
       "** Unrecognized modifier 'i'\n** Single-character modifiers must come first\n"},
      {context_pattern_line, "caseless,ii", "** Unrecognized modifier 'ii'\n"},
      {context_pattern_line, "-i", "** '-' is not valid for 'i'\n"},
      // The form of an item
      {context_pattern_line, "caseless=1", "** Unrecognized modifier 'caseless=1'\n"},
      {context_pattern_line, "stackguard", "** '=' expected after 'stackguard'\n"},
      {context_pattern_line, "-stackguard=3", "** '-' is not valid for 'stackguard'\n"},
      {context_pattern_line, "-stackguard", "** '=' expected after 'stackguard'\n"},
      {context_pattern_line, "-jit=3", "** '-' is not valid for 'jit'\n"},
      {context_pattern_line, "-jit", "** '-' is not valid for 'jit'\n"},
      // Invalid values
      {context_pattern_line, "newline=CRLFX", "** Invalid value in 'newline=CRLFX'\n"},
      {context_pattern_line, "newline=", "** Invalid value in 'newline='\n"},
      {context_pattern_line, "bsr=any", "** Invalid value in 'bsr=any'\n"},
      {context_pattern_line, "convert=bogus", "** Invalid value in 'convert=bogus'\n"},
      {context_pattern_line, "convert=glob:x", "** Invalid value in 'convert=glob:x'\n"},
      {context_pattern_line, "stackguard=x", "** Invalid value in 'stackguard=x'\n"},
      {context_pattern_line, "stackguard=-1", "** Invalid value in 'stackguard=-1'\n"},
      {context_pattern_line, "jit=a", "** Invalid value in 'jit=a'\n"},
      {context_subject_line, "offset=4294967295", "** Invalid value in 'offset=4294967295'\n"},
      {context_subject_line, "offset=99999999999999999999999",
       "** Invalid value in 'offset=99999999999999999999999'\n"},
      {context_subject_line, "callout_data=2147483647",
       "** Invalid value in 'callout_data=2147483647'\n"},
      {context_subject_line, "callout_data=+1", "** Invalid value in 'callout_data=+1'\n"},
      {context_subject_line, "callout_error=x", "** Invalid value in 'callout_error=x'\n"},
      {context_subject_line, "callout_error=1:99999999999",
       "** Invalid value in 'callout_error=1:99999999999'\n"},
      {context_subject_line, "copy=99999999999", "** Invalid value in 'copy=99999999999'\n"},
      // What may follow a value
      {context_subject_line, "offset=12x", "** Comma expected after modifier item 'offset'\n"},
      {context_subject_line, "offset=12 ,x",
       "** Unrecognized modifier 'x'\n** Single-character modifiers must come first\n"},
      {context_pattern_line, "convert_glob_escape=ab",
       "** Comma expected after modifier item 'convert_glob_escape'\n"},
      {context_subject_line, "callout_fail=1:2:3",
       "** Comma expected after modifier item 'callout_fail'\n"},
      {context_subject_line, "callout_error=1:x",
       "** Comma expected after modifier item 'callout_error'\n"},
      // Lists and texts that are too long
      {context_subject_line,
       "copy=1,copy=2,copy=3,copy=4,copy=5,copy=6,copy=7,copy=8,copy=9,copy=10",
       "** Too many numeric 'copy' modifiers\n"},
      {context_subject_line, "get=abcdefghijklmnopqrstuvwxyz0123456",
       "** Group name in 'get' is too long\n"},
      {context_subject_line,
       "copy=abcdefghijklmnopqrstuvwxyz012345,copy=abcdefghijklmnopqrstuvwxyz012345",
       "** Too many characters in named 'copy' modifiers\n"},
      // Context checks
      {context_pattern_line, "offset=3", "** 'offset' is not valid here\n"},
      {context_pattern_line, "offset", "** '=' expected after 'offset'\n"},
      {context_pattern_line, "match_limit=10", "** 'match_limit' is not valid here\n"},
      {context_subject_line, "i", "** /i is not valid here\n"},
      {context_subject_line, "caseless", "** 'caseless' is not valid here\n"},
      {context_subject_line, "newline=cr", "** 'newline' is not valid here\n"},
      {context_subject_default, "info", "** 'info' is not valid here\n"},
      {context_subject_default, "I", "** /I is not valid here\n"},
      {context_pattern_default, "aftertext", "** 'aftertext' is not valid here\n"},
      {context_pattern_default, "replace=x", "** 'replace' is not valid here\n"},
      {context_pattern_default, "depth_limit=3", "** 'depth_limit' is not valid here\n"},
      {context_pop, "caseless", "** 'caseless' is not valid here\n"},
      {context_pop, "i", "** 'caseless' is not valid here\n"},
      {context_pop, "info,push", "** 'push' is not valid here\n"},
      {context_pop, "tables=1", "** 'tables' is not valid here\n"},
      {context_pop, "locale=C", "** 'locale' is not valid here\n"},
      {context_pop, "newline=lf", "** 'newline' is not valid here\n"},
      {context_pop, "offset=1", "** 'offset' is not valid here\n"},
  };
  // A failure is reported at the same line whichever case caused it, so each check also prints the
  // list.
  for (const error_case& c : cases) {
    EXPECT_FALSE(run(c.context, c.list)) << c.list;
    EXPECT_EQ(messages(), c.messages) << c.list;
  }
}

// The limit counts characters without the terminator: 100 for 'replace' are refused, while 99 are
// stored in full, as the strlen check shows. For 'locale', 32 are one too many.
TEST_F(Decode, OverlongStrings) {
  std::string list = "replace=" + std::string(100, 'r');
  EXPECT_FALSE(run(context_subject_line, list.c_str()));
  EXPECT_EQ(messages(), "** Overlong value for 'replace' (max 99 code units)\n");
  list = "replace=" + std::string(99, 'r');
  EXPECT_TRUE(run(context_subject_line, list.c_str()));
  EXPECT_EQ(std::strlen(subject_controls.replacement), 99u);
  list = "locale=" + std::string(32, 'l');
  EXPECT_FALSE(run(context_pattern_line, list.c_str()));
  EXPECT_EQ(messages(), "** Overlong value for 'locale' (max 31 code units)\n");
}

TEST_F(Decode, PerlTestRestrictions) {
  // run leaves this flag alone, so setting it once covers the lists below.
  perltest_mode = true;
  EXPECT_TRUE(run(context_pattern_line, "i"));
  EXPECT_TRUE(run(context_pattern_line, "imsx,utf,aftertext,global"));
  // A single letter is reported under the full name of its modifier, here 'bincode' for B.
  EXPECT_FALSE(run(context_pattern_line, "B"));
  EXPECT_EQ(messages(), "** 'bincode' is not allowed in a Perl-compatible test\n");
  EXPECT_FALSE(run(context_pattern_line, "info"));
  EXPECT_EQ(messages(), "** 'info' is not allowed in a Perl-compatible test\n");
  EXPECT_TRUE(run(context_subject_line, "g,no_jit"));
  EXPECT_FALSE(run(context_subject_line, "offset=1"));
  EXPECT_EQ(messages(), "** 'offset' is not allowed in a Perl-compatible test\n");
}

TEST_F(Decode, SingleCharacterModifiers) {
  // Option bits as plain numbers; the item imsx gives 0x08 | 0x400 | 0x20 | 0x80 = 0x4A8.
  const uint32_t caseless = 0x08, multiline = 0x400, dotall = 0x20, extended = 0x80,
                 extended_more = 0x01000000;
  EXPECT_TRUE(run(context_pattern_line, "imsx"));
  EXPECT_EQ(pattern_controls.options, caseless | multiline | dotall | extended);
  EXPECT_TRUE(run(context_pattern_line, "i,m"));
  EXPECT_EQ(pattern_controls.options, caseless | multiline);
  // Two x letters form a pair with an option bit of its own and do not set the bit of a single x.
  // Three are read as a pair and a single, so both bits are set: 0x01000080.
  EXPECT_TRUE(run(context_pattern_line, "xx"));
  EXPECT_EQ(pattern_controls.options, extended_more);
  EXPECT_TRUE(run(context_pattern_line, "xxx"));
  EXPECT_EQ(pattern_controls.options, extended | extended_more);
  EXPECT_TRUE(run(context_pattern_line, "BIgn, i"));
  EXPECT_EQ(pattern_controls.control, ctl_bincode | ctl_info | ctl_global);
  EXPECT_EQ(pattern_controls.options, 0x2000u | caseless);
  // Stored before the failing item, and kept.
  EXPECT_FALSE(run(context_pattern_line, "ix,zz"));
  EXPECT_EQ(pattern_controls.options, caseless | extended);
  EXPECT_TRUE(run(context_subject_line, "g"));
  EXPECT_EQ(subject_controls.control, ctl_global);
  EXPECT_TRUE(run(context_pop, "I"));
  EXPECT_EQ(pattern_controls.control, ctl_info);
}

// Items apply from left to right, so a later '-name' takes back what an earlier name set,
// including bits that came from the defaults.
TEST_F(Decode, BitsSetAndClear) {
  // A pattern line starts as a copy of the defaults, so this gives '-info' a bit to clear.
  default_pattern_controls.control = ctl_info;
  EXPECT_TRUE(run(context_pattern_line, "-info,posix_nosub"));
  // posix_nosub switches on ctl_posix as well. Clearing it removes both bits, which is why the
  // next list ends with the two debug bits alone.
  EXPECT_EQ(pattern_controls.control, ctl_posix | ctl_posix_nosub);
  // With ctl_info still among the defaults, the next check could not tell whether debug sets that
  // bit itself.
  default_pattern_controls.control = 0;
  EXPECT_TRUE(run(context_pattern_line, "posix_nosub,-posix_nosub,debug"));
  EXPECT_EQ(pattern_controls.control, ctl_info | ctl_fullbincode);
  EXPECT_TRUE(run(context_pattern_line, "debug,-debug"));
  EXPECT_EQ(pattern_controls.control, 0u);
  EXPECT_TRUE(run(context_pattern_line, "caseless,-caseless,utf"));
  EXPECT_EQ(pattern_controls.options, 0x00080000u);
  EXPECT_TRUE(run(context_subject_line, "ps,substitute_extended,null_subject"));
  EXPECT_EQ(subject_controls.options, 0x10u);
  EXPECT_EQ(subject_controls.control2, ctl2_substitute_extended | ctl2_null_subject);
  // The names ps and ph are looked up whole, not as single letters. Here the three items give one
  // bit each, together 0x80002020.
  EXPECT_TRUE(run(context_subject_line, "ph,anchored,no_jit"));
  EXPECT_EQ(subject_controls.options, 0x80000000u | 0x20u | 0x2000u);
  // A shared field: the pattern record on a pattern line.
  EXPECT_TRUE(run(context_pattern_line, "anchored,memory"));
  EXPECT_EQ(pattern_controls.options, 0x80000000u);
  EXPECT_EQ(pattern_controls.control, ctl_memory);
  // This changes the default record in place, so a pattern line decoded after it in this test
  // would start with the anchored bit.
  EXPECT_TRUE(run(context_pattern_default, "anchored"));
  EXPECT_EQ(default_pattern_controls.options, 0x80000000u);
}

TEST_F(Decode, NumbersAndTexts) {
  EXPECT_TRUE(run(context_pattern_line, "jit"));
  EXPECT_EQ(pattern_controls.jit, 7u);
  // For jit an empty value counts as no value and gives 7 again. Other names treat it differently:
  // 'newline=' is an error, and 'convert_glob_escape=' stores 0.
  EXPECT_TRUE(run(context_pattern_line, "jit="));
  EXPECT_EQ(pattern_controls.jit, 7u);
  EXPECT_TRUE(run(context_pattern_line, "jit=3"));
  EXPECT_EQ(pattern_controls.jit, 3u);
  EXPECT_TRUE(run(context_pattern_line,
                  "stackguard=12,tables=2,convert_length=40,regerror_buffsize=8,locale=fr_FR"));
  EXPECT_EQ(pattern_controls.stackguard, 12u);
  EXPECT_EQ(pattern_controls.tables, 2u);
  EXPECT_EQ(pattern_controls.convert_length, 40u);
  EXPECT_EQ(pattern_controls.regerror_buffsize, 8u);
  EXPECT_STREQ(pattern_controls.locale, "fr_FR");
  EXPECT_TRUE(run(context_pattern_line, "convert_glob_escape=$,convert_glob_separator=/"));
  EXPECT_EQ(pattern_controls.convert_glob_escape, uint32_t{'$'});
  EXPECT_EQ(pattern_controls.convert_glob_separator, uint32_t{'/'});
  EXPECT_TRUE(run(context_pattern_line, "convert_glob_escape="));
  EXPECT_EQ(pattern_controls.convert_glob_escape, 0u);

  // This is the largest offset accepted; one more, 4294967295, is an invalid value in
  // ErrorMessages.
  EXPECT_TRUE(run(context_subject_line, "offset=4294967294"));
  EXPECT_EQ(subject_controls.start_offset, 4294967294u);
  // startoffset and offset are two names for the same field, start_offset.
  EXPECT_TRUE(run(context_subject_line, "startoffset=5,ovector=3,jitstack=200"));
  EXPECT_EQ(subject_controls.start_offset, 5u);
  EXPECT_EQ(subject_controls.ovector_count, 3u);
  EXPECT_EQ(subject_controls.jitstack, 200u);
  // A blank may stand between a number and the comma. When a field is given twice the last value
  // counts, so 13 replaces 12.
  EXPECT_TRUE(run(context_subject_line, "offset=12 ,startoffset=13"));
  EXPECT_EQ(subject_controls.start_offset, 13u);
  // The second number of a pair is optional and becomes 0 when left out: callout_error=3 stores 3
  // and 0, not 3 and the default 0xFFFFFFFF. callout_data accepts a minus sign, although
  // ErrorMessages shows that '+1' is refused.
  EXPECT_TRUE(run(context_subject_line, "callout_data=-5,callout_error=3,callout_fail=4:2"));
  EXPECT_EQ(subject_controls.callout_data, -5);
  EXPECT_EQ(subject_controls.callout_error[0], 3u);
  EXPECT_EQ(subject_controls.callout_error[1], 0u);
  EXPECT_EQ(subject_controls.callout_fail[0], 4u);
  EXPECT_EQ(subject_controls.callout_fail[1], 2u);
  EXPECT_TRUE(run(context_subject_line, "posix_startend=1:4"));
  EXPECT_EQ(subject_controls.posix_startend[0], 1u);
  EXPECT_EQ(subject_controls.posix_startend[1], 4u);
  // A colon with nothing after it is accepted, and the second number is then 0.
  EXPECT_TRUE(run(context_subject_line, "posix_startend=6:"));
  EXPECT_EQ(subject_controls.posix_startend[0], 6u);
  EXPECT_EQ(subject_controls.posix_startend[1], 0u);
  // Unlike a number, a text keeps the blank before the comma, so the replacement stored is five
  // characters long.
  EXPECT_TRUE(run(context_subject_line, "replace=[$1] ,substitute_skip=2,substitute_stop=3"));
  EXPECT_STREQ(subject_controls.replacement, "[$1] ");
  EXPECT_EQ(subject_controls.substitute_skip, 2u);
  EXPECT_EQ(subject_controls.substitute_stop, 3u);
  // The last item loses its trailing white space, newline included.
  EXPECT_TRUE(run(context_subject_line, "replace=ab  \n"));
  EXPECT_STREQ(subject_controls.replacement, "ab");
  // A pattern line's value for a subject field lands in the pattern record.
  EXPECT_TRUE(run(context_pattern_line, "replace=X,substitute_skip=4,jitstack=9"));
  EXPECT_STREQ(pattern_controls.replacement, "X");
  EXPECT_EQ(pattern_controls.substitute_skip, 4u);
  EXPECT_EQ(pattern_controls.jitstack, 9u);
}

// Values joined by colons are combined with OR: glob:posix_basic is 0x10 | 0x04 = 0x14. The first
// one has to replace the unset value 0xFFFFFFFF, since OR with all ones would change nothing.
// Letter case is ignored, names can be shortened, as posix_e shows by adding 0x08, and an empty
// value means glob.
TEST_F(Decode, ConvertLists) {
  struct convert_case {
    const char* list;
    uint32_t bits;
  };
  const convert_case cases[] = {
      {"convert=glob:posix_basic", 0x14}, {"convert=POSIX", 0x04},
      {"convert=unset", 0xFFFFFFFFu},     {"convert=", 0x10},
      {"convert=glob_no_s", 0x50},        {"convert=glob_no_w:posix_e", 0x38},
      {"convert=posix_extended", 0x08},   {"convert=glob,convert=unset", 0xFFFFFFFFu},
  };
  for (const convert_case& c : cases) {
    EXPECT_TRUE(run(context_pattern_line, c.list)) << c.list;
    EXPECT_EQ(pattern_controls.convert_type, c.bits) << c.list;
  }
}

// Numbers and names go to separate lists. The numbers end with -1; the names are stored one after
// another, each with its terminator, and end with an empty name.
TEST_F(Decode, GroupLists) {
  // The value -1 empties the number list but leaves the names alone, so 1 and 2 are gone while A
  // stays.
  EXPECT_TRUE(run(context_subject_line, "copy=1,copy=2,copy=A,copy=-1"));
  EXPECT_EQ(subject_controls.copy_numbers[0], -1);
  // The three bytes are the letter, its terminator and the empty name that closes the list; the
  // last one is the terminator of the literal itself.
  EXPECT_EQ(std::memcmp(subject_controls.copy_names, "A\0", 3), 0);
  EXPECT_TRUE(run(context_subject_line, "get=1,get=22,get=one,get=two"));
  EXPECT_EQ(subject_controls.get_numbers[0], 1);
  EXPECT_EQ(subject_controls.get_numbers[1], 22);
  EXPECT_EQ(subject_controls.get_numbers[2], -1);
  EXPECT_EQ(std::memcmp(subject_controls.get_names, "one\0two\0\0", 9), 0);
  // An empty value does for the names what -1 does for the numbers: it drops those collected so
  // far.
  EXPECT_TRUE(run(context_subject_line, "get=one,get="));
  EXPECT_EQ(subject_controls.get_names[0], 0);
  EXPECT_TRUE(
      run(context_subject_line, "copy=1,copy=2,copy=3,copy=4,copy=5,copy=6,copy=7,copy=8,copy=9"));
  // Nine numbers are the most that fit, because the slot at index 9 has to hold the closing -1. A
  // tenth is refused in ErrorMessages.
  EXPECT_EQ(subject_controls.copy_numbers[8], 9);
  EXPECT_EQ(subject_controls.copy_numbers[9], -1);
  // 31 + 1 and 30 + 1 bytes, plus the final empty name: exactly 64.
  std::string a(31, 'a'), b(30, 'b');
  EXPECT_TRUE(run(context_subject_line, ("copy=" + a + ",copy=" + b).c_str()));
  EXPECT_EQ(subject_controls.copy_names[63], 0);
  // A name of 32 letters is the longest accepted when it stands alone.
  EXPECT_TRUE(run(context_subject_line, ("copy=" + std::string(32, 'n')).c_str()));
}

// Repeats the same checks for each width, since every width has its own contexts and
// code_unit_width selects the ones in use.
TEST_F(Decode, ContextSettings) {
  for (int width : {8, 16, 32}) {
    SCOPED_TRACE(width);
    code_unit_width = width;
    check_context_settings();
  }
}

// With the contexts of the current width gone, a context setting has to be refused with a message,
// not written through a null pointer. One list needs the working compile context, the other the
// default match context. TearDown calls free_contexts<8> a second time, then with null pointers.
TEST_F(Decode, ContextsThatDoNotExist) {
  free_contexts<8>();
  EXPECT_FALSE(run(context_pattern_line, "newline=cr"));
  EXPECT_EQ(messages(), "** 'newline' is not valid here\n");
  EXPECT_FALSE(run(context_subject_default, "match_limit=3"));
  EXPECT_EQ(messages(), "** 'match_limit' is not valid here\n");
}

// Reads the settings back from the library contexts, not from the control records. For newline and
// bsr it also checks a bit in control2 that tells whether a value was given explicitly.
void Decode::check_context_settings() {
  EXPECT_TRUE(run(context_pattern_line, "newline=crlf"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_newline), 3u);
  EXPECT_NE(pattern_controls.control2 & ctl2_newline_set, 0u);
  // Here 'default' brings the setting back to 2 and drops the bit. The explicit lf below gives 2
  // as well but keeps the bit, so the bit alone tells the two apart.
  EXPECT_TRUE(run(context_pattern_line, "newline=crlf,newline=default"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_newline), 2u);
  EXPECT_EQ(pattern_controls.control2 & ctl2_newline_set, 0u);
  EXPECT_TRUE(run(context_pattern_line, "newline=lf"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_newline), 2u);
  EXPECT_NE(pattern_controls.control2 & ctl2_newline_set, 0u);
  EXPECT_TRUE(run(context_pattern_line, "bsr=Unicode"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_bsr), 1u);
  EXPECT_NE(pattern_controls.control2 & ctl2_bsr_set, 0u);
  EXPECT_TRUE(run(context_pattern_line, "bsr=anycrlf"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_bsr), 2u);
  // DEFAULT, in capitals, replaces the 2 of anycrlf with 1. That is also what Unicode gives, but
  // this time ctl2_bsr_set is off.
  EXPECT_TRUE(run(context_pattern_line, "bsr=anycrlf,bsr=DEFAULT"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_bsr), 1u);
  EXPECT_EQ(pattern_controls.control2 & ctl2_bsr_set, 0u);

  // In this context the same names write to the default compile context, and the explicit bit goes
  // to the default pattern record.
  EXPECT_TRUE(run(context_pattern_default, "newline=cr,parens_nest_limit=30"));
  EXPECT_EQ(get_context_setting(context_id::default_compile, modifier_field::cc_newline), 1u);
  EXPECT_EQ(get_context_setting(context_id::default_compile, modifier_field::cc_parens_nest_limit),
            30u);
  EXPECT_NE(default_pattern_controls.control2 & ctl2_newline_set, 0u);

  // These modifiers are single bits of one context field, so clearing match_word has to leave the
  // 0x08 of match_line in place.
  EXPECT_TRUE(run(context_pattern_line, "match_word,match_line,-match_word"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_extra_options), 0x08u);
  // The value is above 4294967295, so the check fails if it is cut to 32 bits anywhere on the way.
  EXPECT_TRUE(run(context_pattern_line, "max_pattern_length=10000000000"));
  EXPECT_EQ(get_context_setting(context_id::compile, modifier_field::cc_max_pattern_length),
            10000000000u);

  EXPECT_TRUE(run(context_subject_line, "match_limit=10,heap_limit=20,offset_limit=30"));
  EXPECT_EQ(get_context_setting(context_id::match, modifier_field::mc_match_limit), 10u);
  EXPECT_EQ(get_context_setting(context_id::match, modifier_field::mc_heap_limit), 20u);
  EXPECT_EQ(get_context_setting(context_id::match, modifier_field::mc_offset_limit), 30u);
  EXPECT_TRUE(run(context_subject_default, "depth_limit=40"));
  EXPECT_EQ(get_context_setting(context_id::default_match, modifier_field::mc_depth_limit), 40u);
  // recursion_limit is another name for depth_limit. The 50 goes to the working match context,
  // while the 40 above went to the default one.
  EXPECT_TRUE(run(context_subject_line, "recursion_limit=50"));
  EXPECT_EQ(get_context_setting(context_id::match, modifier_field::mc_depth_limit), 50u);
}

// Empty items are skipped, so a list of blanks, commas and a newline succeeds without setting
// anything.
TEST_F(Decode, EmptyListsAndSeparators) {
  EXPECT_TRUE(run(context_pattern_line, ""));
  EXPECT_TRUE(run(context_pattern_line, " ,, \n"));
  EXPECT_TRUE(run(context_pattern_line, "info, mark"));
  EXPECT_EQ(pattern_controls.control, ctl_info | ctl_mark);
  // Covers the last list only, because each run starts a new output file.
  EXPECT_EQ(messages(), "");
}

}  // namespace

namespace {

// Seeded random lists built from real names, values and separators, in every
// context: whatever they hold, decoding stays within its buffers (checked
// under the sanitizers) and either succeeds silently or fails with a message.
TEST_F(Decode, RandomListsStayInBounds) {
  // The comma is listed twice, which doubles its chance and breaks the lists into more items. The
  // pieces include 4294967294, the largest valid offset, and a number too large for 64 bits.
  const char* const pieces[] = {"copy=",
                                "get=",
                                "replace=",
                                "locale=",
                                "convert=",
                                "glob",
                                "posix",
                                ":",
                                "=",
                                ",",
                                ",",
                                " ",
                                "-",
                                "\n",
                                "x",
                                "i",
                                "g",
                                "B",
                                "12",
                                "-3",
                                "4294967294",
                                "99999999999999999999",
                                "newline=",
                                "crlf",
                                "bsr=",
                                "unicode",
                                "jit",
                                "offset=",
                                "callout_fail=",
                                "abcdefghijklmnop",
                                "info",
                                "push",
                                "tables=1"};
  uint32_t state = 12345;
  // A linear congruential generator that relies on unsigned wraparound at 32 bits. The low bits of
  // such a generator repeat after short periods, and the uses below reduce the result with %, so
  // only the upper 16 bits are returned.
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  // The default records are not reset between rounds, so a list can meet number and name lists
  // that earlier rounds have partly filled.
  for (int round = 0; round < 4000; round++) {
    std::string list;
    int n = static_cast<int>(next() % 12);
    for (int i = 0; i < n; i++) list += pieces[next() % (sizeof pieces / sizeof pieces[0])];
    // This relies on the enumerators having the values 0 to 4. A value without a case in run would
    // reach the decoder with both record pointers null.
    auto context = static_cast<list_context>(next() % 5);
    perltest_mode = next() % 8 == 0;
    bool ok = run(context, list.c_str());
    std::string out = messages();
    if (ok)
      EXPECT_EQ(out, "") << list;
    else
      EXPECT_EQ(out.rfind("** ", 0), 0u) << list;
    // The number lists always stay terminated.
    const subject_control_record* s =
        context == context_subject_default ? &default_subject_controls : &subject_controls;
    // A negative entry ends a number list, so finding one means that a reader stops inside the
    // array. In the pattern contexts the decoder is not given a subject record, and
    // subject_controls is checked as it was left before that round.
    bool terminated = false;
    for (int32_t v : s->copy_numbers) terminated |= v < 0;
    EXPECT_TRUE(terminated) << list;
  }
}

}  // namespace
