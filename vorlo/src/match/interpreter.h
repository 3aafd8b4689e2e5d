// The backtracking interpreter: one match attempt at one start position.
//
// The interpreter walks the compiled code with a program counter `pc` and a
// set of registers (position, mark, \K start, innermost open frame). Items
// that can be retried push a choice on the backtrack stack
// (backtrack_stack.h); failing pops entries until a choice resumes. A worked
// example, /(a|ab)c/ on "abc":
//
//   Bra        push frame F0 (top level)
//   CBra 1     push frame F1, push alt choice for "ab" (saves pos 0)
//   a          pos 1
//   Alt        end of the first alternative: jump to the Ket
//   Ket        capture 1 = 0..1 (undo entry pushed), registers' frame = F0
//   c          'b' != 'c': fail
//   fail       pop undo (capture 1 unset again), pop alt choice: pos 0,
//              frame F1, run "ab"; Ket sets capture 1 = 0..2; 'c' matches
//   Ket, End   success: 0..3, capture 1 0..2
//
// Nothing here recurses on the C++ stack; subroutine calls, assertions and
// repeats all live in stack entries.
#ifndef VORLO_MATCH_INTERPRETER_H
#define VORLO_MATCH_INTERPRETER_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/layouts.h"
#include "match/backtrack_stack.h"
#include "match/failure_memo.h"
#include "core/item_decode.h"
#include "core/subject_chars.h"

namespace vorlo::match {

// Results of one attempt besides errors (which are negative).
enum attempt_result : int {
  ar_nomatch = 0,
  ar_match = 1,
  ar_prune = 2,    // (*PRUNE) or (*THEN) outside alternation: next start as usual
  ar_skip = 3,     // (*SKIP): next start at skip_to
  ar_commit = 4,   // (*COMMIT): no further starts
  ar_partial = 5,  // hard partial match
};

enum verb_kind : uint8_t { vk_prune, vk_skip, vk_skip_name, vk_then, vk_commit };

// Frame flags (entry.sub of ek_frame).
inline constexpr uint8_t ff_condition = 1;  // an assertion that is a condition

// Resume flags (entry.sub of ek_resume).
inline constexpr uint8_t rf_unset_group =
    1;  // x: a zero-repeat item whose repeat took no iteration

enum step_kind : uint8_t { sk_unit, sk_char, sk_newline, sk_cluster };


template <typename CU>
class interpreter {
 public:
  using header = compiled_header;
  static constexpr unsigned L = format::link_size<CU>;
  static constexpr unsigned I = format::count_size<CU>;

  // Set up by the caller before attempts.
  const header* code_header = nullptr;
  const CU* code = nullptr;
  subject_chars<CU> sc{};
  const CU* start_offset_ptr = nullptr;  // where \G matches
  uint32_t options = 0;                  // match options
  bool match_unset_backref = false;
  bool partial = false, partial_hard = false;
  size_t* caps = nullptr;  // 2 * ncaps entries; pair 0 unused (always unset)
  uint32_t ncaps = 1;
  backtrack_stack<CU> st;
  uint32_t match_limit = 0, depth_limit = 0;
  uint64_t match_count = 0;
  typename api<CU>::match_context* mcontext = nullptr;

  // Outputs of an attempt.
  const CU* match_start = nullptr;
  const CU* match_end = nullptr;
  const CU* result_mark = nullptr;
  const CU* last_seen_mark = nullptr;
  const CU* skip_to = nullptr;
  const CU* lo = nullptr;  // leftmost inspected unit of this attempt
  const CU* hi = nullptr;  // one past the rightmost
  bool hit_partial = false;

  int attempt(const CU* start);
  bool may_start(const CU* p, const CU* pos) const;

