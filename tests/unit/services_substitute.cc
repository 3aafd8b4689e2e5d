// Substitution, driven by stand-in matchers so that the loop, the
// replacement syntax, the buffer rules and the callout can be checked on
// their own. Expected strings follow Perl's s/// where Perl has the feature.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "library/lib.h"
#include "services/substitute.h"

namespace {

using vorlo::substitution::substitute;
using md8 = vorlo::match_data<uint8_t>;

// Reinterprets the text in place without copying, so the result lives only as long as the string
// behind it. set_match stores such a pointer in a match block, which works because the tests pass
// string literals.
const uint8_t* u8(const char* s) {
  return reinterpret_cast<const uint8_t*>(s);
}

vorlo_code_8* compile(const char* pattern) {
  int error = 0;
  size_t offset = 0;
  auto* code = vorlo_compile_8(u8(pattern), VORLO_ZERO_TERMINATED, 0, &error, &offset, nullptr);
  EXPECT_NE(code, nullptr) << pattern << ": " << error;
  return code;
}

// Fills a block the way a successful match would. The subject is stored by pointer, not copied. rc
// is one more than the highest group that took part, and the ovector values are start and end
// pairs beginning with the whole match.
void set_match(md8* md, const uint8_t* subject, size_t length, int rc,
               std::vector<size_t> ovector) {
  md->match_data_subject = subject;
  md->subject_length = length;
  md->rc = rc;
  // Only the values given are written and nothing checks the room: six values need a block of at
  // least three pairs. Later entries keep what they held before.
  for (size_t i = 0; i < ovector.size(); i++) md->match_data_ovector[i] = ovector[i];
}

// Matches the literal `needle` (which may be empty), honouring the anchored
// and not-empty-at-start options as a real matcher would.
struct literal_matcher {
  // An empty needle matches at each position, the end of the subject included, which makes the
  // loop's step size visible in the output.
  std::string needle;
  // Counts invocations, so a test that passes the matcher as an lvalue can show afterwards that it
  // was not run.
  int calls = 0;
  int operator()(const vorlo_code_8*, const uint8_t* s, size_t n, size_t at, uint32_t options,
                 md8* md, vorlo_match_context_8*) {
    calls++;
    // The bound is inclusive so that an empty needle can still match at q == n. For "b" in "abcb"
    // from offset 2, q = 2 fails on 'c' and q = 3 gives the pair {3, 4}.
    for (size_t q = at; q + needle.size() <= n; q++) {
      if (std::string(reinterpret_cast<const char*>(s) + q, needle.size()) == needle &&
          !(needle.empty() && q == at && (options & VORLO_NOTEMPTY_ATSTART))) {
        set_match(md, s, n, 1, {q, q + needle.size()});
        return 1;
      }
      // Anchored means only the first position is tried. Together with the not-empty option an
      // empty needle then reports no match, and moving forward is left to the caller.
      if (options & VORLO_ANCHORED) break;
    }
    return VORLO_ERROR_NOMATCH;
  }
};

// Matches the longest run of one character, possibly empty (like c*).
struct run_matcher {
  char c;
  // Takes the leftmost acceptable position and extends it as far as the character repeats. In
  // "bab" from 0 it returns the empty pair {0, 0}; with the not-empty option and no anchor it
  // passes over that and returns {1, 2}.
  int operator()(const vorlo_code_8*, const uint8_t* s, size_t n, size_t at, uint32_t options,
                 md8* md, vorlo_match_context_8*) {
    for (size_t q = at; q <= n; q++) {
      size_t e = q;
      while (e < n && s[e] == c) e++;
      // Only an empty run at the starting offset is refused. A non-empty run there, or an empty
      // one further on, still counts.
      if (!(e == q && q == at && (options & VORLO_NOTEMPTY_ATSTART))) {
        set_match(md, s, n, 1, {q, e});
        return 1;
      }
      if (options & VORLO_ANCHORED) break;
    }
    return VORLO_ERROR_NOMATCH;
  }
};

// What one substitution left behind. The text is filled only when rc is not negative, so a failing
// case has to be judged by rc and length.
struct result {
  int rc;
  std::string text;
  // Its meaning depends on rc: units written without the terminator on success, the offset of the
  // bad item for a replacement error, the size needed when overflow length was asked for, or
  // VORLO_UNSET for other failures such as a matcher error.
  size_t length;
};

// Runs one 8-bit substitution with both strings zero-terminated. The capacity must stay within the
// 64 units of the local output buffer, since substitute is told that figure and not the real size.
// A block passed as md remains the caller's to free.
template <typename Matcher>
result run(Matcher&& m, const vorlo_code_8* code, const char* subject, const char* replacement,
           uint32_t options, size_t capacity = 64, size_t start = 0,
           vorlo_match_context_8* context = nullptr, vorlo_match_data_8* md = nullptr) {
  // Stays null when the caller lends a block, so the release below touches only a block made here.
  vorlo_match_data_8* own = md != nullptr ? nullptr : vorlo_match_data_create_8(10, nullptr);
  uint8_t out[64] = {};
  // Goes in as the room available and comes back as the result length or error detail.
  size_t length = capacity;
  int rc = substitute<uint8_t>(m, code, u8(subject), VORLO_ZERO_TERMINATED, start, options,
                               md != nullptr ? md : own, context, u8(replacement),
                               VORLO_ZERO_TERMINATED, out, &length);
  vorlo_match_data_free_8(own);
  std::string text = rc >= 0 ? std::string(reinterpret_cast<char*>(out), length) : "";
  return {rc, text, length};
}

// Each row varies options and start offset over the same subject. Starting at 2 still copies the
// "ab" before it, giving "abc[b]" with one replacement, unless only the replacements are wanted.
// Starting at 4, the very end, is valid and simply finds nothing, so the subject comes back whole
// with rc 0.
TEST(Substitute, OnceGloballyAndWithTheOptionsThatShapeTheOutput) {
  vorlo_code_8* code = compile("b");
  struct {
    uint32_t options;
    size_t start;
    int rc;
    const char* out;
  } const cases[] = {
      {0, 0, 1, "a[b]cb"},
      {VORLO_SUBSTITUTE_GLOBAL, 0, 2, "a[b]c[b]"},
      {VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_REPLACEMENT_ONLY, 0, 2, "[b][b]"},
      {VORLO_SUBSTITUTE_GLOBAL, 2, 1, "abc[b]"},
      {VORLO_SUBSTITUTE_GLOBAL, 4, 0, "abcb"},
  };
  for (const auto& c : cases) {
    result r = run(literal_matcher{"b"}, code, "abcb", "[$0]", c.options, 64, c.start);
    EXPECT_EQ(r.rc, c.rc) << c.options << " " << c.start;
    EXPECT_EQ(r.text, c.out) << c.options << " " << c.start;
  }
  // Offset 5 is past the end of a four-unit subject and is an error, unlike offset 4 in the table.
  EXPECT_EQ(run(literal_matcher{"b"}, code, "abcb", "x", 0, 64, 5).rc, VORLO_ERROR_BADOFFSET);
  vorlo_code_free_8(code);
}

// s/a*/-/g in Perl: "bab" gives "-b--b-" (4) and "aaa" gives "--" (2).
TEST(Substitute, EmptyMatchesStepOnLikePerl) {
  vorlo_code_8* code = compile("a*");
  // The four matches in "bab" are the empty one at 0, the "a" at 1, the empty one at 2 right after
  // it, and the empty one at 3. Each "b" is copied when the loop steps over it.
  result r = run(run_matcher{'a'}, code, "bab", "-", VORLO_SUBSTITUTE_GLOBAL);
  EXPECT_EQ(r.rc, 4);
  EXPECT_EQ(r.text, "-b--b-");
  r = run(run_matcher{'a'}, code, "aaa", "-", VORLO_SUBSTITUTE_GLOBAL);
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.text, "--");
  vorlo_code_free_8(code);

