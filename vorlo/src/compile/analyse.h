// Questions about parts of the tree that several stages ask: can this match
// the empty string, how long is it when its length is fixed, how short can a
// match be. Each recurses over groups, so its depth is the nesting depth the
// parser bounded.
//
// Covered by tests/unit/compile_study.cc.
#ifndef VORLO_COMPILE_ANALYSE_H
#define VORLO_COMPILE_ANALYSE_H

#include "compile/errors.h"
#include "compile/parse.h"

namespace vorlo::compile {

// True when the item (or, for alt == true, the whole chain starting at
// `idx`) can match an empty string. Recursion and back references count as
// possibly empty.
template <class CU>
bool can_be_empty(const parsed<CU>& t, int32_t idx, bool chain);

// Length in characters of the chain starting at `idx` when every match of it
// has the same length. Returns cerr::none and the length, or
// lookbehind_not_fixed_length, lookbehind_backslash_c (\C in UTF mode) or
// lookbehind_too_long; *where is the offset of the item at fault.
template <class CU>
cerr fixed_length(const parsed<CU>& t, int32_t idx, bool utf, uint32_t* length, size_t* where);

// The shortest subject a match of the chain can consume (capped at 65535).
template <class CU>
uint32_t min_length(const parsed<CU>& t, int32_t idx, int depth);

}  // namespace vorlo::compile

#endif
