// Auto-possession: which greedy repeats the compiler makes possessive (seen
// in the code listing), and that the change never alters a match: each
// match row runs in all three widths with and without no_auto_possess.
#include <gtest/gtest.h>

#include <string>

#include "compile_helpers.h"
#include "format/opcodes.h"
#include "match_helpers.h"
#include "unicode/ucd.h"

namespace {

constexpr uint32_t utf = VORLO_UTF;
constexpr uint32_t ucp = VORLO_UTF | VORLO_UCP;

struct listing_case {
  const char* pattern;
  uint32_t options;
  const char* line;  // the repeat's line in the listing
};

const listing_case listing_cases[] = {
    // dot before a newline, unless CRLF makes a lone \n a dot character
    {".+\\n", 0, "        Any++\n"},
    {"(*CRLF).+\\n", 0, "        Any+\n"},
    {"(*ANY).+\\x{85}", utf, "        Any++\n"},
    // negated characters and classes before what they exclude
    {"[^;]+;", 0, "        [^;]++\n"},
    {"[^ ]+ x", 0, "        [^ ]++\n"},
    // Perl types, by the tables and by Unicode
    {"\\w+\\s", 0, "        \\w++\n"},
    {"\\w+\\s", ucp, "        prop Xwd ++\n"},
    {"\\h+\\v", 0, "        \\h++\n"},
    {"\\d+[^\\p{Nd}x]", ucp, "        prop Nd ++\n"},
    {"\\d+[\\p{Nd}x]", ucp, "        prop Nd +\n"},
    // properties: categories split the characters; other properties are
    // apart only from their own negation
    {"\\p{Lu}+x", utf, "        prop Lu ++\n"},
    {"\\p{Lu}+X", utf, "        prop Lu +\n"},
    {"\\p{Ll}+\\p{Lu}", utf, "        prop Ll ++\n"},
    {"\\pL+\\PL", utf, "        prop L ++\n"},
    {"\\p{Greek}+\\P{Greek}", utf, "        prop Greek ++\n"},
    {"\\p{Greek}+\\p{Latin}", utf, "        prop Greek +\n"},
    {"\\p{Lu}+\\x{100}", utf, "        prop Lu +\n"},
    {"\\p{Ll}+\\x{100}", utf, "        prop Ll ++\n"},
    // characters and ranges above 255
    {"[\\x{100}-\\x{200}]+\\x{300}", utf, "        [\\x{100}-\\x{200}]++\n"},
    {"[\\x{100}-\\x{200}]+\\x{150}", utf, "        [\\x{100}-\\x{200}]+\n"},
    {"\\x{100}+\\p{Lu}", utf, "        \\x{100}+\n"},
    {"\\x{101}+\\p{Lu}", utf, "        \\x{101}++\n"},
    // caseless: both cases count; a letter with more case variants blocks it
    {"(?i)[a-z]+1", 0, "        [A-Za-z]++\n"},
    {"(?i)x+Y", 0, "     /i x++\n"},
    {"(?i)x+X", 0, "     /i x+\n"},
    {"(?i)[a-z]+K", utf, "        [A-Za-z\\x{212a}\\x{17f}]+\n"},
    // past optional items, groups and zero-width items to the first one
    // that must consume a character
    {"\\pL+\\.?[\\t\\f\\pZ]+", utf, "        prop L ++\n"},
    {"\\pL+\\.?\\pL", utf, "        prop L +\n"},
    {"x*\\d*y", 0, "        x*+\n"},
    {"\\d+(?:px|em)", 0, "        \\d++\n"},
    {"\\d+(?:px|)x", 0, "        \\d++\n"},
    {"\\d+(?:px|1)", 0, "        \\d+\n"},
    {"\\d+(?:px|)(?C1)", 0, "        \\d+\n"},
    {"a+\\bb", 0, "        a++\n"},
    // not past assertions, back references or the end of an alternative
    // whose continuation is unknown
    {"a+(?=b)", 0, "        a+\n"},
    {"(a)b+\\1", 0, "        b+\n"},
    {"(?:a+|b)+c", 0, "        a+\n"},
};

TEST(CompilePossess, Listing) {
  for (const listing_case& c : listing_cases) {
    compile_test::result r = compile_test::compile<8>(c.pattern, c.options);
    ASSERT_EQ(r.error, 0) << c.pattern;
    EXPECT_NE(r.listing.find(c.line), std::string::npos)
        << "/" << c.pattern << "/ wants \"" << c.line << "\" in\n"
        << r.listing;
  }
}

// The compiler's list of white space above 255 is Unicode's: \s+ before
// each such character stays greedy, before its neighbours it does not.
TEST(CompilePossess, WhiteSpaceAbove255) {
  int spaces = 0;
  for (uint32_t c = 0x100; c <= vorlo::ucd::max_code_point; c++) {
    if (!vorlo::ucd::has_property(c, vorlo::format::prop_perl_space, 0)) continue;
    spaces++;
    for (uint32_t x : {c - 1, c, c + 1}) {
      bool space = vorlo::ucd::has_property(x, vorlo::format::prop_perl_space, 0);
      char pattern[32];
      std::snprintf(pattern, sizeof pattern, "\\s+\\x{%x}", static_cast<unsigned>(x));
      compile_test::result r = compile_test::compile<8>(pattern, ucp);
      const char* line = space ? "        prop Xsp +\n" : "        prop Xsp ++\n";
      EXPECT_NE(r.listing.find(line), std::string::npos) << pattern << "\n" << r.listing;
    }
  }
  EXPECT_GT(spaces, 0);
}

struct match_case {
  const char* pattern;
  const char* subject;
  const char* in8;   // expected in 8-bit units
  const char* wide;  // in 16 and 32 bits; null: as in8
  uint32_t options = 0;
};

// Perl's results for patterns whose repeats become possessive, on subjects
// that backtrack into them.
const match_case match_cases[] = {
    {".+\\n", "ab\ncd\n", "0:0-3", nullptr},
    {"(\\w+)\\s(\\w+)", "ab  cd ef", "0:4-9 1:4-6 2:7-9", nullptr},
    {"\\w+\\s", "\u0430\u0431 x", "0:0-5", "0:0-3", ucp},
    {"([^;]+);", "a;b;;", "0:0-2 1:0-1", nullptr},
    {"(\\pL+\\.?)[\\t\\pZ]+(\\d+)", "Gen. x Gen 12", "0:7-13 1:7-10 2:11-13", nullptr, utf},
    {"\\p{Ll}+\\p{Lu}", "abcD", "0:0-4", nullptr, utf},
    {"\\pL+\\PL", "\u00e9\u00e9!", "0:0-5", "0:0-3", utf},
    {"[\\x{100}-\\x{200}]+\\x{300}", "\u0150\u0151\u0300", "0:0-6", "0:0-3", utf},
    {"x*\\d*y", "xx12y", "0:0-5", nullptr},
    {"\\d+(?:px|)x", "12x 3px", "0:0-3", nullptr},
    {"(\\d+)(?:px|)$", "12px", "0:0-4 1:0-2", nullptr},
    {"a+\\bb", "aab", "nomatch", nullptr},
    {"(?i)[a-z]+1", "aB1", "0:0-3", nullptr},
    {"\\h+\\v", "  \n", "0:0-3", nullptr},
    // where the repeat stays greedy, giving back still works
    {"\\pL+\\.?\\pL", "ab", "0:0-2", nullptr, utf},
    {"\\d+(?:px|1)", "121", "0:0-3", nullptr},
    {"(?i)[a-z]+K", "akk", "0:0-3", nullptr, utf},
};

TEST(CompilePossess, MatchesAreUnchanged) {
  for (int width : {8, 16, 32}) {
    for (uint32_t extra : {0u, static_cast<uint32_t>(VORLO_NO_AUTO_POSSESS)}) {
      for (const match_case& c : match_cases) {
        match_test::request rq;
        rq.pattern = c.pattern;
        rq.subject = c.subject;
        rq.compile_options = c.options | extra;
        const char* want = width == 8 || c.wide == nullptr ? c.in8 : c.wide;
        EXPECT_EQ(match_test::run(rq, width).text, want)
            << "width " << width << " options " << extra << " /" << c.pattern << "/";
      }
    }
  }
}

}  // namespace
