// One anchored attempt of the backtracking matcher, reproduced in linear time
// by a Pike VM over the automaton read from the compiled code: given a start
// s, it gives what the matcher's attempt at s gives (match or not, the end,
// every capture group, and the inspected range lo/hi), in time
// O(span x pattern size x groups) and memory bounded by the pattern alone.
//
// Patterns: those of search_eligible (pike_search.h).
//
// Threads and priorities. The threads of one position are kept in the order
// the matcher tries the paths they stand for, and each position's closure is
// walked depth first, exactly as pike_search walks it (the depth of brackets
// entered at this position tells empty iterations apart; a state walked
// twice at one position keeps the walk of higher priority). A thread carries
// its groups: for each group the last value set and where its open bracket
// began. The walk keeps one working copy and undoes its changes on the way
// back (restore frames under the frames they guard), so that a thread's
// groups are copied only when it consumes a unit. A thread reaching the end
// of the pattern is a match: its groups are kept, the threads after it are
// dropped, the ones before it go on and may still match later with
// priority. The last match found is the matcher's.
//
// Groups as the matcher sets them: a group's value is set at its ket, at
// every iteration; a repeat guarded by a zero-repeat item that takes no
// iteration unsets the group it repeats (the group the caller's `reset_of`
// gives for that item), except where the item follows a copy of a counted
// group repeat that was just matched (it then continues that repeat).
//
// The inspected range. The matcher records the end of every character item
// it matches (a repeat's items only once its minimum is reached, then where
// its run ends), the match's end, and the character after a \b or \B and
// the one before it. It explores the paths of higher priority than the match
// in full and never one of lower priority. In the VM, the threads ahead of
// the match are those paths, followed until they die; a thread is counted
// at each position where it is active (not inside a multi-unit step) and
// past its repeat's minimum, which is where the matcher records it. Threads
// of lower priority only ever stand at positions up to the match's end,
// which the matcher records anyway; except for the unit before the start,
// which a \b at the start reads: that read counts only when the first \b
// walked at the start comes before the match's path in the walk's order,
// told by each thread's rank among the threads that leave the start.
//
// Covered by tests/unit/capture_vm.cc, the fuzz target fuzz_search and the
// conformance runners with the automaton on.
#ifndef VORLO_AUTOMATON_CAPTURE_VM_H
#define VORLO_AUTOMATON_CAPTURE_VM_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "automaton/items.h"
#include "automaton/state.h"
#include "format/code_walk.h"
#include "vorlo.h"

namespace vorlo::automaton {

// The states claimed at one position: those with both small numbers below 4
// (a count and a depth or wait; nearly all of them) are stamped in a table by
// code offset, the rest kept in a hash set. A code too long for the table,
// or a table that would take more than an eighth of what the pool has left,
// leaves it out.
class position_set {
 public:
  // Cleared for every call that sets a VM up: 128 KiB of stamps at most.
  static constexpr size_t max_table_units = 2048;

  void setup(pool& m, size_t units) {
    const size_t bytes = units * 16 * sizeof(uint32_t);
    const size_t room = m.limit > m.used ? m.limit - m.used : 0;
    if (units > max_table_units || bytes > room / 8 || !marks_.reserve(m, units * 16)) return;
    marks_.size = units * 16;
    for (size_t i = 0; i < marks_.size; i++) marks_.data[i] = 0;
    stamp_ = 0;
  }
  void next_generation() {
    if (++stamp_ == 0) {
      for (size_t i = 0; i < marks_.size; i++) marks_.data[i] = 0;
      stamp_ = 1;
    }
    others_.next_generation();
  }
  // True when the key was not yet in the set (it is now); false when it
  // was, or when memory ran out (failed() tells which).
  [[gnu::always_inline]] bool insert(pool& m, uint32_t pc, uint32_t a, uint32_t b) {
    const size_t i = static_cast<size_t>(pc) * 16 + a * 4 + b;
    if (a < 4 && b < 4 && i < marks_.size) {
      if (marks_.data[i] == stamp_) return false;
      marks_.data[i] = stamp_;
      return true;
    }
    return others_.insert(m, pc, a, b);
  }
  bool failed() const { return others_.failed(); }
  void free(pool& m) {
    marks_.free(m);
    others_.free(m);
  }

 private:
  pod_vector<uint32_t> marks_;
  uint32_t stamp_ = 0;
  state_index others_;
};

template <typename CU>
class capture_vm {
 public:
  static constexpr unsigned L = format::link_size<CU>;
  static constexpr unsigned I = format::count_size<CU>;

