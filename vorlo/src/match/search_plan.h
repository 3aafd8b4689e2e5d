// Facts about a compiled pattern that let the search loop of match.cc pass
// over start positions, read off the code once per pattern by its first
// match call (search_setup, at the end, gathers them; plan_slot.h keeps it).
// Everything here is read-only once built: what a search finds as it goes
// is in the cursors (prefix_cursor, literal_cursor) of the call.
//
// Run skipping. When the pattern begins with a repeat of one item C{n,m}
// (after at most a few \b or \B), and an attempt at s has failed, let e be
// the end of the run of C that starts at s. Every start s' inside (s, e)
// fails as well:
//   - when the run holds fewer than n items, the repeat cannot be satisfied
//     from any start inside it;
//   - when m is unbounded and the attempt at s got past the assertions, the
//     repeat from s' can stop at a subset of the positions the repeat from s
//     could stop at (all of them in [s' + n, e]), and it reaches each with
//     the same state: no capture is set yet and nothing after the repeat can
//     tell where the attempt began. Whatever continuation failed from s
//     fails from s'.
// The interpreter answers an unbounded possessive lead repeat this way by
// itself; this plan adds greedy and lazy repeats, the short-run case, C{n}
// followed by C*, and \b or \B in front. The starts in (s, e) are then
// answered as failures without running, charged the match-limit steps of
// the attempt at s, as the interpreter's own rule charges them.
// "Nothing can tell" excludes callouts (they report the start and are
// visible), verbs and marks (the mark reported after a failure is the last
// attempt's, and (*SKIP) and friends depend on attempts), partial matching
// (which start is reported depends on the attempts made) and items that do
// not advance by one character per step (\R, \X, \C in UTF mode, back
// references).
//
// A worked example, \d{3,}x (code: \d{3} then \d*+) on "12 3456y 789x": at
// 0 the run "12" is too short, so start 1 fails unrun; at 3 the run "3456"
// ends before 'y', so the starts 4 to 6 fail unrun; the attempt at 9
// matches.
//
// The repeat may stand inside groups opened at the start (one alternative
// each, not repeated) when nothing reads a group (back references, group
// conditions, recursion): the groups then differ only in where they began.
// It may also follow an optional group, (G)?C{n,m} or (G)??C{n,m}: the
// failed attempt at s also tried leaving G out, so the rule holds for the
// starts where G cannot begin (judged by the items that start each of G's
// alternatives), and the next start where it can is tried. For bibleref's
// (([1234]|I{1,4})\s*)?\pL+..., a word costs one attempt, plus one per
// capital I in it, instead of one per letter.
//
// Covered by tests/unit/match_search_opt.cc and the match_startopt_*
// script tests.
#ifndef VORLO_MATCH_SEARCH_PLAN_H
#define VORLO_MATCH_SEARCH_PLAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "automaton/pike_search.h"
#include "format/code_walk.h"
#include "match/fingerprint_scan.h"
#include "match/interpreter.h"

namespace vorlo::match {

template <typename CU>
struct run_skip {
  enum class state : uint8_t { unknown, off, on };
  state st = state::unknown;
  repeat_info<CU> ri;  // set by prepare when st is on
  // The \b and \B items before the repeat, in order.
  static constexpr unsigned max_asserts = 4;
  uint8_t asserts[max_asserts] = {};
  unsigned n_asserts = 0;
  // An optional group in front of the repeat, (G)?C{n,m} or (G)??C{n,m}:
  // the items one of which matches the first character of any match of G.
  static constexpr unsigned max_firsts = 4;
  bool group_lead = false;
  unsigned n_firsts = 0;
  single_item<CU> firsts[max_firsts];
  // Whether some first item matches the character of a unit below
  // map_units (units that are whole characters: all below 256, only ASCII
  // in UTF-8), read once; the others are asked item by item.
  uint8_t first_map[32] = {};
  uint32_t map_units = 0;

  bool may_begin_group(interpreter<CU>& in, const CU* t) const {
    uint32_t u = *t;
    if (u < map_units) return (first_map[u / 8] >> (u % 8)) & 1;
    for (unsigned i = 0; i < n_firsts; i++)
      if (in.matches_at(firsts[i], t)) return true;
    return false;
  }

