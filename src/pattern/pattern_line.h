// The handler for script lines that start with a pattern delimiter.
//
// A pattern line is read in two stages: preparing the pattern text (closing
// delimiter, continuation lines, modifier list and its checks, hexadecimal or
// expanded forms; pattern_line.cc) and compiling it (compile_stage.h).
#pragma once

// Handles the pattern line at the start of input_buffer. Returns 0 to carry
// on, 1 when the pattern failed (its subject lines are skipped), 2 to abandon
// the run.
int process_pattern_line();

// The first stage alone: leaves the 8-bit pattern text, zero-terminated, in
// pattern_buffer8 with its length in pattern_length, and pattern_controls and
// the working compile context set from the modifier list. Same results as
// process_pattern_line; 0 means the text is ready for compiling.
int prepare_pattern_line();
