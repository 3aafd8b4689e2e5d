// The POSIX-style wrapper: compile flags, execute flags, the match array,
// error codes and their texts, and argument checks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/compiled_code.h"
#include "vorlo_posix.h"

namespace {

// Holds one compiled pattern for the length of a test. regex is declared before rc on purpose:
// members are initialised in declaration order, so the record is zeroed first and vorlo_regcomp,
// called from rc's initialiser, then fills it. The other order would wipe the compiled pattern.
struct compiled {
  vorlo_regex_t regex{};
  int rc;
  compiled(const char* pattern, int flags) : rc(vorlo_regcomp(&regex, pattern, flags)) {}
  // Also runs after a failed compile or an explicit vorlo_regfree, so it relies on a repeated free
  // doing nothing.
  ~compiled() { vorlo_regfree(&regex); }
  // "so-eo" of entry 0, or "no" / "error N".
  std::string run(const char* subject, int flags = 0) {
    // Left uninitialised, so flags must not include VORLO_REG_STARTEND, which reads m[0] as input,
    // and the pattern must not be compiled with VORLO_REG_NOSUB, which leaves m unwritten.
    vorlo_regmatch_t m[3];
    int r = vorlo_regexec(&regex, subject, 3, m, flags);
    if (r == VORLO_REG_NOMATCH) return "no";
    if (r != 0) return "error " + std::to_string(r);
    return std::to_string(m[0].rm_so) + "-" + std::to_string(m[0].rm_eo);
  }
};

TEST(PosixWrapper, CompileFlagsChooseTheNativeOptions) {
  // Most rows pair one pattern and subject with and without a flag. Offsets count bytes: C3 A9 is
  // two items for "^.$" without VORLO_REG_UTF, so there is no match, but one character with it,
  // giving 0-2. With VORLO_REG_NOSPEC the dot is literal, so "abc" is passed over and "a.c" is
  // found at 4-7.
  struct {
    const char* pattern;
    int flags;
    const char* subject;
    const char* result;
  } const cases[] = {
      {"ABC", 0, "xabc", "no"},
      {"ABC", VORLO_REG_ICASE, "xabc", "1-4"},
      {"^b", 0, "a\nb", "no"},
      {"^b", VORLO_REG_NEWLINE, "a\nb", "2-3"},
      {"a.b", 0, "a\nb", "no"},
      {"a.b", VORLO_REG_DOTALL, "a\nb", "0-3"},
      {"a+", VORLO_REG_UNGREEDY, "aaa", "0-1"},
      {"^.$", 0, "\xC3\xA9", "no"},
      {"^.$", VORLO_REG_UTF, "\xC3\xA9", "0-2"},
      {"\\w", VORLO_REG_UTF, "\xC3\xA9", "no"},
      {"\\w", VORLO_REG_UTF | VORLO_REG_UCP, "\xC3\xA9", "0-2"},
      {"a.c", VORLO_REG_NOSPEC, "abc a.c", "4-7"},
  };
  for (const auto& c : cases) {
    compiled re(c.pattern, c.flags);
    ASSERT_EQ(re.rc, 0) << c.pattern;
    EXPECT_EQ(re.regex.regex_flags, c.flags);
    EXPECT_EQ(re.run(c.subject), c.result) << c.pattern << " " << c.flags;
  }
}

TEST(PosixWrapper, RecordHoldsTheLibrarysPattern) {
  compiled re("(a)(?:b)(c)?", 0);
  ASSERT_EQ(re.rc, 0);
  const auto* header = reinterpret_cast<const vorlo::format::compiled_header*>(re.regex.regex_code);
  EXPECT_EQ(header->code_marker, vorlo::format::compiled_code_marker);
  // (?:b) captures nothing, so only (a) and (c) count.
  EXPECT_EQ(header->highest_group_number, 2);
  EXPECT_EQ(re.regex.regex_group_count, 2u);
  EXPECT_NE(re.regex.regex_match_data, nullptr);
  vorlo_regfree(&re.regex);
  EXPECT_EQ(re.regex.regex_code, nullptr);
  vorlo_regfree(&re.regex);  // a second free is harmless
}

TEST(PosixWrapper, PatternEndGivenByRegexEnd) {
  const char pattern[] = {'a', 0, 'b', 'x'};
  vorlo_regex_t regex{};
  // The end pointer is exclusive: the pattern is the three bytes a, zero, b, and x stays out.
  regex.regex_end = pattern + 3;
  ASSERT_EQ(vorlo_regcomp(&regex, pattern, VORLO_REG_PEND), 0);
  // With VORLO_REG_STARTEND entry 0 is input as well as output. Here it carries the subject length
  // 3, without which the zero byte would end the subject after "a".
  vorlo_regmatch_t m[1] = {{0, 3}};
  EXPECT_EQ(vorlo_regexec(&regex, "a\0b", 1, m, VORLO_REG_STARTEND), 0);
  EXPECT_EQ(m[0].rm_eo, 3);
  vorlo_regfree(&regex);
  // Clearing the record makes regex_end null, which VORLO_REG_PEND does not accept.
  regex = {};
  EXPECT_EQ(vorlo_regcomp(&regex, pattern, VORLO_REG_PEND), VORLO_REG_INVARG);
}

TEST(PosixWrapper, ExecuteFlagsAndTheMatchArray) {
  compiled re("^(a)?(b)(c)?$", 0);
  ASSERT_EQ(re.rc, 0);
  vorlo_regmatch_t m[5];
  ASSERT_EQ(vorlo_regexec(&re.regex, "b", 5, m, 0), 0);
  // Groups 1 and 3 took no part in the match and entry 4 lies past the last group; all three read
  // -1.
  const int expected[5][2] = {{0, 1}, {-1, -1}, {0, 1}, {-1, -1}, {-1, -1}};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(m[i].rm_so, expected[i][0]) << i;
    EXPECT_EQ(m[i].rm_eo, expected[i][1]) << i;
  }
  EXPECT_EQ(re.run("b", VORLO_REG_NOTBOL), "no");
  EXPECT_EQ(re.run("b", VORLO_REG_NOTEOL), "no");

