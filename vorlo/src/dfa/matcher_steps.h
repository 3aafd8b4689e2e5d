// The DFA matcher's steps: what each item of the code does to a thread
// (handle, consume, assertion), the scan of one run over the subject
// (advance), and the engine over the stack of nested runs (open_run,
// execute).
//
// Included once, by dfa_match.cc.
#ifndef VORLO_DFA_MATCHER_STEPS_H
#define VORLO_DFA_MATCHER_STEPS_H

#include "dfa/matcher.h"

namespace vorlo::dfa {

// Whether the assertion bracket at a holds at the run's position (its body
// matching, before negation). sr_nested when a nested run must answer first.
template <typename CU>
int matcher<CU>::assertion(run<CU>& r, const thread& t, const CU* a, bool& holds) {
  (void)t;
  // One call settles at most one nested question. When an answer is still to come, the thread is
  // put back and this code runs again from its top, now finding that answer under the same key.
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
    // Example: with a fixed length of 2 at offset 5, q goes back to offset 3, and the nested run
    // must start there and end exactly at 5. In UTF mode the steps are whole characters, so q can
    // lie more than 2 units back.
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
      // An alternative that would begin before the subject cannot match and is passed over without
      // a run; a shorter one after it still can.
      if (room) {
        // The key is the length item of this alternative, not the assertion, so each alternative
        // has its own answer. On the next pass, alternatives already answered with no ends are
        // stepped over and the first open one is asked.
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

// t.count is the number of items the repeat at pc has already taken. The step either leaves the
// repeat at the current position, through add_now, or takes one more item and waits for its end,
// through add_next. Greedy and lazy repeats are treated alike, as both ways are followed.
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
    const CU* e = t.count < rp.max && p < end ? rd.step(rp.item, p) : nullptr;
    // No further item can be taken here. A thread below the minimum dies; any other leaves the
    // repeat at this position. Running out of subject is noted as a partial match only if the
    // maximum still allowed another item.
    if (e == nullptr) {
      if (p >= end && t.count < rp.max && !note_partial(r, t)) return memory_error();
      if (t.count < rp.min) return sr_ok;
      return add_now(r, rp.next, 0, t.start) ? sr_ok : memory_error();
    }
    // With no maximum, counts beyond the minimum behave alike, so they are held at the minimum:
    // for {2,} the count goes 0, 1, 2, 2 and so on. Without this each iteration would make a new
    // state, and seen_next could not merge them.
    uint32_t c = t.count + 1;
    if (rp.max == unbounded && c > rp.min) c = rp.min;
    if (rd.open_at_end(rp.item, p, e) && !note_partial(r, thread{t.pc, c, 0, t.start}))
      return memory_error();
    // The wait is the number of positions to sit out after the next one. An item of 3 units gives
    // wait 2: the thread is carried over with 2, 1 and 0, and acts at p + 3.
    return add_next(r, pc, c, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok : memory_error();
  }
  // Leaving comes before the tests for the maximum and for the end of the subject, so a repeat
  // that has enough items can still be left when it can take no more.
  if (t.count >= rp.min && !add_now(r, rp.next, 0, t.start)) return memory_error();
  if (t.count >= rp.max) return sr_ok;
  if (p >= end) return note_partial(r, t) ? sr_ok : memory_error();
  const CU* e = rd.step(rp.item, p);
  if (e == nullptr) return sr_ok;
  uint32_t c = t.count + 1;
  if (rp.max == unbounded && c > rp.min) c = rp.min;
  // The thread goes straight to the following item. Coming back here with count 1 would only spend
  // another step on leaving.
  if (rp.min == 1 && rp.max == 1) {
    // A single item: its state after it is the next item's.
    if (rd.open_at_end(rp.item, p, e) && !note_partial(r, thread{off(rp.next), 0, 0, t.start}))
      return memory_error();
    return add_next(r, rp.next, 0, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok
                                                                              : memory_error();
  }
  if (rd.open_at_end(rp.item, p, e) && !note_partial(r, thread{t.pc, c, 0, t.start}))
    return memory_error();
  return add_next(r, pc, c, static_cast<uint32_t>(e - p - 1), t.start) ? sr_ok : memory_error();
}

// The alternatives of the bracket at pc, pushed last to first, so that they
// (and their callouts) are taken in their order. Kept out of handle(), whose
// frame would otherwise carry the array.
template <typename CU>
[[gnu::noinline]] int matcher<CU>::enter_alternatives(run<CU>& r, const thread& t, const CU* pc) {
  if (*(pc + num(pc + 1)) != op_alt)
    return add_now(r, body_of(pc), 0, t.start) ? sr_ok : memory_error();
  // Example with 66 alternatives: the 65th and 66th are pushed during the walk, then the 64th down
  // to the 1st. They are taken as 1 to 64, then 66, then 65.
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

// Takes one thread through one item at the current position. A thread that fails is just not added
// again, which is also sr_ok; negative results end the whole match. An item that asks for a nested
// run is handled again from its start once the answer is in, so it must change nothing before it
// asks.
template <typename CU>
int matcher<CU>::handle(run<CU>& r, const thread& t) {
  const CU* pc = code + t.pc;
  const CU* p = r.pos;
  const CU* const end = rd.sc.end;
  const subject_chars<CU>& sc = rd.sc;
  unsigned op = *pc;
  // A nested run ends where an alternative of its root ends, at the next op_alt or at the ket.
  // This must be tested before the switch, which would carry the thread past the bracket or, at a
  // repeating ket, round it again.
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
      // The end of one alternative is reached, so the others are jumped over. The thread goes to
      // the ket, not past it, because the ket decides about repeating.
      return now(find_ket(bracket_of(pc)));

    case op_ket:
    case op_ket_possessive:
      return now(pc + 1 + L);
    // The choice taken first by the backtracking matcher is pushed last.
    case op_ket_greedy:
      // An iteration that matched nothing comes back to the bracket at the same position. That
      // state is already in seen_now, so add_now drops it and the loop ends.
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
      // Count 0 means that no iteration has matched yet, and then the item fails. Example:
      // (?:ab)++ on "ababx" asks at 0 and gets end 2, asks at 2 and gets 4, asks at 4 and gets
      // none, and so leaves at 4 with count 1.
      if (an->count == 0) return t.count == 0 ? sr_ok : now(after_bracket(pc));
      const CU* e = r.answer_ends[an->first + an->count - 1];
      // An empty iteration would repeat itself at this position for ever, so it ends the repeat.
      if (e == p) return now(after_bracket(pc));
      return continue_at(r, pc, 1, t.start, e) ? sr_ok : memory_error();
    }

    case op_atomic: {
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_longest, pc, nullptr, p, nullptr, pc);
      if (an->count == 0) return sr_ok;
      const CU* e = r.answer_ends[an->first + an->count - 1];
      // Goes on at the ket rather than after it, so that a repeating ket can still start another
      // round.
      return continue_at(r, find_ket(pc), 0, t.start, e) ? sr_ok : memory_error();
    }

    case op_script_run: {
      const answer* an = find_answer(r, pc);
      if (an == nullptr) return ask(rk_ends, pc, nullptr, p, nullptr, pc);
      const CU* ket = find_ket(pc);
      // The nested run gives all its ends, and each is checked on its own: a longer text can fail
      // the script test where a shorter one passes.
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
      // One thread becomes one for each end of the group. Ends at p + 1 and p + 3 give threads
      // with waits 0 and 2; an end at p itself goes on at once.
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
      // Without a second alternative, first_alt is already the ket, so a false condition goes
      // there and the group matches empty.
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
          // The count is part of what seen_now compares, so this state is not taken for a
          // duplicate of the one with count 0.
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
          // A condition is never a dead end: where a plain assertion would drop the thread, this
          // one sends it to the other branch.
          return now(holds != negative ? find_ket(c) + 1 + L : no);
        }
        default:
          return VORLO_ERROR_DFA_UCOND;
      }
    }