  // For the search loop's planning (match.cc): the repeat (or single item)
  // at p, and the run of one item from p: where it ends and how many items it
  // holds (counting stops at cap).
  bool decode_leading_repeat(const CU* p, repeat_info<CU>& ri) const {
    return decode_repeat(p, ri);
  }
  const CU* run_end(const single_item<CU>& it, const CU* p, uint32_t cap, uint32_t& count);
  // The same run taken to at most `room` items (unbounded: all of them).
  const CU* run_upto(const single_item<CU>& it, const CU* p, uint32_t room, uint32_t& count);
  // One item at p (p < end, the item not a back reference): the position
  // after it, or null. The JIT's generated code calls it for the items it
  // does not match inline.
  const CU* step_one(const single_item<CU>& it, const CU* p) {
    registers<CU> none{};
    return step(it, p, none);
  }
  // The group a repeat starting at the zero-repeat item z unsets when it
  // takes no iteration (0: none); the JIT compiler asks at compile time.
  uint32_t group_reset_by(const CU* z) { return reset_group(z); }
  // Whether the zero-repeat item z, directly after the bracket p, guards
  // the next copy of p (a counted repeat); the JIT compiler asks at compile
  // time.
  static bool copy_follows(const CU* p, const CU* z) { return continues_copies(p, z); }
  // The JIT's generated code: an attempt at `start` begins (for the
  // callout record), and the callout item at pc is reached with caps
  // holding the captures; `backtracked`: the attempt backtracked since the
  // last callout. The callout function's answer.
  void begin_jit_attempt(const CU* start) {
    attempt_start_ = start;
    first_callout_ = true;
  }
  int jit_callout(const CU* pc, const CU* pos, const CU* mark, uint32_t last_group,
                  bool backtracked) {
    if (backtracked) backtracked_ = true;
    return callout_at(pc, pos, mark, last_group);
  }
  // Whether [s, e) is a script run (for the JIT's generated code).
  bool is_script_run(const CU* s, const CU* e) const { return script_run_ok(s, e); }
  // How a greedy repeat of the item gives back one item (sk_*), and the
  // literal that must follow a repeat ending at next (for the give-back
  // shortcut); the JIT compiler asks at compile time.
  uint8_t step_kind(const single_item<CU>& it) const { return step_kind_of(it); }
  // One item of a greedy repeat given back from p, never below floor, as
  // backtracking into the repeat does (the JIT's generated code calls it for
  // clusters); the walk's cost beyond one step is added to match_count.
  const CU* step_back_one(uint8_t kind, const CU* p, const CU* floor) {
    return step_back(kind, p, floor);
  }
  // The run of the item from p, at most room items, in one tight loop; null
  // when the item needs the general loop (which depends on the item alone).
  const CU* scan_run(const single_item<CU>& it, const CU* p, uint32_t room, uint32_t& count) const {
    return fast_scan(it, p, room, count);
  }
  // Whether the lookbehind branch whose length item is at p, in the
  // assertion at bra, holds an (*ACCEPT), and the fewest characters it can
  // then match; the JIT compiler asks at compile time.
  bool lookbehind_accepts(const CU* bra, const CU* p, uint32_t& least) const {
    return branch_accepts(bra, p, least);
  }
  bool literal_after(const CU* next, uint32_t& c, uint32_t& oc) const {
    return literal_next(next, c, oc);
  }
  const CU* compare_ref(const CU* s, const CU* e, const CU* p, bool caseless, bool& hit) const;
  bool matches_at(const single_item<CU>& it, const CU* p) {
    registers<CU> none{};
    return p < sc.end && step(it, p, none) != nullptr;
  }
  // Whether the starts after s are already answered (the failed attempt at s
  // began with a qualifying lead item, see lead_item_); and a window of
  // starts (from, until) the search loop has proved to fail, answered the
  // same way and charged `steps` each.
  bool passing_over(const CU* s) const { return skip_from_ == s && skip_until_ > s; }
  void pass_over(const CU* from, const CU* until, uint64_t steps) {
    skip_from_ = from;
    skip_until_ = until;
    skip_steps_ = steps;
  }

  // The subject character at one position, read once for all the
  // alternatives tried there.
  struct start_char {
    bool at_end;
    bool valid;
    uint32_t c;
  };
  start_char char_at(const CU* pos) const;
  bool may_start_with(const CU* p, const start_char& h) const;
  bool first_literal(const CU* p, uint32_t& c, bool& caseless) const;
  int encode_unit(uint32_t c, CU* out) const;

