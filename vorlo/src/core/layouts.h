// The library's object layouts that more than one part of the engine, and the
// driver, read directly: the contexts, the match data block, the callout
// records and the compiled pattern type. Each exists exactly once here.
//
// The public header declares every object as an incomplete struct per width
// (vorlo_match_data_8, ...). Each such struct is defined here as an empty
// subclass of one template over the code-unit type, so the engine's templates
// work on vorlo::match_data<CU> while the C wrappers pass the width's own type;
// api<CU> maps a code-unit type back to the width's C types.
//
// Field names of the match data block and of the callout records are the
// names the driver uses. The callout records keep their field order and types
// on every platform; with 32-bit pointers and sizes they sit at the offsets
// noted beside them (checked below on such builds).
//
// Covered by tests/unit/core_contexts.cc.
#ifndef VORLO_CORE_LAYOUTS_H
#define VORLO_CORE_LAYOUTS_H

#include <cstddef>
#include <cstdint>

#include "format/compiled_code.h"
#include "vorlo.h"

namespace vorlo {

// How every object of the library is allocated and released. A general
// context carries one; every object made with it copies it, so that freeing
// needs nothing else.
struct memory_control {
  void* (*malloc_fn)(size_t, void*);
  void (*free_fn)(void*, void*);
  void* memory_data;
};

struct general_context {
  memory_control memctl;
};

struct compile_context {
  memory_control memctl;
  int (*stack_guard)(uint32_t depth, void* data);  // null: no guard
  void* stack_guard_data;
  const uint8_t* tables;        // null: the built-in C-locale tables
  size_t max_pattern_length;    // SIZE_MAX: no limit
  uint32_t bsr_convention;      // VORLO_BSR_*
  uint32_t newline_convention;  // VORLO_NEWLINE_*
  uint32_t parens_nest_limit;
  uint32_t extra_options;
};

template <typename CU>
struct api;

template <typename CU>
struct match_context {
  memory_control memctl;
  // The JIT matcher asks this callback for its stack; null: its own default.
  typename api<CU>::jit_stack* (*jit_callback)(void*);
  void* jit_callback_data;
  int (*callout)(typename api<CU>::callout_block*, void*);
  void* callout_data;
  int (*substitute_callout)(typename api<CU>::substitute_callout_block*, void*);
  void* substitute_callout_data;
  size_t offset_limit;  // SIZE_MAX: not set
  uint32_t heap_limit;  // KiB
  uint32_t match_limit;
  uint32_t depth_limit;
};

struct convert_context {
  memory_control memctl;
  uint32_t glob_escape;     // 0: no escape character
  uint32_t glob_separator;  // '/', '\\' or '.'
};

// The match data block is one allocation: this header, then the offset
// vector of `capacity` pairs (match_data_ovector points there).
//
// What every matcher leaves here after a call: code, match_data_subject and
// subject_length (the substring and substitution functions read the groups
// from them), rc (its own result), the offset vector (pairs beyond the result
// untouched), match_data_mark, startchar, and the inspected range
// match_data_leftchar / match_data_rightchar (the driver shows them). A
// private copy of the subject (copy_matched_subject) is allocated with
// memctl and flagged with match_data_flag_own_subject; freeing the block, or
// the next match that does not copy, releases it.
template <typename CU>
struct match_data {
  memory_control memctl;
  const typename api<CU>::code* code;  // pattern of the last match
  const CU* match_data_subject;        // subject of the last match (a copy if flag bit 0)
  const CU* match_data_mark;           // mark of the last match; its length is the unit before
  size_t* match_data_ovector;          // 2 * match_data_oveccount entries
  size_t match_data_leftchar;          // leftmost unit the last match inspected
  size_t match_data_rightchar;         // one past the rightmost unit it inspected
  size_t startchar;                    // where the last match started (before \K)
  size_t subject_length;               // length of match_data_subject in code units
  void* heap_frames;              // the backtracking matcher's frame vector, kept between matches
  size_t heap_frames_size;        // bytes
  int rc;                         // result of the last match
  uint16_t capacity;              // pairs allocated after the header
  uint16_t match_data_oveccount;  // pairs offered now (at most capacity)
  uint8_t match_data_flags;       // match_data_flag_* below
  uint8_t matched_by;             // matched_by_* below
};

inline constexpr uint8_t match_data_flag_own_subject =
    0x01;  // match_data_subject is a private copy

inline constexpr uint8_t matched_by_none = 0;
inline constexpr uint8_t matched_by_interpreter = 1;
inline constexpr uint8_t matched_by_dfa = 2;
inline constexpr uint8_t matched_by_jit = 3;

// Most pairs a match data block can hold: the count is a 16-bit field.
inline constexpr uint32_t max_match_data_pairs = 0xFFFF;

// Handed to the match-time callout function. Offsets for 32-bit builds.
template <typename CU>
struct callout_block {
  uint32_t version;          //  0
  uint32_t cb_number;        //  4 255 for an automatic callout, 0 for a string callout
  uint32_t cb_group_limit;   //  8 one more than the highest group set so far
  uint32_t cb_last_group;    // 12 most recently closed group
  size_t* cb_offsets;        // 16 offset vector
  const CU* cb_mark;         // 20 current mark or null; length in the unit before
  const CU* cb_subject;      // 24
  size_t cb_subject_length;  // 28
  size_t cb_match_start;     // 32
  size_t cb_position;        // 36
  size_t cb_pattern_offset;  // 40 offset of the item after the callout
  size_t cb_item_length;     // 44 0 at the end of the pattern
  size_t cb_string_offset;   // 48
  size_t cb_string_length;   // 52
  const CU* cb_string;       // 56 null for a numbered callout; opening delimiter before it
  uint32_t cb_flags;         // 60 callout_flag_* below
};

inline constexpr uint32_t callout_flag_start_match = 1;  // first callout of a new match attempt
inline constexpr uint32_t callout_flag_backtrack = 2;  // the matcher backtracked since the last one

// Handed to the callout enumeration callback once per callout of a pattern.
template <typename CU>
struct callout_enumerate_block {
  uint32_t version;          //  0
  size_t cb_pattern_offset;  //  4
  size_t cb_item_length;     //  8
  uint32_t cb_number;        // 12
  size_t cb_string_offset;   // 16
  size_t cb_string_length;   // 20
  const CU* cb_string;       // 24
};

// Handed to the substitution callout after each replacement.
template <typename CU>
struct substitute_callout_block {
  uint32_t version;
  const CU* subject;
  const CU* output;          // the output buffer
  size_t output_offsets[2];  // start and end of this replacement in the output
  const size_t* ovector;     // of the match being replaced
  uint32_t oveccount;        // pairs in ovector
  uint32_t subscount;        // number of this substitution, from 1
};

inline constexpr uint32_t callout_block_version = 1;

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(callout_block<uint8_t>, cb_offsets) == 16);
static_assert(offsetof(callout_block<uint8_t>, cb_subject_length) == 28);
static_assert(offsetof(callout_block<uint8_t>, cb_string) == 56);
static_assert(offsetof(callout_block<uint8_t>, cb_flags) == 60);
static_assert(offsetof(callout_enumerate_block<uint8_t>, cb_number) == 12);
static_assert(offsetof(callout_enumerate_block<uint8_t>, cb_string) == 24);
#endif

}  // namespace vorlo

