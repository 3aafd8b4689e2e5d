// Allocation through a general context's memory functions.
#ifndef VORLO_CORE_MEMORY_H
#define VORLO_CORE_MEMORY_H

#include <cstddef>

#include "core/layouts.h"

namespace vorlo {

// The C library's malloc and free, used when no general context is given.
extern const memory_control default_memory_control;

// The allocator of a general context, or the default one for null.
const memory_control& memory_of(const general_context* general);

inline void* allocate(const memory_control& m, size_t size) {
  return m.malloc_fn(size, m.memory_data);
}
inline void release(const memory_control& m, void* block) {
  if (block != nullptr) m.free_fn(block, m.memory_data);
}

}  // namespace vorlo

#endif
