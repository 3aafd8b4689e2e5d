// The JIT compiler: translates the compiled code of a pattern into one
// attempt function (jit.h) through the macro-assembler (masm.h).
//
// Backtracking model. The backtrack stack (register `bt`, growing down in
// the JIT stack) holds entries whose top word is the address of the code
// that resumes them; failing is "jump to the address on top". Each kind of
// entry knows its own size and pops itself:
//
//   choice   [resume, pos]             an alternative, an optional bracket,
//                                      a negative assertion's way on
//   undo     [undo_g, start, end]      the old value of capture group g
//   greedy   [resume, pos, floor]      a greedy single-item repeat: give
//                                      back one unit and go on
//   lazy     [resume, pos, room]       a lazy repeat: take one more item
//   mark     [undo_mark, prev, name, pos]  a (*MARK): prev is the mark entry
//                                      before it on the chain (0: none)
//   verb     [fire, pos]               a backtracking verb: its effect
//   sentinel [fail]                    the bottom: the attempt failed
//
// The verbs (*THEN) and those that a negative assertion or a condition
// absorbs must pop many entries as backtracking would, without resuming any
// choice among them (drop_helper). For such patterns each resume address
// has a word just before it that says how big its entry is and what popping
// it restores (walk_word); every entry pushed must have one.
//
// Captures live in the attempt's frame as pointers (0: unset) and are
// written to the caller's offset vector on a match. Atomic groups and
// assertions cut the stack back to where it stood at their start; the old
// values of the groups inside them are pushed first, below the cut, so
// that backtracking past the construct still restores them. Every resume
// taken counts one step of the match limit.
//
// Items the code does not match inline (UTF characters, properties, wide
// classes, \X, \R, ...) call the interpreter's own step through a helper,
// so both matchers judge a character alike.
//
// Patterns this compiler does not translate yet are refused (the test
// JitCompile.RefusedPatterns in tests/unit/jit_basics.cc lists them): a
// verb inside a called group that an assertion around a call could absorb,
// or a (*THEN) there whose alternation lies outside the group.
#if VORLO_JIT

#include "jit/compiler.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "core/layouts.h"
#include "core/memory.h"
#include "format/code_walk.h"
#include "jit/masm.h"
#include "match/interpreter.h"
#include "core/character_tables.h"

namespace vorlo::jit {

namespace {

using namespace vorlo::format;
using match::interpreter;
using match::repeat_info;
using match::single_item;
using R = masm::reg;
using C = masm::cond;
using label = masm::label;

constexpr int32_t off(size_t o) {
  return static_cast<int32_t>(o);
}
constexpr int32_t run_caps = off(offsetof(run_state, caps));
constexpr int32_t run_subject = off(offsetof(run_state, subject));
constexpr int32_t run_end = off(offsetof(run_state, end));
constexpr int32_t run_start_offset = off(offsetof(run_state, start_offset_ptr));
constexpr int32_t run_stack_base = off(offsetof(run_state, stack_base));
constexpr int32_t run_stack_top = off(offsetof(run_state, stack_top));
constexpr int32_t run_match_end = off(offsetof(run_state, match_end));
constexpr int32_t run_steps = off(offsetof(run_state, steps_left));
constexpr int32_t run_options = off(offsetof(run_state, options));
constexpr int32_t run_helper = off(offsetof(run_state, helper_context));
constexpr int32_t run_saved_sp = off(offsetof(run_state, saved_sp));
constexpr int32_t run_stack_limit = off(offsetof(run_state, stack_limit));
constexpr int32_t run_hit_end = off(offsetof(run_state, hit_end));
constexpr int32_t run_lo = off(offsetof(run_state, lo));
constexpr int32_t run_match_start = off(offsetof(run_state, match_start));
constexpr int32_t run_mark = off(offsetof(run_state, mark));
constexpr int32_t run_last_mark = off(offsetof(run_state, last_mark));
constexpr int32_t run_frame = off(offsetof(run_state, frame));
constexpr int32_t run_backtracked = off(offsetof(run_state, backtracked));
constexpr int32_t run_callout_pos = off(offsetof(run_state, callout_pos));
constexpr int32_t run_callout_mark = off(offsetof(run_state, callout_mark));
constexpr int32_t run_callout_last_group = off(offsetof(run_state, callout_last_group));
constexpr int32_t run_top_pair = off(offsetof(run_state, top_pair));

// Nesting of brackets the compiler follows (it recurses once per level).
constexpr unsigned max_nesting = 200;
// Machine code one mode of one pattern may take (a pattern needing more is
// refused, and matched by the interpreter).
constexpr size_t max_code_bytes = 64 * 1024 * 1024;
// Capture groups beyond this are refused: each costs frame words and code.
constexpr uint32_t max_groups = 4000;

// ---- Helpers called from generated code ----------------------------------

// The word before a resume address (see the file's head): a check value,
// what popping the entry restores, its size in words, and the frame
// displacement it restores.
constexpr uint64_t walk_check = 0xb7;
enum walk_kind : uint8_t {
  wk_choice,   // restores nothing
  wk_capture,  // a capture pair at disp from words 1 and 2 (and with
               // disp2, the frame word there from word 3)
  wk_slot,     // the frame word at disp from word 1
  wk_mark,     // the current mark (at disp) and the chain (disp + 8) from word 1
  // A call or a return entry (compiler_calls.h): the innermost open call
  // (at disp2) from word 1; the called group's slots (at disp) and, for a
  // return, the captures, from the words after the entry's head. A second
  // word before the first gives the counts: slots, capture words (<< 24),
  // head words (<< 48).
  wk_call,
  wk_return,
};
// Bits 0-7 the check value, 8-11 the kind, 12-15 the words, 16-39 disp,
// 40-63 disp2 (frame displacements are below 2^24: a frame that large is
// refused).
constexpr int32_t walk_disp_limit = 1 << 24;
constexpr uint64_t walk_word(walk_kind k, unsigned words, int32_t disp, int32_t disp2 = 0) {
  return walk_check | uint64_t{k} << 8 | uint64_t{words & 15} << 12 |
         uint64_t{static_cast<uint32_t>(disp) & 0xffffff} << 16 |
         uint64_t{static_cast<uint32_t>(disp2) & 0xffffff} << 40;
}

// Pops the entries from bt up to target as backtracking would, resuming
// none of them: the undo entries restore what they saved. 0 when an entry
// has no walk word or the entries do not end at target (a fault of the
// compiler, reported as an internal error).
uintptr_t drop_helper(uintptr_t frame, uintptr_t bt, uintptr_t target) {
  while (bt < target) {
    const uintptr_t* e = reinterpret_cast<const uintptr_t*>(bt);
    uint64_t w;
    std::memcpy(&w, reinterpret_cast<const uint8_t*>(e[0]) - 8, sizeof w);
    if ((w & 0xff) != walk_check) return 0;
    const auto kind = static_cast<walk_kind>((w >> 8) & 15);
    const unsigned words = (w >> 12) & 15;
    const uintptr_t disp = (w >> 16) & 0xffffff, disp2 = w >> 40;
    auto* f = reinterpret_cast<uintptr_t*>(frame + disp);
    unsigned size = words;
    switch (kind) {
      case wk_call:
      case wk_return: {
        uint64_t counts;
        std::memcpy(&counts, reinterpret_cast<const uint8_t*>(e[0]) - 16, sizeof counts);
        const size_t slots = counts & 0xffffff, cap_words = (counts >> 24) & 0xffffff;
        const size_t head = counts >> 48;
        *reinterpret_cast<uintptr_t*>(frame + disp2) = e[1];
        if (kind == wk_return)
          std::memcpy(reinterpret_cast<uintptr_t*>(frame) + 2, e + head, 8 * cap_words);
        std::memcpy(f, e + head + cap_words, 8 * slots);
        size = static_cast<unsigned>(head + cap_words + slots);
        break;
      }
      case wk_capture:
        f[0] = e[1];
        f[1] = e[2];
        if (disp2 != 0) *reinterpret_cast<uintptr_t*>(frame + disp2) = e[3];
        break;
      case wk_slot:
        f[0] = e[1];
        break;
      case wk_mark:
        f[1] = e[1];
        f[0] = e[1] != 0 ? reinterpret_cast<const uintptr_t*>(e[1])[2] : 0;
        break;
      default:
        break;
    }
    if (size == 0) return 0;
    bt += 8 * size;
  }
  return bt == target ? 1 : 0;
}

// (*SKIP:NAME): the position of the newest mark of that name still on the
// stack, from the newest mark entry `entry`; null when there is none.
template <typename CU>
const CU* mark_position_helper(const uintptr_t* entry, const CU* name) {
  const size_t len = name[-1];
  for (; entry != nullptr; entry = reinterpret_cast<const uintptr_t*>(entry[1])) {
    const CU* n = reinterpret_cast<const CU*>(entry[2]);
    if (static_cast<size_t>(n[-1]) == len && std::memcmp(n, name, len * sizeof(CU)) == 0)
      return reinterpret_cast<const CU*>(entry[3]);
  }
  return nullptr;
}

// A lookbehind branch that (*ACCEPT) can end early: its start `n`
// characters before p, or the subject's start when that leaves at least
// `least` of them (slot[0] holds n | least << 32); null when it does not.
// slot[0] becomes the start `least` characters before p, the last of the
// later starts the branch is tried from.
template <typename CU>
const CU* lookbehind_early_helper(interpreter<CU>* in, const CU* p, uint64_t* slot) {
  const uint32_t n = static_cast<uint32_t>(*slot), least = static_cast<uint32_t>(*slot >> 32);
  const CU* last = p;
  for (uint32_t i = 0; i < n; i++) {
    const CU* q = p <= in->sc.start ? nullptr : in->sc.previous_checked(p);
    if (q == nullptr) {
      if (i < least) return nullptr;
      break;
    }
    p = q;
    if (i + 1 == least) last = p;
  }
  *slot = reinterpret_cast<uintptr_t>(last);
  return p;
}

template <typename CU>
const CU* next_char_helper(interpreter<CU>* in, const CU* p) {
  return in->sc.next(p);
}

template <typename CU>
const CU* step_helper(interpreter<CU>* in, const single_item<CU>* it, const CU* p) {
  if (p >= in->sc.end) return nullptr;
  return in->step_one(*it, p);
}

// A back reference to the capture pair at `pair` (pointers, null: unset).
// A failure because the subject ended inside the group's text answers
// ref_hit_end instead of null.
constexpr uintptr_t ref_hit_end = 1;
template <typename CU, bool caseless, bool unset_matches>
const CU* backref_helper(interpreter<CU>* in, const uintptr_t* pair, const CU* p) {
  const CU* s = reinterpret_cast<const CU*>(pair[0]);
  const CU* e = reinterpret_cast<const CU*>(pair[1]);
  if (s == nullptr) return unset_matches ? p : nullptr;
  if (e <= s) return p;
  bool hit = false;
  const CU* q = in->compare_ref(s, e, p, caseless, hit);
  if (q == nullptr && hit) return reinterpret_cast<const CU*>(ref_hit_end);
  return q;
}

// The whole run of an item from p (the interpreter's tight loops).
template <typename CU>
const CU* scan_helper(interpreter<CU>* in, const single_item<CU>* it, const CU* p) {
  uint32_t count = 0;
  return in->scan_run(*it, p, UINT32_MAX, count);
}

// The first n items of a repeat from p in one run (the interpreter's), or
// null when fewer are there.
template <typename CU>
struct min_run_args {
  single_item<CU> item;
  uint64_t n;
};
template <typename CU>
const CU* min_run_helper(interpreter<CU>* in, const min_run_args<CU>* a, const CU* p) {
  uint32_t count = 0;
  const CU* q = in->run_upto(a->item, p, static_cast<uint32_t>(a->n), count);
  return count == a->n ? q : nullptr;
}

template <typename CU>
uintptr_t script_run_helper(interpreter<CU>* in, const CU* s, const CU* e) {
  return in->is_script_run(s, e) ? 1 : 0;
}

template <typename CU>
const CU* previous_helper(interpreter<CU>* in, const CU* p) {
  return in->sc.previous(p);
}

// The start of a lookbehind branch n characters before p, or null when the
// subject (or a valid character) does not reach that far.
template <typename CU>
const CU* lookbehind_helper(interpreter<CU>* in, const CU* p, uintptr_t n) {
  for (uintptr_t i = 0; i < n; i++) {
    const CU* q = p <= in->sc.start ? nullptr : in->sc.previous_checked(p);
    if (q == nullptr) return nullptr;
    p = q;
  }
  return p;
}

// The start of the cluster before p in a greedy repeat of \X whose optional
// part began at floor. The walk back may read far; its cost beyond one step
// is taken from the steps left (null: the match limit is reached).
template <typename CU>
const CU* cluster_back_helper(run_state* run, const CU* p, const CU* floor) {
  auto* in = static_cast<interpreter<CU>*>(run->helper_context);
  const uint64_t before = in->match_count;
  const CU* q = in->step_back_one(match::sk_cluster, p, floor);
  const uint64_t cost = in->match_count - before;
  in->match_count = before;
  if (cost > run->steps_left) return nullptr;
  run->steps_left -= cost;
  return q;
}

template <typename CU>
uintptr_t word_boundary_helper(interpreter<CU>* in, const CU* p) {
  return in->sc.word_before(p) != in->sc.word_at(p) ? 1 : 0;
}

template <typename CU>
uintptr_t newline_at_helper(interpreter<CU>* in, const CU* p) {
  return static_cast<uintptr_t>(in->sc.newline_at(p));
}

template <typename CU>
uintptr_t newline_before_helper(interpreter<CU>* in, const CU* p) {
  return in->sc.newline_before(p) ? 1 : 0;
}

// ---- The compiler ---------------------------------------------------------

template <typename CU>
class compiler {
 public:
  static constexpr unsigned L = link_size<CU>;
  static constexpr unsigned I = count_size<CU>;
  static constexpr unsigned unit_shift = sizeof(CU) == 1 ? 0 : sizeof(CU) == 2 ? 1 : 2;

  compiler(const compiled_header* h, masm& m, unsigned mode)
      : h_(h), m_(m), partial_(mode != mode_complete), hard_(mode == mode_partial_hard) {
    code_ = code_start<CU>(h);
    in_.code_header = h;
    in_.code = code_;
    const uint32_t copts = h->compiled_options;
    in_.sc.tables = h->tables != nullptr ? h->tables : c_locale_tables.data();
    in_.sc.newline = h->newline_convention;
    in_.sc.bsr = h->bsr_convention;
    in_.sc.utf = (copts & VORLO_UTF) != 0;
    in_.sc.ucp = (copts & VORLO_UCP) != 0;
    in_.sc.check_invalid = in_.sc.utf && (copts & VORLO_MATCH_INVALID_UTF) != 0;
    ncaps_ = static_cast<uint32_t>(h->highest_group_number) + 1;
  }

  bool compile();
  // Whether the code made runs without the interpreter (after compile()).
  bool self_contained() const { return alone_ && !m_.called_helper(); }

 private:
  const compiled_header* h_;
  masm& m_;
  // Partial matching: every place where matching runs into the end of the
  // subject records it (hit_end), as the interpreter's hit_end does; a hard
  // partial match ends the attempt there.
  const bool partial_, hard_;
  int32_t slot_lo_ = 0;  // leftmost unit inspected (partial modes)
  label partial_exit_ = 0;
  const CU* code_;
  interpreter<CU> in_;
  uint32_t ncaps_ = 1;
  uint32_t slots_ = 0;  // frame words after the capture pairs
  unsigned depth_ = 0;
  unsigned loop_depth_ = 0;  // repeated brackets around the code being emitted
  std::vector<std::pair<int32_t, label>> slot_undo_;  // slots with an undo routine
  std::vector<uint32_t> group_uses_;  // occurrences of each group number in the code
  std::vector<label> undo_;           // per group: its undo routine (0: none yet)
  std::vector<bool> undo_made_;
  struct pending_data {
    label l;
    std::vector<uint8_t> bytes;
  };
  std::vector<pending_data> data_;
  // Byte strings ordered by length, then by content (the standard ordering
  // of vectors trips a false bound warning of the optimiser).
  struct bytes_less {
    bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
      if (a.size() != b.size()) return a.size() < b.size();
      return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
  };
  std::map<std::vector<uint8_t>, size_t, bytes_less> data_index_;
  // Maps of the interpreter's answers, by the item they were made for.
  std::map<std::vector<uint8_t>, std::array<uint8_t, 32>, bytes_less> step_maps_;

