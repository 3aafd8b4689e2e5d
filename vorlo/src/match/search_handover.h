// When vorlo_match hands a search over from the backtracking matcher to the
// automaton (automaton/pike_search.h): once the attempts have taken more
// steps than a fixed allowance plus a few per subject unit passed (fewer for
// a search the lazy DFA can make, and none for a pattern whose last search
// was handed over to it without its cache thrashing). Tests set the
// allowance to 0, so that every search of a pattern the automaton can answer
// goes through it, and compare the answers with the matcher's own.
#ifndef VORLO_MATCH_SEARCH_HANDOVER_H
#define VORLO_MATCH_SEARCH_HANDOVER_H

#include <cstdint>

namespace vorlo::match {

// Steps of the attempts before the hand-over, in place of the default rule;
// UINT32_MAX restores the default. Process-wide; safe to call from any
// thread, though a change applies to the searches that start after it.
void set_handover_allowance(uint32_t steps);

}  // namespace vorlo::match

#endif