 private:
  const CU* attempt_start_ = nullptr;
  bool first_callout_ = true;
  bool backtracked_ = false;
  bool callout_called_ = false;  // a callout function ran during this attempt

  // A pattern that starts with a repeat of a single character item: when
  // the attempt at s0 fails because the run of matching characters from s0,
  // which ends at q, is shorter than the repeat's minimum, or fails after an
  // unbounded possessive repeat took that whole run, then every start in
  // (s0, q) fails too: from each of them the run ends at the same q, and
  // everything after the repeat depends only on that position. Such starts
  // are answered without running them and are charged the match-limit steps
  // the full attempt took.
  // may_start's last question: the code it looked at, and that code's first
  // literal and other case as units (na, nb units; nb 0 when caseless
  // matching adds nothing).
  struct first_memo {
    const CU* at = nullptr;
    bool literal = false;
    int na = 0, nb = 0;
    CU a[utf::max_units<CU>] = {};
    CU b[utf::max_units<CU>] = {};
  };
  mutable first_memo first_memo_;

  bool lead_checked_ = false;
  const CU* lead_item_ = nullptr;  // the qualifying first item, or null
  bool lead_whole_run_ = false;    // it is unbounded and possessive
  const CU* lead_end_ = nullptr;   // where its run ended in this attempt
  // What \X learnt at one start for the next, inside long clusters and runs;
  // not used on subjects that may hold invalid UTF, where a walk from an
  // earlier start can decode the units differently.
  utf::cluster_memo<CU> cluster_memo_;
  utf::cluster_memo<CU>* cluster_memo() { return sc.check_invalid ? nullptr : &cluster_memo_; }
  const CU* skip_from_ = nullptr;  // the failed attempt's start
  const CU* skip_until_ = nullptr;
  uint64_t skip_steps_ = 0;
  void find_lead_item();
  // Only the run from the attempt's start counts: the same item can also
  // run elsewhere inside the attempt, through a recursion.
  void note_lead_end(const CU* item, const CU* from, const CU* p) {
    if (item == lead_item_ && from == attempt_start_ && lead_end_ == nullptr) lead_end_ = p;
  }

  // The plain Ket run last, while matching goes straight on from it: the
  // item after it (null once anything backtracks), its bracket, and whether
  // that iteration matched the empty string. A zero-repeat item found at
  // link_after_ directly follows link_bra_, which is how the optional copies
  // of a counted group repeat are told from the start of a repeat.
  const CU* link_after_ = nullptr;
  const CU* link_bra_ = nullptr;
  bool link_empty_ = false;

  failure_memo<CU> memo_;
  int memo_enter(const CU* ket_pc, const registers<CU>& r);

  // What the code does not record about a zero-repeat item, worked out on
  // its first use in a match and kept in a small table keyed by address.
  // Left unset until the first use in a match (zero_notes_ready_), so that a
  // match call that never needs the table does not clear it.
  struct zero_note {
    const CU* at;
    uint32_t reset;  // group unset when the repeat starting here takes no iteration, or 0
    uint8_t known;   // zn_* bits
  };
  static constexpr uint8_t zn_reset = 1;     // `reset` is worked out
  static constexpr uint8_t zn_copy = 2;      // whether the item follows a copy is worked out
  static constexpr uint8_t zn_copy_yes = 4;  // and it does
  static constexpr unsigned zero_note_slots = 16;
  zero_note zero_notes_[zero_note_slots];
  bool zero_notes_ready_ = false;

  // A (*COMMIT) passed in this attempt, also one that an atomic group or an
  // assertion has cut away since, makes a failed attempt the last one, unless
  // a (*SKIP) ended it with a later start.
  bool commit_passed_ = false;
  // The marks: ek_mark_seen entries form a chain (x: the index of the one
  // before, SIZE_MAX at its end) of those still on the stack; mark_top_ is
  // its newest. Backtracking past a mark restores the one before it on the
  // chain; a mark that a cut removed stays the current one until another
  // takes over, which is how Perl reports marks passed inside atomic groups
  // and assertions. cur_mark_ is the current mark while backtracking: every
  // resumed choice takes it rather than the one it saved.
  size_t mark_top_ = SIZE_MAX;
  const CU* cur_mark_ = nullptr;
  // The \K start that a (*THEN) passes to the alternative it resumes.
  const CU* keep_override_ = nullptr;
  // The ket being run was reached by (*ACCEPT), which ends a lookbehind
  // wherever it stands.
  bool accepting_ = false;

