// The JIT compiler's entry: one mode of one pattern to machine code.
#ifndef VORLO_JIT_COMPILER_H
#define VORLO_JIT_COMPILER_H

#include <cstdint>
#include <vector>

#include "format/compiled_code.h"
#include "jit/exec_memory.h"
#include "core/jit_interface.h"

namespace vorlo::jit {

// Appends the code of one attempt of the pattern in the given mode to out;
// false when the pattern holds an item the compiler does not translate, or
// memory ran out. The code runs from any address that is a multiple of 16.
// self_contained: whether the code runs without the interpreter (see
// entry_for).
template <typename CU>
bool compile_mode(const format::compiled_header* h, unsigned mode, std::vector<uint8_t>& out,
                  bool* self_contained);

}  // namespace vorlo::jit

#endif