  // The start and end: offsets from the subject's start, ^ at the start.
  m[0] = {2, 3};
  ASSERT_EQ(vorlo_regexec(&re.regex, "xxbxx", 5, m, VORLO_REG_STARTEND), 0);
  EXPECT_EQ(m[0].rm_so, 2);
  EXPECT_EQ(m[0].rm_eo, 3);
  EXPECT_EQ(m[2].rm_so, 2);
  // A start after the end is refused.
  m[0] = {3, 2};
  EXPECT_EQ(vorlo_regexec(&re.regex, "xxbxx", 5, m, VORLO_REG_STARTEND), VORLO_REG_INVARG);

  compiled empty("a*", 0);
  EXPECT_EQ(empty.run("bab"), "0-0");
  // The empty match at 0 is rejected, so the search moves on to the "a" at 1.
  EXPECT_EQ(empty.run("bab", VORLO_REG_NOTEMPTY), "1-2");

  // NOSUB and a count of 0 leave the array alone.
  compiled nosub("(a)", VORLO_REG_NOSUB);
  // 7 is a marker no match on "a" could produce, so finding it afterwards shows the array was not
  // written.
  m[0] = {7, 7};
  EXPECT_EQ(vorlo_regexec(&nosub.regex, "a", 5, m, 0), 0);
  EXPECT_EQ(m[0].rm_so, 7);
  EXPECT_EQ(vorlo_regexec(&re.regex, "b", 0, nullptr, 0), 0);
}

TEST(PosixWrapper, ArgumentsThatAreRefused) {
  vorlo_regex_t regex{};
  EXPECT_EQ(vorlo_regcomp(nullptr, "a", 0), VORLO_REG_INVARG);
  EXPECT_EQ(vorlo_regcomp(&regex, nullptr, 0), VORLO_REG_INVARG);
  EXPECT_EQ(vorlo_regcomp(&regex, "a", 0x4000), VORLO_REG_INVARG);
  // The refused calls left no pattern in the record, which the next execute call depends on.
  EXPECT_EQ(regex.regex_code, nullptr);
  vorlo_regmatch_t m[1];
  EXPECT_EQ(vorlo_regexec(&regex, "a", 1, m, 0), VORLO_REG_INVARG);  // no pattern
  compiled re("a", 0);
  EXPECT_EQ(vorlo_regexec(&re.regex, nullptr, 1, m, 0), VORLO_REG_INVARG);
  EXPECT_EQ(vorlo_regexec(&re.regex, "a", 1, nullptr, 0), VORLO_REG_INVARG);
  EXPECT_EQ(vorlo_regexec(&re.regex, "a", 1, m, 0x10), VORLO_REG_INVARG);
  // A count of 0 normally permits a null array, but VORLO_REG_STARTEND still needs entry 0 for its
  // range.
  EXPECT_EQ(vorlo_regexec(&re.regex, "a", 0, nullptr, VORLO_REG_STARTEND), VORLO_REG_INVARG);
}

