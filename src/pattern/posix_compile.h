// The POSIX compile path of a pattern line: the list of settings the wrapper
// ignores, the wrapper's flags, vorlo_regcomp, the check that the record was
// filled in by this library's wrapper, and the error text through
// vorlo_regerror with its truncation and overflow checks. Covered by the
// posix_compile script test.
#pragma once

// Returns 0 when posix_regex holds the pattern, 1 to skip its subject lines,
// 2 to abandon the run.
int compile_posix_pattern();
