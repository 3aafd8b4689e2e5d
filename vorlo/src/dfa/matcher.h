// The DFA matcher's engine: runs (state sets scanned over the subject), the
// stack of nested runs, and the matcher that drives them. Its items' steps
// are in matcher_steps.h; dfa_match.cc is the entry point. The essay on how
// it works heads dfa_match.cc.
//
// Included only by matcher_steps.h.
#ifndef VORLO_DFA_MATCHER_H
#define VORLO_DFA_MATCHER_H

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "automaton/items.h"
#include "automaton/state.h"
#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "format/code_walk.h"

namespace vorlo::dfa {

using namespace vorlo::automaton;
using namespace vorlo::format;

// The workspace holds the restart record: a header of restart_header words
// (state count, marker, pattern identity) and two words per saved state. A
// workspace smaller than this cannot hold the header and a handful of
// states, so it is refused at once rather than when a partial match needs it.
inline constexpr size_t restart_header = 3;
inline constexpr size_t min_workspace_words = 20;
inline constexpr int32_t restart_marker = 0x44464152;  // "DFAR"

// Nested-run answers remembered across runs (they depend only on the item and
// the position): a direct-mapped table, and only answers this short, so that
// the memory stays bounded by these numbers.
inline constexpr size_t memo_slots = 256;
inline constexpr size_t memo_max_ends = 64;

// Recursions nested deeper than this fail with -46. Each nested run holds
// state sets the size of the pattern, so this bounds the memory a recursion
// can take by the pattern, not by the subject's nesting.
inline constexpr size_t max_recursion_runs = 1000;

inline constexpr size_t none = SIZE_MAX;

// Alternatives of one bracket put in order on the stack; any beyond these
// are taken after them.
inline constexpr size_t max_pushed_alternatives = 64;

enum run_kind : uint8_t {
  rk_top,      // the search: all starts, ends at op_end
  rk_test,     // a lookahead: does the root bracket match here at all?
  rk_behind,   // one lookbehind alternative: does it end exactly at `target`?
  rk_longest,  // the longest end of the root bracket (atomic, possessive)
  rk_ends,     // all ends of the root bracket (script run)
  rk_recurse   // all ends of a called group
};

// One sub-match answer kept for the position it was asked at.
struct answer {
  uint32_t key;    // code offset of the item that asked
  uint32_t first;  // ends in answer_ends
  uint32_t count;
};

template <typename CU>
struct run {
  uint8_t kind = rk_top;
  const CU* root = nullptr;    // the bracket whose ends this run reports
  const CU* target = nullptr;  // rk_behind: where the alternative must end
  const CU* entry = nullptr;   // where its one thread began, or null: the root's alternatives
  uint32_t key = 0;            // offset of the item in the parent that asked
  size_t match_start = 0;      // for the parent's thread: its match start
  const CU* pos = nullptr;
  const CU* begin = nullptr;  // where this run started
  pod_vector<thread> cur, next, stack;
  state_index seen_now, seen_next;
  size_t seed = 0;
  bool started_here = false;
  bool done = false;
  bool hit_end = false;  // a thread ran into the end of the subject (partial matching)
  pod_vector<const CU*> ends;
  pod_vector<answer> answers;
  pod_vector<const CU*> answer_ends;

  void reset() {
    cur.size = next.size = stack.size = ends.size = answers.size = answer_ends.size = 0;
    seen_now.next_generation();
    seen_next.next_generation();
    seed = 0;
    started_here = false;
    done = false;
    hit_end = false;
  }
  void free(pool& m) {
    cur.free(m);
    next.free(m);
    stack.free(m);
    ends.free(m);
    answers.free(m);
    answer_ends.free(m);
    seen_now.free(m);
    seen_next.free(m);
  }
};

// What a handler asks of the engine when it needs a nested run.
template <typename CU>
struct request {
  uint8_t kind;
  const CU* root;
  const CU* entry;  // null: all alternatives of root
  const CU* at;
  const CU* target;
  uint32_t key;
};

enum step_result : int { sr_ok = 0, sr_nested = 1 };

template <typename CU>
class matcher {
 public:
  static constexpr unsigned L = format::link_size<CU>;
  static constexpr unsigned I = format::count_size<CU>;

