// Pattern conversion from glob and POSIX syntax: a table of inputs and the
// patterns (or error offsets) they give, option and buffer handling, and a
// check that every result compiles.
#include <gtest/gtest.h>

#include <string>

#include "library/lib.h"

namespace {

// Runs pattern conversion over a table of glob and POSIX inputs and compares either the exact
// pattern produced or the offset of the syntax error. The table driver is a template over the code
// unit width, so the same rows serve 8, 16 and 32 bits, and each pattern it gets back is also
// compiled. The other tests cover what a row cannot express: option combinations, a caller's
// buffer, UTF checking, context settings and very long inputs. The output pointer works in both
// directions: null asks the library to allocate, anything else is taken as the caller's buffer, so
// a freed pointer must be reset before it is used again.
constexpr uint32_t glob = VORLO_CONVERT_GLOB;
constexpr uint32_t glob_wild = VORLO_CONVERT_GLOB_NO_WILD_SEPARATOR;
constexpr uint32_t glob_single = VORLO_CONVERT_GLOB_NO_STARSTAR;
constexpr uint32_t glob_both =
    VORLO_CONVERT_GLOB_NO_WILD_SEPARATOR | VORLO_CONVERT_GLOB_NO_STARSTAR;
constexpr uint32_t basic = VORLO_CONVERT_POSIX_BASIC;
constexpr uint32_t extended = VORLO_CONVERT_POSIX_EXTENDED;

// The options also select the syntax. In rows that expect success error_offset is not looked at.
struct convert_case {
  uint32_t options;
  const char* input;
  const char* output;  // null: a syntax error at error_offset
  size_t error_offset;
};

// Glob results are anchored at both ends with \A and \z, while POSIX results stay unanchored. A
// negated glob set gains the separator as a member, but a positive set gets a lookahead in front,
// since "[/a]" could otherwise match a slash. Stacked simple quantifiers must fold, because "a*?"
// copied as it stands would mean a lazy star in Perl-style syntax. Error offsets count input
// units: in "a\{2\}*" the interval ends after six units, so the refused star is at offset 6.
const convert_case cases[] = {
    // glob: wildcards and sets keep off the separator unless glob_no_wild_separator
    {glob, "a*", "(?s)\\Aa[^/]*\\z", 0},
    {glob, "a?b", "(?s)\\Aa[^/]b\\z", 0},
    {glob_wild, "a*", "(?s)\\Aa.*\\z", 0},
    {glob_wild, "a?b", "(?s)\\Aa.b\\z", 0},
    {glob, "[a-c]x", "(?s)\\A(?!\\/)[a-c]x\\z", 0},
    {glob, "[!a]", "(?s)\\A[^/a]\\z", 0},
    {glob, "[^a]", "(?s)\\A[^/a]\\z", 0},
    {glob, "[/a]", "(?s)\\A(?!\\/)[/a]\\z", 0},
    {glob_wild, "[!a]", "(?s)\\A[^a]\\z", 0},
    {glob_wild, "[a]", "(?s)\\A[a]\\z", 0},
    {glob_wild, "[]a]", "(?s)\\A[\\]a]\\z", 0},
    {glob_wild, "[[:digit:]]", "(?s)\\A[[:digit:]]\\z", 0},
    {glob_wild, "[a\\-z]", "(?s)\\A[a\\-z]\\z", 0},
    {glob_wild, "[a\\]]", "(?s)\\A[a\\]]\\z", 0},
    // glob: ** crosses separators; a whole ** segment is zero or more segments
    {glob, "**/x", "(?s)\\A(?:.*\\/)?x\\z", 0},
    {glob, "a/**/b", "(?s)\\Aa\\/(?:.*\\/)?b\\z", 0},
    {glob, "a**/b", "(?s)\\Aa.*\\/b\\z", 0},
    {glob, "a/***", "(?s)\\Aa\\/.*\\z", 0},
    {glob_wild, "**/x", "(?s)\\A(?:.*\\/)?x\\z", 0},
    {glob_single, "a/**", "(?s)\\Aa\\/[^/]*\\z", 0},
    {glob_single, "**/x", "(?s)\\A[^/]*\\/x\\z", 0},
    {glob_both, "a/**", "(?s)\\Aa\\/.*\\z", 0},
    // glob: class items are short runs of letters; anything else is members
    {glob_wild, "[[:alpha:]x]", "(?s)\\A[[:alpha:]x]\\z", 0},
    {glob_wild, "[[:alpha]", "(?s)\\A[\\[:alpha]\\z", 0},
    {glob_wild, "[a[b]", "(?s)\\A[a\\[b]\\z", 0},
    {glob_wild, "[[.a.]]", "(?s)\\A[\\[.a.]\\]\\z", 0},
    {glob_wild, "[a[:x:]", "(?s)\\A\\[a[:x:]\\z", 0},
    {glob_wild, "[a[b", "(?s)\\A\\[a\\[b\\z", 0},
    // glob: ordinary characters, escapes, unclosed sets
    {glob, "a[", "(?s)\\Aa\\[\\z", 0},
    {glob, "\\*", "(?s)\\A\\*\\z", 0},
    {glob, "a.b", "(?s)\\Aa\\.b\\z", 0},
    {glob, "x y", "(?s)\\Ax\\ y\\z", 0},
    {glob, "a\tb", "(?s)\\Aa\\x{9}b\\z", 0},
    {glob, "ab\\", nullptr, 2},
    // POSIX basic: \( \) \{ \}, where * ^ $ are special, ordinary operators
    {basic, "a\\(b\\)*c", "(?s)a(b)*c", 0},
    {basic, "*a", "(?s)\\*a", 0},
    {basic, "^*a", "(?s)^\\*a", 0},
    {basic, "a^b$c", "(?s)a\\^b\\$c", 0},
    {basic, "ab$", "(?s)ab$", 0},
    {basic, "\\(a$\\)", "(?s)(a$)", 0},
    {basic, "a\\{2,3\\}", "(?s)a{2,3}", 0},
    {basic, "a+?|(){}", "(?s)a\\+\\?\\|\\(\\)\\{\\}", 0},
    {basic, "\\(a\\)\\1", "(?s)(a)\\1", 0},
    {basic, "[a\\]", "(?s)[a\\\\]", 0},
    {basic, "a\\.", "(?s)a\\.", 0},
    {basic, "^^a", "(?s)^\\^a", 0},
    {basic, "a\\(^b\\)", "(?s)a(^b)", 0},
    {basic, "[[.a.][=-=][:digit:]]", "(?s)[a\\-[:digit:]]", 0},
    // POSIX basic: stacked quantifiers fold or are refused
    {basic, "a**", "(?s)a*", 0},
    {basic, "**a", "(?s)\\**a", 0},
    {basic, "a\\{2\\}*", nullptr, 6},
    {basic, "a*\\{2\\}", nullptr, 2},
    {basic, "a\\{1\\}\\{2\\}", nullptr, 6},
    // POSIX basic: errors
    {basic, "\\(a", nullptr, 3},
    {basic, "a\\)", nullptr, 1},
    {basic, "a\\{2", nullptr, 1},
    {basic, "a\\{x\\}", nullptr, 1},
    {basic, "\\{2\\}", nullptr, 0},
    {basic, "[ab", nullptr, 0},
    {basic, "a\\", nullptr, 1},
    // POSIX extended: operators, intervals, ordinary characters
    {extended, "a(b|c)+d", "(?s)a(b|c)+d", 0},
    {extended, "*a", "(?s)\\*a", 0},
    {extended, "(+a)", "(?s)(\\+a)", 0},
    {extended, "a{2}", "(?s)a{2}", 0},
    {extended, "a{x", "(?s)a\\{x", 0},
    {extended, "{2}", "(?s)\\{2\\}", 0},
    {extended, "a\\d", "(?s)ad", 0},
    {extended, "a\\.", "(?s)a\\.", 0},
    {extended, "^a$", "(?s)^a$", 0},
    {extended, "[[:alpha:]-]", "(?s)[[:alpha:]\\-]", 0},
    {extended, "[^]x]", "(?s)[^\\]x]", 0},
    {extended, "[[.].]a]", "(?s)[\\]a]", 0},
    {extended, "a^*", "(?s)a^\\*", 0},
    {extended, "(*a|+b)", "(?s)(\\*a|\\+b)", 0},
    {extended, "a{,2}", "(?s)a\\{\\,2\\}", 0},
    // POSIX extended: stacked quantifiers fold or are refused
    {extended, "a+*", "(?s)a*", 0},
    {extended, "a*?", "(?s)a*", 0},
    {extended, "a+?", "(?s)a*", 0},
    {extended, "a?+", "(?s)a*", 0},
    {extended, "a++", "(?s)a+", 0},
    {extended, "a??", "(?s)a?", 0},
    {extended, "a{2}{3}", nullptr, 4},
    {extended, "a?{2}", nullptr, 2},
    {extended, "a{2}*", nullptr, 4},
    // POSIX extended: errors
    {extended, "[[.ab.]]", nullptr, 0},
    {extended, "[[=a]", nullptr, 0},
    {extended, "(a", nullptr, 2},
    {extended, "a)", nullptr, 1},
    {extended, "a\\", nullptr, 1},
    {extended, "[[:alpha:]", nullptr, 0},
};

// Converts each row at width W. A row whose output is null must fail and report its offset; any
// other must match exactly and then compile, which catches expected strings that are themselves
// not valid patterns.
template <int W>
void run_table() {
  using L = lib<W>;
  using CU = typename L::code_unit;
  for (const convert_case& c : cases) {
    std::basic_string<CU> input;
    // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a large
    // value in the wider units.
    for (const char* p = c.input; *p; p++) input += static_cast<CU>(static_cast<unsigned char>(*p));
    CU* out = nullptr;
    size_t length = 0;
    int rc = L::pattern_convert(input.data(), input.size(), c.options, &out, &length, nullptr);
    if (c.output == nullptr) {
      EXPECT_EQ(rc, VORLO_ERROR_CONVERT_SYNTAX) << c.input;
      // After a syntax error the length argument carries the error offset instead of a size.
      EXPECT_EQ(length, c.error_offset) << c.input;
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_EQ(rc, 0) << c.input;
    std::string got;
    // The expected patterns are plain ASCII, so narrowing each unit to char loses nothing when the
    // result is right.
    for (size_t i = 0; i < length; i++) got += static_cast<char>(out[i]);
    EXPECT_EQ(got, c.output) << c.input;
    // The result ends in a zero unit that the length does not count.
    EXPECT_EQ(out[length], 0u);
    int error = 0;
    size_t offset = 0;
    auto* code = L::compile(out, length, 0, &error, &offset, nullptr);
    EXPECT_NE(code, nullptr) << got << ": error " << error << " at " << offset;
    L::code_free(code);
    L::converted_pattern_free(out);
  }
}

TEST(Convert, TableWidth8) {
  run_table<8>();
}
TEST(Convert, TableWidth16) {
  run_table<16>();
}
TEST(Convert, TableWidth32) {
  run_table<32>();
}

TEST(Convert, OptionsMustNameExactlyOneSyntax) {
  const uint8_t p[] = "a";
  // Zero and the lone UTF flag name no syntax, two entries name two at once, and the rest add a
  // further bit to a valid syntax.
  for (uint32_t options : {0u, glob | basic, basic | extended, basic | 0x20u, extended | 0x40u,
                           glob | 0x100u, VORLO_CONVERT_UTF}) {
    uint8_t* out = nullptr;
    // Starting from 99 makes the later check for zero show that the call really wrote the length.
    size_t length = 99;
    EXPECT_EQ(vorlo_pattern_convert_8(p, 1, options, &out, &length, nullptr), VORLO_ERROR_BADOPTION)
        << options;
    EXPECT_EQ(length, 0u);
  }
  size_t length = 0;
  // The options are valid here, so the error can only come from the null result pointer.
  EXPECT_EQ(vorlo_pattern_convert_8(p, 1, glob, nullptr, &length, nullptr),
            VORLO_ERROR_NULL_ARGUMENT);
  vorlo_converted_pattern_free_8(nullptr);
}

TEST(Convert, CallersBufferMustHoldTheResultAndItsTerminator) {
  const uint8_t p[] = "a*";
  const std::string expected = "(?s)\\Aa[^/]*\\z";  // 14 units
  uint8_t buffer[32];
  uint8_t* out = buffer;
  // On entry the length is the buffer's capacity. 14 units hold the text but not its terminator,
  // so the call must fail although the buffer itself has 32.
  size_t length = expected.size();
  EXPECT_EQ(vorlo_pattern_convert_8(p, VORLO_ZERO_TERMINATED, glob, &out, &length, nullptr),
            VORLO_ERROR_NOMEMORY);
  // The failed call reports the size needed, 15, which includes the terminator. After success the
  // length is 14 again, without it.
  EXPECT_EQ(length, expected.size() + 1);
  length = expected.size() + 1;
  ASSERT_EQ(vorlo_pattern_convert_8(p, VORLO_ZERO_TERMINATED, glob, &out, &length, nullptr), 0);
  EXPECT_EQ(out, buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), expected);
  EXPECT_EQ(buffer[length], 0);
}

TEST(Convert, UtfIsCheckedUnlessTheCallerVouchesForIt) {
  // 0xC3 0xA9 is one valid two-byte character. 0xFF can never occur in UTF-8, and its index, 4, is
  // the offset expected below.
  const uint8_t p[] = {'a', 0xC3, 0xA9, 'b', 0xFF};
  uint8_t* out = nullptr;
  size_t length = 0;
  EXPECT_EQ(vorlo_pattern_convert_8(p, 5, glob | VORLO_CONVERT_UTF, &out, &length, nullptr),
            VORLO_ERROR_UTF8_BYTE_FE_FF);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(vorlo_pattern_convert_8(p, 4, glob | VORLO_CONVERT_UTF, &out, &length, nullptr), 0);
  // The literal is split because a hexadecimal escape takes as many digits as follow, and 'b'
  // would be read as part of \xA9.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length),
            "(?s)\\Aa\xC3\xA9"
            "b\\z");
  vorlo_converted_pattern_free_8(out);
  // The pointer was just freed; left as it was, it would be taken for a caller's buffer.
  out = nullptr;
  // The same five bytes that failed above now convert, since the caller has switched the check
  // off.
  EXPECT_EQ(vorlo_pattern_convert_8(p, 5, glob | VORLO_CONVERT_UTF | VORLO_CONVERT_NO_UTF_CHECK,
                                    &out, &length, nullptr),
            0);
  vorlo_converted_pattern_free_8(out);
}

