// The search for the smallest heap, match and depth limits with which a
// match still gives the same kind of result. Covered by limits_* scripts.
#pragma once

#include <cstddef>

#include "library/lib.h"

// The limits of the working match context when the searches of a subject
// line begin. They bound the searches: the limits not under search keep these
// values, and the one under search is never raised above its own, so that a
// pattern whose matching grows exponentially costs no more than the plain
// match would.
struct limit_caps {
  uint32_t heap, match, depth;
};
template <int W>
limit_caps current_limit_caps();

// Prints the minimum for the limit whose exceeded-error is error_number and
// returns the result of the last match run.
template <int W>
int search_match_limits(const typename lib<W>::code_unit* subject, size_t length, int error_number,
                        const char* name, const limit_caps& caps);