  const compiled_header* h = nullptr;
  const CU* code = nullptr;
  size_t code_units = 0;
  item_reader<CU> rd;
  const CU* start_offset_ptr = nullptr;
  uint32_t options = 0;
  bool partial = false, partial_hard = false, shortest = false;
  bool anchored = false;
  bool end_possessed = false;
  bool has_callouts = false;
  // What the study knows of a match's first unit: one unit (or its other
  // case), or a map of them; starts elsewhere are not begun, and where no
  // thread is alive the scan goes straight to the next possible start.
  bool first_set = false;
  CU first_a = 0, first_b = 0;
  const uint8_t* start_map = nullptr;
  const CU* last_start = nullptr;
  bool crlf_skip = false;
  uint64_t match_limit = 0, match_count = 0;
  uint32_t depth_limit = 0;
  typename api<CU>::match_context* mc = nullptr;
  pool mem;

  // Top-level outcome.
  size_t best_start = none;
  size_t keep_ends = 1;   // pairs the caller can be shown
  size_t ends_total = 0;  // ends of best_start found
  const CU* last_end = nullptr;
  size_t partial_start = none;
  pod_vector<state> partial_states;
  bool restarting = false;
  pod_vector<thread> restart_seeds;

  ~matcher() {
    for (size_t i = 0; i < runs_.size; i++) runs_[i].free(mem);
    runs_.free(mem);
    for (size_t i = 0; i < memo_.size; i++) memo_[i].ends.free(mem);
    memo_.free(mem);
    partial_states.free(mem);
    restart_seeds.free(mem);
  }

  int execute();
  run<CU>& top() { return runs_[0]; }

 private:
  pod_vector<run<CU>> runs_;
  size_t depth_ = 0;
  // The answers of nested runs, by what was asked (not kept for a pattern
  // with callouts while a callout function is set: a callout inside the run
  // must see every run).
  struct memo_entry {
    bool used;
    uint8_t kind;
    const CU* root;
    const CU* entry;
    const CU* at;
    const CU* target;
    pod_vector<const CU*> ends;
  };
  pod_vector<memo_entry> memo_;
  bool memo_on() const {
    return !partial && (!has_callouts || mc == nullptr || mc->callout == nullptr);
  }
  memo_entry* memo_slot(const request<CU>& q) {
    if (memo_.size == 0) {
      if (!memo_.reserve(mem, memo_slots)) return nullptr;
      std::memset(static_cast<void*>(memo_.data), 0, memo_slots * sizeof(memo_entry));
      memo_.size = memo_slots;
    }
    uint64_t h = static_cast<uint64_t>(q.at - rd.sc.start) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(q.root - code) * 0xC2B2AE3D27D4EB4Full ^
                 static_cast<uint64_t>(q.entry != nullptr ? q.entry - code : 0) * 31 ^ q.kind;
    return &memo_[static_cast<size_t>(h ^ (h >> 32)) % memo_slots];
  }
  static bool memo_holds(const memo_entry& e, const request<CU>& q) {
    return e.used && e.kind == q.kind && e.root == q.root && e.entry == q.entry && e.at == q.at &&
           e.target == q.target;
  }

  request<CU> req_{};
  size_t last_callout_start_ = none;

  static uint32_t num(const CU* p) { return get_number(p); }
  uint32_t off(const CU* p) const { return static_cast<uint32_t>(p - code); }

  int memory_error() const { return mem.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY; }

  static bool is_ket(unsigned op) {
    return op == op_ket || op == op_ket_greedy || op == op_ket_lazy || op == op_ket_possessive;
  }
  static bool is_capture(unsigned op) {
    return op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
           op == op_capture_possessive_maybe_empty;
  }
  static const CU* body_of(const CU* bra) { return bra + 1 + L + (is_capture(*bra) ? I : 0); }
  static const CU* find_ket(const CU* bra) {
    const CU* p = bra + num(bra + 1);
    while (*p == op_alt) p += num(p + 1);
    return p;
  }
  static const CU* after_bracket(const CU* bra) { return find_ket(bra) + 1 + L; }
  // Whether nothing but the ends of brackets lies between p and the end of
  // the pattern.
  static bool ends_pattern(const CU* p) {
    for (;;) {
      if (*p == op_ket) {
        p += 1 + L;
      } else if (*p == op_alt) {
        while (*p == op_alt) p += num(p + 1);
      } else {
        return *p == op_end;
      }
    }
  }
  static const CU* bracket_of(const CU* p) {
    while (*p == op_alt) p += num(p + 1);
    return p - num(p + 1);
  }

