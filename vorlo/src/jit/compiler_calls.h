// The JIT compiler's subroutine calls, recursion and callouts; included
// once, by compiler.cc, after the compiler class.
//
// A call runs the code of the called group where that code stands: the
// same frame slots serve every activation. A call therefore saves the
// group's slots and the captures in a call entry, and the return (at the
// group's Ket, or an (*ACCEPT) inside it) pushes a return entry with the
// callee's slots and captures before giving the caller its own back:
//
//   call    [call_undo, previous call, return address, pos, group, site,
//            first slot and number of slots of the group (frame words),
//            captures (2 words per group from 1), the group's slots]
//   return  [ret_undo, its call entry, captures, the group's slots]
//
// Backtracking into the callee pops the return entry, which puts the
// callee's values back (and makes its call the innermost open one again);
// popping the call entry means the call failed, and the caller's slots come
// back. As in the interpreter, a call is not atomic, the captures after it
// are those from before it, and a call of a group at the position where
// its innermost open call started is an error (it would loop for ever).
//
// The site of a call describes the brackets open around it (a Close item
// inside a call looks for its group there, as the interpreter's frames
// lead it into the caller's).
//
// Callouts call the interpreter's own builder of the callout record with
// the captures of the frame (tests/scripts/callout_*.in, run with -jit).
#ifndef VORLO_JIT_COMPILER_CALLS_H
#define VORLO_JIT_COMPILER_CALLS_H

