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
// exactly when its bracket was entered in the current position's closure.
// The brackets entered at this position are always the innermost open ones,
// so a walked state carries how many of them there are (its depth here): a
// ket closes an empty iteration exactly when that depth is not 0, and two
// ways to one code position with the same count and depth have the same
// future, which is what makes dropping the later one exact
// at this position.
//
// Two runs: find_start, unanchored from a position, gives the start of the
// leftmost-first match; run_anchored, from that start, gives its end and the
// furthest position the matcher's attempt would have inspected (the ends of
// everything tried before the match, which are the positions reached by the
// threads of higher priority). Both have a lazy-DFA form (find_start_cached,
// run_anchored_cached) for patterns whose steps depend on one unit at a
// time: the thread lists become cached DFA states, with each thread's start
// kept as the rank of its start among the list's distinct starts. Memory
// comes from a pool charged against the heap limit, the DFA's cache within a
// bound of its own; nothing grows with the subject, only with the pattern.
// The search object, cache included, may serve one call after another of
// the same pattern (begin_call): the DFA's states depend on the code alone,
// and a state is added to the cache whole or not at all.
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
bool search_eligible(const CU* code, bool utf, bool& word_boundaries,
                     bool* context_free = nullptr) {
  word_boundaries = false;
  if (context_free != nullptr) *context_free = true;
  auto needs_context = [&]() {
    if (context_free != nullptr) *context_free = false;
  };
  const CU* p = code;
  for (;;) {
    unsigned op = *p;
    switch (op) {
      case op_end:
        return true;
      case op_not_word_boundary:
      case op_word_boundary:
        word_boundaries = true;
        needs_context();
        break;
      case op_any_code_unit:
        if (utf) return false;  // a unit inside a character leaves the character grid
        break;
      case op_any_newline:
      case op_grapheme_cluster:
        needs_context();  // may read past the unit it stands at
        break;
      case op_start_of_subject:
      case op_start_of_match:
      case op_end_before_newline:
      case op_end_of_subject:
      case op_dollar:
      case op_dollar_multiline:
      case op_circumflex:
      case op_circumflex_multiline:
        needs_context();
        break;
      case op_type_star:
      case op_type_lazy_star:
      case op_type_plus:
      case op_type_lazy_plus:
      case op_type_query:
      case op_type_lazy_query:
      case op_type_upto:
      case op_type_lazy_upto:
      case op_type_exact:
      case op_type_poss_star:
      case op_type_poss_plus:
      case op_type_poss_query:
      case op_type_poss_upto: {
        unsigned off = (*p - op_type_star) % 13;
        unsigned t =
            p[1 + (off == 6 || off == 7 || off == 8 || off == 12 ? format::count_size<CU> : 0)];
        if (t == op_any_newline || t == op_grapheme_cluster) needs_context();
        break;
      }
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
  size_t held = 0;  // bytes of the limit taken by what holds this search

  enum : int { found = 1, none = 0, out_of_memory = -1 };

  ~pike_search() { release(); }

  // Starts a match call with this search, which may keep its memory (the
  // lazy DFA's cache above all) from earlier calls of the same pattern:
  // `limit` is what the call allows it, and a search holding more than that
  // starts afresh.
  void begin_call(size_t limit) {
    mem.limit = limit > held ? limit - held : 0;
    mem.limit_hit = false;
    if (mem.used > limit) release();
    resets_ = 0;
    thrashing_ = false;
    rd.cluster_memo = utf::cluster_memo<CU>{};
  }

  // Whether the lazy DFA was emptied so often, since clear_thrashed, that
  // the rest of a run was the simulation's.
  bool thrashed() const { return thrashed_; }
  void clear_thrashed() { thrashed_ = false; }

  // Gives back all memory; the next run takes it again.
  void release() {
    cur_.free(mem);
    next_.free(mem);
    stack_.free(mem);
    next_index_.free(mem);
    walked_.free(mem);
    free_cache();
    rep_index_.free(mem);
    reps_.free(mem);
    gstarts_.free(mem);
    gnext_.free(mem);
    scratch_.free(mem);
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

  // The same search as find_start (unanchored, every start up to the end)
  // through a lazy DFA: the ordered thread lists of the simulation, with the
  // start of each thread replaced by its rank among the distinct starts (a
  // group), are interned as DFA states as they occur, and a state's step on
  // one unit is worked out once and kept: the next state, where each group
  // of it comes from, and whether a group matched. The search then costs a
  // table look-up and a copy of the group starts per unit. Only for patterns
  // whose step on a unit depends on that unit alone (context_free of
  // search_eligible) and calls without not-empty or end-anchored rules;
  // units the table does not cover (beyond 255, or not ASCII in UTF mode)
  // are stepped by the simulation. The cache takes at most cache_limit
  // bytes of the pool: when full it is emptied, and when that keeps
  // happening the rest of the search is the simulation's.
  template <typename Candidate>
  int find_start_cached(const CU* from, Candidate&& candidate, size_t cache_limit,
                        const CU*& start) {
    const CU* const end = rd.sc.end;
    cache_limit_ = cache_limit;
    if (states_.size == 0 && !cache_reset()) return out_of_memory;
    if (!room_for_groups(max_groups_ + 1)) return out_of_memory;
    int32_t d = intern_empty(false);
    if (d < 0) return out_of_memory;
    bool matched = false;
    const CU* best = nullptr;
    const CU* p = from;
    for (;;) {
      const dstate* ds = &states_.data[d];
      if (ds->threads == 0) {
        if (matched) break;
        if (p > from) {
          const CU* q = candidate(p);
          if (q == nullptr) break;
          p = q;
        }
      } else if (matched && ds->groups == 1 && gstarts_.data[0] == best) {
        break;  // every later match has the same start
      }
      if (p >= end) break;
      if (!matched && !thrashing_) {
        // Known steps that find no match, with the tables in locals: the
        // loop most of a search runs in. The group starts of the current
        // state are a window of a buffer, so that a simple step moves the
        // window and stores one start instead of copying them all.
        const int64_t* const trans = trans_.data;
        const trec* const trecs = trecs_.data;
        const dstate* const states = states_.data;
        const uint32_t* const origins = origins_.data;
        const CU** base = gstarts_.data;
        const CU** other = gnext_.data;
        const CU** slide_end = base + (gstarts_.capacity - window_slack);
        const CU** other_end = other + (gnext_.capacity - window_slack);
        const CU** gs = base;
        const uint32_t lim = rd.sc.utf ? 0x80 : 256;
        const uint8_t* const cls = cls_;
        const unsigned shift = row_shift_;
        const CU* q = p;
        size_t row = static_cast<size_t>(d) << shift;
        while (q < end) {
          const uint32_t u = static_cast<uint32_t>(*q);
          if (u >= lim) break;
          const int64_t t = trans[row + cls[u]];
          if (t >= 0) {
            row = static_cast<uint32_t>(t);
            gs += (t >> simple_drop_shift) & simple_drop_mask;
            gs[(t >> simple_keep_shift) & simple_keep_mask] = q;
            q++;
            if (gs > slide_end) {
              const uint32_t n = states[row >> shift].groups;
              std::memmove(static_cast<void*>(base), gs, n * sizeof(const CU*));
              gs = base;
            }
            continue;
          }
          if (t == unknown) break;
          const trec& tr = trecs[record_of(t)];
          if (tr.match >= 0) break;
          for (uint32_t j = 0; j < tr.groups; j++) {
            const uint32_t o = origins[tr.origin + j];
            other[j] = o == new_group ? q : gs[o];
          }
          const CU** x = base;
          base = other;
          other = x;
          x = slide_end;
          slide_end = other_end;
          other_end = x;
          gs = base;
          row = static_cast<size_t>(tr.next) << shift;
          q++;
          if (states[tr.next].threads == 0) break;  // on to the next candidate
        }
        if (base != gstarts_.data) {
          pod_vector<const CU*> tmp = gstarts_;
          gstarts_ = gnext_;
          gnext_ = tmp;
        }
        d = static_cast<int32_t>(row >> shift);
        if (gs != base)
          std::memmove(static_cast<void*>(base), gs, states[d].groups * sizeof(const CU*));
        if (q != p) {
          p = q;
          continue;
        }
      }
      const uint32_t u = static_cast<uint32_t>(*p);
      if (u < 256 && (!rd.sc.utf || u < 0x80) && !thrashing_) {
        int64_t t = trans_.data[(static_cast<size_t>(d) << row_shift_) + cls_[u]];
        if (t == unknown) {
          const int b = build_transition(d, p, t);
          if (b == -2) return out_of_memory;
          if (b == -1) {
            // The cache was full and has been emptied: rebuild from here.
            d = restore_state(matched);
            if (d < 0) return out_of_memory;
            continue;
          }
        }
        if (t >= 0) {
          const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(t) >> row_shift_);
          const uint32_t drop = static_cast<uint32_t>(t >> simple_drop_shift) & simple_drop_mask;
          const uint32_t keep = static_cast<uint32_t>(t >> simple_keep_shift) & simple_keep_mask;
          for (uint32_t j = 0; j < keep; j++) gnext_.data[j] = gstarts_.data[drop + j];
          if (states_.data[next].groups > keep) gnext_.data[keep] = p;
          pod_vector<const CU*> tmp = gstarts_;
          gstarts_ = gnext_;
          gnext_ = tmp;
          d = next;
          p++;
          continue;
        }
        const trec& tr = trecs_.data[record_of(t)];
        const uint32_t here = states_.data[d].groups;  // building may have moved the states
        if (tr.match >= 0) {
          matched = true;
          best = tr.match == static_cast<int32_t>(here) ? p : gstarts_.data[tr.match];
        }
        const uint32_t ng = tr.groups;
        for (uint32_t j = 0; j < ng; j++) {
          const uint32_t o = origins_.data[tr.origin + j];
          gnext_.data[j] = o == new_group ? p : gstarts_.data[o];
        }
        pod_vector<const CU*> tmp = gstarts_;
        gstarts_ = gnext_;
        gnext_ = tmp;
        d = tr.next;
        p++;
        continue;
      }
      // The simulation's step, then back to a state.
      if (!materialize(d, !matched, p)) return out_of_memory;
      int rc = step_position(p, matched, best, nullptr);
      if (rc < 0) return rc;
      swap_lists();
      d = dematerialize(matched);
      if (d < 0) return out_of_memory;
      p++;
    }
    const dstate& ds = states_.data[d];
    if (p >= end &&
        !(matched && (ds.threads == 0 || (ds.groups == 1 && gstarts_.data[0] == best)))) {
      // The end of the subject: its closure, by the simulation.
      if (!materialize(d, !matched, p)) return out_of_memory;
      int rc = step_position(p, matched, best, nullptr);
      if (rc < 0) return rc;
    }
    if (!matched) return none;
    start = best;
    return found;
  }

  // run_anchored through the lazy DFA of find_start_cached (whose cache it
  // shares), under the same conditions: one start, so no new ones are taken
  // (the states are those after a match), and a step whose state holds an
  // active thread inspects its position.
  int run_anchored_cached(const CU* s, size_t cache_limit, const CU*& match_end, const CU*& hi) {
    const CU* const end = rd.sc.end;
    cache_limit_ = cache_limit;
    if (states_.size == 0 && !cache_reset()) return out_of_memory;
    if (!room_for_groups(max_groups_ + 1)) return out_of_memory;
    hi_ = s;
    bool matched = false;
    const CU* best = nullptr;
    const CU* e = nullptr;
    scratch_.size = 0;
    if (!scratch_.reserve(mem, 4)) return out_of_memory;
    uint32_t w[4] = {static_cast<uint32_t>(code_offset(code)), 0, 0, 0};
    std::memcpy(scratch_.data, w, sizeof w);
    scratch_.size = 4;
    int32_t d = intern(1, true);
    if (d < 0) return out_of_memory;
    gstarts_.data[0] = s;
    const CU* p = s;
    for (;;) {
      if (states_.data[d].threads == 0) break;
      if (p >= end) break;
      if (!thrashing_) {
        // Known steps, with the tables in locals.
        const int64_t* const trans = trans_.data;
        const trec* const trecs = trecs_.data;
        const dstate* const states = states_.data;
        const uint32_t lim = rd.sc.utf ? 0x80 : 256;
        const uint8_t* const cls = cls_;
        const unsigned shift = row_shift_;
        const CU* q = p;
        const CU* h = hi_;
        int32_t x = d;
        size_t row = static_cast<size_t>(x) << shift;
        while (q < end) {
          const uint32_t u = static_cast<uint32_t>(*q);
          if (u >= lim) break;
          const int64_t t = trans[row + cls[u]];
          if (t == unknown) break;
          if (states[row >> shift].active) h = q;
          if (t >= 0) {
            // One group, the start: a simple step keeps it.
            row = static_cast<uint32_t>(t);
            q++;
            continue;
          }
          const trec& tr = trecs[record_of(t)];
          if (tr.match >= 0) {
            matched = true;
            e = q;
          }
          x = tr.next;
          row = static_cast<size_t>(x) << shift;
          q++;
          if (states[x].threads == 0) break;
        }
        x = static_cast<int32_t>(row >> shift);
        if (h > hi_) hi_ = h;
        if (q != p) {
          d = x;
          p = q;
          continue;
        }
      }
      if (states_.data[d].active && p > hi_) hi_ = p;
      const uint32_t u = static_cast<uint32_t>(*p);
      if (u < 256 && (!rd.sc.utf || u < 0x80) && !thrashing_) {
        int64_t t = trans_.data[(static_cast<size_t>(d) << row_shift_) + cls_[u]];
        if (t == unknown) {
          const int b = build_transition(d, p, t);
          if (b == -2) return out_of_memory;
          if (b == -1) {
            d = restore_state(true);
            if (d < 0) return out_of_memory;
            continue;
          }
        }
        if (t >= 0) {
          d = static_cast<int32_t>(static_cast<uint32_t>(t) >> row_shift_);
        } else {
          const trec& tr = trecs_.data[record_of(t)];
          if (tr.match >= 0) {
            matched = true;
            e = p;
          }
          d = tr.next;
        }
        gstarts_.data[0] = s;
        p++;
        continue;
      }
      if (!materialize(d, false, p)) return out_of_memory;
      const CU* me = nullptr;
      bool m = false;
      int rc = step_position(p, m, best, &me);
      if (rc < 0) return rc;
      if (m) {
        matched = true;
        e = me;
      }
      swap_lists();
      d = dematerialize(true);
      if (d < 0) return out_of_memory;
      gstarts_.data[0] = s;
      p++;
    }
    if (p >= end && states_.data[d].threads > 0) {
      if (!materialize(d, false, p)) return out_of_memory;
      const CU* me = nullptr;
      bool m = false;
      int rc = step_position(p, m, best, &me);
      if (rc < 0) return rc;
      if (m) {
        matched = true;
        e = me;
      }
    }
    if (!matched) return none;
    match_end = e;
    hi = e > hi_ ? e : hi_;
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
    uint32_t depth;  // open brackets entered at this position (the innermost ones)
    uint8_t kind;    // fk_visit, or fk_consume: take the repeat at pc one item further
  };
  static constexpr uint8_t fk_visit = 0, fk_consume = 1;

  // The lazy DFA of find_start_cached.
  struct dstate {
    uint32_t key;      // first word of its threads in keys_ (4 words a thread)
    uint32_t threads;  // number of threads
    uint32_t groups;   // number of distinct starts
    uint32_t hash;
    bool matched;  // a match was found: no new start is taken
    bool active;   // a thread the matcher records stands at the position (recorded)
  };
  struct trec {
    int32_t next;
    int32_t match;    // the group that matched (groups of the state: a new start), or -1
    uint32_t origin;  // first entry in origins_: for each group of next, its group here
    uint32_t groups;  // of next
  };
  // The units of the table in classes: two units that every consuming item
  // of the pattern takes or refuses alike step every state alike, and share
  // a column of trans_. They depend on the code alone.
  uint8_t cls_[256] = {};
  uint32_t ncls_ = 0;       // 0: not worked out yet
  unsigned row_shift_ = 0;  // a state's row: the classes, up to a power of two

  void work_out_classes() {
    const uint32_t lim = rd.sc.utf ? 0x80 : 256;
    CU unit[2] = {};  // a subject of one unit (the second is never read)
    item_reader<CU> one;
    one.sc = rd.sc;
    one.sc.start = unit;
    one.sc.end = unit + 1;
    uint32_t n = 1;
    for (uint32_t u = 0; u < 256; u++) cls_[u] = 0;
    for (const CU* q = code; *q != op_end;) {
      if (item_reader<CU>::is_consuming(*q)) {
        repeat<CU> r;
        if (rd.decode_repeat(q, r)) {
          // Each class splits by whether the item takes its units.
          int16_t split[2 * 256];
          for (int16_t& x : split) x = -1;
          uint32_t m = 0;
          for (uint32_t u = 0; u < lim; u++) {
            unit[0] = static_cast<CU>(u);
            const unsigned key = 2u * cls_[u] + (one.step(r.item, unit) != nullptr ? 1 : 0);
            if (split[key] < 0) split[key] = static_cast<int16_t>(m++);
            cls_[u] = static_cast<uint8_t>(split[key]);
          }
          n = m;
        }
      }
      size_t len = format::item_length(q, rd.sc.utf);
      if (len == 0) break;
      q += len;
    }
    ncls_ = n;
    row_shift_ = 0;
    while ((1u << row_shift_) < n) row_shift_++;
  }

  // In origins_: the group of the start taken at this step.
  static constexpr uint32_t new_group = UINT32_MAX;
  // Entries of trans_: not yet known (-1), a record in trecs_ (-2 less its
  // index), or a simple step to state next (0 and up): one that finds no
  // match, leaves a thread alive, and whose groups are those of this state
  // from `drop` on, `keep` of them, then perhaps the start taken at this
  // step. Its word holds the row of next in the low 32 bits, then drop and
  // keep; the search loop follows a simple step with one look-up, a move of
  // its window of starts, and one store (of the new start, or past the live
  // ones where there is none).
  static constexpr int64_t unknown = -1;
  static constexpr unsigned simple_drop_shift = 32, simple_keep_shift = 36;
  static constexpr uint32_t simple_drop_mask = 15, simple_keep_mask = 63;
  static size_t record_of(int64_t t) { return static_cast<size_t>(-2 - t); }
  // Room past the live starts the window needs: a store beyond them and the
  // largest move, with some more so that it slides for a while.
  static constexpr size_t window_slack = 128;
  pod_vector<dstate> states_;
  pod_vector<uint32_t> keys_;
  pod_vector<int32_t> buckets_;
  pod_vector<int64_t> trans_;
  pod_vector<trec> trecs_;
  pod_vector<uint32_t> origins_;
  pod_vector<const CU*> gstarts_, gnext_;
  pod_vector<uint32_t> scratch_;
  size_t cache_limit_ = 0, cache_base_ = 0;
  unsigned resets_ = 0;
  bool thrashing_ = false;
  bool thrashed_ = false;
  uint32_t max_groups_ = 0;  // the most groups of a state in the cache

  // Room for the group starts of a state of n groups, keeping those there.
  bool room_for_groups(uint32_t n) {
    gstarts_.size = gstarts_.capacity;
    gnext_.size = gnext_.capacity;
    return gstarts_.reserve(mem, n + 2 * window_slack) && gnext_.reserve(mem, n + 2 * window_slack);
  }
  static constexpr unsigned max_resets = 8;

  void free_cache() {
    states_.free(mem);
    keys_.free(mem);
    buckets_.free(mem);
    trans_.free(mem);
    trecs_.free(mem);
    origins_.free(mem);
  }

  bool cache_reset() {
    free_cache();
    max_groups_ = 0;
    if (ncls_ == 0) work_out_classes();
    cache_base_ = mem.used;
    if (!buckets_.reserve(mem, 1024)) return false;
    buckets_.size = 1024;
    for (size_t i = 0; i < buckets_.size; i++) buckets_.data[i] = -1;
    return true;
  }

  bool cache_full() const { return mem.used - cache_base_ > cache_limit_; }

  static uint32_t hash_words(const uint32_t* w, size_t n, bool matched) {
    uint64_t h = matched ? 0x9E3779B97F4A7C15ull : 0xC2B2AE3D27D4EB4Full;
    for (size_t i = 0; i < n; i++) h = (h ^ w[i]) * 0x100000001B3ull;
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  // The state of the threads in scratch_ (4 words each: pc, count, wait,
  // group), interned; -1 when memory ran out.
  int32_t intern(uint32_t groups, bool matched) {
    const uint32_t n = static_cast<uint32_t>(scratch_.size / 4);
    const uint32_t h = hash_words(scratch_.data, scratch_.size, matched);
    size_t mask = buckets_.size - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      int32_t id = buckets_.data[i];
      if (id < 0) break;
      const dstate& o = states_.data[id];
      if (o.hash == h && o.threads == n && o.matched == matched &&
          (n == 0 || std::memcmp(keys_.data + o.key, scratch_.data, scratch_.size * 4) == 0))
        return id;
    }
    if ((states_.size + 1) * 2 > buckets_.size) {
      pod_vector<int32_t> nb;
      if (!nb.reserve(mem, buckets_.size * 2)) return -1;
      nb.size = buckets_.size * 2;
      for (size_t i = 0; i < nb.size; i++) nb.data[i] = -1;
      size_t m2 = nb.size - 1;
      for (size_t k = 0; k < states_.size; k++) {
        size_t i = states_.data[k].hash & m2;
        while (nb.data[i] >= 0) i = (i + 1) & m2;
        nb.data[i] = static_cast<int32_t>(k);
      }
      buckets_.free(mem);
      buckets_ = nb;
      mask = buckets_.size - 1;
    }
    const int32_t id = static_cast<int32_t>(states_.size);
    if (groups > max_groups_) {
      if (!room_for_groups(groups + 1)) return -1;
      max_groups_ = groups;
    }
    bool active = false;
    for (uint32_t k = 0; k < n && !active; k++)
      active =
          scratch_.data[4 * k + 2] == 0 && recorded(scratch_.data[4 * k], scratch_.data[4 * k + 1]);
    dstate ds{static_cast<uint32_t>(keys_.size), n, groups, h, matched, active};
    // All room first: a state is added whole or not at all, since the cache
    // outlives a call that runs out of memory.
    if (!keys_.reserve(mem, keys_.size + scratch_.size) ||
        !states_.reserve(mem, states_.size + 1) ||
        !trans_.reserve(mem, (states_.size + 1) << row_shift_))
      return -1;
    if (n > 0) std::memcpy(keys_.data + keys_.size, scratch_.data, scratch_.size * 4);
    keys_.size += scratch_.size;
    states_.data[states_.size++] = ds;
    const size_t row = size_t{1} << row_shift_;
    for (size_t i = 0; i < row; i++) trans_.data[trans_.size + i] = unknown;
    trans_.size += row;
    size_t i = h & mask;
    while (buckets_.data[i] >= 0) i = (i + 1) & mask;
    buckets_.data[i] = id;
    return id;
  }

  int32_t intern_empty(bool matched) {
    scratch_.size = 0;
    return intern(0, matched);
  }

  // Threads of next_ (starts are group ranks or positions) into scratch_,
  // with groups renumbered in order; origin receives the old rank of each.
  bool take_next(uint32_t& groups, pod_vector<uint32_t>* origin_out) {
    scratch_.size = 0;
    if (!scratch_.reserve(mem, next_.size * 4)) return false;
    groups = 0;
    size_t last = SIZE_MAX;
    for (size_t i = 0; i < next_.size; i++) {
      const thread& t = next_.data[i];
      if (t.start != last) {
        if (origin_out != nullptr && !origin_out->push(mem, static_cast<uint32_t>(t.start)))
          return false;
        last = t.start;
        groups++;
      }
      uint32_t w[4] = {t.pc, t.count, t.wait, groups - 1};
      std::memcpy(scratch_.data + scratch_.size, w, sizeof w);
      scratch_.size += 4;
    }
    return true;
  }

  // The transition of state d on the unit at p, into entry and its place in
  // trans_: 0, or -1 when the cache was full (it has been emptied), -2 when
  // memory ran out.
  int build_transition(int32_t d, const CU* p, int64_t& entry) {
    if (cache_full()) {
      if (++resets_ > max_resets) thrashing_ = thrashed_ = true;
      // Keep the current threads: they are the state to go on from.
      if (!materialize(d, false, p)) return -2;
      pod_vector<thread> keep = cur_;
      cur_ = pod_vector<thread>{};
      free_cache();
      cur_.free(mem);
      cur_ = keep;
      if (!cache_reset()) return -2;
      return -1;
    }
    const dstate ds = states_.data[d];
    const uint32_t g = ds.groups;
    cur_.size = 0;
    for (uint32_t i = 0; i < ds.threads; i++) {
      const uint32_t* w = keys_.data + ds.key + 4 * i;
      if (!cur_.push(mem, {w[0], w[1], w[2], w[3]})) return -2;
    }
    if (!ds.matched && !cur_.push(mem, {static_cast<uint32_t>(code_offset(code)), 0, 0, g}))
      return -2;
    next_.size = 0;
    next_index_.next_generation();
    walked_.next_generation();
    int32_t match = -1;
    for (size_t i = 0; i < cur_.size; i++) {
      const thread t = cur_.data[i];
      if (t.wait > 0) {
        if (!emit(code + t.pc, t.count, t.wait - 1, t.start)) return -2;
        continue;
      }
      stack_.size = 0;
      if (!push_frame(code + t.pc, t.count, 0)) return -2;
      bool cut = false;
      if (walk(p, t.start, cut) < 0) return -2;
      if (cut) {
        match = static_cast<int32_t>(t.start);
        break;
      }
    }
    trec tr{0, match, static_cast<uint32_t>(origins_.size), 0};
    uint32_t groups = 0;
    if (!take_next(groups, &origins_)) return -2;
    int32_t next = intern(groups, ds.matched || match >= 0);
    if (next < 0) return -2;
    tr.next = next;
    tr.groups = groups;
    for (uint32_t j = 0; j < groups; j++) {
      uint32_t& o = origins_.data[tr.origin + j];
      if (o == g) o = new_group;
    }
    int64_t id;
    if (!(tr.match < 0 && states_.data[next].threads > 0 && simple_step(tr, g, id))) {
      if (!trecs_.push(mem, tr)) return -2;
      id = -2 - static_cast<int64_t>(trecs_.size - 1);
    }
    trans_.data[(static_cast<size_t>(d) << row_shift_) + cls_[static_cast<uint32_t>(*p)]] = id;
    entry = id;
    return 0;
  }

  // Whether the step tr from a state of g groups is simple (see unknown),
  // and its word.
  bool simple_step(const trec& tr, uint32_t g, int64_t& word) const {
    const uint32_t* o = origins_.data + tr.origin;
    uint32_t keep = tr.groups;
    if (keep > 0 && o[keep - 1] == new_group) keep--;
    const uint32_t drop = keep > 0 ? o[0] : g;
    for (uint32_t j = 0; j < keep; j++)
      if (o[j] != drop + j) return false;
    const size_t row = static_cast<size_t>(tr.next) << row_shift_;
    if (keep > simple_keep_mask - 1 || drop > simple_drop_mask || row > UINT32_MAX) return false;
    word = static_cast<int64_t>(row) | static_cast<int64_t>(drop) << simple_drop_shift |
           static_cast<int64_t>(keep) << simple_keep_shift;
    return true;
  }

  // cur_ from state d with the real starts, plus a new start at p when
  // asked (and p is a character start).
  bool materialize(int32_t d, bool new_start, const CU* p) {
    const dstate& ds = states_.data[d];
    cur_.size = 0;
    for (uint32_t i = 0; i < ds.threads; i++) {
      const uint32_t* w = keys_.data + ds.key + 4 * i;
      if (!cur_.push(mem, {w[0], w[1], w[2], offset(gstarts_.data[w[3]])})) return false;
    }
    if (new_start && starts_here(p) &&
        !cur_.push(mem, {static_cast<uint32_t>(code_offset(code)), 0, 0, offset(p)}))
      return false;
    return true;
  }

  // The state of the threads in cur_ (after swap_lists, the step's result),
  // with gstarts_ set from their starts.
  int32_t dematerialize(bool matched) {
    pod_vector<thread> t = next_;
    next_ = cur_;
    uint32_t groups = 0;
    scratch_.size = 0;
    bool ok = take_next(groups, nullptr);
    next_ = t;
    if (!ok || !room_for_groups(groups + 1)) return -1;
    size_t last = SIZE_MAX;
    uint32_t k = 0;
    for (size_t i = 0; i < cur_.size; i++) {
      if (cur_.data[i].start != last) {
        last = cur_.data[i].start;
        gstarts_.data[k++] = rd.sc.start + last;
      }
    }
    return intern(groups, matched);
  }

  // After the cache was emptied: the state of the threads kept in cur_.
  int32_t restore_state(bool matched) { return dematerialize(matched); }

  pod_vector<thread> cur_, next_;
  pod_vector<frame> stack_;
  state_index next_index_;  // threads of the next lists
  state_index walked_;      // states walked at this position
  const CU* hi_ = nullptr;

  size_t offset(const CU* p) const { return static_cast<size_t>(p - rd.sc.start); }
  size_t code_offset(const CU* pc) const { return static_cast<size_t>(pc - code); }
  static uint32_t num(const CU* p) { return get_number(p); }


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

  void swap_lists() {
    pod_vector<thread> t = cur_;
    cur_ = next_;
    next_ = t;
  }

  bool push_frame(const CU* pc, uint32_t count, uint32_t depth, uint8_t kind = fk_visit) {
    return stack_.push(mem, {pc, count, depth, kind});
  }

  // The repeat at pc, decoded once per search: an index by code offset into
  // the decoded ones (one word per code unit, taken on the first use), or
  // decoded again each time when that memory is not there.
  pod_vector<uint32_t> rep_index_;
  pod_vector<repeat<CU>> reps_;
  repeat<CU> rep_spare_;
  bool rep_index_off_ = false;

  // Whether the matcher records the position of a thread at (pc, count) in
  // the inspected range: not inside its repeat's minimum, whose items it
  // records only once they are all there.
  bool recorded(uint32_t pc, uint32_t count) {
    const CU* at = code + pc;
    return !item_reader<CU>::is_consuming(*at) || count >= decoded(at).min;
  }

  const repeat<CU>& decoded(const CU* pc) {
    if (rep_index_.size == 0 && !rep_index_off_) {
      size_t units = 0;
      for (const CU* q = code; *q != op_end; q += format::item_length(q, rd.sc.utf))
        units = static_cast<size_t>(q - code) + 1;
      if (rep_index_.reserve(mem, units)) {
        rep_index_.size = units;
        for (size_t i = 0; i < units; i++) rep_index_.data[i] = 0;
      } else {
        rep_index_off_ = true;
      }
    }
    const size_t off = code_offset(pc);
    if (!rep_index_off_ && off < rep_index_.size) {
      uint32_t k = rep_index_.data[off];
      if (k != 0) return reps_.data[k - 1];
      repeat<CU> r;
      rd.decode_repeat(pc, r);
      if (reps_.push(mem, r)) {
        rep_index_.data[off] = static_cast<uint32_t>(reps_.size);
        return reps_.data[reps_.size - 1];
      }
    }
    rd.decode_repeat(pc, rep_spare_);
    return rep_spare_;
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
    return zero_width_holds(rd.sc, op, p, start_offset_ptr, options);
  }

  // Runs the threads of cur_ at position p into next_. A match found here
  // drops every thread of lower priority; `match_end` (anchored runs)
  // receives its end.
  int step_position(const CU* p, bool& matched, const CU*& best, const CU** match_end) {
    next_.size = 0;
    next_index_.next_generation();
    walked_.next_generation();
    for (size_t i = 0; i < cur_.size; i++) {
      const thread t = cur_.data[i];
      if (t.wait > 0) {
        if (!emit(code + t.pc, t.count, t.wait - 1, t.start)) return out_of_memory;
        continue;
      }
      if (match_end != nullptr && p > hi_ && recorded(t.pc, t.count)) hi_ = p;
      stack_.size = 0;
      if (!push_frame(code + t.pc, t.count, 0)) return out_of_memory;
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
        const repeat<CU>& r = decoded(pc);
        const CU* q = rd.step(r.item, p);
        if (q == nullptr) continue;
        uint32_t c = f.count + 1;
        if (r.max == unbounded && c > r.min) c = r.min;
        if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), start)) return out_of_memory;
        continue;
      }
      if (!walked_.insert(mem, static_cast<uint32_t>(code_offset(pc)), f.count, f.depth)) {
        if (walked_.failed()) return out_of_memory;
        continue;
      }
      unsigned op = *pc;
      if (item_reader<CU>::is_consuming(op)) {
        const repeat<CU>& r = decoded(pc);
        const bool more = f.count < r.max;
        const bool may_exit = f.count >= r.min;
        if (r.mode == rm_possessive) {
          // The run is taken whole: the repeat ends only where it cannot go on.
          const CU* q = more && p < end ? rd.step(r.item, p) : nullptr;
          if (q != nullptr) {
            uint32_t c = f.count + 1;
            if (r.max == unbounded && c > r.min) c = r.min;
            if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), start)) return out_of_memory;
          } else if (may_exit && !push_frame(r.next, 0, f.depth)) {
            return out_of_memory;
          }
          continue;
        }
        if (r.mode == rm_lazy) {
          if (more && !push_frame(pc, f.count, f.depth, fk_consume)) return out_of_memory;
          if (may_exit && !push_frame(r.next, 0, f.depth)) return out_of_memory;
          continue;
        }
        if (may_exit && !push_frame(r.next, 0, f.depth)) return out_of_memory;
        if (more && !push_frame(pc, f.count, f.depth, fk_consume)) return out_of_memory;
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
          const uint32_t inner = f.depth + 1;
          // The alternatives, the first on top.
          size_t first = stack_.size;
          if (!push_frame(bracket_body(pc), 0, inner)) return out_of_memory;
          for (const CU* a = pc + num(pc + 1); *a == op_alt; a += num(a + 1))
            if (!push_frame(a + 1 + L, 0, inner)) return out_of_memory;
          for (size_t i = first, j = stack_.size - 1; i < j; i++, j--) {
            frame t = stack_.data[i];
            stack_.data[i] = stack_.data[j];
            stack_.data[j] = t;
          }
          continue;
        }
        case op_alt:
          if (!push_frame(find_ket(pc), 0, f.depth)) return out_of_memory;
          continue;
        case op_ket:
        case op_ket_greedy:
        case op_ket_lazy: {
          const CU* bra = pc - num(pc + 1);
          const CU* after = pc + 1 + L;
          const bool empty = f.depth > 0;
          const uint32_t outer = empty ? f.depth - 1 : 0;
          if (op == op_ket) {
            unsigned z = *after;
            if (empty &&
                (z == op_zero_or_bracket || z == op_zero_or_bracket_lazy || z == op_skip_zero) &&
                continues_copies(bra, after))
              after = find_ket(after + 1) + 1 + L;
            if (!push_frame(after, 0, outer)) return out_of_memory;
          } else if (empty) {
            if (!push_frame(after, 0, outer)) return out_of_memory;
          } else if (op == op_ket_greedy) {
            if (!push_frame(after, 0, outer) || !push_frame(bra, 0, outer)) return out_of_memory;
          } else {
            if (!push_frame(bra, 0, outer) || !push_frame(after, 0, outer)) return out_of_memory;
          }
          continue;
        }
        case op_zero_or_bracket:
        case op_zero_or_bracket_lazy:
        case op_skip_zero: {
          const CU* skip = find_ket(pc + 1) + 1 + L;
          if (op == op_zero_or_bracket) {
            if (!push_frame(skip, 0, f.depth) || !push_frame(pc + 1, 0, f.depth))
              return out_of_memory;
          } else if (op == op_zero_or_bracket_lazy) {
            if (!push_frame(pc + 1, 0, f.depth) || !push_frame(skip, 0, f.depth))
              return out_of_memory;
          } else if (!push_frame(skip, 0, f.depth)) {
            return out_of_memory;
          }
          continue;
        }
        default:
          if (assertion_holds(op, p) && !push_frame(pc + 1, 0, f.depth)) return out_of_memory;
          continue;
      }
    }
    return 0;
  }
};

}  // namespace vorlo::automaton

#endif
