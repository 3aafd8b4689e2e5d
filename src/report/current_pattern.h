// Access to the run's library objects of one width (the contexts, the held
// compiled_code and pattern_stack), for the compile stage, the directives and
// the reports.
#ifndef VORLOTEST_REPORT_CURRENT_PATTERN_H
#define VORLOTEST_REPORT_CURRENT_PATTERN_H

#include "driver/run_state.h"
#include "library/lib.h"

template <int W>
inline width_objects<W>& run_objects() {
  return objects<W>;
}

// The pattern that the following subject lines are matched against.
template <int W>
inline typename lib<W>::code* current_compiled_code() {
  return objects<W>.compiled_code;
}
template <int W>
inline void set_current_compiled_code(typename lib<W>::code* code) {
  objects<W>.compiled_code = code;
}

// The pattern_stack_size slots of pattern_stack; slot 0 is the bottom.
template <int W>
inline typename lib<W>::code** pattern_stack_slots() {
  return pattern_stack<W>;
}

#endif