    case op_callout:
    case op_callout_string: {
      int rc = callout(pc, r, t);
      // A negative callout result ends the whole match with that value, a positive one drops only
      // this thread, and zero lets it go on.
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
      // A newline at the very end opens no new line: in "a\n" the item holds at offset 0 but not
      // at offset 2.
      return p < end && sc.newline_before(p) ? now(pc + 1) : sr_ok;
    case op_end_of_subject:
      if (p < end) return sr_ok;
      // The item holds here, yet more subject could change that, so the thread is noted for a
      // partial match before it goes on.
      if (!note_partial(r, t)) return memory_error();
      return now(pc + 1);
    case op_dollar:
    case op_end_before_newline:
      if (op == op_dollar && (options & VORLO_NOTEOL)) return sr_ok;
      if (p < end) {
        int n = sc.newline_at(p);
        // Only a newline that ends the subject counts: in "ab\n" offset 2 passes, as 2 + 1 is 3,
        // but in "ab\n\n" it does not, as the end is 4.
        return n != 0 && p + n == end ? now(pc + 1) : sr_ok;
      }
      if (!note_partial(r, t)) return memory_error();
      return now(pc + 1);
    case op_dollar_multiline:
      // Tested before VORLO_NOTEOL, which here forbids only the very end; lines inside the subject
      // still end as usual.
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
  // Each round does the first thing still open at this position: a stacked thread, then the next
  // thread of cur, then a new start, then the step onward. Draining the stack between threads and
  // adding the new start last lets earlier starts claim a state first, so a later start reaching
  // the same state is the one dropped.
  for (;;) {
    while (r.stack.size > 0) {
      // This must be a copy: the first push made by handle() reuses the slot just freed.
      thread t = r.stack[--r.stack.size];
      if (r.kind == rk_top && best_start != none &&
          (t.start > best_start || (shortest && t.start == best_start && ends_total > 0)))
        continue;
      int rc = handle(r, t);
      // Pushed directly, since add_now would refuse a state already in seen_now. The asking thread
      // must stay on top of the stack, where execute() looks for it.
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
      // Once some start has matched, later starts cannot win, so no more are begun. Threads of
      // earlier starts run on and can still replace it.
      if (best_start == none && start_allowed(r.pos)) {
        if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
        if (!add_now(r, code, 0, static_cast<size_t>(r.pos - rd.sc.start))) return memory_error();
        continue;
      }
    }
    // The position is done: step to the next one.
    bool more_starts =
        r.kind == rk_top && best_start == none && !restarting && !anchored && r.pos < last_start;
    // The position equal to the end is scanned too, so a subject of 3 units has positions 0 to 3.
    // Items that match empty get their turn there.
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
      // One less than the start found, because the step below adds one.
      r.pos = q - 1;
    }
    std::swap(r.cur, r.next);
    r.next.size = 0;
    r.seed = 0;
    r.started_here = false;
    // Answers hold only for the position they were asked at. Kept longer, they would be found by
    // key and taken for the new position.
    r.answers.size = r.answer_ends.size = 0;
    r.seen_now.next_generation();
    r.seen_next.next_generation();
    r.pos++;
  }
}

