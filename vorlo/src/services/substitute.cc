// vorlo_substitute_* over the library's matcher; the work is in substitute.h.
#include "services/substitute.h"

#define VORLO_SUBSTITUTE_WRAPPERS(W, CU)                                                          \
  extern "C" int vorlo_substitute_##W(                                                            \
      const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, size_t start_offset,     \
      uint32_t options, vorlo_match_data_##W* match_data, vorlo_match_context_##W* context,       \
      vorlo_sptr_##W replacement, size_t replacement_length, CU* output, size_t* output_length) { \
    vorlo_match_data_##W* own = nullptr;                                                          \
    if (match_data == nullptr && code != nullptr) {                                               \
      /* Failures before the work starts report no offset, as later ones. */                      \
      int early = (options & VORLO_SUBSTITUTE_MATCHED) ? VORLO_ERROR_NULL_ARGUMENT : 0;           \
      if (early == 0) {                                                                           \
        own = vorlo_match_data_create_from_pattern_##W(code, nullptr);                            \
        if (own == nullptr) early = VORLO_ERROR_NOMEMORY;                                         \
      }                                                                                           \
      if (early != 0) {                                                                           \
        if (output_length != nullptr) *output_length = VORLO_UNSET;                               \
        return early;                                                                             \
      }                                                                                           \
      match_data = own;                                                                           \
    }                                                                                             \
    int rc = vorlo::substitution::substitute<CU>(                                                 \
        [](const vorlo_code_##W* c, const CU* s, size_t n, size_t at, uint32_t o,                 \
           vorlo::match_data<CU>* md, vorlo_match_context_##W* mc) {                              \
          return vorlo_match_##W(c, s, n, at, o, static_cast<vorlo_match_data_##W*>(md), mc);     \
        },                                                                                        \
        code, subject, length, start_offset, options, match_data, context, replacement,           \
        replacement_length, output, output_length);                                               \
    vorlo_match_data_free_##W(own);                                                               \
    return rc;                                                                                    \
  }

VORLO_SUBSTITUTE_WRAPPERS(8, uint8_t)
VORLO_SUBSTITUTE_WRAPPERS(16, uint16_t)
VORLO_SUBSTITUTE_WRAPPERS(32, uint32_t)