  // A CRLF pair is one step when the newline convention says so; a UTF-8
  // character is one step in UTF mode.
  struct {
    const char* pattern;
    const char* subject;
    int rc;
    const char* out;
  } const steps[] = {
      {"(*CRLF)", "a\r\nb", 4, "-a-\r\n-b-"},
      {"", "a\r\nb", 5, "-a-\r-\n-b-"},
      {"(*UTF)", "\xC3\xA9", 2, "-\xC3\xA9-"},
      {"", "\xC3\xA9", 3, "-\xC3-\xA9-"},
  };
  // The matcher would accept the gap inside a CRLF pair, so the count shows where the loop went.
  // With the CRLF convention matches fall at 0, 1, 3 and 4; without it offset 2 is added, making
  // 5. Likewise the two bytes of the UTF-8 character give 2 matches in UTF mode and 3 otherwise.
  for (const auto& s : steps) {
    vorlo_code_8* c = compile(s.pattern);
    result got = run(literal_matcher{""}, c, s.subject, "-", VORLO_SUBSTITUTE_GLOBAL);
    EXPECT_EQ(got.rc, s.rc) << s.pattern;
    EXPECT_EQ(got.text, s.out) << s.pattern;
    vorlo_code_free_8(c);
  }
}

// The replacement language, on one match of "(?<x>a)(b)?" at offset 1 of
// "zaz" with group 2 unset and a mark.
TEST(Substitute, ReplacementSyntax) {
  vorlo_code_8* code = compile("(?<x>a)(b)?(?<y>c)?");
  // The block is pointed at the 'M', one past the leading 2, which equals the length of the text.
  // Static storage keeps the pointer valid after the matcher returns and lets the lambda use the
  // array without a capture.
  static const uint8_t mark[] = {2, 'M', 'k', 0};
  auto matcher = [](const vorlo_code_8*, const uint8_t* s, size_t n, size_t at, uint32_t, md8* md,
                    vorlo_match_context_8*) -> int {
    if (at > 1) return VORLO_ERROR_NOMATCH;
    // Returning 2 says that group 1 is the highest one set. Group 2 is stored as unset, while
    // group 3, named y, gets no values here and lies beyond rc; the table expects it to count as
    // unset too.
    set_match(md, s, n, 2, {1, 2, 1, 2, VORLO_UNSET, VORLO_UNSET});
    md->match_data_mark = mark + 1;
    return 2;
  };
  constexpr uint32_t X = VORLO_SUBSTITUTE_EXTENDED, E = VORLO_SUBSTITUTE_UNSET_EMPTY,
                     U = VORLO_SUBSTITUTE_UNKNOWN_UNSET, L = VORLO_SUBSTITUTE_LITERAL;
  // Treating an unknown group as unset is not enough to make it vanish: "$4" with U alone still
  // fails with VORLO_ERROR_UNSET, and only U with E yields empty text. The conditionals nest: in
  // "${2:+a:${1:+b:c}}" group 2 is unset, so the second branch is taken, and there group 1 is set,
  // which gives "b".
  struct {
    const char* replacement;
    uint32_t options;
    int rc;
    const char* out;      // when rc >= 0
    // Points at the start of the failing item, not at where parsing gave up: "a${1" expects 1, the
    // position of the dollar sign, although the brace is missed only at the end.
    size_t error_offset;  // when rc < 0
  } const cases[] = {
      {"<$1${1}$x${x}>", 0, 1, "z<aaaa>z", 0},
      {"$$-$0", 0, 1, "z$-az", 0},
      {"$*MARK/${*MARK}", 0, 1, "zMk/Mkz", 0},
      {"a$2", 0, VORLO_ERROR_UNSET, nullptr, 1},
      {"a$2b", E, 1, "zabz", 0},
      {"$y", E, 1, "zz", 0},
      {"ab$4", 0, VORLO_ERROR_NOSUBSTRING, nullptr, 2},
      {"$4|${w}", U | E, 1, "z|z", 0},
      {"$4", U, VORLO_ERROR_UNSET, nullptr, 0},
      {"${zz}", 0, VORLO_ERROR_NOSUBSTRING, nullptr, 0},
      {"x$", 0, VORLO_ERROR_BADSUBSTITUTION, nullptr, 1},
      {"$-", 0, VORLO_ERROR_BADSUBSTITUTION, nullptr, 0},
      {"${*NAME}", 0, VORLO_ERROR_BADSUBSTITUTION, nullptr, 0},
      {"a${1", 0, VORLO_ERROR_REPMISSINGBRACE, nullptr, 1},
      {"${1:-x}", 0, VORLO_ERROR_REPMISSINGBRACE, nullptr, 0},
      {"\\n", 0, 1, "z\\nz", 0},
      // extended
      {"\\U$1\\E-\\u${x}b\\LQ\\lR", X, 1, "zA-Abqrz", 0},
      {"[${2:-none}|${1:-none}]", X, 1, "z[none|a]z", 0},
      {"[${1:+yes:no}|${2:+yes:no}|${2:+:$1$1}]", X, 1, "z[yes|no|aa]z", 0},
      {"${2:+a:${1:+b:c}}", X, 1, "zbz", 0},
      {"\\x41\\x{42}\\o{103}\\012\\$\\\\\\{", X, 1, "zABC\n$\\{z", 0},
      {"\\t\\n", X, 1, "z\t\nz", 0},
      {"ab\\q", X, VORLO_ERROR_BADREPESCAPE, nullptr, 2},
      {"\\x{110000}", X, VORLO_ERROR_BADREPESCAPE, nullptr, 0},
      {"\\x{100}", X, VORLO_ERROR_BADREPESCAPE, nullptr, 0},
      {"\\", X, VORLO_ERROR_BADREPESCAPE, nullptr, 0},
      {"${2:*x}", X, VORLO_ERROR_BADSUBSTITUTION, nullptr, 0},
      {"${2:+x}", X, VORLO_ERROR_REPMISSINGBRACE, nullptr, 0},
      // literal
      {"$1\\U${", L, 1, "z$1\\U${z", 0},
  };
  for (const auto& c : cases) {
    result r = run(matcher, code, "zaz", c.replacement, c.options);
    EXPECT_EQ(r.rc, c.rc) << c.replacement;
    if (c.rc >= 0)
      EXPECT_EQ(r.text, c.out) << c.replacement;
    else
      EXPECT_EQ(r.length, c.error_offset) << c.replacement;
  }
  vorlo_code_free_8(code);
}

