// Linear-time search over the automaton read from the compiled code: a
// simulation of ordered state sets (a Pike VM without captures) that keeps
// the backtracking matcher's priorities.
//
// Which patterns: those whose every item is a character item, a repeat of
// one, an anchor, a plain bracket (capturing or not), an alternation, a group
// repeat or an optional bracket (search_eligible). Back references,
// recursion, conditions, callouts, verbs, marks, \K, (*ACCEPT), lookaround,
// atomic groups and possessive brackets leave the pattern to the
// backtracking matcher. Possessive single-item repeats are kept, whether the
// compiler made them possessive or the pattern did: their run is taken whole,
// which the simulation checks by looking at the next character.
//
// Priorities. The threads of one position are kept in the order the
// backtracking matcher would try them: earlier starts first, and within one
// start the order of its depth-first walk (alternatives in order, a greedy
// repeat's next iteration before its exit, a lazy one's exit first). Each
// position's epsilon closure is walked depth first, marking a state when it
// is taken off the stack, which visits states in the walk's order; a state
// already reached at this position by a thread of higher priority is not
// walked again: whatever it leads to was tried first from there. When a
// thread reaches the end of the pattern, every thread after it is dropped
// and no new start is taken; the threads before it go on and may still
// match (later and with priority). The last match found is the matcher's.
//
// Empty iterations. The matcher does not repeat a group whose iteration
// matched the empty string, and skips the optional copies of a counted group
// repeat after a copy that matched the empty string. An iteration is empty
// exactly when its bracket was entered in the current position's closure,
// so each walked state carries the list of brackets entered on the way to it
// at this position.
//
// Two runs: find_start, unanchored from a position, gives the start of the
// leftmost-first match; run_anchored, from that start, gives its end and the
// furthest position the matcher's attempt would have inspected (the ends of
// everything tried before the match, which are the positions reached by the
// threads of higher priority). Memory comes from a pool charged against the
// heap limit; nothing grows with the subject, only with the pattern.
//
// Covered by tests/unit/search_automaton.cc and the fuzz target fuzz_search.
#ifndef VORLO_AUTOMATON_PIKE_SEARCH_H
#define VORLO_AUTOMATON_PIKE_SEARCH_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "automaton/items.h"
#include "automaton/state.h"
#include "format/code_walk.h"
#include "vorlo.h"

namespace vorlo::automaton {

// Whether the automaton gives the backtracking matcher's answers for the
// code starting at `code` (the outer bracket), with `utf` the pattern's mode.
// `word_boundaries` is set when the code holds \b or \B.
template <typename CU>
bool search_eligible(const CU* code, bool utf, bool& word_boundaries) {
  word_boundaries = false;
  const CU* p = code;
  for (;;) {
    unsigned op = *p;
    switch (op) {
      case op_end:
        return true;
      case op_not_word_boundary:
      case op_word_boundary:
        word_boundaries = true;
        break;
      case op_any_code_unit:
        if (utf) return false;  // a unit inside a character leaves the character grid
        break;
      case op_start_of_subject:
      case op_start_of_match:
      case op_end_before_newline:
      case op_end_of_subject:
      case op_dollar:
      case op_dollar_multiline:
      case op_circumflex:
      case op_circumflex_multiline:
      case op_alt:
      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_bra:
      case op_capture:
      case op_bra_maybe_empty:
      case op_capture_maybe_empty:
      case op_zero_or_bracket:
      case op_zero_or_bracket_lazy:
      case op_skip_zero:
      case op_cls:
      case op_negated_cls:
      case op_wide_cls:
        break;
      default:
        if (op >= op_not_digit && op <= op_grapheme_cluster) break;
        if (op >= op_chr && op <= op_type_poss_upto) break;
        if (op >= op_rep_star && op <= op_rep_poss_range) {
          // Only after a class: a repeat of a back reference is refused there.
          break;
        }
        return false;
    }
    size_t n = format::item_length(p, utf);
    if (n == 0) return false;
    p += n;
  }
}

template <typename CU>
class pike_search {
 public:
  static constexpr unsigned L = format::link_size<CU>;
  static constexpr unsigned I = format::count_size<CU>;

  // Set up by the caller.
  item_reader<CU> rd;  // rd.sc holds the subject and its character rules
  const CU* code = nullptr;
  const CU* start_offset_ptr = nullptr;  // where \G matches
  uint32_t options = 0;                  // NOTBOL, NOTEOL, NOTEMPTY(_ATSTART), ENDANCHORED
  pool mem;

  enum : int { found = 1, none = 0, out_of_memory = -1 };

  ~pike_search() {
    cur_.free(mem);
    next_.free(mem);
    stack_.free(mem);
    entered_.free(mem);
    next_index_.free(mem);
    walked_.free(mem);
  }

