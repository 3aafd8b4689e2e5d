// Facts about a compiled pattern that let the search loop of match.cc pass
// over start positions, read off the code when a search first needs them.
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
// Covered by tests/unit/match_search_opt.cc and the match_startopt_*
// script tests.
#ifndef VORLO_MATCH_SEARCH_PLAN_H
#define VORLO_MATCH_SEARCH_PLAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compile/code_walk.h"
#include "match/interpreter.h"

namespace vorlo::match {

template <typename CU>
struct run_skip {
  enum class state : uint8_t { unknown, off, on };
  state st = state::unknown;
  repeat_info<CU> ri{};
  // The \b and \B items before the repeat, in order.
  static constexpr unsigned max_asserts = 4;
  uint8_t asserts[max_asserts] = {};
  unsigned n_asserts = 0;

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
    size_t n = compile::item_length(p, utf);
    if (n == 0) return false;
    p += n;
  }
  return p < limit;
}

template <typename CU>
bool same_item(const single_item<CU>& a, const single_item<CU>& b) {
  return a.kind == b.kind && a.op == b.op && a.c == b.c && a.oc == b.oc && a.data == nullptr &&
         b.data == nullptr;
}

}  // namespace plan_detail

template <typename CU>
void run_skip<CU>::prepare(interpreter<CU>& in, const compiled_header* h) {
  using K = typename single_item<CU>::kind_t;
  st = state::off;
  const CU* code = in.code;
  const CU* limit = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  if (*code != op_bra || *(code + get_link(code + 1)) == op_alt) return;
  if (!plan_detail::start_independent(code, limit, in.sc.utf)) return;
  const CU* p = code + 1 + format::link_size<CU>;
  while (*p == op_word_boundary || *p == op_not_word_boundary) {
    if (n_asserts == max_asserts) return;
    asserts[n_asserts++] = static_cast<uint8_t>(*p);
    p++;
  }
  if (!in.decode_leading_repeat(p, ri)) return;
  const single_item<CU>& it = ri.item;
  if (it.kind == K::ref) return;
  if (it.kind == K::type && (it.op == op_any_newline || it.op == op_grapheme_cluster ||
                             (it.op == op_any_code_unit && in.sc.utf)))
    return;
  // C{n} followed by C* or C{0,k} is C{n,} or C{n,n+k}.
  if (ri.min == ri.max) {
    repeat_info<CU> more{};
    if (in.decode_leading_repeat(ri.next, more) && more.min == 0 &&
        plan_detail::same_item(it, more.item)) {
      ri.max = more.max == unbounded || ri.max > unbounded - 1 - more.max ? unbounded
                                                                          : ri.max + more.max;
      ri.next = more.next;
    }
  }
  st = state::on;
}

template <typename CU>
const CU* run_skip<CU>::next_start(interpreter<CU>& in, const CU* s) const {
  uint32_t count = 0;
  const CU* e = in.run_end(ri.item, s, ri.min, count);
  if (e == s) return s;
  if (count < ri.min) return e;
  if (ri.max != unbounded) return s;
  for (unsigned i = 0; i < n_asserts; i++) {
    bool boundary = in.sc.word_before(s) != in.sc.word_at(s);
    if (boundary != (asserts[i] == op_word_boundary)) return s;
  }
  return e;
}

}  // namespace vorlo::match

#endif
