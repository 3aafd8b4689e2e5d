// Directives: script lines between groups that begin with "#" and a name
// (#pattern, #subject, #newline_default, #forbid_utf, #perltest, #pop,
// #popcopy, #save, #load, #loadtables), and the saved-pattern and
// character-table files they read and write.
//
// Saved-pattern file: 4 bytes, the length L of the serialized data, least
// significant byte first; then the L bytes of the library's serialized form of
// the stacked patterns, bottom first. Nothing follows.
//
// Covered by the directive_* script tests.
#ifndef VORLOTEST_DRIVER_DIRECTIVES_H
#define VORLOTEST_DRIVER_DIRECTIVES_H

#include <cstdint>

// Handles the directive line `line` (zero-terminated, starting with "#" and
// ending with its newline when it has one). The main loop calls it only for
// lines whose second character is not white space, "!" or the end of the
// line. Returns 0 (carry on), 1 (skip the following subject lines) or 2
// (abandon the run). #pop and #popcopy leave a pattern in compiled_code.
int process_directive(const uint8_t* line);

#endif
