// Pattern grammar of the differential tester: a seeded generator of small
// patterns in the common Perl-compatible subset, kept as a tree so that
// every case can be printed, matched by a generated subject, and shrunk.
//
// Tiers: 0 = literals, classes, '.', escapes, anchors, plain groups, greedy
// and lazy quantifiers; 1 adds possessive quantifiers, atomic groups,
// lookaround, back references, names, branch reset and inline options; 2
// adds recursion and calls, conditions, \K and the backtracking verbs.
//
// Shapes on which Perl 5.36 and the library are known to part are never
// generated (see known-differences): no bare script names, no counts above
// 3, no duplicate names, no names inside a branch reset, no back reference
// to a group that is still open, \G only first, no \K inside lookaround, no
// left recursion, no characters with multi-character case folds, no {0} on
// a literal in UTF modes, no micro sign in a pattern, no option setting
// directly in a branch of a condition, no condition on an empty assertion.
// Other Perl 5.36 faults are excused by diff_fuzz where a difference shows
// them.
#ifndef VORLO_TESTS_CONFORMANCE_DIFF_GRAMMAR_H
#define VORLO_TESTS_CONFORMANCE_DIFF_GRAMMAR_H

#include <cstdint>
#include <string>
#include <vector>

namespace conformance {

// xoshiro256** seeded through splitmix64: the same stream on every
// platform and library version, unlike the std:: distributions.
class prng {
 public:
  explicit prng(uint64_t seed);
  uint64_t next();
  uint32_t below(uint32_t n);  // uniform in [0, n), n > 0
  bool percent(uint32_t p) { return below(100) < p; }

 private:
  uint64_t s_[4];
};

enum class text_mode { byte, utf, ucp };

enum class node_kind { alt, seq, leaf, group, quant, backref, call, cond };

struct node {
  node_kind kind = node_kind::seq;
  std::u32string text;       // leaf, backref, call: printed form; group/cond: the opening
  std::u32string sample;     // leaf: characters it may match (empty: matches nothing by itself)
  bool zero_width = false;   // leaf or group that consumes nothing (anchors, verbs, lookaround)
  bool lookaround = false;   // group: an assertion; the subject generator skips it
  bool cond_assert = false;  // cond: kids[0] is the assertion condition
  int group = 0;             // capture number of a group, target of a backref, call or cond
  int min = 0, max = 0;      // quant; max < 0 means no upper bound
  std::vector<node> kids;    // alt: seqs; seq: items; group: one alt; quant: one item;
                             // cond: [assertion,] yes seq, no seq
};

struct generated_pattern {
  node root;                     // an alt
  std::u32string literals;       // characters the pattern names
  bool has_mark = false;
  bool numbered_refs = false;  // back references, calls or conditions by number
};

generated_pattern generate_pattern(prng& r, int tier, text_mode mode);

std::u32string print_pattern(const node& root);

// A subject the pattern probably matches, walking the tree.
std::u32string matching_subject(prng& r, const node& root, text_mode mode);

// A subject for g: when `matching`, one the pattern probably matches, then
// perhaps changed at one place, given a character in front or at the end,
// or doubled; else up to 15 characters of the pattern's literals, the pool
// and line ends.
std::u32string varied_subject(prng& r, const generated_pattern& g, text_mode mode, bool matching);

// Extra characters for subjects of this mode (non-ASCII ones, case
// partners, white space), none with a multi-character fold.
const std::u32string& subject_pool(text_mode mode);

// Whether a \K stands inside an atomic group or a repeat (Perl 5.36 keeps
// its new start after backtracking out of them).
bool keep_in_atomic_or_repeat(const node& root);

// Whether a positive lookahead can match the empty string (Perl 5.36 may
// then skip starts that the item after it could match).
bool nullable_lookahead(const node& root);

// Whether a repeat of at least two iterations holds a repeat of an exact
// count, and an unbounded repeat comes before it in the same sequence (Perl
// 5.36 then computes a wrong required substring and misses matches:
// "k+(?:a{2}){2}" on "kaaaa").
bool nested_counted_repeat(const node& root);

// Whether a condition's assertion holds nothing but comments and blanks.
bool empty_condition(const node& root);

// What Perl 5.36 may make of conditions whose assertion is empty, as trees
// for the library: the conditions as written or with the assertion negated
// (Perl mostly takes an empty one as false), each with nothing left out,
// with one item without captures after the first such condition left out
// (its branches included), or with every zero-width one there left out, as
// Perl skips such items. Empty when the tree has no such condition.
std::vector<node> empty_condition_models(const node& root);

// Whether the pattern calls a group or itself.
bool recursion(const node& root);

// Whether a condition with a positive lookahead assertion has a branch
// that can match the empty string.
bool lookahead_condition_with_empty_branch(const node& root);

// Whether a negated class holds an item and its complement, so that it can
// match nothing (Perl 5.36 then takes a counted repeat of it as empty).
bool empty_negated_class(const node& root);

// The tree with every repeat of an exact count of such a class (alone or
// in a non-capturing group) replaced by an empty group, which is what Perl
// 5.36 matches for it.
node empty_class_model(const node& root);

// Whether the first alternative starts with \G and the pattern recurses
// into itself.
bool anchored_recursion(const node& root);

// The non-ASCII characters that stand alone as literals inside a repeat
// that can run more than once.
std::u32string repeated_wide_literals(const node& root);

// Whether a leaf printed as `text` stands inside a repeat.
bool repeated_leaf(const node& root, const std::u32string& text);

// Every tree one shrinking step smaller than root (an alternative, an item
// or a quantifier removed, a group opened up, a class made one character).
std::vector<node> shrink_variants(const node& root);

}  // namespace conformance

#endif
