// The search for the smallest heap, match and depth limits with which a
// match still gives the same kind of result. Covered by limits_* scripts.
#pragma once

#include <cstddef>

#include "library/lib.h"

// Prints the minimum for the limit whose exceeded-error is error_number and
// returns the result of the last match run. options are those of the match
// the search stands for, the retry options of a global loop included.
template <int W>
int search_match_limits(const typename lib<W>::code_unit* subject, size_t length, uint32_t options,
                        int error_number, const char* name);
