// The allocator handed to the library's general context.
//
// While memory_trace_on is set (a match with the `memory` modifier), every
// block the library takes and gives back is shown on output_file, and up to
// remembered_block_limit live blocks are remembered so that a free can show
// the size of its block. Otherwise the two functions are plain malloc/free.
// Covered by tests/unit/tracked_alloc_test.cc.
#pragma once

#include <cstddef>

inline constexpr int remembered_block_limit = 20;

void* tracked_malloc(size_t size, void* user_data);
void tracked_free(void* block, void* user_data);

// Number of blocks currently remembered (for tests).
int remembered_block_count();

// Forgets every remembered block; a new run starts with an empty list.
void reset_tracked_allocator();
