// Stand-in for the backtracking matcher until it is built. Delete this file
// when the real function exists.
#include "core/layouts.h"

#define VORLO_MATCH_STUBS(W, CU)                                                       \
  extern "C" {                                                                         \
  int vorlo_match_##W(const vorlo_code_##W*, vorlo_sptr_##W, size_t, size_t, uint32_t, \
                      vorlo_match_data_##W*, vorlo_match_context_##W*) {               \
    return VORLO_ERROR_UNAVAILABLE;                                                    \
  }                                                                                    \
  }

VORLO_MATCH_STUBS(8, uint8_t)
VORLO_MATCH_STUBS(16, uint16_t)
VORLO_MATCH_STUBS(32, uint32_t)