  // The start of the leftmost-first match whose start lies in [from, last]
  // (only `from` when anchored). `candidate(p)` gives the first position at
  // or after p where a match may start (null: none); it is asked only when
  // no thread is alive. Every character start is a start: the caller leaves
  // patterns whose search passes over the LF of a CRLF to the matcher.
  template <typename Candidate>
  int find_start(const CU* from, const CU* last, bool anchored, Candidate&& candidate,
                 const CU*& start) {
    const CU* const end = rd.sc.end;
    const CU* p = from;
    bool matched = false;
    const CU* best = nullptr;
    cur_.size = 0;
    for (;;) {
      if (!matched && (anchored ? p == from : p <= last)) {
        if (cur_.size == 0 && p > from) {
          // Nothing alive: on to where a match may start.
          const CU* q = candidate(p);
          if (q == nullptr || q > last) break;
          p = q;
        }
        if (starts_here(p) &&
            !cur_.push(mem, {static_cast<uint32_t>(code_offset(code)), 0, 0, offset(p)}))
          return out_of_memory;
      }
      if (cur_.size == 0) {
        if (matched || anchored || p >= end || p >= last) break;
        p++;
        continue;
      }
      int rc = step_position(p, matched, best, nullptr);
      if (rc < 0) return rc;
      swap_lists();
      if (matched && all_from(offset(best))) break;  // a later match has the same start
      if (p >= end) break;
      p++;
    }
    if (!matched) return none;
    start = best;
    return found;
  }

  // The match of the attempt at s, which must have one: its end, and one
  // past the furthest position the attempt inspects.
  int run_anchored(const CU* s, const CU*& match_end, const CU*& hi) {
    const CU* const end = rd.sc.end;
    const CU* p = s;
    bool matched = false;
    const CU* best = nullptr;
    hi_ = s;
    cur_.size = 0;
    if (!cur_.push(mem, {static_cast<uint32_t>(code_offset(code)), 0, 0, offset(s)}))
      return out_of_memory;
    while (cur_.size > 0) {
      int rc = step_position(p, matched, best, &match_end);
      if (rc < 0) return rc;
      swap_lists();
      if (p >= end) break;
      p++;
    }
    if (!matched) return none;
    if (match_end > hi_) hi_ = match_end;
    hi = hi_;
    return found;
  }

 private:
  struct frame {
    const CU* pc;
    uint32_t count;
    int32_t entered;  // list of brackets entered at this position, or -1
    uint8_t kind;     // fk_visit, or fk_consume: take the repeat at pc one item further
  };
  struct entered_node {
    const CU* bra;
    int32_t parent;
  };
  static constexpr uint8_t fk_visit = 0, fk_consume = 1;

  pod_vector<thread> cur_, next_;
  pod_vector<frame> stack_;
  pod_vector<entered_node> entered_;
  state_index next_index_;  // threads of the next lists
  state_index walked_;      // states walked at this position
  const CU* hi_ = nullptr;

  size_t offset(const CU* p) const { return static_cast<size_t>(p - rd.sc.start); }
  size_t code_offset(const CU* pc) const { return static_cast<size_t>(pc - code); }
  static uint32_t num(const CU* p) { return get_number(p); }

  static const CU* find_ket(const CU* p) {
    p += num(p + 1);
    while (*p == op_alt) p += num(p + 1);
    return p;
  }
  static bool is_capture(unsigned op) { return op == op_capture || op == op_capture_maybe_empty; }
  static const CU* bracket_body(const CU* p) { return p + 1 + L + (is_capture(*p) ? I : 0); }
  static bool same_bracket(const CU* a, const CU* b) {
    if (*a != *b || num(a + 1) != num(b + 1)) return false;
    size_t n = static_cast<size_t>(find_ket(a) + 1 + L - a);
    if (static_cast<size_t>(find_ket(b) + 1 + L - b) != n) return false;
    return std::memcmp(a, b, n * sizeof(CU)) == 0;
  }
  // The zero-repeat item z directly follows the bracket p and guards the
  // next copy of p, alone or opening a bracket that holds the copy and the
  // next zero-repeat item of the same kind.
  static bool continues_copies(const CU* p, const CU* z) {
    const CU* x = z + 1;
    if (same_bracket(p, x)) return true;
    if (*x != op_bra || *(x + num(x + 1)) == op_alt) return false;
    const CU* b = bracket_body(x);
    if (!same_bracket(p, b)) return false;
    return *(find_ket(b) + 1 + L) == *z;
  }

