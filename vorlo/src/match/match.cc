// vorlo_match: argument checks, UTF validation, limits, the loop over start
// positions with the start-of-match optimisations from the study data, and
// the filling of the match data. One attempt at one start is the
// interpreter's (interpreter.h), except for patterns that are one item, a
// repeat of one item, or a literal: their attempts are worked out here, and
// once the pattern's plan (search_plan.h, kept in its plan slot) is built,
// a plain call is searched by a short path that sets up no interpreter. The
// per-call part of the loop is what the plan leaves to the call: options,
// limits, partial matching, and the cursors of the scans. A search of a
// pattern of the regular part whose attempts backtrack beyond a linear
// allowance is handed over to the automaton (automaton_search below), which
// finds the start of the leftmost-first match in time linear in the subject;
// its workspace, the lazy DFA's cache above all, is kept with the pattern
// for its next search.
//
// Covered by tests/unit/match_*.cc and tests/unit/search_automaton.cc.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

#include "format/flags.h"
#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "core/jit_interface.h"
#include "core/call_common.h"
#include "automaton/capture_vm.h"
#include "match/interpreter.h"
#include "format/plan_slot.h"
#include "match/search_handover.h"
#include "match/search_plan.h"

namespace vorlo::match {

namespace {

constexpr uint32_t allowed_match_options =
    VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NOTEMPTY |
    VORLO_NOTEMPTY_ATSTART | VORLO_NO_UTF_CHECK | VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD |
    VORLO_NO_JIT | VORLO_COPY_MATCHED_SUBJECT;

// Pairs kept on the C++ stack before the capture vector needs the heap.
constexpr uint32_t inline_pairs = 32;

// A literal-only pattern is matched without the interpreter when every limit
// is at least this (steps, depth, KiB): far more than its attempts need.
constexpr uint32_t literal_limit_room = 1000;

template <typename CU>
bool in_bitmap(const uint8_t* map, CU u) {
  // In the 16- and 32-bit widths the study gives every unit above 255 the
  // bit of 255.
  uint32_t v = u > 255 ? 255 : static_cast<uint32_t>(u);
  return (map[v / 8] >> (v % 8)) & 1;
}

template <typename CU>
void set_unset_pairs(size_t* ov, uint32_t from, uint32_t to) {
  if (from < to) std::fill_n(ov + 2 * from, 2 * (to - from), VORLO_UNSET);
}



static_assert(sizeof(search_setup<uint8_t>) <= plan_bytes(1));
static_assert(sizeof(search_setup<uint16_t>) <= plan_bytes(2));
static_assert(sizeof(search_setup<uint32_t>) <= plan_bytes(4));
static_assert(alignof(search_setup<uint32_t>) <= plan_slot_align);
static_assert(std::is_trivially_destructible_v<search_setup<uint32_t>>);

// The pattern's plan: the one in its slot, built there by the first call
// that finds the slot empty, or, while another thread is building it, one
// built in `own` (raw room: nothing is written there otherwise) for this
// call alone.
template <typename CU>
const search_setup<CU>& setup_of(interpreter<CU>& in, const compiled_header* h, void* own) {
  plan_slot_head* slot = plan_slot_of(h);
  uint8_t st = slot->state.load(std::memory_order_acquire);
  if (st == plan_ready) return *static_cast<const search_setup<CU>*>(plan_storage_of(slot));
  if (st == plan_empty &&
      slot->state.compare_exchange_strong(st, plan_building, std::memory_order_acquire)) {
    auto* plan = new (plan_storage_of(slot)) search_setup<CU>();
    plan->build(in, h);
    slot->state.store(plan_ready, std::memory_order_release);
    return *plan;
  }
  auto* plan = new (own) search_setup<CU>();
  plan->build(in, h);
  return *plan;
}

// The subject and the character rules the compiled pattern fixes.
template <typename CU>
void set_subject_chars(subject_chars<CU>& sc, const compiled_header* h, const CU* subject,
                       size_t length) {
  const uint32_t copts = h->compiled_options;
  sc.start = subject;
  sc.end = subject + length;
  sc.tables = h->tables != nullptr ? h->tables : c_locale_tables.data();
  sc.newline = h->newline_convention;
  sc.bsr = h->bsr_convention;
  sc.utf = (copts & VORLO_UTF) != 0;
  sc.ucp = (copts & VORLO_UCP) != 0;
  sc.check_invalid = sc.utf && (copts & VORLO_MATCH_INVALID_UTF) != 0;
}

// An attempt of a one-item pattern at s (search_setup::one_item), as the
// interpreter would make it: the frame block is allocated as its first
// frame would allocate it, and the inspected range is the match. On
// failure run_end is where the run of the item from s ends.
template <typename CU>
int one_item_attempt(interpreter<CU>& in, const repeat_info<CU>& ri, const CU* s,
                     const CU*& run_end) {
  if (in.st.capacity == 0 && !in.st.grow())
    return in.st.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY;
  in.match_count++;
  in.hit_partial = false;
  uint32_t count = 0;
  const CU* e = in.run_upto(ri.item, s, ri.mode == 1 ? ri.min : ri.max, count);
  if (count < ri.min) {
    run_end = e;
    return ar_nomatch;
  }
  in.match_start = in.lo = s;
  in.match_end = in.hi = e;
  in.result_mark = nullptr;
  return ar_match;
}

// The frame block an attempt's first frame takes, as the interpreter's
// stack allocates it.
template <typename CU>
bool take_frame_block(typename api<CU>::match_data* md, size_t byte_limit) {
  backtrack_stack<CU> st;
  st.mem = md->memctl;
  st.byte_limit = byte_limit;
  if (!st.grow()) return false;
  md->heap_frames = st.base;
  md->heap_frames_size = st.capacity * sizeof(entry<CU>);
  return true;
}

// A match [s, e) of a pattern without groups, attempted at s with nothing
// inspected outside it.
template <typename CU>
int report_whole_match(typename api<CU>::match_data* md, const CU* subject, const CU* s,
                       const CU* e) {
  size_t* ov = md->match_data_ovector;
  ov[0] = static_cast<size_t>(s - subject);
  ov[1] = static_cast<size_t>(e - subject);
  set_unset_pairs<CU>(ov, 1, md->match_data_oveccount);
  md->startchar = ov[0];
  md->match_data_leftchar = ov[0];
  md->match_data_rightchar = ov[1];
  return finish<CU>(md, md->match_data_oveccount == 0 ? 0 : 1);
}

// The whole search for a pattern that is its literal prefix of two units or
// more, under the conditions of match_one_item and the limits the general
// loop asks of it: the first occurrence is the match.
template <typename CU>
int match_prefix_only(const search_setup<CU>& plan, const CU* subject, size_t length,
                      size_t start_offset, size_t byte_limit, typename api<CU>::match_data* md) {
  const CU* const end = subject + length;
  prefix_cursor<CU> at;
  const CU* s = plan.prefix.find(subject + start_offset, end, at);
  if (s >= end) return finish<CU>(md, VORLO_ERROR_NOMATCH);
  if (md->heap_frames == nullptr && !take_frame_block<CU>(md, byte_limit))
    return finish<CU>(md, VORLO_ERROR_NOMEMORY);
  return report_whole_match<CU>(md, subject, s, s + plan.prefix.length);
}

// The whole search for a one-item pattern whose plan is built, when the
// call asks for nothing the general loop below must handle (no anchoring,
// offset limit, first line, partial matching, copy of the subject or empty
// match options for a repeat that can be empty): the same starts are tried
// as there, with the same result, frame block and match data, at a
// fraction of its set-up.
template <typename CU>
int match_one_item(const search_setup<CU>& plan, const compiled_header* h, const CU* subject,
                   size_t length, size_t start_offset, size_t byte_limit,
                   typename api<CU>::match_data* md) {
  interpreter<CU> in;
  set_subject_chars(in.sc, h, subject, length);
  const repeat_info<CU>& ri = plan.item_rep;
  const uint32_t want = ri.mode == 1 ? ri.min : ri.max;
  const CU* const end = subject + length;
  const CU* s = subject + start_offset;
  bool block = md->heap_frames != nullptr;
  for (;;) {
    if (plan.first_set) {
      s = find_unit_pair(s, end, plan.first_a, plan.first_b);
      if (s >= end) break;
    } else if (plan.bitmap) {
      while (s < end && !in_bitmap(h->start_bitmap, *s)) s++;
      if (s >= end) break;
    }
    if (plan.min_length != 0 && static_cast<size_t>(end - s) < plan.min_length) break;
    // An attempt: its first frame would take the frame block.
    if (!block) {
      if (!take_frame_block<CU>(md, byte_limit)) return finish<CU>(md, VORLO_ERROR_NOMEMORY);
      block = true;
    }
    uint32_t count = 0;
    const CU* e = in.run_upto(ri.item, s, want, count);
    if (count >= ri.min) return report_whole_match<CU>(md, subject, s, e);
    if (e > s) {
      s = e;
      continue;
    }
    if (s >= end) break;
    const CU* prev = s;
    s = in.sc.utf ? in.sc.next(s) : s + 1;
    if (plan.crlf_skip && *prev == '\r' && s < end && *s == '\n') s++;
  }
  return finish<CU>(md, VORLO_ERROR_NOMATCH);
}

// One field of the run block as the generated code left it, read as one
// word: a wider load over two fields it has just stored (which a compiler
// may make of neighbouring reads) waits until both stores are done.
template <typename T>
T out_field(const T& field) {
  return *static_cast<const volatile T*>(&field);
}

// One attempt at s through the pattern's generated code, leaving in `in`
// what the interpreter's attempt would: the match, its inspected range,
// and the steps taken against the match limit.
template <typename CU>
int jit_attempt(interpreter<CU>& in, jit::run_state& run, jit::attempt_fn fn, const CU* s) {
  const uint64_t room = in.match_count >= in.match_limit ? 0 : in.match_limit - in.match_count;
  run.steps_left = room;
  run.hit_end = 0;
  run.lo = s;
  run.last_mark = in.last_seen_mark;
  in.begin_jit_attempt(s);
  int rc = fn(&run, s);
  in.last_seen_mark = static_cast<const CU*>(out_field(run.last_mark));
  in.match_count += room - out_field(run.steps_left);
  in.hit_partial = out_field(run.hit_end) != 0;
  in.lo = static_cast<const CU*>(out_field(run.lo));
  if (rc == jit::attempt_match) {
    in.match_start = static_cast<const CU*>(out_field(run.match_start));
    in.match_end = in.hi = static_cast<const CU*>(out_field(run.match_end));
    in.result_mark = static_cast<const CU*>(out_field(run.mark));
    return ar_match;
  }
  if (rc == jit::attempt_partial) return ar_partial;
  if (rc == jit::attempt_prune) return ar_prune;
  if (rc == jit::attempt_commit) return ar_commit;
  if (rc == jit::attempt_skip) {
    in.skip_to = static_cast<const CU*>(run.skip_to);
    return ar_skip;
  }
  if (rc == VORLO_ERROR_MATCHLIMIT) in.match_count = static_cast<uint64_t>(in.match_limit) + 1;
  return rc == jit::attempt_nomatch ? ar_nomatch : rc;
}

// Steps the attempts of a search may take, beyond a few per subject unit
// passed, before the automaton takes the search over: far more than a
// search that backtracks little ever takes, and a small part of a second.
constexpr uint64_t handover_steps = 2000;
constexpr uint64_t handover_steps_per_unit = 32;

// The same for a search the lazy DFA can make, whose kept cache makes the
// hand-over cheap: a search whose attempts take a couple of steps per unit
// passed is one the DFA makes several times faster. Searches that match
// soon, or whose starts the literal scans pick, take far fewer (a few steps
// a call).
constexpr uint64_t dfa_handover_steps = 256;
constexpr uint64_t dfa_handover_steps_per_unit = 2;

// The search hint of a pattern (plan_slot.h) once a search of it has been
// handed over to the lazy DFA: its later searches start there.
constexpr uint8_t hint_dfa_first = 1;

std::atomic<uint32_t> handover_override{UINT32_MAX};

inline uint64_t handover_allowance(size_t units, bool dfa = false) {
  uint32_t o = handover_override.load(std::memory_order_relaxed);
  if (o != UINT32_MAX) return o;
  if (dfa) return dfa_handover_steps + dfa_handover_steps_per_unit * static_cast<uint64_t>(units);
  return handover_steps + handover_steps_per_unit * static_cast<uint64_t>(units);
}

// A search whose attempts are all the JIT's self-contained code (see
// jit::entry_for), for a call with nothing the interpreter's own search
// needs: no interpreter is set up, and of the rules that pass over starts
// only the cheap ones are followed (the others pass over starts that cannot
// match, which this search just tries). lean_fallback means the general
// search must answer instead, from the start: an attempt ran out of the
// match limit (the general search might have passed over starts this one
// tried, or handed the search over to the automaton) or answered anything
// but a match or no match.
constexpr int lean_fallback = 1;

template <typename CU>
int lean_jit_search(const search_setup<CU>& plan, const compiled_header* h, const CU* subject,
                    size_t length, size_t start_offset, uint32_t run_options, bool anchored,
                    uint32_t match_limit, bool handover, bool dfa, jit::attempt_fn fn,
                    const jit::stack* js, typename api<CU>::match_data* md) {
  // The generated code writes the groups straight into the match data's
  // offset vector when it has room for them all.
  const uint32_t ncaps = static_cast<uint32_t>(h->highest_group_number) + 1;
  size_t* const ov = md->match_data_ovector;
  const uint32_t pairs = md->match_data_oveccount;
  const bool direct = pairs >= ncaps;
  size_t caps[2 * inline_pairs];
  jit::run_state run;
  run.caps = direct ? ov : caps;
  run.subject = subject;
  run.end = subject + length;
  run.start_offset_ptr = subject + start_offset;
  run.stack_base = js != nullptr ? js->base : 0;
  run.stack_top = js != nullptr ? js->top : 0;
  run.match_end = nullptr;
  run.options = run_options;
  run.pad = 0;
  run.helper_context = nullptr;
  run.saved_sp = 0;
  run.frame = 0;
  run.stack_limit = 0;
  run.match_start = nullptr;
  run.mark = nullptr;
  run.top_pair = 1;
  const bool utf = (h->compiled_options & VORLO_UTF) != 0;
  subject_chars<CU> sc;
  set_subject_chars(sc, h, subject, length);
  const CU* const end = subject + length;
  const CU* s = subject + start_offset;
  const CU* last_found = nullptr;
  prefix_cursor<CU> prefix_at;
  uint64_t used = 0;
  for (;;) {
    if (!anchored) {
      if (plan.prefix.length > 1) {
        s = plan.prefix.find(s, end, prefix_at);
        if (s >= end) break;
      } else if (plan.first_set) {
        s = find_unit_pair(s, end, plan.first_a, plan.first_b);
        if (s >= end) break;
      } else if (plan.bitmap) {
        while (s < end && !in_bitmap(h->start_bitmap, *s)) s++;
        if (s >= end) break;
      }
    }
    if (plan.min_length != 0 && static_cast<size_t>(end - s) < plan.min_length) break;
    if (plan.last_set && (last_found == nullptr || last_found < s)) {
      last_found = find_unit_pair(s, end, plan.last_a, plan.last_b);
      if (last_found >= end) break;
    }
    // As in the general search, an attempt that may be handed over to the
    // automaton gets the allowance for the starts passed.
    uint64_t limit = match_limit;
    if (handover) {
      const uint64_t a =
          handover_allowance(static_cast<size_t>(s - (subject + start_offset)), dfa);
      if (a < limit) limit = a;
    }
    const uint64_t room = used < limit ? limit - used : 0;
    run.steps_left = room;
    run.hit_end = 0;
    run.lo = s;
    run.last_mark = nullptr;
    const int rc = fn(&run, s);
    used += room - out_field(run.steps_left);
    if (rc == jit::attempt_match) {
      const uint32_t top = static_cast<uint32_t>(out_field(run.top_pair));
      const auto* match_end = static_cast<const CU*>(out_field(run.match_end));
      ov[0] = static_cast<size_t>(static_cast<const CU*>(out_field(run.match_start)) - subject);
      ov[1] = static_cast<size_t>(match_end - subject);
      if (direct) {
        set_unset_pairs<CU>(ov, ncaps, pairs);
      } else {
        const uint32_t shown = top < pairs ? top : pairs;
        for (uint32_t k = 2; k < 2 * shown; k++) ov[k] = caps[k];
        set_unset_pairs<CU>(ov, shown, pairs);
      }
      md->startchar = static_cast<size_t>(s - subject);
      md->match_data_leftchar =
          static_cast<size_t>(static_cast<const CU*>(out_field(run.lo)) - subject);
      md->match_data_rightchar = static_cast<size_t>(match_end - subject);
      md->match_data_mark = nullptr;
      return finish<CU>(md, top > pairs ? 0 : static_cast<int>(top));
    }
    if (rc != jit::attempt_nomatch) return lean_fallback;
    if (anchored || s >= end) break;
    const CU* prev = s;
    s = utf ? sc.next(s) : s + 1;
    if (plan.crlf_skip && *prev == '\r' && s < end && *s == '\n') s++;
  }
  md->match_data_mark = nullptr;
  return finish<CU>(md, VORLO_ERROR_NOMATCH);
}

// The rest of a search whose attempts at the starts before s failed and
// whose attempt at s ran out of its allowance: the automaton finds the start
// of the leftmost-first match from s on, and the interpreter's attempt there
// gives the match, within a new allowance. When that attempt takes too long
// too, the automaton gives the match: a pattern without groups and word
// boundaries its end and inspected range from the search's automaton, any
// other the whole attempt from the capture VM (automaton/capture_vm.h);
// where their memory runs out, the attempt runs again under the call's
// limits. Returns the attempt's result, with in's outputs and attempt_at
// set, or automaton_out_of_memory when the interpreter should go on from s
// under the call's limits.
constexpr int automaton_out_of_memory = -10000;

// The most the lazy DFA's cache of states and transitions takes (and never
// more than half of what the heap limit leaves).
constexpr size_t dfa_cache_bytes = size_t{8} << 20;

// The automaton search's workspace kept with the pattern between calls
// (plan_slot.h): its memory comes from the pattern's own allocator, since it
// outlives the call's match data.
template <typename CU>
struct kept_search : format::search_cache_head {
  memory_control mc;
  automaton::pike_search<CU> ps;

