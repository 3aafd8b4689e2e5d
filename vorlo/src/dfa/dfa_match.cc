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
// back every end of its group, each of which becomes a thread waiting for
// its position (a script run likewise): such patterns can cost more than
// linear time, and those threads memory in proportion to how far the group
// reaches, within the limits below.
//
// Limits: each thread alive at a position, each new start and each nested
// run is one step against the match limit (the empty transitions a thread
// follows inside a position are bounded by the pattern); nested runs deeper
// than the depth limit fail with the depth limit error, and recursions nested
// more than max_recursion_runs deep (or that come back to the same group at
// the same position, which would never end) with -46; all memory is charged
// against the heap limit. The caller's workspace keeps the state of a partial
// match for a restart.
//
// The engine is in matcher.h (runs, the matcher) and matcher_steps.h (what
// each item does, the scan, the stack of nested runs); this file checks the
// call, reads the code's items once, and fills the match data.
//
// Covered by tests/unit/dfa_match.cc and tests/scripts/dfa_*.
#include <cstring>

#include "dfa/matcher_steps.h"
#include "format/flags.h"
#include "core/call_common.h"

namespace vorlo::dfa {

namespace {

constexpr uint32_t allowed_options =
    VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NOTEMPTY |
    VORLO_NOTEMPTY_ATSTART | VORLO_NO_UTF_CHECK | VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD |
    VORLO_DFA_RESTART | VORLO_DFA_SHORTEST | VORLO_NO_JIT | VORLO_COPY_MATCHED_SUBJECT;

// The code's items, checked once: whether the matcher supports them all, and
// (when `starts` is given) a bitmap of the offsets where an item starts, so
// that a restart record can be checked.
template <typename CU>
int check_code(const CU* code, size_t units, bool utf, pool& mem, pod_vector<uint8_t>* starts,
               bool& callouts) {
  if (starts != nullptr) {
    if (!starts->reserve(mem, units / 8 + 1))
      return mem.limit_hit ? VORLO_ERROR_HEAPLIMIT : VORLO_ERROR_NOMEMORY;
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
            bool counted = op == op_type_upto || op == op_type_lazy_upto || op == op_type_exact ||
                           op == op_type_poss_upto;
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

using match::check_code;
using match::check_subject_utf;
using match::copy_subject;
using match::finish;
using match::heap_limit_bytes;
using match::take_subject;

template <typename CU>
int dfa_match(const typename api<CU>::code* code, const CU* subject, size_t length,
              size_t start_offset, uint32_t options, typename api<CU>::match_data* md,
              typename api<CU>::match_context* mc, int* workspace, size_t workspace_words) {
  if (code == nullptr || md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if (int e = take_subject(subject, length); e != 0) return finish<CU>(md, e);
  const compiled_header* h = code;
  if (int e = check_code<CU>(h); e != 0) return finish<CU>(md, e);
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
    int e = check_subject_utf<CU>(h, subject, length, start_offset, md);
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
  // (*NOTEMPTY) and (*NOTEMPTY_ATSTART) at the start of the pattern act as
  // the match options of the same names.
  if (h->compiled_flags & format::flag_notempty) m.options |= VORLO_NOTEMPTY;
  if (h->compiled_flags & format::flag_notempty_atstart) m.options |= VORLO_NOTEMPTY_ATSTART;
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

  // The pattern a restart record belongs to: a hash of its code, so that a
  // record left by another pattern is refused rather than followed.
  uint32_t identity = 2166136261u;
  for (size_t i = 0; i < m.code_units; i++)
    identity = (identity ^ static_cast<uint32_t>(m.code[i])) * 16777619u;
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
  bool as_partial = m.partial_start != none &&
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

#define VORLO_DFA_WRAPPER(W, CU)                                                            \
  extern "C" int vorlo_dfa_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject,    \
                                     size_t length, size_t start_offset, uint32_t options,  \
                                     vorlo_match_data_##W* md, vorlo_match_context_##W* mc, \
                                     int* workspace, size_t workspace_words) {              \
    return vorlo::dfa::dfa_match<CU>(code, subject, length, start_offset, options, md, mc,  \
                                     workspace, workspace_words);                           \
  }

VORLO_DFA_WRAPPER(8, uint8_t)
VORLO_DFA_WRAPPER(16, uint16_t)
VORLO_DFA_WRAPPER(32, uint32_t)
