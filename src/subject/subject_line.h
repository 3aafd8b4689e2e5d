// The handler for subject lines: the lines of a group that follow a held
// pattern.
#pragma once

// Decodes and matches the subject line at the start of input_buffer against
// the held pattern. Returns 0 to carry on or 2 to abandon the run.
int process_subject_line();