  static uint32_t num(const CU* p) { return get_number(p); }

  void note_hi(const CU* p) {
    if (p > hi) hi = p;
  }

  // Records that matching ran into the end of the subject at p; true when
  // a hard partial match must end the attempt now.
  bool hit_end(const CU* p) {
    if (!partial || p < sc.end || p <= lo) return false;
    hit_partial = true;
    return partial_hard;
  }

  // Whether an item that went from p to q, the end of the subject, would
  // have matched differently in a longer subject: \X, whose cluster a
  // following mark can extend, \R on a lone \r, which a following \n
  // joins, and dot on a \r that a following \n would make a CRLF newline.
  bool open_at_end(const single_item<CU>& it, const CU* p, const CU* q) const {
    if (q < sc.end || it.kind != single_item<CU>::kind_t::type) return false;
    if (it.op == op_grapheme_cluster) return true;
    if (q - p != 1 || *p != '\r') return false;
    return it.op == op_any_newline ||
           (it.op == op_any_but_newline && sc.newline == VORLO_NEWLINE_CRLF);
  }

  bool count_step() { return ++match_count <= match_limit; }

  int push_error() const { return st.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY; }

  entry<CU>* push(uint8_t kind, const CU* pc, const registers<CU>& r) {
    if (st.top >= depth_limit) return nullptr;
    entry<CU>* e = st.push();
    if (e == nullptr) return nullptr;
    e->kind = kind;
    e->sub = 0;
    e->num = 0;
    e->pc = pc;
    e->r = r;
    e->x = 0;
    e->y = 0;
    return e;
  }
  int stack_error() const { return st.top >= depth_limit ? VORLO_ERROR_DEPTHLIMIT : push_error(); }

  bool set_capture(uint32_t n, size_t s, size_t e) {
    if (n >= ncaps) return true;
    // An undo entry is read for its kind, num, x and y only.
    if (st.top >= depth_limit) return false;
    entry<CU>* u = st.push();
    if (u == nullptr) return false;
    u->kind = ek_undo;
    u->num = n;
    u->x = caps[2 * n];
    u->y = caps[2 * n + 1];
    caps[2 * n] = s;
    caps[2 * n + 1] = e;
    return true;
  }

  // Drops the entries from base up without backtracking into them, keeping
  // only the capture undo entries. The marks passed in the region stay in
  // force (r.mark is not touched) but can no longer be found by (*SKIP:NAME)
  // nor restored by backtracking, as with Perl.
  void cut(size_t base) {
    while (mark_top_ != SIZE_MAX && mark_top_ >= base) mark_top_ = st.base[mark_top_].x;
    size_t w = base;
    for (size_t i = base; i < st.top; i++)
      // Copied as bytes: an undo entry's unused fields were never written.
      if (st.base[i].kind == ek_undo) std::memcpy(&st.base[w++], &st.base[i], sizeof(entry<CU>));
    st.top = w;
  }

  // Pops the entries from top up as backtracking would, without resuming
  // any choice among them: captures and the current mark are restored.
  void drop_to(size_t top) {
    for (size_t i = st.top; i-- > top;) {
      if (st.base[i].kind == ek_undo) {
        caps[2 * st.base[i].num] = st.base[i].x;
        caps[2 * st.base[i].num + 1] = st.base[i].y;
      }
    }
    if (mark_top_ != SIZE_MAX && mark_top_ >= top) {
      while (mark_top_ != SIZE_MAX && mark_top_ >= top) mark_top_ = st.base[mark_top_].x;
      cur_mark_ = live_mark();
    }
    st.top = top;
  }