  static void destroy_kept(format::search_cache_head* c) {
    auto* k = static_cast<kept_search*>(c);
    const memory_control mc = k->mc;
    k->~kept_search();
    release(mc, k);
  }
};

// Takes the pattern's workspace out of its slot, or makes one; null when
// there is no memory for it.
template <typename CU>
kept_search<CU>* take_search(const compiled_header* h) {
  plan_slot_head* slot = plan_slot_of(h);
  auto* c = slot->cache.exchange(nullptr, std::memory_order_acquire);
  if (c != nullptr) return static_cast<kept_search<CU>*>(c);
  const memory_control mc{h->malloc_fn, h->free_fn, h->memory_data};
  void* room = allocate(mc, sizeof(kept_search<CU>));
  if (room == nullptr) return nullptr;
  auto* k = new (room) kept_search<CU>();
  k->destroy = &kept_search<CU>::destroy_kept;
  k->mc = mc;
  k->ps.mem.mem = &k->mc;
  k->ps.held = sizeof(kept_search<CU>);
  k->ps.code = code_start<CU>(h);
  return k;
}

// Puts the workspace back; of two calls that finished at once, the slot
// keeps the later one's.
template <typename CU>
void give_back(const compiled_header* h, kept_search<CU>* k) {
  auto* old = plan_slot_of(h)->cache.exchange(k, std::memory_order_acq_rel);
  if (old != nullptr) old->destroy(old);
}

template <typename CU>
int automaton_search_with(automaton::pike_search<CU>& ps, interpreter<CU>& in,
                          const search_setup<CU>& plan, const compiled_header* h,
                          typename api<CU>::match_data* md, const CU* s,
                          const CU* last_start, bool anchored, size_t byte_limit,
                          uint32_t match_limit, const CU*& attempt_at) {
  ps.rd.sc = in.sc;
  ps.start_offset_ptr = in.start_offset_ptr;
  ps.options = in.options;
  size_t frames = in.st.capacity * sizeof(entry<CU>);
  ps.begin_call(byte_limit > frames ? byte_limit - frames : 0);
  const CU* const end = in.sc.end;
  prefix_cursor<CU> prefix_at;
  auto candidate = [&](const CU* p) -> const CU* {
    if (plan.prefix.length > 1) {
      p = plan.prefix.find(p, end, prefix_at);
    } else if (plan.first_set) {
      p = find_unit_pair(p, end, plan.first_a, plan.first_b);
    } else if (plan.pairs_on) {
      p = plan.alt_pairs.find(p, end, end);
    } else if (plan.fingerprints_on) {
      p = plan.fingerprints.find(p, end, end);
    } else if (plan.bitmap) {
      while (p < end && !in_bitmap(h->start_bitmap, *p)) p++;
    } else {
      return p;
    }
    return p < end ? p : nullptr;
  };
  const CU* start = nullptr;
  int f;
  const bool cached = plan.automaton_cached &&
                      !(in.options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART | VORLO_ENDANCHORED));
  const size_t cache = ps.mem.limit / 2 < dfa_cache_bytes ? ps.mem.limit / 2 : dfa_cache_bytes;
  if (cached && !anchored && last_start >= end) {
    f = ps.find_start_cached(s, candidate, cache, start);
  } else {
    f = ps.find_start(s, last_start, anchored, candidate, start);
  }
  if (f < 0) return automaton_out_of_memory;
  if (f == automaton::pike_search<CU>::none) {
    in.hit_partial = false;
    return ar_nomatch;
  }
  attempt_at = start;
  const bool whole = !plan.automaton_words && in.ncaps == 1;
  in.match_count = 0;
  // The attempt at s itself has just run out of its allowance: run again, it
  // would only do so again. Through the lazy DFA the automaton's own run is
  // cheaper than any attempt.
  if (start != s && (!cached || !whole)) {
    uint64_t allowance = handover_allowance(0);
    in.match_limit = allowance < match_limit ? static_cast<uint32_t>(allowance) : match_limit;
    int rc = in.attempt(start);
    if (rc != VORLO_ERROR_MATCHLIMIT || in.match_limit == match_limit) return rc;
  }
  frames = in.st.capacity * sizeof(entry<CU>);
  ps.begin_call(byte_limit > frames ? byte_limit - frames : 0);
  if (whole) {
    const CU* e = nullptr;
    const CU* hi = nullptr;
    int r = cached ? ps.run_anchored_cached(start, cache, e, hi) : ps.run_anchored(start, e, hi);
    if (r < 0) ps.release();  // what it left half done goes
    if (r == automaton::pike_search<CU>::found) {
      in.match_start = in.lo = start;
      in.match_end = e;
      in.hi = hi;
      in.result_mark = nullptr;
      in.hit_partial = false;
      return ar_match;
    }
  } else {
    // Groups or word boundaries: the attempt itself, in linear time, within
    // what the frames and the kept search leave of the limit.
    automaton::capture_vm<CU> vm;
    vm.rd.sc = in.sc;
    vm.code = in.code;
    vm.start_offset_ptr = in.start_offset_ptr;
    vm.options = in.options;
    vm.ncaps = in.ncaps;
    vm.mem.mem = &md->memctl;
    vm.mem.limit = ps.mem.limit > ps.mem.used ? ps.mem.limit - ps.mem.used : 0;
    typename automaton::capture_vm<CU>::result res;
    if (vm.prepare([&](const CU* z) { return in.group_reset_by(z); }) == 0 &&
        vm.attempt(start, in.caps, res) == automaton::capture_vm<CU>::found) {
      in.match_start = start;
      in.match_end = res.end;
      in.lo = res.lo;
      in.hi = res.hi;
      in.result_mark = nullptr;
      in.hit_partial = false;
      return ar_match;
    }
  }
  in.match_count = 0;
  in.match_limit = match_limit;
  return in.attempt(start);
}

template <typename CU>
[[gnu::noinline]] int automaton_search(interpreter<CU>& in, const search_setup<CU>& plan,
                                       const compiled_header* h, typename api<CU>::match_data* md,
                                       const CU* s, const CU* last_start, bool anchored,
                                       size_t byte_limit, uint32_t match_limit,
                                       const CU*& attempt_at, bool& thrashed) {
  thrashed = false;
  // The workspace itself counts against the limit.
  const size_t frames = in.st.capacity * sizeof(entry<CU>);
  if (byte_limit < frames || byte_limit - frames < sizeof(kept_search<CU>))
    return automaton_out_of_memory;
  kept_search<CU>* k = take_search<CU>(h);
  if (k == nullptr) return automaton_out_of_memory;
  k->ps.clear_thrashed();
  int rc = automaton_search_with(k->ps, in, plan, h, md, s, last_start, anchored, byte_limit,
                                 match_limit, attempt_at);
  thrashed = k->ps.thrashed();
  // A run that ran out of memory may have left its work half done, and the
  // matcher that goes on alone gets the whole limit.
  if (rc == automaton_out_of_memory) {
    kept_search<CU>::destroy_kept(k);
    return rc;
  }
  give_back(h, k);
  return rc;
}


// jit_only: the call is vorlo_jit_match, which needs generated code for
// the mode of its options.
template <typename CU>
int match(const typename api<CU>::code* code, const CU* subject, size_t length, size_t start_offset,
          uint32_t options, typename api<CU>::match_data* md, typename api<CU>::match_context* mc,
          bool jit_only) {
  if (code == nullptr || md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if (int e = take_subject(subject, length); e != 0) return finish<CU>(md, e);
  const compiled_header* h = code;
  if (int e = check_code<CU>(h); e != 0) return finish<CU>(md, e);
  if (options & ~allowed_match_options) return finish<CU>(md, VORLO_ERROR_BADOPTION);
  if (start_offset > length) return finish<CU>(md, VORLO_ERROR_BADOFFSET);
  bool jit_alone = false;
  jit::attempt_fn jit_fn =
      (jit_only || !(options & VORLO_NO_JIT)) ? jit::entry_for(h, options, &jit_alone) : nullptr;
  if (jit_only && jit_fn == nullptr) return finish<CU>(md, VORLO_ERROR_JIT_BADOPTION);

  // Release what the last match left attached.
  if (md->match_data_flags & match_data_flag_own_subject) {
    release(md->memctl, const_cast<CU*>(md->match_data_subject));
    md->match_data_flags &= static_cast<uint8_t>(~match_data_flag_own_subject);
  }
  md->code = code;
  md->match_data_subject = subject;
  md->subject_length = length;
  md->match_data_mark = nullptr;
  md->matched_by = jit_fn != nullptr ? matched_by_jit : matched_by_interpreter;
  // The JIT stack: the one the context's callback gives, or without a
  // callback the one assigned as its data, or none (the generated code then
  // takes its default from the machine stack).
  const jit::stack* jit_stack = nullptr;
  if (jit_fn != nullptr && mc != nullptr)
    jit_stack = reinterpret_cast<const jit::stack*>(
        mc->jit_callback != nullptr ? mc->jit_callback(mc->jit_callback_data)
                                    : mc->jit_callback_data);
  md->startchar = start_offset;
  md->match_data_leftchar = md->match_data_rightchar = start_offset;

  uint32_t copts = h->compiled_options;
  bool utf = (copts & VORLO_UTF) != 0;
  size_t offset_limit = mc != nullptr ? mc->offset_limit : SIZE_MAX;
  if (offset_limit != SIZE_MAX && !(copts & VORLO_USE_OFFSET_LIMIT))
    return finish<CU>(md, VORLO_ERROR_BADOFFSETLIMIT);

  if (utf && !(options & VORLO_NO_UTF_CHECK) && !(copts & VORLO_MATCH_INVALID_UTF)) {
    int e = check_subject_utf<CU>(h, subject, length, start_offset, md);
    if (e != 0) return finish<CU>(md, e);
  }

  uint32_t match_limit = mc != nullptr ? mc->match_limit : default_match_limit;
  uint32_t depth_limit = mc != nullptr ? mc->depth_limit : default_depth_limit;
  uint32_t heap_limit = mc != nullptr ? mc->heap_limit : default_heap_limit;
  if (h->limit_match != limit_unset && h->limit_match < match_limit) match_limit = h->limit_match;
  if (h->limit_depth != limit_unset && h->limit_depth < depth_limit) depth_limit = h->limit_depth;
  if (h->limit_heap != limit_unset && h->limit_heap < heap_limit) heap_limit = h->limit_heap;

  {
    plan_slot_head* slot = plan_slot_of(h);
    if (slot->state.load(std::memory_order_acquire) == plan_ready) {
      const auto& plan = *static_cast<const search_setup<CU>*>(plan_storage_of(slot));
      constexpr uint32_t plain_options = VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NO_UTF_CHECK |
                                         VORLO_NO_JIT | VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART;
      const bool empty_rules =
          (options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART)) ||
          (h->compiled_flags & (format::flag_notempty | format::flag_notempty_atstart));
      const bool plain_call =
          !(options & ~plain_options) &&
          !(copts & (VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_FIRSTLINE)) &&
          !(h->compiled_flags & flag_anchored) && offset_limit == SIZE_MAX &&
          depth_limit >= literal_limit_room && heap_limit >= literal_limit_room &&
          (md->heap_frames == nullptr || md->heap_frames_size <= heap_limit_bytes(heap_limit));
      if (plain_call && plan.one_item && (plan.item_rep.min > 0 || !empty_rules) &&
          match_limit / 4 >= static_cast<uint64_t>(length - start_offset) + 2)
        return match_one_item(plan, h, subject, length, start_offset, heap_limit_bytes(heap_limit),
                              md);
      if (plain_call && plan.prefix_only && plan.prefix.length > 1 && !empty_rules &&
          match_limit >= literal_limit_room)
        return match_prefix_only(plan, subject, length, start_offset, heap_limit_bytes(heap_limit),
                                 md);
      constexpr uint32_t lean_options = VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NO_UTF_CHECK |
                                        VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART |
                                        VORLO_ANCHORED | VORLO_ENDANCHORED;
      // Only for a plan whose start rules the lean search follows: those it
      // leaves out (required literals, pairs of first units, line starts)
      // pass over so many starts where they apply that the general search
      // is faster.
      const bool lean_plan = !plan.literals.on && !plan.pairs_on && !plan.line_start;
      if (jit_alone && lean_plan && !(options & ~lean_options) &&
          !(copts & (VORLO_FIRSTLINE | VORLO_MATCH_INVALID_UTF)) && offset_limit == SIZE_MAX &&
          h->highest_group_number < inline_pairs &&
          (md->heap_frames == nullptr || md->heap_frames_size <= heap_limit_bytes(heap_limit))) {
        uint32_t run_options = options | (copts & VORLO_ENDANCHORED);
        if (h->compiled_flags & format::flag_notempty) run_options |= VORLO_NOTEMPTY;
        if (h->compiled_flags & format::flag_notempty_atstart)
          run_options |= VORLO_NOTEMPTY_ATSTART;
        const bool anchored =
            ((options | copts) & VORLO_ANCHORED) != 0 || (h->compiled_flags & flag_anchored);
        // Whether the general search would hand a search that backtracks
        // too much over to the automaton (as worked out there).
        const bool handover =
            plan.automaton &&
            ((match_limit >= default_match_limit && depth_limit >= default_depth_limit &&
              heap_limit >= default_heap_limit) ||
             handover_override.load(std::memory_order_relaxed) != UINT32_MAX);
        // A search the lazy DFA would make gets its shorter allowance.
        const bool dfa = handover && plan.automaton_cached && !anchored &&
                         !(run_options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART |
                                          VORLO_ENDANCHORED));
        int rc = lean_jit_search(plan, h, subject, length, start_offset, run_options, anchored,
                                 match_limit, handover, dfa, jit_fn, jit_stack, md);
        if (rc != lean_fallback) return rc;
      }
    }
  }