// Puts a nested run on top of the stack without scanning anything; execute() does that in its next
// round. Enlarging runs_ may move the runs, so a reference to a run must not be used after this
// call.
template <typename CU>
int matcher<CU>::open_run(const request<CU>& q, size_t match_start) {
  size_t recursions = 0;
  if (q.kind == rk_recurse)
    for (size_t i = 1; i < depth_; i++) {
      const run<CU>& a = runs_[i];
      if (a.kind != rk_recurse) continue;
      recursions++;
      // The same group called at the same position while still open there would call itself for
      // ever. The loop looks through the whole stack, so other nested runs in between do not hide
      // it.
      if (a.root == q.root && a.begin == q.at) return VORLO_ERROR_DFA_RECURSE;
    }
  if (recursions >= max_recursion_runs) return VORLO_ERROR_DFA_RECURSE;
  if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
  // depth_ counts the top run as well, so a limit of 2 allows two nested runs above it and refuses
  // the third.
  if (depth_ > depth_limit) return VORLO_ERROR_DEPTHLIMIT;
  // Finished runs stay in runs_ above depth_ and are reset for reuse, keeping their buffers. Only
  // a slot never used before needs constructing.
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
    // Threads go into cur, not onto the stack, so advance() takes them in pattern order and
    // records each in seen_now.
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
  // While restarting, start_allowed() refuses all new starts, so these threads are the only ones
  // the scan has.
  for (size_t i = 0; i < restart_seeds.size; i++)
    if (!t0.cur.push(mem, restart_seeds[i])) return memory_error();
  for (;;) {
    // Fetched anew each round, as the top of the stack changes and the runs may have moved.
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
          // A remembered answer still counts against the match limit, just as opening the run
          // would.
          if (++match_count > match_limit) return VORLO_ERROR_MATCHLIMIT;
          // The key comes from the present request, not from the table: two items can ask the same
          // question, such as two calls of one group at one position, and each looks for its own
          // key.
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
    if (child.hit_end && !note_nested_partial(parent, parent.stack.back())) return memory_error();
    // The table does not record hit_end, so a remembered answer could not report a partial match;
    // memo_on() is therefore false in partial matching.
    if (memo_on() && child.ends.size <= memo_max_ends) {
      // Rebuilt with the run's starting position, since pos has moved on, so that a later
      // identical request finds the same slot. Whatever that slot held before is overwritten.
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
    // An answer with no ends is stored too. Without it the parent's thread would find nothing
    // under its key and ask again without end.
    answer an{child.key, static_cast<uint32_t>(parent.answer_ends.size),
              static_cast<uint32_t>(child.ends.size)};
    for (size_t i = 0; i < child.ends.size; i++)
      if (!parent.answer_ends.push(mem, child.ends[i])) return memory_error();
    if (!parent.answers.push(mem, an)) return memory_error();
    // Dropped only after its ends are copied. The next round resumes the parent, whose waiting
    // thread now finds its answer.
    depth_--;
  }
}

}  // namespace vorlo::dfa

#endif
