// The C++ layer of vorlo.hpp: compile errors as exceptions, groups by number
// and name, the range of all matches (Perl's //g walk), replacement through
// vorlo_substitute, in all three widths. Expected values follow Perl.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorlo.hpp"

namespace {

// Callers name C explicitly because a string literal can't be deduced as a basic_string_view<C>.
// Texts are copied out of the match; starts are in code units and are appended, so the vector
// passed in should be empty.
template <class C>
std::vector<std::basic_string<C>> all_groups0(const vorlo::basic_regex<C>& re,
                                              std::basic_string_view<C> subject,
                                              std::vector<size_t>* starts = nullptr) {
  std::vector<std::basic_string<C>> out;
  for (const auto& m : re.matches(subject)) {
    out.emplace_back(m[0]);
    if (starts != nullptr) starts->push_back(m.start());
  }
  return out;
}

TEST(CppLayer, CompileErrorCarriesNumberOffsetAndText) {
  try {
    vorlo::regex re{"ab(c"};
    FAIL() << "compiled";
  } catch (const vorlo::compile_error& e) {
    EXPECT_EQ(e.code(), VORLO_ERROR_MISSING_CLOSING_PARENTHESIS);
    // Offset 4 is the end of the pattern, where the missing parenthesis is noticed.
    EXPECT_EQ(e.offset(), 4u);
    EXPECT_STREQ(e.what(), "a group is not closed: ) is missing");
  }
  try {
    vorlo::u32regex re{U"x{3,2}"};
    FAIL() << "compiled";
  } catch (const vorlo::compile_error& e) {
    EXPECT_EQ(e.code(), VORLO_ERROR_QUANTIFIER_ORDER);
    // The offset is just past the closing brace, not at the wrong number.
    EXPECT_EQ(e.offset(), 6u);
  }
}

TEST(CppLayer, GroupsByNumberAndName) {
  vorlo::regex re{R"((?<key>\w+)=(\d+)?(x)?)"};
  EXPECT_EQ(re.capture_count(), 3u);
  EXPECT_EQ(re.name_count(), 1u);
  vorlo::basic_match_data<char> md(re);
  std::string_view subject = "  width=";
  ASSERT_GT(re.match(subject, md), 0);
  vorlo::basic_match<char> m(re, md, subject, 2);
  EXPECT_EQ(m[0], "width=");
  EXPECT_EQ(m["key"], "width");
  EXPECT_EQ(m.start(1), 2u);
  EXPECT_EQ(m.end(1), 7u);
  // Group 2 took no part in the match, yet reading it gives an empty string, so only matched()
  // tells unset from empty. Number 9, beyond the three groups, also counts as unmatched.
  EXPECT_FALSE(m.matched(2));
  EXPECT_EQ(m[2], "");
  EXPECT_FALSE(m.matched(9));
  EXPECT_EQ(m.named("nope"), std::nullopt);
  EXPECT_EQ(m.prefix(), "  ");
  EXPECT_EQ(m.suffix(), "");
  // No match is a plain 0 here, not an exception.
  EXPECT_EQ(re.match("no equals sign", md), 0);
  EXPECT_TRUE(re.full_match("a=1x"));
  EXPECT_FALSE(re.full_match("a=1x!"));
}

TEST(CppLayer, DuplicateNamesGiveTheGroupThatIsSet) {
  vorlo::regex re{R"((?J)(?:(?<n>a+)|(?<n>b+)))"};
  // The number lookup gives the first group of that name, but m["n"] has to find the one that is
  // set: for "bbb" that is group 2, with group 1 unset.
  EXPECT_EQ(re.group_number("n"), 1);
  std::vector<std::string> seen;
  for (const auto& m : re.matches("aa bbb")) seen.emplace_back(m["n"]);
  EXPECT_EQ(seen, (std::vector<std::string>{"aa", "bbb"}));
  // Longer than any group name may be: no group, not an overflow.
  EXPECT_EQ(re.group_number(std::string(200, 'n')), -1);
}

TEST(CppLayer, MatchRangeWalksLikePerlGlobal) {
  struct row {
    const char* pattern;
    uint32_t options;
    const char* subject;
    std::vector<std::string> matches;
    std::vector<size_t> starts;
  };
  // After an empty match the walk first tries for a non-empty one at the same place, and moves on
  // only if that fails. So (?=b)|b on "abb" gives "" at 1, then "b" at 1 through the second
  // alternative, and the same pair at 2.
  const row rows[] = {
      {"x*", 0, "axb", {"", "x", "", ""}, {0, 1, 2, 3}},
      {"\\d+", 0, "a1b22c333", {"1", "22", "333"}, {1, 3, 6}},
      {"(?=b)|b", 0, "abb", {"", "b", "", "b"}, {1, 1, 2, 2}},
      {"z", 0, "abc", {}, {}},
      // Empty matches step over a whole UTF-8 character.
      {"", VORLO_UTF, "\xc3\xa9x", {"", "", ""}, {0, 2, 3}},
      // ... and over CR LF where that is one newline.
      {"(*CRLF)", 0, "\r\n", {"", ""}, {0, 2}},
      {"(*LF)", 0, "\r\n", {"", "", ""}, {0, 1, 2}},
  };
  for (const auto& r : rows) {
    vorlo::regex re{r.pattern, r.options};
    std::vector<size_t> starts;
    EXPECT_EQ(all_groups0<char>(re, r.subject, &starts), r.matches) << r.pattern;
    EXPECT_EQ(starts, r.starts) << r.pattern;
  }
}

TEST(CppLayer, MatchRangeEndsAfterKeepOutInLookahead) {
  // \K in a lookahead reports a start after the end; the walk still moves on.
  vorlo_compile_context_8* context = vorlo_compile_context_create_8(nullptr);
  vorlo_set_compile_extra_options_8(context, VORLO_EXTRA_ALLOW_LOOKAROUND_BSK);
  vorlo::regex re{R"((?=ab\K))", 0, context};
  // The context is needed only while the regex is constructed, so it can be freed before the first
  // match.
  vorlo_compile_context_free_8(context);
  int count = 0;
  for (const auto& m : re.matches("abab")) {
    // At 0 the lookahead passes "ab" and \K sets the start to 2 while the end stays 0. The text
    // must come out empty, not with a length of 0 - 2. The second match begins at 2 in the same
    // way.
    EXPECT_GT(m.start(), m.end());
    EXPECT_EQ(m[0], "");
    // A walk that stopped advancing would fail the count below instead of hanging the test.
    if (++count > 10) break;
  }
  EXPECT_EQ(count, 2);
}

TEST(CppLayer, WiderWidths) {
  vorlo::u16regex re16{u"(\\w)(\\w)", VORLO_UTF};
  EXPECT_EQ(all_groups0<char16_t>(re16, u"ab\U0001F600cd"),
            (std::vector<std::u16string>{u"ab", u"cd"}));
  vorlo::u16regex empty16{u"", VORLO_UTF};
  std::vector<size_t> starts;
  all_groups0<char16_t>(empty16, u"\U0001F600", &starts);
  // The character is a surrogate pair, so the empty match steps from 0 to 2 and never lands on 1
  // between its halves.
  EXPECT_EQ(starts, (std::vector<size_t>{0, 2}));
  vorlo::u32regex re32{U"(?<w>\\p{Greek}+)", VORLO_UTF};
  std::u32string out;
  for (const auto& m : re32.matches(U"a αβ b γ")) out += std::u32string(m[U"w"]) + U";";
  EXPECT_EQ(out, U"αβ;γ;");
  EXPECT_EQ(re32.replace_all(U"a αβ b γ", U"<${w}>"), U"a <αβ> b <γ>");
}

TEST(CppLayer, MarkOfTheMatch) {
  vorlo::regex re{"(*MARK:A)x|(*MARK:B)y"};
  std::vector<std::string> marks;
  // At "y" the first alternative fails, so the match reports B; the next one, at "x", reports A.
  // The "-" would show a match without a mark.
  for (const auto& m : re.matches("yx")) marks.emplace_back(m.mark().value_or("-"));
  EXPECT_EQ(marks, (std::vector<std::string>{"B", "A"}));
}

TEST(CppLayer, Replace) {
  vorlo::regex re{R"((\w+)@(\w+))"};
  // Starting at -1 shows that the count is really written, also when it is 0.
  int count = -1;
  EXPECT_EQ(re.replace("a@b c@d", "$2 at $1", 0, &count), "b at a c@d");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(re.replace_all("a@b c@d", "$2 at $1", 0, &count), "b at a d at c");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(re.replace_all("none here", "x", 0, &count), "none here");
  EXPECT_EQ(count, 0);
  // A result far longer than the first guess of its size.
  std::string long_text(5000, 'y');
  EXPECT_EQ(vorlo::regex{"y"}.replace_all(long_text, "zz"), std::string(10000, 'z'));
  // An empty subject can still match, so the replacement is inserted.
  EXPECT_EQ(vorlo::regex{"^"}.replace("", "start"), "start");
  try {
    // The brace is never closed. The fault is in the replacement, so it surfaces when replacing,
    // as a negative code with a message.
    re.replace("a@b", "${3");
    FAIL() << "replaced";
  } catch (const vorlo::error& e) {
    EXPECT_LT(e.code(), 0);
    EXPECT_FALSE(std::string(e.what()).empty());
  }
}

TEST(CppLayer, MatchLimitIsAnErrorNotNoMatch) {
  // No digit follows the run, so the attempts to give back characters use up the limit of 10
  // before a failure is certain. That must throw, since returning false would claim there is no
  // match.
  vorlo::regex re{"(*LIMIT_MATCH=10)(a+)+\\d"};
  try {
    re.search("aaaaaaaaaaaaaaaaaaaaaaaa!");
    FAIL() << "no error";
  } catch (const vorlo::error& e) {
    EXPECT_EQ(e.code(), VORLO_ERROR_MATCHLIMIT);
  }
}

TEST(CppLayer, JitCompiledPatternGivesTheSameMatches) {
  uint32_t have_jit = 0;
  vorlo_config_8(VORLO_CONFIG_JIT, &have_jit);
  vorlo::regex re{R"((\w+)@(\w+))"};
  // Without JIT support jit_compile() returns false, and the matches below must be the same either
  // way.
  EXPECT_EQ(re.jit_compile(), have_jit == 1);
  EXPECT_EQ(all_groups0<char>(re, "a@b c@d"), (std::vector<std::string>{"a@b", "c@d"}));
  EXPECT_EQ(re.replace_all("a@b c@d", "$2 $1"), "b a d c");
}

TEST(CppLayer, CopiesAndMovesOwnTheirCode) {
  vorlo::regex a{"b+"};
  vorlo::regex b = a;
  vorlo::regex c{"x"};
  // The assignment replaces the pattern "x", which "abbc" doesn't contain, so the search through c
  // succeeds only with the code moved from a. The copy b, made before the move, must hold
  // different code.
  c = std::move(a);
  EXPECT_NE(b.get(), c.get());
  EXPECT_TRUE(b.search("abbc"));
  EXPECT_TRUE(c.search("abbc"));
}

}  // namespace
