// vorlo_dfa_match: every match at the leftmost start, by one scan of the
// subject that keeps the set of active automaton states (automaton/).
//
// How it works. A run simulates the code from one or more starts. At each
// subject position it holds threads (automaton/state.h): the states reached
// there, each with the start of its match. Empty transitions (brackets,
// alternatives, anchors, callouts) are followed depth first, thread by thread,
// inside the position; consuming items put their successors in the next
// position's set. Both sets are de-duplicated by state, and because threads
// are taken in order of their start, a state keeps the leftmost start that
// reached it: a later start in the same state has the same future and could
// only give a match that loses to it. New starts join after all older threads
// of the position. Once some start has a match, threads of later starts are
// dropped and no new ones begin; the run goes on until the threads of that
// start and of earlier ones are gone. Ends of the best start are collected in
// subject order, so they come out sorted and unique, and are reported longest
// first.
//
// Worked example: /a|ab|abc/ on "xabd". At 0 the start-0 thread fails on 'x';
// at 1 a start-1 thread expands into three alternatives, all of which take
// 'a'; at 2 the first has reached the end (match 1..2), the other two take
// 'b'; at 3 the second ends (1..3) and the third fails on 'd'. Result 2:
// (1,3) and (1,2).
//
// Items that need more than one position's view are nested runs, kept on an
// explicit stack (never the C++ stack): an assertion runs its body from the
// current position (a lookbehind each alternative from its fixed length back)
// and asks only whether it matches; an atomic group, a possessive group
// repeat's iteration, a script run and a recursion run their bracket and hand
// back its ends. The parent thread that asked is taken up again with the
// answer, which is kept per position for other threads that ask the same.
//
// The rules where this matcher and the backtracking one part (no captures to
// choose between, so none needs backtracking state):
//   - an atomic group, and each iteration of a possessive group repeat, goes
//     on from the longest match of its body (the backtracking matcher takes
//     the first in its order of trying); iterations of a possessive group
//     repeat stop at the first that matches nothing or only the empty string;
//   - a possessive single-item repeat takes the whole run of the item, as it
//     does there (one item a position, leaving only where the item fails);
//   - a nested run that runs into the end of the subject makes the thread
//     that asked for it a partial match, but a restart cannot take up such a
//     state: a partial match found only so keeps none (a restart gives -42);
//   - (*ACCEPT), back references, conditions on groups or recursion, \K,
//     backtracking verbs and marks, and \C in UTF-8/16 are refused (-43,
//     -44) before matching.
//
// Cost: each position costs at most the pattern's states, and the state sets
// are bounded by the pattern, so a scan is linear in the subject. Only the
// longest ends the caller's pairs can show are kept. A nested run scans from
// its own position, so an assertion or a recursion whose body can reach far
// ahead costs that far at each position it is asked at, and a recursion hands
// back every end of its group, each of which becomes a thread: such patterns
// can cost more than linear time, within the limits below.
//
// Limits: each thread alive at a position, each new start and each nested
// run is one step against the match limit (the empty transitions a thread follows inside a position are bounded
// by the pattern); nested runs
// deeper than the depth limit fail with the depth limit error, and
// recursions nested more than max_recursion_runs deep (or that come back to
// the same group at the same position, which would never end) with -46; all
// memory is charged against the heap limit. The caller's workspace keeps the
// state of a partial match for a restart.
//
// Covered by tests/unit/dfa_match.cc and tests/scripts/dfa_*.
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "automaton/items.h"
#include "automaton/state.h"
#include "format/code_walk.h"
#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo::dfa {