namespace vorlo::jit {

namespace {

// Words of a call entry before the captures, and of a return entry.
constexpr int32_t call_head_words = 8;
constexpr int32_t ret_head_words = 2;
// Fields of a call entry.
constexpr int32_t call_previous = 8;
constexpr int32_t call_return = 16;
constexpr int32_t call_pos = 24;
constexpr int32_t call_group = 32;
constexpr int32_t call_site = 40;
constexpr int32_t call_slot_first = 48;
constexpr int32_t call_slot_count = 56;
// A call site's description: a count, then per open bracket from the
// innermost out three words: site_capture (group, frame word of its start)
// or site_called (group, 0).
constexpr uint32_t site_capture = 0;
constexpr uint32_t site_called = 1;

// Where the capture group `group` open around a call started, for a Close
// item in the callee of `call` (the innermost open call): the interpreter
// looks for the group's frame from the call on outwards, through the calls
// its caller is inside. 0: the group is not open there. A slot of a caller
// is in the frame, unless a call made since saved it: then the first such
// call (the outermost open one from that caller on) holds it.
template <typename CU>
uintptr_t caller_group_start(run_state* run, uintptr_t group, const uintptr_t* call) {
  const auto* in = static_cast<const interpreter<CU>*>(run->helper_context);
  const auto* frame = reinterpret_cast<const uintptr_t*>(run->frame);
  const uintptr_t* const innermost = call;
  auto value_of = [&](uint32_t word) -> uintptr_t {
    const uintptr_t* saved = nullptr;
    for (const uintptr_t* c = innermost;;
         c = reinterpret_cast<const uintptr_t*>(c[call_previous / 8])) {
      const uintptr_t first = c[call_slot_first / 8], count = c[call_slot_count / 8];
      if (word >= first && word < first + count) saved = c;
      if (c == call) break;
    }
    if (saved == nullptr) return frame[word];
    return saved[call_head_words + 2 * (in->ncaps - 1) + (word - saved[call_slot_first / 8])];
  };
  for (;;) {
    const auto* site = reinterpret_cast<const uint32_t*>(call[call_site / 8]);
    const auto* outer = reinterpret_cast<const uintptr_t*>(call[call_previous / 8]);
    const uint32_t* e = site + 1;
    bool onwards = false;
    for (uint32_t i = 0; i < site[0] && !onwards; i++, e += 3) {
      if (e[0] == site_capture && e[1] == group) return value_of(e[2]);
      onwards = e[0] == site_called && outer != nullptr && outer[call_group / 8] == e[1];
    }
    if (!onwards) return 0;
    call = outer;
  }
}

// A callout item at pc: the captures of the frame go to the interpreter's
// capture vector, and its callout builder runs. 0 goes on, 1 fails here,
// a negative number ends the match with it.
template <typename CU>
int64_t callout_helper(run_state* run, const CU* pc) {
  auto* in = static_cast<interpreter<CU>*>(run->helper_context);
  const auto* frame = reinterpret_cast<const uintptr_t*>(run->frame);
  const CU* subject = in->sc.start;
  in->caps[0] = in->caps[1] = VORLO_UNSET;
  for (uint32_t g = 1; g < in->ncaps; g++) {
    const CU* s = reinterpret_cast<const CU*>(frame[2 * g]);
    const CU* e = reinterpret_cast<const CU*>(frame[2 * g + 1]);
    in->caps[2 * g] = s == nullptr ? VORLO_UNSET : static_cast<size_t>(s - subject);
    in->caps[2 * g + 1] = s == nullptr ? VORLO_UNSET : static_cast<size_t>(e - subject);
  }
  const bool backtracked = run->backtracked != 0;
  run->backtracked = 0;
  int rc = in->jit_callout(pc, static_cast<const CU*>(run->callout_pos),
                           static_cast<const CU*>(run->callout_mark),
                           static_cast<uint32_t>(run->callout_last_group), backtracked);
  return rc == 0 ? 0 : rc > 0 ? 1 : rc;
}

// Whether the alternative whose code starts at body may start at p, as
// the interpreter judges it when it passes over alternatives.
template <typename CU>
uintptr_t may_start_helper(interpreter<CU>* in, const CU* body, const CU* p) {
  return in->may_start_with(body, in->char_at(p)) ? 1 : 0;
}

template <typename CU>
bool compiler<CU>::note_call(const CU* p) {
  const CU* target = code_ + num(p + 1);
  const unsigned op = *target;
  const bool capture = op == op_capture || op == op_capture_maybe_empty ||
                       op == op_capture_possessive || op == op_capture_possessive_maybe_empty;
  if (!capture && target != code_) return false;
  uses_calls_ = true;
  if (target_of(target) != nullptr) return true;
  call_target t{};
  t.at = target;
  t.group = capture ? num(target + 1 + L) : 0;
  t.entry = m_.new_label();
  t.call_stub = m_.new_label();
  t.call_undo = m_.new_label();
  t.ret_stub = m_.new_label();
  t.ret_undo = m_.new_label();
  targets_.push_back(t);
  return true;
}

// Copies n words from src+src_disp to dst+dst_disp (dst and src not
// temporaries; every temporary is clobbered).
template <typename CU>
void compiler<CU>::copy_words(R dst, int32_t dst_disp, R src, int32_t src_disp, uint32_t n) {
  if (n <= 8) {
    for (uint32_t k = 0; k < n; k++) {
      m_.load(R::t0, src, src_disp + static_cast<int32_t>(8 * k));
      m_.store(dst, dst_disp + static_cast<int32_t>(8 * k), R::t0);
    }
    return;
  }
  label loop = m_.new_label();
  m_.move(R::t1, src);
  m_.add_imm(R::t1, src_disp);
  m_.move(R::t2, dst);
  m_.add_imm(R::t2, dst_disp);
  m_.move_imm(R::t3, n);
  m_.bind(loop);
  m_.load(R::t0, R::t1, 0);
  m_.store(R::t2, 0, R::t0);
  m_.add_imm(R::t1, 8);
  m_.add_imm(R::t2, 8);
  m_.add_imm(R::t3, -1);
  m_.compare_imm(R::t3, 0);
  m_.jump_if(C::ne, loop);
}

// A call of t at pos. The innermost open call of the same group must not
// have started here; the call counts a step of the match limit.
template <typename CU>
void compiler<CU>::emit_call(const call_target& t) {
  label walk = m_.new_label(), next = m_.new_label(), clear = m_.new_label();
  label back = m_.new_label();
  m_.load(R::t0, R::frame, slot_call_);
  m_.bind(walk);
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, clear);
  m_.load(R::t1, R::t0, call_group);
  m_.compare_imm(R::t1, static_cast<int32_t>(t.group));
  m_.jump_if(C::ne, next);
  m_.compare_mem(R::pos, R::t0, call_pos);
  m_.jump_if(C::eq, recurse_loop_);
  m_.jump(clear);
  m_.bind(next);
  m_.load(R::t0, R::t0, call_previous);
  m_.jump(walk);
  m_.bind(clear);
  m_.compare_imm(R::steps, 0);
  m_.jump_if(C::eq, limit_);
  m_.add_imm(R::steps, -1);
  std::vector<uint32_t> site{0};
  for (size_t k = open_.size(); k-- > 0;) {
    if (open_[k].group != 0) {
      site.insert(site.end(),
                  {site_capture, open_[k].group, static_cast<uint32_t>(open_[k].start_slot / 8)});
      site[0]++;
    }
    if (const call_target* c = target_of(open_[k].at)) {
      site.insert(site.end(), {site_called, c->group, 0});
      site[0]++;
    }
  }
  m_.address_of(R::t1, back);
  m_.address_of(R::t2, data_label(site.data(), site.size() * sizeof(uint32_t)));
  m_.jump(t.call_stub);
  m_.bind(back);
}

// At the end of t's code: when the innermost open call is of t, it
// returns (t0 is then its call entry), or goes to `to`.
template <typename CU>
void compiler<CU>::emit_return_check(const call_target& t, label to) {
  label no = m_.new_label();
  m_.load(R::t0, R::frame, slot_call_);
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, no);
  m_.load(R::t1, R::t0, call_group);
  m_.compare_imm(R::t1, static_cast<int32_t>(t.group));
  m_.jump_if(C::ne, no);
  m_.jump(to != 0 ? to : t.ret_stub);
  m_.bind(no);
}