  label backtrack_ = 0, fail_ = 0, limit_ = 0, overflow_ = 0, exit_ = 0, match_ = 0;
  label internal_ = 0;
  // The verbs' ends of the attempt; the *_entry forms take the verb from a
  // verb entry on top (pushed where an assertion absorbed it).
  label prune_exit_ = 0, skip_exit_ = 0, commit_exit_ = 0;
  label prune_entry_ = 0, skip_entry_ = 0, commit_entry_ = 0;
  bool walk_ = false;        // resume addresses carry walk words
  bool walk_fault_ = false;  // a label was pushed after it was bound
  bool uses_commit_ = false;
  bool uses_then_ = false;  // alternations keep their stack top in alt_slot
  int32_t slot_commit_ = 0;  // a (*COMMIT) was passed in this attempt
  int32_t slot_drop_ = 0, slot_verb_at_ = 0, slot_then_keep_ = 0;
  std::vector<uint64_t> resume_word_;  // per label: its walk word (0: not a resume address)
  std::vector<uint64_t> resume_counts_;  // per label: the second word of call and return entries
  std::vector<bool> bound_;
  // The brackets open around the code being emitted, innermost last: what
  // (*ACCEPT) ends and which group a Close item closes.
  enum verb_role : uint8_t {
    vr_none,    // verbs inside take effect as outside
    vr_pass,    // an atomic group, a possessive bracket, a positive assertion
    vr_absorb,  // a negative assertion or a condition's assertion
  };
  struct open_bracket {
    bool ends_accept;  // an atomic group or an assertion: (*ACCEPT) ends it
    bool possessive;   // a possessive bracket: (*ACCEPT) ends its whole repeat
    uint32_t group;    // capture group, or 0
    int32_t start_slot;
    label accept;
    const CU* at;  // the bracket (null: a condition's assertion)
    const CU* code_at = nullptr;  // the bracket, also a condition's assertion
    // Where a verb inside takes effect: the outermost bracket around it
    // that is not vr_none decides. An absorbing assertion's body fails: its
    // stack top before its failure entry is in cut_slot, and fail_resume
    // resumes that entry.
    verb_role role = vr_none;
    int32_t cut_slot = 0;
    label fail_resume = 0;
    // An alternation: the stack top where its next alternative's choice is
    // pushed, and whether the one being emitted is its last.
    int32_t alt_slot = 0;
    bool last_alt = false;
    // A possessive loop: the stack top to cut back to and the way out.
    int32_t loop_slot = 0;
    label loop_exit = 0;
  };
  std::vector<open_bracket> open_;
  // Zero-repeat items that may offer the next copy of the bracket before
  // them, with the slot of the flag that bracket leaves (link_before).
  std::vector<std::pair<const CU*, int32_t>> links_;
  int32_t slot_link_ = 0;
  int32_t slot_attempt_start_ = 0;
  int32_t slot_keep_ = 0;   // start of the match as \K moves it
  bool uses_keep_ = false;  // the pattern holds \K
  label keep_undo_ = 0;
  // Marks, as the interpreter keeps them: the current mark, and the mark of
  // the newest mark entry still on the stack (the chain's top), which
  // backtracking past a mark makes current again and which a cut takes back
  // to what it was where the cut region began.
  bool uses_mark_ = false;
  int32_t slot_mark_ = 0, slot_chain_ = 0;
  label mark_undo_ = 0;
  std::vector<std::pair<int32_t, int32_t>> chain_of_;  // cut point slot -> chain slot
  // Whether an entry that resumes matching (a choice, a repeat's give-back)
  // may be on the stack where the code being emitted runs: until one is
  // pushed, a failure ends the attempt, so a capture set there needs no
  // undo entry. Code is emitted in the order it runs except for loops
  // (loop_depth_) and subroutine calls (no_undo_ok_ off for patterns with
  // them).
  bool resumable_pushed_ = false;
  bool no_undo_ok_ = true;
  bool alone_ = true;  // no mark, verb, callout or recursion in the pattern

  // Subroutine calls and recursion (compiler_calls.h). The groups that are
  // called, each with the frame slots its code uses; the innermost call
  // still open (its entry on the backtrack stack, 0: none).
  struct call_target {
    const CU* at;
    uint32_t group;
    label entry, call_stub, call_undo, ret_stub, ret_undo;
    uint32_t slot_first, slot_end;
    bool emitted;
  };
  std::vector<call_target> targets_;
  bool uses_calls_ = false;
  int32_t slot_call_ = 0;
  label recurse_loop_ = 0;
  // Callouts: the group closed last, as the callout record reports it, is
  // kept in a slot and given back by the capture undo entries, and by an
  // entry below each cut (a call inside the cut region changes it too).
  bool uses_callouts_ = false;
  int32_t slot_last_group_ = 0;
  label last_group_undo_ = 0;
  call_target* target_of(const CU* p) {
    for (call_target& t : targets_)
      if (t.at == p) return &t;
    return nullptr;
  }
  int32_t slot_disp(uint32_t s) const { return static_cast<int32_t>((2 * ncaps_ + s) * 8); }
  bool note_call(const CU* p);
  void emit_call(const call_target& t);
  void emit_return_check(const call_target& t, label to = 0);
  void emit_close(uint32_t n);
  void emit_in_call_test(uint32_t group, bool any, label no);
  void emit_call_tails();
  void copy_words(R dst, int32_t dst_disp, R src, int32_t src_disp, uint32_t n);
  void emit_callout(const CU* p);
  void emit_alternative_check(const CU* body, label next);
  // Words of a capture undo entry: [routine, start, end] and, with
  // callouts, the group closed last before it.
  int32_t undo_words() const { return uses_callouts_ ? 4 : 3; }
  void push_capture_undo(uint32_t g) {
    if (uses_callouts_) {
      m_.load(R::t0, R::frame, slot_last_group_);
      push_entry(undo_routine(g), {R::t1, R::t2, R::t0}, true);
    } else {
      push_entry(undo_routine(g), {R::t1, R::t2}, true);
    }
  }

  bool utf() const { return in_.sc.utf; }
  int32_t cap_disp(uint32_t g, unsigned which) const {
    return static_cast<int32_t>((2 * g + which) * 8);
  }
  int32_t new_slot() { return static_cast<int32_t>((2 * ncaps_ + slots_++) * 8); }
  uint32_t frame_words() const { return 2 * ncaps_ + slots_; }

  static uint32_t num(const CU* p) { return get_number(p); }
  static const CU* find_ket(const CU* p) {
    p += num(p + 1);
    while (*p == op_alt) p += num(p + 1);
    return p;
  }

  // A copy of an item with its padding zeroed, so that its bytes compare
  // and copy cleanly.
  static single_item<CU> clean_copy(const single_item<CU>& it) {
    single_item<CU> c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    using K = typename single_item<CU>::kind_t;
    c.kind = it.kind;
    c.op = it.op;
    // Only the fields the item's kind uses: the decoder leaves the others.
    if (it.kind == K::chr || it.kind == K::chri || it.kind == K::notchr || it.kind == K::notchri ||
        it.kind == K::prop) {
      c.c = it.c;
      c.oc = it.oc;
    }
    if (it.kind == K::cls || it.kind == K::ncls || it.kind == K::wide) c.data = it.data;
    // The decoder sets the reference fields for back references alone.
    if (it.kind == single_item<CU>::kind_t::ref) {
      c.group_first = it.group_first;
      c.group_count = it.group_count;
      c.ref_caseless = it.ref_caseless;
      c.ref_by_name = it.ref_by_name;
    }
    return c;
  }
  label data_label_of(const single_item<CU>& it) {
    const single_item<CU> c = clean_copy(it);
    return data_label(&c, sizeof c);
  }

  // A label on a copy of the bytes in the code's data; equal data is
  // emitted once.
  label data_label(const void* bytes, size_t n) {
    std::vector<uint8_t> v(static_cast<const uint8_t*>(bytes),
                           static_cast<const uint8_t*>(bytes) + n);
    auto found = data_index_.find(v);
    if (found != data_index_.end()) return data_[found->second].l;
    data_index_.emplace(v, data_.size());
    data_.push_back(pending_data{m_.new_label(), std::move(v)});
    return data_.back().l;
  }

  int32_t new_slot_bytes() const { return static_cast<int32_t>(8 * (2 * ncaps_ + slots_)); }
  // Binds a label; a resume address gets its walk word first.
  void bind(label l) {
    if (l >= bound_.size()) bound_.resize(l + 1, false);
    bound_[l] = true;
    if (walk_ && l < resume_word_.size() && resume_word_[l] != 0) {
      if (l < resume_counts_.size() && resume_counts_[l] != 0)
        m_.bind_after_words(l, resume_word_[l], resume_counts_[l]);
      else
        m_.bind_after_word(l, resume_word_[l]);
    } else
      m_.bind(l);
  }
  void note_resume(label l, uint64_t word) {
    if (walk_ && new_slot_bytes() >= walk_disp_limit) walk_fault_ = true;
    if (l >= resume_word_.size()) resume_word_.resize(l + 1, 0);
    if (resume_word_[l] != 0) return;
    if (l < bound_.size() && bound_[l]) walk_fault_ = true;
    resume_word_[l] = word;
  }

  // Pushes an entry of `words` words whose top is the address of `resume`
  // and whose other words come from the given registers.
  void push_entry(label resume, std::initializer_list<R> regs, bool undo = false) {
    if (!undo) resumable_pushed_ = true;
    const int32_t n = static_cast<int32_t>(regs.size()) + 1;
    note_resume(resume, walk_word(wk_choice, static_cast<unsigned>(n), 0));
    m_.move(R::t3, R::bt);
    m_.add_imm(R::t3, -8 * n);
    m_.compare_mem(R::t3, R::run, run_stack_limit);
    m_.jump_if(C::below, overflow_);
    m_.move(R::bt, R::t3);
    int32_t d = 8;
    for (R r : regs) {
      m_.store(R::bt, d, r);
      d += 8;
    }
    m_.address_of(R::t3, resume);
    m_.store(R::bt, 0, R::t3);
  }

  void emit_backtrack_jump() { m_.jump(backtrack_); }

  // The subject ended at p (a register): recorded when p is past the
  // leftmost inspected unit; a hard partial match ends the attempt. Keeps
  // every register but t3.
  void emit_hit_end(R p) {
    if (!partial_) return;
    label skip = m_.new_label();
    m_.compare(p, R::end);
    m_.jump_if(C::below, skip);
    m_.load(R::t3, R::frame, slot_lo_);
    m_.compare(p, R::t3);
    m_.jump_if(C::below_eq, skip);
    m_.move_imm(R::t3, 1);
    m_.store(R::run, run_hit_end, R::t3);
    if (hard_) m_.jump(partial_exit_);
    bind(skip);
  }

  label undo_routine(uint32_t g) {
    if (!undo_made_[g]) {
      undo_[g] = m_.new_label();
      undo_made_[g] = true;
      note_resume(undo_[g], walk_word(wk_capture, static_cast<unsigned>(undo_words()),
                                      cap_disp(g, 0), uses_callouts_ ? slot_last_group_ : 0));
    }
    return undo_[g];
  }

  // A place to cut back to (its bt slot just set): the chain's top there.
  void mark_cut_point(int32_t bt_slot) {
    if (!uses_mark_) return;
    int32_t c = new_slot();
    m_.load(R::t0, R::frame, slot_chain_);
    set_slot(c, R::t0);
    chain_of_.emplace_back(bt_slot, c);
  }
  // Cuts the backtrack stack back to the top saved in bt_slot.
  void cut_to(int32_t bt_slot) {
    m_.load(R::bt, R::frame, bt_slot);
    if (!uses_mark_) return;
    for (const auto& cc : chain_of_)
      if (cc.first == bt_slot) {
        m_.load(R::t0, R::frame, cc.second);
        m_.store(R::frame, slot_chain_, R::t0);
      }
  }

  // Writes a frame slot. Inside a repeated bracket a later iteration writes
  // it again while choices of the earlier ones still need the old value:
  // the old value is pushed with a routine that restores it.
  // A cut back to a stack top kept this way leaves the undo entry in place.
  void set_slot(int32_t slot, R src) {
    m_.move(R::t2, src);
    if (loop_depth_ > 0) {
      label undo = 0;
      for (const auto& su : slot_undo_)
        if (su.first == slot) undo = su.second;
      if (undo == 0) {
        undo = m_.new_label();
        slot_undo_.emplace_back(slot, undo);
        note_resume(undo, walk_word(wk_slot, 2, slot));
      }
      m_.load(R::t1, R::frame, slot);
      push_entry(undo, {R::t1}, true);
      if (src == R::bt) m_.move(R::t2, R::bt);
    }
    m_.store(R::frame, slot, R::t2);
  }

  // Unsets capture g when it is set, pushing its old value.
  void unset_group(uint32_t g) {
    label done = m_.new_label();
    m_.load(R::t1, R::frame, cap_disp(g, 0));
    m_.compare_imm(R::t1, 0);
    m_.jump_if(C::eq, done);
    m_.load(R::t2, R::frame, cap_disp(g, 1));
    push_capture_undo(g);
    m_.store_imm(R::frame, cap_disp(g, 0), 0);
    m_.store_imm(R::frame, cap_disp(g, 1), 0);
    bind(done);
  }

  // Sets capture g to [start slot, pos), pushing its old value.
  void set_capture(uint32_t g, int32_t start_slot) {
    if (g >= ncaps_) return;
    if (!no_undo_ok_ || resumable_pushed_ || loop_depth_ > 0) {
      m_.load(R::t1, R::frame, cap_disp(g, 0));
      m_.load(R::t2, R::frame, cap_disp(g, 1));
      push_capture_undo(g);
    }
    m_.load(R::t0, R::frame, start_slot);
    m_.store(R::frame, cap_disp(g, 0), R::t0);
    m_.store(R::frame, cap_disp(g, 1), R::pos);
    if (uses_callouts_) {
      m_.move_imm(R::t0, g);
      m_.store(R::frame, slot_last_group_, R::t0);
    }
  }

  // Pushes the current values of the groups inside [from, to), and of those
  // a Close item there sets (groups around the region, before an
  // (*ACCEPT)), so that a cut above them still lets backtracking restore
  // them.
  void save_groups(const CU* from, const CU* to) {
    if (uses_keep_) {
      m_.load(R::t1, R::frame, slot_keep_);
      push_entry(keep_undo_, {R::t1}, true);
    }
    // The group closed last, which a call inside can change as well.
    if (uses_callouts_) {
      m_.load(R::t1, R::frame, slot_last_group_);
      push_entry(last_group_undo_, {R::t1}, true);
    }
    std::vector<uint32_t> seen;
    for (const CU* p = from; p < to; p += format::item_length(p, utf())) {
      uint32_t g;
      if (*p == op_close_group)
        g = num(p + 1);
      else if (*p == op_capture || *p == op_capture_maybe_empty ||
               *p == op_capture_possessive || *p == op_capture_possessive_maybe_empty)
        g = num(p + 1 + L);
      else
        continue;
      if (g >= ncaps_) continue;
      bool dup = false;
      for (uint32_t s : seen) dup |= s == g;
      if (dup) continue;
      seen.push_back(g);
      m_.load(R::t1, R::frame, cap_disp(g, 0));
      m_.load(R::t2, R::frame, cap_disp(g, 1));
      push_capture_undo(g);
    }
  }