namespace {

using namespace vorlo::automaton;
using namespace vorlo::format;

constexpr uint32_t allowed_options =
    VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NOTEMPTY |
    VORLO_NOTEMPTY_ATSTART | VORLO_NO_UTF_CHECK | VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD |
    VORLO_DFA_RESTART | VORLO_DFA_SHORTEST | VORLO_NO_JIT | VORLO_COPY_MATCHED_SUBJECT;

// The workspace holds the restart record: a header of restart_header words
// (state count, marker, pattern identity) and two words per saved state. A
// workspace smaller than this cannot hold the header and a handful of
// states, so it is refused at once rather than when a partial match needs it.
constexpr size_t restart_header = 3;
constexpr size_t min_workspace_words = 20;
constexpr int32_t restart_marker = 0x44464152;  // "DFAR"

// Nested-run answers remembered across runs (they depend only on the item and
// the position): a direct-mapped table, and only answers this short, so that
// the memory stays bounded by these numbers.
constexpr size_t memo_slots = 256;
constexpr size_t memo_max_ends = 64;

// Recursions nested deeper than this fail with -46. Each nested run holds
// state sets the size of the pattern, so this bounds the memory a recursion
// can take by the pattern, not by the subject's nesting.
constexpr size_t max_recursion_runs = 1000;

constexpr size_t none = SIZE_MAX;

// Alternatives of one bracket put in order on the stack; any beyond these
// are taken after them.
constexpr size_t max_pushed_alternatives = 64;

enum run_kind : uint8_t {
  rk_top,     // the search: all starts, ends at op_end
  rk_test,    // a lookahead: does the root bracket match here at all?
  rk_behind,  // one lookbehind alternative: does it end exactly at `target`?
  rk_longest,  // the longest end of the root bracket (atomic, possessive)
  rk_ends,    // all ends of the root bracket (script run)
  rk_recurse  // all ends of a called group
};

// One sub-match answer kept for the position it was asked at.
struct answer {
  uint32_t key;     // code offset of the item that asked
  uint32_t first;   // ends in answer_ends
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
  const CU* begin = nullptr;   // where this run started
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
  size_t keep_ends = 1;      // pairs the caller can be shown
  size_t ends_total = 0;     // ends of best_start found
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

// Whether the assertion bracket at a holds at the run's position (its body
// matching, before negation). sr_nested when a nested run must answer first.
template <typename CU>
int matcher<CU>::assertion(run<CU>& r, const thread& t, const CU* a, bool& holds) {
  (void)t;
  unsigned op = *a;
  holds = false;
  if (op == op_assert_ahead || op == op_assert_ahead_not || op == op_assert_ahead_nonatomic) {
    const answer* an = find_answer(r, a);
    if (an == nullptr) return ask(rk_test, a, nullptr, r.pos, nullptr, a);
    holds = an->count > 0;
    return sr_ok;
  }
  // A lookbehind: each alternative starts with its fixed length.
  for (const CU* alt = a;; alt += num(alt + 1)) {
    const CU* rev = alt + 1 + L;
    if (*rev == op_lookbehind_length) {
      uint32_t n = num(rev + 1);
      const CU* q = r.pos;
      bool room = true;
      for (uint32_t k = 0; k < n; k++) {
        if (q <= rd.sc.start) {
          room = false;
          break;
        }
        q = rd.sc.utf ? utf::previous(rd.sc.start, q) : q - 1;
      }
      if (room) {
        const answer* an = find_answer(r, rev);
        if (an == nullptr) return ask(rk_behind, a, rev + 1 + L, q, r.pos, rev);
        if (an->count > 0) {
          holds = true;
          return sr_ok;
        }
      }
    }
    if (*(alt + num(alt + 1)) != op_alt) break;
  }
  return sr_ok;
}

template <typename CU>
int matcher<CU>::consume(run<CU>& r, const thread& t, const CU* pc) {
  repeat<CU> rp;
  if (!rd.decode_repeat(pc, rp)) return VORLO_ERROR_INTERNAL;
  const CU* p = r.pos;
  const CU* const end = rd.sc.end;
  // A repeat that auto-possession made possessive because it ends the
  // pattern is greedy: every end of its run is a match end.
  if (rp.mode == rm_possessive && end_possessed && r.kind == rk_top && ends_pattern(rp.next))
    rp.mode = rm_greedy;
  if (rp.mode == rm_possessive) {
    // The whole run, one item a position: the thread leaves the repeat only
    // where the item does not match (or the maximum is reached), so that
    // threads of different starts meet in the same states and the cost stays
    // linear.
    const CU* e = t.count < rp.max && p < end ? rd.step(rp.it, p) : nullptr;
    if (e == nullptr) {
      if (p >= end && t.count < rp.max && !note_partial(r, t)) return memory_error();
      if (t.count < rp.min) return sr_ok;
      return add_now(r, rp.next, 0, t.start) ? sr_ok : memory_error();
    }
    uint32_t c = t.count + 1;
    if (rp.max == unbounded && c > rp.min) c = rp.min;
    if (rd.open_at_end(rp.it, p, e) && !note_partial(r, thread{t.pc, c, 0, t.start}))
      return memory_error();
    return add_next(r, pc, c, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok
                                                                        : memory_error();
  }
  if (t.count >= rp.min && !add_now(r, rp.next, 0, t.start)) return memory_error();
  if (t.count >= rp.max) return sr_ok;
  if (p >= end) return note_partial(r, t) ? sr_ok : memory_error();
  const CU* e = rd.step(rp.it, p);
  if (e == nullptr) return sr_ok;
  uint32_t c = t.count + 1;
  if (rp.max == unbounded && c > rp.min) c = rp.min;
  if (rp.min == 1 && rp.max == 1) {
    // A single item: its state after it is the next item's.
    if (rd.open_at_end(rp.it, p, e) && !note_partial(r, thread{off(rp.next), 0, 0, t.start}))
      return memory_error();
    return add_next(r, rp.next, 0, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok
                                                                            : memory_error();
  }
  if (rd.open_at_end(rp.it, p, e) && !note_partial(r, thread{t.pc, c, 0, t.start}))
    return memory_error();
  return add_next(r, pc, c, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok : memory_error();
}

// The alternatives of the bracket at pc, pushed last to first, so that they
// (and their callouts) are taken in their order. Kept out of handle(), whose
// frame would otherwise carry the array.
template <typename CU>
[[gnu::noinline]] int matcher<CU>::enter_alternatives(run<CU>& r, const thread& t, const CU* pc) {
  if (*(pc + num(pc + 1)) != op_alt) return add_now(r, body_of(pc), 0, t.start) ? sr_ok
                                                                                : memory_error();
  const CU* alts[max_pushed_alternatives];
  size_t n = 0;
  alts[n++] = body_of(pc);
  for (const CU* a = pc + num(pc + 1); *a == op_alt; a += num(a + 1)) {
    if (n == max_pushed_alternatives) {
      if (!add_now(r, a + 1 + L, 0, t.start)) return memory_error();
    } else {
      alts[n++] = a + 1 + L;
    }
  }
  while (n > 0)
    if (!add_now(r, alts[--n], 0, t.start)) return memory_error();
  return sr_ok;
}

template <typename CU>
int matcher<CU>::handle(run<CU>& r, const thread& t) {
  const CU* pc = code + t.pc;
  const CU* p = r.pos;
  const CU* const end = rd.sc.end;
  const subject_chars<CU>& sc = rd.sc;
  unsigned op = *pc;
  if (r.kind != rk_top && (op == op_alt || is_ket(op)) && bracket_of(pc) == r.root)
    return record_end(r, t);
  auto now = [&](const CU* q, uint32_t count = 0) {
    return add_now(r, q, count, t.start) ? sr_ok : memory_error();
  };
  switch (op) {
    case op_end:
      return record_end(r, t);

    case op_bra:
    case op_capture:
    case op_bra_maybe_empty:
    case op_capture_maybe_empty:
      return enter_alternatives(r, t, pc);

    case op_alt:
      return now(find_ket(bracket_of(pc)));

    case op_ket:
    case op_ket_possessive:
      return now(pc + 1 + L);
    // The choice taken first by the backtracking matcher is pushed last.
    case op_ket_greedy:
      if (!add_now(r, pc + 1 + L, 0, t.start)) return memory_error();
      return now(pc - num(pc + 1));
    case op_ket_lazy:
      if (!add_now(r, pc - num(pc + 1), 0, t.start)) return memory_error();
      return now(pc + 1 + L);

    case op_zero_or_bracket:
      if (!add_now(r, after_bracket(pc + 1), 0, t.start)) return memory_error();
      return now(pc + 1);
    case op_zero_or_bracket_lazy:
      if (!add_now(r, pc + 1, 0, t.start)) return memory_error();
      return now(after_bracket(pc + 1));
    case op_zero_or_bracket_possessive:
      // The possessive repeat after it may take no iteration at all.
      if (*(pc + 1) == op_bra_possessive || *(pc + 1) == op_capture_possessive ||
          *(pc + 1) == op_bra_possessive_maybe_empty ||
          *(pc + 1) == op_capture_possessive_maybe_empty)
        return now(pc + 1, 1);
      if (!add_now(r, pc + 1, 0, t.start)) return memory_error();
      return now(after_bracket(pc + 1));
    case op_skip_zero:
      return now(after_bracket(pc + 1));

    case op_bra_possessive:
    case op_capture_possessive:
    case op_bra_possessive_maybe_empty:
    case op_capture_possessive_maybe_empty: {
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_longest, pc, nullptr, p, nullptr, pc);
      if (an->count == 0) return t.count == 0 ? sr_ok : now(after_bracket(pc));
      const CU* e = r.answer_ends[an->first + an->count - 1];
      if (e == p) return now(after_bracket(pc));
      return continue_at(r, pc, 1, t.start, e) ? sr_ok : memory_error();
    }

    case op_atomic: {
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_longest, pc, nullptr, p, nullptr, pc);
      if (an->count == 0) return sr_ok;
      const CU* e = r.answer_ends[an->first + an->count - 1];
      return continue_at(r, find_ket(pc), 0, t.start, e) ? sr_ok : memory_error();
    }

    case op_script_run: {
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_ends, pc, nullptr, p, nullptr, pc);
      const CU* ket = find_ket(pc);
      for (uint32_t i = 0; i < an->count; i++) {
        const CU* e = r.answer_ends[an->first + i];
        if (rd.script_run(p, e) && !continue_at(r, ket, 0, t.start, e)) return memory_error();
      }
      return sr_ok;
    }

    case op_recurse: {
      const CU* g = code + num(pc + 1);
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_recurse, g, nullptr, p, nullptr, pc);
      for (uint32_t i = 0; i < an->count; i++)
        if (!continue_at(r, pc + 1 + L, 0, t.start, r.answer_ends[an->first + i]))
          return memory_error();
      return sr_ok;
    }

    case op_assert_ahead:
    case op_assert_ahead_not:
    case op_assert_behind:
    case op_assert_behind_not:
    case op_assert_ahead_nonatomic:
    case op_assert_behind_nonatomic: {
      bool holds;
      int rc = assertion(r, t, pc, holds);
      if (rc != sr_ok) return rc;
      bool negative = op == op_assert_ahead_not || op == op_assert_behind_not;
      if (holds == negative) return sr_ok;
      return now(find_ket(pc) + 1 + L);
    }

    case op_conditional:
    case op_conditional_maybe_empty: {
      const CU* c = pc + 1 + L;
      const CU* first_alt = pc + num(pc + 1);
      const CU* no = *first_alt == op_alt ? first_alt + 1 + L : first_alt;
      if (*c == op_callout || *c == op_callout_string) {
        // Callouts before the condition (automatic ones among them) run
        // once; the thread then stands at the condition with count 1, so
        // that waiting for its assertion does not run them again.
        if (t.count == 0) {
          for (const CU* q = c; *q == op_callout || *q == op_callout_string;
               q += format::item_length(q, sc.utf)) {
            int rc = callout(q, r, t);
            if (rc < 0) return rc;
            if (rc > 0) return sr_ok;
          }
          return now(pc, 1);
        }
        while (*c == op_callout || *c == op_callout_string) c += format::item_length(c, sc.utf);
      }
      switch (*c) {
        case op_cond_true:
          return now(c + 1);
        case op_cond_false:
        case op_define:
          return now(no);
        case op_assert_ahead:
        case op_assert_ahead_not:
        case op_assert_behind:
        case op_assert_behind_not:
        case op_assert_ahead_nonatomic:
        case op_assert_behind_nonatomic: {
          bool holds;
          int rc = assertion(r, t, c, holds);
          if (rc != sr_ok) return rc;
          bool negative = *c == op_assert_ahead_not || *c == op_assert_behind_not;
          return now(holds != negative ? find_ket(c) + 1 + L : no);
        }
        default:
          return VORLO_ERROR_DFA_UCOND;
      }
    }

    case op_callout:
    case op_callout_string: {
      int rc = callout(pc, r, t);
      if (rc < 0) return rc;
      if (rc > 0) return sr_ok;
      return now(pc + format::item_length(pc, sc.utf));
    }

    case op_fail:
      return sr_ok;
    case op_lookbehind_length:
      return now(pc + 1 + L);

    case op_start_of_subject:
      return p == sc.start ? now(pc + 1) : sr_ok;
    case op_start_of_match:
      return p == start_offset_ptr ? now(pc + 1) : sr_ok;
    case op_word_boundary:
    case op_not_word_boundary: {
      bool at_boundary = sc.word_before(p) != sc.word_at(p);
      return at_boundary == (op == op_word_boundary) ? now(pc + 1) : sr_ok;
    }
    case op_circumflex:
      return p == sc.start && !(options & VORLO_NOTBOL) ? now(pc + 1) : sr_ok;
    case op_circumflex_multiline:
      if (p == sc.start) return !(options & VORLO_NOTBOL) ? now(pc + 1) : sr_ok;
      return p < end && sc.newline_before(p) ? now(pc + 1) : sr_ok;
    case op_end_of_subject:
      if (p < end) return sr_ok;
      if (!note_partial(r, t)) return memory_error();
      return now(pc + 1);
    case op_dollar:
    case op_end_before_newline:
      if (op == op_dollar && (options & VORLO_NOTEOL)) return sr_ok;
      if (p < end) {
        int n = sc.newline_at(p);
        return n != 0 && p + n == end ? now(pc + 1) : sr_ok;
      }
      if (!note_partial(r, t)) return memory_error();
      return now(pc + 1);
    case op_dollar_multiline:
      if (p < end) return sc.newline_at(p) != 0 ? now(pc + 1) : sr_ok;
      if (options & VORLO_NOTEOL) return sr_ok;
      if (!note_partial(r, t)) return memory_error();
      return now(pc + 1);

    default:
      if (item_reader<CU>::is_consuming(op)) return consume(r, t, pc);
      return VORLO_ERROR_DFA_UITEM;
  }
}

// Runs r until it is finished (sr_ok with r.done) or needs a nested run
// (sr_nested, the request in req_).
template <typename CU>
int matcher<CU>::advance(run<CU>& r) {
  for (;;) {
    while (r.stack.size > 0) {
      thread t = r.stack[--r.stack.size];
      if (r.kind == rk_top && best_start != none &&
          (t.start > best_start || (shortest && t.start == best_start && ends_total > 0)))
        continue;
      int rc = handle(r, t);
      if (rc == sr_nested) {
        // Taken up again once the answer is in.
        return r.stack.push(mem, t) ? sr_nested : memory_error();
      }
      if (rc < 0) return rc;
      if (r.done) return sr_ok;
    }
    if (r.seed < r.cur.size) {
      thread t = r.cur[r.seed++];
      if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
      if (r.kind == rk_top && best_start != none && t.start > best_start) continue;
      if (t.wait > 0) {
        if (!add_next(r, code + t.pc, t.count, t.wait - 1, t.start)) return memory_error();
      } else if (!add_now(r, code + t.pc, t.count, t.start)) {
        return memory_error();
      }
      continue;
    }
    if (r.kind == rk_top && !r.started_here) {
      r.started_here = true;
      if (best_start == none && start_allowed(r.pos)) {
        if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
        if (!add_now(r, code, 0, static_cast<size_t>(r.pos - rd.sc.start))) return memory_error();
        continue;
      }
    }
    // The position is done: step to the next one.
    bool more_starts = r.kind == rk_top && best_start == none && !restarting && !anchored &&
                       r.pos < last_start;
    if (r.pos >= rd.sc.end || (r.next.size == 0 && !more_starts)) {
      r.done = true;
      return sr_ok;
    }
    if (r.kind == rk_top && r.next.size == 0 && (first_set || start_map != nullptr)) {
      // Nothing alive: on to the next place a match can start.
      const CU* q = next_start_after(r.pos);
      if (q == nullptr) {
        r.done = true;
        return sr_ok;
      }
      r.pos = q - 1;
    }
    std::swap(r.cur, r.next);
    r.next.size = 0;
    r.seed = 0;
    r.started_here = false;
    r.answers.size = r.answer_ends.size = 0;
    r.seen_now.next_generation();
    r.seen_next.next_generation();
    r.pos++;
  }
}

template <typename CU>
int matcher<CU>::open_run(const request<CU>& q, size_t match_start) {
  size_t recursions = 0;
  if (q.kind == rk_recurse)
    for (size_t i = 1; i < depth_; i++) {
      const run<CU>& a = runs_[i];
      if (a.kind != rk_recurse) continue;
      recursions++;
      if (a.root == q.root && a.begin == q.at) return VORLO_ERROR_DFA_RECURSE;
    }
  if (recursions >= max_recursion_runs) return VORLO_ERROR_DFA_RECURSE;
  if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
  if (depth_ > depth_limit) return VORLO_ERROR_DEPTHLIMIT;
  if (depth_ == runs_.size) {
    if (!runs_.reserve(mem, depth_ + 1)) return memory_error();
    new (&runs_.data[depth_]) run<CU>();
    runs_.size++;
  }
  run<CU>& r = runs_[depth_++];
  r.reset();
  r.kind = q.kind;
  r.root = q.root;
  r.target = q.target;
  r.key = q.key;
  r.match_start = match_start;
  r.pos = r.begin = q.at;
  r.entry = q.entry;
  if (q.entry != nullptr) {
    if (!r.cur.push(mem, thread{off(q.entry), 0, 0, match_start})) return memory_error();
  } else {
    if (!r.cur.push(mem, thread{off(body_of(q.root)), 0, 0, match_start})) return memory_error();
    for (const CU* a = q.root + num(q.root + 1); *a == op_alt; a += num(a + 1))
      if (!r.cur.push(mem, thread{off(a + 1 + L), 0, 0, match_start})) return memory_error();
  }
  return sr_ok;
}

template <typename CU>
int matcher<CU>::execute() {
  if (!runs_.reserve(mem, 4)) return memory_error();
  new (&runs_.data[0]) run<CU>();
  runs_.size = 1;
  depth_ = 1;
  run<CU>& t0 = runs_[0];
  t0.reset();
  t0.kind = rk_top;
  t0.pos = t0.begin = start_offset_ptr;
  for (size_t i = 0; i < restart_seeds.size; i++)
    if (!t0.cur.push(mem, restart_seeds[i])) return memory_error();
  for (;;) {
    run<CU>& r = runs_[depth_ - 1];
    int rc = advance(r);
    if (rc < 0) return rc;
    if (rc == sr_nested) {
      const thread& asker = r.stack.back();
      request<CU> q = req_;
      if (memo_on()) {
        memo_entry* e = memo_slot(q);
        if (e == nullptr) return memory_error();
        if (memo_holds(*e, q)) {
          if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
          answer an{q.key, static_cast<uint32_t>(r.answer_ends.size),
                    static_cast<uint32_t>(e->ends.size)};
          for (size_t i = 0; i < e->ends.size; i++)
            if (!r.answer_ends.push(mem, e->ends[i])) return memory_error();
          if (!r.answers.push(mem, an)) return memory_error();
          continue;
        }
      }
      rc = open_run(q, asker.start);
      if (rc < 0) return rc;
      continue;
    }
    if (depth_ == 1) return sr_ok;
    run<CU>& child = runs_[depth_ - 1];
    run<CU>& parent = runs_[depth_ - 2];
    if (child.hit_end && !note_nested_partial(parent, parent.stack.back()))
      return memory_error();
    if (memo_on() && child.ends.size <= memo_max_ends) {
      request<CU> q{child.kind, child.root, child.entry, child.begin, child.target, child.key};
      memo_entry* e = memo_slot(q);
      if (e == nullptr) return memory_error();
      e->ends.size = 0;
      for (size_t i = 0; i < child.ends.size; i++)
        if (!e->ends.push(mem, child.ends[i])) return memory_error();
      e->used = true;
      e->kind = q.kind;
      e->root = q.root;
      e->entry = q.entry;
      e->at = q.at;
      e->target = q.target;
    }
    answer an{child.key, static_cast<uint32_t>(parent.answer_ends.size),
              static_cast<uint32_t>(child.ends.size)};
    for (size_t i = 0; i < child.ends.size; i++)
      if (!parent.answer_ends.push(mem, child.ends[i])) return memory_error();
    if (!parent.answers.push(mem, an)) return memory_error();
    depth_--;
  }
}

// The code's items, checked once: whether the matcher supports them all, and
// (when `starts` is given) a bitmap of the offsets where an item starts, so
// that a restart record can be checked.
template <typename CU>
int check_code(const CU* code, size_t units, bool utf, pool& mem, pod_vector<uint8_t>* starts,
               bool& callouts) {
  if (starts != nullptr) {
    if (!starts->reserve(mem, units / 8 + 1)) return mem.limit_hit ? VORLO_ERROR_HEAPLIMIT
                                                                    : VORLO_ERROR_NOMEMORY;
    starts->size = units / 8 + 1;
    std::memset(starts->data, 0, starts->size);
  }
  size_t i = 0;
  while (i < units) {
    const CU* p = code + i;
    unsigned op = *p;
    if (starts != nullptr) starts->data[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
    if (op == op_end) return 0;
    if (op == op_callout || op == op_callout_string) callouts = true;
    switch (op) {
      case op_cond_group:
      case op_cond_named_group:
      case op_cond_recursion:
      case op_cond_named_recursion:
        return VORLO_ERROR_DFA_UCOND;
      case op_backref:
      case op_backref_caseless:
      case op_named_backref:
      case op_named_backref_caseless:
      case op_keep_out:
      case op_accept:
      case op_assert_accept:
      case op_close_group:
        return VORLO_ERROR_DFA_UITEM;
      default:
        if (op >= op_mark && op <= op_commit_arg) return VORLO_ERROR_DFA_UITEM;
        if (utf && sizeof(CU) < 4) {
          if (op == op_any_code_unit) return VORLO_ERROR_DFA_UITEM;
          if (op >= op_type_star && op <= op_type_poss_upto) {
            bool counted = op == op_type_upto || op == op_type_lazy_upto ||
                           op == op_type_exact || op == op_type_poss_upto;
            if (p[1 + (counted ? count_size<CU> : 0)] == op_any_code_unit)
              return VORLO_ERROR_DFA_UITEM;
          }
        }
        break;
    }
    size_t n = format::item_length(p, utf);
    if (n == 0) return VORLO_ERROR_INTERNAL;
    i += n;
  }
  return VORLO_ERROR_INTERNAL;
}

inline size_t heap_limit_bytes(uint32_t kib) {
  uint64_t bytes = static_cast<uint64_t>(kib) * 1024;
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}

template <typename CU>
int finish(typename api<CU>::match_data* md, int rc) {
  md->rc = rc;
  return rc;
}

template <typename CU>
bool copy_subject(typename api<CU>::match_data* md, const CU* subject, size_t length) {
  CU* copy = static_cast<CU*>(allocate(md->memctl, length * sizeof(CU) + sizeof(CU)));
  if (copy == nullptr) return false;
  if (length > 0) std::memcpy(copy, subject, length * sizeof(CU));
  copy[length] = 0;
  md->match_data_subject = copy;
  md->match_data_flags |= match_data_flag_own_subject;
  return true;
}

// The UTF check of what a match from start_offset can look at, as the
// backtracking matcher makes it.
template <typename CU>
int check_utf(const compiled_header* h, const CU* subject, size_t length, size_t start_offset,
              typename api<CU>::match_data* md) {
  size_t from = start_offset;
  for (uint32_t i = 0; i < h->max_lookbehind && from > 0; i++) {
    from--;
    if constexpr (sizeof(CU) == 1)
      while (from > 0 && (subject[from] & 0xC0) == 0x80) from--;
    else if constexpr (sizeof(CU) == 2)
      if (from > 0 && subject[from] >= 0xDC00 && subject[from] <= 0xDFFF) from--;
  }
  if constexpr (sizeof(CU) == 1)
    while (from > 0 && from < length && (subject[from] & 0xC0) == 0x80) from--;
  else if constexpr (sizeof(CU) == 2)
    if (from > 0 && from < length && subject[from] >= 0xDC00 && subject[from] <= 0xDFFF) from--;
  size_t fault = 0;
  int e = ucd::validate_utf(subject + from, length - from, &fault);
  if (e != 0) {
    md->startchar = from + fault;
    return e;
  }
  if (start_offset < length) {
    CU u = subject[start_offset];
    bool inside = sizeof(CU) == 1   ? (u & 0xC0) == 0x80
                  : sizeof(CU) == 2 ? (u >= 0xDC00 && u <= 0xDFFF)
                                    : false;
    if (inside) return VORLO_ERROR_BADUTFOFFSET;
  }
  return 0;
}

template <typename CU>
int dfa_match(const typename api<CU>::code* code, const CU* subject, size_t length,
              size_t start_offset, uint32_t options, typename api<CU>::match_data* md,
              typename api<CU>::match_context* mc, int* workspace, size_t workspace_words) {
  if (code == nullptr || md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  static const CU empty[1] = {0};
  if (subject == nullptr) {
    if (length != 0 && length != VORLO_ZERO_TERMINATED)
      return finish<CU>(md, VORLO_ERROR_NULL_ARGUMENT);
    subject = empty;
    length = 0;
  }
  if (length == VORLO_ZERO_TERMINATED) {
    length = 0;
    while (subject[length] != 0) length++;
  }
  const compiled_header* h = code;
  if (h->code_marker != compiled_code_marker) return finish<CU>(md, VORLO_ERROR_BADMAGIC);
  if (code_unit_bytes_of(h) != sizeof(CU)) return finish<CU>(md, VORLO_ERROR_BADMODE);
  if (options & ~allowed_options) return finish<CU>(md, VORLO_ERROR_BADOPTION);
  if (workspace_words < min_workspace_words) return finish<CU>(md, VORLO_ERROR_DFA_WSSIZE);
  if (workspace == nullptr) return finish<CU>(md, VORLO_ERROR_NULL_ARGUMENT);
  if (start_offset > length) return finish<CU>(md, VORLO_ERROR_BADOFFSET);
  const uint32_t copts = h->compiled_options;
  if (copts & VORLO_MATCH_INVALID_UTF) return finish<CU>(md, VORLO_ERROR_DFA_UINVALID_UTF);

  if (md->match_data_flags & match_data_flag_own_subject) {
    release(md->memctl, const_cast<CU*>(md->match_data_subject));
    md->match_data_flags &= static_cast<uint8_t>(~match_data_flag_own_subject);
  }
  md->code = code;
  md->match_data_subject = subject;
  md->subject_length = length;
  md->match_data_mark = nullptr;
  md->matched_by = matched_by_dfa;
  md->startchar = start_offset;
  md->match_data_leftchar = md->match_data_rightchar = start_offset;

  size_t offset_limit = mc != nullptr ? mc->offset_limit : SIZE_MAX;
  if (offset_limit != SIZE_MAX && !(copts & VORLO_USE_OFFSET_LIMIT))
    return finish<CU>(md, VORLO_ERROR_BADOFFSETLIMIT);
  const bool utf = (copts & VORLO_UTF) != 0;
  if (utf && !(options & VORLO_NO_UTF_CHECK)) {
    int e = check_utf<CU>(h, subject, length, start_offset, md);
    if (e != 0) return finish<CU>(md, e);
  }

  uint32_t match_limit = mc != nullptr ? mc->match_limit : default_match_limit;
  uint32_t depth_limit = mc != nullptr ? mc->depth_limit : default_depth_limit;
  uint32_t heap_limit = mc != nullptr ? mc->heap_limit : default_heap_limit;
  if (h->limit_match != limit_unset && h->limit_match < match_limit) match_limit = h->limit_match;
  if (h->limit_depth != limit_unset && h->limit_depth < depth_limit) depth_limit = h->limit_depth;
  if (h->limit_heap != limit_unset && h->limit_heap < heap_limit) heap_limit = h->limit_heap;

  matcher<CU> m;
  m.mem.mem = &md->memctl;
  m.mem.limit = heap_limit_bytes(heap_limit);
  m.h = h;
  m.code = code_start<CU>(h);
  size_t code_bytes = h->blocksize - static_cast<size_t>(reinterpret_cast<const uint8_t*>(m.code) -
                                                          reinterpret_cast<const uint8_t*>(h));
  m.code_units = code_bytes / sizeof(CU);
  const bool restart = (options & VORLO_DFA_RESTART) != 0;
  pod_vector<uint8_t> item_starts;
  int rc = check_code(m.code, m.code_units, utf, m.mem, restart ? &item_starts : nullptr,
                      m.has_callouts);
  if (rc != 0) {
    item_starts.free(m.mem);
    return finish<CU>(md, rc);
  }

  subject_chars<CU>& sc = m.rd.sc;
  sc.start = subject;
  sc.end = subject + length;
  sc.tables = h->tables != nullptr ? h->tables : c_locale_tables.data();
  sc.newline = h->newline_convention;
  sc.bsr = h->bsr_convention;
  sc.utf = utf;
  sc.ucp = (copts & VORLO_UCP) != 0;
  m.start_offset_ptr = subject + start_offset;
  m.options = options | (copts & VORLO_ENDANCHORED);
  m.partial = (options & (VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD)) != 0;
  m.partial_hard = (options & VORLO_PARTIAL_HARD) != 0;
  m.shortest = (options & VORLO_DFA_SHORTEST) != 0;
  m.anchored = ((options | copts) & VORLO_ANCHORED) != 0 || (h->compiled_flags & flag_anchored);
  m.match_limit = match_limit;
  m.depth_limit = depth_limit;
  m.mc = mc;
  m.end_possessed = (h->compiled_flags & flag_end_possessed) != 0;
  m.keep_ends = md->match_data_oveccount > 0 ? md->match_data_oveccount : 1;
  if (!(copts & VORLO_NO_START_OPTIMIZE)) {
    if (h->compiled_flags & flag_first_set) {
      m.first_set = true;
      m.first_a = m.first_b = static_cast<CU>(h->first_code_unit);
      if (h->compiled_flags & flag_first_caseless)
        m.first_b = static_cast<CU>(sc.other_case(h->first_code_unit));
    } else if (h->compiled_flags & flag_start_bitmap) {
      m.start_map = h->start_bitmap;
    }
  }
  const uint32_t nl = h->newline_convention;
  m.crlf_skip =
      (nl == VORLO_NEWLINE_CRLF || nl == VORLO_NEWLINE_ANY || nl == VORLO_NEWLINE_ANYCRLF) &&
      !(h->compiled_flags & flag_has_cr_or_lf);
  const CU* last_start = subject + length;
  if (offset_limit != SIZE_MAX && offset_limit < length) last_start = subject + offset_limit;
  if (copts & VORLO_FIRSTLINE) {
    const CU* q = m.start_offset_ptr;
    while (q < sc.end && sc.newline_at(q) == 0) q = sc.next(q);
    if (q < last_start) last_start = q;
  }
  m.last_start = last_start;

  const uint32_t identity = static_cast<uint32_t>(h->blocksize);
  if (restart) {
    // The record of a partial match: its states go on from start_offset.
    int32_t n = workspace[0];
    bool ok = n >= 1 && workspace[1] == restart_marker &&
              static_cast<uint32_t>(workspace[2]) == identity &&
              restart_header + 2 * static_cast<size_t>(n) <= workspace_words;
    for (int32_t i = 0; ok && i < n; i++) {
      uint32_t pc = static_cast<uint32_t>(workspace[restart_header + 2 * i]);
      uint32_t count = static_cast<uint32_t>(workspace[restart_header + 2 * i + 1]);
      ok = pc < m.code_units && ((item_starts.data[pc / 8] >> (pc % 8)) & 1);
      if (ok && !m.restart_seeds.push(m.mem, thread{pc, count, 0, start_offset})) {
        item_starts.free(m.mem);
        return finish<CU>(md, m.mem.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY);
      }
    }
    item_starts.free(m.mem);
    if (!ok) return finish<CU>(md, VORLO_ERROR_DFA_BADRESTART);
    m.restarting = true;
  }

  rc = m.execute();
  if (rc < 0) return finish<CU>(md, rc);

  run<CU>& top = m.top();
  bool as_partial =
      m.partial_start != none &&
      (m.best_start == none || (m.partial_hard && m.partial_start <= m.best_start));
  size_t* ov = md->match_data_ovector;
  uint32_t pairs = md->match_data_oveccount;
  int result;
  if (as_partial) {
    size_t n = m.partial_states.size;
    if (restart_header + 2 * n > workspace_words) return finish<CU>(md, VORLO_ERROR_DFA_WSSIZE);
    workspace[0] = static_cast<int32_t>(n);
    workspace[1] = restart_marker;
    workspace[2] = static_cast<int32_t>(identity);
    for (size_t i = 0; i < n; i++) {
      workspace[restart_header + 2 * i] = static_cast<int32_t>(m.partial_states[i].pc);
      workspace[restart_header + 2 * i + 1] = static_cast<int32_t>(m.partial_states[i].count);
    }
    if (pairs > 0) {
      ov[0] = m.partial_start;
      ov[1] = length;
    }
    md->startchar = m.partial_start;
    md->match_data_leftchar = m.partial_start;
    md->match_data_rightchar = length;
    result = VORLO_ERROR_PARTIAL;
  } else if (m.best_start != none) {
    size_t n = m.ends_total, keep = m.keep_ends;
    size_t shown = n < pairs ? n : pairs;
    for (size_t i = 0; i < shown; i++) {
      ov[2 * i] = m.best_start;
      ov[2 * i + 1] = static_cast<size_t>(top.ends[(n - 1 - i) % keep] - subject);
    }
    result = n > pairs ? 0 : static_cast<int>(n);
    md->startchar = m.best_start;
    md->match_data_leftchar = m.best_start;
    md->match_data_rightchar = static_cast<size_t>(top.ends[(n - 1) % keep] - subject);
  } else {
    result = VORLO_ERROR_NOMATCH;
  }
  if (result != VORLO_ERROR_NOMATCH && (options & VORLO_COPY_MATCHED_SUBJECT) &&
      !copy_subject(md, subject, length))
    result = VORLO_ERROR_NOMEMORY;
  return finish<CU>(md, result);
}

}  // namespace

}  // namespace vorlo::dfa

#define VORLO_DFA_WRAPPER(W, CU)                                                               \
  extern "C" int vorlo_dfa_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject,       \
                                     size_t length, size_t start_offset, uint32_t options,     \
                                     vorlo_match_data_##W* md, vorlo_match_context_##W* mc,    \
                                     int* workspace, size_t workspace_words) {                 \
    return vorlo::dfa::dfa_match<CU>(code, subject, length, start_offset, options, md, mc,     \
                                     workspace, workspace_words);                              \
  }

VORLO_DFA_WRAPPER(8, uint8_t)
VORLO_DFA_WRAPPER(16, uint16_t)
VORLO_DFA_WRAPPER(32, uint32_t)