  bool add_now(run<CU>& r, const CU* pc, uint32_t count, size_t start) {
    if (!r.seen_now.insert(mem, off(pc), count, 0)) return !r.seen_now.failed();
    return r.stack.push(mem, thread{off(pc), count, 0, start});
  }
  bool add_next(run<CU>& r, const CU* pc, uint32_t count, uint32_t wait, size_t start) {
    if (!r.seen_next.insert(mem, off(pc), count, wait)) return !r.seen_next.failed();
    return r.next.push(mem, thread{off(pc), count, wait, start});
  }
  // Goes on at pc from position e (at or after the current one).
  bool continue_at(run<CU>& r, const CU* pc, uint32_t count, size_t start, const CU* e) {
    if (e == r.pos) return add_now(r, pc, count, start);
    return add_next(r, pc, count, static_cast<uint32_t>(e - r.pos - 1), start);
  }

  const answer* find_answer(const run<CU>& r, const CU* pc) const {
    uint32_t k = off(pc);
    for (size_t i = 0; i < r.answers.size; i++)
      if (r.answers[i].key == k) return &r.answers[i];
    return nullptr;
  }
  int ask(uint8_t kind, const CU* root, const CU* entry, const CU* at, const CU* target,
          const CU* key) {
    req_ = {kind, root, entry, at, target, off(key)};
    return sr_nested;
  }