  bool emit_sequence(const CU*& p);
  bool emit_verb(const CU*& p);
  // What the calls of a group stand inside, the calls of the groups around
  // them included: an absorbing assertion, an alternation.
  struct call_context {
    bool absorbing = false, alternation = false;
  };
  call_context context_of_calls(const CU* group);
  bool contexts_known_ = false;
  std::vector<std::pair<const CU*, call_context>> contexts_;
  bool emit_verb_effect(unsigned kind, const CU* name);
  bool emit_drop_to(int32_t slot, int32_t adjust);
  bool emit_lookbehind_early(uint32_t n, uint32_t least);
  bool emit_bracket(const CU*& p, label skip_resume = 0, int32_t skip_flag = 0);
  bool emit_optional_bracket(const CU*& p);
  struct copy_level {
    const CU* zero;     // the zero-repeat item
    const CU* wrapper;  // the Bra holding the copy and the next level (null: last)
    const CU* copy;
  };
  std::vector<copy_level> copy_chain(const CU* z) const;
  bool emit_copy_chain(const CU*& p);
  static const CU* bracket_body(const CU* b) {
    const unsigned op = *b;
    const bool capture = op == op_capture || op == op_capture_maybe_empty ||
                         op == op_capture_possessive || op == op_capture_possessive_maybe_empty;
    return b + 1 + L + (capture ? I : 0);
  }
  const void* target_of_const(const CU* p) const {
    for (const auto& t : targets_)
      if (t.at == p) return &t;
    return nullptr;
  }
  int32_t link_before(const CU* b, int32_t& start_slot);
  void emit_link_flag(int32_t flag, int32_t start_slot, bool direct);
  static bool is_zero(unsigned op) {
    return op == op_zero_or_bracket || op == op_zero_or_bracket_lazy ||
           op == op_zero_or_bracket_possessive;
  }
  bool emit_conditional(const CU* p, label after);
  bool emit_condition_assertion(const CU* c, label yes, label no);
  bool emit_item(const single_item<CU>& it, label fail);
  bool emit_item_here(const single_item<CU>& it, label fail);
  bool context_free(const single_item<CU>& it) const;
  void step_map(const single_item<CU>& it, uint32_t limit, uint8_t map[32]);
  bool emit_repeat(const repeat_info<CU>& ri);
  bool inline_only(const single_item<CU>& it) const;
  bool emit_final_newline(label ok);
  bool first_units(const CU* p, uint8_t map[32], bool& high, unsigned depth);
  void emit_first_unit_test(const uint8_t map[32], bool high, label skip);
  // Whether the interpreter's tight loop takes runs of the item.
  bool scannable(const single_item<CU>& it) {
    static const CU none[1] = {0};
    match::subject_chars<CU> saved = in_.sc;
    in_.sc.start = in_.sc.end = none;
    uint32_t count = 0;
    const bool yes = in_.scan_run(it, none, 0, count) != nullptr;
    in_.sc = saved;
    return yes;
  }
  void emit_step_back(uint8_t kind);
  bool emit_backref_step(const single_item<CU>& it);
  bool emit_backref(const repeat_info<CU>& ri);
  bool inline_map(const single_item<CU>& it, uint8_t map[32], int& high) const;
  void emit_helper_step(const single_item<CU>& it, label fail);
  void emit_entry();
  void emit_match();
  void emit_tails();
  bool count_groups();
};

template <typename CU>
bool compiler<CU>::count_groups() {
  group_uses_.assign(ncaps_, 0);
  for (const CU* p = code_; *p != op_end; p += format::item_length(p, utf())) {
    size_t n = format::item_length(p, utf());
    if (n == 0) return false;
    if (*p == op_capture || *p == op_capture_maybe_empty || *p == op_capture_possessive ||
        *p == op_capture_possessive_maybe_empty) {
      uint32_t g = num(p + 1 + L);
      if (g < ncaps_) group_uses_[g]++;
    }
    if (*p == op_keep_out) uses_keep_ = true;
    if (*p == op_recurse) no_undo_ok_ = false;
    if ((*p >= op_recurse && *p <= op_callout_string) || (*p >= op_mark && *p <= op_assert_accept))
      alone_ = false;
    if (*p == op_mark || *p == op_prune_arg || *p == op_skip_arg || *p == op_then_arg ||
        *p == op_commit_arg)
      uses_mark_ = true;
    if (*p >= op_prune && *p <= op_commit_arg) walk_ = true;
    if (*p == op_commit || *p == op_commit_arg) uses_commit_ = true;
    if (*p == op_then || *p == op_then_arg) uses_then_ = true;
    if (*p == op_recurse && !note_call(p)) return false;
    if (*p == op_cond_recursion || *p == op_cond_named_recursion) uses_calls_ = true;
    if (*p == op_callout || *p == op_callout_string) uses_callouts_ = true;
  }
  return true;
}

// The 256 answers of an item for the units below 256 when they depend on
// the unit alone, and what it answers above 255: 0 never, 1 always, 2 ask
// the helper. False when the item is not such an item.
template <typename CU>
bool compiler<CU>::inline_map(const single_item<CU>& it, uint8_t map[32], int& high) const {
  using K = typename single_item<CU>::kind_t;
  if (utf()) return false;
  std::memset(map, 0, 32);
  auto set = [&](uint32_t c) { map[c / 8] |= static_cast<uint8_t>(1u << (c % 8)); };
  switch (it.kind) {
    case K::cls:
    case K::ncls:
      for (uint32_t c = 0; c < 256; c++)
        if (match::subject_chars<CU>::map_has(it.data, c)) set(c);
      high = it.kind == K::ncls ? 1 : 0;
      return true;
    case K::type:
      switch (it.op) {
        case op_digit:
        case op_not_digit:
        case op_space:
        case op_not_space:
        case op_word_char:
        case op_not_word_char:
        case op_hspace:
        case op_not_hspace:
        case op_vspace:
        case op_not_vspace:
          for (uint32_t c = 0; c < 256; c++)
            if (in_.sc.type_matches(it.op, c)) set(c);
          // Digits and spaces by table are below 256; the rest ask.
          if (it.op == op_digit || it.op == op_space)
            high = 0;
          else if (it.op == op_not_digit || it.op == op_not_space)
            high = 1;
          else if ((it.op == op_word_char || it.op == op_not_word_char) && !in_.sc.ucp)
            high = it.op == op_not_word_char ? 1 : 0;
          else
            high = 2;
          return true;
        default:
          return false;
      }
    default:
      return false;
  }
}

// The units that can start a match of the sequence at p (up to its Alt or
// Ket): map holds those below 256, and high says whether a unit above 255
// can. Only for a sequence whose first item takes at least one unit and
// looks at nothing before it (a literal, a class, a type, or a bracket whose
// branches are all such sequences); false otherwise. The answer may hold
// more units than can start a match, never fewer.
template <typename CU>
bool compiler<CU>::first_units(const CU* p, uint8_t map[32], bool& high, unsigned depth) {
  if (depth > 8) return false;
  const unsigned op = *p;
  if (op == op_bra || op == op_capture || op == op_bra_possessive ||
      op == op_capture_possessive || op == op_atomic) {
    const CU* ket = find_ket(p);
    if (*ket != op_ket && *ket != op_ket_greedy && *ket != op_ket_lazy &&
        *ket != op_ket_possessive)
      return false;
    const bool capture = op == op_capture || op == op_capture_possessive;
    const CU* body = p + 1 + L + (capture ? I : 0);
    for (const CU* a = p;;) {
      if (!first_units(body, map, high, depth + 1)) return false;
      const CU* next = a + num(a + 1);
      if (*next != op_alt) return true;
      a = next;
      body = a + 1 + L;
    }
  }
  const bool repeat_op = op >= op_chr_star && op <= op_type_poss_upto;
  const bool single = op == op_chr || op == op_chr_caseless || op == op_not_chr ||
                      op == op_not_chr_caseless || op == op_property || op == op_not_property ||
                      op == op_cls || op == op_negated_cls || op == op_wide_cls ||
                      (op >= op_not_digit && op <= op_grapheme_cluster);
  if (!repeat_op && !single) return false;
  repeat_info<CU> ri;
  if (!in_.decode_leading_repeat(p, ri)) return false;
  if (ri.min == 0 || !context_free(ri.item)) return false;
  uint8_t m[32];
  if (utf()) {
    // ASCII units by the item's own answers; any other unit may start a
    // character that matches.
    step_map(ri.item, 128, m);
    for (int k = 16; k < 32; k++) m[k] = 0xff;
    high = true;
  } else {
    step_map(ri.item, 256, m);
    if (sizeof(CU) > 1) high = true;
  }
  for (int k = 0; k < 32; k++) map[k] |= m[k];
  return true;
}

// Goes to skip unless the unit at pos is one of the map's (a unit above 255
// only when high); keeps every register but t0.
template <typename CU>
void compiler<CU>::emit_first_unit_test(const uint8_t map[32], bool high, label skip) {
  label go = m_.new_label();
  m_.compare(R::pos, R::end);
  m_.jump_if(C::above_eq, skip);
  m_.load_unit(R::t0, R::pos, 0);
  if constexpr (sizeof(CU) > 1) {
    m_.compare_unit(R::t0, 255);
    m_.jump_if(C::above, high ? go : skip);
  }
  uint32_t units[3];
  int n = 0;
  for (uint32_t c = 0; c < 256 && n < 3; c++)
    if (map[c / 8] & (1u << (c % 8))) units[n++] = c;
  if (n == 0) {
    m_.jump(skip);
  } else if (n <= 2) {
    if (n == 2) {
      m_.compare_unit(R::t0, units[1]);
      m_.jump_if(C::eq, go);
    }
    m_.compare_unit(R::t0, units[0]);
    m_.jump_if(C::ne, skip);
  } else {
    m_.bitmap_jump(R::t0, data_label(map, 32), false, skip);
  }
  bind(go);
}

// pos < end: goes to ok when the units from pos on are one newline that ends
// the subject, else backtracks; false (nothing emitted) for a newline
// convention this does not test in line. Every convention tested here has
// newlines of ASCII units alone, so UTF text is tested the same way.
template <typename CU>
bool compiler<CU>::emit_final_newline(label ok) {
  uint32_t single = 0;
  switch (in_.sc.newline) {
    case VORLO_NEWLINE_LF:
      single = '\n';
      break;
    case VORLO_NEWLINE_CR:
      single = '\r';
      break;
    case VORLO_NEWLINE_NUL:
      single = 0;
      break;
    case VORLO_NEWLINE_CRLF:
      // "\r\n" and nothing after it.
      m_.move(R::t1, R::end);
      m_.sub(R::t1, R::pos);
      m_.compare_imm(R::t1, static_cast<int32_t>(2 * sizeof(CU)));
      m_.jump_if(C::ne, backtrack_);
      m_.load_unit(R::t0, R::pos, 0);
      m_.compare_unit(R::t0, '\r');
      m_.jump_if(C::ne, backtrack_);
      m_.load_unit(R::t0, R::pos, 1);
      m_.compare_unit(R::t0, '\n');
      m_.jump_if(C::ne, backtrack_);
      m_.jump(ok);
      return true;
    default:
      return false;
  }
  m_.move(R::t1, R::end);
  m_.sub(R::t1, R::pos);
  m_.compare_imm(R::t1, static_cast<int32_t>(sizeof(CU)));
  m_.jump_if(C::ne, backtrack_);
  m_.load_unit(R::t0, R::pos, 0);
  m_.compare_unit(R::t0, single);
  m_.jump_if(C::ne, backtrack_);
  m_.jump(ok);
  return true;
}

// Whether emit_item tests the item in line alone: no helper call, and no
// register but t0 (and t3 for a partial match's end) touched.
template <typename CU>
bool compiler<CU>::inline_only(const single_item<CU>& it) const {
  using K = typename single_item<CU>::kind_t;
  const bool literal =
      it.kind == K::chr || it.kind == K::chri || it.kind == K::notchr || it.kind == K::notchri;
  if (utf()) return (it.kind == K::chr || it.kind == K::chri) && it.c < 0x80 && it.oc < 0x80;
  if (literal) return true;
  if (it.kind == K::type && (it.op == op_any_char || it.op == op_any_code_unit)) return true;
  if (it.kind == K::type && it.op == op_any_but_newline)
    return in_.sc.newline != VORLO_NEWLINE_ANY && in_.sc.newline != VORLO_NEWLINE_CRLF;
  uint8_t map[32];
  int high = 0;
  if (inline_map(it, map, high)) return high != 2 || sizeof(CU) == 1;
  return (it.kind == K::prop || it.kind == K::wide) && sizeof(CU) == 1;
}

template <typename CU>
void compiler<CU>::emit_helper_step(const single_item<CU>& it, label fail) {
  label item = data_label_of(it);
  m_.load(R::arg0, R::run, run_helper);
  m_.address_of(R::arg1, item);
  m_.move(R::arg2, R::pos);
  m_.call_helper(reinterpret_cast<const void*>(&step_helper<CU>));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, fail);
  m_.move(R::pos, R::t0);
}

// One item at pos: on success pos moves past it, on failure control goes
// to `fail` with pos unchanged.
template <typename CU>
bool compiler<CU>::emit_item(const single_item<CU>& it, label fail) {
  using K = typename single_item<CU>::kind_t;
  if (it.kind == K::ref) return false;
  if (partial_) {
    label more = m_.new_label(), done = m_.new_label();
    m_.compare(R::pos, R::end);
    m_.jump_if(C::below, more);
    emit_hit_end(R::pos);
    m_.jump(fail);
    bind(more);
    if (!emit_item_here(it, fail)) return false;
    // An item that ends at the end of the subject where a longer subject
    // could have made it match differently: \X (a mark may follow), \R and
    // dot (CRLF newlines) on a lone \r.
    if (it.kind == K::type &&
        (it.op == op_grapheme_cluster || it.op == op_any_newline ||
         (it.op == op_any_but_newline && in_.sc.newline == VORLO_NEWLINE_CRLF))) {
      m_.compare(R::pos, R::end);
      m_.jump_if(C::ne, done);
      if (it.op != op_grapheme_cluster) {
        m_.load_unit(R::t0, R::pos, -1);
        m_.compare_unit(R::t0, '\r');
        m_.jump_if(C::ne, done);
      }
      emit_hit_end(R::pos);
    }
    bind(done);
    return true;
  }
  m_.compare(R::pos, R::end);
  m_.jump_if(C::above_eq, fail);
  return emit_item_here(it, fail);
}

// One item at pos < end.
// Items whose answer at a unit below `limit` is the unit's alone, one unit
// long: the interpreter's step is asked for each such unit at compile time,
// and generated code tests a bitmap for them (the helper for the others).
template <typename CU>
bool compiler<CU>::context_free(const single_item<CU>& it) const {
  using K = typename single_item<CU>::kind_t;
  switch (it.kind) {
    case K::chr:
    case K::chri:
    case K::notchr:
    case K::notchri:
    case K::prop:
    case K::cls:
    case K::ncls:
    case K::wide:
      return true;
    case K::type:
      return (it.op >= op_not_digit && it.op <= op_word_char) || it.op == op_any_char ||
             (it.op >= op_not_hspace && it.op <= op_vspace);
    default:
      return false;
  }
}

template <typename CU>
void compiler<CU>::step_map(const single_item<CU>& it, uint32_t limit, uint8_t map[32]) {
  const single_item<CU> clean = clean_copy(it);
  std::vector<uint8_t> key(reinterpret_cast<const uint8_t*>(&clean),
                           reinterpret_cast<const uint8_t*>(&clean) + sizeof clean);
  key.push_back(static_cast<uint8_t>(limit >> 7));
  auto known = step_maps_.find(key);
  if (known != step_maps_.end()) {
    std::memcpy(map, known->second.data(), 32);
    return;
  }
  std::memset(map, 0, 32);
  match::subject_chars<CU> saved = in_.sc;
  for (uint32_t c = 0; c < limit; c++) {
    CU unit[1] = {static_cast<CU>(c)};
    in_.sc.start = unit;
    in_.sc.end = unit + 1;
    if (in_.step_one(it, unit) == unit + 1) map[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
  }
  in_.sc = saved;
  std::array<uint8_t, 32> copy;
  std::memcpy(copy.data(), map, 32);
  step_maps_.emplace(std::move(key), copy);
}

template <typename CU>
bool compiler<CU>::emit_item_here(const single_item<CU>& it, label fail) {
  using K = typename single_item<CU>::kind_t;
  // An ASCII literal of UTF text is one unit, compared in line.
  const bool ascii_literal =
      utf() && (it.kind == K::chr || it.kind == K::chri) && it.c < 0x80 && it.oc < 0x80;
  // UTF text: an ASCII unit is a whole character, tested in line.
  if (utf() && context_free(it) && !ascii_literal) {
    uint8_t map[32];
    step_map(it, 128, map);
    label bits = data_label(map, sizeof map), slow = m_.new_label(), done = m_.new_label();
    m_.load_unit(R::t0, R::pos, 0);
    m_.compare_unit(R::t0, 0x7f);
    m_.jump_if(C::above, slow);
    m_.bitmap_jump(R::t0, bits, false, fail);
    m_.advance(R::pos, 1);
    m_.jump(done);
    bind(slow);
    emit_helper_step(it, fail);
    bind(done);
    return true;
  }
  if (!utf() || ascii_literal) {
    switch (it.kind) {
      case K::chr:
      case K::chri:
      case K::notchr:
      case K::notchri: {
        const bool neg = it.kind == K::notchr || it.kind == K::notchri;
        const bool two = (it.kind == K::chri || it.kind == K::notchri) && it.oc != it.c;
        m_.load_unit(R::t0, R::pos, 0);
        if (!neg) {
          if (two) {
            label ok = m_.new_label();
            m_.compare_unit(R::t0, it.c);
            m_.jump_if(C::eq, ok);
            m_.compare_unit(R::t0, it.oc);
            m_.jump_if(C::ne, fail);
            bind(ok);
          } else {
            m_.compare_unit(R::t0, it.c);
            m_.jump_if(C::ne, fail);
          }
        } else {
          m_.compare_unit(R::t0, it.c);
          m_.jump_if(C::eq, fail);
          if (two) {
            m_.compare_unit(R::t0, it.oc);
            m_.jump_if(C::eq, fail);
          }
        }
        m_.advance(R::pos, 1);
        return true;
      }
      case K::type:
        if (it.op == op_any_char || it.op == op_any_code_unit) {
          m_.advance(R::pos, 1);
          return true;
        }
        if (it.op == op_any_but_newline && in_.sc.newline != VORLO_NEWLINE_ANY) {
          m_.load_unit(R::t0, R::pos, 0);
          switch (in_.sc.newline) {
            case VORLO_NEWLINE_LF:
              m_.compare_unit(R::t0, '\n');
              m_.jump_if(C::eq, fail);
              break;
            case VORLO_NEWLINE_CR:
              m_.compare_unit(R::t0, '\r');
              m_.jump_if(C::eq, fail);
              break;
            case VORLO_NEWLINE_NUL:
              m_.compare_unit(R::t0, 0);
              m_.jump_if(C::eq, fail);
              break;
            case VORLO_NEWLINE_ANYCRLF:
              m_.compare_unit(R::t0, '\n');
              m_.jump_if(C::eq, fail);
              m_.compare_unit(R::t0, '\r');
              m_.jump_if(C::eq, fail);
              break;
            case VORLO_NEWLINE_CRLF: {
              label ok = m_.new_label();
              m_.compare_unit(R::t0, '\r');
              m_.jump_if(C::ne, ok);
              m_.move(R::t1, R::pos);
              m_.advance(R::t1, 1);
              m_.compare(R::t1, R::end);
              m_.jump_if(C::above_eq, ok);
              m_.load_unit(R::t0, R::pos, 1);
              m_.compare_unit(R::t0, '\n');
              m_.jump_if(C::eq, fail);
              bind(ok);
              break;
            }
            default:
              return false;
          }
          m_.advance(R::pos, 1);
          return true;
        }
        break;
      default:
        break;
    }
    uint8_t map[32];
    int high = 0;
    bool have = inline_map(it, map, high);
    if (!have && (it.kind == K::prop || it.kind == K::wide)) {
      step_map(it, 256, map);
      high = 2;
      have = true;
    }
    if (have) {
      label bits = data_label(map, sizeof map);
      label done = m_.new_label();
      m_.load_unit(R::t0, R::pos, 0);
      if constexpr (sizeof(CU) > 1) {
        label low = m_.new_label();
        m_.compare_unit(R::t0, 255);
        m_.jump_if(C::below_eq, low);
        if (high == 0) {
          m_.jump(fail);
        } else if (high == 1) {
          m_.advance(R::pos, 1);
          m_.jump(done);
        } else {
          emit_helper_step(it, fail);
          m_.jump(done);
        }
        bind(low);
      }
      m_.bitmap_jump(R::t0, bits, false, fail);
      m_.advance(R::pos, 1);
      bind(done);
      return true;
    }
  }
  emit_helper_step(it, fail);
  return true;
}

// One back reference at pos: t0 = the position after it, or 0.
template <typename CU>
bool compiler<CU>::emit_backref_step(const single_item<CU>& it) {
  label found = m_.new_label();
  if (!it.ref_by_name) {
    if (it.group_first >= ncaps_) return false;
    m_.move(R::arg1, R::frame);
    m_.add_imm(R::arg1, cap_disp(it.group_first, 0));
  } else {
    if (it.group_count == 0) return false;
    // The first of the groups of that name that is set, else the first.
    uint32_t first = 0;
    for (uint32_t k = 0; k < it.group_count; k++) {
      uint32_t n = name_entry_group<CU>(h_, it.group_first + k);
      if (n >= ncaps_) return false;
      if (k == 0) first = n;
      m_.move(R::arg1, R::frame);
      m_.add_imm(R::arg1, cap_disp(n, 0));
      m_.load(R::t0, R::frame, cap_disp(n, 0));
      m_.compare_imm(R::t0, 0);
      m_.jump_if(C::ne, found);
    }
    m_.move(R::arg1, R::frame);
    m_.add_imm(R::arg1, cap_disp(first, 0));
  }
  bind(found);
  // A long group costs more than one step to compare, as in the
  // interpreter: so the match limit bounds repeats around it.
  m_.load(R::t1, R::arg1, 8);
  m_.load(R::t2, R::arg1, 0);
  m_.sub(R::t1, R::t2);
  m_.shift_right(R::t1, unit_shift + (it.ref_caseless ? 5 : 8));
  m_.compare(R::steps, R::t1);
  m_.jump_if(C::below, limit_);
  m_.sub(R::steps, R::t1);
  const bool unset_matches = (h_->compiled_options & VORLO_MATCH_UNSET_BACKREF) != 0;
  const void* fn =
      it.ref_caseless
          ? (unset_matches ? reinterpret_cast<const void*>(&backref_helper<CU, true, true>)
                           : reinterpret_cast<const void*>(&backref_helper<CU, true, false>))
          : (unset_matches ? reinterpret_cast<const void*>(&backref_helper<CU, false, true>)
                           : reinterpret_cast<const void*>(&backref_helper<CU, false, false>));
  m_.load(R::arg0, R::run, run_helper);
  m_.move(R::arg2, R::pos);
  m_.call_helper(fn);
  label plain = m_.new_label();
  m_.compare_imm(R::t0, static_cast<int32_t>(ref_hit_end));
  m_.jump_if(C::ne, plain);
  emit_hit_end(R::end);
  m_.move_imm(R::t0, 0);
  bind(plain);
  return true;
}

// A back reference, alone or repeated, as the interpreter runs it: an
// iteration that matches the empty string ends the repeat (in the minimum
// too); a greedy repeat can give back each iteration.
template <typename CU>
bool compiler<CU>::emit_backref(const repeat_info<CU>& ri) {
  const bool bounded = ri.max != match::unbounded;
  label min_done = m_.new_label();
  if (ri.min > 0) {
    int32_t count = new_slot();
    label loop = m_.new_label();
    m_.move_imm(R::t0, ri.min);
    m_.store(R::frame, count, R::t0);
    bind(loop);
    if (!emit_backref_step(ri.item)) return false;
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, backtrack_);
    m_.compare(R::t0, R::pos);
    m_.jump_if(C::eq, min_done);
    m_.move(R::pos, R::t0);
    m_.load(R::t0, R::frame, count);
    m_.add_imm(R::t0, -1);
    m_.store(R::frame, count, R::t0);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::ne, loop);
  }
  bind(min_done);
  if (ri.max == ri.min) return true;
  if (ri.mode == 1) {
    // Lazy: go on now; the entry takes one more iteration when resumed,
    // unless it matches nothing or the empty string.
    label resume = m_.new_label(), cont = m_.new_label(), gone = m_.new_label();
    m_.move_imm(R::t1, bounded ? ri.max - ri.min : UINT64_MAX >> 1);
    push_entry(resume, {R::pos, R::t1});
    m_.jump(cont);
    bind(resume);
    m_.load(R::pos, R::bt, 8);
    if (!emit_backref_step(ri.item)) return false;
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, gone);
    m_.compare(R::t0, R::pos);
    m_.jump_if(C::eq, gone);
    m_.move(R::pos, R::t0);
    m_.store(R::bt, 8, R::pos);
    m_.load(R::t0, R::bt, 16);
    m_.add_imm(R::t0, -1);
    m_.store(R::bt, 16, R::t0);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::ne, cont);
    m_.add_imm(R::bt, 24);
    m_.jump(cont);
    bind(gone);
    m_.add_imm(R::bt, 24);
    emit_backtrack_jump();
    bind(cont);
    return true;
  }
  int32_t left = 0;
  if (bounded) {
    left = new_slot();
    m_.move_imm(R::t0, ri.max - ri.min);
    m_.store(R::frame, left, R::t0);
  }
  label loop = m_.new_label(), done = m_.new_label(), resume = m_.new_label();
  bind(loop);
  if (bounded) {
    m_.load(R::t0, R::frame, left);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, done);
    m_.add_imm(R::t0, -1);
    m_.store(R::frame, left, R::t0);
  }
  if (!emit_backref_step(ri.item)) return false;
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, done);
  m_.compare(R::t0, R::pos);
  m_.jump_if(C::eq, done);
  if (ri.mode == 0) {
    m_.move(R::t1, R::t0);
    push_entry(resume, {R::pos});
    m_.move(R::pos, R::t1);
  } else {
    m_.move(R::pos, R::t0);
  }
  m_.jump(loop);
  if (ri.mode == 0) {
    bind(resume);
    m_.load(R::pos, R::bt, 8);
    m_.add_imm(R::bt, 16);
  }
  bind(done);
  return true;
}