  // Reads the plan off the code; leaves st at on or off.
  void prepare(interpreter<CU>& in, const compiled_header* h);
  // After a failed attempt at s: the end of the window of starts that fail
  // as well, or s when the rule says nothing.
  const CU* next_start(interpreter<CU>& in, const CU* s) const;
};

namespace plan_detail {

// Whether the code holds anything whose behaviour depends on where an
// attempt began or that makes the attempts themselves visible.
template <typename CU>
bool start_independent(const CU* p, const CU* limit, bool utf) {
  while (p < limit && *p != op_end) {
    unsigned op = *p;
    if (op == op_callout || op == op_callout_string) return false;
    if (op >= op_mark && op <= op_commit_arg) return false;
    size_t n = format::item_length(p, utf);
    if (n == 0) return false;
    p += n;
  }
  return p < limit;
}

// Whether the code reads capture values: back references, group
// conditions, recursion.
template <typename CU>
bool reads_captures(const CU* p, const CU* limit, bool utf) {
  while (p < limit && *p != op_end) {
    unsigned op = *p;
    if (op >= op_backref && op <= op_named_backref_caseless) return true;
    if (op >= op_cond_group && op <= op_cond_named_recursion) return true;
    if (op == op_recurse) return true;
    size_t n = format::item_length(p, utf);
    if (n == 0) return true;
    p += n;
  }
  return p >= limit;
}

template <typename CU>
bool same_item(const single_item<CU>& a, const single_item<CU>& b) {
  return a.kind == b.kind && a.op == b.op && a.c == b.c && a.oc == b.oc && a.data == nullptr &&
         b.data == nullptr;
}

}  // namespace plan_detail

namespace plan_detail {

// The repeat of one item at p, C{n} followed by C* or C{0,k} read as C{n,}
// or C{n,n+k}; false for anything else, and for items that do not step one
// character at a time.
template <typename CU>
bool lead_repeat(interpreter<CU>& in, const CU* p, repeat_info<CU>& ri) {
  using K = typename single_item<CU>::kind_t;
  if (!in.decode_leading_repeat(p, ri)) return false;
  const single_item<CU>& it = ri.item;
  if (it.kind == K::ref) return false;
  if (it.kind == K::type && (it.op == op_any_newline || it.op == op_grapheme_cluster ||
                             (it.op == op_any_code_unit && in.sc.utf)))
    return false;
  if (ri.min == ri.max) {
    repeat_info<CU> more{};
    if (in.decode_leading_repeat(ri.next, more) && more.min == 0 && same_item(it, more.item)) {
      ri.max = more.max == unbounded || ri.max > unbounded - 1 - more.max ? unbounded
                                                                          : ri.max + more.max;
      ri.next = more.next;
      ri.mode = more.mode;  // the exact part has none of its own
    }
  }
  return true;
}

template <typename CU>
const CU* after_bracket(const CU* p);
template <typename CU>
const CU* bracket_body(const CU* p);
inline bool plain_bracket(unsigned op);

// The items one of which matches the first character of every match of the
// bracket at p: each alternative starts with an item that takes at least
// one character, or with a bracket of the same kind. False when some
// alternative starts otherwise (an assertion, an optional part, an empty
// alternative) or when there are more than `max` items.
template <typename CU>
bool first_items(interpreter<CU>& in, const CU* bra, unsigned depth, single_item<CU>* out,
                 unsigned& n, unsigned max) {
  if (depth > 4 || !plain_bracket(*bra)) return false;
  const CU* alt = bra;
  const CU* q = bracket_body(bra);
  for (;;) {
    if (plain_bracket(*q)) {
      if (!first_items(in, q, depth + 1, out, n, max)) return false;
    } else {
      repeat_info<CU> ri{};
      if (!lead_repeat(in, q, ri) || ri.min == 0 || n == max) return false;
      out[n++] = ri.item;
    }
    const CU* next = alt + get_link(alt + 1);
    if (*next != op_alt) return true;
    alt = next;
    q = alt + 1 + format::link_size<CU>;
  }
}

// Whether no character matches both items, for the items whose members can
// be listed: the Perl types without Unicode rules and classes.
template <typename CU>
bool disjoint(const subject_chars<CU>& sc, const single_item<CU>& a, const single_item<CU>& b) {
  using K = typename single_item<CU>::kind_t;
  auto listable = [&](const single_item<CU>& it) {
    if (it.kind == K::cls || it.kind == K::ncls) return true;
    return it.kind == K::type && !sc.ucp && it.op >= op_not_digit && it.op <= op_word_char;
  };
  auto low = [&](const single_item<CU>& it, uint32_t c) {
    if (it.kind == K::type) return sc.type_matches(it.op, c);
    return subject_chars<CU>::map_has(it.data, c);
  };
  // Above 255: a negated class and the negated types match everything.
  auto high = [&](const single_item<CU>& it) {
    if (it.kind == K::type)
      return it.op == op_not_digit || it.op == op_not_space || it.op == op_not_word_char;
    return it.kind == K::ncls;
  };
  if (!listable(a) || !listable(b)) return false;
  if (high(a) && high(b)) return false;
  for (uint32_t c = 0; c < 256; c++)
    if (low(a, c) && low(b, c)) return false;
  return true;
}

}  // namespace plan_detail

template <typename CU>
void run_skip<CU>::prepare(interpreter<CU>& in, const compiled_header* h) {
  st = state::off;
  const CU* code = in.code;
  const CU* limit = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  if (*code != op_bra || *(code + get_link(code + 1)) == op_alt) return;
  if (!plan_detail::start_independent(code, limit, in.sc.utf)) return;
  const CU* p = code + 1 + format::link_size<CU>;
  // Groups opened at the start of the attempt hold where it began, so
  // the rule looks inside them (plain groups of one alternative, closed by
  // a plain Ket) only when nothing reads a group.
  const bool captures_read = plan_detail::reads_captures(code, limit, in.sc.utf);
  while (!captures_read && (*p == op_bra || *p == op_capture) && *(p + get_link(p + 1)) == op_ket)
    p = plan_detail::bracket_body(p);
  while (*p == op_word_boundary || *p == op_not_word_boundary) {
    if (n_asserts == max_asserts) return;
    asserts[n_asserts++] = static_cast<uint8_t>(*p);
    p++;
  }
  if (n_asserts == 0 && !captures_read &&
      (*p == op_zero_or_bracket || *p == op_zero_or_bracket_lazy)) {
    if (!plan_detail::first_items(in, p + 1, 0, firsts, n_firsts, max_firsts)) return;
    p = plan_detail::after_bracket(p + 1);
    group_lead = true;
    // Each unit is asked in a subject of its own, followed by a unit that
    // is no newline (so that a dot says yes to a CR).
    map_units = sizeof(CU) == 1 && in.sc.utf ? 128 : 256;
    const CU* saved_start = in.sc.start;
    const CU* saved_end = in.sc.end;
    CU probe[2] = {0, static_cast<CU>('x')};
    in.sc.start = probe;
    in.sc.end = probe + 2;
    for (uint32_t u = 0; u < map_units; u++) {
      probe[0] = static_cast<CU>(u);
      for (unsigned i = 0; i < n_firsts; i++)
        if (in.matches_at(firsts[i], probe))
          first_map[u / 8] |= static_cast<uint8_t>(1u << (u % 8));
    }
    in.sc.start = saved_start;
    in.sc.end = saved_end;
  }
  if (!plan_detail::lead_repeat(in, p, ri)) return;
  st = state::on;
}

template <typename CU>
const CU* run_skip<CU>::next_start(interpreter<CU>& in, const CU* s) const {
  uint32_t count = 0;
  const CU* e = in.run_end(ri.item, s, ri.min, count);
  if (e == s) return s;
  if (count >= ri.min) {
    if (ri.max != unbounded) return s;
    for (unsigned i = 0; i < n_asserts; i++) {
      bool boundary = in.sc.word_before(s) != in.sc.word_at(s);
      if (boundary != (asserts[i] == op_word_boundary)) return s;
    }
  }
  if (!group_lead) return e;
  // With (G)? in front, the attempt at s also tried leaving G out, so the
  // rule holds for the starts where G cannot match: the next start where
  // it can is tried.
  const CU* t = s;
  while ((t = in.sc.utf ? in.sc.next(t) : t + 1) < e)
    if (may_begin_group(in, t)) return t;
  return e;
}

// Required literals. A run of plain literal items at the top level of a
// pattern with one alternative is in every match, at least `offset`
// characters (so at least as many code units) after the attempt's start:
// the sum of the minimum lengths of the items before it. A start s needs an
// occurrence at or after s + offset; where there is none, no later start
// has one either and the search ends. The position found is kept, so a
// search only moves forward through the subject. Two runs are kept: the
// longest (or, between equals, the one with a less common unit), which
// passes over the most, and the last, whose larger offset ends hopeless
// searches soonest: for .X(.+)+X on "bbbbXXaaaa" no start has a second X
// three characters on after the first, so nothing is tried.
//
// Not for (*ACCEPT) (a match can end before the run), partial matching,
// callouts and verbs (they make the starts visible), or anchored patterns.
template <typename CU>
struct required_literal {
  static constexpr size_t max_units = 32;
  CU units[max_units];
  size_t length = 0;
  size_t offset = 0;

