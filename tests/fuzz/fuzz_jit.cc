// Fuzz target: the JIT against the backtracking interpreter. A pattern is
// compiled, JIT-compiled for every mode, and matched over a subject by both
// matchers in the mode the input picks, with a small random JIT stack and
// match limit for the JIT. A JIT-stack-limit or match-limit result is run
// again with a large stack and the interpreter's limit before it counts; a
// limit the interpreter reaches gives no verdict.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: pattern and
//               subject are raw little-endian code units, else one byte per
//               unit
//   bytes 1-4   compile options (bits the API defines)
//   byte 5      match options: bit 0 notbol, 1 noteol, 2 notempty,
//               3 notempty_atstart, 4 anchored, 5 endanchored, 6 partial_soft,
//               7 partial_hard
//   byte 6      start offset (modulo the subject length + 1)
//   byte 7      JIT stack in KiB (0: the default stack)
//   byte 8      the JIT's match limit, in hundreds of steps (0: the default)
//   byte        pattern length in code units, then the pattern
//   the rest    the subject
//
// Invariants: when both matchers answer, they give the same result code,
// the same offset vector (the pairs the result covers; for a partial match
// the first pair), the same mark, the same start character and the same
// callouts (every field of each record). The callout function fails at
// callout 1 and abandons the match at callout 2 (the first time each is
// reached at an odd position), and lets the others go on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr uint32_t interpreter_limit = 20000;
constexpr uint32_t interpreter_depth = 1000;
constexpr uint32_t interpreter_heap_kib = 2048;
constexpr size_t large_stack = 8 * 1024 * 1024;

bool limit_result(int rc) {
  return rc == VORLO_ERROR_MATCHLIMIT || rc == VORLO_ERROR_JIT_STACKLIMIT ||
         rc == VORLO_ERROR_DEPTHLIMIT || rc == VORLO_ERROR_HEAPLIMIT;
}

template <int W>
struct answer {
  int rc = 0;
  std::vector<size_t> ovector;
  const typename lib<W>::code_unit* mark = nullptr;
  size_t startchar = 0;
};

// One callout record as the callout function saw it.
struct callout_seen {
  uint32_t number, group_limit, last_group, flags;
  size_t pattern_offset, item_length, string_offset, string_length, position, match_start;
  const void* mark;
  std::vector<size_t> offsets;
  bool operator==(const callout_seen&) const = default;
};

// The records of one match call, up to a bound (a long trace is cut the
// same way in both runs).
struct callout_trace {
  static constexpr size_t most = 4096;
  std::vector<callout_seen> seen;
  size_t calls = 0;
};

template <int W>
int record_callout(typename lib<W>::callout_block* b, void* data) {
  auto* t = static_cast<callout_trace*>(data);
  t->calls++;
  if (t->seen.size() < callout_trace::most) {
    callout_seen c{b->cb_number,        b->cb_group_limit,    b->cb_last_group,
                   b->cb_flags,         b->cb_pattern_offset, b->cb_item_length,
                   b->cb_string_offset, b->cb_string_length,  b->cb_position,
                   b->cb_match_start,   b->cb_mark,           {}};
    c.offsets.assign(b->cb_offsets + 2, b->cb_offsets + 2 * b->cb_group_limit);
    t->seen.push_back(std::move(c));
  }
  if ((b->cb_position & 1) == 0) return 0;
  if (b->cb_number == 1) return 1;
  if (b->cb_number == 2) return VORLO_ERROR_CALLOUT;
  return 0;
}

// The JIT stack the match context hands over (its data).
template <int W>
typename lib<W>::jit_stack* stack_of(void* data) {
  return static_cast<typename lib<W>::jit_stack*>(data);
}