// A Close item of group n (before an (*ACCEPT)): the group is set when it
// is open around the item, looking outwards as the interpreter does, into
// the caller when the item runs inside a call.
template <typename CU>
void compiler<CU>::emit_close(uint32_t n) {
  label in_caller = 0;
  for (size_t k = open_.size(); k-- > 0;) {
    if (open_[k].group == n && n != 0) {
      set_capture(n, open_[k].start_slot);
      break;
    }
    if (const call_target* t = target_of(open_[k].at)) {
      if (in_caller == 0) in_caller = m_.new_label();
      emit_return_check(*t, in_caller);
    }
  }
  if (in_caller == 0 || n >= ncaps_) return;
  label done = m_.new_label();
  m_.jump(done);
  m_.bind(in_caller);
  m_.store(R::run, run_frame, R::frame);
  m_.move(R::arg0, R::run);
  m_.move_imm(R::arg1, n);
  m_.move(R::arg2, R::t0);
  m_.call_helper(reinterpret_cast<const void*>(&caller_group_start<CU>));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, done);
  m_.move(R::arg2, R::t0);
  m_.load(R::t1, R::frame, cap_disp(n, 0));
  m_.load(R::t2, R::frame, cap_disp(n, 1));
  push_capture_undo(n);
  m_.store(R::frame, cap_disp(n, 0), R::arg2);
  m_.store(R::frame, cap_disp(n, 1), R::pos);
  if (uses_callouts_) {
    m_.move_imm(R::t0, n);
    m_.store(R::frame, slot_last_group_, R::t0);
  }
  m_.bind(done);
}

// To `no` unless a call is open and (unless any) its group is `group`.
template <typename CU>
void compiler<CU>::emit_in_call_test(uint32_t group, bool any, label no) {
  m_.load(R::t0, R::frame, slot_call_);
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, no);
  if (any) return;
  m_.load(R::t1, R::t0, call_group);
  m_.compare_imm(R::t1, static_cast<int32_t>(group));
  m_.jump_if(C::ne, no);
}