  // Copies only the units in use: the rest are never read.
  void assign(const required_literal& o) {
    std::memcpy(units, o.units, o.length * sizeof(CU));
    length = o.length;
    offset = o.offset;
  }

  // One past the occurrence search; null when there is none at or after
  // `from`.
  const CU* find(const CU* from, const CU* end) const {
    if (static_cast<size_t>(end - from) < length) return nullptr;
    const CU* last = end - length;
    CU u0 = units[0];
    while (from <= last) {
      if constexpr (sizeof(CU) == 1) {
        const void* q = std::memchr(from, u0, static_cast<size_t>(last - from) + 1);
        if (q == nullptr) return nullptr;
        from = static_cast<const CU*>(q);
      } else {
        while (from <= last && *from != u0) from++;
        if (from > last) return nullptr;
      }
      if (length == 1 || std::memcmp(from + 1, units + 1, (length - 1) * sizeof(CU)) == 0)
        return from;
      from++;
    }
    return nullptr;
  }

  // False when no match can start at s or later. `found` is the search's
  // last occurrence (null at first), kept by the caller between starts.
  bool allows(const CU* s, const CU* end, const CU*& found) const {
    if (static_cast<size_t>(end - s) < offset + length) return false;
    const CU* from = s + offset;
    if (found != nullptr && found >= from) return true;
    found = find(from, end);
    return found != nullptr;
  }
};

// The lead rule. When the pattern starts (after \b or \B) with an unbounded
// repeat C{n,} directly followed by the literal, and the literal's first
// character is not in C, a match from s' has its C run from s' end exactly
// at an occurrence q: giving back items leaves a C character where the
// literal must start. So with q the next occurrence, the starts before the
// C run that ends at q cannot match (their runs end before an occurrence
// far enough on), and when that run is shorter than n neither can any start
// up to q. For [\w.+-]+@ the search goes from one @ to the next, starting
// at the beginning of the run of word characters in front of each. Two
// leading repeats of disjoint items, as in \w+\s+Holmes, work the same way
// through the two runs in front of q (see lead_verdict).
// What a search has found with a literal plan so far: the plan itself is
// shared by every search with the pattern.
template <typename CU>
struct literal_cursor {
  const CU* found[2] = {nullptr, nullptr};  // the last occurrence of each literal
  bool lead_on = false;                     // the plan's lead_on until the rule gives up
  const CU* lead_q = nullptr;               // the occurrence lead_to was worked out for
  const CU* lead_to = nullptr;              // where starts worth trying begin, for it
};

template <typename CU>
struct literal_plan {
  bool on = false;
  unsigned count = 0;  // 0, 1 or 2 literals
  required_literal<CU> lits[2];
  // The last run ends the pattern: a last-unit check adds nothing.
  bool last_run_ends = false;
  // lits[0] is the literal right after the lead repeat `lead`, or after
  // `lead2` when that follows `lead` (two_leads).
  bool lead_on = false;
  bool two_leads = false;
  repeat_info<CU> lead, lead2;  // set by prepare when lead_on

  void prepare(interpreter<CU>& in, const compiled_header* h);
  // Under the lead rule (cur.lead_on), after lits[0] allowed s: the first
  // start worth an attempt (s itself when the rule says nothing more).
  const CU* lead_start(interpreter<CU>& in, const CU* s, literal_cursor<CU>& cur) const;

