// The JIT compiler's entry: one mode of one pattern to machine code.
#ifndef VORLO_JIT_COMPILER_H
#define VORLO_JIT_COMPILER_H

#include "format/compiled_code.h"
#include "jit/exec_memory.h"
#include "jit/jit.h"

namespace vorlo::jit {

// The code of one attempt of the pattern in the given mode, in a sealed
// executable block; an empty block when the pattern holds an item the
// compiler does not translate, or memory ran out.
template <typename CU>
exec_block compile_mode(const format::compiled_header* h, unsigned mode);

}  // namespace vorlo::jit

#endif