template <typename CU>
bool compiler<CU>::emit_repeat(const repeat_info<CU>& ri) {
  using K = typename single_item<CU>::kind_t;
  const single_item<CU>& it = ri.item;
  if (it.kind == K::ref) return false;
  const bool bounded = ri.max != match::unbounded;
  // Giving back one item steps back one unit, one character, one newline
  // (\R) or one cluster (\X).
  const uint8_t back = in_.step_kind(it);

  // The minimum.
  if (ri.min > 4 && !partial_ && !inline_only(it)) {
    // An item the helper tests: the whole minimum in one call, counting a
    // step per 256 units as a scan does.
    min_run_args<CU> args;
    std::memset(static_cast<void*>(&args), 0, sizeof args);
    const single_item<CU> item = clean_copy(it);
    std::memcpy(static_cast<void*>(&args.item), &item, sizeof item);
    args.n = ri.min;
    label data = data_label(&args, sizeof args);
    m_.load(R::arg0, R::run, run_helper);
    m_.address_of(R::arg1, data);
    m_.move(R::arg2, R::pos);
    m_.call_helper(reinterpret_cast<const void*>(&min_run_helper<CU>));
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, backtrack_);
    m_.move(R::t1, R::t0);
    m_.sub(R::t1, R::pos);
    m_.shift_right(R::t1, unit_shift + 8);
    m_.compare(R::steps, R::t1);
    m_.jump_if(C::below, limit_);
    m_.sub(R::steps, R::t1);
    m_.move(R::pos, R::t0);
  } else if (ri.min > 0) {
    label fail = backtrack_;
    if (ri.min <= 4) {
      for (uint32_t k = 0; k < ri.min; k++)
        if (!emit_item(it, fail)) return false;
    } else {
      int32_t count = new_slot();
      label loop = m_.new_label();
      m_.move_imm(R::t0, ri.min);
      m_.store(R::frame, count, R::t0);
      bind(loop);
      if (!emit_item(it, fail)) return false;
      m_.load(R::t0, R::frame, count);
      m_.add_imm(R::t0, -1);
      m_.store(R::frame, count, R::t0);
      m_.compare_imm(R::t0, 0);
      m_.jump_if(C::ne, loop);
    }
  }
  if (ri.max == ri.min) return true;
  const uint64_t room = bounded ? ri.max - ri.min : UINT64_MAX >> 1;

  if (ri.mode == 1) {
    // Lazy: go on now; the entry takes one more item when resumed. When a
    // literal must follow, going on is tried only where it is: elsewhere it
    // would fail at once, so the entry takes items until it is there (the
    // way the greedy give-back below stops only at it). Not in partial
    // matching, where every way on must see the end of the subject.
    uint32_t lit = 0, lit_other = 0;
    const bool literal = !partial_ && in_.literal_after(ri.next, lit, lit_other);
    label resume = m_.new_label(), cont = m_.new_label(), gone = m_.new_label();
    label more = m_.new_label(), last = m_.new_label();
    auto literal_here = [&](label found) {
      label absent = m_.new_label();
      m_.compare(R::pos, R::end);
      m_.jump_if(C::above_eq, absent);
      m_.load_unit(R::t0, R::pos, 0);
      m_.compare_unit(R::t0, lit);
      m_.jump_if(C::eq, found);
      m_.compare_unit(R::t0, lit_other);
      m_.jump_if(C::eq, found);
      bind(absent);
    };
    m_.move_imm(R::t1, room);
    push_entry(resume, {R::pos, R::t1});
    if (literal && inline_only(it)) {
      // The item's test leaves t1 alone: the room left is kept there while
      // items are taken, and the entry is written once, when the literal is
      // found.
      label take = m_.new_label(), found = m_.new_label();
      literal_here(cont);
      m_.jump(more);
      bind(resume);
      m_.load(R::pos, R::bt, 8);
      m_.load(R::t1, R::bt, 16);
      m_.jump(take);
      bind(more);
      m_.compare_imm(R::steps, 0);
      m_.jump_if(C::eq, limit_);
      m_.add_imm(R::steps, -1);
      bind(take);
      if (!emit_item(it, gone)) return false;
      m_.add_imm(R::t1, -1);
      m_.compare_imm(R::t1, 0);
      m_.jump_if(C::eq, last);
      literal_here(found);
      m_.jump(more);
      bind(found);
      m_.store(R::bt, 8, R::pos);
      m_.store(R::bt, 16, R::t1);
      m_.jump(cont);
      bind(last);
      m_.add_imm(R::bt, 24);
      m_.jump(cont);
      bind(gone);
      m_.add_imm(R::bt, 24);
      emit_backtrack_jump();
      bind(cont);
      return true;
    }
    if (literal) {
      literal_here(cont);
      m_.jump(more);
    } else {
      m_.jump(cont);
    }
    bind(resume);
    m_.load(R::pos, R::bt, 8);
    if (literal) {
      // A resume counts a step; so does each item taken on the way to the
      // literal, as in the interpreter.
      label counted = m_.new_label();
      m_.jump(counted);
      bind(more);
      m_.compare_imm(R::steps, 0);
      m_.jump_if(C::eq, limit_);
      m_.add_imm(R::steps, -1);
      bind(counted);
    }
    if (!emit_item(it, gone)) return false;
    m_.store(R::bt, 8, R::pos);
    m_.load(R::t0, R::bt, 16);
    m_.add_imm(R::t0, -1);
    m_.store(R::bt, 16, R::t0);
    m_.compare_imm(R::t0, 0);
    if (literal) {
      m_.jump_if(C::eq, last);
      literal_here(cont);
      m_.jump(more);
    } else {
      m_.jump_if(C::ne, cont);
    }
    bind(last);
    m_.add_imm(R::bt, 24);
    m_.jump(cont);
    bind(gone);
    m_.add_imm(R::bt, 24);
    emit_backtrack_jump();
    bind(cont);
    return true;
  }

  // Greedy or possessive: take as many as there are.
  int32_t floor = new_slot();
  int32_t left = bounded ? new_slot() : 0;
  m_.store(R::frame, floor, R::pos);
  if (bounded) {
    m_.move_imm(R::t0, room);
    m_.store(R::frame, left, R::t0);
  }
  label loop = m_.new_label(), done = m_.new_label();
  if (!bounded && scannable(it) && !inline_only(it)) {
    // The first few items in line (most runs are short), then the rest of
    // the run in one helper call (long runs scan much faster there); each
    // 256 units of it count one step, as in the interpreter. An item tested
    // in line alone is run in line to its end (its loop takes a few
    // instructions a unit, and a search that calls no helper runs without
    // the interpreter).
    int32_t few = new_slot();
    label scan = m_.new_label();
    m_.move_imm(R::t0, 8);
    m_.store(R::frame, few, R::t0);
    bind(loop);
    m_.load(R::t0, R::frame, few);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, scan);
    m_.add_imm(R::t0, -1);
    m_.store(R::frame, few, R::t0);
    if (!emit_item(it, done)) return false;
    m_.jump(loop);
    bind(scan);
    label item = data_label_of(it);
    m_.load(R::arg0, R::run, run_helper);
    m_.address_of(R::arg1, item);
    m_.move(R::arg2, R::pos);
    m_.call_helper(reinterpret_cast<const void*>(&scan_helper<CU>));
    m_.move(R::t1, R::t0);
    m_.sub(R::t1, R::pos);
    m_.shift_right(R::t1, unit_shift + 8);
    m_.compare(R::steps, R::t1);
    m_.jump_if(C::below, limit_);
    m_.sub(R::steps, R::t1);
    m_.move(R::pos, R::t0);
    emit_hit_end(R::pos);
  } else {
    bind(loop);
    if (bounded) {
      m_.load(R::t0, R::frame, left);
      m_.compare_imm(R::t0, 0);
      m_.jump_if(C::eq, done);
      m_.add_imm(R::t0, -1);
      m_.store(R::frame, left, R::t0);
    }
    if (!emit_item(it, done)) return false;
    m_.jump(loop);
  }
  bind(done);
  if (!bounded && scannable(it) && inline_only(it)) {
    // A run taken in line counts a step per 256 units, as the helper's
    // scan does, so that the match limit bounds repeated long runs.
    m_.move(R::t1, R::pos);
    m_.load(R::t2, R::frame, floor);
    m_.sub(R::t1, R::t2);
    m_.shift_right(R::t1, unit_shift + 8);
    m_.compare(R::steps, R::t1);
    m_.jump_if(C::below, limit_);
    m_.sub(R::steps, R::t1);
  }
  if (ri.mode == 2) return true;

  label resume = m_.new_label(), cont = m_.new_label(), keep = m_.new_label();
  m_.load(R::t1, R::frame, floor);
  m_.compare(R::pos, R::t1);
  m_.jump_if(C::eq, cont);
  push_entry(resume, {R::pos, R::t1});
  m_.jump(cont);
  bind(resume);
  m_.load(R::pos, R::bt, 8);
  // When a literal must follow, giving back stops only where it is (as in
  // the interpreter): elsewhere going on would fail at once.
  uint32_t lit = 0, lit_other = 0;
  const bool literal = (back == match::sk_unit || back == match::sk_char) &&
                       in_.literal_after(ri.next, lit, lit_other);
  label again = m_.new_label(), found = m_.new_label();
  bind(again);
  emit_step_back(back);
  if (literal) {
    m_.load_unit(R::t0, R::pos, 0);
    m_.compare_unit(R::t0, lit);
    m_.jump_if(C::eq, found);
    m_.compare_unit(R::t0, lit_other);
    m_.jump_if(C::eq, found);
    m_.compare_mem(R::pos, R::bt, 16);
    m_.jump_if(C::ne, again);
    m_.add_imm(R::bt, 24);
    emit_backtrack_jump();
  }
  bind(found);
  m_.store(R::bt, 8, R::pos);
  m_.compare_mem(R::pos, R::bt, 16);
  m_.jump_if(C::ne, keep);
  m_.add_imm(R::bt, 24);
  bind(keep);
  bind(cont);
  return true;
}

