// The interpreter's control flow apart from the main loop: entering and
// closing brackets (loops, atomic endings, assertions, subroutine returns),
// callouts, and backtracking with the effects of the verbs.
// Included once, by interpreter.cc, which instantiates the interpreter.
#ifndef VORLO_MATCH_INTERPRETER_CONTROL_H
#define VORLO_MATCH_INTERPRETER_CONTROL_H

#include "match/interpreter.h"

namespace vorlo::match {

// ---------------------------------------------------------------------------
// Brackets.

template <typename CU>
int interpreter<CU>::enter_bracket(const CU* p, registers<CU>& r, size_t cut_base, uint8_t flags,
                                   const CU*& body) {
  if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
  size_t index = st.top;
  entry<CU>* f = push(ek_frame, p, r);
  if (f == nullptr) return stack_error();
  f->sub = flags;
  f->num = is_capture_op(*p) ? num(p + 1 + L) : 0;
  f->x = cut_base == SIZE_MAX ? index : cut_base;
  r.frame = static_cast<int32_t>(index);
  body = bracket_body(p);
  const CU* next_alt = p + num(p + 1);
  if (*next_alt == op_alt && *p != op_conditional && *p != op_conditional_maybe_empty) {
    // Leading alternatives whose first literal cannot match are passed over.
    const start_char h = char_at(r.pos);
    while (*next_alt == op_alt && !may_start_with(body, h)) {
      body = next_alt + 1 + L;
      next_alt += num(next_alt + 1);
    }
    if (*next_alt == op_alt) {
      entry<CU>* a = push(ek_alt, next_alt, r);
      if (a == nullptr) return stack_error();
      a->num = static_cast<uint32_t>(index);
    }
  }
  return ar_match;
}

template <typename CU>
int32_t interpreter<CU>::innermost_recursion(int32_t frame) const {
  for (int32_t g = frame; g >= 0; g = st.base[g].r.frame)
    if (st.base[g].kind == ek_recursion) return g;
  return -1;
}

template <typename CU>
int interpreter<CU>::recursion_return(size_t rec_index, const CU*& pc, registers<CU>& r) {
  entry<CU> rec = st.base[rec_index];
  for (uint32_t i = 1; i < ncaps; i++) {
    // Copied out: set_capture may move the stack.
    size_t s = st.base[rec_index + i].x, e = st.base[rec_index + i].y;
    if (caps[2 * i] != s || caps[2 * i + 1] != e)
      if (!set_capture(i, s, e)) return stack_error();
  }
  r.frame = rec.r.frame;
  pc = rec.pc;
  return ar_match;
}

// (*ACCEPT) ends the innermost of: an assertion, an atomic group (one
// iteration of it: a repeat around it goes on), a possessive bracket repeat
// (all of it), a subroutine call. Returns ar_match to go on at pc, ar_nomatch
// when none encloses it and the whole match ends here.
template <typename CU>
int interpreter<CU>::accept(const CU*& pc, registers<CU>& r) {
  for (int32_t g = r.frame; g >= 0; g = st.base[g].r.frame) {
    const entry<CU>& x = st.base[g];
    if (x.kind == ek_recursion) return recursion_return(static_cast<size_t>(g), pc, r);
    if (x.kind != ek_frame) continue;
    unsigned bop = *x.pc;
    if (is_assert_op(bop) || bop == op_atomic) {
      r.frame = g;
      pc = find_ket(x.pc);
      accepting_ = true;
      return ar_match;
    }
    if (is_possessive_bracket(bop)) {
      size_t base = x.x;
      int32_t parent = x.r.frame;
      pc = find_ket(x.pc) + 1 + L;
      cut(base);
      r.frame = parent;
      link_after_ = nullptr;
      return ar_match;
    }
  }
  return ar_nomatch;
}

// Whether the lookbehind branch whose length item is at p, in the
// assertion whose bracket is at bra, holds an (*ACCEPT). One that ends a
// nested assertion counts too; harmless, as the branch's end is still
// checked at the lookbehind's ket. When it does, least becomes the fewest
// characters the branch can match: what comes before its earliest (*ACCEPT)
// (0 where items of other lengths make that unclear).
template <typename CU>
bool interpreter<CU>::branch_accepts(const CU* bra, const CU* p, uint32_t& least) const {
  const CU* end = bra + num(bra + 1);
  while (end < p && *end == op_alt) end += num(end + 1);
  p += 1 + L;
  constexpr int max_depth = 16;
  uint32_t opened[max_depth];  // length matched where each open bracket began
  int depth = 0;
  uint32_t length = 0;
  bool found = false, known = true;
  while (p < end) {
    unsigned op = *p;
    size_t n = format::item_length(p, sc.utf);
    if (n == 0) {
      if (found) least = 0;
      return found;
    }
    if (op == op_accept || op == op_assert_accept) {
      if (!found || length < least) least = length;
      found = true;
    } else if (is_assert_op(op)) {
      // Zero width; an (*ACCEPT) inside ends only that assertion.
      p = find_ket(p) + 1 + L;
      continue;
    } else if (op == op_bra || op == op_capture || op == op_atomic || op == op_script_run) {
      if (depth == max_depth) known = false;
      if (depth < max_depth) opened[depth] = length;
      depth++;
    } else if (op == op_alt) {
      if (depth > 0 && depth <= max_depth) length = opened[depth - 1];
    } else if (op == op_ket) {
      depth--;
    } else if ((op >= op_not_digit && op <= op_property) ||
               (op >= op_not_hspace && op <= op_vspace) ||
               (op >= op_chr && op <= op_not_chr_caseless) || op == op_cls ||
               op == op_negated_cls || op == op_wide_cls) {
      length++;
    } else if (op == op_chr_exact || op == op_chri_exact || op == op_notchr_exact ||
               op == op_notchri_exact || op == op_type_exact) {
      length += num(p + 1);
    } else if (op == op_rep_range || op == op_rep_lazy_range || op == op_rep_poss_range) {
      if (num(p + 1) != num(p + 1 + I)) known = false;
      length += num(p + 1) - 1;  // the class before it counted one
    } else if (!(op <= op_start_of_match || op == op_not_word_boundary || op == op_word_boundary ||
                 (op >= op_end_before_newline && op <= op_circumflex_multiline) ||
                 (op >= op_mark && op <= op_fail) || op == op_close_group || op == op_callout ||
                 op == op_callout_string)) {
      known = false;
    }
    p += n;
  }
  if (found && !known) least = 0;
  return found;
}

// Where a verb fired inside the frame `frame` takes effect. The outermost of
// the assertions, atomic groups, possessive brackets and subroutine calls
// around it decides, as in Perl: a negative assertion or a condition's
// assertion absorbs the verb (returned: the index of its ek_assert_fail
// entry), anything else passes it on to the attempt (SIZE_MAX), as does the
// verb outside them all. The walk goes to the outermost frame, which deep
// recursion makes long: every 16 frames walked count as a step.
template <typename CU>
size_t interpreter<CU>::absorbing_assertion(int32_t frame) {
  size_t found = SIZE_MAX;
  size_t walked = 0;
  for (int32_t g = frame; g >= 0; g = st.base[g].r.frame) {
    walked++;
    const entry<CU>& x = st.base[g];
    if (x.kind == ek_recursion) {
      found = SIZE_MAX;
      continue;
    }
    if (x.kind != ek_frame) continue;
    unsigned bop = *x.pc;
    if (bop == op_atomic || is_possessive_bracket(bop)) {
      found = SIZE_MAX;
    } else if (is_assert_op(bop) && g > 0 && st.base[g - 1].kind == ek_assert_fail) {
      // Nonatomic assertions have no ek_assert_fail and are transparent.
      found = st.base[g - 1].pc != nullptr ? static_cast<size_t>(g - 1) : SIZE_MAX;
    }
  }
  match_count += walked >> 4;
  return found;
}

// A verb fired at stack index `index` inside the absorbing assertion whose
// ek_assert_fail entry is at `b`: the assertion's body fails, and the verb
// waits just below the assertion's continuation, so that backtracking back
// past the assertion fires it there (as (*PRUNE), (*SKIP) to `at`, or
// (*COMMIT)), outside the assertion.
template <typename CU>
int interpreter<CU>::absorb(size_t index, size_t b, uint8_t kind, const CU* at) {
  entry<CU> resume = st.base[b];
  registers<CU> vr = st.base[index].r;
  vr.pos = at;
  vr.frame = resume.r.frame;
  drop_to(b);
  entry<CU>* v = push(ek_verb, nullptr, vr);
  if (v == nullptr) return stack_error();
  v->sub = kind;
  entry<CU>* a = push(ek_assert_fail, resume.pc, resume.r);
  if (a == nullptr) return stack_error();
  a->sub = resume.sub;
  return ar_match;
}

// Backtracking into the (*THEN) at stack index `index`: everything back to
// the innermost alternation that encloses it is dropped, across the
// boundaries of assertions, atomic groups and subroutine calls (as in Perl).
// The next alternative, if any, then resumes with the \K start the verb saw
// (Perl does not restore it); with the alternation exhausted, ordinary
// backtracking goes on below. Without any enclosing alternation the verb
// acts as (*PRUNE). A name on the verb becomes the current mark.
template <typename CU>
int interpreter<CU>::then_cut(size_t index) {
  const entry<CU> t = st.base[index];
  // The innermost enclosing alternation is the nearest alternation frame on
  // the verb's chain of frames. Its next alternative, if any, waits right
  // above it: the choice is pushed just after the frame, and each resumed
  // alternative pushes the following one at the same place. No other stack
  // entry needs looking at; long walks (deep recursion) count a step per 16
  // frames.
  size_t target = SIZE_MAX;
  size_t walked = 0;
  for (int32_t g = t.r.frame; g >= 0; g = st.base[g].r.frame) {
    walked++;
    const entry<CU>& x = st.base[g];
    if (x.kind == ek_frame && is_alternation(x.pc)) {
      size_t i = static_cast<size_t>(g);
      const entry<CU>& next = st.base[i + 1];
      target = i + 1 < index && next.kind == ek_alt && next.num == i ? i + 1 : i;
      break;
    }
  }
  match_count += walked >> 4;
  if (target == SIZE_MAX) {
    size_t b = absorbing_assertion(t.r.frame);
    if (b == SIZE_MAX) return ar_prune;
    int rc = absorb(index, b, vk_prune, t.r.pos);
    if (t.pc != nullptr) cur_mark_ = t.pc;
    return rc;
  }
  bool alt = st.base[target].kind == ek_alt;
  drop_to(alt ? target + 1 : target);
  if (t.pc != nullptr) cur_mark_ = t.pc;
  if (alt) keep_override_ = t.r.keep;
  return ar_match;
}

// The ket at pc closes the innermost open frame.
template <typename CU>
int interpreter<CU>::ket(const CU*& pc, registers<CU>& r) {
  unsigned kop = *pc;
  const CU* after = pc + 1 + L;
  const bool accepted = accepting_;
  accepting_ = false;
  if (r.frame < 0) return VORLO_ERROR_INTERNAL;  // a ket without its bracket
  size_t index = static_cast<size_t>(r.frame);
  entry<CU> f = st.base[index];
  const CU* bra = f.pc;
  unsigned bop = *bra;
  int32_t parent = f.r.frame;
  const CU* start = f.r.pos;

  if (is_capture_op(bop)) {
    if (!set_capture(f.num, static_cast<size_t>(start - sc.start),
                     static_cast<size_t>(r.pos - sc.start)))
      return stack_error();
    r.last_group = f.num;
  }
  if (parent >= 0 && st.base[parent].kind == ek_recursion) return recursion_return(parent, pc, r);

  // A lookbehind branch tried from a later start (see op_lookbehind_length)
  // must end where the assertion stands, unless (*ACCEPT) ended it.
  if ((bop == op_assert_behind || bop == op_assert_behind_not ||
       bop == op_assert_behind_nonatomic) &&
      !accepted && r.pos != start)
    return ar_nomatch;
  switch (bop) {
    case op_assert_ahead:
    case op_assert_behind:
      cut(f.x);
      r.pos = start;
      r.frame = parent;
      pc = after;
      return ar_match;
    case op_assert_ahead_not:
    case op_assert_behind_not:
      cut(f.x);
      if (f.sub & ff_condition) {
        r.pos = start;
        r.frame = parent;
        pc = reinterpret_cast<const CU*>(f.y);
        return ar_match;
      }
      return ar_nomatch;
    case op_assert_ahead_nonatomic:
    case op_assert_behind_nonatomic:
      r.pos = start;
      r.frame = parent;
      pc = after;
      return ar_match;
    case op_atomic:
      // Each iteration is atomic; a repeated atomic group still loops below.
      cut(f.x);
      break;
    case op_script_run:
      // The check reads the whole run: a long one counts as more steps.
      match_count += static_cast<size_t>(r.pos - start) >> 5;
      if (!script_run_ok(start, r.pos)) return ar_nomatch;
      break;
    default:
      break;
  }

  bool empty = r.pos == start;
  if (!empty && match_count - memo_.attempt_base > failure_memo<CU>::threshold) {
    int m = memo_enter(pc, r);
    if (m != ar_match) return m;
  }
  switch (kop) {
    case op_ket_greedy: {
      r.frame = parent;
      if (empty) {
        pc = after;
        return ar_match;
      }
      entry<CU>* e = push(ek_resume, after, r);
      if (e == nullptr) return stack_error();
      return enter_bracket(bra, r, SIZE_MAX, 0, pc);
    }
    case op_ket_lazy: {
      r.frame = parent;
      if (!empty) {
        entry<CU>* e = push(ek_resume, bra, r);
        if (e == nullptr) return stack_error();
      }
      pc = after;
      return ar_match;
    }
    case op_ket_possessive: {
      cut(f.x);
      r.frame = parent;
      if (empty) {
        pc = after;
        return ar_match;
      }
      size_t c = st.top;
      entry<CU>* e = push(ek_resume, after, r);
      if (e == nullptr) return stack_error();
      return enter_bracket(bra, r, c, 0, pc);
    }
    default:
      r.frame = parent;
      pc = after;
      link_after_ = after;
      link_bra_ = bra;
      link_empty_ = empty;
      return ar_match;
  }
}

// The end of a non-empty iteration of a group, once the attempt has run
// long: ar_nomatch when the memo knows the state fails, else ar_match after
// pushing the state's entry (when it can be recorded).
template <typename CU>
int interpreter<CU>::memo_enter(const CU* ket_pc, const registers<CU>& r) {
  using memo = failure_memo<CU>;
  if (memo_.status == memo::state::off) return ar_match;
  if (memo_.status == memo::state::unknown) {
    bool callouts = mcontext != nullptr && mcontext->callout != nullptr;
    bool notempty = (options & (VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART)) != 0;
    memo_.start(code, sc.utf, callouts, notempty, static_cast<size_t>(sc.end - sc.start), st);
    if (memo_.status != memo::state::on) return ar_match;
  }
  int key = memo_.key_of(ket_pc);
  if (key < 0) return ar_match;
  size_t pos = static_cast<size_t>(r.pos - sc.start);
  if (memo_.failed(static_cast<uint32_t>(key), pos, static_cast<size_t>(lo - sc.start),
                   static_cast<size_t>(hi - sc.start)))
    return ar_nomatch;
  // The entry takes no room that the depth limit or a full block leaves.
  if (st.top + 1 >= depth_limit || st.top == st.capacity || !memo_.reserve(pos, st))
    return ar_match;
  entry<CU>* e = st.push();
  e->kind = ek_memo;
  e->num = static_cast<uint32_t>(key);
  e->x = pos;
  return ar_match;
}

// ---------------------------------------------------------------------------
// Callouts.

template <typename CU>
int interpreter<CU>::do_callout(const CU* pc, const registers<CU>& r) {
  return callout_at(pc, r.pos, r.mark, r.last_group);
}

// The one builder of the callout record, for this matcher and for the JIT's
// generated code (jit_callout): caps hold the captures at the callout.
template <typename CU>
int interpreter<CU>::callout_at(const CU* pc, const CU* pos, const CU* mark, uint32_t last_group) {
  if (mcontext == nullptr || mcontext->callout == nullptr) return 0;
  callout_called_ = true;
  typename api<CU>::callout_block cb;
  std::memset(static_cast<void*>(&cb), 0, sizeof cb);
  cb.version = callout_block_version;
  cb.cb_pattern_offset = num(pc + 1);
  cb.cb_item_length = num(pc + 1 + L);
  if (*pc == op_callout) {
    cb.cb_number = pc[1 + 2 * L];
  } else {
    uint32_t total = num(pc + 1 + 2 * L);
    cb.cb_number = 0;
    cb.cb_string_offset = num(pc + 1 + 3 * L);
    cb.cb_string = pc + 1 + 4 * L + 1;
    cb.cb_string_length = total - (1 + 4 * L + 1) - 1;
  }
  uint32_t limit = 1;
  for (uint32_t i = ncaps; i > 1; i--)
    if (caps[2 * (i - 1)] != VORLO_UNSET) {
      limit = i;
      break;
    }
  cb.cb_group_limit = limit;
  cb.cb_last_group = last_group;
  cb.cb_offsets = caps;
  cb.cb_mark = mark;
  cb.cb_subject = sc.start;
  cb.cb_subject_length = static_cast<size_t>(sc.end - sc.start);
  cb.cb_match_start = static_cast<size_t>(attempt_start_ - sc.start);
  cb.cb_position = static_cast<size_t>(pos - sc.start);
  cb.cb_flags =
      (first_callout_ ? callout_flag_start_match : 0) | (backtracked_ ? callout_flag_backtrack : 0);
  first_callout_ = false;
  backtracked_ = false;
  return mcontext->callout(&cb, mcontext->callout_data);
}

// ---------------------------------------------------------------------------
// Backtracking: pops entries until a choice resumes forward matching (returns
// ar_match with pc and r set) or the attempt is over (another result).

template <typename CU>
int interpreter<CU>::backtrack(const CU*& pc, registers<CU>& r) {
  backtracked_ = true;
  cur_mark_ = r.mark;
  int rc;
  for (;;) {
    if (st.top == 0) return ar_nomatch;
    size_t index = st.top - 1;
    entry<CU>& e = st.base[index];
    if (e.kind == ek_undo) {
      caps[2 * e.num] = e.x;
      caps[2 * e.num + 1] = e.y;
      st.top--;
      continue;
    }
    switch (e.kind) {
      case ek_mark_seen:
        mark_top_ = e.x;
        cur_mark_ = live_mark();
        st.top--;
        continue;
      case ek_frame:
      case ek_recursion:
      case ek_snapshot:
        st.top--;
        continue;
      case ek_resume: {
        r = e.r;
        r.mark = cur_mark_;
        pc = e.pc;
        const CU* z = (e.sub & rf_unset_group) ? reinterpret_cast<const CU*>(e.x) : nullptr;
        st.top--;
        if (z != nullptr && !unset_skipped_group(z)) return stack_error();
        return ar_match;
      }
      case ek_alt: {
        r = e.r;
        r.mark = cur_mark_;
        if (keep_override_ != nullptr) {
          r.keep = keep_override_;
          keep_override_ = nullptr;
        }
        const CU* a = e.pc;
        uint32_t frame = e.num;
        st.top--;
        // Alternatives whose first unit cannot match here are passed over.
        const start_char h = char_at(r.pos);
        while (*(a + num(a + 1)) == op_alt && !may_start_with(a + 1 + L, h)) a += num(a + 1);
        const CU* next_alt = a + num(a + 1);
        if (*next_alt == op_alt) {
          entry<CU>* n = push(ek_alt, next_alt, r);
          if (n == nullptr) return stack_error();
          n->num = frame;
        }
        pc = a + 1 + L;
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        return ar_match;
      }
      case ek_star: {
        const CU* floor = reinterpret_cast<const CU*>(e.x);
        const CU* p = step_back(e.sub, e.r.pos, floor);
        if (e.y != 0) {
          uint32_t c = static_cast<uint32_t>(e.y - 1);
          uint32_t oc = e.num;
          if (e.sub == sk_unit)
            while (p > floor && *p != c && *p != oc) p--;
          else
            while (p > floor && *p != c && *p != oc) {
              p = step_back(e.sub, p, floor);
              if (match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
            }
          if (*p != c && *p != oc) {
            st.top--;
            continue;
          }
        }
        r = e.r;
        r.mark = cur_mark_;
        r.pos = p;
        pc = e.pc;
        if (p <= floor)
          st.top--;
        else
          e.r.pos = p;
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        return ar_match;
      }
      case ek_lazy: {
        repeat_info<CU> ri;
        decode_repeat(e.pc, ri);
        // Takes one more item; while a literal must follow and is absent
        // where the item ends, going on there would fail at once, so the
        // next item is taken straight away (each such step still counts).
        const bool literal = e.y != 0;
        const uint32_t c = static_cast<uint32_t>(e.y - 1), oc = e.num;
        const CU* p = e.r.pos;
        if (literal && !sc.utf && ri.item.kind != single_item<CU>::kind_t::ref && p < sc.end) {
          // One unit per item: the run of items from p is found in one
          // scan, then the first place in it where the literal is (or the
          // end of the subject); every item taken up to there counts.
          uint32_t room = e.x >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(e.x);
          const CU* run = fast_scan_units(ri.item, p, room);
          if (run != nullptr) {
            const CU* q = p + 1;
            const CU* stop = run < sc.end ? run + 1 : sc.end;
            if (q < stop) q = find_unit_pair(q, stop, static_cast<CU>(c), static_cast<CU>(oc));
            bool found = q <= run;
            size_t k = static_cast<size_t>((found ? q : run) - p);
            if (k > match_limit - match_count) {
              match_count = static_cast<uint64_t>(match_limit) + 1;
              return VORLO_ERROR_MATCHLIMIT;
            }
            match_count += k;
            if (e.x != SIZE_MAX) e.x -= k;
            if (!found) {
              note_hi(run);
              st.top--;
              continue;
            }
            note_hi(q);
            r = e.r;
            r.pos = q;
            pc = ri.next;
            if (e.x == 0)
              st.top--;
            else
              e.r.pos = q;
            return ar_match;
          }
        }
        bool resumed = false;
        for (;;) {
          const CU* q = nullptr;
          if (ri.item.kind == single_item<CU>::kind_t::ref) {
            bool hit;
            q = match_ref(ri.item, p, hit);
            if (q == nullptr && hit && hit_end(sc.end)) return ar_partial;
            if (q == p) q = nullptr;
          } else if (p < sc.end) {
            q = e.sub != 0 ? utf::grapheme_cluster_end(p, sc.end, sc.utf) : step(ri.item, p, e.r);
            if (q != nullptr && open_at_end(ri.item, p, q) && hit_end(q)) return ar_partial;
            if (q != nullptr && ri.item.kind == single_item<CU>::kind_t::type &&
                ri.item.op == op_grapheme_cluster && !sc.check_invalid)
              e.sub = 1;
          } else if (hit_end(p)) {
            return ar_partial;
          }
          if (q == nullptr) break;
          note_hi(q);
          bool last = e.x != SIZE_MAX && --e.x == 0;
          if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
          if (!literal || q >= sc.end || *q == c || *q == oc) {
            r = e.r;
            r.mark = cur_mark_;
            r.pos = q;
            pc = ri.next;
            if (last)
              st.top--;
            else
              e.r.pos = q;
            resumed = true;
            break;
          }
          if (last) break;
          p = q;
        }
        if (resumed) return ar_match;
        st.top--;
        continue;
      }
      case ek_memo:
        memo_.record(e.num, e.x, static_cast<size_t>(hi - sc.start));
        st.top--;
        continue;
      case ek_assert_fail:
        if (e.pc == nullptr) {
          st.top--;
          continue;
        }
        r = e.r;
        r.mark = cur_mark_;
        pc = e.pc;
        st.top--;
        return ar_match;
      case ek_verb: {
        uint8_t v = e.sub;
        if (v == vk_then) {
          rc = then_cut(index);
          if (rc != ar_match) return rc;
          continue;
        }
        const CU* skip_at = e.r.pos;
        if (v == vk_skip_name) {
          const CU* name = e.pc;
          size_t len = name[-1];
          skip_at = nullptr;
          // A repeat can leave many marks on the chain, and a loop can fire
          // the verb again each time: every 16 marks passed count as a step.
          size_t walked = 0;
          for (size_t i = mark_top_; i != SIZE_MAX; i = st.base[i].x) {
            walked++;
            const entry<CU>& m = st.base[i];
            if (static_cast<size_t>(m.pc[-1]) == len &&
                std::memcmp(m.pc, name, len * sizeof(CU)) == 0) {
              skip_at = m.r.pos;
              break;
            }
          }
          match_count += walked >> 4;
          if (match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
          // (*SKIP:NAME) without a matching mark is ignored.
          if (skip_at == nullptr) {
            st.top--;
            continue;
          }
        }
        bool skips = v == vk_skip || v == vk_skip_name;
        size_t b = absorbing_assertion(e.r.frame);
        if (b == SIZE_MAX) {
          if (skips) skip_to = skip_at;
          return v == vk_commit ? ar_commit : skips ? ar_skip : ar_prune;
        }
        const CU* name = v == vk_skip_name ? nullptr : e.pc;
        rc = absorb(index, b, v == vk_commit ? vk_commit : skips ? vk_skip : vk_prune, skip_at);
        if (rc != ar_match) return rc;
        if (name != nullptr) cur_mark_ = name;
        continue;
      }
    }
  }
}

}  // namespace vorlo::match

#endif
