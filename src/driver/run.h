// The whole of one vorlotest run, from the library self-check to the
// clean-up; main() only calls this.
#pragma once

// Returns the exit status of the run.
int run_vorlotest(int argc, char** argv);