 private:
  const CU* lead_verdict(interpreter<CU>& in, const CU* s, literal_cursor<CU>& cur) const;
};

namespace plan_detail {

// Bounds on the work of reading a plan from the code: beyond them the plan
// is just not made (patterns that long are rare and searched as before).
inline constexpr unsigned max_walk_items = 2048;
inline constexpr unsigned max_group_depth = 8;

template <typename CU>
const CU* after_bracket(const CU* p) {
  p += get_link(p + 1);
  while (*p == op_alt) p += get_link(p + 1);
  return p + 1 + format::link_size<CU>;
}

template <typename CU>
const CU* bracket_body(const CU* p) {
  unsigned op = *p;
  bool capture = op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
                 op == op_capture_possessive_maybe_empty;
  return p + 1 + format::link_size<CU> + (capture ? format::count_size<CU> : 0);
}

// Brackets whose body must be matched once at least.
inline bool plain_bracket(unsigned op) {
  return op == op_bra || op == op_bra_possessive || op == op_capture ||
         op == op_capture_possessive || op == op_atomic || op == op_script_run;
}

// The minimum number of characters the item at p matches, and where the
// next item starts (null for an item not understood). Brackets count by
// their alternatives, down to max_group_depth levels, below which they
// count 0, a safe lower bound.
template <typename CU>
const CU* item_min(const CU* p, bool utf, unsigned depth, unsigned& budget, size_t& min);

template <typename CU>
size_t bracket_min(const CU* p, bool utf, unsigned depth, unsigned& budget, bool& ok) {
  if (depth >= max_group_depth) return 0;
  size_t best = SIZE_MAX;
  const CU* alt = p;
  const CU* q = bracket_body(p);
  for (;;) {
    const CU* stop = alt + get_link(alt + 1);
    size_t sum = 0;
    while (q < stop) {
      size_t m = 0;
      q = item_min(q, utf, depth + 1, budget, m);
      if (q == nullptr || q > stop) {
        ok = false;
        return 0;
      }
      sum += m;
    }
    if (sum < best) best = sum;
    if (*stop != op_alt) break;
    alt = stop;
    q = stop + 1 + format::link_size<CU>;
  }
  return best;
}

template <typename CU>
const CU* item_min(const CU* p, bool utf, unsigned depth, unsigned& budget, size_t& min) {
  min = 0;
  if (budget == 0) return nullptr;
  budget--;
  unsigned op = *p;
  if (op >= op_chr_star && op <= op_type_poss_upto) {
    unsigned off = (op - op_chr_star) % 13;
    if (off == rep_off_plus || off == rep_off_lazy_plus || off == rep_off_poss_plus) min = 1;
    if (off == rep_off_exact) min = get_number(p + 1);
    size_t n = format::item_length(p, utf);
    return n == 0 ? nullptr : p + n;
  }
  if ((op >= op_not_digit && op <= op_grapheme_cluster) ||
      (op >= op_chr && op <= op_not_chr_caseless) || op == op_cls || op == op_negated_cls ||
      op == op_wide_cls || (op >= op_backref && op <= op_named_backref_caseless)) {
    bool ref = op >= op_backref && op <= op_named_backref_caseless;
    min = ref ? 0 : 1;
    size_t n = format::item_length(p, utf);
    if (n == 0) return nullptr;
    p += n;
    unsigned r = *p;
    if (r >= op_rep_star && r <= op_rep_poss_range) {
      if (r == op_rep_star || r == op_rep_lazy_star || r == op_rep_query ||
          r == op_rep_lazy_query || r == op_rep_poss_star || r == op_rep_poss_query)
        min = 0;
      if (r == op_rep_range || r == op_rep_lazy_range || r == op_rep_poss_range)
        min = ref ? 0 : get_number(p + 1);
      p += format::item_length(p, utf);
    }
    return p;
  }
  if (plain_bracket(op)) {
    bool ok = true;
    min = bracket_min(p, utf, depth, budget, ok);
    return ok ? after_bracket(p) : nullptr;
  }
  // A bracket that may be passed over: Brazero and its kin, Skip zero.
  if (op == op_zero_or_bracket || op == op_zero_or_bracket_lazy ||
      op == op_zero_or_bracket_possessive || op == op_skip_zero) {
    p++;
    unsigned b = *p;
    if (!(b >= op_assert_ahead && b <= op_conditional_maybe_empty)) return nullptr;
    return after_bracket(p);
  }
  if ((op >= op_assert_ahead && op <= op_assert_behind_nonatomic) || op == op_conditional ||
      (op >= op_bra_maybe_empty && op <= op_conditional_maybe_empty))
    return after_bracket(p);
  switch (op) {
    case op_start_of_subject:
    case op_start_of_match:
    case op_keep_out:
    case op_not_word_boundary:
    case op_word_boundary:
    case op_end_before_newline:
    case op_end_of_subject:
    case op_dollar:
    case op_dollar_multiline:
    case op_circumflex:
    case op_circumflex_multiline:
    case op_recurse:
    case op_fail: {
      size_t n = format::item_length(p, utf);
      return n == 0 ? nullptr : p + n;
    }
  }
  return nullptr;
}

// A rough rank of how often a unit occurs in text: letters, digits, blanks
// and the commonest punctuation are frequent.
template <typename CU>
bool common_unit(CU u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == ' ' ||
         u == '.' || u == ',' || u == '\n' || u == '\'' || u == '"' || u == '-';
}

}  // namespace plan_detail

template <typename CU>
void literal_plan<CU>::prepare(interpreter<CU>& in, const compiled_header* h) {
  on = false;
  count = 0;
  const CU* code = in.code;
  bool utf = in.sc.utf;
  const CU* limit = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  if (*code != op_bra || *(code + get_link(code + 1)) == op_alt) return;
  if (!plan_detail::start_independent(code, limit, utf)) return;
  const CU* ket = code + get_link(code + 1);
  const CU* p = code + 1 + format::link_size<CU>;
  const CU* lead_run_at = nullptr;
  {
    const CU* q = p;
    while (*q == op_word_boundary || *q == op_not_word_boundary) q++;
    if (plan_detail::lead_repeat(in, q, lead) && lead.max == unbounded) {
      if (*lead.next == op_chr) {
        lead_run_at = lead.next;
      } else if (lead.min > 0 && plan_detail::lead_repeat(in, lead.next, lead2) &&
                 lead2.max == unbounded && *lead2.next == op_chr &&
                 plan_detail::disjoint(in.sc, lead.item, lead2.item)) {
        lead_run_at = lead2.next;
        two_leads = true;
      }
    }
  }
  unsigned budget = plan_detail::max_walk_items;
  size_t offset = 0;
  required_literal<CU> run, best, last, after_lead;
  bool have_best = false, have_last = false, have_lead = false;
  const CU* run_at = nullptr;
  int best_score = -1;
  auto close_run = [&](bool at_end) {
    if (run.length == 0) return;
    if (run_at == lead_run_at) {
      after_lead.assign(run);
      have_lead = true;
    }
    int score = static_cast<int>(run.length) * 4;
    for (size_t i = 0; i < run.length; i++)
      if (!plan_detail::common_unit(run.units[i])) {
        score += 2;
        break;
      }
    if (score > best_score) {
      best.assign(run);
      best_score = score;
      have_best = true;
    }
    last.assign(run);
    have_last = true;
    last_run_ends = at_end;
    run.length = 0;
  };
  while (p < ket) {
    if (*p == op_chr) {
      size_t n = format::item_length(p, utf);
      if (n < 2) return;
      if (run.length == 0) {
        run.offset = offset;
        run_at = p;
      }
      for (size_t i = 1; i < n && run.length < required_literal<CU>::max_units; i++)
        run.units[run.length++] = p[i];
      offset++;
      p += n;
      continue;
    }
    close_run(false);
    size_t m = 0;
    p = plan_detail::item_min(p, utf, 0, budget, m);
    if (p == nullptr) break;
    offset += m;
  }
  if (p == ket) close_run(true);
  // A run at the start is the first-unit and prefix checks' business.
  if (have_lead && after_lead.offset > 0) {
    lead_on = true;
    best.assign(after_lead);
  }
  if (have_best && best.offset > 0) lits[count++].assign(best);
  if (have_last && last.offset > 0 && (count == 0 || last.offset != best.offset))
    lits[count++].assign(last);
  on = count > 0;
}

namespace plan_detail {

// Where the run of `it` that ends at q begins (not below floor), and
// whether it holds at least `min` items.
template <typename CU>
const CU* run_back(interpreter<CU>& in, const single_item<CU>& it, const CU* q, const CU* floor,
                   uint32_t min, bool& long_enough) {
  const CU* t = q;
  uint32_t back = 0;
  while (t > floor) {
    const CU* u = in.sc.utf ? in.sc.previous(t) : t - 1;
    if (!in.matches_at(it, u)) break;
    t = u;
    if (back < min) back++;
  }
  long_enough = back >= min;
  return t;
}

}  // namespace plan_detail

template <typename CU>
const CU* literal_plan<CU>::lead_start(interpreter<CU>& in, const CU* s,
                                       literal_cursor<CU>& cur) const {
  const CU* q = cur.found[0];
  // The verdict for one occurrence holds for every later start before it:
  // a larger floor only cuts the runs shorter.
  if (q != cur.lead_q) {
    cur.lead_q = q;
    cur.lead_to = lead_verdict(in, s, cur);
  }
  return cur.lead_to > s ? cur.lead_to : s;
}

template <typename CU>
const CU* literal_plan<CU>::lead_verdict(interpreter<CU>& in, const CU* s,
                                         literal_cursor<CU>& cur) const {
  const CU* q = cur.found[0];
  const single_item<CU>& last_item = two_leads ? lead2.item : lead.item;
  if (in.matches_at(last_item, q)) {
    cur.lead_on = false;
    return s;
  }
  bool long_enough = false;
  if (!two_leads) {
    const CU* t = plan_detail::run_back(in, lead.item, q, s, lead.min, long_enough);
    if (!long_enough) return in.sc.utf ? in.sc.next(q) : q + 1;
    return t;
  }
  // C1{n1,} C2{n2,}: let [t2, q) be the C2 run in front of q and [t1, t2)
  // the C1 run in front of that. A start s' < t1 has its C1 part end before
  // t1 (t1 - 1 is no C1 character), so its C2 part would have to run from
  // there to q or a later occurrence, through t2 - 1, which is no C2
  // character (or through t1 - 1 = t2 - 1 when the C1 run is empty).
  const CU* t2 = plan_detail::run_back(in, lead2.item, q, s, 0, long_enough);
  return plan_detail::run_back(in, lead.item, t2, s, 0, long_enough);
}

// The literal prefix. The plain and caseless literal characters a pattern
// starts with (none with more than two cases in UTF or UCP mode) must be at
// every match start. In UTF mode a character is its units; a caseless one
// whose two cases differ in more than one unit (Cyrillic Ш is D0 A8 and
// ш D1 88 in UTF-8) gives each of those units a pair of its own, which also
// lets through mixtures of the two: the prefix is then a filter, not exact,
// and an attempt decides. The search looks for the unit
// of the prefix least common in text (a capital, a rare letter, a sign),
// in both its cases, and checks the whole prefix around each occurrence: for
// (?i)sherlock holmes it looks for k and K rather than s and S. The next
// occurrence of each case is kept (in the search's prefix_cursor), so the
// subject is scanned once.
template <typename CU>
struct prefix_cursor {
  const CU* next_a = nullptr;  // the next a[rare] at or after the scan point, or end
  const CU* next_b = nullptr;
};

template <typename CU>
struct prefix_scan {
  static constexpr size_t max_units = 16;
  CU a[max_units], b[max_units];  // each unit and its other case (a twice when caseful)
  size_t length = 0;
  size_t rare = 0;

