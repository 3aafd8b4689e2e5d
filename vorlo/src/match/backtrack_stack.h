// The backtracking matcher's one explicit stack.
//
// The matcher never recurses on the C++ stack. Everything it must remember
// to undo or retry lives in entries of this stack, which grows on the heap
// through the match data's allocator and is charged against the heap limit:
//
//   frame      an open (or closed, but still backtrackable) bracket: where the
//              bracket's code starts, where the current iteration started,
//              the enclosing frame, the cut base for atomic endings
//   recursion  a subroutine call: the return point; followed by `snapshot`
//              entries holding the capture values from before the call
//   undo       the old value of one capture pair, restored when popped
//   mark_seen  a (*MARK) passed on the current path: restores the mark
//              before it when popped, and is what (*SKIP:name) looks for
//   choices    resume, alt, star, lazy, assert_fail, verb: points at which
//              backtracking resumes forward matching
//   memo       a state of the failure memo: popped means it failed
//
// Scalar state (position, current frame, \K start) is saved in every
// choice, so only captures need undo entries; the mark follows the
// mark_seen entries instead. Cutting (atomic groups, assertions, possessive
// brackets) compacts the stack above a base, keeping only the undo entries,
// so that later backtracking still restores the captures from before the
// cut region.
#ifndef VORLO_MATCH_BACKTRACK_STACK_H
#define VORLO_MATCH_BACKTRACK_STACK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo::match {

enum entry_kind : uint8_t {
  ek_frame,
  ek_recursion,
  ek_snapshot,
  ek_undo,
  ek_mark_seen,
  ek_resume,       // continue at pc with the saved registers
  ek_alt,          // try the alternative whose Alt item is at pc; num = its frame
  ek_star,         // greedy single-item repeat: give back one item and go on at pc
  ek_lazy,         // lazy single-item repeat: take one more item and go on
  ek_assert_fail,  // an assertion's body failed: continue at pc, or fail on if null
  ek_verb,         // a backtracking verb was passed
  ek_memo,         // a failure-memo state (failure_memo.h): num = key, x = position
};

// Registers saved by every choice.
template <typename CU>
struct registers {
  const CU* pos;
  const CU* mark;  // current mark name (length in the unit before), or null
  const CU* keep;  // start of the reported match (moved by \K)
  int32_t frame;   // index of the innermost open frame, -1 at top level
  uint32_t last_group;
};

template <typename CU>
struct entry {
  uint8_t kind;
  uint8_t sub;   // frame flags, verb kind, repeat step kind
  uint32_t num;  // capture number, frame index, pair index
  const CU* pc;
  registers<CU> r;
  size_t x;
  size_t y;
};

// A stack of entries in one growable block; the block is kept in the match
// data between matches.
template <typename CU>
struct backtrack_stack {
  entry<CU>* base = nullptr;
  size_t top = 0;
  size_t capacity = 0;
  size_t byte_limit = 0;  // heap limit in bytes
  memory_control mem{};
  bool limit_hit = false;  // the last failed grow was refused by the heap limit

  // Doubles the block, up to the heap limit; false when refused.
  bool grow() {
    size_t bytes = capacity * sizeof(entry<CU>);
    size_t want = bytes == 0 ? 64 * sizeof(entry<CU>) : bytes > SIZE_MAX / 2 ? SIZE_MAX : bytes * 2;
    if (want > byte_limit) want = byte_limit / sizeof(entry<CU>) * sizeof(entry<CU>);
    if (want <= bytes) {
      limit_hit = true;
      return false;
    }
    void* block = allocate(mem, want);
    if (block == nullptr) {
      limit_hit = false;
      return false;
    }
    if (top > 0) std::memcpy(block, base, top * sizeof(entry<CU>));
    release(mem, base);
    base = static_cast<entry<CU>*>(block);
    capacity = want / sizeof(entry<CU>);
    return true;
  }

  entry<CU>* push() {
    if (top == capacity && !grow()) return nullptr;
    return &base[top++];
  }
};

}  // namespace vorlo::match

#endif