  // Set up by the caller.
  item_reader<CU> rd;  // rd.sc holds the subject and its character rules
  const CU* code = nullptr;
  const CU* start_offset_ptr = nullptr;  // where \G matches
  uint32_t options = 0;                  // NOTBOL, NOTEOL, NOTEMPTY(_ATSTART), ENDANCHORED
  uint32_t ncaps = 1;                    // group pairs, pair 0 unused
  pool mem;

  enum : int { found = 1, none = 0, out_of_memory = -1 };

  struct result {
    const CU* end = nullptr;
    const CU* lo = nullptr;  // leftmost inspected unit
    const CU* hi = nullptr;  // one past the rightmost
  };

  ~capture_vm() { release(); }

  void release() {
    cur_.free(mem);
    next_.free(mem);
    cur_caps_.free(mem);
    next_caps_.free(mem);
    work_.free(mem);
    best_.free(mem);
    stack_.free(mem);
    next_index_.free(mem);
    walked_.free(mem);
    rep_index_.free(mem);
    reps_.free(mem);
    notes_.free(mem);
    prepared_ = false;
  }

  // Reads what the walks ask of the code's items again and again: the groups
  // that the zero-repeat items unset when their repeat takes no iteration
  // (reset_of(z) gives the group for the item at z, 0 for none), and which
  // kets end a copy of a counted group repeat. Done once, before the first
  // attempt.
  template <typename ResetOf>
  int prepare(ResetOf&& reset_of) {
    size_t units = 0;
    for (const CU* q = code; *q != op_end;) {
      size_t n = format::item_length(q, rd.sc.utf);
      if (n == 0) return out_of_memory;  // not code this matcher runs
      q += n;
      units = static_cast<size_t>(q - code);
    }
    if (!rep_index_.reserve(mem, units) || !notes_.reserve(mem, units)) return out_of_memory;
    rep_index_.size = notes_.size = units;
    for (size_t i = 0; i < units; i++) rep_index_.data[i] = notes_.data[i] = 0;
    for (const CU* q = code; *q != op_end; q += format::item_length(q, rd.sc.utf)) {
      unsigned op = *q;
      if (is_zero(op)) notes_.data[q - code] = reset_of(q);
      if (op == op_ket && is_zero(q[1 + L]) && continues_copies(q - num(q + 1), q + 1 + L))
        notes_.data[q - code] = 1;
    }
    next_index_.setup(mem, units);
    walked_.setup(mem, units);
    nslots_ = 3 * static_cast<size_t>(ncaps);
    if (!work_.reserve(mem, nslots_) || !best_.reserve(mem, nslots_)) return out_of_memory;
    work_.size = best_.size = nslots_;
    prepared_ = true;
    return 0;
  }

  // The attempt at s: found (caps, 2 * ncaps entries, and out are set),
  // none, or out_of_memory.
  int attempt(const CU* s, size_t* caps, result& out) {
    if (!prepared_) return out_of_memory;
    const CU* const end = rd.sc.end;
    hi_ = s;
    start_ = s;
    matched_ = false;
    start_reads_before_ = false;
    before_rank_ = UINT32_MAX;
    winner_reads_before_ = false;
    cur_.size = 0;
    cur_caps_.size = 0;
    if (!cur_.push(mem, {static_cast<uint32_t>(code_offset(code)), 0, 0, 0}) ||
        !cur_caps_.reserve(mem, nslots_))
      return out_of_memory;
    for (size_t i = 0; i < nslots_; i++) cur_caps_.data[i] = VORLO_UNSET;
    cur_caps_.size = nslots_;
    const CU* p = s;
    for (;;) {
      if (step(p) < 0) return out_of_memory;
      swap_lists();
      if (cur_.size == 0 || p >= end) break;
      p++;
    }
    if (!matched_) return none;
    for (size_t i = 0; i < 2 * static_cast<size_t>(ncaps); i++) caps[i] = best_.data[i];
    if (match_end_ > hi_) hi_ = match_end_;
    out.end = match_end_;
    out.hi = hi_;
    out.lo = winner_reads_before_ ? rd.sc.previous(s) : s;
    return found;
  }

