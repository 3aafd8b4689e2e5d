// The substitution path of a subject line: one call of the library's
// substitute with the line's replacement (after an optional buffer-size
// prefix, converted to the code-unit width), the substitution callout that
// shows every single replacement and can skip it or stop, and the result or
// failure line. Covered by the substitute_* script tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "subject/match_loop.h"

// Returns 0 to go on with the next line, 2 to abandon the run. The DFA
// matcher has no substitution: with `dfa` the replacement is dropped and the
// line goes to the match loop instead.
template <int W>
int run_substitution(const match_arguments<W>& arguments);

// 0 when the `length` bytes at p are well-formed UTF-8 (RFC 3629); otherwise
// the library's UTF-8 error number (-3 to -23) for the first fault, whose
// offset goes to *error_offset.
int valid_utf8(const uint8_t* p, size_t length, size_t* error_offset);