TEST(PosixWrapper, CompileErrorsAndTheirTexts) {
  struct {
    const char* pattern;
    int code;
    const char* text;
  } const cases[] = {
      {"a(", VORLO_REG_EPAREN, "the parentheses do not pair up at offset 2"},
      {"a)", VORLO_REG_EPAREN, "the parentheses do not pair up at offset 1"},
      {"[a", VORLO_REG_EBRACK, "a [ has no closing ] at offset 2"},
      {"a{3,2}", VORLO_REG_BADBR, "the numbers in a {} quantifier are not valid at offset 6"},
      {"?", VORLO_REG_BADRPT,
       "a quantifier does not follow an item that can be repeated at offset 0"},
      {"[b-a]", VORLO_REG_ERANGE, "a range in a character class is not valid at offset 4"},
      {"[[:foo:]]", VORLO_REG_ECTYPE,
       "the character class or property name is not known at offset 8"},
      {"[[.a.]]", VORLO_REG_ECOLLATE,
       "collating elements ([. .] and [= =]) are not supported at offset 6"},
      {"(a)\\2", VORLO_REG_ESUBREG, "a reference is to a group that does not exist at offset 5"},
      {"a\\", VORLO_REG_EESCAPE, "an escape after a backslash is not valid at offset 2"},
      {"(?<", VORLO_REG_BADPAT, "the pattern is not valid at offset 3"},
  };
  for (const auto& c : cases) {
    vorlo_regex_t regex{};
    int rc = vorlo_regcomp(&regex, c.pattern, 0);
    EXPECT_EQ(rc, c.code) << c.pattern;
    char text[100];
    // The offset in the text comes from the record, which the failed compile has filled in. The
    // return value is the size needed, terminator included.
    size_t needed = vorlo_regerror(rc, &regex, text, sizeof text);
    EXPECT_STREQ(text, c.text) << c.pattern;
    EXPECT_EQ(needed, std::strlen(c.text) + 1);
    vorlo_regfree(&regex);
  }
}

TEST(PosixWrapper, ErrorTextsFitTheBufferGiven) {
  char text[8];
  // The filler shows up any write beyond the size given.
  std::memset(text, 'X', sizeof text);
  // Size 4 leaves room for three characters and the terminator, hence "no ", while the result is
  // still the full 9 bytes.
  EXPECT_EQ(vorlo_regerror(VORLO_REG_NOMATCH, nullptr, text, 4), sizeof "no match");
  EXPECT_STREQ(text, "no ");
  EXPECT_EQ(text[4], 'X');
  EXPECT_EQ(vorlo_regerror(VORLO_REG_NOMATCH, nullptr, text, 0), sizeof "no match");
  // A null buffer only asks for the size, whatever length is passed with it.
  EXPECT_EQ(vorlo_regerror(VORLO_REG_NOMATCH, nullptr, nullptr, 100), sizeof "no match");
  char all[100];
  vorlo_regerror(99, nullptr, all, sizeof all);
  EXPECT_STREQ(all, "unknown error code");
  // Every code has a text of its own.
  for (int code = 0; code <= VORLO_REG_UNSUP; code++) {
    vorlo_regerror(code, nullptr, all, sizeof all);
    EXPECT_STRNE(all, "unknown error code") << code;
    EXPECT_GT(std::strlen(all), 0u);
  }
  // A matched record adds no offset to an execute error's text.
  compiled re("a", 0);
  vorlo_regerror(VORLO_REG_NOMATCH, &re.regex, all, sizeof all);
  EXPECT_STREQ(all, "no match");
}

}  // namespace
