// Executable memory for generated code. A block is never writable and
// executable at once: it is mapped read-write, filled, then switched to
// read-execute. Blocks of freed patterns wait in a pool for reuse until
// release_unused() unmaps them.
//
// Covered by tests/unit/jit_memory.cc.
#ifndef VORLO_JIT_EXEC_MEMORY_H
#define VORLO_JIT_EXEC_MEMORY_H

#include <cstddef>

namespace vorlo::jit {

struct exec_block {
  void* base = nullptr;
  size_t size = 0;  // bytes mapped, a multiple of the page size
};

// A writable block of at least `bytes`, or an empty one when no memory
// could be mapped.
exec_block take_writable(size_t bytes);
// Makes a filled block read-execute; false (and the block released) when
// the protection cannot be changed.
bool seal(exec_block& b);
// Returns a block to the pool (no longer executable).
void give_back(exec_block b);
// Unmaps every pooled block.
void release_unused();
// Bytes held in the pool (for tests).
size_t pooled_bytes();

}  // namespace vorlo::jit

#endif
