// The match-time callout handler: shows the subject, the position and the
// next pattern item at each callout, and on request the captures, the
// match-attempt events and the mark; makes callouts fail or abandon the
// match as the subject modifiers ask. Covered by the callout_* script tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "library/lib.h"

// State of one match call; the match loop resets it (true, null, 0) before
// each call of a matcher.
extern bool at_first_callout;
extern const void* previous_callout_mark;
extern uint32_t callouts_counted;

// data is the address of subject_controls.callout_data, or null.
template <int W>
int callout_handler(typename lib<W>::callout_block* block, void* data);
