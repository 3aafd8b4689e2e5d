// The process-wide state of one vorlotest run.
//
// Every subsystem of the driver reads and writes these variables directly;
// this file is their one home. The entry point (driver/run.cc) sets them up
// and its clean-up releases them. Buffers are plain heap blocks that only
// grow (by doubling); positions into a buffer that may grow are kept as
// offsets by their users, never as pointers across a call that can grow it.
//
// Library objects of the chosen code-unit width are at the end. The pattern
// and subject control records live with the modifier subsystem
// (modifiers/controls.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "library/lib.h"
#include "vorlo_posix.h"

// ---- Sizes and limits -------------------------------------------------

// Size of input_buffer and pattern_buffer8 at start.
inline constexpr size_t initial_input_buffer_size = 50000;

// The line buffers double without a fixed limit in principle; this ceiling
// turns a runaway input (a multi-gigabyte line) into the ordinary "malloc
// failed" exit instead of exhausting the machine. Two buffers of this size
// are held at once.
inline constexpr size_t max_input_buffer_size = size_t{1} << 30;

// Offset pairs for which the start-up match data block is created.
inline constexpr uint32_t initial_ovector_count = 15;

// Capacity of pattern_stack.
inline constexpr int pattern_stack_size = 20;

// Number of 32-bit words in dfa_work_area.
inline constexpr int dfa_work_area_words = 1000;

// Length of each of the three version strings fetched at start.
inline constexpr size_t version_string_size = 64;

// ---- Code-unit width ----------------------------------------------------

extern int code_unit_width;  // 8, 16 or 32; fixed after the command line
extern int code_unit_bytes;  // 1, 2 or 4

// ---- Line and pattern buffers -----------------------------------------

// input_buffer and pattern_buffer8 always have the same size and are only
// ever replaced together by grow_input_buffers (driver/line_input.h).
extern uint8_t* input_buffer;
extern uint8_t* pattern_buffer8;
extern size_t input_buffer_size;

// Created on demand; sizes in bytes.
extern uint16_t* pattern_buffer16;
extern size_t pattern_buffer16_size;
extern uint32_t* pattern_buffer32;
extern size_t pattern_buffer32_size;

// The decoded subject of the current line, in code units of the width in
// use followed by one zero unit; shared by all widths, created on first use.
extern uint8_t* subject_buffer;
extern size_t subject_buffer_size;  // bytes
extern size_t subject_length;       // code units

// Length in code units of the prepared pattern, without its zero unit.
extern size_t pattern_length;

// ---- Files ----------------------------------------------------------------

extern FILE* input_file;   // null until the files are opened
extern FILE* output_file;  // standard error while -pattern/-subject decode
// isatty() of input_file, taken once when it is opened.
extern bool input_is_terminal;

// ---- Library information --------------------------------------------------

// Configuration items 11 (library version), 10 (Unicode version) and 2 (JIT
// target), fetched at start by the library self-check.
extern char library_version[version_string_size];
extern char unicode_version[version_string_size];
extern char jit_target[version_string_size];

// ---- Timing ------------------------------------------------------------------

// 0 = not timed. Kept within the signed 32-bit range by the command line.
extern int compile_repeat_count;
extern int match_repeat_count;
extern clock_t compile_ticks_total;
extern clock_t jit_compile_ticks_total;
extern clock_t match_ticks_total;
extern bool show_total_times;

// ---- Directive state ---------------------------------------------------------

extern bool perltest_mode;
extern uint32_t forbid_utf_options;  // compile options added to every pattern
extern int newline_default_index;    // 0 = none; else a newline code 1-6
extern uint8_t* loaded_tables;       // set by #loadtables, tables_length bytes
extern size_t tables_length;

// ---- Character tables and locale -------------------------------------------------

// The set in force for the current pattern; null = the library's built-in set.
extern const uint8_t* current_tables;
extern uint8_t* tables_for_locale;   // made for the last `locale` modifier
extern char tables_locale_name[32];  // that locale's name; empty at start

// ---- Current pattern ---------------------------------------------------------

extern uint32_t capture_count;   // information item 4 of the last compile
extern uint32_t max_lookbehind;  // information item 15 of the last compile
extern bool utf_mode;            // the active pattern was compiled in UTF mode
extern int pattern_stack_count;  // 0 to pattern_stack_size

// ---- Matching ------------------------------------------------------------------

extern bool memory_trace_on;          // tracked allocator shows blocks (driver/tracked_alloc.h)
extern bool jit_used_flag;            // set by the JIT stack callback
extern int jit_compile_result;        // result of the last JIT compile
extern size_t current_jit_stack_kib;  // size the current JIT stack was made for
extern int32_t* dfa_work_area;        // dfa_work_area_words words, on first use
extern int dfa_match_count;           // reset after every pattern line
extern uint32_t default_ovector_count;
extern uint32_t match_data_capacity;  // offset pairs of the current match_data

// ---- Main loop ---------------------------------------------------------------------

extern bool skip_state;  // ignoring lines up to the next blank line

// Puts every variable above back to its initial value, as at process start.
// The buffers must have been freed (by the previous run's clean-up).
void reset_run_state();

// ---- Library objects -----------------------------------------------------------------

// One set per width; only the set of code_unit_width is ever created. Code
// for all widths is a template over W, chosen once with with_width().
template <int W>
inline width_objects<W> objects{};

// Compiled patterns pushed by the `push` modifiers; index 0 is the bottom,
// pattern_stack_count says how many slots are used.
template <int W>
inline typename lib<W>::code* pattern_stack[pattern_stack_size] = {};

// The JIT stack made for the last `jitstack` value, or null.
template <int W>
inline typename lib<W>::jit_stack* current_jit_stack = nullptr;

// The pattern compiled through the POSIX-style wrapper; it holds a pattern
// while regex_code is not null.
extern vorlo_regex_t posix_regex;