  bool caseful = true;
  // Every subject text at() accepts is one of the prefix's own spellings.
  bool exact = true;
  // UTF-8: lead units are as common as the script's letters, continuation
  // units spread over 64 values (set before the first add).
  bool utf8 = false;

  int rare_rank = 1 << 30;
  // The second rarest unit's index (rare itself while length is 1): the
  // 8-bit scan looks for both at once.
  size_t rare2 = 0;
  int rare2_rank = 1 << 30;
  // find_pair serves this prefix (set by finish, once every unit is added).
  bool pair_scan = false;

  void add(CU u, CU v) {
    int r = rank(u);
    if (u != v) {
      caseful = false;
      r += rank(v);
    }
    if (utf8 && u >= 0xc0) r += 40;
    if (r < rare_rank) {
      rare2 = length == 0 ? 0 : rare;
      rare2_rank = length == 0 ? rare2_rank : rare_rank;
      rare_rank = r;
      rare = length;
    } else if (r < rare2_rank || rare2 == rare) {
      rare2_rank = r;
      rare2 = length;
    }
    a[length] = u;
    b[length] = v;
    length++;
  }

  // How often a unit occurs in running text, roughly: lower is rarer.
  static constexpr int rank_of(unsigned u) {
    constexpr unsigned char letters[26] = {50, 20, 25, 35, 60, 25, 20, 35, 50, 5,  15, 35, 25,
                                           50, 50, 20, 5,  50, 50, 50, 25, 15, 20, 5,  20, 5};
    if (u >= 'A' && u <= 'Z') return 10;
    if (u >= '0' && u <= '9') return 20;
    if (u >= 'a' && u <= 'z') return letters[u - 'a'];
    if (u == ' ') return 70;
    if (u == '\n' || u == '.' || u == ',') return 30;
    return u < 128 ? 10 : 30;
  }
  struct rank_table {
    unsigned char r[256];
    constexpr rank_table() : r{} {
      for (unsigned u = 0; u < 256; u++) r[u] = static_cast<unsigned char>(rank_of(u));
    }
  };
  static constexpr rank_table ranks{};
  static int rank(CU u) { return u < 256 ? ranks.r[u] : 30; }

