// Tracked allocation. The remembered list keeps allocation order: a free
// removes its entry and closes the gap, so a later free still finds its own
// block by a search from the oldest entry.
#include "driver/tracked_alloc.h"

#include <cstdio>
#include <cstdlib>

#include "driver/run_state.h"

namespace {

struct remembered_block {
  void* block;
  size_t size;
};

remembered_block remembered_blocks[remembered_block_limit];
int remembered_count = 0;

}  // namespace

void* tracked_malloc(size_t size, void*) {
  void* block = std::malloc(size);
  if (!memory_trace_on) return block;
  if (block == nullptr) {
    std::fprintf(output_file, "** malloc() failed for %zu\n", size);
    return nullptr;
  }
  std::fprintf(output_file, "malloc  %5zu", size);
  if (remembered_count == remembered_block_limit) {
    std::fprintf(output_file, " (not remembered)");
  } else {
    remembered_blocks[remembered_count++] = {block, size};
  }
  std::fprintf(output_file, "\n");
  return block;
}

void tracked_free(void* block, void*) {
  // Releasing nothing is no event worth a line.
  if (!memory_trace_on || block == nullptr) {
    std::free(block);
    return;
  }
  std::fprintf(output_file, "free");
  int i = 0;
  while (i < remembered_count && remembered_blocks[i].block != block) i++;
  if (i < remembered_count) {
    std::fprintf(output_file, "    %5zu", remembered_blocks[i].size);
    for (int j = i + 1; j < remembered_count; j++) remembered_blocks[j - 1] = remembered_blocks[j];
    remembered_count--;
  } else {
    std::fprintf(output_file, " unremembered block");
  }
  std::fprintf(output_file, "\n");
  std::free(block);
}

int remembered_block_count() {
  return remembered_count;
}

void reset_tracked_allocator() {
  remembered_count = 0;
}
