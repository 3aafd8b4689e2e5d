/*
 * Generates random regular expressions as node trees and the subjects to run them on, and gives
 * tests on such trees that recognise constructs where Perl's answer needs separate handling. A
 * builder draws the tree from a prng, print_pattern() turns it into pattern text, and
 * subject_walker follows the same tree to write text that is likely to match. Each node carries
 * its own pattern text and, for leaves, sample characters, so printing and subject generation need
 * no parser. The builder tracks group numbers, open groups and option state while it descends, so
 * items must be built in pattern order. Trees can be copied and edited afterwards: the shrinking
 * and model functions find the node to change by its preorder index in a fresh copy.
 */
#include "diff_grammar.h"

#include <algorithm>
#include <map>

namespace conformance {

// Spreads one seed over the state words with the splitmix64 mixing step. The step is a bijection
// and the input differs for each word, so at most one word can be zero, even for seed 0; next()
// would return zeros for ever from an all-zero state.
prng::prng(uint64_t seed) {
  for (auto& word : s_) {
    seed += 0x9e3779b97f4a7c15ull;
    uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    word = z ^ (z >> 31);
  }
}

// One step of xoshiro256**. The result is taken from the state before it is updated, and the xor
// lines depend on each other's order, so moving one changes the whole sequence and with it every
// pattern a given seed produces.
uint64_t prng::next() {
  auto rotl = [](uint64_t x, int k) { return (x << k) | (x >> (64 - k)); };
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

// Gives a value in 0..n-1 from exactly one draw. The high half of the draw is read as a fraction
// of 2^32 and scaled: a high half of 0xC0000000 is three quarters, so below(4) gives 3. For n = 0
// the result is 0, so a caller that indexes with it must have a non-empty range.
uint32_t prng::below(uint32_t n) {
  // Multiply-shift: no modulo bias worth caring about for n this small.
  return static_cast<uint32_t>(((next() >> 32) * n) >> 32);
}

namespace {

// Groups nest only below this depth. Conditions restart their parts at max_depth - 1, so on its
// own it does not bound the nesting; max_atoms does that.
constexpr int max_depth = 4;
// Shared by the whole pattern, not per sequence: once this many items are spent, later sequences
// come out empty.
constexpr int max_atoms = 12;

// Letters outside ASCII per mode; the UTF pools hold the case partners
// k/K/U+212A, s/S/U+017F and the three sigmas, and characters of 2, 3 and 4
// UTF-8 bytes.
const std::u32string byte_letters = U"\u00e9\u00c9\u00fc";
const std::u32string utf_letters =
    U"\u00e9\u00c9\u03c3\u03c2\u03a3\u212a\u017f\u3042\U00010400\U00010428"
    // caseless sets of three and four: mu (the micro sign is in the subject
    // pool only: Perl 5.36 skips starts wrongly after a repeated one),
    // theta, long s with dot, angstrom sign; a titlecase letter
    U"\u03bc\u039c\u03b8\u03d1\u03f4\u1e9b\u1e61\u212b\u00e5\u01c5";

std::u32string one(char32_t c) {
  return std::u32string(1, c);
}

// The sample is a set of alternatives, not a string: the subject walker picks one character of it
// per visit. An empty sample adds nothing to a subject.
node leaf(std::u32string text, std::u32string sample, bool zero_width = false) {
  node n;
  n.kind = node_kind::leaf;
  n.text = std::move(text);
  n.sample = std::move(sample);
  n.zero_width = zero_width;
  return n;
}

// Widens byte by byte, so it suits only ASCII text; tables with wider samples use char32_t strings
// instead.
std::u32string ascii(const char* s) {
  std::u32string out;
  while (*s) out.push_back(static_cast<unsigned char>(*s++));
  return out;
}

// Needed by builder::tier2(), which comes before the definition further down.
bool only_comments(const node& n);

// Grows one random pattern by recursive descent: alt() calls seq(), seq() calls item(), and item()
// may call group() or tier2(), which lead back to alt() and seq(). The tier widens the grammar: 0
// has captures, plain groups and quantifiers, 1 adds the other groups, option settings, possessive
// marks and backreferences, 2 adds calls, conditions, \K and verbs. Counters and group lists are
// not reset, so one object serves for one run().
class builder {
 public:
  builder(prng& r, int tier, text_mode mode) : r_(r), tier_(tier), mode_(mode) {}

  generated_pattern run() {
    generated_pattern g;
    // Entry 0 stands for the whole pattern and stays at the bottom of the stack, so open_.back()
    // in the loop below is that entry again after each sequence.
    open_.push_back({0, false});
    node root;
    root.kind = node_kind::alt;
    node first = seq(0);
    // \G only as the very first item: Perl and the library agree there.
    if (tier_ >= 1 && r_.percent(4)) first.kids.insert(first.kids.begin(), leaf(U"\\G", U"", true));
    root.kids.push_back(std::move(first));
    int alts = r_.below(3);
    for (int i = 0; i < alts && atoms_ < max_atoms; i++) {
      // Each alternative starts at the position where the pattern started, so what an earlier one
      // consumed says nothing here. Without the reset an alternative could begin with (?R) and
      // recurse without moving forward.
      open_.back().consumed = false;
      root.kids.push_back(seq(0));
    }
    g.root = std::move(root);
    g.literals = literals_;
    g.has_mark = has_mark_;
    g.numbered_refs = numbered_refs_;
    return g;
  }

 private:
  // One group whose closing parenthesis is still to come. The consumed flag says whether the
  // current path has matched at least one character since the group was opened, which is the
  // condition for calling it from inside itself.
  struct open_group {
    int number;  // 0: the whole pattern
    bool consumed;
  };

  // Draws a letter, 15 times in 100 from the non-ASCII pool of the mode, and notes it in
  // literals_, from which varied_subject() later builds its alphabet. The '-' among the plain
  // letters is harmless outside a class; class_atom() has to treat it apart.
  char32_t letter() {
    const std::u32string& pool = mode_ == text_mode::byte ? byte_letters : utf_letters;
    static const std::u32string plain = U"abck-s";
    char32_t c = r_.percent(15) ? pool[r_.below(pool.size())] : plain[r_.below(plain.size())];
    literals_.push_back(c);
    return c;
  }

  // One time in ten a metacharacter in escaped form. The sample and the noted literal are the bare
  // character, since "\\." has to find "." in the subject.
  node literal() {
    if (r_.percent(10)) {
      static const char* metas[][2] = {
          {"\\.", "."}, {"\\*", "*"}, {"\\(", "("}, {"\\[", "["}, {"\\\\", "\\"}};
      auto& m = metas[r_.below(5)];
      literals_.push_back(m[1][0]);
      return leaf(ascii(m[0]), ascii(m[1]));
    }
    char32_t c = letter();
    return leaf(one(c), one(c));
  }

  // Builds a bracketed class from one to three items and collects for each item characters it
  // should match. Of the eight equal rolls, two give a letter, one a range, one a type escape, one
  // a POSIX class, two a property and one an escaped range or character.
  node class_atom() {
    std::u32string text = U"[", sample;
    bool negated = r_.percent(25);
    if (negated) text += U"^";
    // A ']' first is a literal.
    if (r_.percent(6)) {
      text += U"]";
      sample += U"]";
    }
    int items = 1 + r_.below(3);
    for (int i = 0; i < items; i++) {
      // Under (?xx: blanks between the items of a class are nothing.
      if (in_xx_ && r_.percent(40)) text += U" ";
      switch (r_.below(8)) {
        case 7: {
          // Ranges and characters written as escapes.
          struct e {
            const char32_t* text;
            const char32_t* sample;
            bool utf_only;
          };
          static const e escaped[] = {{U"\\x{e0}-\\x{fe}", U"\u00e9", false},
                                      {U"\\t-\\r", U"\n", false},
                                      {U"\\x{1f}-!", U" ", false},
                                      {U"\\x{391}-\\x{3a9}", U"\u03a3", true},
                                      {U"\\x{3b1}-\\x{3c9}", U"\u03c2", true},
                                      {U"\\N{U+212A}", U"k", true},
                                      {U"\\x{2160}-\\x{216f}", U"\u2170", true}};
          const e& pick = escaped[r_.below(sizeof escaped / sizeof escaped[0])];
          // Code points above 0xff have no place in a byte-mode pattern, so such a pick is
          // replaced by \x{e9}, which both kinds of mode can hold.
          if (pick.utf_only && mode_ == text_mode::byte) {
            text += U"\\x{e9}";
            sample += U"\u00e9";
          } else {
            text += pick.text;
            sample += pick.sample;
          }
          break;
        }
        case 0:
        case 1: {
          char32_t c = letter();
          // A bare '-' between two items would join them into a range, so it is written escaped.
          text += c == '-' ? ascii("\\-") : one(c);
          sample += c;
          break;
        }
        case 2: {
          char32_t lo = letter(), hi = letter();
          // A '-' as an end of the range would make the text ambiguous to read back, so the whole
          // range becomes b-b.
          if (lo == '-' || hi == '-') lo = hi = 'b';
          // A range whose ends are in the wrong order is a compile error. Drawing 's' and then 'a'
          // gives "a-s".
          if (lo > hi) std::swap(lo, hi);
          text += one(lo) + U"-" + one(hi);
          sample += lo;
          sample += hi;
          break;
        }
        case 3: {
          static const char* escapes[][2] = {{"\\d", "7"}, {"\\w", "w"}, {"\\s", " "},
                                             {"\\D", "x"}, {"\\W", "!"}, {"\\S", "y"}};
          auto& e = escapes[r_.below(6)];
          text += ascii(e[0]);
          sample += ascii(e[1]);
          break;
        }
        case 4: {
          static const char* posix[][2] = {
              {"[:alpha:]", "q"},  {"[:digit:]", "3"},  {"[:space:]", "\t"}, {"[:lower:]", "l"},
              {"[:upper:]", "U"},  {"[:alnum:]", "9"},  {"[:word:]", "_"},   {"[:xdigit:]", "f"},
              {"[:punct:]", "!"},  {"[:graph:]", "#"},  {"[:print:]", " "},  {"[:blank:]", "\t"},
              {"[:cntrl:]", "\n"}, {"[:^alpha:]", "5"}, {"[:^upper:]", "u"}, {"[:^space:]", "s"}};
          auto& p = posix[r_.below(sizeof posix / sizeof posix[0])];
          text += ascii(p[0]);
          sample += ascii(p[1]);
          break;
        }
        default: {
          // Properties in a class, where the mode is Unicode.
          if (mode_ == text_mode::byte) {
            text += ascii("\\h");
            sample += U" ";
            break;
          }
          static const char32_t* props[][2] = {
              {U"\\p{Lu}", U"\u03a3"},         {U"\\P{L}", U"1"},
              {U"\\p{Lt}", U"\u01c5"},         {U"\\p{Uppercase}", U"\u2160"},
              {U"\\p{Alphabetic}", U"\u0345"}, {U"\\p{sc=Greek}", U"\u03c2"}};
          auto& p = props[r_.below(6)];
          text += p[0];
          sample += p[1];
        }
      }
    }
    // A '-' last is a literal.
    if (r_.percent(6)) {
      text += U"-";
      sample += U"-";
    }
    text += U"]";
    // A negated class matches what its items do not; the pool gives the
    // subject generator candidates and the mutations do the rest.
    if (negated) sample = U"xz!";
    return leaf(text, sample);
  }

  // Draws from the table until an entry fits. With fixed_length set, as in a lookbehind, \R and \X
  // are passed over because the length of what they match varies. The loop can end in every mode,
  // since entries such as \d are both fixed and allowed in byte mode.
  node escape(bool fixed_length) {
    struct e {
      const char* text;
      const char32_t* sample;
      bool fixed;
      bool utf_only;
    };
    static const e escapes[] = {
        {"\\d", U"5", true, false},
        {"\\D", U"a", true, false},
        {"\\w", U"w", true, false},
        {"\\W", U"-", true, false},
        {"\\s", U" ", true, false},
        {"\\S", U"s", true, false},
        {"\\h", U"\t", true, false},
        {"\\H", U"h", true, false},
        {"\\v", U"\n\r", true, false},
        {"\\V", U"v", true, false},
        {"\\R", U"\n\r", false, false},
        {"\\N", U"n", true, false},
        {"\\p{L}", U"\u00e9", true, true},
        {"\\p{Lu}", U"\u03a3", true, true},
        {"\\p{Nd}", U"8", true, true},
        {"\\p{sc=Greek}", U"\u03c3", true, true},
        {"\\X", U"x", false, true},
        {"\\x{e9}", U"\u00e9", true, false},
        {"\\t", U"\t", true, false},
        {"\\r", U"\r", true, false},
        {"\\o{101}", U"A", true, false},
        {"\\N{U+3A3}", U"\u03a3", true, true},
        {"\\x{212a}", U"k", true, true},
        {"\\p{Lt}", U"\u01c5", true, true},
        {"\\p{Ll}", U"\u02b0", true, true},
        {"\\p{Uppercase}", U"\u24b6", true, true},
        {"\\P{Lowercase}", U"K", true, true},
        {"\\p{Alphabetic}", U"\u2160", true, true},
        {"\\p{Cased}", U"\u00aa", true, true},
        {"\\p{L&}", U"\u0101", true, true},
        {"\\p{Nl}", U"\u2160", true, true},
        {"\\p{scx=Greek}", U"\u0345", true, true},
        {"\\p{scx=Common}", U"\u00d7", true, true},
        {"\\p{scx=Inherited}", U"\u0301", true, true},
    };
    constexpr size_t count = sizeof escapes / sizeof escapes[0];
    while (true) {
      const e& pick = escapes[r_.below(count)];
      if (fixed_length && !pick.fixed) continue;
      // \p in a byte-mode pattern would switch Perl to Unicode rules.
      if (pick.utf_only && mode_ == text_mode::byte) continue;
      return leaf(ascii(pick.text), pick.sample);
    }
  }

  // Anchors are zero-width with an empty sample: the walker writes nothing for them, and
  // quantify() leaves them alone unless its caller allows zero-width atoms.
  node anchor() {
    static const char* anchors[] = {"^", "$", "\\A", "\\z", "\\Z", "\\b", "\\B"};
    return leaf(ascii(anchors[r_.below(7)]), U"", true);
  }

  // A character matched now is matched inside every group still open, the whole pattern included,
  // so all entries are set. Call it only for an item that cannot match the empty string.
  void mark_consumed() {
    for (auto& g : open_) g.consumed = true;
  }

  // Tells whether an atom may be given a count of 0 in a UTF mode: a dot, \N, a type escape, or a
  // class that contains a type escape or a POSIX name. A ':' in class text comes only from a POSIX
  // name, so finding one is enough. "[\\da]" passes, "[a-b]" and "\\x{e9}" do not.
  static bool zero_count_safe(const node& atom) {
    if (atom.kind != node_kind::leaf) return false;
    const std::u32string& t = atom.text;
    // A type escape; \t, \r, \x{..}, \o{..} and \N{U+..} are literals.
    auto letter_escape = [&](size_t i) {
      static const std::u32string types = U"dDwWsShHvVRpPX";
      return i + 1 < t.size() && t[i] == '\\' && types.find(t[i + 1]) != std::u32string::npos;
    };
    if (t == U"." || t == U"\\N" || letter_escape(0)) return true;
    if (t.empty() || t[0] != '[') return false;
    for (size_t i = 1; i < t.size(); i++)
      if (letter_escape(i) || t[i] == ':') return true;
    return false;
  }

  // zero_ok: the atom may be an anchor or a lookaround, which a quantifier
  // lets match once or not at all.
  node quantify(node atom, bool zero_ok = false) {
    // An atom that is not zero-width is quantified 30 times in 100, a zero-width one 12 times in
    // 100 and only with zero_ok. Otherwise the atom comes back unchanged, so a caller must look at
    // the kind to learn what it got.
    if (atom.zero_width ? !zero_ok || !r_.percent(12) : !r_.percent(30)) return atom;
    node q;
    q.kind = node_kind::quant;
    // Perl 5.36 matches a literal character under {0} once when the pattern
    // is UTF-8 (its answer to "a{0}" on "a" is "a"; a class of one
    // character is a literal too), so UTF modes count from 1 in the fixed
    // and bounded forms unless the item is a type, a dot or a wider class.
    int low = mode_ == text_mode::byte || zero_count_safe(atom) ? 0 : 1;
    // Keeps low <= m <= n <= 3, so {m,n} never has its bounds reversed. With low = 1 and m = 2, n
    // is 2 + below(2), that is 2 or 3. The *, ? and {,n} forms do not use low and keep a minimum
    // of 0.
    int m = low + r_.below(4 - low), n = m + r_.below(4 - m);
    auto number = [&](int v) { return ascii(std::to_string(v).c_str()); };
    // Blanks inside the braces, which Perl 5.36 and we both allow.
    std::u32string blank = r_.percent(10) ? U" " : U"";
    switch (r_.below(7)) {
      case 6: {
        // At least 1, so that {,0} does not arise; that would be the zero count that low keeps
        // away from literals in UTF modes.
        int most = 1 + r_.below(3);
        q.text = U"{" + blank + U"," + blank + number(most) + blank + U"}", q.min = 0, q.max = most;
        break;
      }
      case 0:
        // A max of -1 means no upper limit. The walker and unbounded_below() test for a negative
        // max, and the test for an exact count relies on it never equalling min.
        q.text = U"*", q.min = 0, q.max = -1;
        break;
      case 1:
        q.text = U"+", q.min = 1, q.max = -1;
        break;
      case 2:
        q.text = U"?", q.min = 0, q.max = 1;
        break;
      case 3:
        q.text = U"{" + blank + number(m) + blank + U"}", q.min = q.max = m;
        break;
      case 4:
        q.text = U"{" + number(m) + blank + U",}", q.min = m, q.max = -1;
        break;
      default:
        q.text = U"{" + number(m) + blank + U"," + blank + number(n) + U"}";
        q.min = m, q.max = n;
    }
    // One roll decides the mark: 0 to 19 makes the quantifier lazy, 20 to 31 possessive where that
    // is allowed, and the rest leaves it greedy.
    int suffix = r_.below(100);
    // Perl 5.36 lets a possessive repeat of ^ match where ^ does not ("^++-"
    // matches "_-"), so anchors and lookarounds get no possessive mark.
    if (suffix < 20)
      q.text += U"?";
    else if (suffix < 32 && tier_ >= 1 && !atom.zero_width)
      q.text += U"+";
    q.kids.push_back(std::move(atom));
    return q;
  }

  // Lookbehind body: alternatives of fixed length each.
  node fixed_alt() {
    // Uses only single-character items and exact counts, and does not go through item(), so no
    // group, reference or option setting can get into a lookbehind. The alternatives may differ in
    // length from each other. Consumption is not marked, because a lookbehind does not move the
    // match forward.
    node a;
    a.kind = node_kind::alt;
    int alts = 1 + r_.below(2);
    for (int i = 0; i < alts; i++) {
      node s;
      s.kind = node_kind::seq;
      int items = 1 + r_.below(3);
      // Spends the same budget as item(). When none is left, the alternative stays empty, which is
      // still of fixed length.
      for (int k = 0; k < items && atoms_ < max_atoms; k++, atoms_++) {
        int pick = r_.below(10);
        node item = pick < 5   ? literal()
                    : pick < 7 ? class_atom()
                    : pick < 8 ? leaf(U".", U"d")
                               : escape(true);
        if (r_.percent(15)) {
          node q;
          q.kind = node_kind::quant;
          // Only {1} or {2}: an exact count keeps the length of the alternative fixed.
          q.min = q.max = 1 + r_.below(2);
          q.text = U"{" + ascii(std::to_string(q.min).c_str()) + U"}";
          q.kids.push_back(std::move(item));
          item = std::move(q);
        }
        s.kids.push_back(std::move(item));
      }
      a.kids.push_back(std::move(s));
    }
    return a;
  }

  // Builds one group of a random kind. The state it changes (lookaround, x and xx, condition
  // branch, open groups) is saved on entry and put back before it returns, so the items after the
  // group see the state from before it. Group numbers are the exception: next_group_ keeps
  // growing.
  node group(int depth) {
    node g;
    g.kind = node_kind::group;
    std::vector<int> kinds = {0, 1};  // capture, non-capture
    if (tier_ >= 1) {
      if (!in_lookaround_) kinds.insert(kinds.end(), {2, 3});  // named, branch reset
      kinds.insert(kinds.end(), {4, 5, 6, 7, 8, 9});
    }
    int kind = kinds[r_.below(kinds.size())];
    // Names are made from the group number, and the alternatives of a branch reset use the same
    // numbers again, so a named group there would define the same name twice. It becomes a plain
    // capture instead.
    if (kind == 2 && in_reset_) kind = 0;
    bool capture = kind == 0 || kind == 2;
    int number = 0;
    if (capture) {
      // Taken before the body is built, because groups are numbered by their opening parentheses:
      // in "((a))" the outer one is 1 and the inner one 2.
      number = next_group_++;
    }
    std::u32string name;
    bool was_x = in_x_, was_xx = in_xx_;
    bool was_cond = in_cond_branch_;
    // An option setting inside this group ends at the group's own parenthesis, so the ban that
    // holds directly in a branch of a condition is lifted for the body.
    in_cond_branch_ = false;
    switch (kind) {
      case 0:
        g.text = U"(";
        break;
      case 1:
        g.text = U"(?:";
        break;
      case 2:
        name = U"n" + ascii(std::to_string(number).c_str());
        g.text = U"(?<" + name + U">";
        break;
      case 3:
        g.text = U"(?|";
        break;
      case 4:
        g.text = U"(?>";
        break;
      case 5:
        g.text = U"(?=";
        g.lookaround = true;
        break;
      case 6:
        g.text = U"(?!";
        g.lookaround = true;
        break;
      case 7:
        g.text = U"(?<=";
        g.lookaround = true;
        break;
      case 8:
        g.text = U"(?<!";
        g.lookaround = true;
        break;
      default: {
        static const char* inline_options[] = {
            "(?i:", "(?s:", "(?m:", "(?x:", "(?-i:", "(?^:", "(?^i:", "(?i-s:", "(?xx:"};
        g.text = ascii(inline_options[r_.below(9)]);
        if (g.text == U"(?x:") in_x_ = true, in_xx_ = false;
        if (g.text == U"(?xx:") in_x_ = in_xx_ = true;
        // The caret resets the options, x and xx among them, so blanks count again inside the
        // group. In utf mode the 'a' goes right after the caret: "(?^i:" becomes "(?^ai:".
        if (g.text[2] == '^') {
          in_x_ = in_xx_ = false;
          // (?^ returns Perl to its default rules, Unicode ones for UTF-8
          // text; the utf mode stands for Perl's /a, so it keeps the a.
          if (mode_ == text_mode::utf) g.text.insert(3, 1, 'a');
        }
      }
    }
    g.zero_width = g.lookaround;
    g.group = number;
    // Starts as not consumed even when the pattern around it has matched something: a call of this
    // group as its own first item would recurse at the same position.
    if (capture) open_.push_back({number, false});
    bool was_lookaround = in_lookaround_;
    if (g.lookaround) in_lookaround_ = true;
    if (kind == 7 || kind == 8) {
      g.kids.push_back(fixed_alt());
    } else if (kind == 3) {
      // Branch reset: every alternative numbers its groups from the same base.
      bool was_reset = in_reset_;
      in_reset_ = true;
      // The numbering goes on after the alternative with the most groups. With base 3,
      // alternatives with two groups and one group end at 5 and 4, so the next group after the
      // reset is 5.
      int base = next_group_, highest = next_group_;
      node a;
      a.kind = node_kind::alt;
      int alts = 1 + r_.below(3);
      auto saved = open_;
      for (int i = 0; i < alts && (i == 0 || atoms_ < max_atoms); i++) {
        next_group_ = base;
        // Like the numbers, the consumption state goes back for each alternative, since only one
        // of them is on the path of a match.
        open_ = saved;
        a.kids.push_back(seq(depth + 1));
        highest = std::max(highest, next_group_);
      }
      open_ = saved;
      next_group_ = highest;
      in_reset_ = was_reset;
      g.kids.push_back(std::move(a));
    } else {
      g.kids.push_back(alt(depth + 1));
    }
    in_lookaround_ = was_lookaround;
    in_x_ = was_x;
    in_xx_ = was_xx;
    in_cond_branch_ = was_cond;
    if (capture) {
      open_.pop_back();
      // Entered only now, after the body is complete, so a backreference cannot point into the
      // group it stands in. A branch reset can enter the same number more than once, which only
      // makes it likelier to be drawn.
      closed_.push_back(number);
      if (!name.empty()) closed_names_.push_back({name, number});
    }
    return g;
  }

  // Builds one to three alternatives, or at most two from depth 2 on. The first is built even when
  // the atom budget is spent, so the node has at least one kid; tier2() relies on that when it
  // adds an item to an empty assertion.
  node alt(int depth) {
    node a;
    a.kind = node_kind::alt;
    auto saved = open_;
    int alts = 1 + r_.below(depth >= 2 ? 2 : 3);
    for (int i = 0; i < alts && (i == 0 || atoms_ < max_atoms); i++) {
      open_ = saved;
      a.kids.push_back(seq(depth));
    }
    // After the group, only what held on every path is known: keep the state
    // from before it.
    open_ = saved;
    return a;
  }

  // Zero to four items. An empty sequence is a valid result and prints as an empty alternative.
  node seq(int depth) {
    node s;
    s.kind = node_kind::seq;
    int items = r_.below(5);
    for (int i = 0; i < items && atoms_ < max_atoms; i++) s.kids.push_back(item(depth));
    return s;
  }

  // One roll picks the kind of item by ranges, and a range whose condition does not hold falls
  // through to a later test. A roll of 15 asks for a backreference; with no closed group yet it
  // reaches "roll < 40" and gives an anchor or a literal. Adding a range or moving one therefore
  // shifts the odds of the ones after it.
  node item(int depth) {
    atoms_++;
    int roll = r_.below(100);
    // Inside (?x: blanks and comments are nothing; elsewhere comments only.
    if (in_x_ && roll < 4) return leaf(r_.percent(50) ? U" " : U"#c\n", U"", true);
    if (tier_ >= 1 && roll >= 4 && roll < 6 && !in_cond_branch_) {
      // Option settings that last to the end of the group, across its
      // later alternatives too.
      static const char* settings[] = {"(?i)", "(?-i)", "(?s)", "(?m)", "(?#c)"};
      return leaf(ascii(settings[r_.below(5)]), U"", true);
    }
    if (tier_ >= 2 && roll < 12) {
      node t = tier2();
      // tier2() never builds a sequence on purpose, so this kind stands for "nothing possible
      // here" and the roll goes on to the tests below.
      if (t.kind != node_kind::seq) return t;
    }
    if (tier_ >= 1 && roll >= 12 && roll < 18 && !closed_.empty()) {
      node b;
      b.kind = node_kind::backref;
      // Numbers and names share one draw. With closed groups 1 and 2, of which 2 is named, picks 0
      // and 1 refer by number and pick 2 by name.
      size_t pick = r_.below(closed_.size() + closed_names_.size());
      if (pick < closed_.size()) {
        // For the relative form, with next_group_ = 4 a reference to group 2 is \g{-2}, because -1
        // is group 3. Inside a branch reset the numbers start again, so the count back is replaced
        // by the absolute form.
        b.group = closed_[pick];
        b.text = r_.percent(50)
                     ? U"\\g{" + ascii(std::to_string(b.group).c_str()) + U"}"
                     : U"\\g{-" + ascii(std::to_string(next_group_ - b.group).c_str()) + U"}";
        // A relative reference counts back from the groups opened so far.
        if (in_reset_ && b.text[3] == '-')
          b.text = U"\\g{" + ascii(std::to_string(b.group).c_str()) + U"}";
        numbered_refs_ = true;
      } else {
        auto& nm = closed_names_[pick - closed_.size()];
        b.group = nm.second;
        b.text = U"\\k<" + nm.first + U">";
      }
      // No mark_consumed() here: the group referred to may have matched the empty string.
      return quantify(std::move(b));
    }
    if (depth < max_depth && roll >= 18 && roll < 32) {
      bool quantified = r_.percent(30);
      node g = group(depth);
      // A lookaround is zero-width, so it takes the rarer odds in quantify() and ignores the
      // quantified roll.
      if (g.zero_width) return quantify(std::move(g), true);
      if (!quantified) return g;
      // Force the quantifier the roll asked for (quantify() rolls again).
      node q;
      // Passes a copy, because quantify() may hand the atom back unchanged and the next round
      // needs the group again.
      do q = quantify(g);
      while (q.kind != node_kind::quant);
      return q;
    }
    if (roll < 40) return anchor_or_literal();
    node a;
    int pick = r_.below(100);
    if (pick < 55)
      a = literal();
    else if (pick < 65)
      a = leaf(U".", U"d");
    else if (pick < 82)
      a = class_atom();
    else
      a = escape(false);
    bool quantified_repeat = false;
    node q = quantify(std::move(a));
    if (q.kind == node_kind::quant) quantified_repeat = q.max != 1;
    // An item with a minimum of 0 may be skipped, so it proves nothing: after "a?" a call of (?R)
    // could still start where the pattern did.
    if (q.kind != node_kind::quant || q.min > 0) mark_consumed();
    (void)quantified_repeat;
    return q;
  }

  node anchor_or_literal() {
    if (r_.percent(40)) return quantify(anchor(), true);
    node l = quantify(literal());
    if (l.kind != node_kind::quant || l.min > 0) mark_consumed();
    return l;
  }

  // Recursion and calls (only once the target has consumed something on
  // this path, so there is no left recursion), conditions, \K and verbs.
  node tier2() {
    // Returned as it is when the pick is not allowed in the current state; item() then chooses
    // something else.
    node none;
    int pick = r_.below(6);
    if (pick == 0 && !in_lookaround_) {
      // The pointers into open_ hold only because nothing is pushed or popped before the return.
      std::vector<const open_group*> targets;
      for (const auto& g : open_)
        if (g.consumed) targets.push_back(&g);
      if (targets.empty()) return none;
      // In "a(" followed by a call, the whole pattern has consumed the 'a' but group 1 has
      // consumed nothing, so only (?R) can be drawn. After "a(b" both are possible.
      const open_group* t = targets[r_.below(targets.size())];
      node c;
      c.kind = node_kind::call;
      c.group = t->number;
      c.text = t->number == 0 ? U"(?R)" : U"(?" + ascii(std::to_string(t->number).c_str()) + U")";
      if (t->number) numbered_refs_ = true;
      return c;
    }
    if (pick == 1 && !in_lookaround_ && !closed_.empty()) {
      // A call of a group that is already closed cannot recurse into itself.
      node c;
      c.kind = node_kind::call;
      if (!closed_names_.empty() && r_.percent(40)) {
        auto& nm = closed_names_[r_.below(closed_names_.size())];
        c.group = nm.second;
        c.text = U"(?&" + nm.first + U")";
        return c;
      }
      c.group = closed_[r_.below(closed_.size())];
      c.text = U"(?" + ascii(std::to_string(c.group).c_str()) + U")";
      numbered_refs_ = true;
      return c;
    }
    // The kids of a condition are the assertion, if cond_assert is set, then the branch for true
    // and the branch for false. Both branches are always built, even if empty, and the code that
    // reads the tree indexes them without checking.
    if (pick == 2) {
      node c;
      c.kind = node_kind::cond;
      if (!closed_.empty() && r_.percent(60)) {
        c.group = closed_[r_.below(closed_.size())];
        c.text = U"(?(" + ascii(std::to_string(c.group).c_str()) + U")";
        numbered_refs_ = true;
      } else if (!closed_names_.empty() && r_.percent(50)) {
        auto& nm = closed_names_[r_.below(closed_names_.size())];
        c.group = nm.second;
        c.text = U"(?(<" + nm.first + U">)";
      } else {
        c.cond_assert = true;
        c.text = U"(?";
        node a;
        a.kind = node_kind::group;
        a.text = r_.percent(70) ? U"(?=" : U"(?!";
        a.lookaround = a.zero_width = true;
        bool was = in_lookaround_;
        in_lookaround_ = true;
        // Depth max_depth - 1 leaves room for one more level of groups. As a condition inside that
        // level starts again from the same depth, it is the atom budget that ends the recursion.
        a.kids.push_back(alt(max_depth - 1));
        // Perl 5.36 reads a condition on an empty assertion erratically (as
        // false, skipping items after it, not always the same ones), so an
        // assertion gets an item where it has none.
        if (only_comments(a.kids[0])) a.kids[0].kids[0].kids.push_back(literal());
        in_lookaround_ = was;
        c.kids.push_back(std::move(a));
      }
      // Both branches start from the consumption known before the condition, and afterwards that
      // state returns, since either branch may have been the one taken.
      auto saved = open_;
      // Perl 5.36 lets an option setting in a branch of a condition go on
      // past the condition's end; here it ends there, as in any group.
      bool was_cond = in_cond_branch_;
      in_cond_branch_ = true;
      c.kids.push_back(seq(max_depth - 1));
      open_ = saved;
      c.kids.push_back(seq(max_depth - 1));
      open_ = saved;
      in_cond_branch_ = was_cond;
      return c;
    }
    // Changes only where the reported match starts and consumes nothing, so it is a zero-width
    // leaf.
    if (pick == 3 && !in_lookaround_) return leaf(U"\\K", U"", true);
    if (pick >= 4) {
      static const char* verbs[] = {"(*SKIP)",   "(*PRUNE)", "(*THEN)",
                                    "(*COMMIT)", "(*FAIL)",  "(*ACCEPT)"};
      // Marks are counted through the pattern (m1, m2, ...), so each name tells which mark the
      // match passed last.
      if (r_.percent(40)) {
        has_mark_ = true;
        return leaf(U"(*MARK:m" + ascii(std::to_string(++marks_).c_str()) + U")", U"", true);
      }
      return leaf(ascii(verbs[r_.below(6)]), U"", true);
    }
    return none;
  }

  prng& r_;
  int tier_;
  text_mode mode_;
  // Items spent so far; it only grows and is compared with max_atoms.
  int atoms_ = 0;
  // The number the next capture gets. Only a branch reset moves it back, and then only until its
  // alternatives are built.
  int next_group_ = 1;
  int marks_ = 0;
  // Keeps calls, \K, named groups and branch resets out of lookarounds at any depth.
  bool in_lookaround_ = false;
  bool in_reset_ = false;
  bool in_x_ = false;            // inside (?x: (and no (?^ since), so blanks are ignored
  bool in_xx_ = false;           // inside (?xx:, so blanks in classes are ignored too
  bool in_cond_branch_ = false;  // directly in a branch of a condition
  bool has_mark_ = false;
  bool numbered_refs_ = false;
  std::u32string literals_;
  // A stack, innermost group last. Code that builds alternatives saves it and puts it back, so its
  // size must be the same before and after each alternative.
  std::vector<open_group> open_;
  // Groups that may be referred to or called. It is not put back between alternatives, so a
  // reference can name a group that is unset on the current path.
  std::vector<int> closed_;
  std::vector<std::pair<std::u32string, int>> closed_names_;
};

// Writes the pattern text of a tree. Groups and conditions store only their opening text, so the
// closing parenthesis comes from here; a quantifier's text follows its kid. An edit that replaces
// a node's text must keep to the opening part.
void print_into(const node& n, std::u32string* out) {
  switch (n.kind) {
    case node_kind::alt:
      for (size_t i = 0; i < n.kids.size(); i++) {
        if (i) out->push_back('|');
        print_into(n.kids[i], out);
      }
      break;
    case node_kind::seq:
      for (const auto& k : n.kids) print_into(k, out);
      break;
    case node_kind::leaf:
    case node_kind::backref:
    case node_kind::call:
      *out += n.text;
      break;
    case node_kind::group:
      *out += n.text;
      print_into(n.kids[0], out);
      out->push_back(')');
      break;
    case node_kind::quant:
      print_into(n.kids[0], out);
      *out += n.text;
      break;
    case node_kind::cond: {
      *out += n.text;
      size_t first = 0;
      if (n.cond_assert) print_into(n.kids[first++], out);
      print_into(n.kids[first], out);
      out->push_back('|');
      print_into(n.kids[first + 1], out);
      out->push_back(')');
      break;
    }
  }
}

// Writes a text the pattern is likely to match, by taking a random path through the tree. Likely,
// not certain: anchors, lookarounds, verbs and case options are not considered, and calls add
// nothing.
struct subject_walker {
  prng& r;
  std::map<int, std::u32string> captures;
  int budget = 200;  // bounds the text a nested repeat can produce

  void walk(const node& n, std::u32string* out) {
    // After the budget is spent the walk adds no more leaf characters and the text ends early.
    // Only leaves are charged; text copied by a backreference is not.
    if (budget <= 0) return;
    switch (n.kind) {
      case node_kind::alt:
        if (!n.kids.empty()) walk(n.kids[r.below(n.kids.size())], out);
        break;
      case node_kind::seq:
        for (const auto& k : n.kids) walk(k, out);
        break;
      case node_kind::leaf:
        if (!n.sample.empty()) {
          out->push_back(n.sample[r.below(n.sample.size())]);
          budget--;
        }
        break;
      case node_kind::backref: {
        // A group the walk has not passed yet has no entry, and the reference then adds nothing.
        auto it = captures.find(n.group);
        if (it != captures.end()) *out += it->second;
        break;
      }
      case node_kind::call:
        break;
      case node_kind::group: {
        // What a lookaround looks at is not consumed, so its text stays out of the subject, and
        // captures inside it are not recorded.
        if (n.lookaround) break;
        size_t begin = out->size();
        walk(n.kids[0], out);
        // In a repeat each round overwrites the entry, so a later reference copies the last round,
        // as in a real match.
        if (n.group) captures[n.group] = out->substr(begin);
        break;
      }
      case node_kind::quant: {
        // An unlimited repeat gets at most three rounds above its minimum: '+' gives 1 to 4,
        // "{2,}" gives 2 to 5. A bounded one covers its full range, both ends included.
        int hi = n.max < 0 ? n.min + 3 : n.max;
        int count = n.min + static_cast<int>(r.below(hi - n.min + 1));
        for (int i = 0; i < count; i++) walk(n.kids[0], out);
        break;
      }
      case node_kind::cond: {
        size_t first = n.cond_assert ? 1 : 0;
        // Takes either branch at random without looking at the condition.
        walk(n.kids[first + r.below(2)], out);
        break;
      }
    }
  }
};

// Collects every node in preorder, so that a variant can name the node it
// changes by its index.
void preorder(node& n, std::vector<node*>* out) {
  // The pointers stay good only while no kids vector above them changes. A copy of the tree has
  // the same shape, so index i names the same node in it.
  out->push_back(&n);
  for (auto& k : n.kids) preorder(k, out);
}

}  // namespace

// A fresh builder for each call; the state that carries on from call to call is in the prng, so
// the same generator state, tier and mode give the same pattern.
generated_pattern generate_pattern(prng& r, int tier, text_mode mode) {
  return builder(r, tier, mode).run();
}

std::u32string print_pattern(const node& root) {
  std::u32string out;
  print_into(root, &out);
  return out;
}

std::u32string matching_subject(prng& r, const node& root, text_mode) {
  subject_walker w{r, {}, 200};
  std::u32string out;
  w.walk(root, &out);
  return out;
}

// Makes the subject to search. Its alphabet is the pattern's own literals, two characters from the
// pool and line ends, so that near misses are common. With matching set, a likely match is changed
// at random; otherwise the text is 0 to 15 characters from the alphabet.
std::u32string varied_subject(prng& r, const generated_pattern& g, text_mode mode, bool matching) {
  std::u32string alphabet = g.literals;
  const std::u32string& pool = subject_pool(mode);
  // These, with the '\n' below, keep the alphabet from being empty when the pattern has no
  // literals, so every draw from it has something to index.
  alphabet.push_back(pool[r.below(pool.size())]);
  alphabet.push_back(pool[r.below(pool.size())]);
  alphabet.push_back('\n');
  if (r.percent(30)) alphabet.push_back('\r');
  std::u32string s;
  if (matching) {
    s = matching_subject(r, g.root, mode);
    if (!s.empty() && r.percent(40)) s[r.below(s.size())] = alphabet[r.below(alphabet.size())];
    if (r.percent(40)) s.insert(s.begin(), alphabet[r.below(alphabet.size())]);
    if (r.percent(30)) s.push_back(alphabet[r.below(alphabet.size())]);
    // Doubling comes last, so the repeated text includes the changes made above and can offer a
    // second match.
    if (r.percent(20)) s = s + s;
  } else {
    size_t n = r.below(16);
    for (size_t i = 0; i < n; i++) s.push_back(alphabet[r.below(alphabet.size())]);
  }
  return s;
}

// The byte pool stays within one byte per character. Both strings are function statics, so the
// returned reference is good for the rest of the program.
const std::u32string& subject_pool(text_mode mode) {
  static const std::u32string byte_pool = U"xA1 _\u00e9\u00c9\u00fc\u00a0\u0085";
  static const std::u32string utf_pool =
      U"xA1 "
      U"_kKs\u00e9\u00c9\u03c3\u03c2\u03a3\u212a\u017f\u3042\U00010400\U00010428\u00a0\u0085\u2028"
      U"\u2160\u2170\u0345\u00b2\u02b0\u01c5\u01c6\u24b6\uff21\uff41\u00aa\u0101\u00b5\u0640\u0951"
      // grapheme cluster parts: a combining mark, ZWJ, regional indicators,
      // Hangul jamo and a syllable, an emoji and a variation selector
      U"\u0301\u200d\U0001f1e6\U0001f1e8\u1100\u1161\u11a8\uac00\U0001f600\ufe0f";
  return mode == text_mode::byte ? byte_pool : utf_pool;
}

namespace {

// Looks for \K anywhere under an atomic group or a quantifier. The flag is passed down by value,
// so siblings outside do not inherit it. Any quantifier counts, {1} included.
bool keep_below(const node& n, bool atomic) {
  if (n.kind == node_kind::leaf) return atomic && n.text == U"\\K";
  if (n.kind == node_kind::group && n.text == U"(?>") atomic = true;
  if (n.kind == node_kind::quant) atomic = true;
  for (const auto& k : n.kids)
    if (keep_below(k, atomic)) return true;
  return false;
}

// Like keep_below(), but for a leaf with exactly the given text and with only quantifiers setting
// the flag.
bool leaf_below(const node& n, const std::u32string& text, bool repeated) {
  if (n.kind == node_kind::leaf) return repeated && n.text == text;
  if (n.kind == node_kind::quant) repeated = true;
  for (const auto& k : n.kids)
    if (leaf_below(k, text, repeated)) return true;
  return false;
}

// Whether n can match the empty string; references and calls are taken to
// be able to.
bool nullable(const node& n) {
  switch (n.kind) {
    case node_kind::alt:
      for (const auto& k : n.kids)
        if (nullable(k)) return true;
      // An alternation without kids prints as nothing, so it matches the empty string.
      return n.kids.empty();
    case node_kind::seq:
      for (const auto& k : n.kids)
        if (!nullable(k)) return false;
      return true;
    case node_kind::leaf:
      return n.zero_width;
    case node_kind::group:
      return n.lookaround || nullable(n.kids[0]);
    case node_kind::quant:
      return n.min == 0 || nullable(n.kids[0]);
    case node_kind::backref:
    case node_kind::call:
      return true;
    case node_kind::cond: {
      size_t first = n.cond_assert ? 1 : 0;
      return nullable(n.kids[first]) || nullable(n.kids[first + 1]);
    }
  }
  return true;
}

// Only positive lookaheads with a body that nullable() accepts, such as "(?=a*)". As nullable()
// counts references and calls as possibly empty, this may report more patterns than strictly
// needed.
bool nullable_lookahead_below(const node& n) {
  if (n.kind == node_kind::group && n.text == U"(?=" && nullable(n.kids[0])) return true;
  for (const auto& k : n.kids)
    if (nullable_lookahead_below(k)) return true;
  return false;
}

// Goes by the bounds, not the text, so "{2}" and "{2,2}" both count; {0} does not.
bool exact_count_below(const node& n) {
  if (n.kind == node_kind::quant && n.min >= 1 && n.min == n.max) return true;
  for (const auto& k : n.kids)
    if (exact_count_below(k)) return true;
  return false;
}

bool unbounded_below(const node& n) {
  if (n.kind == node_kind::quant && n.max < 0) return true;
  for (const auto& k : n.kids)
    if (unbounded_below(k)) return true;
  return false;
}

// Looks within one sequence for an unlimited repeat followed later by a repeat of at least 2 whose
// body holds an exact count. "a*(?:b{2}){2,3}" qualifies; with the two parts exchanged it does
// not.
bool nested_counted_below(const node& n) {
  if (n.kind == node_kind::seq) {
    bool unbounded_before = false;
    for (const auto& k : n.kids) {
      if (unbounded_before && k.kind == node_kind::quant && k.min >= 2 &&
          exact_count_below(k.kids[0]))
        return true;
      // Updated after the test, so an item does not count as standing before itself.
      unbounded_before = unbounded_before || unbounded_below(k);
    }
  }
  for (const auto& k : n.kids)
    if (nested_counted_below(k)) return true;
  return false;
}

// The kind has to be checked too, because references, calls and conditions also keep a group
// number in the same field.
bool has_capture(const node& n) {
  if (n.kind == node_kind::group && n.group) return true;
  for (const auto& k : n.kids)
    if (has_capture(k)) return true;
  return false;
}

// True as well for an empty alternation or sequence. Option settings such as "(?i)" are not
// comments here, so a sequence holding one does not count as empty.
bool only_comments(const node& n) {
  if (n.kind == node_kind::leaf) return n.text == U"(?#c)" || n.text == U" " || n.text == U"#c\n";
  if (n.kind != node_kind::alt && n.kind != node_kind::seq) return false;
  for (const auto& k : n.kids)
    if (!only_comments(k)) return false;
  return true;
}

// kids[0] is the assertion and its kids[0] the alternation inside. tier2() puts a literal into
// such an assertion, so this is met in trees that were edited later, for example by
// shrink_variants().
bool is_empty_condition(const node& n) {
  return n.kind == node_kind::cond && n.cond_assert && only_comments(n.kids[0].kids[0]);
}

bool empty_condition_below(const node& n) {
  if (is_empty_condition(n)) return true;
  for (const auto& k : n.kids)
    if (empty_condition_below(k)) return true;
  return false;
}

// Asks for a positive lookahead as the condition and a branch that can match the empty string;
// that branch need not be literally empty, "a?" is enough.
bool lookahead_condition_below(const node& n) {
  if (n.kind == node_kind::cond && n.cond_assert && n.kids[0].text == U"(?=" &&
      (nullable(n.kids[1]) || nullable(n.kids[2])))
    return true;
  for (const auto& k : n.kids)
    if (lookahead_condition_below(k)) return true;
  return false;
}

bool call_of_whole_below(const node& n) {
  if (n.kind == node_kind::call && n.group == 0) return true;
  for (const auto& k : n.kids)
    if (call_of_whole_below(k)) return true;
  return false;
}

// Recognises, from its text, a negated class that lists both halves of a complementary pair:
// "[^\\d\\D]" excludes every character. Only the pairs in the table are known. The two POSIX
// spellings cannot be mistaken for each other, as "[:alpha:]" does not occur inside "[:^alpha:]".
bool is_empty_class(const node& n) {
  static const char32_t* const pairs[][2] = {{U"\\d", U"\\D"},
                                             {U"\\w", U"\\W"},
                                             {U"\\s", U"\\S"},
                                             {U"[:alpha:]", U"[:^alpha:]"},
                                             {U"[:upper:]", U"[:^upper:]"},
                                             {U"[:space:]", U"[:^space:]"},
                                             {U"\\s", U"[:^space:]"},
                                             {U"[:space:]", U"\\S"},
                                             {U"[:digit:]", U"\\D"},
                                             {U"[:word:]", U"\\W"}};
  if (n.kind == node_kind::leaf && n.text.rfind(U"[^", 0) == 0)
    for (const auto& pair : pairs)
      if (n.text.find(pair[0]) != std::u32string::npos &&
          n.text.find(pair[1]) != std::u32string::npos)
        return true;
  return false;
}

bool empty_class_below(const node& n) {
  if (is_empty_class(n)) return true;
  for (const auto& k : n.kids)
    if (empty_class_below(k)) return true;
  return false;
}

// An empty class, possibly inside non-capturing groups of one item.
bool wraps_empty_class(const node& n) {
  if (is_empty_class(n)) return true;
  // The group must hold one alternative with one item in it; that item has a single kid only if it
  // is itself a group or a quantifier.
  if (n.kind == node_kind::group && n.text == U"(?:" && n.kids[0].kids.size() == 1 &&
      n.kids[0].kids[0].kids.size() == 1)
    return wraps_empty_class(n.kids[0].kids[0].kids[0]);
  return false;
}

void empty_class_model_below(node& n) {
  if (n.kind == node_kind::quant && n.min == n.max && wraps_empty_class(n.kids[0])) {
    // Models an exact repeat of an empty class as matching the empty string: "[^\\d\\D]{2}"
    // becomes "(?:)". The assignment frees the old kids, so the function must return before the
    // loop over them.
    n = leaf(U"(?:)", U"", true);
    return;
  }
  for (auto& k : n.kids) empty_class_model_below(k);
}

void wide_literals_below(const node& n, bool repeated, std::u32string* out) {
  if (n.kind == node_kind::leaf && repeated && n.text.size() == 1 && n.text[0] > 0x7f)
    out->push_back(n.text[0]);
  // A max of 1 does not repeat, so ? and {1} leave the flag as it is; once set, it holds for all
  // that lies below.
  if (n.kind == node_kind::quant && n.max != 1) repeated = true;
  for (const auto& k : n.kids) wide_literals_below(k, repeated, out);
}

}  // namespace

// Returns the non-ASCII single-character literals under a repeat, in pattern order and with
// duplicates kept. Characters inside classes are not included.
std::u32string repeated_wide_literals(const node& root) {
  std::u32string out;
  wide_literals_below(root, false, &out);
  return out;
}

bool empty_negated_class(const node& root) {
  return empty_class_below(root);
}

// Works on a copy, so the caller's tree stays as it was.
node empty_class_model(const node& root) {
  node copy = root;
  empty_class_model_below(copy);
  return copy;
}

// Lists the patterns whose answers Perl might give instead when a condition rests on an empty
// assertion. Without such a condition the list is empty. Otherwise each of the two senses of the
// assertion yields the whole tree, one tree per item left out, and one without the zero-width
// items: with 3 items that is 2 * (1 + 3 + 1) = 10 trees.
std::vector<node> empty_condition_models(const node& root) {
  std::vector<node> out;
  node base = root;
  std::vector<node*> nodes;
  preorder(base, &nodes);
  // nodes.size() means "not found", which the loop condition also uses to stop at the first hit.
  size_t first = nodes.size();
  for (size_t i = 0; i < nodes.size() && first == nodes.size(); i++)
    if (is_empty_condition(*nodes[i])) first = i;
  if (first == nodes.size()) return out;
  // Items Perl may skip: those after the first such condition, inside it
  // included, as (index of a sequence, index of the item in it).
  std::map<const node*, size_t> index;
  for (size_t i = 0; i < nodes.size(); i++) index[nodes[i]] = i;
  std::vector<std::pair<size_t, size_t>> items;
  // Items with a capture inside are passed over, because removing one would renumber the groups
  // after it. The list comes out ordered by sequence index and then by item index, which the
  // backward loop below needs.
  for (size_t i = 0; i < nodes.size(); i++)
    if (nodes[i]->kind == node_kind::seq)
      for (size_t k = 0; k < nodes[i]->kids.size(); k++)
        if (index[&nodes[i]->kids[k]] > first && !has_capture(nodes[i]->kids[k]))
          items.push_back({i, k});
  for (bool flip : {false, true}) {
    node model = base;
    std::vector<node*> model_nodes;
    preorder(model, &model_nodes);
    // An empty (?=) is true at every position and an empty (?!) false, so exchanging them makes
    // the other branch run. Only text changes, so the indexes found in base still hold in the
    // model.
    if (flip)
      for (node* n : model_nodes)
        if (is_empty_condition(*n))
          n->kids[0].text = n->kids[0].text == U"(?=" ? U"(?!" : U"(?=";
    out.push_back(model);
    // One item left out, or every zero-width one (erased from the back, so
    // that the indexes of the earlier ones stay right).
    for (const auto& [seq_index, item] : items) {
      // Each tree starts from a new copy, so exactly one item is missing from it.
      node copy = model;
      std::vector<node*> copy_nodes;
      preorder(copy, &copy_nodes);
      auto& kids = copy_nodes[seq_index]->kids;
      kids.erase(kids.begin() + item);
      out.push_back(std::move(copy));
    }
    node bare = model;
    std::vector<node*> bare_nodes;
    preorder(bare, &bare_nodes);
    // Erasing moves the later siblings, which would spoil both their indexes and the pointers to
    // nodes below them. Those nodes all come later in preorder, so going backwards has dealt with
    // them before they move.
    for (size_t j = items.size(); j-- > 0;) {
      auto& kids = bare_nodes[items[j].first]->kids;
      if (kids[items[j].second].zero_width) kids.erase(kids.begin() + items[j].second);
    }
    out.push_back(std::move(bare));
  }
  return out;
}

// True for any call, also one to a group already closed that does not recurse at all.
bool recursion(const node& root) {
  if (root.kind == node_kind::call) return true;
  for (const auto& k : root.kids)
    if (recursion(k)) return true;
  return false;
}

bool lookahead_condition_with_empty_branch(const node& root) {
  return lookahead_condition_below(root);
}

// The \G is looked for only as the first item of the first alternative, the one place where the
// builder puts it; the (?R) may be anywhere.
bool anchored_recursion(const node& root) {
  if (root.kids.empty()) return false;
  const node& first = root.kids[0];
  return !first.kids.empty() && first.kids[0].kind == node_kind::leaf &&
         first.kids[0].text == U"\\G" && call_of_whole_below(root);
}

bool nested_counted_repeat(const node& root) {
  return nested_counted_below(root);
}

bool empty_condition(const node& root) {
  return empty_condition_below(root);
}

bool nullable_lookahead(const node& root) {
  return nullable_lookahead_below(root);
}

bool keep_in_atomic_or_repeat(const node& root) {
  return keep_below(root, false);
}

bool repeated_leaf(const node& root, const std::u32string& text) {
  return leaf_below(root, text, false);
}

// Lists the trees one simplification away from root, each in its own copy. From "ab|c" come "c",
// "ab", "b|c", "a|c" and "ab|". Group numbers in references are not adjusted, so a variant may
// refer to a group it no longer has.
std::vector<node> shrink_variants(const node& root) {
  std::vector<node> out;
  std::vector<node*> nodes;
  // preorder() needs nodes it may hand out as mutable, so the walk runs over a copy while root
  // stays const.
  node scratch = root;
  preorder(scratch, &nodes);
  for (size_t i = 0; i < nodes.size(); i++) {
    const node& n = *nodes[i];
    auto variant = [&](auto&& change) {
      node copy = root;
      std::vector<node*> copy_nodes;
      preorder(copy, &copy_nodes);
      change(*copy_nodes[i]);
      out.push_back(std::move(copy));
    };
    // The last alternative is not removed, so an alternation keeps a kid; a sequence may shrink to
    // nothing.
    if ((n.kind == node_kind::alt && n.kids.size() > 1) || n.kind == node_kind::seq) {
      for (size_t k = 0; k < n.kids.size(); k++)
        variant([k](node& m) { m.kids.erase(m.kids.begin() + k); });
    }
    if (n.kind == node_kind::quant)
      variant([](node& m) {
        // Copied out first: the kid lives inside m, and assigning it directly would read from
        // storage the assignment is replacing.
        node kid = m.kids[0];
        m = kid;
      });
    if (n.kind == node_kind::group && n.text != U"(?:")
      variant([](node& m) {
        m.text = U"(?:";
        m.lookaround = m.zero_width = false;
        m.group = 0;
      });
    if (n.kind == node_kind::leaf && n.text.size() > 1 && n.text[0] == '[' && !n.sample.empty())
      variant([](node& m) {
        // The class shrinks to the first of its sample characters: "[\\d]" becomes "7". Letters
        // and digits must stay bare, since "\\d" would be a type again, while punctuation is
        // escaped so that a metacharacter stays literal.
        char32_t c = m.sample[0];
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '_' || c > 0x7f;
        m.text = plain ? std::u32string(1, c) : U"\\" + std::u32string(1, c);
        // A blank becomes \s, so it still matches something under an x option, which ignores a
        // bare one.
        if (c == ' ' || c == '\t') m.text = U"\\s";
        m.sample = std::u32string(1, c);
      });
    if (n.kind == node_kind::cond) {
      // Skips the assertion, if there is one, so only the two branches are offered in place of the
      // condition.
      size_t first = n.cond_assert ? 1 : 0;
      for (size_t k = first; k < first + 2; k++)
        variant([k](node& m) {
          node kid = m.kids[k];
          m = kid;
        });
    }
  }
  return out;
}

}  // namespace conformance