// Case forcing in UTF-8 reads and writes whole characters, whose encoded
// length may change; the title case comes from the character's case set.
// Expected values are Perl's for these simple mappings.
TEST(Substitute, CaseForcingInUtf8) {
  vorlo_code_8* code = compile("(*UTF)(\\S+) (\\S+)");
  struct {
    const char* subject;
    const char* replacement;
    const char* out;
  } const cases[] = {
      {"\xC3\xA9ric x", "\\U$1", "\xC3\x89RIC"},                  // éric -> ÉRIC
      {"\xC9\xAA x", "\\U$1", "\xEA\x9E\xAE"},                    // ɪ -> Ɪ, one byte more
      {"\xC5\xBF\xCF\x82 x", "\\U$1", "S\xCE\xA3"},             // ſς -> SΣ, one byte less
      {"\xE1\x8E\xA0\xEA\xAD\xB0 x", "\\L$1|\\U$1", "\xEA\xAD\xB0\xEA\xAD\xB0|\xE1\x8E\xA0\xE1\x8E\xA0"},  // Cherokee
      {"x \xC7\x86" "a", "\\u$2|\\U$2|\\L\\u$2", "\xC7\x85" "a|\xC7\x84" "A|\xC7\x85" "a"},  // ǆ
      {"\xC3\x9F x", "\\U$1", "\xC3\x9F"},                        // ß: no simple upper case
      {"a b", "\\U\xC3\xA9\\E\\l\xC3\x89", "\xC3\x89\xC3\xA9"},  // literal text too
      {"a b", "\\U\\\xC3\xA9", "\xC3\x89"},                     // a quoted character
  };
  for (const auto& c : cases) {
    uint8_t out[64];
    size_t length = sizeof out;
    int rc = vorlo_substitute_8(code, u8(c.subject), VORLO_ZERO_TERMINATED, 0,
                                VORLO_SUBSTITUTE_EXTENDED | VORLO_SUBSTITUTE_REPLACEMENT_ONLY,
                                nullptr, nullptr, u8(c.replacement), VORLO_ZERO_TERMINATED, out,
                                &length);
    if (rc == VORLO_ERROR_UNAVAILABLE) GTEST_SKIP() << "no matcher in this build";
    ASSERT_EQ(rc, 1) << c.replacement;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), c.out) << c.replacement;
  }
  uint8_t out[16];
  size_t length = sizeof out;
  EXPECT_EQ(vorlo_substitute_8(code, u8("a b"), 3, 0, VORLO_SUBSTITUTE_EXTENDED, nullptr, nullptr,
                               u8("\\x{d800}"), VORLO_ZERO_TERMINATED, out, &length),
            VORLO_ERROR_BADREPESCAPE);
  // A malformed replacement is refused at its offset, unless the caller
  // vouches for it.
  length = sizeof out;
  EXPECT_EQ(vorlo_substitute_8(code, u8("a b"), 3, 0, 0, nullptr, nullptr, u8("x\xFF"),
                               VORLO_ZERO_TERMINATED, out, &length),
            VORLO_ERROR_UTF8_BYTE_FE_FF);
  EXPECT_EQ(length, 1u);
  length = sizeof out;
  EXPECT_EQ(vorlo_substitute_8(code, u8("a b"), 3, 0, VORLO_NO_UTF_CHECK, nullptr, nullptr,
                               u8("x\xFF"), VORLO_ZERO_TERMINATED, out, &length),
            1);
  vorlo_code_free_8(code);
}