// pos moves back one item of a greedy repeat whose entry is on top of the
// backtrack stack (its floor at bt+16), as the interpreter's step_back does.
template <typename CU>
void compiler<CU>::emit_step_back(uint8_t kind) {
  if (kind == match::sk_cluster) {
    // The helper charges a long walk to the steps left, kept in run_state
    // across the call.
    m_.store(R::run, run_steps, R::steps);
    m_.move(R::arg0, R::run);
    m_.move(R::arg1, R::pos);
    m_.load(R::arg2, R::bt, 16);
    m_.call_helper(reinterpret_cast<const void*>(&cluster_back_helper<CU>));
    m_.load(R::steps, R::run, run_steps);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, limit_);
    m_.move(R::pos, R::t0);
    return;
  }
  label done = m_.new_label();
  if (kind == match::sk_newline) {
    // A CRLF is one newline.
    label single = m_.new_label();
    m_.move(R::t1, R::pos);
    m_.advance(R::t1, -2);
    m_.compare_mem(R::t1, R::bt, 16);
    m_.jump_if(C::below, single);
    m_.load_unit(R::t0, R::pos, -2);
    m_.compare_unit(R::t0, '\r');
    m_.jump_if(C::ne, single);
    m_.load_unit(R::t0, R::pos, -1);
    m_.compare_unit(R::t0, '\n');
    m_.jump_if(C::ne, single);
    m_.move(R::pos, R::t1);
    m_.jump(done);
    bind(single);
    kind = utf() ? match::sk_char : match::sk_unit;
  }
  m_.advance(R::pos, -1);
  if (kind == match::sk_char && utf()) {
    // Back over the rest of the character: UTF-8 continuation units, the
    // high half of a UTF-16 surrogate pair.
    if constexpr (sizeof(CU) == 1) {
      // At most four units back in all, as utf::previous goes.
      for (int k = 0; k < 3; k++) {
        m_.compare_mem(R::pos, R::run, run_subject);
        m_.jump_if(C::below_eq, done);
        m_.load_unit(R::t0, R::pos, 0);
        m_.range_test(R::t0, 0x80, 0xbf);
        m_.jump_if(C::above, done);
        m_.advance(R::pos, -1);
      }
    } else if constexpr (sizeof(CU) == 2) {
      m_.compare_mem(R::pos, R::run, run_subject);
      m_.jump_if(C::below_eq, done);
      m_.load_unit(R::t0, R::pos, 0);
      m_.range_test(R::t0, 0xdc00, 0xdfff);
      m_.jump_if(C::above, done);
      m_.load_unit(R::t0, R::pos, -1);
      m_.range_test(R::t0, 0xd800, 0xdbff);
      m_.jump_if(C::above, done);
      m_.advance(R::pos, -1);
    }
  }
  bind(done);
}

// A bracket at p and its Ket; p moves past the Ket. Brackets: Bra, CBra,
// their maybe-empty and possessive forms, Once, Assert and Assert not. A
// Ket that repeats (KetRmax, KetRmin, KetRpos) makes the bracket a loop:
//
//   greedy      at the Ket of a non-empty iteration: push "go on after the
//               loop", then iterate again
//   lazy        at the Ket of a non-empty iteration: push "iterate again",
//               then go on after the loop
//   possessive  at every Ket: cut back to the start of the loop, then as
//               greedy; the groups inside are saved below the cut
//
// An iteration that matched the empty string ends the loop. skip_entry: a
// possessive zero-repeat item pushed its "skip the bracket" choice just
// before, which the loop's first cut removes as well.
template <typename CU>
bool compiler<CU>::emit_bracket(const CU*& p, label skip_resume, int32_t skip_flag) {
  if (++depth_ > max_nesting) return false;
  const unsigned op = *p;
  const CU* ket = find_ket(p);
  const unsigned kop = *ket;
  const bool capture = op == op_capture || op == op_capture_maybe_empty ||
                       op == op_capture_possessive || op == op_capture_possessive_maybe_empty;
  const bool plain = capture || op == op_bra || op == op_bra_maybe_empty ||
                     op == op_bra_possessive || op == op_bra_possessive_maybe_empty;
  const bool behind =
      op == op_assert_behind || op == op_assert_behind_not || op == op_assert_behind_nonatomic;
  const bool nonatomic = op == op_assert_ahead_nonatomic || op == op_assert_behind_nonatomic;
  const bool negative = op == op_assert_ahead_not || op == op_assert_behind_not;
  const bool assertion = behind || nonatomic || op == op_assert_ahead || negative;
  const bool conditional = op == op_conditional || op == op_conditional_maybe_empty;
  const bool script_run = op == op_script_run;
  if (!plain && !assertion && !conditional && !script_run && op != op_atomic) return false;
  if (kop != op_ket && kop != op_ket_greedy && kop != op_ket_lazy && kop != op_ket_possessive)
    return false;
  const bool loop = kop != op_ket;
  if (assertion && loop) return false;
  const bool cuts = op == op_atomic || (assertion && !nonatomic);
  const uint32_t group = capture ? num(p + 1 + L) : 0;
  // A group that is called: its code runs at every call too, entered where
  // an iteration starts, and returns at its Ket.
  call_target* const called = target_of(p);
  if (called != nullptr) {
    if (called->emitted) return false;
    called->slot_first = slots_;
  }
  const CU* const bra = p;
  if (loop) loop_depth_++;

  // A possessive loop: the groups inside are saved, then the place to cut
  // back to (below a zero-repeat item's skip choice, which the first
  // iteration that matches removes).
  int32_t loop_bt_slot = 0;
  if (kop == op_ket_possessive) {
    save_groups(p, ket);
    loop_bt_slot = new_slot();
    set_slot(loop_bt_slot, R::bt);
    mark_cut_point(loop_bt_slot);
  }
  if (skip_resume != 0) {
    if (skip_flag != 0) {
      m_.load(R::t1, R::frame, skip_flag);
      push_entry(skip_resume, {R::pos, R::t1});
    } else {
      push_entry(skip_resume, {R::pos});
    }
  }

  label iteration = m_.new_label();
  bind(iteration);
  if (called != nullptr) bind(called->entry);
  int32_t start_slot = 0, bt_slot = 0, pos_slot = 0;
  label neg_resume = 0;
  if (capture || loop || script_run) {
    start_slot = new_slot();
    set_slot(start_slot, R::pos);
  }
  if (assertion) {
    pos_slot = new_slot();
    set_slot(pos_slot, R::pos);
  }
  if (cuts) {
    save_groups(p, ket);
    bt_slot = new_slot();
    set_slot(bt_slot, R::bt);
    mark_cut_point(bt_slot);
    if (negative) {
      neg_resume = m_.new_label();
      push_entry(neg_resume, {R::pos});
    }
  }
  label accept_end = m_.new_label();
  const bool possessive = op == op_bra_possessive || op == op_capture_possessive ||
                          op == op_bra_possessive_maybe_empty ||
                          op == op_capture_possessive_maybe_empty;
  open_.push_back({op == op_atomic || assertion, possessive, group, start_slot, accept_end, bra});
  {
    open_bracket& ob = open_.back();
    ob.code_at = p;
    if (op == op_atomic || possessive || op == op_assert_ahead || op == op_assert_behind)
      ob.role = vr_pass;
    if (negative) {
      ob.role = vr_absorb;
      ob.cut_slot = bt_slot;
      ob.fail_resume = neg_resume;
    }
    if (kop == op_ket_possessive) {
      ob.loop_slot = loop_bt_slot;
      ob.loop_exit = m_.new_label();
    }
    if (uses_then_ && !conditional && *(p + num(p + 1)) == op_alt) {
      ob.alt_slot = new_slot();
      set_slot(ob.alt_slot, R::bt);
    }
  }
  const label loop_exit = open_.back().loop_exit;
  label after = m_.new_label();
  const CU* a = p;
  const CU* body = p + 1 + L + (capture ? I : 0);
  if (conditional) {
    if (!emit_conditional(p, after)) return false;
  } else
    for (;;) {
      const CU* next = a + num(a + 1);
      const bool last = *next != op_alt;
      label alt = 0, passed = 0, skip = 0;
      if (!last) {
        // A branch that cannot start with the unit at pos is passed over
        // without a choice for it (partial matching needs every branch to
        // see the end of the subject; with callouts, branches are passed
        // over by the interpreter's own rule, below, which the callout
        // records show).
        uint8_t starts[32] = {};
        bool high = false;
        if (!partial_ && !uses_callouts_ && first_units(body, starts, high, 0)) {
          skip = m_.new_label();
          emit_first_unit_test(starts, high, skip);
        }
        alt = m_.new_label();
        passed = m_.new_label();
        emit_alternative_check(body, passed);
        push_entry(alt, {R::pos});
      }
      open_.back().last_alt = last;
      const CU* q = body;
      if (!emit_sequence(q) || q != next) return false;
      if (last) break;
      m_.jump(after);
      bind(alt);
      m_.load(R::pos, R::bt, 8);
      m_.add_imm(R::bt, 16);
      if (!last) bind(passed);
      if (skip != 0) bind(skip);
      a = next;
      body = a + 1 + L;
    }
  bind(after);
  if (capture) set_capture(group, start_slot);
  if (called != nullptr) emit_return_check(*called);
  // A lookbehind branch must end where the assertion stands.
  if (behind) {
    m_.compare_mem(R::pos, R::frame, pos_slot);
    m_.jump_if(C::ne, backtrack_);
  }
  bind(accept_end);
  open_.pop_back();
  if (script_run) {
    // The check reads the whole run: a long one counts as more steps.
    m_.load(R::arg1, R::frame, start_slot);
    m_.move(R::t1, R::pos);
    m_.sub(R::t1, R::arg1);
    m_.shift_right(R::t1, unit_shift + 5);
    m_.compare(R::steps, R::t1);
    m_.jump_if(C::below, limit_);
    m_.sub(R::steps, R::t1);
    m_.load(R::arg0, R::run, run_helper);
    m_.move(R::arg2, R::pos);
    m_.call_helper(reinterpret_cast<const void*>(&script_run_helper<CU>));
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, backtrack_);
  }
  if (op == op_atomic) {
    cut_to(bt_slot);
  } else if (nonatomic) {
    m_.load(R::pos, R::frame, pos_slot);
  } else if (assertion && !negative) {
    cut_to(bt_slot);
    m_.load(R::pos, R::frame, pos_slot);
  } else if (negative) {
    // The body matched: the assertion fails, and nothing inside it is
    // tried again.
    cut_to(bt_slot);
    emit_backtrack_jump();
    bind(neg_resume);
    m_.load(R::pos, R::bt, 8);
    m_.add_imm(R::bt, 16);
  }
  if (loop) {
    label done = m_.new_label();
    if (kop == op_ket_possessive) cut_to(loop_bt_slot);
    m_.load(R::t1, R::frame, start_slot);
    m_.compare(R::pos, R::t1);
    m_.jump_if(C::eq, done);
    if (kop == op_ket_lazy) {
      label again = m_.new_label();
      push_entry(again, {R::pos});
      m_.jump(done);
      bind(again);
      m_.load(R::pos, R::bt, 8);
      m_.add_imm(R::bt, 16);
      m_.jump(iteration);
    } else {
      label out = m_.new_label();
      push_entry(out, {R::pos});
      m_.jump(iteration);
      bind(out);
      m_.load(R::pos, R::bt, 8);
      m_.add_imm(R::bt, 16);
    }
    bind(done);
    if (loop_exit != 0) bind(loop_exit);
    loop_depth_--;
  }
  if (called != nullptr) {
    called->slot_end = slots_;
    called->emitted = true;
  }
  p = ket + 1 + L;
  depth_--;
  return true;
}

// The branches of the conditional bracket at p, chosen by its condition,
// ending at `after` (where its Ket is handled).
template <typename CU>
bool compiler<CU>::emit_conditional(const CU* p, label after) {
  const CU* alt = p + num(p + 1);
  const bool has_no = *alt == op_alt;
  const CU* c = p + 1 + L;
  while (*c == op_callout || *c == op_callout_string) {
    emit_callout(c);
    c += format::item_length(c, utf());
  }
  const unsigned cop = *c;
  label no = m_.new_label();
  const CU* yes_pc = nullptr;
  auto group_set_test = [&](uint32_t g, label set) {
    if (g >= ncaps_) return;
    m_.load(R::t0, R::frame, cap_disp(g, 0));
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::ne, set);
  };
  switch (cop) {
    case op_cond_group: {
      label yes = m_.new_label();
      group_set_test(num(c + 1), yes);
      m_.jump(no);
      bind(yes);
      yes_pc = c + 1 + I;
      break;
    }
    case op_cond_named_group: {
      label yes = m_.new_label();
      const uint32_t first = num(c + 1), count = num(c + 1 + I);
      for (uint32_t k = 0; k < count; k++) group_set_test(name_entry_group<CU>(h_, first + k), yes);
      m_.jump(no);
      bind(yes);
      yes_pc = c + 1 + 2 * I;
      break;
    }
    // Whether the innermost call still open is of the group (any group).
    case op_cond_recursion: {
      const uint32_t n = num(c + 1);
      emit_in_call_test(n, n == cond_recursion_any, no);
      yes_pc = c + 1 + I;
      break;
    }
    case op_cond_named_recursion: {
      label yes = m_.new_label();
      const uint32_t first = num(c + 1), count = num(c + 1 + I);
      for (uint32_t k = 0; k < count; k++) {
        label other = m_.new_label();
        emit_in_call_test(name_entry_group<CU>(h_, first + k), false, other);
        m_.jump(yes);
        bind(other);
      }
      m_.jump(no);
      bind(yes);
      yes_pc = c + 1 + 2 * I;
      break;
    }
    case op_cond_true:
      yes_pc = c + 1;
      break;
    case op_cond_false:
    case op_define:
      m_.jump(no);
      yes_pc = c + 1;
      break;
    case op_assert_ahead:
    case op_assert_ahead_not:
    case op_assert_behind:
    case op_assert_behind_not: {
      label yes = m_.new_label();
      if (!emit_condition_assertion(c, yes, no)) return false;
      bind(yes);
      yes_pc = find_ket(c) + 1 + L;
      break;
    }
    default:
      return false;
  }
  const CU* q = yes_pc;
  if (!emit_sequence(q) || q != alt) return false;
  m_.jump(after);
  bind(no);
  if (has_no) {
    q = alt + 1 + L;
    if (!emit_sequence(q) || *q == op_alt) return false;
  }
  return true;
}

