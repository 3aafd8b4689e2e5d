// The compile stage of a pattern line: character tables and locale, stack
// guard, the hand-off to the POSIX path, width conversion, pattern conversion,
// (timed) compile and JIT compile, the reports, and pushing onto
// pattern_stack.
//
// Covered by the compile_* script tests.
#ifndef VORLOTEST_PATTERN_COMPILE_STAGE_H
#define VORLOTEST_PATTERN_COMPILE_STAGE_H

// Runs once the pattern line has been read and checked: pattern_controls
// holds its decoded modifiers, the working compile context has been reset,
// and pattern_buffer8 holds the prepared pattern text (pattern_length bytes
// and a zero). Returns 0 (carry on; a pattern is held unless it was pushed),
// 1 (the pattern failed; skip its subject lines) or 2 (abandon the run).
int compile_stage();

#endif
