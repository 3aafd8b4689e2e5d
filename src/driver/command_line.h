// The command line: one left-to-right pass over the options.
//
// Options write into the run state (width, timing counts) and into the
// default control records; the three remembered strings and the quiet flag
// come back in command_line_settings. Options that answer a question
// (-help, -version, -C, -LM, -LP, -LS) act at once and end the run; so do
// errors. The -S and timing-count errors end the process at once.
// Covered by the cmdline_* script tests and tests/shell/cmdline_*.sh.
#pragma once

#include <cstdio>

struct command_line_settings {
  bool quiet = false;                  // -q: no version banner
  const char* error_list = nullptr;    // -error
  const char* pattern_list = nullptr;  // -pattern
  const char* subject_list = nullptr;  // -subject
};

// Returns the index of the first argument that is not an option (argc when
// there is none), or -1 when the run is to end now with *exit_status.
int parse_command_line(int argc, char** argv, command_line_settings* settings, int* exit_status);

// Writes the usage text to standard output.
void print_usage();

// Repeat count of a timing option given without a number.
inline constexpr int default_timing_repeat_count = 500000;