// An assertion that is a condition: on to `yes` when it holds, to `no`
// when it does not. Its body is tried atomically, as an assertion's is.
template <typename CU>
bool compiler<CU>::emit_condition_assertion(const CU* c, label yes, label no) {
  if (++depth_ > max_nesting) return false;
  const unsigned op = *c;
  const CU* ket = find_ket(c);
  if (*ket != op_ket) return false;
  const bool negative = op == op_assert_ahead_not || op == op_assert_behind_not;
  const bool behind = op == op_assert_behind || op == op_assert_behind_not;
  int32_t pos_slot = new_slot();
  set_slot(pos_slot, R::pos);
  save_groups(c, ket);
  int32_t bt_slot = new_slot();
  set_slot(bt_slot, R::bt);
  mark_cut_point(bt_slot);
  // The body's failure: the other way.
  label failed = m_.new_label();
  push_entry(failed, {R::pos});
  label matched = m_.new_label();
  open_.push_back({true, false, 0, 0, matched, nullptr});
  open_.back().code_at = c;
  open_.back().role = vr_absorb;
  open_.back().cut_slot = bt_slot;
  open_.back().fail_resume = failed;
  if (uses_then_ && *(c + num(c + 1)) == op_alt) {
    open_.back().alt_slot = new_slot();
    set_slot(open_.back().alt_slot, R::bt);
  }
  const CU* a = c;
  for (;;) {
    const CU* next = a + num(a + 1);
    const bool last = *next != op_alt;
    open_.back().last_alt = last;
    label alt = 0, passed = 0;
    if (!last) {
      alt = m_.new_label();
      passed = m_.new_label();
      emit_alternative_check(a + 1 + L, passed);
      push_entry(alt, {R::pos});
    }
    const CU* q = a + 1 + L;
    if (!emit_sequence(q) || q != next) return false;
    if (last) break;
    m_.jump(matched);
    bind(alt);
    m_.load(R::pos, R::bt, 8);
    m_.add_imm(R::bt, 16);
    bind(passed);
    a = next;
  }
  open_.pop_back();
  bind(matched);
  if (behind) {
    m_.compare_mem(R::pos, R::frame, pos_slot);
    m_.jump_if(C::ne, backtrack_);
  }
  cut_to(bt_slot);
  m_.load(R::pos, R::frame, pos_slot);
  m_.jump(negative ? no : yes);
  bind(failed);
  m_.load(R::pos, R::bt, 8);
  m_.add_imm(R::bt, 16);
  m_.jump(negative ? yes : no);
  depth_--;
  return true;
}

// Optional copies of a counted group repeat. G{1,3} is compiled as
// G Brazero Bra G Brazero G Ket: a zero-repeat item directly after a copy
// of the bracket it guards offers one more copy. The interpreter tells such
// an item from the start of a repeat by whether matching came straight from
// the copy's Ket: then an empty copy ends the repeat (the item and its
// bracket are passed over) and a non-empty one makes the item unset no
// group when it skips. Here the copy's code sets a flag slot on its way out
// (1: it matched something, 2: it matched the empty string) and the other
// ways to the item set 0.
template <typename CU>
int32_t compiler<CU>::link_before(const CU* b, int32_t& start_slot) {
  start_slot = 0;
  const unsigned op = *b;
  if (!(op >= op_atomic && op <= op_conditional_maybe_empty)) return 0;
  const CU* ket = find_ket(b);
  const CU* z = ket + 1 + L;
  if (*ket != op_ket || !(is_zero(*z) || *z == op_skip_zero)) return 0;
  if (!interpreter<CU>::copy_follows(b, z)) return 0;
  start_slot = new_slot();
  set_slot(start_slot, R::pos);
  // One slot serves every link: each flag is read by the item right after
  // the code that sets it.
  if (slot_link_ == 0) slot_link_ = new_slot();
  links_.emplace_back(z, slot_link_);
  return slot_link_;
}

template <typename CU>
void compiler<CU>::emit_link_flag(int32_t flag, int32_t start_slot, bool direct) {
  if (!direct) {
    m_.store_imm(R::frame, flag, 0);
    return;
  }
  label nonempty = m_.new_label();
  m_.move_imm(R::t0, 1);
  m_.compare_mem(R::pos, R::frame, start_slot);
  m_.jump_if(C::ne, nonempty);
  m_.move_imm(R::t0, 2);
  bind(nonempty);
  m_.store(R::frame, flag, R::t0);
}

// A zero-repeat item (Brazero, Braminzero, Braposzero, Skip zero) at p and
// the bracket it guards. When the bracket is skipped, the group the
// interpreter names for it (a fixed-length capture group repeated from
// here) is unset, unless the item offers one more copy after a non-empty
// one (see link_before).
template <typename CU>
bool compiler<CU>::emit_optional_bracket(const CU*& p) {
  const unsigned op = *p;
  if ((op == op_zero_or_bracket || op == op_zero_or_bracket_lazy) && copy_chain(p).size() > 1)
    return emit_copy_chain(p);
  const CU* b = p + 1;
  const CU* ket = find_ket(b);
  int32_t in_flag = 0;
  for (const auto& lk : links_)
    if (lk.first == p) in_flag = lk.second;
  const uint32_t reset = in_.group_reset_by(p);
  if (reset >= ncaps_) return false;
  label after = m_.new_label(), passed_over = m_.new_label();
  int32_t out_start = 0;
  const int32_t out_flag = op == op_skip_zero ? 0 : link_before(b, out_start);
  // The flag for this item: t0, and the way past the bracket when the copy
  // before it was empty.
  if (in_flag != 0) {
    m_.load(R::t0, R::frame, in_flag);
    m_.compare_imm(R::t0, 2);
    m_.jump_if(C::eq, out_flag != 0 ? passed_over : after);
  }
  // Unsets the reset group unless the flag (in t0 when `loaded`, else in
  // its slot) says a copy came before.
  auto unset = [&](bool loaded) {
    if (reset == 0) return;
    label skip = m_.new_label();
    if (in_flag != 0) {
      if (!loaded) m_.load(R::t0, R::frame, in_flag);
      m_.compare_imm(R::t0, 1);
      m_.jump_if(C::eq, skip);
    }
    unset_group(reset);
    bind(skip);
  };
  const int32_t entry_bytes = in_flag != 0 ? 24 : 16;
  if (op == op_skip_zero) {
    unset(false);
    // A skipped bracket is never entered in line, but a group inside it
    // may be called: its code is then laid out here, out of the way, and
    // reached only through calls.
    bool called_inside = false;
    for (const call_target& t : targets_) called_inside = called_inside || (t.at > b && t.at < ket);
    if (called_inside) {
      m_.jump(after);
      const CU* q = b;
      if (!emit_bracket(q)) return false;
      m_.jump(backtrack_);
    }
    bind(after);
    p = ket + 1 + L;
    return true;
  }
  label other = m_.new_label();
  const CU* q = b;
  if (op == op_zero_or_bracket || op == op_zero_or_bracket_possessive) {
    if (op == op_zero_or_bracket_possessive) {
      if (*ket != op_ket_possessive) return false;
      if (!emit_bracket(q, other, in_flag)) return false;
    } else {
      if (in_flag != 0) {
        m_.load(R::t1, R::frame, in_flag);
        push_entry(other, {R::pos, R::t1});
      } else {
        push_entry(other, {R::pos});
      }
      if (!emit_bracket(q)) return false;
    }
    if (out_flag != 0) emit_link_flag(out_flag, out_start, true);
    m_.jump(after);
    bind(other);
    m_.load(R::pos, R::bt, 8);
    if (in_flag != 0) m_.load(R::t0, R::bt, 16);
    m_.add_imm(R::bt, entry_bytes);
    unset(true);
    if (out_flag != 0) emit_link_flag(out_flag, out_start, false);
  } else if (op == op_zero_or_bracket_lazy) {
    push_entry(other, {R::pos});
    unset(false);
    if (out_flag != 0) emit_link_flag(out_flag, out_start, false);
    m_.jump(after);
    bind(other);
    m_.load(R::pos, R::bt, 8);
    m_.add_imm(R::bt, 16);
    if (!emit_bracket(q)) return false;
    if (out_flag != 0) emit_link_flag(out_flag, out_start, true);
  } else {
    return false;
  }
  if (in_flag != 0 && out_flag != 0) {
    m_.jump(after);
    bind(passed_over);
    emit_link_flag(out_flag, out_start, false);
  }
  bind(after);
  p = ket + 1 + L;
  return true;
}

// The chain of optional copies a counted group repeat is compiled to, from
// the zero-repeat item z: each level is an item, the Bra that holds the
// copy and the next level (null at the last level), and the copy.
template <typename CU>
std::vector<typename compiler<CU>::copy_level> compiler<CU>::copy_chain(const CU* z) const {
  std::vector<copy_level> levels;
  for (;;) {
    const CU* x = z + 1;
    const CU* wket = x + num(x + 1);
    if (*x == op_bra && *wket == op_ket && target_of_const(x) == nullptr) {
      const CU* b = bracket_body(x);
      const unsigned bop = *b;
      if (bop >= op_atomic && bop <= op_conditional_maybe_empty) {
        const CU* z2 = find_ket(b) + 1 + L;
        if (*z2 == *z) {
          const CU* inner = z2 + 1;
          const unsigned iop = *inner;
          if (iop >= op_atomic && iop <= op_conditional_maybe_empty &&
              find_ket(inner) + 1 + L == wket) {
            levels.push_back({z, x, b});
            z = z2;
            continue;
          }
        }
      }
    }
    levels.push_back({z, nullptr, x});
    return levels;
  }
}

// A chain of two or more optional copies (copy_chain), emitted level by
// level rather than bracket inside bracket, so that large counts need no
// deep nesting here. Each level is the zero-repeat item of its copy, as
// emit_optional_bracket has it; a level that is passed over or skipped
// goes on after the Bra that holds it, that is after the whole chain.
template <typename CU>
bool compiler<CU>::emit_copy_chain(const CU*& p) {
  const std::vector<copy_level> levels = copy_chain(p);
  const bool lazy = *p == op_zero_or_bracket_lazy;
  const CU* const outer = p + 1;
  const CU* const end = find_ket(outer) + 1 + L;
  int32_t out_start = 0;
  const int32_t out_flag = link_before(outer, out_start);
  int32_t in_flag = 0;
  for (const auto& lk : links_)
    if (lk.first == p) in_flag = lk.second;
  label after = m_.new_label(), inner_end = m_.new_label(), first_passed = m_.new_label();
  std::vector<label> others;
  std::vector<int32_t> flags;
  std::vector<uint32_t> resets;
  for (const copy_level& lv : levels) {
    const uint32_t reset = in_.group_reset_by(lv.zero);
    if (reset >= ncaps_) return false;
    resets.push_back(reset);
    others.push_back(m_.new_label());
  }
  auto unset = [&](size_t k, int32_t flag, bool loaded) {
    if (resets[k] == 0) return;
    label skip = m_.new_label();
    if (flag != 0) {
      if (!loaded) m_.load(R::t0, R::frame, flag);
      m_.compare_imm(R::t0, 1);
      m_.jump_if(C::eq, skip);
    }
    unset_group(resets[k]);
    bind(skip);
  };
  // The copy of a level, leaving the flag for the next level.
  auto copy = [&](size_t k, int32_t& next_flag) {
    const CU* q = levels[k].copy;
    int32_t start = 0;
    next_flag = k + 1 < levels.size() ? link_before(q, start) : 0;
    if (!emit_bracket(q)) return false;
    if (next_flag != 0) emit_link_flag(next_flag, start, true);
    return true;
  };
  int32_t flag = in_flag;
  for (size_t k = 0; k < levels.size(); k++) {
    const label passed = k == 0 ? first_passed : inner_end;
    if (flag != 0) {
      m_.load(R::t0, R::frame, flag);
      m_.compare_imm(R::t0, 2);
      m_.jump_if(C::eq, passed);
    }
    flags.push_back(flag);
    if (!lazy) {
      if (flag != 0) {
        m_.load(R::t1, R::frame, flag);
        push_entry(others[k], {R::pos, R::t1});
      } else {
        push_entry(others[k], {R::pos});
      }
      if (!copy(k, flag)) return false;
    } else {
      push_entry(others[k], {R::pos});
      unset(k, flag, false);
      if (k == 0) {
        if (out_flag != 0) emit_link_flag(out_flag, out_start, false);
        m_.jump(after);
      } else {
        m_.jump(inner_end);
      }
      bind(others[k]);
      m_.load(R::pos, R::bt, 8);
      m_.add_imm(R::bt, 16);
      if (!copy(k, flag)) return false;
    }
  }
  bind(inner_end);
  if (out_flag != 0) emit_link_flag(out_flag, out_start, true);
  m_.jump(after);
  if (!lazy) {
    // The skip choices: each goes on after its Bra.
    for (size_t k = 0; k < levels.size(); k++) {
      bind(others[k]);
      m_.load(R::pos, R::bt, 8);
      if (flags[k] != 0) m_.load(R::t0, R::bt, 16);
      m_.add_imm(R::bt, flags[k] != 0 ? 24 : 16);
      unset(k, flags[k], true);
      if (k == 0) {
        if (out_flag != 0) emit_link_flag(out_flag, out_start, false);
        m_.jump(after);
      } else {
        m_.jump(inner_end);
      }
    }
  }
  bind(first_passed);
  if (out_flag != 0) emit_link_flag(out_flag, out_start, false);
  bind(after);
  p = end;
  return true;
}

// Walks the code once with a stack of the open brackets: for each call,
// what stands around it; then what reaches a group through calls of calls,
// until nothing changes.
template <typename CU>
typename compiler<CU>::call_context compiler<CU>::context_of_calls(const CU* group) {
  std::vector<std::pair<const CU*, call_context>>& reach = contexts_;
  auto of = [&](const CU* g) -> call_context& {
    for (auto& r : reach)
      if (r.first == g) return r.second;
    reach.emplace_back(g, call_context{});
    return reach.back().second;
  };
  if (contexts_known_) return of(group);
  contexts_known_ = true;
  struct site {
    const CU* target;
    call_context here;
    std::vector<const CU*> inside;  // the called groups around the call
  };
  std::vector<site> sites;
  std::vector<std::pair<const CU*, const CU*>> open;  // bracket, its ket
  for (const CU* p = code_; *p != op_end;) {
    while (!open.empty() && p > open.back().second) open.pop_back();
    const unsigned op = *p;
    if (op >= op_assert_ahead && op <= op_conditional_maybe_empty) open.emplace_back(p, find_ket(p));
    if (op == op_recurse) {
      site st{code_ + num(p + 1), {}, {}};
      for (size_t k = 0; k < open.size(); k++) {
        const CU* b = open[k].first;
        const unsigned bop = *b;
        bool cond_assert = false;
        if (k > 0 && (*open[k - 1].first == op_conditional ||
                      *open[k - 1].first == op_conditional_maybe_empty)) {
          // The condition, after any callouts before it.
          const CU* c = open[k - 1].first + 1 + L;
          while (*c == op_callout || *c == op_callout_string) c += format::item_length(c, utf());
          cond_assert = b == c;
        }
        if (bop == op_assert_ahead_not || bop == op_assert_behind_not ||
            (cond_assert && bop >= op_assert_ahead && bop <= op_assert_behind_not))
          st.here.absorbing = true;
        if (bop != op_conditional && bop != op_conditional_maybe_empty && *(b + num(b + 1)) == op_alt)
          st.here.alternation = true;
        if (target_of_const(b) != nullptr) st.inside.push_back(b);
      }
      sites.push_back(std::move(st));
    }
    const size_t n = format::item_length(p, utf());
    if (n == 0) break;
    p += n;
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (const site& st : sites) {
      call_context c = st.here;
      for (const CU* g : st.inside) {
        const call_context outer = of(g);
        c.absorbing |= outer.absorbing;
        c.alternation |= outer.alternation;
      }
      call_context& t = of(st.target);
      if ((c.absorbing && !t.absorbing) || (c.alternation && !t.alternation)) {
        t.absorbing |= c.absorbing;
        t.alternation |= c.alternation;
        changed = true;
      }
    }
  }
  return of(group);
}

// Pops the entries down to the stack top saved in `slot` (plus adjust
// bytes) as backtracking would, resuming none of them.
template <typename CU>
bool compiler<CU>::emit_drop_to(int32_t slot, int32_t adjust) {
  m_.load(R::arg2, R::frame, slot);
  if (adjust != 0) m_.add_imm(R::arg2, adjust);
  m_.store(R::frame, slot_drop_, R::arg2);
  m_.move(R::arg0, R::frame);
  m_.move(R::arg1, R::bt);
  m_.call_helper(reinterpret_cast<const void*>(&drop_helper));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, internal_);
  m_.load(R::bt, R::frame, slot_drop_);
  return true;
}

