// Decoding of a subject line: escapes, replication groups and UTF encoding
// into subject_buffer in the width in use, then the modifier list after \=.
//
// Covered by tests/unit/subject_decode_test.cc and the subject_* script tests.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes subject_buffer has when it is first made; it only ever doubles.
inline constexpr size_t initial_subject_buffer_size = 16384;

// Ceiling on subject_buffer: a replication count that would need more is
// reported like a failed reallocation instead of taking the machine's memory.
inline constexpr size_t max_subject_buffer_size = size_t{1} << 30;

// Decodes the zero-terminated, writable line (trailing white space is cut
// off in place) into subject_buffer, sets subject_length and applies the
// modifier list to subject_controls. Reads utf_mode and pattern_controls.
// Returns false after writing a message when the line must not be matched.
bool decode_subject_line(uint8_t* line);