template <int W>
answer<W> take_answer(int rc, typename lib<W>::match_data* md) {
  using L = lib<W>;
  answer<W> a;
  a.rc = rc;
  if (rc >= 0 || rc == VORLO_ERROR_PARTIAL) {
    uint32_t pairs = L::get_ovector_count(md);
    uint32_t used = rc == VORLO_ERROR_PARTIAL ? 1 : rc == 0 ? pairs : std::min<uint32_t>(rc, pairs);
    size_t* ov = L::get_ovector_pointer(md);
    a.ovector.assign(ov, ov + 2 * used);
    a.startchar = L::get_startchar(md);
  }
  if (rc >= 0 || rc == VORLO_ERROR_PARTIAL || rc == VORLO_ERROR_NOMATCH) a.mark = L::get_mark(md);
  return a;
}

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  const bool raw = (mode & 4) != 0;
  const uint32_t compile_options = in.u32() & all_compile_options & ~VORLO_NO_UTF_CHECK;
  const uint8_t m = in.byte();
  uint32_t match_options = 0;
  static const uint32_t bits[] = {VORLO_NOTBOL,           VORLO_NOTEOL,      VORLO_NOTEMPTY,
                                  VORLO_NOTEMPTY_ATSTART, VORLO_ANCHORED,    VORLO_ENDANCHORED,
                                  VORLO_PARTIAL_SOFT,     VORLO_PARTIAL_HARD};
  for (int i = 0; i < 8; i++)
    if (m & (1u << i)) match_options |= bits[i];
  const uint8_t start_byte = in.byte();
  const uint8_t stack_kib = in.byte();
  const uint8_t limit_hundreds = in.byte();
  std::vector<CU> pattern = take_units<CU>(in, in.byte(), raw);
  std::vector<CU> subject =
      take_units<CU>(in, raw ? in.rest_size() / sizeof(CU) : in.rest_size(), raw);
  const size_t start = start_byte % (subject.size() + 1);

  int error = 0;
  size_t offset = 0;
  typename L::code* code =
      L::compile(pattern.data(), pattern.size(), compile_options, &error, &offset, nullptr);
  if (code == nullptr) return;
  L::jit_compile(code, VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD);
  typename L::match_data* md = L::match_data_create_from_pattern(code, nullptr);
  typename L::match_context* mc = L::match_context_create(nullptr);
  if (md == nullptr || mc == nullptr) {
    L::match_data_free(md);
    L::match_context_free(mc);
    L::code_free(code);
    return;
  }
  L::set_match_limit(mc, interpreter_limit);
  L::set_depth_limit(mc, interpreter_depth);
  L::set_heap_limit(mc, interpreter_heap_kib);
  const CU* s = subject.data();
  callout_trace interpreted_trace, jit_trace;
  L::set_callout(mc, record_callout<W>, &interpreted_trace);
  int rc = L::match(code, s, subject.size(), start, match_options | VORLO_NO_JIT, md, mc);
  answer<W> interpreted = take_answer<W>(rc, md);
  L::set_callout(mc, record_callout<W>, &jit_trace);

  typename L::jit_stack* stack =
      stack_kib != 0 ? L::jit_stack_create(1, stack_kib * size_t{1024}, nullptr) : nullptr;
  L::jit_stack_assign(mc, stack_of<W>, stack);
  if (limit_hundreds != 0) L::set_match_limit(mc, limit_hundreds * 100u);
  int jit_rc = L::jit_match(code, s, subject.size(), start, match_options, md, mc);
  if (limit_result(jit_rc)) {
    // Again with room to spare.
    L::jit_stack_free(stack);
    stack = L::jit_stack_create(1, large_stack, nullptr);
    L::jit_stack_assign(mc, stack_of<W>, stack);
    L::set_match_limit(mc, interpreter_limit * 10);
    jit_trace = callout_trace{};
    jit_rc = L::jit_match(code, s, subject.size(), start, match_options, md, mc);
  }
  if (jit_rc != VORLO_ERROR_JIT_BADOPTION) {
    answer<W> jitted = take_answer<W>(jit_rc, md);
    if (!limit_result(rc) && !limit_result(jit_rc)) {
      FUZZ_CHECK(jitted.rc == interpreted.rc);
      FUZZ_CHECK(jitted.ovector == interpreted.ovector);
      FUZZ_CHECK(jitted.mark == interpreted.mark);
      FUZZ_CHECK(jitted.startchar == interpreted.startchar);
      FUZZ_CHECK(jit_trace.calls == interpreted_trace.calls);
      FUZZ_CHECK(jit_trace.seen == interpreted_trace.seen);
    }
    // vorlo_match takes the JIT code too, unless told not to.
    L::set_match_limit(mc, interpreter_limit * 10);
    int via_match = L::match(code, s, subject.size(), start, match_options, md, mc);
    if (!limit_result(via_match) && !limit_result(jit_rc)) FUZZ_CHECK(via_match == jit_rc);
  }
  L::jit_stack_free(stack);
  L::match_context_free(mc);
  L::match_data_free(md);
  L::code_free(code);
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  with_width(width_of_mode(mode), [&]<int W>() { fuzz_one<W>(in, mode); });
  return 0;
}