// A backtracking verb at p: a verb entry whose resume is the verb's effect
// when backtracking reaches it, as the interpreter has it. A name on any
// verb but (*SKIP:NAME) becomes the current mark; (*COMMIT) is noted for
// the end of the attempt.
template <typename CU>
bool compiler<CU>::emit_verb(const CU*& p) {
  // A verb inside a group that is called acts in the context of the call,
  // which the group's code does not know. Only a verb that ends the attempt
  // wherever it runs is translated there: no absorbing assertion around it
  // nor around any call that can reach it, and for (*THEN) no alternation
  // either (it then acts as (*PRUNE)).
  // A (*THEN) whose alternation is inside the innermost called group
  // around it (or is that group) ends the same alternative wherever it runs.
  const bool then = *p == op_then || *p == op_then_arg;
  size_t inner_call = SIZE_MAX, inner_alt = SIZE_MAX;
  for (size_t k = 0; k < open_.size(); k++) {
    if (target_of(open_[k].at) != nullptr) inner_call = k;
    if (open_[k].alt_slot != 0) inner_alt = k;
  }
  const bool then_inside = then && inner_alt != SIZE_MAX && inner_call != SIZE_MAX &&
                           inner_alt >= inner_call;
  if (inner_call != SIZE_MAX && !then_inside) {
    for (const open_bracket& ob : open_) {
      const call_target* t = target_of(ob.at);
      if (t == nullptr) continue;
      const call_context cx = context_of_calls(t->at);
      if (cx.absorbing || (then && cx.alternation)) return false;
    }
    for (const open_bracket& ob : open_)
      if (ob.role == vr_absorb || (then && ob.alt_slot != 0)) return false;
  }
  const unsigned op = *p;
  const bool arg = op == op_prune_arg || op == op_skip_arg || op == op_then_arg || op == op_commit_arg;
  const CU* name = arg ? p + 2 : nullptr;
  if (arg && op != op_skip_arg) {
    m_.move_imm(R::t0, reinterpret_cast<uintptr_t>(name));
    m_.store(R::frame, slot_mark_, R::t0);
    m_.store(R::run, run_last_mark, R::t0);
  }
  if (op == op_commit || op == op_commit_arg) {
    m_.move_imm(R::t0, 1);
    m_.store(R::frame, slot_commit_, R::t0);
  }
  label fire = m_.new_label(), cont = m_.new_label();
  push_entry(fire, {R::pos});
  m_.jump(cont);
  bind(fire);
  m_.load(R::t1, R::bt, 8);
  m_.add_imm(R::bt, 16);
  const unsigned kind = op == op_prune || op == op_prune_arg ? match::vk_prune
                        : op == op_skip                      ? match::vk_skip
                        : op == op_skip_arg                  ? match::vk_skip_name
                        : op == op_then || op == op_then_arg ? match::vk_then
                                                             : match::vk_commit;
  if (!emit_verb_effect(kind, op == op_skip_arg ? name : arg ? name : nullptr)) return false;
  bind(cont);
  p += arg ? 3 + p[1] : 1;
  return true;
}

// The effect of a verb that backtracking reached (its entry popped, its
// position in t1). name: the verb's name (for (*SKIP:NAME) the mark to
// look for).
template <typename CU>
bool compiler<CU>::emit_verb_effect(unsigned kind, const CU* name) {
  if (kind == match::vk_then) {
    // Everything back to the innermost alternation around it goes, across
    // atomic groups and assertions; its next alternative resumes with the
    // \K start the verb saw. In the last alternative, backtracking goes on
    // below the alternation. Without one, as (*PRUNE).
    const open_bracket* alt = nullptr;
    for (size_t k = open_.size(); k-- > 0;)
      if (open_[k].alt_slot != 0) {
        alt = &open_[k];
        break;
      }
    if (alt != nullptr) {
      if (!alt->last_alt) {
        if (uses_keep_) {
          m_.load(R::t0, R::frame, slot_keep_);
          m_.store(R::frame, slot_then_keep_, R::t0);
        }
        if (!emit_drop_to(alt->alt_slot, -16)) return false;
        if (uses_keep_) {
          m_.load(R::t0, R::frame, slot_then_keep_);
          m_.store(R::frame, slot_keep_, R::t0);
        }
      } else {
        if (!emit_drop_to(alt->alt_slot, 0)) return false;
      }
      if (name != nullptr) {
        m_.move_imm(R::t0, reinterpret_cast<uintptr_t>(name));
        m_.store(R::frame, slot_mark_, R::t0);
      }
      emit_backtrack_jump();
      return true;
    }
    kind = match::vk_prune;
  }
  if (kind == match::vk_skip_name) {
    // Without a mark of that name still on the stack it is passed over.
    label found = m_.new_label();
    m_.load(R::arg0, R::frame, slot_chain_);
    m_.move_imm(R::arg1, reinterpret_cast<uintptr_t>(name));
    m_.call_helper(reinterpret_cast<const void*>(&mark_position_helper<CU>));
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::ne, found);
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);
    bind(found);
    m_.move(R::t1, R::t0);
    kind = match::vk_skip;
    name = nullptr;
  }
  // The outermost atomic group, possessive bracket or assertion around the
  // verb decides: a negative assertion or a condition's assertion absorbs
  // it, else it ends the attempt.
  const open_bracket* absorber = nullptr;
  for (const open_bracket& ob : open_) {
    if (ob.role == vr_none) continue;
    absorber = ob.role == vr_absorb ? &ob : nullptr;
    break;
  }
  if (absorber == nullptr) {
    if (kind == match::vk_skip) {
      m_.store(R::run, off(offsetof(run_state, skip_to)), R::t1);
      m_.jump(skip_exit_);
    } else {
      m_.jump(kind == match::vk_commit ? commit_exit_ : prune_exit_);
    }
    return true;
  }
  // The assertion's body fails, and the verb waits just below the
  // assertion's failure entry, so that backtracking past the assertion
  // fires it outside.
  m_.store(R::frame, slot_verb_at_, R::t1);
  if (!emit_drop_to(absorber->cut_slot, -16)) return false;
  if (name != nullptr) {
    m_.move_imm(R::t0, reinterpret_cast<uintptr_t>(name));
    m_.store(R::frame, slot_mark_, R::t0);
  }
  m_.load(R::t1, R::bt, 8);
  m_.add_imm(R::bt, 16);
  m_.load(R::t2, R::frame, slot_verb_at_);
  push_entry(kind == match::vk_skip     ? skip_entry_
             : kind == match::vk_commit ? commit_entry_
                                        : prune_entry_,
             {R::t2});
  push_entry(absorber->fail_resume, {R::t1});
  m_.jump(absorber->fail_resume);
  return true;
}

// The length item of a lookbehind branch that (*ACCEPT) can end early
// (matching `least` characters or more): tried from n characters back (or
// the subject's start), then from each later start up to `least`
// characters back, nearest first.
template <typename CU>
bool compiler<CU>::emit_lookbehind_early(uint32_t n, uint32_t least) {
  const int32_t slot = new_slot();
  m_.move_imm(R::t0, uint64_t{n} | uint64_t{least} << 32);
  m_.store(R::frame, slot, R::t0);
  m_.load(R::arg0, R::run, run_helper);
  m_.move(R::arg1, R::pos);
  m_.move(R::arg2, R::frame);
  m_.add_imm(R::arg2, slot);
  m_.call_helper(reinterpret_cast<const void*>(&lookbehind_early_helper<CU>));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, backtrack_);
  m_.move(R::pos, R::t0);
  if (partial_) {
    label keep_lo = m_.new_label();
    m_.compare_mem(R::pos, R::frame, slot_lo_);
    m_.jump_if(C::above_eq, keep_lo);
    m_.store(R::frame, slot_lo_, R::pos);
    m_.store(R::run, run_lo, R::pos);
    bind(keep_lo);
  }
  label go = m_.new_label(), later = m_.new_label(), keep = m_.new_label();
  m_.load(R::t1, R::frame, slot);
  m_.compare(R::pos, R::t1);
  m_.jump_if(C::above_eq, go);
  push_entry(later, {R::pos, R::t1});
  m_.jump(go);
  bind(later);
  m_.load(R::pos, R::bt, 8);
  if (utf()) {
    m_.load(R::arg0, R::run, run_helper);
    m_.move(R::arg1, R::pos);
    m_.call_helper(reinterpret_cast<const void*>(&next_char_helper<CU>));
    m_.move(R::pos, R::t0);
  } else {
    m_.advance(R::pos, 1);
  }
  m_.store(R::bt, 8, R::pos);
  m_.compare_mem(R::pos, R::bt, 16);
  m_.jump_if(C::below, keep);
  m_.add_imm(R::bt, 24);
  bind(keep);
  bind(go);
  return true;
}

// The items from p up to the Alt, Ket or End that ends their sequence.
template <typename CU>
bool compiler<CU>::emit_sequence(const CU*& p) {
  for (;;) {
    if (!m_.ok()) return false;
    const unsigned op = *p;

    switch (op) {
      case op_end:
      case op_alt:
      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_ket_possessive:
        return true;
      case op_start_of_subject:
        m_.compare_mem(R::pos, R::run, run_subject);
        m_.jump_if(C::ne, backtrack_);
        p++;
        break;
      case op_fail:
        m_.jump(backtrack_);
        p++;
        break;
      case op_recurse: {
        const call_target* t = target_of(code_ + num(p + 1));
        if (t == nullptr) return false;
        emit_call(*t);
        p += 1 + L;
        break;
      }
      case op_callout:
      case op_callout_string:
        emit_callout(p);
        p += format::item_length(p, utf());
        break;
      case op_mark:
        // Its name (the unit before holds the length) becomes the current
        // mark and the chain's top; the entry gives the old top back.
        m_.load(R::t1, R::frame, slot_chain_);
        m_.move_imm(R::t2, reinterpret_cast<uintptr_t>(p + 2));
        push_entry(mark_undo_, {R::t1, R::t2, R::pos}, true);
        m_.store(R::frame, slot_mark_, R::t2);
        m_.store(R::frame, slot_chain_, R::bt);
        m_.store(R::run, run_last_mark, R::t2);
        p += 3 + p[1];
        break;
      case op_prune:
      case op_prune_arg:
      case op_skip:
      case op_skip_arg:
      case op_then:
      case op_then_arg:
      case op_commit:
      case op_commit_arg:
        if (!emit_verb(p)) return false;
        break;
      case op_accept:
      case op_assert_accept: {
        // Ends the innermost atomic group or assertion, else the match.
        // Inside a call of a group, it ends the call.
        // Or the whole repeat of the innermost possessive bracket, cutting
        // every choice of it.
        label target = match_;
        for (size_t k = open_.size(); k-- > 0;) {
          if (open_[k].possessive) {
            if (open_[k].loop_slot == 0) return false;
            cut_to(open_[k].loop_slot);
            target = open_[k].loop_exit;
            break;
          }
          if (open_[k].ends_accept) {
            target = open_[k].accept;
            break;
          }
          if (const call_target* t = target_of(open_[k].at)) emit_return_check(*t);
        }
        m_.jump(target);
        p++;
        break;
      }
      case op_close_group:
        emit_close(num(p + 1));
        p += 1 + I;
        break;
      case op_keep_out:
        m_.load(R::t1, R::frame, slot_keep_);
        push_entry(keep_undo_, {R::t1}, true);
        m_.store(R::frame, slot_keep_, R::pos);
        p++;
        break;
      case op_start_of_match:
        m_.compare_mem(R::pos, R::run, run_start_offset);
        m_.jump_if(C::ne, backtrack_);
        p++;
        break;
      case op_circumflex:
        m_.compare_mem(R::pos, R::run, run_subject);
        m_.jump_if(C::ne, backtrack_);
        m_.load(R::t0, R::run, run_options);
        m_.test_imm(R::t0, VORLO_NOTBOL);
        m_.jump_if(C::ne, backtrack_);
        p++;
        break;
      case op_circumflex_multiline: {
        label not_start = m_.new_label(), ok = m_.new_label();
        m_.compare_mem(R::pos, R::run, run_subject);
        m_.jump_if(C::ne, not_start);
        m_.load(R::t0, R::run, run_options);
        m_.test_imm(R::t0, VORLO_NOTBOL);
        m_.jump_if(C::ne, backtrack_);
        m_.jump(ok);
        bind(not_start);
        m_.compare(R::pos, R::end);
        m_.jump_if(C::above_eq, backtrack_);
        m_.load(R::arg0, R::run, run_helper);
        m_.move(R::arg1, R::pos);
        m_.call_helper(reinterpret_cast<const void*>(&newline_before_helper<CU>));
        m_.compare_imm(R::t0, 0);
        m_.jump_if(C::eq, backtrack_);
        bind(ok);
        p++;
        break;
      }
      case op_end_of_subject:
        m_.compare(R::pos, R::end);
        m_.jump_if(C::ne, backtrack_);
        emit_hit_end(R::pos);
        p++;
        break;
      case op_dollar:
      case op_end_before_newline: {
        label ok = m_.new_label();
        if (op == op_dollar) {
          m_.load(R::t0, R::run, run_options);
          m_.test_imm(R::t0, VORLO_NOTEOL);
          m_.jump_if(C::ne, backtrack_);
        }
        label at_end = m_.new_label();
        m_.compare(R::pos, R::end);
        m_.jump_if(C::above_eq, at_end);
        if (emit_final_newline(ok)) {
          bind(at_end);
          emit_hit_end(R::pos);
          bind(ok);
          p++;
          break;
        }
        m_.load(R::arg0, R::run, run_helper);
        m_.move(R::arg1, R::pos);
        m_.call_helper(reinterpret_cast<const void*>(&newline_at_helper<CU>));
        m_.compare_imm(R::t0, 0);
        m_.jump_if(C::eq, backtrack_);
        {
          // The newline (t0 units: up to 3 of UTF-8) must end the subject.
          m_.move(R::t1, R::pos);
          for (unsigned k = 0; k < sizeof(CU); k++) m_.add(R::t1, R::t0);
          m_.compare(R::t1, R::end);
          m_.jump_if(C::ne, backtrack_);
          m_.jump(ok);
        }
        bind(at_end);
        emit_hit_end(R::pos);
        bind(ok);
        p++;
        break;
      }
      case op_dollar_multiline: {
        label at_end = m_.new_label(), ok = m_.new_label();
        m_.compare(R::pos, R::end);
        m_.jump_if(C::above_eq, at_end);
        m_.load(R::arg0, R::run, run_helper);
        m_.move(R::arg1, R::pos);
        m_.call_helper(reinterpret_cast<const void*>(&newline_at_helper<CU>));
        m_.compare_imm(R::t0, 0);
        m_.jump_if(C::eq, backtrack_);
        m_.jump(ok);
        bind(at_end);
        m_.load(R::t0, R::run, run_options);
        m_.test_imm(R::t0, VORLO_NOTEOL);
        m_.jump_if(C::ne, backtrack_);
        emit_hit_end(R::pos);
        bind(ok);
        p++;
        break;
      }
      case op_word_boundary:
      case op_not_word_boundary:
        if (partial_) {
          // The unit before is inspected; then the end, if here.
          label none = m_.new_label();
          m_.compare_mem(R::pos, R::run, run_subject);
          m_.jump_if(C::below_eq, none);
          if (utf()) {
            m_.load(R::arg0, R::run, run_helper);
            m_.move(R::arg1, R::pos);
            m_.call_helper(reinterpret_cast<const void*>(&previous_helper<CU>));
          } else {
            m_.move(R::t0, R::pos);
            m_.advance(R::t0, -1);
          }
          m_.compare_mem(R::t0, R::frame, slot_lo_);
          m_.jump_if(C::above_eq, none);
          m_.store(R::frame, slot_lo_, R::t0);
          m_.store(R::run, run_lo, R::t0);
          bind(none);
          emit_hit_end(R::pos);
        }
        m_.load(R::arg0, R::run, run_helper);
        m_.move(R::arg1, R::pos);
        m_.call_helper(reinterpret_cast<const void*>(&word_boundary_helper<CU>));
        m_.compare_imm(R::t0, 0);
        m_.jump_if(op == op_word_boundary ? C::eq : C::ne, backtrack_);
        p++;
        break;
      case op_bra:
      case op_capture:
      case op_bra_maybe_empty:
      case op_capture_maybe_empty:
      case op_bra_possessive:
      case op_capture_possessive:
      case op_bra_possessive_maybe_empty:
      case op_capture_possessive_maybe_empty:
      case op_conditional:
      case op_conditional_maybe_empty:
      case op_script_run:
      case op_atomic:
      case op_assert_ahead:
      case op_assert_ahead_not:
      case op_assert_behind:
      case op_assert_behind_not:
      case op_assert_ahead_nonatomic:
      case op_assert_behind_nonatomic: {
        int32_t start = 0;
        const int32_t flag = link_before(p, start);
        if (!emit_bracket(p)) return false;
        if (flag != 0) emit_link_flag(flag, start, true);
        break;
      }
      case op_lookbehind_length: {
        const uint32_t n = num(p + 1);
        uint32_t least = n;
        if ((h_->compiled_flags & flag_has_accept) && !open_.empty() &&
            in_.lookbehind_accepts(open_.back().code_at, p, least)) {
          if (!emit_lookbehind_early(n, least)) return false;
          p += 1 + L;
          break;
        }
        if (!utf()) {
          m_.move(R::t0, R::pos);
          m_.load(R::t1, R::run, run_subject);
          m_.sub(R::t0, R::t1);
          m_.shift_right(R::t0, unit_shift);
          m_.move_imm(R::t1, n);
          m_.compare(R::t0, R::t1);
          m_.jump_if(C::below, backtrack_);
          m_.advance(R::pos, -static_cast<int32_t>(n));
        } else {
          m_.load(R::arg0, R::run, run_helper);
          m_.move(R::arg1, R::pos);
          m_.move_imm(R::arg2, n);
          m_.call_helper(reinterpret_cast<const void*>(&lookbehind_helper<CU>));
          m_.compare_imm(R::t0, 0);
          m_.jump_if(C::eq, backtrack_);
          m_.move(R::pos, R::t0);
        }
        if (partial_) {
          label keep_lo = m_.new_label();
          m_.compare_mem(R::pos, R::frame, slot_lo_);
          m_.jump_if(C::above_eq, keep_lo);
          m_.store(R::frame, slot_lo_, R::pos);
          m_.store(R::run, run_lo, R::pos);
          bind(keep_lo);
        }
        p += 1 + L;
        break;
      }
      case op_zero_or_bracket:
      case op_zero_or_bracket_lazy:
      case op_zero_or_bracket_possessive:
      case op_skip_zero:
        if (!emit_optional_bracket(p)) return false;
        break;
      default: {
        const bool repeat_op = op >= op_chr_star && op <= op_type_poss_upto;
        const bool single = op == op_backref || op == op_backref_caseless ||
                            op == op_named_backref || op == op_named_backref_caseless ||
                            op == op_chr || op == op_chr_caseless || op == op_not_chr ||
                            op == op_not_chr_caseless || op == op_property ||
                            op == op_not_property || op == op_cls || op == op_negated_cls ||
                            op == op_wide_cls || (op >= op_not_digit && op <= op_grapheme_cluster);
        if (!repeat_op && !single) return false;
        repeat_info<CU> ri;
        if (!in_.decode_leading_repeat(p, ri)) return false;
        if (ri.item.kind == single_item<CU>::kind_t::ref) {
          if (!emit_backref(ri)) return false;
          p = ri.next;
          break;
        }
        if (ri.min == 1 && ri.max == 1 && !repeat_op &&
            ri.next == p + format::item_length(p, utf())) {
          if (!emit_item(ri.item, backtrack_)) return false;
        } else {
          if (!emit_repeat(ri)) return false;
        }
        p = ri.next;
        break;
      }
    }
  }
}

