// Stand-ins for the compiler until it is built: compiling reports that the
// feature is unavailable. Delete this file when the real functions exist.
#include "core/layouts.h"

// Generates the C entry points for one code unit width by pasting W onto the function and type
// names. Compile ignores its pattern and options, fills in whichever of the two error outputs is
// non-null and returns null, so a caller may pass null for either. The copy functions return null
// even for a non-null code. The info and enumerate functions return their error without writing
// through the void pointer or calling the callback. Only free acts on its argument: it accepts
// null, and otherwise hands the block to the free_fn stored inside it, reading memory_data before
// that call and touching nothing in the block afterwards.
#define VORLO_COMPILE_STUBS(W, CU)                                                                \
  extern "C" {                                                                                    \
  vorlo_code_##W* vorlo_compile_##W(vorlo_sptr_##W, size_t, uint32_t, int* error_code,            \
                                    size_t* error_offset, vorlo_compile_context_##W*) {           \
    if (error_code != nullptr) *error_code = VORLO_ERROR_UNAVAILABLE;                             \
    if (error_offset != nullptr) *error_offset = 0;                                               \
    return nullptr;                                                                               \
  }                                                                                               \
  void vorlo_code_free_##W(vorlo_code_##W* code) {                                                \
    if (code != nullptr) code->free_fn(code, code->memory_data);                                  \
  }                                                                                               \
  vorlo_code_##W* vorlo_code_copy_##W(const vorlo_code_##W*) {                                    \
    return nullptr;                                                                               \
  }                                                                                               \
  vorlo_code_##W* vorlo_code_copy_with_tables_##W(const vorlo_code_##W*) {                        \
    return nullptr;                                                                               \
  }                                                                                               \
  int vorlo_pattern_info_##W(const vorlo_code_##W*, uint32_t, void*) {                            \
    return VORLO_ERROR_UNAVAILABLE;                                                               \
  }                                                                                               \
  int vorlo_callout_enumerate_##W(const vorlo_code_##W*, vorlo_callout_enumerate_fn_##W, void*) { \
    return VORLO_ERROR_UNAVAILABLE;                                                               \
  }                                                                                               \
  }

// W must differ on each line, since C linkage has no overloading and a repeated width would define
// the same functions twice; 8 yields vorlo_compile_8, for example.
VORLO_COMPILE_STUBS(8, uint8_t)
VORLO_COMPILE_STUBS(16, uint16_t)
VORLO_COMPILE_STUBS(32, uint32_t)