 private:
  struct vthread {
    uint32_t pc, count, wait;
    uint32_t rank;  // rank among the threads that left the start
  };
  struct frame {
    const CU* pc;
    size_t value;  // fk_restore: the slot's old value; fk_unset: the group
    // The count (fk_restore: the slot) in the low half, in the high half the
    // open brackets entered at this position (the innermost ones): one word,
    // written and read whole, which a load right after the store can take
    // from the store.
    uint64_t count_depth;
    uint8_t kind;
  };
  // fk_visit: walk the state; fk_consume: take the repeat at pc one item
  // further; fk_unset: unset a group, then walk the state; fk_restore: undo
  // a change of the working groups.
  static constexpr uint8_t fk_visit = 0, fk_consume = 1, fk_unset = 2, fk_restore = 3;

  pod_vector<vthread> cur_, next_;
  pod_vector<size_t> cur_caps_, next_caps_;  // nslots_ per thread, in list order
  pod_vector<size_t> work_, best_;
  pod_vector<frame> stack_;
  position_set next_index_;  // (pc, count, wait) of the next list's threads
  position_set walked_;      // (pc, count, depth) walked at this position
  pod_vector<uint32_t> rep_index_;  // by code offset: 1 + index into reps_, or 0
  pod_vector<repeat<CU>> reps_;
  repeat<CU> rep_spare_;
  // By code offset: for a zero-repeat item, the group its repeat unsets;
  // for a plain ket, 1 when the zero-repeat item after it guards the next
  // copy of its bracket (continues_copies, worked out once).
  pod_vector<uint32_t> notes_;
  size_t nslots_ = 0;
  bool prepared_ = false;

  const CU* start_ = nullptr;
  const CU* hi_ = nullptr;
  const CU* match_end_ = nullptr;
  bool matched_ = false;
  // The walk at the start has read the unit before it (a \b there), after
  // before_rank_ threads had left the start.
  bool start_reads_before_ = false;
  uint32_t before_rank_ = UINT32_MAX;
  bool winner_reads_before_ = false;
  uint32_t rank_ = 0;  // of the thread being walked

  size_t offset(const CU* p) const { return static_cast<size_t>(p - rd.sc.start); }
  size_t code_offset(const CU* pc) const { return static_cast<size_t>(pc - code); }
  size_t open_slot(uint32_t n) const { return 2 * static_cast<size_t>(ncaps) + n; }
  static uint32_t num(const CU* p) { return get_number(p); }

  static bool is_zero(unsigned op) {
    return op == op_zero_or_bracket || op == op_zero_or_bracket_lazy || op == op_skip_zero;
  }