  interpreter<CU> in;
  in.code_header = h;
  in.code = code_start<CU>(h);
  set_subject_chars(in.sc, h, subject, length);
  in.start_offset_ptr = subject + start_offset;
  in.options = options | (copts & VORLO_ENDANCHORED);
  // (*NOTEMPTY) and (*NOTEMPTY_ATSTART) at the start of the pattern act as
  // the match options of the same names.
  if (h->compiled_flags & format::flag_notempty) in.options |= VORLO_NOTEMPTY;
  if (h->compiled_flags & format::flag_notempty_atstart) in.options |= VORLO_NOTEMPTY_ATSTART;
  in.match_unset_backref = (copts & VORLO_MATCH_UNSET_BACKREF) != 0;
  in.partial = (options & (VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD)) != 0;
  in.partial_hard = (options & VORLO_PARTIAL_HARD) != 0;
  in.match_limit = match_limit;
  in.depth_limit = depth_limit;
  in.mcontext = mc;
  in.ncaps = static_cast<uint32_t>(h->highest_group_number) + 1;

  size_t inline_caps[2 * inline_pairs];
  size_t* caps = inline_caps;
  if (in.ncaps > inline_pairs) {
    caps = static_cast<size_t*>(allocate(md->memctl, 2 * sizeof(size_t) * in.ncaps));
    if (caps == nullptr) return finish<CU>(md, VORLO_ERROR_NOMEMORY);
  }
  in.caps = caps;
  // Set field by field: a zeroing initialiser of the whole block costs a
  // string store on every call, a large part of a short match's time.
  jit::run_state run;
  if (jit_fn != nullptr) {
    run.caps = caps;
    run.subject = subject;
    run.end = subject + length;
    run.start_offset_ptr = subject + start_offset;
    run.stack_base = jit_stack != nullptr ? jit_stack->base : 0;
    run.stack_top = jit_stack != nullptr ? jit_stack->top : 0;
    run.match_end = nullptr;
    run.steps_left = 0;
    run.options = in.options;
    run.pad = 0;
    run.helper_context = &in;
    run.saved_sp = 0;
    run.frame = 0;
    run.stack_limit = 0;
    run.lo = nullptr;
    run.hit_end = 0;
    run.match_start = nullptr;
    run.mark = nullptr;
    run.last_mark = nullptr;
    run.backtracked = 0;
    run.callout_pos = nullptr;
    run.callout_mark = nullptr;
    run.callout_last_group = 0;
    run.top_pair = 1;
  }