// A caller's block too small for the pattern's groups: the work uses a block
// of its own, and the caller's gets what fits of the last match.
TEST(Substitute, SmallMatchDataStillReachesEveryGroup) {
  vorlo_code_8* code = compile("(a)(b)(c)");
  auto* md = vorlo_match_data_create_8(1, nullptr);
  uint8_t out[16];
  size_t length = sizeof out;
  int rc = vorlo_substitute_8(code, u8("xabc"), 4, 0, 0, md, nullptr, u8("$3$2$1"), 6, out,
                              &length);
  if (rc == VORLO_ERROR_UNAVAILABLE) GTEST_SKIP() << "no matcher in this build";
  ASSERT_EQ(rc, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "xcba");
  EXPECT_EQ(vorlo_get_ovector_count_8(md), 1u);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[0], 1u);
  EXPECT_EQ(vorlo_get_ovector_pointer_8(md)[1], 4u);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
}

// With a block too small for the pattern's groups, the work is done in a
// block of the call's own, and the last match is copied back. A copy of the
// subject that the caller's block held from an earlier match is given back
// then, not lost, and the block points at the new subject (it never frees
// that one).
TEST(Substitute, SmallMatchDataGivesBackAnEarlierSubjectCopy) {
  vorlo_code_8* code = compile("(a)(b)(c)");
  auto* md = vorlo_match_data_create_8(1, nullptr);
  uint8_t subject[] = "xabc";
  int rc = vorlo_match_8(code, subject, 4, 0, VORLO_COPY_MATCHED_SUBJECT, md, nullptr);
  if (rc == VORLO_ERROR_UNAVAILABLE) GTEST_SKIP() << "no matcher in this build";
  ASSERT_EQ(rc, 0);
  uint8_t later[] = "abcx";
  uint8_t out[16];
  size_t length = sizeof out;
  ASSERT_EQ(vorlo_substitute_8(code, later, 4, 0, 0, md, nullptr, u8("$3$2$1"), 6, out, &length),
            1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), length), "cbax");
  later[1] = 'B';
  uint8_t text[8];
  size_t text_length = sizeof text;
  ASSERT_EQ(vorlo_substring_copy_bynumber_8(md, 0, text, &text_length), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text), text_length), "aBc");
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
}

