// Stand-ins for the backtracking matcher and the substring functions until
// they are built. Delete this file when the real functions exist.
#include "core/layouts.h"

#define VORLO_MATCH_STUBS(W, CU)                                                                 \
  extern "C" {                                                                                   \
  int vorlo_match_##W(const vorlo_code_##W*, vorlo_sptr_##W, size_t, size_t, uint32_t,           \
                      vorlo_match_data_##W*, vorlo_match_context_##W*) {                         \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_copy_bynumber_##W(vorlo_match_data_##W*, uint32_t, CU*, size_t*) {         \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_copy_byname_##W(vorlo_match_data_##W*, vorlo_sptr_##W, CU*, size_t*) {     \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_get_bynumber_##W(vorlo_match_data_##W*, uint32_t, CU**, size_t*) {         \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_get_byname_##W(vorlo_match_data_##W*, vorlo_sptr_##W, CU**, size_t*) {     \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_length_bynumber_##W(vorlo_match_data_##W*, uint32_t, size_t*) {            \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_length_byname_##W(vorlo_match_data_##W*, vorlo_sptr_##W, size_t*) {        \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  void vorlo_substring_free_##W(CU*) {}                                                          \
  int vorlo_substring_list_get_##W(vorlo_match_data_##W*, CU***, size_t**) {                     \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  void vorlo_substring_list_free_##W(CU**) {}                                                    \
  int vorlo_substring_number_from_name_##W(const vorlo_code_##W*, vorlo_sptr_##W) {              \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  int vorlo_substring_nametable_scan_##W(const vorlo_code_##W*, vorlo_sptr_##W, vorlo_sptr_##W*, \
                                         vorlo_sptr_##W*) {                                      \
    return VORLO_ERROR_UNAVAILABLE;                                                              \
  }                                                                                              \
  }

VORLO_MATCH_STUBS(8, uint8_t)
VORLO_MATCH_STUBS(16, uint16_t)
VORLO_MATCH_STUBS(32, uint32_t)
