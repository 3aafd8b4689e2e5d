// The POSIX match path of a subject line: the list of subject settings the
// wrapper ignores, the execute flags, one vorlo_regexec call and the lines
// for its result. Covered by the posix_match script test.
#pragma once

#include <cstddef>

// `subject` is null with null_subject; `length` is in bytes. Returns 0.
int run_posix_match(const char* subject, size_t length);
