// Reading script lines into input_buffer.
//
// A line in the buffer is its bytes, its newline (absent only on the last
// line of a file) and a zero byte. A terminal is read through readline with a
// prompt and history; anything else byte by byte up to a newline. The buffer
// grows by doubling, together with pattern_buffer8, so a line of any length
// fits; because growing moves the buffer, callers keep offsets, not pointers,
// across a call. Covered by tests/unit/line_input_test.cc, the line_input_*
// script tests and tests/shell/line_input_long.sh and terminal.sh.
#pragma once

#include <cstdint>
#include <cstdio>

// Reads one line into input_buffer at `start` (which may lie inside text
// already there, for continuation lines). Returns the position of the line in
// the possibly moved buffer, or null at end of input when nothing was read.
// The prompt is shown only when input_is_terminal is set. A zero byte in a
// line from a file ends the process (status 1) after reporting it.
uint8_t* read_input_line(FILE* f, const char* prompt, uint8_t* start);

// Doubles input_buffer_size and replaces input_buffer and pattern_buffer8 by
// blocks of the new size holding the old contents. Ends the process with
// status 1 when the blocks cannot be had.
void grow_input_buffers();
