// The whole of one vorlotest run, from the library self-check to the
// clean-up; main() only calls this. Covered by the script and shell tests
// and by tests/unit/run_reentry_test.cc.
#pragma once

// Returns the exit status of the run. It may be called again in the same
// process: each call starts from the initial run state and releases what it
// made. The paths that end the process at once (a zero byte in the input, a
// failed buffer enlargement, -S and timing-count errors) still call exit().
int run_vorlotest(int argc, char** argv);