// api<CU> must be complete before match_context<CU> is instantiated, so the
// specialisations come first and the structs that use them follow.
#define VORLO_DECLARE_API(W, CU)                                         \
  template <>                                                            \
  struct vorlo::api<CU> {                                                \
    static constexpr int width = W;                                      \
    using general_context = vorlo_general_context_##W;                   \
    using compile_context = vorlo_compile_context_##W;                   \
    using match_context = vorlo_match_context_##W;                       \
    using convert_context = vorlo_convert_context_##W;                   \
    using code = vorlo_code_##W;                                         \
    using match_data = vorlo_match_data_##W;                             \
    using jit_stack = vorlo_jit_stack_##W;                               \
    using callout_block = vorlo_callout_block_##W;                       \
    using callout_enumerate_block = vorlo_callout_enumerate_block_##W;   \
    using substitute_callout_block = vorlo_substitute_callout_block_##W; \
  };
VORLO_DECLARE_API(8, uint8_t)
VORLO_DECLARE_API(16, uint16_t)
VORLO_DECLARE_API(32, uint32_t)
#undef VORLO_DECLARE_API

// The public incomplete types, one per width, as empty subclasses.

#define VORLO_DEFINE_WIDTH_STRUCTS(W, CU)                                           \
  struct vorlo_general_context_##W : vorlo::general_context {};                     \
  struct vorlo_compile_context_##W : vorlo::compile_context {};                     \
  struct vorlo_match_context_##W : vorlo::match_context<CU> {};                     \
  struct vorlo_convert_context_##W : vorlo::convert_context {};                     \
  struct vorlo_code_##W : vorlo::format::compiled_header {};                        \
  struct vorlo_match_data_##W : vorlo::match_data<CU> {};                           \
  struct vorlo_callout_block_##W : vorlo::callout_block<CU> {};                     \
  struct vorlo_callout_enumerate_block_##W : vorlo::callout_enumerate_block<CU> {}; \
  struct vorlo_substitute_callout_block_##W : vorlo::substitute_callout_block<CU> {};
VORLO_DEFINE_WIDTH_STRUCTS(8, uint8_t)
VORLO_DEFINE_WIDTH_STRUCTS(16, uint16_t)
VORLO_DEFINE_WIDTH_STRUCTS(32, uint32_t)
#undef VORLO_DEFINE_WIDTH_STRUCTS

#endif