  // The frame block of the previous match is reused when it fits the limit.
  in.st.mem = md->memctl;
  in.st.byte_limit = heap_limit_bytes(heap_limit);
  if (md->heap_frames != nullptr && md->heap_frames_size <= in.st.byte_limit) {
    in.st.base = static_cast<entry<CU>*>(md->heap_frames);
    in.st.capacity = md->heap_frames_size / sizeof(entry<CU>);
  } else {
    release(md->memctl, md->heap_frames);
  }
  md->heap_frames = nullptr;
  md->heap_frames_size = 0;

  const CU* const end = subject + length;
  const CU* s = subject + start_offset;
  bool anchored = ((options | copts) & VORLO_ANCHORED) != 0 || (h->compiled_flags & flag_anchored);
  const CU* last_start = end;
  if (offset_limit != SIZE_MAX && offset_limit < length) last_start = subject + offset_limit;
  if (copts & VORLO_FIRSTLINE) {
    const CU* q = s;
    // By characters: inside a UTF-8 character a unit can look like a
    // newline (the last unit of U+1161 is 0x85, NEL under (*ANY)).
    while (q < end && in.sc.newline_at(q) == 0) q = in.sc.next(q);
    if (q < last_start) last_start = q;
  }

  alignas(search_setup<CU>) unsigned char own_plan[sizeof(search_setup<CU>)];
  const search_setup<CU>& plan = setup_of(in, h, own_plan);
  const bool partial = in.partial;
  const bool first_set = plan.first_set;
  const CU first_a = plan.first_a, first_b = plan.first_b;
  const bool line_start = plan.line_start;
  const bool bitmap = plan.bitmap;
  bool last_set = plan.last_set && !partial;
  const CU last_a = plan.last_a, last_b = plan.last_b;
  const CU* last_found = nullptr;
  const size_t min_length = partial ? 0 : plan.min_length;
  // An attempt whose first item is a literal that differs from the subject
  // is not started at all.
  const CU* const first_item = plan.first_item;
  const bool pairs_on = plan.pairs_on && !partial;
  const bool fingerprints_on = plan.fingerprints_on && !partial;
  // The literal units the pattern starts with: a start where they are not
  // all present is passed over with one comparison.
  const prefix_scan<CU>& prefix = plan.prefix;
  prefix_cursor<CU> prefix_at;
  const size_t prefix_length = partial ? 0 : prefix.length;
  // A pattern that is nothing but its prefix matches exactly where the
  // prefix is. The interpreter is not needed for it while the limits leave
  // room for the few steps it would take (so that they still fail the same
  // way when they do not).
  const bool literal_only =
      plan.prefix_only && !partial && match_limit >= literal_limit_room &&
      depth_limit >= literal_limit_room && heap_limit >= literal_limit_room &&
      !(in.options & (VORLO_ENDANCHORED | VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART));
  // The required literals: a pattern that starts with a literal uses them
  // only once an attempt has failed, so that a search whose first attempt
  // matches pays nothing for them.
  const literal_plan<CU>& literals = plan.literals;
  literal_cursor<CU> lit_at;
  bool literals_wanted = last_set && !anchored;
  bool literals_now = !first_set;
  bool literals_on = false;
  const bool skip_runs =
      jit_fn == nullptr && !partial && plan.skip.st == run_skip<CU>::state::on;
  const CU* skip_window_end = nullptr;
  // Each attempt of a one-item pattern takes a step, and one more per 256
  // items of a long run; fewer than four per start in all.
  const bool one_item =
      plan.one_item && !partial && !(in.options & VORLO_ENDANCHORED) &&
      (plan.item_rep.min > 0 || !(in.options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART))) &&
      depth_limit >= literal_limit_room && heap_limit >= literal_limit_room &&
      match_limit / 4 >= static_cast<uint64_t>(length - start_offset) + 2;
  // The automaton takes over a search whose attempts backtrack too much,
  // when nothing of the call needs the interpreter's own way (partial
  // matching, an offset limit, a copy of the subject) and the limits are
  // not lowered below the defaults: a search with lowered limits is one
  // that wants to see them (unless a test has set the allowance).
  const bool limits_kept = match_limit >= default_match_limit &&
                           depth_limit >= default_depth_limit && heap_limit >= default_heap_limit;
  bool handover = plan.automaton && !partial && !(options & VORLO_COPY_MATCHED_SUBJECT) &&
                  offset_limit == SIZE_MAX &&
                  (limits_kept || handover_override.load(std::memory_order_relaxed) != UINT32_MAX);
  // A search the lazy DFA makes from its first start (see automaton_search):
  // it is handed over sooner, and at once for a pattern whose earlier
  // searches were. A search through generated code is handed over as soon,
  // but always tries its code first, so that what the code answers (its
  // stack limit among them) does not depend on earlier searches.
  const bool dfa_search =
      handover && plan.automaton_cached && !anchored && last_start >= end &&
      !(in.options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART | VORLO_ENDANCHORED));
  bool dfa_first = dfa_search && jit_fn == nullptr &&
                   handover_override.load(std::memory_order_relaxed) == UINT32_MAX &&
                   plan_slot_of(h)->search_hint.load(std::memory_order_relaxed) == hint_dfa_first;
  int rc = ar_nomatch;
  bool jit_matched = false;  // the match was found by an attempt of the JIT's code
  const CU* partial_start = nullptr;
  const CU* partial_left = nullptr;
  const CU* attempt_at = s;
  const CU* const search_start = s;
  for (;;) {
    // Every scan below is bounded by last_start or end and needs s at or
    // before both: past last_start (after a failed attempt at it, or from a
    // start offset beyond an offset limit or the first line) nothing is left.
    if (s > last_start) break;
    if (!anchored) {
      if (prefix_length > 1) {
        s = prefix.find(s, end, prefix_at);
        if (s > last_start || s >= end) break;
      } else if (first_set) {
        s = find_unit_pair(s, last_start, first_a, first_b);
        if (s >= last_start && (s >= end || (*s != first_a && *s != first_b))) break;
      } else if (pairs_on) {
        s = plan.alt_pairs.find(s, last_start, end);
        if (s >= end) break;
      } else if (fingerprints_on) {
        s = plan.fingerprints.find(s, last_start, end);
        if (s >= end) break;
      } else if (line_start) {
        // The first candidate is always tried: the line-start rule only
        // says that a later position inside a line cannot succeed where an
        // earlier one on that line failed.
        while (s > search_start && s < last_start && !in.sc.newline_before(s)) s++;
      } else if (bitmap) {
        while (s < last_start && !in_bitmap(h->start_bitmap, *s)) s++;
        if (s >= end && !partial) break;
      }
    }
    if (s > last_start) break;
    if (min_length != 0 && static_cast<size_t>(end - s) < min_length) break;
    if (last_set && (last_found == nullptr || last_found < s)) {
      last_found = find_unit_pair(s, end, last_a, last_b);
      if (last_found >= end) break;
    }
    if (literals_wanted && literals_now) {
      literals_wanted = false;
      literals_on = literals.on;
      lit_at.lead_on = literals.lead_on;
      if (literals.last_run_ends) last_set = false;
    }
    if (literals_on) {
      if (!literals.lits[0].allows(s, end, lit_at.found[0])) break;
      if (literals.count > 1 && !literals.lits[1].allows(s, end, lit_at.found[1])) break;
      if (lit_at.lead_on) {
        const CU* t = literals.lead_start(in, s, lit_at);
        if (t > s) {
          s = t;
          continue;
        }
      }
    }
    attempt_at = s;
    bool prefix_differs = prefix_length > 1 && !prefix.at(s, end);
    if (literal_only && !prefix_differs && (prefix_length > 1 || prefix.at(s, end))) {
      // The attempt would have pushed its first frame: the frame block is
      // allocated as it would be, so that allocations stay the same.
      if (in.st.capacity == 0 && !in.st.grow()) {
        rc = in.st.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY;
        break;
      }
      in.match_start = in.lo = s;
      in.match_end = in.hi = s + prefix_length;
      in.result_mark = nullptr;
      rc = ar_match;
      break;
    }
    if (one_item) {
      const CU* run_end = s;
      rc = one_item_attempt(in, plan.item_rep, s, run_end);
      if (rc == ar_match || rc < 0) break;
      // Every start inside the short run from s has a shorter one, ending
      // at the same place.
      if (!anchored && run_end > s) {
        s = run_end;
        continue;
      }
    } else if (prefix_differs || (first_item != nullptr && !in.may_start(first_item, s)) ||
               (pairs_on && !plan.alt_pairs.at(s, end)) ||
               (fingerprints_on && !plan.fingerprints.at(s, end))) {
      rc = ar_nomatch;
      in.hit_partial = false;
    } else {
      uint64_t steps_before = in.match_count;
      if (handover) {
        uint64_t a = handover_allowance(static_cast<size_t>(s - search_start), dfa_search);
        in.match_limit = a < match_limit ? static_cast<uint32_t>(a) : match_limit;
      }
      if (dfa_first) {
        in.match_limit = 0;
        rc = VORLO_ERROR_MATCHLIMIT;
      } else {
        rc = jit_fn != nullptr ? jit_attempt(in, run, jit_fn, s) : in.attempt(s);
      }
      jit_matched = jit_fn != nullptr && rc == ar_match;
      if (rc == VORLO_ERROR_MATCHLIMIT && handover && in.match_limit < match_limit) {
        bool thrashed = false;
        rc = automaton_search(in, plan, h, md, s, last_start, anchored, in.st.byte_limit,
                              match_limit, attempt_at, thrashed);
        // A search whose DFA thrashed went on by the slower simulation: the
        // next one tries the matcher first again.
        std::atomic<uint8_t>& hint = plan_slot_of(h)->search_hint;
        const uint8_t want =
            dfa_search && rc != automaton_out_of_memory && !thrashed ? hint_dfa_first : 0;
        if (hint.load(std::memory_order_relaxed) != want)
          hint.store(want, std::memory_order_relaxed);
        if (rc != automaton_out_of_memory) break;
        // Out of memory for the automaton: the interpreter goes on alone.
        dfa_first = false;
        handover = false;
        in.match_limit = match_limit;
        rc = jit_fn != nullptr ? jit_attempt(in, run, jit_fn, s) : in.attempt(s);
        jit_matched = jit_fn != nullptr && rc == ar_match;
      }
      if (rc == ar_match || rc == ar_partial || rc < 0) break;
      literals_now = true;
      // Inside a window already passed over, the attempt was answered
      // from it, and the window the rule would give from here ends at the
      // same place, at the same charge.
      if (rc == ar_nomatch && skip_runs && !anchored && s >= skip_window_end &&
          !in.passing_over(s)) {
        const CU* e = plan.skip.next_start(in, s);
        if (e > s) {
          in.pass_over(s, e, in.match_count - steps_before);
          skip_window_end = e;
        }
      }
    }
    if (in.hit_partial && partial_start == nullptr) {
      partial_start = s;
      partial_left = in.lo;
    }
    if (rc == ar_commit || anchored) break;
    if (rc == ar_skip && in.skip_to > s) {
      s = in.skip_to;
      continue;
    }
    if (s >= end) break;
    const CU* prev = s;
    s = utf ? in.sc.next(s) : s + 1;
    if (plan.crlf_skip && *prev == '\r' && s < end && *s == '\n') s++;
  }

  md->heap_frames = in.st.base;
  md->heap_frames_size = in.st.capacity * sizeof(entry<CU>);

  size_t* ov = md->match_data_ovector;
  uint32_t pairs = md->match_data_oveccount;
  int result;
  if (rc == ar_match) {
    // The JIT's code reports the last set group; the interpreter's
    // captures are searched for it.
    uint32_t top = 1;
    if (jit_matched)
      top = static_cast<uint32_t>(out_field(run.top_pair));
    else
      for (uint32_t i = in.ncaps; i > 1; i--)
        if (caps[2 * (i - 1)] != VORLO_UNSET) {
          top = i;
          break;
        }
    ov[0] = static_cast<size_t>(in.match_start - subject);
    ov[1] = static_cast<size_t>(in.match_end - subject);
    uint32_t shown = top < pairs ? top : pairs;
    if (shown > 1) std::memcpy(ov + 2, caps + 2, 2 * sizeof(size_t) * (shown - 1));
    set_unset_pairs<CU>(ov, shown, pairs);
    result = top > pairs ? 0 : static_cast<int>(top);
    md->startchar = static_cast<size_t>(attempt_at - subject);
    md->match_data_leftchar = static_cast<size_t>(in.lo - subject);
    md->match_data_rightchar = static_cast<size_t>(in.hi - subject);
    md->match_data_mark = in.result_mark;
    if ((options & VORLO_COPY_MATCHED_SUBJECT) && !copy_subject(md, subject, length))
      result = VORLO_ERROR_NOMEMORY;
  } else if (rc == ar_partial || (rc >= 0 && partial_start != nullptr)) {
    if (rc != ar_partial) {
      attempt_at = partial_start;
      in.lo = partial_left;
    }
    set_unset_pairs<CU>(ov, 0, pairs);
    ov[0] = static_cast<size_t>(attempt_at - subject);
    ov[1] = length;
    md->startchar = ov[0];
    md->match_data_leftchar = static_cast<size_t>(in.lo - subject);
    md->match_data_rightchar = length;
    md->match_data_mark = in.last_seen_mark;
    result = VORLO_ERROR_PARTIAL;
    if ((options & VORLO_COPY_MATCHED_SUBJECT) && !copy_subject(md, subject, length))
      result = VORLO_ERROR_NOMEMORY;
  } else if (rc < 0) {
    result = rc;
  } else {
    md->match_data_mark = in.last_seen_mark;
    result = VORLO_ERROR_NOMATCH;
  }
  if (caps != inline_caps) release(md->memctl, caps);
  return finish<CU>(md, result);
}

}  // namespace

