// The parts of the driver's run state that the modifier code uses: the
// output file for messages, the code-unit width and #perltest.
#ifndef VORLOTEST_MODIFIERS_RUN_STATE_ACCESS_H
#define VORLOTEST_MODIFIERS_RUN_STATE_ACCESS_H

#if __has_include("driver/run_state.h")
#include "driver/run_state.h"
#else
#include <cstdio>
// Until the driver's run state exists these stand in for it.
inline FILE* output_file = nullptr;
inline int code_unit_width = 8;
inline bool perltest_mode = false;
#endif

#endif