  void finish() {
#if defined(__SSE2__)
    if constexpr (sizeof(CU) == 1) pair_scan = pair_scan_fits();
#endif
  }

  bool at(const CU* s, const CU* end) const {
    if (static_cast<size_t>(end - s) < length) return false;
    if (caseful) return std::memcmp(s, a, length * sizeof(CU)) == 0;
    for (size_t i = 0; i < length; i++)
      if (s[i] != a[i] && s[i] != b[i]) return false;
    return true;
  }

  static const CU* next_of(const CU* p, const CU* end, CU u) {
    if constexpr (sizeof(CU) == 1) {
      const void* q = std::memchr(p, u, static_cast<size_t>(end - p));
      return q != nullptr ? static_cast<const CU*>(q) : end;
    }
    while (p < end && *p != u) p++;
    return p;
  }

  // The first position at or after s where the prefix occurs, or end.
  const CU* find(const CU* s, const CU* end, prefix_cursor<CU>& cur) const {
#if defined(__SSE2__)
    if constexpr (sizeof(CU) == 1)
      if (pair_scan) return find_pair(s, end);
#endif
    const CU*& next_a = cur.next_a;
    const CU*& next_b = cur.next_b;
    for (;;) {
      if (static_cast<size_t>(end - s) < length) return end;
      const CU* from = s + rare;
      if (next_a == nullptr || (next_a < from && next_a != end))
        next_a = next_of(from, end, a[rare]);
      if (b[rare] == a[rare]) {
        next_b = next_a;
      } else if (next_b == nullptr || (next_b < from && next_b != end)) {
        next_b = next_of(from, end, b[rare]);
      }
      const CU* c = next_a < next_b ? next_a : next_b;
      if (c == end) return end;
      const CU* start = c - rare;
      if (at(start, end)) return start;
      s = start + 1;
    }
  }

#if defined(__SSE2__)
  // Whether find_pair serves this prefix: two scan units whose cases
  // differ in one bit at most (ASCII letters, or units without cases). Then
  // x is either case of u exactly when x | f == u | f, f = u ^ its other case.
  bool pair_scan_fits() const {
    auto one_bit = [](unsigned f) { return (f & (f - 1)) == 0; };
    return rare2 != rare && one_bit(a[rare] ^ b[rare]) && one_bit(a[rare2] ^ b[rare2]);
  }

  // The starts among the 16 at t that have both units, as bits.
  static unsigned pair_mask(const CU* t, size_t r1, size_t r2, __m128i u1, __m128i f1, __m128i u2,
                            __m128i f2) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + r1));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + r2));
    __m128i m1 = _mm_cmpeq_epi8(_mm_or_si128(x, f1), u1);
    __m128i m2 = _mm_cmpeq_epi8(_mm_or_si128(y, f2), u2);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(m1, m2)));
  }

  // Sixteen starts at a time: those with either case of the rarest unit at
  // rare and of the second rarest at rare2 are checked in full. A pair
  // passes over far more of running text than one unit does (for Sherlock
  // Holmes, an S nine units before an H), and no call is made per unit
  // found alone. Loads stay inside [s, end): a block at t <= last - 15
  // reads up to t + 15 + max(rare, rare2) <= last + length - 1 = end - 1.
  const CU* find_pair(const CU* s, const CU* end) const {
    if (static_cast<size_t>(end - s) < length) return end;
    const CU* const last = end - length;  // the last start that fits
    const size_t r1 = rare, r2 = rare2;
    auto unit = [](unsigned u) { return _mm_set1_epi8(static_cast<char>(u)); };
    const unsigned bit1 = a[r1] ^ b[r1], bit2 = a[r2] ^ b[r2];
    const __m128i u1 = unit(a[r1] | bit1), f1 = unit(bit1);
    const __m128i u2 = unit(a[r2] | bit2), f2 = unit(bit2);
    const CU* t = s;
    // Blocks of 32 first, so that a branch is taken once per 32 starts.
    while (last - t >= 31) {
      uint32_t mask =
          pair_mask(t, r1, r2, u1, f1, u2, f2) | pair_mask(t + 16, r1, r2, u1, f1, u2, f2) << 16;
      while (mask != 0) {
        const CU* c = t + __builtin_ctz(mask);
        if (at(c, end)) return c;
        mask &= mask - 1;
      }
      t += 32;
    }
    while (last - t >= 15) {
      unsigned mask = pair_mask(t, r1, r2, u1, f1, u2, f2);
      while (mask != 0) {
        const CU* c = t + __builtin_ctz(mask);
        if (at(c, end)) return c;
        mask &= mask - 1;
      }
      t += 16;
    }
    for (; t <= last; t++)
      if (at(t, end)) return t;
    return end;
  }