// The stubs and undo routines of every called group.
template <typename CU>
void compiler<CU>::emit_call_tails() {
  const uint32_t cap_words = 2 * (ncaps_ - 1);
  const int32_t caps_at = cap_disp(1, 0);
  for (const call_target& t : targets_) {
    const uint32_t slots = t.slot_end - t.slot_first;
    const int32_t slots_at = slot_disp(t.slot_first);
    const int32_t call_bytes = 8 * (call_head_words + static_cast<int32_t>(cap_words + slots));
    const int32_t ret_bytes = 8 * (ret_head_words + static_cast<int32_t>(cap_words + slots));
    const int32_t call_caps = 8 * call_head_words;
    const int32_t call_slots = call_caps + static_cast<int32_t>(8 * cap_words);
    const int32_t ret_caps = 8 * ret_head_words;
    const int32_t ret_slots = ret_caps + static_cast<int32_t>(8 * cap_words);

    // Popped without resuming (drop_helper), the entries restore what
    // their undo routines below do: word 1 of both is the innermost open
    // call once they are gone.
    static_assert(call_previous == 8);
    if (walk_) {
      const auto counts = [&](int32_t head) {
        return uint64_t{slots} | uint64_t{cap_words} << 24 | uint64_t(head) << 48;
      };
      note_resume(t.call_undo, walk_word(wk_call, 0, slots_at, slot_call_));
      note_resume(t.ret_undo, walk_word(wk_return, 0, slots_at, slot_call_));
      if (resume_counts_.size() <= std::max(t.call_undo, t.ret_undo))
        resume_counts_.resize(std::max(t.call_undo, t.ret_undo) + 1, 0);
      resume_counts_[t.call_undo] = counts(call_head_words);
      resume_counts_[t.ret_undo] = counts(ret_head_words);
    }

    // The call (t1: the return address, t2: the site).
    m_.bind(t.call_stub);
    m_.move(R::t3, R::bt);
    m_.add_imm(R::t3, -call_bytes);
    m_.compare_mem(R::t3, R::run, run_stack_limit);
    m_.jump_if(C::below, overflow_);
    m_.move(R::bt, R::t3);
    m_.store(R::bt, call_return, R::t1);
    m_.store(R::bt, call_site, R::t2);
    m_.store(R::bt, call_pos, R::pos);
    m_.store_imm(R::bt, call_group, static_cast<int32_t>(t.group));
    m_.store_imm(R::bt, call_slot_first, static_cast<int32_t>(2 * ncaps_ + t.slot_first));
    m_.store_imm(R::bt, call_slot_count, static_cast<int32_t>(slots));
    m_.load(R::t0, R::frame, slot_call_);
    m_.store(R::bt, call_previous, R::t0);
    copy_words(R::bt, call_caps, R::frame, caps_at, cap_words);
    copy_words(R::bt, call_slots, R::frame, slots_at, slots);
    m_.address_of(R::t0, t.call_undo);
    m_.store(R::bt, 0, R::t0);
    m_.store(R::frame, slot_call_, R::bt);
    m_.jump(t.entry);

    // The call failed: the caller's slots and open call come back (its
    // captures already have, from the entries above).
    bind(t.call_undo);
    m_.load(R::t0, R::bt, call_previous);
    m_.store(R::frame, slot_call_, R::t0);
    copy_words(R::frame, slots_at, R::bt, call_slots, slots);
    m_.add_imm(R::bt, call_bytes);
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);

    // The return (t0: the call entry).
    m_.bind(t.ret_stub);
    m_.move(R::arg2, R::t0);
    m_.move(R::t3, R::bt);
    m_.add_imm(R::t3, -ret_bytes);
    m_.compare_mem(R::t3, R::run, run_stack_limit);
    m_.jump_if(C::below, overflow_);
    m_.move(R::bt, R::t3);
    m_.store(R::bt, 8, R::arg2);
    copy_words(R::bt, ret_caps, R::frame, caps_at, cap_words);
    copy_words(R::bt, ret_slots, R::frame, slots_at, slots);
    copy_words(R::frame, caps_at, R::arg2, call_caps, cap_words);
    copy_words(R::frame, slots_at, R::arg2, call_slots, slots);
    m_.load(R::t0, R::arg2, call_previous);
    m_.store(R::frame, slot_call_, R::t0);
    m_.address_of(R::t0, t.ret_undo);
    m_.store(R::bt, 0, R::t0);
    m_.load(R::t0, R::arg2, call_return);
    m_.jump_to_reg(R::t0);

    // Backtracking into the callee.
    bind(t.ret_undo);
    m_.load(R::arg2, R::bt, 8);
    m_.store(R::frame, slot_call_, R::arg2);
    copy_words(R::frame, caps_at, R::bt, ret_caps, cap_words);
    copy_words(R::frame, slots_at, R::bt, ret_slots, slots);
    m_.add_imm(R::bt, ret_bytes);
    m_.load(R::t0, R::bt, 0);
    m_.jump_to_reg(R::t0);
  }
}

// A callout item at p, with the position, the current mark, the group
// closed last and the frame's captures.
template <typename CU>
void compiler<CU>::emit_callout(const CU* p) {
  label go_on = m_.new_label();
  m_.store(R::run, run_callout_pos, R::pos);
  if (uses_mark_) {
    m_.load(R::t0, R::frame, slot_mark_);
    m_.store(R::run, run_callout_mark, R::t0);
  } else {
    m_.store_imm(R::run, run_callout_mark, 0);
  }
  m_.load(R::t0, R::frame, slot_last_group_);
  m_.store(R::run, run_callout_last_group, R::t0);
  m_.store(R::run, run_frame, R::frame);
  m_.move(R::arg0, R::run);
  m_.move_imm(R::arg1, reinterpret_cast<uintptr_t>(p));
  m_.call_helper(reinterpret_cast<const void*>(&callout_helper<CU>));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, go_on);
  m_.compare_imm(R::t0, 1);
  m_.jump_if(C::eq, backtrack_);
  m_.jump(exit_);
  m_.bind(go_on);
}

// With callouts, an alternative (not the last) whose first literal cannot
// match here is passed over without being tried, as the interpreter does:
// the callout record shows whether matching backtracked.
template <typename CU>
void compiler<CU>::emit_alternative_check(const CU* body, label next) {
  if (!uses_callouts_) return;
  uint32_t c;
  bool caseless;
  if (!in_.first_literal(body, c, caseless)) return;
  m_.load(R::arg0, R::run, run_helper);
  m_.move_imm(R::arg1, reinterpret_cast<uintptr_t>(body));
  m_.move(R::arg2, R::pos);
  m_.call_helper(reinterpret_cast<const void*>(&may_start_helper<CU>));
  m_.compare_imm(R::t0, 0);
  m_.jump_if(C::eq, next);
}

}  // namespace

}  // namespace vorlo::jit

#endif
