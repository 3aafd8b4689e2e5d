// What the rest of the engine sees of the JIT: the program a pattern's
// jit_code points to, one attempt of its generated code at one start, and
// the JIT stacks.
//
// Generated code makes one match attempt at one start position; the search
// loop over start positions, the start-of-match optimisations and the
// filling of the match data stay in match.cc, shared with the interpreter,
// so that both answer alike. (Code that needs none of the interpreter's
// helpers gets a lean copy of the simple start rules there, which falls
// back to the shared loop whenever an attempt answers anything but a match
// or no match.) An attempt reads and writes a run_state block.
//
// Covered by tests/unit/jit_*.cc and the script tests run with -jit.
#ifndef VORLO_CORE_JIT_INTERFACE_H
#define VORLO_CORE_JIT_INTERFACE_H

#include <cstddef>
#include <cstdint>

#include "format/compiled_code.h"

namespace vorlo::jit {

// Modes of a program, each its own entry.
enum mode : unsigned { mode_complete = 0, mode_partial_soft = 1, mode_partial_hard = 2 };
inline constexpr unsigned mode_count = 3;

// The block an attempt works on. Generated code reads and writes the fields
// at their offsets, as whole 8-byte words except `options`.
struct run_state {
  size_t* caps;                  // capture pairs as offsets, written on a match
  const void* subject;           // the subject's first unit
  const void* end;               // one past its last unit
  const void* start_offset_ptr;  // where \G matches
  uintptr_t stack_base;          // lowest byte of the JIT stack, 0: use the default
  uintptr_t stack_top;           // one past its highest byte
  const void* match_end;         // out: end of the match
  uint64_t steps_left;           // in/out: what is left of the match limit
  uint32_t options;              // the call's match options
  uint32_t pad;
  void* helper_context;     // the interpreter whose helpers generated code calls
  uintptr_t saved_sp;       // the machine stack pointer at entry
  uintptr_t frame;          // the attempt's frame (slots and captures)
  uintptr_t stack_limit;    // lowest address the backtrack stack may reach
  const void* lo;           // out (partial modes): leftmost unit inspected
  uint64_t hit_end;         // out (partial modes): the attempt ran into the end
  const void* match_start;  // out: start of the match (moved by \K)
  const void* mark;         // out: the mark current at the match
  const void* last_mark;    // in/out: the last mark passed in this call
  uint64_t backtracked;     // set by backtracking, cleared by a callout
  const void* callout_pos;  // a callout's position, mark and last closed group
  const void* callout_mark;
  uint64_t callout_last_group;
  uint64_t top_pair;        // out: one more than the last set capture group (1: none)
  const void* skip_to;  // out (attempt_skip): where the next start is
};

// Generated code's results besides errors (negative numbers).
inline constexpr int attempt_nomatch = 0;
inline constexpr int attempt_match = 1;
inline constexpr int attempt_partial = 2;  // a hard partial match
// The backtracking verbs' ends of an attempt: the next start as usual, the
// next start at run_state::skip_to, no further start.
inline constexpr int attempt_prune = 3;
inline constexpr int attempt_skip = 4;
inline constexpr int attempt_commit = 5;

using attempt_fn = int (*)(run_state*, const void* start);

// Bytes of backtrack stack an attempt gets when no JIT stack is assigned:
// taken from the machine stack for the duration of the attempt.
inline constexpr size_t default_stack_bytes = 32 * 1024;

// The entry of the mode a match with `match_options` needs, or null when
// the pattern has none (no JIT code, or not compiled for that mode).
// self_contained, when given, says whether that code runs without the
// interpreter: it calls none of its helpers, and holds no mark, verb,
// callout or recursion (its only answers are a match, no match and errors).
attempt_fn entry_for(const format::compiled_header* h, uint32_t match_options,
                     bool* self_contained = nullptr);

// Frees the program of a pattern that is being freed.
void free_program(format::compiled_header* h);

// Bytes of generated code of the pattern (0 without JIT code).
size_t code_size(const format::compiled_header* h);

// A JIT stack: a mapping with an inaccessible guard page below the part
// that is used.
struct stack {
  void* (*malloc_fn)(size_t, void*);
  void (*free_fn)(void*, void*);
  void* memory_data;
  void* mapping;
  size_t mapping_size;
  uintptr_t base;  // lowest usable byte (just above the guard page)
  uintptr_t top;
};

}  // namespace vorlo::jit

#endif