#endif
};

// Alternative pairs. When the pattern is an alternation whose every branch
// starts with two plain literal units (ASCII in UTF mode), a match starts
// with one of those pairs; a start with none of them is not tried. For
// Sherlock Holmes|John Watson|... a capital S or J followed by anything but
// h or o costs a comparison, not an attempt, and the search goes from one
// start with a pair to the next (find).
template <typename CU>
struct alternative_pairs {
  static constexpr unsigned max_pairs = 16;
  CU first[max_pairs], second[max_pairs];
  unsigned count = 0;
  // Beyond this many distinct units a position, the comparisons of find
  // cost more than its scan saves.
  static constexpr unsigned max_scan_units = 6;
  // The distinct units among first and among second, for find (a count
  // past max_scan_units: too many, the rest not kept).
  CU firsts[max_scan_units], seconds[max_scan_units];
  uint8_t nf = 0, ns = 0;

  // False when some branch does not start so (or there are too many).
  bool read(const CU* code, bool utf) {
    const CU* alt = code;
    for (;;) {
      const CU* p = alt + 1 + format::link_size<CU>;
      if (count == max_pairs || p[0] != op_chr || p[2] != op_chr) return false;
      if (utf && (p[1] >= 0x80 || p[3] >= 0x80)) return false;
      first[count] = p[1];
      second[count] = p[3];
      count++;
      const CU* next = alt + get_link(alt + 1);
      if (*next != op_alt) {
        nf = distinct(first, firsts);
        ns = distinct(second, seconds);
        return count > 1;
      }
      alt = next;
    }
  }

  // Whether find takes sixteen starts at a time (8 bits, few distinct units).
  bool scans_blocks() const {
#if defined(__SSE2__)
    return sizeof(CU) == 1 && nf <= max_scan_units && ns <= max_scan_units;
#else
    return false;
#endif
  }

  bool at(const CU* s, const CU* end) const {
    if (end - s < 2) return false;
    for (unsigned i = 0; i < count; i++)
      if (s[0] == first[i] && s[1] == second[i]) return true;
    return false;
  }

  // The first start in [s, last] with one of the pairs, or end. The 8-bit
  // scan takes sixteen starts at a time: those whose unit is one of the
  // distinct first units and whose next unit one of the distinct second
  // units are checked in full.
  const CU* find(const CU* s, const CU* last, const CU* end) const {
#if defined(__SSE2__)
    if constexpr (sizeof(CU) == 1) {
      if (nf <= max_scan_units && ns <= max_scan_units) {
        __m128i f[max_scan_units], g[max_scan_units];
        for (unsigned i = 0; i < nf; i++) f[i] = _mm_set1_epi8(static_cast<char>(firsts[i]));
        for (unsigned i = 0; i < ns; i++) g[i] = _mm_set1_epi8(static_cast<char>(seconds[i]));
        // A block at t reads units t to t + 16, all before end.
        while (s <= last && end - s >= 17) {
          __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
          __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 1));
          __m128i mf = _mm_cmpeq_epi8(x, f[0]), ms = _mm_cmpeq_epi8(y, g[0]);
          for (unsigned i = 1; i < nf; i++) mf = _mm_or_si128(mf, _mm_cmpeq_epi8(x, f[i]));
          for (unsigned i = 1; i < ns; i++) ms = _mm_or_si128(ms, _mm_cmpeq_epi8(y, g[i]));
          unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(mf, ms)));
          while (mask != 0) {
            const CU* c = s + __builtin_ctz(mask);
            if (c > last) return end;
            if (at(c, end)) return c;
            mask &= mask - 1;
          }
          s += 16;
        }
      }
    }
#endif
    for (; s <= last && s < end; s++)
      if (at(s, end)) return s;
    return end;
  }

 private:
  uint8_t distinct(const CU* units, CU* out) const {
    unsigned n = 0;
    for (unsigned i = 0; i < count; i++) {
      unsigned j = 0;
      while (j < n && out[j] != units[i]) j++;
      if (j < n) continue;
      if (n == max_scan_units) return max_scan_units + 1;
      out[n++] = units[i];
    }
    return static_cast<uint8_t>(n);
  }
};

// Everything the search loop of match.cc decides from the pattern alone,
// read off the code once per pattern and kept in its plan slot
// (plan_slot.h). What depends on the call (options, limits, partial
// matching) is decided by the loop on top of it; what a search finds as it
// goes is kept in the cursors of the call.
template <typename CU>
struct search_setup {
  bool first_set = false;
  bool line_start = false;
  bool bitmap = false;
  bool last_set = false;   // unless partial matching
  bool crlf_skip = false;  // a failed start at a CR passes over the LF after it
  bool pairs_on = false;   // unless partial matching
  bool fingerprints_on = false;  // unless partial matching
  // The pattern is its prefix and nothing else, with no capture group; the
  // call still checks its limits and options.
  bool prefix_only = false;
  // The pattern is one item C, or one repeat C{min,max} of it, and nothing
  // else, with no capture group: an attempt at s matches the first items of
  // the run of C from s (up to max greedy or possessive, min lazy), or fails
  // when the run holds fewer than min. match.cc runs such attempts itself
  // when the call's limits leave room for every step they would take.
  bool one_item = false;
  repeat_info<CU> item_rep;  // set when one_item
  CU first_a = 0, first_b = 0;
  CU last_a = 0, last_b = 0;
  size_t min_length = 0;  // unless partial matching
  // The first item of a pattern with one alternative, for may_start.
  const CU* first_item = nullptr;
  alternative_pairs<CU> alt_pairs;
  fingerprint_scan<CU> fingerprints;
  prefix_scan<CU> prefix;  // empty under no_start_optimize
  literal_plan<CU> literals;
  run_skip<CU> skip;
  // The pattern is one the automaton search (automaton/pike_search.h) can
  // answer, and it holds \b or \B (automaton_words).
  bool automaton = false;
  bool automaton_words = false;
  // Its steps depend on one unit at a time (no anchors, boundaries, \R or
  // \X, newlines of one unit): the start search can go through a lazy DFA.
  bool automaton_cached = false;