  bool start_allowed(const CU* p) const;
  bool could_start(const CU* p) const;
  const CU* next_start_after(const CU* p) const;
  int record_end(run<CU>& r, const thread& t);
  bool note_partial(run<CU>& r, const thread& t, const CU* at = nullptr);
  bool note_nested_partial(run<CU>& r, const thread& asker);
  int callout(const CU* pc, const run<CU>& r, const thread& t);
  int assertion(run<CU>& r, const thread& t, const CU* a, bool& holds);
  int handle(run<CU>& r, const thread& t);
  int enter_alternatives(run<CU>& r, const thread& t, const CU* pc);
  int consume(run<CU>& r, const thread& t, const CU* pc);
  int advance(run<CU>& r);
  int open_run(const request<CU>& q, size_t match_start);
};

template <typename CU>
bool matcher<CU>::could_start(const CU* p) const {
  if (!first_set && start_map == nullptr) return true;
  if (p >= rd.sc.end) return false;
  if (first_set) return *p == first_a || *p == first_b;
  uint32_t v = *p > 255 ? 255 : static_cast<uint32_t>(*p);
  return (start_map[v / 8] >> (v % 8)) & 1;
}

// The next position after p where a match could start, or null.
template <typename CU>
const CU* matcher<CU>::next_start_after(const CU* p) const {
  const CU* const stop = last_start < rd.sc.end ? last_start + 1 : rd.sc.end;
  if (first_set) {
    const CU* q = match::find_unit_pair(p + 1, stop, first_a, first_b);
    return q < stop ? q : nullptr;
  }
  for (const CU* q = p + 1; q < stop; q++)
    if (could_start(q)) return q;
  return nullptr;
}

template <typename CU>
bool matcher<CU>::start_allowed(const CU* p) const {
  if (restarting) return false;
  if (!could_start(p)) return false;
  if (anchored) return p == start_offset_ptr;
  if (p > last_start) return false;
  if (rd.sc.utf && p < rd.sc.end) {
    if constexpr (sizeof(CU) == 1) {
      if ((*p & 0xC0) == 0x80) return false;
    } else if constexpr (sizeof(CU) == 2) {
      if (*p >= 0xDC00 && *p <= 0xDFFF) return false;
    }
  }
  if (crlf_skip && p > start_offset_ptr && p < rd.sc.end && *p == '\n' && p[-1] == '\r')
    return false;
  return true;
}

template <typename CU>
int matcher<CU>::record_end(run<CU>& r, const thread& t) {
  const CU* p = r.pos;
  switch (r.kind) {
    case rk_top: {
      const CU* s = rd.sc.start + t.start;
      if ((options & VORLO_ENDANCHORED) && p != rd.sc.end) return sr_ok;
      if (p == s && ((options & VORLO_NOTEMPTY) ||
                     ((options & VORLO_NOTEMPTY_ATSTART) && s == start_offset_ptr)))
        return sr_ok;
      if (best_start == none || t.start < best_start) {
        best_start = t.start;
        r.ends.size = 0;
        ends_total = 0;
        last_end = nullptr;
      }
      if (t.start != best_start || last_end == p) return sr_ok;
      if (shortest && ends_total > 0) return sr_ok;
      // Only the longest keep_ends ends can be reported: they are kept in a
      // ring, so that a start with an end at every position does not take
      // memory in proportion to the subject.
      last_end = p;
      if (r.ends.size < keep_ends) {
        if (!r.ends.push(mem, p)) return memory_error();
      } else {
        r.ends[ends_total % keep_ends] = p;
      }
      ends_total++;
      return sr_ok;
    }
    case rk_longest:
      r.ends.size = 0;
      return r.ends.push(mem, p) ? sr_ok : memory_error();
    case rk_test:
      r.done = true;
      return r.ends.push(mem, p) ? sr_ok : memory_error();
    case rk_behind:
      if (p != r.target) return sr_ok;
      r.done = true;
      return r.ends.push(mem, p) ? sr_ok : memory_error();
    default:
      if (r.ends.size > 0 && r.ends.back() == p) return sr_ok;
      return r.ends.push(mem, p) ? sr_ok : memory_error();
  }
}

// A thread of the top-level scan ran into the end of the subject where a
// longer subject could have let it go on.
template <typename CU>
bool matcher<CU>::note_partial(run<CU>& r, const thread& t, const CU* at) {
  if (at == nullptr) at = r.pos;
  if (!partial || at < rd.sc.end) return true;
  if (rd.sc.start + t.start >= at && !restarting) return true;
  if (r.kind != rk_top) {
    // Inside a nested run: the thread that asked for it is the candidate
    // (note_nested_partial), once the run is over.
    r.hit_end = true;
    return true;
  }
  if (partial_start == none || t.start < partial_start) {
    partial_start = t.start;
    partial_states.size = 0;
  }
  if (t.start != partial_start) return true;
  for (size_t i = 0; i < partial_states.size; i++)
    if (partial_states[i].pc == t.pc && partial_states[i].count == t.count) return true;
  return partial_states.push(mem, state{t.pc, t.count});
}

// A nested run ran into the end of the subject: the thread that asked for
// it could go on in a longer subject. Its state cannot be taken up again by
// a restart, which begins at the top level; a partial match found only so
// keeps no states (a restart from it gives -42).
template <typename CU>
bool matcher<CU>::note_nested_partial(run<CU>& r, const thread& asker) {
  if (r.kind != rk_top) {
    r.hit_end = true;
    return true;
  }
  if (partial_start == none || asker.start < partial_start) {
    partial_start = asker.start;
    partial_states.size = 0;
  }
  return true;
}

template <typename CU>
int matcher<CU>::callout(const CU* pc, const run<CU>& r, const thread& t) {
  if (mc == nullptr || mc->callout == nullptr) return 0;
  typename api<CU>::callout_block cb;
  std::memset(static_cast<void*>(&cb), 0, sizeof cb);
  size_t no_groups[2] = {VORLO_UNSET, VORLO_UNSET};
  cb.version = callout_block_version;
  cb.cb_pattern_offset = num(pc + 1);
  cb.cb_item_length = num(pc + 1 + L);
  if (*pc == op_callout) {
    cb.cb_number = pc[1 + 2 * L];
  } else {
    uint32_t total = num(pc + 1 + 2 * L);
    cb.cb_string_offset = num(pc + 1 + 3 * L);
    cb.cb_string = pc + 1 + 4 * L + 1;
    cb.cb_string_length = total - (1 + 4 * L + 1) - 1;
  }
  // No captures are known: the group limit is 1 and no group was closed.
  cb.cb_group_limit = 1;
  cb.cb_last_group = 0;
  cb.cb_offsets = no_groups;
  cb.cb_mark = nullptr;
  cb.cb_subject = rd.sc.start;
  cb.cb_subject_length = static_cast<size_t>(rd.sc.end - rd.sc.start);
  cb.cb_match_start = t.start;
  cb.cb_position = static_cast<size_t>(r.pos - rd.sc.start);
  if (last_callout_start_ == none || t.start > last_callout_start_) {
    cb.cb_flags = callout_flag_start_match;
    last_callout_start_ = t.start;
  }
  return mc->callout(&cb, mc->callout_data);
}

}  // namespace vorlo::dfa

#endif