  bool starts_here(const CU* p) const {
    const subject_chars<CU>& sc = rd.sc;
    if (sc.utf && p < sc.end) {
      if constexpr (sizeof(CU) == 1) {
        if ((*p & 0xC0) == 0x80) return false;
      } else if constexpr (sizeof(CU) == 2) {
        if (*p >= 0xDC00 && *p <= 0xDFFF) return false;
      }
    }
    return true;
  }

  bool all_from(size_t start) const {
    for (size_t i = 0; i < cur_.size; i++)
      if (cur_.data[i].start != start) return false;
    return true;
  }

  bool entered_at_this_position(int32_t list, const CU* bra) const {
    for (int32_t i = list; i >= 0; i = entered_.data[i].parent)
      if (entered_.data[i].bra == bra) return true;
    return false;
  }

  void swap_lists() {
    pod_vector<thread> t = cur_;
    cur_ = next_;
    next_ = t;
  }

  bool push_frame(const CU* pc, uint32_t count, int32_t entered, uint8_t kind = fk_visit) {
    return stack_.push(mem, {pc, count, entered, kind});
  }

  // Adds a thread to the next position's list unless one of higher
  // priority holds its state. False when memory ran out.
  bool emit(const CU* pc, uint32_t count, uint32_t wait, size_t start) {
    uint32_t off = static_cast<uint32_t>(code_offset(pc));
    if (!next_index_.insert(mem, off, count, wait)) return !next_index_.failed();
    return next_.push(mem, {off, count, wait, start});
  }

  // Whether the end of the pattern at p ends a match begun at `start`.
  bool end_allowed(const CU* p, size_t start) const {
    const bool empty = offset(p) == start;
    if (empty && ((options & VORLO_NOTEMPTY) ||
                  ((options & VORLO_NOTEMPTY_ATSTART) && p == start_offset_ptr)))
      return false;
    if ((options & VORLO_ENDANCHORED) && p != rd.sc.end) return false;
    return true;
  }

  // Whether the zero-width item op holds at p.
  bool assertion_holds(unsigned op, const CU* p) const {
    const subject_chars<CU>& sc = rd.sc;
    const CU* const end = sc.end;
    switch (op) {
      case op_start_of_subject:
        return p == sc.start;
      case op_start_of_match:
        return p == start_offset_ptr;
      case op_circumflex:
        return p == sc.start && !(options & VORLO_NOTBOL);
      case op_circumflex_multiline:
        if (p == sc.start) return !(options & VORLO_NOTBOL);
        return p < end && sc.newline_before(p);
      case op_end_of_subject:
        return p >= end;
      case op_dollar:
      case op_end_before_newline:
        if (op == op_dollar && (options & VORLO_NOTEOL)) return false;
        if (p < end) {
          int n = sc.newline_at(p);
          return n != 0 && p + n == end;
        }
        return true;
      case op_dollar_multiline:
        if (p < end) return sc.newline_at(p) != 0;
        return !(options & VORLO_NOTEOL);
      case op_not_word_boundary:
      case op_word_boundary: {
        bool before = false, after = false;
        uint32_t c;
        if (p > sc.start) {
          const CU* b = sc.previous(p);
          int n = sc.read(b, c);
          before = n != 0 && sc.is_word(c);
        }
        if (p < end) {
          int n = sc.read(p, c);
          after = n != 0 && sc.is_word(c);
        }
        return (before != after) == (op == op_word_boundary);
      }
    }
    return false;
  }

  // Runs the threads of cur_ at position p into next_. A match found here
  // drops every thread of lower priority; `match_end` (anchored runs)
  // receives its end.
  int step_position(const CU* p, bool& matched, const CU*& best, const CU** match_end) {
    next_.size = 0;
    next_index_.next_generation();
    walked_.next_generation();
    entered_.size = 0;
    for (size_t i = 0; i < cur_.size; i++) {
      const thread t = cur_.data[i];
      if (t.wait > 0) {
        if (!emit(code + t.pc, t.count, t.wait - 1, t.start)) return out_of_memory;
        continue;
      }
      if (match_end != nullptr && p > hi_) hi_ = p;
      stack_.size = 0;
      if (!push_frame(code + t.pc, t.count, -1)) return out_of_memory;
      bool cut = false;
      int rc = walk(p, t.start, cut);
      if (rc < 0) return rc;
      if (cut) {
        matched = true;
        best = rd.sc.start + t.start;
        if (match_end != nullptr) *match_end = p;
        break;
      }
    }
    return 0;
  }