  const repeat<CU>& decoded(const CU* pc) {
    const size_t off = code_offset(pc);
    if (off < rep_index_.size) {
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

  void swap_lists() {
    pod_vector<vthread> t = cur_;
    cur_ = next_;
    next_ = t;
    pod_vector<size_t> c = cur_caps_;
    cur_caps_ = next_caps_;
    next_caps_ = c;
  }

  // In line: the walk pushes a few frames for every state it walks.
  [[gnu::always_inline]] bool push_frame(const CU* pc, uint32_t count, uint32_t depth,
                                         uint8_t kind = fk_visit, size_t value = 0) {
    if (stack_.size == stack_.capacity && !stack_.reserve(mem, stack_.size + 1)) return false;
    stack_.data[stack_.size++] = {pc, value, count | static_cast<uint64_t>(depth) << 32, kind};
    return true;
  }
  // Sets a working slot, with the frame that undoes it once the frames
  // pushed after it are walked.
  bool set_slot(size_t slot, size_t v) {
    if (!push_frame(nullptr, static_cast<uint32_t>(slot), 0, fk_restore, work_.data[slot]))
      return false;
    work_.data[slot] = v;
    return true;
  }

  // A thread for the next position, with the groups in `groups`, unless one
  // of higher priority holds its state. False when memory ran out.
  bool emit(const CU* pc, uint32_t count, uint32_t wait, uint32_t rank, const size_t* groups) {
    uint32_t off = static_cast<uint32_t>(code_offset(pc));
    if (!next_index_.insert(mem, off, count, wait)) return !next_index_.failed();
    if (!next_caps_.reserve(mem, next_caps_.size + nslots_)) return false;
    std::memcpy(next_caps_.data + next_caps_.size, groups, nslots_ * sizeof(size_t));
    next_caps_.size += nslots_;
    return next_.push(mem, {off, count, wait, rank});
  }

  // The rank a thread leaving this position gets: its own at the start,
  // inherited after.
  uint32_t rank_here(const CU* p) const {
    return p == start_ ? static_cast<uint32_t>(next_.size) : rank_;
  }

  bool end_allowed(const CU* p) const {
    if (p == start_ && ((options & VORLO_NOTEMPTY) ||
                        ((options & VORLO_NOTEMPTY_ATSTART) && p == start_offset_ptr)))
      return false;
    if ((options & VORLO_ENDANCHORED) && p != rd.sc.end) return false;
    return true;
  }

  // Whether the zero-width item op holds at p; a \b or \B records what it
  // reads: the unit before p (when that lies before the start) and the one
  // at p.
  bool assertion_holds(unsigned op, const CU* p) {
    const subject_chars<CU>& sc = rd.sc;
    if (op == op_word_boundary || op == op_not_word_boundary) {
      if (p > sc.start && sc.previous(p) < start_ && !start_reads_before_) {
        start_reads_before_ = true;
        before_rank_ = static_cast<uint32_t>(next_.size);
      }
      if (p < sc.end) {
        uint32_t c;
        int n = sc.read(p, c);
        const CU* q = p + (n == 0 ? 1 : n);
        if (q > hi_) hi_ = q;
      }
    }
    return zero_width_holds(sc, op, p, start_offset_ptr, options);
  }

  // Whether the matcher records a thread standing at its position: past the
  // minimum of the repeat it stands in.
  bool recorded(const vthread& t) {
    const CU* pc = code + t.pc;
    if (!item_reader<CU>::is_consuming(*pc)) return true;
    return t.count >= decoded(pc).min;
  }

  // Runs the threads of cur_ at p into next_.
  int step(const CU* p) {
    next_.size = 0;
    next_caps_.size = 0;
    next_index_.next_generation();
    walked_.next_generation();
    for (size_t i = 0; i < cur_.size; i++) {
      const vthread t = cur_.data[i];
      const size_t* groups = cur_caps_.data + i * nslots_;
      if (t.wait > 0) {
        if (!emit(code + t.pc, t.count, t.wait - 1, t.rank, groups)) return out_of_memory;
        continue;
      }
      if (p > hi_ && recorded(t)) hi_ = p;
      std::memcpy(work_.data, groups, nslots_ * sizeof(size_t));
      rank_ = t.rank;
      stack_.size = 0;
      if (!push_frame(code + t.pc, t.count, 0)) return out_of_memory;
      bool cut = false;
      if (walk(p, cut) < 0) return out_of_memory;
      if (cut) {
        matched_ = true;
        match_end_ = p;
        std::memcpy(best_.data, work_.data, nslots_ * sizeof(size_t));
        winner_reads_before_ =
            start_reads_before_ && (p == start_ || t.rank >= before_rank_);
        break;
      }
    }
    return 0;
  }

  // The depth-first walk of one thread's closure at p; cut is set when it
  // reaches the end of the pattern (work_ then holds the match's groups).
  int walk(const CU* p, bool& cut) {
    const CU* const end = rd.sc.end;
    while (stack_.size > 0) {
      // Field by field: a copy of the whole frame would be read in wider
      // loads than the stores that just wrote it.
      const frame& top = stack_.data[--stack_.size];
      const CU* pc = top.pc;
      const size_t value = top.value;
      const uint64_t count_depth = top.count_depth;
      const uint8_t kind = top.kind;
      const uint32_t count = static_cast<uint32_t>(count_depth);
      const uint32_t depth = static_cast<uint32_t>(count_depth >> 32);
      if (kind == fk_restore) {
        work_.data[count] = value;
        continue;
      }
      if (kind == fk_consume) {
        if (p >= end) continue;
        const repeat<CU>& r = decoded(pc);
        const CU* q = rd.step(r.item, p);
        if (q == nullptr) continue;
        uint32_t c = count + 1;
        if (r.max == unbounded && c > r.min) c = r.min;
        if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), rank_here(p), work_.data))
          return out_of_memory;
        continue;
      }
      if (!walked_.insert(mem, static_cast<uint32_t>(code_offset(pc)), count, depth)) {
        if (walked_.failed()) return out_of_memory;
        continue;
      }
      if (kind == fk_unset) {
        const size_t g = value;
        if (g != 0 && g < ncaps && work_.data[2 * g] != VORLO_UNSET &&
            (!set_slot(2 * g, VORLO_UNSET) || !set_slot(2 * g + 1, VORLO_UNSET)))
          return out_of_memory;
      }
      unsigned op = *pc;
      if (item_reader<CU>::is_consuming(op)) {
        const repeat<CU>& r = decoded(pc);
        const bool more = count < r.max;
        const bool may_exit = count >= r.min;
        if (r.mode == rm_possessive) {
          // The run is taken whole: the repeat ends only where it cannot go on.
          const CU* q = more && p < end ? rd.step(r.item, p) : nullptr;
          if (q != nullptr) {
            uint32_t c = count + 1;
            if (r.max == unbounded && c > r.min) c = r.min;
            if (!emit(pc, c, static_cast<uint32_t>(q - p - 1), rank_here(p), work_.data))
              return out_of_memory;
          } else if (may_exit && !push_frame(r.next, 0, depth)) {
            return out_of_memory;
          }
          continue;
        }
        if (r.mode == rm_lazy) {
          if (more && !push_frame(pc, count, depth, fk_consume)) return out_of_memory;
          if (may_exit && !push_frame(r.next, 0, depth)) return out_of_memory;
          continue;
        }
        if (may_exit && !push_frame(r.next, 0, depth)) return out_of_memory;
        if (more && !push_frame(pc, count, depth, fk_consume)) return out_of_memory;
        continue;
      }
      switch (op) {
        case op_end:
          if (!end_allowed(p)) continue;
          cut = true;
          return 0;
        case op_bra:
        case op_capture:
        case op_bra_maybe_empty:
        case op_capture_maybe_empty: {
          if (is_capture_bracket(op)) {
            uint32_t n = num(pc + 1 + L);
            if (n < ncaps && !set_slot(open_slot(n), offset(p))) return out_of_memory;
          }
          const uint32_t inner = depth + 1;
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
          if (!push_frame(find_ket(pc), 0, depth)) return out_of_memory;
          continue;
        case op_ket:
        case op_ket_greedy:
        case op_ket_lazy: {
          const CU* bra = pc - num(pc + 1);
          if (is_capture_bracket(*bra)) {
            uint32_t n = num(bra + 1 + L);
            if (n < ncaps && (!set_slot(2 * n, work_.data[open_slot(n)]) ||
                              !set_slot(2 * n + 1, offset(p))))
              return out_of_memory;
          }
          const CU* after = pc + 1 + L;
          const bool empty = depth > 0;
          const uint32_t outer = empty ? depth - 1 : 0;
          if (op == op_ket) {
            if (notes_.data[code_offset(pc)] != 0) {
              // The next copy of a counted repeat: skipped after an empty
              // copy, else tried without unsetting the group.
              if (empty) {
                if (!push_frame(find_ket(after + 1) + 1 + L, 0, outer)) return out_of_memory;
              } else if (!zero_item(after, outer, false)) {
                return out_of_memory;
              }
              continue;
            }
            if (!push_frame(after, 0, outer)) return out_of_memory;
          } else if (empty) {
            if (!push_frame(after, 0, outer)) return out_of_memory;
          } else if (op == op_ket_greedy) {
            if (!push_frame(after, 0, outer) || !push_frame(bra, 0, outer))
              return out_of_memory;
          } else {
            if (!push_frame(bra, 0, outer) || !push_frame(after, 0, outer))
              return out_of_memory;
          }
          continue;
        }
        case op_zero_or_bracket:
        case op_zero_or_bracket_lazy:
        case op_skip_zero:
          if (!zero_item(pc, depth, true)) return out_of_memory;
          continue;
        default:
          if (assertion_holds(op, p) && !push_frame(pc + 1, 0, depth)) return out_of_memory;
          continue;
      }
    }
    return 0;
  }

  // The ways on from the zero-repeat item at z: into its bracket and past
  // it, in the item's order; the way past unsets the repeat's group when
  // the repeat starts here (`starts`).
  bool zero_item(const CU* z, uint32_t depth, bool starts) {
    const CU* skip = find_ket(z + 1) + 1 + L;
    const uint32_t g = starts ? notes_.data[code_offset(z)] : 0;
    const unsigned op = *z;
    if (op == op_zero_or_bracket)
      return push_frame(skip, 0, depth, fk_unset, g) && push_frame(z + 1, 0, depth);
    if (op == op_zero_or_bracket_lazy)
      return push_frame(z + 1, 0, depth) && push_frame(skip, 0, depth, fk_unset, g);
    return push_frame(skip, 0, depth, fk_unset, g);
  }
};

}  // namespace vorlo::automaton

#endif
