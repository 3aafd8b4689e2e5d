// The code the compiler emits for the key constructs, seen through the
// code listing. Without offsets a bracket line is eight spaces and its name,
// another item four spaces, its two-character flag field and its text.
#include <gtest/gtest.h>

#include <string>

#include "compile_helpers.h"

namespace {

const std::string rule = std::string(66, '-') + "\n";

// The lines of a listing without offsets, between the opening rule (printed
// by the caller of the listing) and the End line.
std::string body(const std::string& lines) {
  return "        Bra\n" + lines + "        Ket\n        End\n" + rule;
}

struct code_case {
  const char* pattern;
  uint32_t options;
  const char* lines;
};

const code_case code_cases[] = {
    // literals: one line per run of the same case mode
    {"abc", 0, "        abc\n"},
    {"(?i)aB1", 0, "     /i aB\n        1\n"},
    {"[x]", 0, "        x\n"},
    {"[^x]", 0, "        [^x]\n"},
    {"\\Qa b\\E c", VORLO_EXTENDED, "        a bc\n"},
    {"a\xe2\x80\xa8 b # c", VORLO_EXTENDED | VORLO_UTF, "        ab\n"},
    // auto-possession: a repeat followed by what it cannot match
    {"a*b", 0, "        a*+\n        b\n"},
    {"a*a", 0, "        a*\n        a\n"},
    {"\\d+\\D", 0, "        \\d++\n        \\D\n"},
    {"a+", VORLO_NO_AUTO_POSSESS, "        a+\n"},
    // ... also at the end of a group matched once, by what follows the group,
    // and inside atomic groups and assertions, which are never re-entered
    {"(a*)b", 0, "        CBra 1\n        a*+\n        Ket\n        b\n"},
    {"(?:a*|c)b", 0, "        Bra\n        a*+\n        Alt\n        c\n        Ket\n        b\n"},
    {"(?=x*)a", 0, "        Assert\n        x*+\n        Ket\n        a\n"},
    {"(a*)+b", 0, "        SCBra 1\n        a*\n        KetRmax\n        b\n"},
    {"(a*)(?1)b", 0, "        CBra 1\n        a*\n        Ket\n        Recurse\n        b\n"},
    // counted repeats: an exact part, then the optional rest
    {"x{2,5}y", 0, "        x{2}\n        x{0,3}+\n        y\n"},
    {"x{3}", 0, "        x{3}\n"},
    {"x{2}(?#c)+y(?#c)?", 0, "        x{2}\n        y?+\n"},
    {"x{2,}?y", 0, "        x{2}\n        x*?\n        y\n"},
    {"[a-c]*?d", 0, "        [a-c]*?\n        d\n"},
    {"[ab]{2,4}c", 0, "        [ab]{2,4}+\n        c\n"},
    // as in Perl, a brace quantifier with nothing to repeat is literal text;
    // a repeated zero-width item is emitted once, or as an optional bracket
    {"{2}a(?i){3}", 0, "        {2}a{3}\n"},
    {"(*F)*?(*SKIP)+(*COMMIT){2}", 0,
     "        Braminzero\n        Bra\n        *FAIL\n        Ket\n        *SKIP\n        "
     "*COMMIT\n"},
    {"a\\K?b", 0, "        a\n        Brazero\n        Bra\n        \\K\n        Ket\n        b\n"},
    // groups and their repeats
    {"(ab)+?c", 0, "        CBra 1\n        ab\n        KetRmin\n        c\n"},
    {"(?:a|b)?", 0,
     "        Brazero\n        Bra\n        a\n        Alt\n        b\n        Ket\n"},
    {"(?:a|b)*+", 0,
     "        Braposzero\n        BraPos\n        a\n        Alt\n        b\n        KetRpos\n"},
    {"(a|)*", 0, "        Brazero\n        SCBra 1\n        a\n        Alt\n        KetRmax\n"},
    {"(?:a){0}", 0, "        Skip zero\n        Bra\n        a\n        Ket\n"},
    {"(a+){1}+a", 0,
     "        Once\n        CBra 1\n        a+\n        Ket\n        Ket\n        a\n"},
    {"(?>a+)", 0, "        Once\n        a++\n        Ket\n"},
    {"(?>a|b)+c", 0,
     "        Bra\n        Once\n        a\n        Alt\n        b\n        Ket\n        KetRmax\n"
     "        c\n"},
    // references, recursion, conditions
    {"(a)\\1{2,3}", 0, "        CBra 1\n        a\n        Ket\n        \\1{2,3}+\n"},
    {"(?|(a)|(b))\\1", 0,
     "        Bra\n        CBra 1\n        a\n        Ket\n        Alt\n        CBra 1\n"
     "        b\n        Ket\n        Ket\n        \\1\n"},
    {"(?(1)a|b)(c)", 0,
     "        Cond\n      1 Cond ref\n        a\n        Alt\n        b\n        Ket\n"
     "        CBra 1\n        c\n        Ket\n"},
    {"(?(R)a)", 0, "        Cond\n        Cond recurse any\n        a\n        Ket\n"},
    {"(?(2)a|b)(c)", 0,
     "        Cond\n        Cond false\n        a\n        Alt\n        b\n        Ket\n"
     "        CBra 1\n        c\n        Ket\n"},
    {"(?(R&a)x)(?<a>y)(?(R1)z)", 0,
     "        Cond\n        Cond recurse 1\n        x\n        Ket\n        CBra 1\n        y\n"
     "        Ket\n        Cond\n        Cond recurse 1\n        z\n        Ket\n"},
    {"(?(DEFINE)a)", 0, "        Cond\n        Define\n        a\n        Ket\n"},
    // assertions
    {"(?=a)(?!b)", 0,
     "        Assert\n        a\n        Ket\n        Assert not\n        b\n        Ket\n"},
    {"(?<=ab|c)d", 0,
     "        Assert back\n        Reverse\n        ab\n        Alt\n        Reverse\n        c\n"
     "        Ket\n        d\n"},
    // types and anchors
    {"\\R\\X\\h\\H\\v\\V\\N", 0,
     "        \\R\n        extuni\n        \\h\n        \\H\n        \\v\n        \\V\n        "
     "Any\n"},
    {"^.$", VORLO_MULTILINE | VORLO_DOTALL, "     /m ^\n        AllAny\n     /m $\n"},
    {"\\A\\z\\Z\\G\\b\\B", 0,
     "        \\A\n        \\z\n        \\Z\n        \\G\n        \\b\n        \\B\n"},
    {"\\p{Lu}", 0, "        prop Lu\n"},
    // verbs and callouts
    {"(*MARK:A)(*PRUNE)(*SKIP:B)", 0, "        *MARK A\n        *PRUNE\n        *SKIP B\n"},
    {"(a(*ACCEPT))", 0,
     "        CBra 1\n        a\n        Close 1\n        *ACCEPT\n        Ket\n"},
    {"(?C12)x(?C{s})", 0, "        Callout 12 6 1\n        x\n        CalloutStr {s} 11 14 0\n"},
    // the word-boundary classes
    {"[[:<:]]", 0, "        \\b\n        Assert\n        \\w\n        Ket\n"},
};

template <int W>
void check_code() {
  for (const code_case& c : code_cases) {
    compile_test::result r = compile_test::compile<W>(c.pattern, c.options);
    EXPECT_EQ(r.error, 0) << W << "-bit: " << c.pattern;
    EXPECT_EQ(r.listing, body(c.lines)) << W << "-bit: " << c.pattern;
  }
}

TEST(CompileCode, KeyConstructs8) {
  check_code<8>();
}
TEST(CompileCode, KeyConstructs16) {
  check_code<16>();
}
TEST(CompileCode, KeyConstructs32) {
  check_code<32>();
}

// Options that change the code.
TEST(CompileCode, Options) {
  struct option_case {
    const char* pattern;
    uint32_t options, extra;
    const char* lines;
  };
  const option_case cases[] = {
      {"abc", 0, VORLO_EXTRA_MATCH_WORD,
       "        \\b\n        Bra\n        abc\n        Ket\n        \\b\n"},
      {"a|b", 0, VORLO_EXTRA_MATCH_LINE,
       "        ^\n        Bra\n        a\n        Alt\n        b\n        Ket\n        $\n"},
      {"a.b(", VORLO_LITERAL, 0, "        a.b(\n"},
      {"a*b", VORLO_UNGREEDY, 0, "        a*?\n        b\n"},
      {"a*?b", VORLO_UNGREEDY, 0, "        a*+\n        b\n"},
      {"(a)(?<n>b)", VORLO_NO_AUTO_CAPTURE, 0,
       "        Bra\n        a\n        Ket\n        CBra 1\n        b\n        Ket\n"},
      {"(a)\\1", VORLO_CASELESS, 0, "        CBra 1\n     /i a\n        Ket\n     /i \\1\n"},
      {"ab", VORLO_AUTO_CALLOUT, 0,
       "        Callout 255 0 1\n        a\n        Callout 255 1 1\n        b\n"
       "        Callout 255 2 0\n"},
      {"(*MARK:a\\)b)", VORLO_ALT_VERBNAMES, 0, "        *MARK a)b\n"},
      {"a$", VORLO_DOLLAR_ENDONLY, 0, "        a\n        \\z\n"},
      // blanks before the ^ of a class with extended_more; Perl's L_ is the
      // cased letters, as are caseless Lu and Ll; caseless Lt, Uppercase,
      // and [:upper:] and [:lower:] are the Cased property, as in Perl
      {"[ ^ a ]", VORLO_EXTENDED_MORE, 0, "        [^a]\n"},
      {"\\p{L_}", 0, 0, "        prop Lc\n"},
      {"\\p{Lu}\\P{Ll}", VORLO_CASELESS, 0, "        prop Lc\n        notprop Lc\n"},
      {"\\p{Lt}\\P{Uppercase}", VORLO_CASELESS, 0, "        prop Cased\n        notprop Cased\n"},
      {"[[:upper:]]", VORLO_UCP | VORLO_CASELESS, 0, "        [\\p{Cased}]\n"},
      {"\\d\\w+", VORLO_UCP, 0, "        prop Nd\n        prop Xwd ++\n"},
  };
  for (const option_case& c : cases) {
    EXPECT_EQ(compile_test::compile<8>(c.pattern, c.options, c.extra).listing, body(c.lines))
        << c.pattern;
    EXPECT_EQ(compile_test::compile<32>(c.pattern, c.options, c.extra).listing, body(c.lines))
        << c.pattern;
  }
}

// Offsets and links: a bracket's link reaches its next Alt or its Ket, a
// Ket's link reaches back to the bracket. In 8-bit code a link and a group
// number take two units each; in 16- and 32-bit code one.
TEST(CompileCode, OffsetsAndLinks) {
  EXPECT_EQ(compile_test::compile<8>("(a)|bc", 0, 0, true).listing,
            "  0  13 Bra\n"
            "  3   7 CBra 1\n"
            "  8     a\n"
            " 10   7 Ket\n"
            " 13   7 Alt\n"
            " 16     bc\n"
            " 20  20 Ket\n"
            " 23     End\n" +
                rule);
  const std::string wide =
      "  0   9 Bra\n"
      "  2   5 CBra 1\n"
      "  5     a\n"
      "  7   5 Ket\n"
      "  9   6 Alt\n"
      " 11     bc\n"
      " 15  15 Ket\n"
      " 17     End\n" +
      rule;
  EXPECT_EQ(compile_test::compile<16>("(a)|bc", 0, 0, true).listing, wide);
  EXPECT_EQ(compile_test::compile<32>("(a)|bc", 0, 0, true).listing, wide);
  // A recursion holds the offset of the group it calls; a lookbehind's
  // Reverse holds the branch length.
  EXPECT_EQ(compile_test::compile<8>("(?1)(a)(?<=ab)", 0, 0, true).listing,
            "  0  29 Bra\n"
            "  3   6 Recurse\n"
            "  6   7 CBra 1\n"
            " 11     a\n"
            " 13   7 Ket\n"
            " 16  10 Assert back\n"
            " 19   2 Reverse\n"
            " 22     ab\n"
            " 26  10 Ket\n"
            " 29  29 Ket\n"
            " 32     End\n" +
                rule);
}

// In UTF mode a character takes as many units as its encoding needs; the
// listing shows it once, as \x{...} when above ASCII.
TEST(CompileCode, UtfCharacters) {
  EXPECT_EQ(compile_test::compile<8>("\\N{U+41.42}c", VORLO_UTF).listing, body("        ABc\n"));
  const std::string lines = "        a\\x{e9}\\x{10000}\n";
  EXPECT_EQ(compile_test::compile<8>("a\xc3\xa9\xf0\x90\x80\x80", VORLO_UTF).listing, body(lines));
  EXPECT_EQ(compile_test::compile<16>("a\xc3\xa9\xf0\x90\x80\x80", VORLO_UTF).listing, body(lines));
  EXPECT_EQ(compile_test::compile<32>("a\xc3\xa9\xf0\x90\x80\x80", VORLO_UTF).listing, body(lines));
  // 8-bit: Bra 3 + char 2 + char 3 + char 5 + Ket 3 = End at 16.
  EXPECT_EQ(compile_test::compile<8>("a\xc3\xa9\xf0\x90\x80\x80", VORLO_UTF, 0, true).listing,
            "  0  13 Bra\n  3     a\\x{e9}\\x{10000}\n 13  13 Ket\n 16     End\n" + rule);
}

// Named groups: the name table is sorted by name; a reference to a name
// used by several groups (dupnames) is a DnRef with the first entry and the
// count.
TEST(CompileCode, NamedReferences) {
  EXPECT_EQ(compile_test::compile<8>("(?<n>a)(?<n>b)\\k<n>", VORLO_DUPNAMES).listing,
            body("        CBra 1\n        a\n        Ket\n        CBra 2\n        b\n        Ket\n"
                 "        \\k<n>2\n"));
  EXPECT_EQ(compile_test::compile<8>("(?<b>a)(?<a>b)\\k<a>(?&b)").listing,
            body("        CBra 1\n        a\n        Ket\n        CBra 2\n        b\n        Ket\n"
                 "        \\2\n        Recurse\n"));
}

}  // namespace
