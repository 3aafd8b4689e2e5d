// The executable-memory pool (exec_memory.h). One mapping per compiled
// program keeps freeing simple: a freed program's mapping is made
// inaccessible and kept for the next program that fits in it.
#include "jit/exec_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace vorlo::jit {

namespace {

std::mutex pool_lock;
std::vector<exec_block>& pool() {
  static std::vector<exec_block>* blocks = new std::vector<exec_block>();
  return *blocks;
}

size_t page_size() {
  static const size_t size = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t{4096};
  }();
  return size;
}

}  // namespace

exec_block take_writable(size_t bytes) {
  const size_t page = page_size();
  if (bytes == 0 || bytes > (SIZE_MAX >> 1)) return {};
  const size_t want = (bytes + page - 1) / page * page;
  {
    std::lock_guard<std::mutex> hold(pool_lock);
    auto& blocks = pool();
    for (size_t i = 0; i < blocks.size(); i++) {
      // Reuse only a block that is not much larger than needed.
      if (blocks[i].size >= want && blocks[i].size <= 4 * want) {
        exec_block b = blocks[i];
        blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
        if (mprotect(b.base, b.size, PROT_READ | PROT_WRITE) == 0) return b;
        munmap(b.base, b.size);
        break;
      }
    }
  }
  void* p = mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return {};
  return {p, want};
}

bool seal(exec_block& b) {
  if (mprotect(b.base, b.size, PROT_READ | PROT_EXEC) == 0) return true;
  munmap(b.base, b.size);
  b = {};
  return false;
}

void give_back(exec_block b) {
  if (b.base == nullptr) return;
  if (mprotect(b.base, b.size, PROT_NONE) != 0) {
    munmap(b.base, b.size);
    return;
  }
  std::lock_guard<std::mutex> hold(pool_lock);
  pool().push_back(b);
}

void release_unused() {
  std::lock_guard<std::mutex> hold(pool_lock);
  for (const exec_block& b : pool()) munmap(b.base, b.size);
  pool().clear();
}

size_t pooled_bytes() {
  std::lock_guard<std::mutex> hold(pool_lock);
  size_t n = 0;
  for (const exec_block& b : pool()) n += b.size;
  return n;
}

}  // namespace vorlo::jit