template <typename CU>
void compiler<CU>::emit_entry() {
  label have_stack = m_.new_label(), frame_ready = m_.new_label();
  m_.enter(run_saved_sp);
  m_.load(R::end, R::run, run_end);
  m_.load(R::steps, R::run, run_steps);
  m_.load(R::t0, R::run, run_stack_top);
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::ne, have_stack);
  m_.reserve_machine_stack(static_cast<uint32_t>(default_stack_bytes), R::t1);
  m_.store(R::run, run_stack_limit, R::t1);
  m_.move(R::t0, R::t1);
  m_.add_imm(R::t0, static_cast<int32_t>(default_stack_bytes));
  m_.jump(frame_ready);
  bind(have_stack);
  m_.load(R::t1, R::run, run_stack_base);
  m_.store(R::run, run_stack_limit, R::t1);
  bind(frame_ready);
  // The frame sits at the top of the stack, the backtrack entries below it.
  // An even number of words keeps the capture pairs 16-byte aligned for
  // the 16-byte stores that clear them.
  const uint32_t words = (frame_words() + 1) & ~1u;
  m_.add_imm(R::t0, -static_cast<int32_t>(8 * words));
  m_.compare_mem(R::t0, R::run, run_stack_limit);
  m_.jump_if(C::below, overflow_);
  m_.move(R::frame, R::t0);
  m_.move(R::bt, R::t0);
  // Every capture starts unset.
  if (ncaps_ > 1) m_.zero_words(R::frame, cap_disp(1, 0), 2 * (ncaps_ - 1));
  m_.store(R::frame, slot_attempt_start_, R::pos);
  m_.store(R::frame, slot_keep_, R::pos);
  if (uses_mark_) {
    m_.store_imm(R::frame, slot_mark_, 0);
    m_.store_imm(R::frame, slot_chain_, 0);
  }
  if (uses_commit_) m_.store_imm(R::frame, slot_commit_, 0);
  if (uses_calls_) m_.store_imm(R::frame, slot_call_, 0);
  if (uses_callouts_) m_.store_imm(R::frame, slot_last_group_, 0);
  if (partial_) {
    m_.store(R::frame, slot_lo_, R::pos);
    m_.store(R::run, run_lo, R::pos);
  }
  // The attempt itself is a step.
  m_.compare_imm(R::steps, 0);
  m_.jump_if(C::eq, limit_);
  m_.add_imm(R::steps, -1);
  m_.move(R::t3, R::bt);
  m_.add_imm(R::t3, -8);
  m_.compare_mem(R::t3, R::run, run_stack_limit);
  m_.jump_if(C::below, overflow_);
  m_.move(R::bt, R::t3);
  m_.address_of(R::t3, fail_);
  m_.store(R::bt, 0, R::t3);
}

// End: the empty-match rules and end anchoring, then the captures go out.
template <typename CU>
void compiler<CU>::emit_match() {
  bind(match_);
  label not_empty = m_.new_label(), anchored_ok = m_.new_label();
  m_.load(R::t1, R::frame, slot_keep_);
  m_.compare(R::pos, R::t1);
  m_.jump_if(C::ne, not_empty);
  m_.load(R::t0, R::run, run_options);
  m_.test_imm(R::t0, VORLO_NOTEMPTY);
  m_.jump_if(C::ne, backtrack_);
  m_.test_imm(R::t0, VORLO_NOTEMPTY_ATSTART);
  m_.jump_if(C::eq, not_empty);
  m_.compare_mem(R::t1, R::run, run_start_offset);
  m_.jump_if(C::eq, backtrack_);
  bind(not_empty);
  m_.load(R::t0, R::run, run_options);
  m_.test_imm(R::t0, VORLO_ENDANCHORED);
  m_.jump_if(C::eq, anchored_ok);
  m_.compare(R::pos, R::end);
  m_.jump_if(C::ne, backtrack_);
  bind(anchored_ok);
  m_.store(R::run, run_match_end, R::pos);
  m_.load(R::t0, R::frame, slot_keep_);
  m_.store(R::run, run_match_start, R::t0);
  if (uses_mark_) {
    m_.load(R::t0, R::frame, slot_mark_);
    m_.store(R::run, run_mark, R::t0);
  } else {
    m_.store_imm(R::run, run_mark, 0);
  }
  if (ncaps_ > 1) {
    // caps[2g], caps[2g+1] = offsets, or the unset value.
    m_.move(R::t1, R::frame);
    m_.add_imm(R::t1, cap_disp(1, 0));
    m_.load(R::t2, R::run, run_caps);
    m_.add_imm(R::t2, 16);
    m_.load(R::arg0, R::run, run_subject);
    m_.capture_offsets(R::t1, R::t2, R::arg0, ncaps_ - 1);
    m_.store(R::run, run_top_pair, R::t0);
  } else {
    m_.store_imm(R::run, run_top_pair, 1);
  }
  m_.move_imm(R::t0, attempt_match);
  m_.jump(exit_);
}

// The shared routines: backtracking, the ends of an attempt and the undo
// routines of the groups.
template <typename CU>
void compiler<CU>::emit_tails() {
  bind(backtrack_);
  if (uses_callouts_) m_.store_imm(R::run, run_backtracked, 1);
  m_.compare_imm(R::steps, 0);
  m_.jump_if(C::eq, limit_);
  m_.add_imm(R::steps, -1);
  m_.load(R::t0, R::bt, 0);
  m_.jump_to_reg(R::t0);

  for (uint32_t g = 0; g < ncaps_; g++) {
    if (!undo_made_[g]) continue;
    bind(undo_[g]);
    m_.load(R::t0, R::bt, 8);
    m_.store(R::frame, cap_disp(g, 0), R::t0);
    m_.load(R::t0, R::bt, 16);
    m_.store(R::frame, cap_disp(g, 1), R::t0);
    if (uses_callouts_) {
      m_.load(R::t0, R::bt, 24);
      m_.store(R::frame, slot_last_group_, R::t0);
    }
    m_.add_imm(R::bt, 8 * undo_words());
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);
  }

  bind(mark_undo_);
  {
    label none = m_.new_label();
    m_.load(R::t0, R::bt, 8);
    m_.store(R::frame, slot_chain_, R::t0);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::eq, none);
    m_.load(R::t0, R::t0, 16);
    bind(none);
    m_.store(R::frame, slot_mark_, R::t0);
    m_.add_imm(R::bt, 32);
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);
  }

  bind(keep_undo_);
  m_.load(R::t0, R::bt, 8);
  m_.store(R::frame, slot_keep_, R::t0);
  m_.add_imm(R::bt, 16);
  m_.load(R::t0, R::bt, 0);
  m_.jump_to_reg(R::t0);

  bind(last_group_undo_);
  m_.load(R::t0, R::bt, 8);
  m_.store(R::frame, slot_last_group_, R::t0);
  m_.add_imm(R::bt, 16);
  m_.load(R::t0, R::bt, 0);
  m_.jump_to_reg(R::t0);

  for (const auto& su : slot_undo_) {
    bind(su.second);
    m_.load(R::t0, R::bt, 8);
    m_.store(R::frame, su.first, R::t0);
    m_.add_imm(R::bt, 16);
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);
  }

  emit_call_tails();

  // A failed attempt after a (*COMMIT) is the last one, as is one that a
  // (*PRUNE) or a (*SKIP) to no later start ended.
  label commit_out = m_.new_label();
  bind(fail_);
  if (uses_commit_) {
    m_.load(R::t0, R::frame, slot_commit_);
    m_.compare_imm(R::t0, 0);
    m_.jump_if(C::ne, commit_out);
  }
  m_.move_imm(R::t0, attempt_nomatch);
  m_.jump(exit_);
  if (walk_) {
    bind(prune_entry_);
    m_.add_imm(R::bt, 16);
    bind(prune_exit_);
    if (uses_commit_) {
      m_.load(R::t0, R::frame, slot_commit_);
      m_.compare_imm(R::t0, 0);
      m_.jump_if(C::ne, commit_out);
    }
    m_.move_imm(R::t0, attempt_prune);
    m_.jump(exit_);
    bind(skip_entry_);
    m_.load(R::t0, R::bt, 8);
    m_.store(R::run, off(offsetof(run_state, skip_to)), R::t0);
    m_.add_imm(R::bt, 16);
    bind(skip_exit_);
    if (uses_commit_) {
      label later = m_.new_label();
      m_.load(R::t0, R::run, off(offsetof(run_state, skip_to)));
      m_.compare_mem(R::t0, R::frame, slot_attempt_start_);
      m_.jump_if(C::above, later);
      m_.load(R::t0, R::frame, slot_commit_);
      m_.compare_imm(R::t0, 0);
      m_.jump_if(C::ne, commit_out);
      bind(later);
    }
    m_.move_imm(R::t0, attempt_skip);
    m_.jump(exit_);
    bind(commit_entry_);
    m_.add_imm(R::bt, 16);
    bind(commit_exit_);
  }
  bind(commit_out);
  m_.move_imm(R::t0, attempt_commit);
  m_.jump(exit_);
  bind(internal_);
  m_.move_imm(R::t0, static_cast<uint64_t>(static_cast<int64_t>(VORLO_ERROR_INTERNAL)));
  m_.jump(exit_);
  if (partial_) {
    bind(partial_exit_);
    m_.move_imm(R::t0, attempt_partial);
    m_.jump(exit_);
  }
  bind(limit_);
  m_.move_imm(R::t0, static_cast<uint64_t>(static_cast<int64_t>(VORLO_ERROR_MATCHLIMIT)));
  m_.jump(exit_);
  bind(recurse_loop_);
  m_.move_imm(R::t0, static_cast<uint64_t>(static_cast<int64_t>(VORLO_ERROR_RECURSELOOP)));
  m_.jump(exit_);
  bind(overflow_);
  m_.move_imm(R::t0, static_cast<uint64_t>(static_cast<int64_t>(VORLO_ERROR_JIT_STACKLIMIT)));
  bind(exit_);
  m_.store(R::run, run_steps, R::steps);

  m_.leave(run_saved_sp);

  for (const pending_data& d : data_) m_.data_bytes(d.l, d.bytes.data(), d.bytes.size());
}

template <typename CU>
bool compiler<CU>::compile() {
  if (ncaps_ > max_groups) return false;
  if (!count_groups()) return false;
  undo_.assign(ncaps_, 0);
  undo_made_.assign(ncaps_, false);
  backtrack_ = m_.new_label();
  fail_ = m_.new_label();
  limit_ = m_.new_label();
  overflow_ = m_.new_label();
  exit_ = m_.new_label();
  match_ = m_.new_label();
  slot_attempt_start_ = new_slot();
  slot_keep_ = new_slot();
  keep_undo_ = m_.new_label();
  slot_mark_ = new_slot();
  slot_chain_ = new_slot();
  mark_undo_ = m_.new_label();
  slot_lo_ = new_slot();
  partial_exit_ = m_.new_label();
  internal_ = m_.new_label();
  slot_commit_ = new_slot();
  slot_drop_ = new_slot();
  slot_verb_at_ = new_slot();
  slot_then_keep_ = new_slot();
  for (label* l : {&prune_exit_, &skip_exit_, &commit_exit_}) *l = m_.new_label();
  prune_entry_ = m_.new_label();
  skip_entry_ = m_.new_label();
  commit_entry_ = m_.new_label();
  for (label l : {prune_entry_, skip_entry_, commit_entry_}) note_resume(l, walk_word(wk_choice, 2, 0));
  note_resume(fail_, walk_word(wk_choice, 1, 0));
  note_resume(keep_undo_, walk_word(wk_slot, 2, slot_keep_));
  note_resume(mark_undo_, walk_word(wk_mark, 4, slot_mark_));
  slot_call_ = new_slot();
  slot_last_group_ = new_slot();
  last_group_undo_ = m_.new_label();
  note_resume(last_group_undo_, walk_word(wk_slot, 2, slot_last_group_));
  recurse_loop_ = m_.new_label();

  // The body is emitted first into its own place after a jump, so that the
  // entry, which needs the frame size, can follow once the body is done.
  label entry_code = m_.new_label(), body = m_.new_label();
  m_.jump(entry_code);
  bind(body);
  const CU* p = code_;
  if (*p != op_bra) return false;
  if (!emit_bracket(p)) return false;
  if (*p != op_end) return false;
  for (const call_target& t : targets_)
    if (!t.emitted) return false;
  emit_match();
  bind(entry_code);
  emit_entry();
  m_.jump(body);
  emit_tails();
  return m_.ok() && !walk_fault_ && (!walk_ || new_slot_bytes() < walk_disp_limit);
}

}  // namespace

}  // namespace vorlo::jit

#include "jit/compiler_calls.h"

namespace vorlo::jit {

template <typename CU>
bool compile_mode(const compiled_header* h, unsigned mode, std::vector<uint8_t>& out,
                  bool* self_contained) {
  // Room for the code: most items take a few dozen bytes per unit of
  // compiled code, so the first guess is modest and grows when it is too
  // small, up to a bound on the code one pattern may have.
  const size_t units = h->blocksize / sizeof(CU);
  size_t capacity = 4096 + 48 * units;
  for (int tries = 0; tries < 4 && capacity <= max_code_bytes; tries++, capacity *= 4) {
    masm m(sizeof(CU), capacity);
    compiler<CU> c(h, m, mode);
    if (!c.compile()) {
      if (m.ok()) return false;  // refused: not a matter of room
      continue;
    }
    *self_contained = c.self_contained();
    return m.finish(out);
  }
  return false;
}

template bool compile_mode<uint8_t>(const compiled_header*, unsigned, std::vector<uint8_t>&,
                                    bool*);
template bool compile_mode<uint16_t>(const compiled_header*, unsigned, std::vector<uint8_t>&,
                                     bool*);
template bool compile_mode<uint32_t>(const compiled_header*, unsigned, std::vector<uint8_t>&,
                                     bool*);

}  // namespace vorlo::jit

#endif