  const CU* live_mark() const { return mark_top_ == SIZE_MAX ? nullptr : st.base[mark_top_].pc; }

  // The ket that closes the bracket at p.
  static const CU* find_ket(const CU* p) {
    p += num(p + 1);
    while (*p == op_alt) p += num(p + 1);
    return p;
  }

  static bool is_capture_op(unsigned op) {
    return op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
           op == op_capture_possessive_maybe_empty;
  }
  static bool is_possessive_bracket(unsigned op) {
    return op == op_bra_possessive || op == op_capture_possessive ||
           op == op_bra_possessive_maybe_empty || op == op_capture_possessive_maybe_empty;
  }
  static bool is_assert_op(unsigned op) {
    return op >= op_assert_ahead && op <= op_assert_behind_nonatomic;
  }

  // Where the body of the bracket at p starts.
  static const CU* bracket_body(const CU* p) { return p + 1 + L + (is_capture_op(*p) ? I : 0); }

  // Pushes the frame of the bracket at p (and the choice of its next
  // alternative); body is where matching goes on.
  int enter_bracket(const CU* p, registers<CU>& r, size_t cut_base, uint8_t flags, const CU*& body);
  int run_from(const CU* pc, registers<CU>& r);
  int backtrack(const CU*& pc, registers<CU>& r);
  int ket(const CU*& pc, registers<CU>& r);
  int recursion_return(size_t rec_index, const CU*& pc, registers<CU>& r);
  int accept(const CU*& pc, registers<CU>& r);
  size_t absorbing_assertion(int32_t frame);
  bool branch_accepts(const CU* bra, const CU* p, uint32_t& least) const;
  int absorb(size_t index, size_t b, uint8_t kind, const CU* at);
  int then_cut(size_t index);
  static bool is_alternation(const CU* bra) {
    return *(bra + num(bra + 1)) == op_alt && *bra != op_conditional &&
           *bra != op_conditional_maybe_empty;
  }
  int do_callout(const CU* pc, const registers<CU>& r);
  int callout_at(const CU* pc, const CU* pos, const CU* mark, uint32_t last_group);
  int32_t innermost_recursion(int32_t frame) const;

  bool decode_single(const CU* p, single_item<CU>& it, const CU*& after) const {
    return match::decode_single(sc, p, it, after);
  }
  bool decode_repeat(const CU* p, repeat_info<CU>& ri) const {
    return match::decode_repeat(sc, p, ri);
  }
  const CU* step(const single_item<CU>& it, const CU* p, const registers<CU>& r);
  const CU* match_ref(const single_item<CU>& it, const CU* p, bool& hit);
  uint8_t step_kind_of(const single_item<CU>& it) const;
  const CU* step_back(uint8_t kind, const CU* p, const CU* floor);
  bool chars_equal_caseless(uint32_t a, uint32_t b) const;
  bool script_run_ok(const CU* s, const CU* e) const;
  int repeat(const CU*& pc, registers<CU>& r);
  bool literal_next(const CU* next, uint32_t& c, uint32_t& oc) const;

  zero_note& note_for(const CU* z);
  bool follows_copy(const CU* z);
  uint32_t reset_group(const CU* z);
  bool unset_skipped_group(const CU* z);
  static bool is_zero_op(unsigned op) {
    return op == op_zero_or_bracket || op == op_zero_or_bracket_lazy ||
           op == op_zero_or_bracket_possessive;
  }
  bool fixed_capture_free(const CU* g) const;

  const CU* fast_scan(const single_item<CU>& it, const CU* p, uint32_t room, uint32_t& count) const;
  const CU* fast_scan_units(const single_item<CU>& it, const CU* p, uint32_t room) const;
  const CU* fast_scan_chars(const single_item<CU>& it, const CU* p, uint32_t room,
                            uint32_t& count) const;
  template <typename Pred>
  const CU* scan_chars(const CU* p, uint32_t room, uint32_t& count, Pred pred) const;
  bool group_is_set(uint32_t n) const { return n < ncaps && caps[2 * n] != VORLO_UNSET; }
};

}  // namespace vorlo::match

#endif
