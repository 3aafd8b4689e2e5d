// Every compile error the parser and code generator raise, with the offset
// at which it is found: the position the compiler stands at when it sees the
// fault (usually just after the offending item). Each row runs in all three
// widths; the patterns are ASCII, so offsets are the same in every width.
#include <gtest/gtest.h>

#include <string>

#include "compile_helpers.h"

namespace {

// Checks the error code and position that a refused compile reports. The rows of one table go
// through check_errors once for each code unit width; what depends on the width, on valid UTF, on
// a context setting or on sheer size has its own test. Several of those also compile a pattern
// that just fits, which shows on which side of a limit the error starts. The tests that need raw
// units, a compile context or null arguments call the vorlo_compile functions directly and free
// the code they get; the others use the compile_test helper, whose result carries error and
// offset.
struct error_case {
  const char* pattern;
  uint32_t options;
  uint32_t extra;
  int error;
  // Counts pattern units after C++ has read the string literal: "\\y" is two units, so its offset
  // 2 is the end of the pattern.
  size_t offset;
};

// Not every offset lies behind the offending item. A quantifier with nothing to repeat is reported
// where it starts, so "a**" gives 2, the second star, while "a{3,2}" gives 6, behind its brace.
// Bad option bits give 0. Some rows also fix which of two errors wins: in a lookbehind, \1 without
// a group 1 is a missing group, and only with the group present is it an item of no fixed length.
// In the row with two {40000}, each count is allowed alone; their sum of 80000 is what is too
// long.
const error_case error_cases[] = {
    // escapes
    {"\\", 0, 0, VORLO_ERROR_END_BACKSLASH, 1},
    {"a\\c", 0, 0, VORLO_ERROR_END_BACKSLASH_C, 3},
    {"\\c\t", 0, 0, VORLO_ERROR_BACKSLASH_C_SYNTAX, 2},
    {"\\y", 0, 0, VORLO_ERROR_UNKNOWN_ESCAPE, 2},
    {"\\L", 0, 0, VORLO_ERROR_UNSUPPORTED_ESCAPE, 2},
    {"\\N{name}", 0, 0, VORLO_ERROR_UNSUPPORTED_ESCAPE, 2},
    {"\\b{wb}", 0, 0, VORLO_ERROR_UNSUPPORTED_BOUNDARY, 2},
    {"\\b{start}", 0, 0, VORLO_ERROR_UNSUPPORTED_BOUNDARY, 2},
    {"\\B{2}", 0, 0, VORLO_ERROR_UNSUPPORTED_BOUNDARY, 2},
    {"[\\B]", 0, 0, VORLO_ERROR_CLASS_INVALID_ESCAPE, 3},
    {"[\\N]", 0, 0, VORLO_ERROR_BACKSLASH_N_IN_CLASS, 3},
    {"\\o", 0, 0, VORLO_ERROR_BACKSLASH_O_MISSING_BRACE, 2},
    {"\\o{1", 0, 0, VORLO_ERROR_BACKSLASH_O_MISSING_BRACE, 4},
    {"\\x{}", 0, 0, VORLO_ERROR_MISSING_DIGITS, 3},
    {"\\o{8}", 0, 0, VORLO_ERROR_NON_OCTAL_DIGIT, 3},
    {"\\x{g}", 0, 0, VORLO_ERROR_NON_HEX_DIGIT, 3},
    {"\\x{110000}", VORLO_UTF, 0, VORLO_ERROR_CODE_POINT_TOO_BIG, 10},
    {"\\x{d800}", VORLO_UTF, 0, VORLO_ERROR_SURROGATE_ESCAPE, 8},
    {"\\N{U+41}", 0, 0, VORLO_ERROR_BACKSLASH_N_U_NOT_UTF, 2},
    {"\\u{100000000}", 0, VORLO_EXTRA_ALT_BSUX, VORLO_ERROR_BACKSLASH_U_TOO_BIG, 11},
    {"\\u", 0, 0, VORLO_ERROR_UNSUPPORTED_ESCAPE, 2},
    {"\\g", 0, 0, VORLO_ERROR_BACKSLASH_G_SYNTAX, 2},
    {"\\g{1", 0, 0, VORLO_ERROR_BACKSLASH_G_SYNTAX, 4},
    {"\\k", 0, 0, VORLO_ERROR_BACKSLASH_K_SYNTAX, 2},
    {"\\p{L", 0, 0, VORLO_ERROR_PROPERTY_SYNTAX, 4},
    {"\\p", 0, 0, VORLO_ERROR_PROPERTY_SYNTAX, 2},
    {"\\p{Foo}", 0, 0, VORLO_ERROR_UNKNOWN_PROPERTY, 7},
    {"\\C", VORLO_NEVER_BACKSLASH_C, 0, VORLO_ERROR_BACKSLASH_C_LOCKED, 2},
    {"(?<=a\\C)", VORLO_UTF, 0, VORLO_ERROR_BACKSLASH_C_IN_LOOKBEHIND, 7},
    {"(?=a\\K)", 0, 0, VORLO_ERROR_BACKSLASH_K_IN_LOOKAROUND, 6},
    // character classes
    {"[a", 0, 0, VORLO_ERROR_MISSING_CLASS_END, 2},
    {"[]", 0, 0, VORLO_ERROR_MISSING_CLASS_END, 2},
    {"[z-a]", 0, 0, VORLO_ERROR_CLASS_RANGE_ORDER, 4},
    {"[[:foo:]]", 0, 0, VORLO_ERROR_UNKNOWN_POSIX_CLASS, 8},
    {"[[.a.]]", 0, 0, VORLO_ERROR_POSIX_COLLATING, 6},
    // quantifiers
    {"*a", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 0},
    {"a**", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 2},
    {"a{2}{3}", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 4},
    {"(?i)+", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 4},
    {"a|?", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 2},
    {"a{3,2}", 0, 0, VORLO_ERROR_QUANTIFIER_ORDER, 6},
    {"a{65536}", 0, 0, VORLO_ERROR_QUANTIFIER_TOO_BIG, 8},
    {"a\\K*", 0, 0, VORLO_ERROR_NOTHING_TO_REPEAT, 3},
    // groups
    {"(a", 0, 0, VORLO_ERROR_MISSING_CLOSING_PARENTHESIS, 2},
    {"(?i", 0, 0, VORLO_ERROR_MISSING_CLOSING_PARENTHESIS, 3},
    {"a)", 0, 0, VORLO_ERROR_UNMATCHED_CLOSING_PARENTHESIS, 1},
    {"(?z)", 0, 0, VORLO_ERROR_UNKNOWN_AFTER_QUERY, 3},
    {"(?Px)", 0, 0, VORLO_ERROR_UNKNOWN_AFTER_QUERY_P, 4},
    {"(?#x", 0, 0, VORLO_ERROR_COMMENT_NOT_CLOSED, 4},
    {"(?i-m-s)", 0, 0, VORLO_ERROR_OPTION_HYPHEN, 6},
    {"(?<1a>x)", 0, 0, VORLO_ERROR_GROUP_NAME_DIGIT, 4},
    {"(?<>x)", 0, 0, VORLO_ERROR_GROUP_NAME_EXPECTED, 3},
    {"(?<abcdefghijklmnopqrstuvwxyz0123456>x)", 0, 0, VORLO_ERROR_GROUP_NAME_TOO_LONG, 36},
    {"(?<ab", 0, 0, VORLO_ERROR_GROUP_NAME_UNTERMINATED, 5},
    {"(?<n>a)(?<n>b)", 0, 0, VORLO_ERROR_DUPLICATE_GROUP_NAME, 12},
    {"\\2(a)", 0, 0, VORLO_ERROR_NO_SUCH_GROUP, 2},
    {"(?1)", 0, 0, VORLO_ERROR_NO_SUCH_GROUP, 4},
    {"(a)\\g{-2}", 0, 0, VORLO_ERROR_NO_SUCH_GROUP, 9},
    {"\\k<x>", 0, 0, VORLO_ERROR_NO_SUCH_NAMED_GROUP, 5},
    {"(?&x)", 0, 0, VORLO_ERROR_NO_SUCH_NAMED_GROUP, 5},
    {"\\g{70000}", 0, 0, VORLO_ERROR_GROUP_NUMBER_TOO_BIG, 9},
    {"(?-0)", 0, 0, VORLO_ERROR_ZERO_RELATIVE_REFERENCE, 5},
    {"(?R", 0, 0, VORLO_ERROR_RECURSION_SYNTAX, 3},
    // conditions
    {"(?(1", 0, 0, VORLO_ERROR_CONDITION_NOT_CLOSED, 4},
    {"(?(1)a|b|c)", 0, 0, VORLO_ERROR_CONDITION_TOO_MANY_BRANCHES, 9},
    {"(?(?x)a)", 0, 0, VORLO_ERROR_CONDITION_ASSERTION_EXPECTED, 5},
    {"(?(DEFINE)a|b)", 0, 0, VORLO_ERROR_DEFINE_TOO_MANY_BRANCHES, 12},
    {"(?(VERSION=x)a)", 0, 0, VORLO_ERROR_VERSION_SYNTAX, 11},
    // lookbehind
    {"(?<=a+)b", 0, 0, VORLO_ERROR_LOOKBEHIND_NOT_FIXED, 6},
    {"(?<=a|\\1)b", 0, 0, VORLO_ERROR_NO_SUCH_GROUP, 8},
    {"(a)(?<=\\1)b", 0, 0, VORLO_ERROR_LOOKBEHIND_NOT_FIXED, 9},
    {"(?<=a{40000}b{40000})", 0, 0, VORLO_ERROR_LOOKBEHIND_TOO_LONG, 20},
    // callouts and verbs
    {"(?C256)", 0, 0, VORLO_ERROR_CALLOUT_NUMBER_TOO_BIG, 6},
    {"(?C1", 0, 0, VORLO_ERROR_CALLOUT_NOT_CLOSED, 4},
    {"(?C'abc)", 0, 0, VORLO_ERROR_CALLOUT_STRING_UNTERMINATED, 8},
    {"(?Cx)", 0, 0, VORLO_ERROR_CALLOUT_BAD_DELIMITER, 4},
    {"(*FOO)", 0, 0, VORLO_ERROR_VERB_UNKNOWN, 5},
    {"(*MARK)", 0, 0, VORLO_ERROR_VERB_NEEDS_ARGUMENT, 6},
    {"(*xyz:a)", 0, 0, VORLO_ERROR_ALPHA_ASSERTION_UNKNOWN, 5},
    {"(*LIMIT_MATCH=x)", 0, 0, VORLO_ERROR_START_ITEM_SYNTAX, 14},
    {"(*LIMIT_MATCH=99999999999)", 0, 0, VORLO_ERROR_START_ITEM_NUMBER_TOO_BIG, 23},
    // modes and options
    {"(*UTF)a", VORLO_NEVER_UTF, 0, VORLO_ERROR_UTF_LOCKED, 6},
    {"(*UCP)a", VORLO_NEVER_UCP, 0, VORLO_ERROR_UCP_LOCKED, 6},
    {"a", 0x08000000u, 0, VORLO_ERROR_BAD_OPTIONS, 0},
    {"a", 0, 0x80, VORLO_ERROR_BAD_EXTRA_OPTIONS, 0},
    {"a", VORLO_LITERAL | VORLO_EXTENDED, 0, VORLO_ERROR_LITERAL_OPTIONS, 0},
};

// The width is a template argument, so each test below instantiates the loop for one width and a
// failure in one width leaves the other two tests to run.
template <int W>
void check_errors() {
  for (const error_case& c : error_cases) {
    compile_test::result r = compile_test::compile<W>(c.pattern, c.options, c.extra);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the message names
    // width and pattern because all rows share these two lines.
    EXPECT_EQ(r.error, c.error) << W << "-bit: " << c.pattern;
    EXPECT_EQ(r.offset, c.offset) << W << "-bit: " << c.pattern;
  }
}

TEST(CompileErrors, EveryErrorWithItsOffset8) {
  check_errors<8>();
}
TEST(CompileErrors, EveryErrorWithItsOffset16) {
  check_errors<16>();
}
TEST(CompileErrors, EveryErrorWithItsOffset32) {
  check_errors<32>();
}

// Errors that depend on the width or on the compile context.
TEST(CompileErrors, WidthDependentCodePoints) {
  struct width_case {
    // Held as a run-time value, since one table mixes the widths.
    int width;
    const char* pattern;
    uint32_t options, extra;
    // 0 means that the pattern must compile.
    int error;
  };
  // The code point rows sit just past the largest unit: \x{100} is 256, one more than 8 bits hold,
  // and \x{10000} is 65536, one more than 16 bits hold. \400 is 4 * 64 = 256 as well, but has an
  // error of its own as an octal escape. The repeated group holds 10 * 10000 = 100000 literal
  // characters, more than a 16-bit link can span.
  const width_case cases[] = {
      {8, "\\x{100}", 0, 0, VORLO_ERROR_CODE_POINT_TOO_BIG},
      {16, "\\x{100}", 0, 0, 0},
      {16, "\\x{10000}", 0, 0, VORLO_ERROR_CODE_POINT_TOO_BIG},
      {32, "\\x{10000}", 0, 0, 0},
      {8, "\\400", 0, 0, VORLO_ERROR_OCTAL_TOO_BIG},
      {16, "\\400", 0, 0, 0},
      // Links of 8- and 16-bit code hold 16 bits, which bounds the code size.
      {8, "(?:abcdefghij){10000}", 0, 0, VORLO_ERROR_PATTERN_TOO_LARGE},
      {16, "(?:abcdefghij){10000}", 0, 0, VORLO_ERROR_PATTERN_TOO_LARGE},
      {32, "(?:abcdefghij){10000}", 0, 0, 0},
      // A surrogate escape is allowed in UTF-8 and UTF-32 with the extra
      // option, never in UTF-16.
      {8, "\\x{d800}", VORLO_UTF, VORLO_EXTRA_ALLOW_SURROGATE_ESCAPES, 0},
      {16, "\\x{d800}", VORLO_UTF, VORLO_EXTRA_ALLOW_SURROGATE_ESCAPES,
       VORLO_ERROR_SURROGATE_ESCAPE},
      {32, "\\x{d800}", VORLO_UTF, VORLO_EXTRA_ALLOW_SURROGATE_ESCAPES, 0},
  };
  for (const width_case& c : cases) {
    // The lambda takes no argument from which W could be deduced, so with_width has to supply it,
    // turning the row's run-time width into the template argument that compile needs.
    compile_test::result r = with_width(
        c.width, [&]<int W>() { return compile_test::compile<W>(c.pattern, c.options, c.extra); });
    EXPECT_EQ(r.error, c.error) << c.width << "-bit: " << c.pattern;
  }
  // The rows above carry no offset, so this one is checked here: 4 is just behind the backslash
  // and its three digits.
  EXPECT_EQ(compile_test::compile<8>("\\400").offset, 4u);
}

// A pattern that is not valid UTF in UTF mode gets the UTF error of its
// first bad character and that character's offset, even when the caller
// says the pattern is valid.
TEST(CompileErrors, InvalidUtfPatterns) {
  // The doubled backslash makes this six ASCII characters, which are valid UTF-8 themselves.
  compile_test::result r = compile_test::compile<8>("ab\\xff", VORLO_UTF);
  EXPECT_EQ(r.error, 0);  // an escape, not a bad byte
  const uint8_t bad8[] = {'a', 'b', 0x80};
  int e = 0;
  size_t off = 0;
  EXPECT_EQ(vorlo_compile_8(bad8, 3, VORLO_UTF, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF8_ISOLATED_CONTINUATION);
  EXPECT_EQ(off, 2u);
  EXPECT_EQ(vorlo_compile_8(bad8, 3, VORLO_UTF | VORLO_NO_UTF_CHECK, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF8_ISOLATED_CONTINUATION);
  // 0xe2 opens a three-byte character and only one continuation byte follows, so one is missing.
  // The offset is that of the lead byte, 1, not the end of the pattern where the byte is lacking.
  const uint8_t cut8[] = {'a', 0xe2, 0x82};
  EXPECT_EQ(vorlo_compile_8(cut8, 3, VORLO_UTF, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF8_TRUNCATED_1);
  EXPECT_EQ(off, 1u);
  const uint16_t bad16[] = {'a', 0xdc00};
  EXPECT_EQ(vorlo_compile_16(bad16, 2, VORLO_UTF, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF16_ISOLATED_LOW);
  EXPECT_EQ(off, 1u);
  // A high surrogate followed by an ordinary character: the offset is that of the surrogate, 0,
  // not of the unit that should have been its other half.
  const uint16_t lone16[] = {0xd9f0, '<'};
  EXPECT_EQ(vorlo_compile_16(lone16, 2, VORLO_UTF | VORLO_NO_UTF_CHECK, &e, &off, nullptr),
            nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF16_BAD_LOW);
  EXPECT_EQ(off, 0u);
  // 0x110000 is one past the last Unicode code point, 0x10FFFF.
  const uint32_t bad32[] = {'a', 'b', 0x110000};
  EXPECT_EQ(vorlo_compile_32(bad32, 3, VORLO_UTF, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF32_TOO_BIG);
  EXPECT_EQ(off, 2u);
  // (*UTF) at the start turns the check on too.
  const uint8_t verb[] = {'(', '*', 'U', 'T', 'F', ')', 0xff};
  // No option asks for UTF here. The offset still counts from the start of the whole pattern: the
  // six units of the verb come before the bad byte, hence 6.
  EXPECT_EQ(vorlo_compile_8(verb, 7, 0, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_UTF8_BYTE_FE_FF);
  EXPECT_EQ(off, 6u);
}

// All steps share one context, and a setting stays in force until it is set again, so the order of
// the calls matters and limits are lifted before a later step that they would disturb.
TEST(CompileErrors, ContextLimits) {
  vorlo_compile_context_8* c = vorlo_compile_context_create_8(nullptr);
  int e = 0;
  // 99 is none of the offsets expected below, so the first check shows that the compile wrote the
  // value.
  size_t off = 99;
  const uint8_t p[] = "(((a)))";
  // The limit is inclusive: with 2 the third parenthesis is refused, at offset 3 just behind it,
  // and with 3 the same pattern compiles.
  vorlo_set_parens_nest_limit_8(c, 2);
  EXPECT_EQ(vorlo_compile_8(p, 7, 0, &e, &off, c), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_PARENS_TOO_DEEP);
  EXPECT_EQ(off, 3u);
  vorlo_set_parens_nest_limit_8(c, 3);
  vorlo_code_8* code = vorlo_compile_8(p, 7, 0, &e, &off, c);
  EXPECT_NE(code, nullptr);
  vorlo_code_free_8(code);
  vorlo_set_max_pattern_length_8(c, 6);
  EXPECT_EQ(vorlo_compile_8(p, 7, 0, &e, &off, c), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_PATTERN_TOO_LONG);
  EXPECT_EQ(off, 0u);
  // Without this the 7-unit pattern of the guard step would still be over the length limit of 6.
  vorlo_set_max_pattern_length_8(c, SIZE_MAX);
  // The group that match_word wraps around the pattern does not count.
  vorlo_set_compile_extra_options_8(c, VORLO_EXTRA_MATCH_WORD);
  vorlo_set_parens_nest_limit_8(c, 1);
  code = vorlo_compile_8(p + 2, 3, 0, &e, &off, c);  // "(a)"
  EXPECT_NE(code, nullptr);
  vorlo_code_free_8(code);
  EXPECT_EQ(vorlo_compile_8(p + 1, 5, 0, &e, &off, c), nullptr);  // "((a))"
  EXPECT_EQ(e, VORLO_ERROR_PARENS_TOO_DEEP);
  vorlo_set_compile_extra_options_8(c, 0);
  // Well above the three levels of the pattern, so that the refusal that follows can only come
  // from the guard and not from the nest limit of 1 set before.
  vorlo_set_parens_nest_limit_8(c, 250);
  // The guard sees the nesting depth of each group as it opens.
  vorlo_set_compile_recursion_guard_8(
      c, [](uint32_t depth, void*) { return depth > 1 ? 1 : 0; }, nullptr);
  // The guard returns 0 at depth 1 and nonzero at depth 2, which stops the compile just behind the
  // second parenthesis, at offset 2.
  EXPECT_EQ(vorlo_compile_8(p, 7, 0, &e, &off, c), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_RECURSION_GUARD);
  EXPECT_EQ(off, 2u);
  vorlo_compile_context_free_8(c);
}

TEST(CompileErrors, NullArguments) {
  int e = 0;
  size_t off = 0;
  EXPECT_EQ(vorlo_compile_8(nullptr, 3, 0, &e, &off, nullptr), nullptr);
  EXPECT_EQ(e, VORLO_ERROR_NULL_PATTERN);
  // A null pattern is accepted with length 0, as the empty pattern; only a null with a nonzero
  // length is an error.
  vorlo_code_8* code = vorlo_compile_8(nullptr, 0, 0, &e, &off, nullptr);
  EXPECT_NE(code, nullptr);
  vorlo_code_free_8(code);
  // The pattern is valid, yet a missing offset pointer alone refuses the compile; the error code
  // still arrives through the pointer that was given.
  EXPECT_EQ(vorlo_compile_8(reinterpret_cast<const uint8_t*>("a"), 1, 0, &e, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(e, VORLO_ERROR_NULL_ERROR_ARGUMENTS);
}

TEST(CompileErrors, LongNamesStringsAndManyNames) {
  // 255 units is the longest name accepted. The offset is the 7 units of "(*MARK:" plus the 256 of
  // the name, 263, just before the closing parenthesis.
  compile_test::result r = compile_test::compile<8>("(*MARK:" + std::string(256, 'x') + ")");
  EXPECT_EQ(r.error, VORLO_ERROR_VERB_NAME_TOO_LONG);
  EXPECT_EQ(r.offset, 263u);
  EXPECT_EQ(compile_test::compile<8>("(*MARK:" + std::string(255, 'x') + ")").error, 0);
  r = compile_test::compile<16>("(?C'" + std::string(65521, 's') + "')");
  EXPECT_EQ(r.error, VORLO_ERROR_CALLOUT_STRING_TOO_LONG);
  // 4 units up to the opening quote, 65521 of string and the closing quote make 65526.
  EXPECT_EQ(r.offset, 65526u);
  std::string names;
  // The counter keeps the names distinct, so no duplicate name is reported before the count runs
  // over: n0 to n10000 are 10001 names.
  for (int i = 0; i < 10001; i++) names += "(?<n" + std::to_string(i) + ">)";
  r = compile_test::compile<32>(names);
  EXPECT_EQ(r.error, VORLO_ERROR_TOO_MANY_NAMES);
  // The 10001st group starts after 10 groups of 7 units, 90 of 8, 900 of 9
  // and 9000 of 10; the error is reported just after the > of its name,
  // 10 units in.
  EXPECT_EQ(r.offset, 10u * 7 + 90 * 8 + 900 * 9 + 9000 * 10 + 10);
}

TEST(CompileErrors, TooManyCaptureGroups) {
  std::string p;
  for (int i = 0; i < 65536; i++) p += "()";
  compile_test::result r = compile_test::compile<32>(p);
  EXPECT_EQ(r.error, VORLO_ERROR_TOO_MANY_GROUPS);
  // The first 65535 groups take 2 units each, 131070 in all; the error comes just behind the
  // opening parenthesis of the next one, so 65535 is the last group number accepted.
  EXPECT_EQ(r.offset, 131071u);
}

}  // namespace