  // The depth-first walk of one thread's closure at p. Sets cut when the
  // walk reaches the end of the pattern: what is left of it has lower
  // priority than that match.
  int walk(const CU* p, size_t start, bool& cut) {
    const CU* const end = rd.sc.end;
    while (stack_.size > 0) {
      frame f = stack_.data[--stack_.size];
      const CU* pc = f.pc;
      if (f.kind == fk_consume) {
        if (p >= end) continue;
        repeat<CU> r;
        rd.decode_repeat(pc, r);
        const CU* q = rd.step(r.it, p);
        if (q == nullptr) continue;
        uint32_t c = f.count + 1;
        if (r.max == unbounded && c > r.min) c = r.min;
        if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), start)) return out_of_memory;
        continue;
      }
      if (!walked_.insert(mem, static_cast<uint32_t>(code_offset(pc)), f.count, 0)) {
        if (walked_.failed()) return out_of_memory;
        continue;
      }
      unsigned op = *pc;
      if (item_reader<CU>::is_consuming(op)) {
        repeat<CU> r;
        rd.decode_repeat(pc, r);
        const bool more = f.count < r.max;
        const bool may_exit = f.count >= r.min;
        if (r.mode == rm_possessive) {
          // The run is taken whole: the repeat ends only where it cannot go on.
          const CU* q = more && p < end ? rd.step(r.it, p) : nullptr;
          if (q != nullptr) {
            uint32_t c = f.count + 1;
            if (r.max == unbounded && c > r.min) c = r.min;
            if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), start)) return out_of_memory;
          } else if (may_exit && !push_frame(r.next, 0, f.entered)) {
            return out_of_memory;
          }
          continue;
        }
        if (r.mode == rm_lazy) {
          if (more && !push_frame(pc, f.count, f.entered, fk_consume)) return out_of_memory;
          if (may_exit && !push_frame(r.next, 0, f.entered)) return out_of_memory;
          continue;
        }
        if (may_exit && !push_frame(r.next, 0, f.entered)) return out_of_memory;
        if (more && !push_frame(pc, f.count, f.entered, fk_consume)) return out_of_memory;
        continue;
      }
      switch (op) {
        case op_end:
          if (!end_allowed(p, start)) continue;
          cut = true;
          return 0;
        case op_bra:
        case op_capture:
        case op_bra_maybe_empty:
        case op_capture_maybe_empty: {
          int32_t node = static_cast<int32_t>(entered_.size);
          if (!entered_.push(mem, {pc, f.entered})) return out_of_memory;
          // The alternatives, the first on top.
          size_t first = stack_.size;
          if (!push_frame(bracket_body(pc), 0, node)) return out_of_memory;
          for (const CU* a = pc + num(pc + 1); *a == op_alt; a += num(a + 1))
            if (!push_frame(a + 1 + L, 0, node)) return out_of_memory;
          for (size_t i = first, j = stack_.size - 1; i < j; i++, j--) {
            frame t = stack_.data[i];
            stack_.data[i] = stack_.data[j];
            stack_.data[j] = t;
          }
          continue;
        }
        case op_alt:
          if (!push_frame(find_ket(pc), 0, f.entered)) return out_of_memory;
          continue;
        case op_ket:
        case op_ket_greedy:
        case op_ket_lazy: {
          const CU* bra = pc - num(pc + 1);
          const CU* after = pc + 1 + L;
          const bool empty = entered_at_this_position(f.entered, bra);
          if (op == op_ket) {
            unsigned z = *after;
            if (empty &&
                (z == op_zero_or_bracket || z == op_zero_or_bracket_lazy || z == op_skip_zero) &&
                continues_copies(bra, after))
              after = find_ket(after + 1) + 1 + L;
            if (!push_frame(after, 0, f.entered)) return out_of_memory;
          } else if (empty) {
            if (!push_frame(after, 0, f.entered)) return out_of_memory;
          } else if (op == op_ket_greedy) {
            if (!push_frame(after, 0, f.entered) || !push_frame(bra, 0, f.entered))
              return out_of_memory;
          } else {
            if (!push_frame(bra, 0, f.entered) || !push_frame(after, 0, f.entered))
              return out_of_memory;
          }
          continue;
        }
        case op_zero_or_bracket:
        case op_zero_or_bracket_lazy:
        case op_skip_zero: {
          const CU* skip = find_ket(pc + 1) + 1 + L;
          if (op == op_zero_or_bracket) {
            if (!push_frame(skip, 0, f.entered) || !push_frame(pc + 1, 0, f.entered))
              return out_of_memory;
          } else if (op == op_zero_or_bracket_lazy) {
            if (!push_frame(pc + 1, 0, f.entered) || !push_frame(skip, 0, f.entered))
              return out_of_memory;
          } else if (!push_frame(skip, 0, f.entered)) {
            return out_of_memory;
          }
          continue;
        }
        default:
          if (assertion_holds(op, p) && !push_frame(pc + 1, 0, f.entered)) return out_of_memory;
          continue;
      }
    }
    return 0;
  }
};

}  // namespace vorlo::automaton

#endif
