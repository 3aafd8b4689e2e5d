// The main loop over script lines, with its three states: between groups,
// in a group (a pattern is held) and skipping (after a failure, file input
// only, up to the next blank line). Covered by the main_loop_* script tests.
#pragma once

// Reads and handles lines until the end of input or an abandoned run.
// Returns the exit status: 0 at the end of input (after the timing totals
// when asked for), 1 when a handler abandoned the run.
int run_main_loop();

// Writes the timing totals block to output_file.
void print_timing_totals();