TEST(Substitute, OutputThatDoesNotFit) {
  vorlo_code_8* code = compile("b");
  // "a[b]c[b]" is 8 units and needs 9 with its terminator.
  result r = run(literal_matcher{"b"}, code, "abcb", "[$0]", VORLO_SUBSTITUTE_GLOBAL, 8);
  EXPECT_EQ(r.rc, VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(r.length, VORLO_UNSET);
  r = run(literal_matcher{"b"}, code, "abcb", "[$0]",
          VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_OVERFLOW_LENGTH, 3);
  EXPECT_EQ(r.rc, VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(r.length, 9u);
  r = run(literal_matcher{"b"}, code, "abcb", "[$0]",
          VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_OVERFLOW_LENGTH, 0);
  EXPECT_EQ(r.length, 9u);
  // An empty output still needs its terminator.
  r = run(literal_matcher{"x"}, code, "", "[$0]", VORLO_SUBSTITUTE_OVERFLOW_LENGTH, 0);
  EXPECT_EQ(r.rc, VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(r.length, 1u);
    r = run(literal_matcher{"b"}, code, "abcb", "[$0]", VORLO_SUBSTITUTE_GLOBAL, 9);
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.text, "a[b]c[b]");
  vorlo_code_free_8(code);
}

struct callout_log {
  std::vector<std::string> seen;
  // Replacement numbers passed to the callout start at 1, so 0 means that nothing is skipped or
  // stopped.
  uint32_t skip = 0, stop = 0;
};

// Records "number:match start:replacement" and then decides: 0 keeps the replacement, 1 puts the
// original text back, and -1 drops it and ends the substitution. The start is an offset in the
// subject, so the second entry says 3 although its text sits at 5 in the output.
int log_callout(vorlo_substitute_callout_block_8* b, void* data) {
  auto* log = static_cast<callout_log*>(data);
  // The replacement is already in the output buffer at this point, between the two offsets. It is
  // copied out because a skipped one does not stay there.
  std::string made(reinterpret_cast<const char*>(b->output) + b->output_offsets[0],
                   b->output_offsets[1] - b->output_offsets[0]);
  log->seen.push_back(std::to_string(b->subscount) + ":" + std::to_string(b->ovector[0]) + ":" +
                      made);
  // Recording comes first, so a stopped or skipped replacement is still in the log.
  if (b->subscount == log->stop) return -1;
  if (b->subscount == log->skip) return 1;
  return 0;
}

TEST(Substitute, CalloutKeepsSkipsOrStops) {
  vorlo_code_8* code = compile("b");
  auto* context = vorlo_match_context_create_8(nullptr);
  callout_log log;
  // The context keeps the address of log, so the later assignments of an empty log reset the
  // record and both limits without registering it again.
  vorlo_set_substitute_callout_8(context, log_callout, &log);
  result r =
      run(literal_matcher{"b"}, code, "ababab", "<$0>", VORLO_SUBSTITUTE_GLOBAL, 64, 0, context);
  EXPECT_EQ(r.rc, 3);
  EXPECT_EQ(r.text, "a<b>a<b>a<b>");
  EXPECT_EQ(log.seen, (std::vector<std::string>{"1:1:<b>", "2:3:<b>", "3:5:<b>"}));

  log = {};
  log.skip = 2;
  r = run(literal_matcher{"b"}, code, "ababab", "<$0>", VORLO_SUBSTITUTE_GLOBAL, 64, 0, context);
  EXPECT_EQ(r.rc, 2);
  EXPECT_EQ(r.text, "a<b>aba<b>");
  // The callout numbers every replacement; the result counts the kept ones.
  EXPECT_EQ(log.seen, (std::vector<std::string>{"1:1:<b>", "2:3:<b>", "3:5:<b>"}));

  log = {};
  // Stopping at 2 keeps only the first replacement; the remaining "abab" is copied as it was, and
  // the third match is not offered.
  log.stop = 2;
  r = run(literal_matcher{"b"}, code, "ababab", "<$0>", VORLO_SUBSTITUTE_GLOBAL, 64, 0, context);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.text, "a<b>abab");
  EXPECT_EQ(log.seen.size(), 2u);

  // The callout never sees a replacement that did not fit the buffer.
  log = {};
  // Six units hold "a<b>a", but the second "<b>" would bring it to 8. The full text is 12 units,
  // so 13 are needed with the terminator, and the third replacement is measured without a callout
  // as well.
  r = run(literal_matcher{"b"}, code, "ababab", "<$0>",
          VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_OVERFLOW_LENGTH, 6, 0, context);
  EXPECT_EQ(r.rc, VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(r.length, 13u);
  EXPECT_EQ(log.seen, (std::vector<std::string>{"1:1:<b>"}));
  log = {};
  r = run(literal_matcher{"b"}, code, "ababab", "<$0>", VORLO_SUBSTITUTE_GLOBAL, 6, 0, context);
  EXPECT_EQ(r.rc, VORLO_ERROR_NOMEMORY);
  EXPECT_EQ(log.seen.size(), 1u);
  vorlo_match_context_free_8(context);
  vorlo_code_free_8(code);
}

TEST(Substitute, MatcherErrorsAndArgumentChecks) {
  vorlo_code_8* code = compile("b");
  // An error other than no match has to come back unchanged and not be taken for the end of the
  // matches.
  auto failing = [](const vorlo_code_8*, const uint8_t*, size_t, size_t, uint32_t, md8*,
                    vorlo_match_context_8*) -> int { return VORLO_ERROR_MATCHLIMIT; };
  result r = run(failing, code, "abc", "x", 0);
  EXPECT_EQ(r.rc, VORLO_ERROR_MATCHLIMIT);
  EXPECT_EQ(r.length, VORLO_UNSET);
  EXPECT_EQ(run(literal_matcher{"b"}, code, "abc", "x", 0x10000000u).rc, VORLO_ERROR_BADOPTION);

  // The matched option reuses the match already in the block.
  auto* md = vorlo_match_data_create_8(4, nullptr);
  // The stored pair covers 'c', whereas the matcher would find 'b' at 1. The result "ab[c]"
  // therefore shows that the stored match was used, and the zero call count confirms it.
  set_match(md, u8("abc"), 3, 1, {2, 3});
  literal_matcher counting{"b"};
  r = run(counting, code, "abc", "[$0]", VORLO_SUBSTITUTE_MATCHED, 64, 0, nullptr, md);
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.text, "ab[c]");
  EXPECT_EQ(counting.calls, 0);
  vorlo_match_data_free_8(md);

  // Null subject and replacement stand for empty strings only with length 0.
  uint8_t out[8];
  size_t length = 8;
  auto* block = vorlo_match_data_create_8(2, nullptr);
  EXPECT_EQ(substitute<uint8_t>(literal_matcher{"b"}, code, nullptr, 3, 0, 0, block, nullptr,
                                u8("x"), 1, out, &length),
            VORLO_ERROR_NULL_ARGUMENT);
  // The call before may have overwritten length, so the capacity is set again.
  length = 8;
  EXPECT_EQ(substitute<uint8_t>(literal_matcher{"b"}, code, nullptr, 0, 0, 0, block, nullptr,
                                nullptr, 0, out, &length),
            0);
  EXPECT_EQ(length, 0u);
  vorlo_match_data_free_8(block);

  // The library's own entry point reaches its matcher (unavailable in a
  // build without one) and frees the match data it made.
  length = 8;
  int rc = vorlo_substitute_8(code, u8("abc"), 3, 0, 0, nullptr, nullptr, u8("x"), 1, out, &length);
  EXPECT_TRUE(rc == VORLO_ERROR_UNAVAILABLE || rc == 1) << rc;
  vorlo_code_free_8(code);
}

}  // namespace