TEST(Convert, GlobEscapeAndSeparatorComeFromTheContext) {
  auto* context = vorlo_convert_context_create_8(nullptr);
  ASSERT_EQ(vorlo_set_glob_escape_8(context, '#'), 0);
  ASSERT_EQ(vorlo_set_glob_separator_8(context, '.'), 0);
  // With '#' as escape, "#*" gives a literal star, '?' gives "[^.]" because the separator is now a
  // dot, and the final backslash is an ordinary character to be escaped in the output.
  const uint8_t p[] = "a#*?\\";
  uint8_t* out = nullptr;
  size_t length = 0;
  ASSERT_EQ(vorlo_pattern_convert_8(p, VORLO_ZERO_TERMINATED, glob, &out, &length, context), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "(?s)\\Aa\\*[^.]\\\\\\z");
  vorlo_converted_pattern_free_8(out);
  // No escape character at all: a backslash is ordinary, even at the end.
  ASSERT_EQ(vorlo_set_glob_escape_8(context, 0), 0);
  const uint8_t q[] = "a\\";
  out = nullptr;
  ASSERT_EQ(vorlo_pattern_convert_8(q, VORLO_ZERO_TERMINATED, glob, &out, &length, context), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "(?s)\\Aa\\\\\\z");
  vorlo_converted_pattern_free_8(out);
  vorlo_convert_context_free_8(context);
}

// Runs of '[' that never close and of '{' that start no interval are
// ordinary characters; each is looked at a bounded number of times.
TEST(Convert, UnclosedSetsAndBracesAreOrdinaryCharacters) {
  // Large enough for repeated scanning to show: a search to the end of the input from each bracket
  // would take about five billion steps.
  const size_t count = 100000;
  struct {
    uint32_t options;
    char unit;
    const char* prefix;
    const char* suffix;
  } runs[] = {{glob, '[', "(?s)\\A", "\\z"}, {extended, '{', "(?s)", ""}};
  for (const auto& run : runs) {
    // The leading 'a' gives the first brace something to repeat, so it has to be examined as a
    // possible interval.
    std::string input = "a" + std::string(count, run.unit);
    uint8_t* out = nullptr;
    size_t length = 0;
    ASSERT_EQ(vorlo_pattern_convert_8(reinterpret_cast<const uint8_t*>(input.data()), input.size(),
                                      run.options, &out, &length, nullptr),
              0);
    std::string expected = std::string(run.prefix) + "a";
    for (size_t i = 0; i < count; i++) expected += std::string("\\") + run.unit;
    expected += run.suffix;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), expected);
    vorlo_converted_pattern_free_8(out);
  }
}

}  // namespace