  // `in` has its code and subject rules (sc) set; nothing else is read.
  void build(interpreter<CU>& in, const compiled_header* h);
};

template <typename CU>
void search_setup<CU>::build(interpreter<CU>& in, const compiled_header* h) {
  const uint32_t copts = h->compiled_options;
  const uint32_t flags = h->compiled_flags;
  const CU* code = in.code;
  const bool utf = in.sc.utf;
  const bool optimise = !(copts & VORLO_NO_START_OPTIMIZE);
  first_set = optimise && (flags & flag_first_set);
  if (first_set) {
    first_a = static_cast<CU>(h->first_code_unit);
    first_b = first_a;
    if (flags & flag_first_caseless)
      first_b = static_cast<CU>(in.sc.other_case(h->first_code_unit));
  }
  line_start = optimise && (flags & flag_first_line_start);
  bitmap = optimise && !first_set && (flags & flag_start_bitmap);
  // (*ACCEPT) can end a match before the units the study counted on.
  const bool accept = (flags & flag_has_accept) != 0;
  last_set = optimise && !accept && (flags & flag_last_set);
  if (last_set) {
    last_a = static_cast<CU>(h->last_code_unit);
    last_b = last_a;
    if (flags & flag_last_caseless) last_b = static_cast<CU>(in.sc.other_case(h->last_code_unit));
  }
  min_length = optimise && !accept ? h->min_length : 0;
  const uint32_t nl = h->newline_convention;
  crlf_skip =
      (nl == VORLO_NEWLINE_CRLF || nl == VORLO_NEWLINE_ANY || nl == VORLO_NEWLINE_ANYCRLF) &&
      !(flags & flag_has_cr_or_lf);

  if (optimise && *code == op_bra && *(code + get_link(code + 1)) != op_alt)
    first_item = code + 1 + format::link_size<CU>;
  pairs_on = optimise && first_item == nullptr && *code == op_bra && alt_pairs.read(code, utf);
  // The leading alternation: the pattern's own, or a group it starts with
  // (after \b or \B). Where the pair scan cannot take sixteen starts at a
  // time, the fingerprint scan serves it.
  if (optimise && !first_set && !(pairs_on && alt_pairs.scans_blocks())) {
    const CU* bra = nullptr;
    unsigned head = 1 + format::link_size<CU>;
    if (first_item == nullptr && *code == op_bra) {
      bra = code;
    } else if (first_item != nullptr) {
      const CU* q = first_item;
      while (*q == op_word_boundary || *q == op_not_word_boundary) q++;
      if ((*q == op_bra || *q == op_capture) && *(q + get_link(q + 1)) == op_alt) {
        bra = q;
        if (*q == op_capture) head += format::count_size<CU>;
      }
    }
    fingerprints_on = bra != nullptr && fingerprints.read(in.sc, bra, head);
    if (fingerprints_on) pairs_on = false;
  }
  if (first_item != nullptr) {
    const CU* q = first_item;
    const bool unicode_cases = utf || in.sc.ucp;
    prefix.utf8 = utf && sizeof(CU) == 1;
    while (prefix.length < prefix.max_units) {
      if (*q != op_chr && *q != op_chr_caseless) break;
      uint32_t c = 0;
      const int n = in.sc.code_char(q + 1, c);
      CU units[utf::max_units<CU>], others[utf::max_units<CU>];
      int k = utf ? utf::encode(c, units) : 1;
      if (!utf) units[0] = static_cast<CU>(c);
      uint32_t o = c;
      if (*q == op_chr_caseless) {
        if (unicode_cases && ucd::caseless_set_of(c) != 0) break;
        o = in.sc.other_case(c);
        // Without UTF, a unit stands for itself: a case beyond it is not
        // one of the subject's units.
        if (!utf && unicode_cases && (c >= 0x80 || o >= 0x80)) break;
      }
      int ko = utf ? utf::encode(o, others) : 1;
      if (!utf) others[0] = static_cast<CU>(o);
      if (ko != k || prefix.length + static_cast<size_t>(k) > prefix.max_units) break;
      int differ = 0;
      for (int i = 0; i < k; i++) differ += units[i] != others[i];
      if (differ > 1) prefix.exact = false;
      for (int i = 0; i < k; i++) prefix.add(units[i], others[i]);
      q += 1 + n;
    }
    prefix.finish();
    // A pattern that is nothing but its prefix matches exactly where the
    // prefix is, and every match holds its last unit.
    if (prefix.length > 0 && *q == op_ket && q == code + get_link(code + 1)) {
      last_set = false;
      prefix_only = prefix.exact && h->highest_group_number == 0;
    }
  }
  if (first_item != nullptr && h->highest_group_number == 0 &&
      plan_detail::lead_repeat(in, first_item, item_rep)) {
    const CU* ket = code + get_link(code + 1);
    one_item = item_rep.next == ket && *ket == op_ket && ket[1 + format::link_size<CU>] == op_end;
  }
  // Read here for every search that may come to want them: the loop uses
  // them only where it did when it read them itself.
  if (last_set && !(flags & flag_anchored) && !(copts & VORLO_ANCHORED)) literals.prepare(in, h);
  if (optimise) skip.prepare(in, h);
  bool context_free = false;
  automaton = optimise && !crlf_skip && !(copts & VORLO_MATCH_INVALID_UTF) &&
              automaton::search_eligible(code, utf, automaton_words, &context_free);
  automaton_cached = automaton && context_free &&
                     (nl == VORLO_NEWLINE_LF || nl == VORLO_NEWLINE_CR || nl == VORLO_NEWLINE_NUL);
}

}  // namespace vorlo::match

#endif
