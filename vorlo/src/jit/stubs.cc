// Stand-ins for the native-code back end in a build without it (no x86-64
// or no xbyak): JIT compiling reports that it is unavailable, and the JIT
// matcher too.
#if !VORLO_JIT
#include "core/jit_support.h"
#include "core/layouts.h"
#include "core/jit_interface.h"

// Gives every JIT entry point a fixed answer: lookups return null or zero, compiling and matching
// return VORLO_ERROR_UNAVAILABLE, and since nothing is allocated the freeing functions are empty.
// The internal functions are defined once; the public C ones come from a macro expanded per code
// unit width. Only the caller's self_contained flag and the callback pair of a match context are
// ever written.
vorlo::jit::attempt_fn vorlo::jit::entry_for(const format::compiled_header*, uint32_t,
                                             bool* self_contained) {
  // The flag is optional, and is set even though no entry is returned, so a caller that reads it
  // finds a defined value.
  if (self_contained != nullptr) *self_contained = false;
  return nullptr;
}
void vorlo::jit::free_program(format::compiled_header*) {}
// The header is never read, so the size is 0 whatever is passed.
size_t vorlo::jit::code_size(const format::compiled_header*) {
  return 0;
}

// The result is a null pointer, not an empty string, so callers must test it before using it as
// text.
const char* vorlo::jit_target_description() {
  return nullptr;
}

// W is pasted into the names, which keeps the expansions apart: extern "C" functions cannot be
// overloaded on their parameter types. Creating a stack gives null for any sizes, yet assigning
// one still stores the callback and its data, through a context that must not be null.
#define VORLO_JIT_STUBS(W, CU)                                                                  \
  extern "C" {                                                                                  \
  int vorlo_jit_compile_##W(vorlo_code_##W*, uint32_t) {                                        \
    return VORLO_ERROR_UNAVAILABLE;                                                             \
  }                                                                                             \
  int vorlo_jit_match_##W(const vorlo_code_##W*, vorlo_sptr_##W, size_t, size_t, uint32_t,      \
                          vorlo_match_data_##W*, vorlo_match_context_##W*) {                    \
    return VORLO_ERROR_UNAVAILABLE;                                                             \
  }                                                                                             \
  void vorlo_jit_free_unused_memory_##W(vorlo_general_context_##W*) {}                          \
  vorlo_jit_stack_##W* vorlo_jit_stack_create_##W(size_t, size_t, vorlo_general_context_##W*) { \
    return nullptr;                                                                             \
  }                                                                                             \
  void vorlo_jit_stack_assign_##W(vorlo_match_context_##W* context,                             \
                                  vorlo_jit_callback_##W callback, void* data) {                \
    context->jit_callback = callback;                                                           \
    context->jit_callback_data = data;                                                          \
  }                                                                                             \
  void vorlo_jit_stack_free_##W(vorlo_jit_stack_##W*) {}                                        \
  }

// With W as 8 this defines vorlo_jit_compile_8, taking a vorlo_code_8*. No semicolon follows,
// because the expansion ends with the brace of its extern "C" block.
VORLO_JIT_STUBS(8, uint8_t)
VORLO_JIT_STUBS(16, uint16_t)
VORLO_JIT_STUBS(32, uint32_t)

#endif
