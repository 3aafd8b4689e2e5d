// The search for the smallest heap, match and depth limits with which a
// match still gives the same kind of result. Covered by limits_* scripts.
#pragma once

#include <cstddef>

#include "library/lib.h"

// Prints the minimum for the limit whose exceeded-error is error_number and
// returns the result of the last match run.
template <int W>
int search_match_limits(const typename lib<W>::code_unit* subject, size_t length, int error_number,
                        const char* name);
