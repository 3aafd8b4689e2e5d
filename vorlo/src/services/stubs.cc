// Stand-in for substitution until it is built (it needs the matcher).
// Delete this file when the real function exists.
#include "core/layouts.h"

#define VORLO_SERVICES_STUBS(W, CU)                                                         \
  extern "C" {                                                                              \
  int vorlo_substitute_##W(const vorlo_code_##W*, vorlo_sptr_##W, size_t, size_t, uint32_t, \
                           vorlo_match_data_##W*, vorlo_match_context_##W*, vorlo_sptr_##W, \
                           size_t, CU*, size_t* output_length) {                            \
    if (output_length != nullptr) *output_length = VORLO_UNSET;                             \
    return VORLO_ERROR_UNAVAILABLE;                                                         \
  }                                                                                         \
  }

VORLO_SERVICES_STUBS(8, uint8_t)
VORLO_SERVICES_STUBS(16, uint16_t)
VORLO_SERVICES_STUBS(32, uint32_t)