void set_handover_allowance(uint32_t steps) {
  handover_override.store(steps, std::memory_order_relaxed);
}

}  // namespace vorlo::match

#if VORLO_JIT
#define VORLO_JIT_MATCH_WRAPPER(W, CU)                                                        \
  extern "C" int vorlo_jit_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject,      \
                                     size_t length, size_t start_offset, uint32_t options,    \
                                     vorlo_match_data_##W* md, vorlo_match_context_##W* mc) { \
    return vorlo::match::match<CU>(code, subject, length, start_offset, options, md, mc,      \
                                   true);                                                     \
  }
#else
#define VORLO_JIT_MATCH_WRAPPER(W, CU)
#endif

#define VORLO_MATCH_WRAPPER(W, CU)                                                        \
  extern "C" int vorlo_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject,      \
                                 size_t length, size_t start_offset, uint32_t options,    \
                                 vorlo_match_data_##W* md, vorlo_match_context_##W* mc) { \
    return vorlo::match::match<CU>(code, subject, length, start_offset, options, md, mc, \
                                   false);                                                \
  }                                                                                       \
  VORLO_JIT_MATCH_WRAPPER(W, CU)

VORLO_MATCH_WRAPPER(8, uint8_t)
VORLO_MATCH_WRAPPER(16, uint16_t)
VORLO_MATCH_WRAPPER(32, uint32_t)
