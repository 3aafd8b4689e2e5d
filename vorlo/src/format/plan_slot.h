// Room for the search loop's start-up plan (search_plan.h), kept with the
// compiled pattern so that it is read off the code once per pattern rather
// than once per match call.
//
// The plan is not part of the compiled pattern: it lies in the same
// allocation, after the `blocksize` bytes of header, name table and code,
// which are all that is reported, listed, copied and serialised. Every place
// that allocates a compiled pattern (compile, copy, deserialise) asks
// code_allocation_size for the size and calls reset_plan_slot on the new
// block; the slot is then released with the block.
//
// The plan is built lazily by the first match call and published through
// the slot's state: a call that finds it empty claims it (empty -> building)
// and publishes it (ready) with release order; a call that sees it ready
// reads it after an acquire load. A call that finds another one building it
// makes a private plan of its own for that call. So a pattern can be shared
// by threads matching at once, and matching allocates nothing for the plan.
//
// The slot also holds the automaton search's workspace (its lazy DFA's
// cache), which lives from one match call to the next: a call takes it out
// of the slot with an exchange, so that no two calls ever share one, and
// puts it back when done; a call that finds the slot empty makes its own.
// The slot keeps one; the other is destroyed. It is destroyed with the
// block (release_search_cache), through the function it carries, so that
// this layer needs to know nothing of what it holds. `search_hint` is a
// byte the search loop keeps about the pattern (relaxed loads and stores:
// it only steers which way a search goes, never what it finds).
//
// Covered by tests/unit/match_plan_cache.cc and tests/unit/search_automaton.cc.
#ifndef VORLO_FORMAT_PLAN_SLOT_H
#define VORLO_FORMAT_PLAN_SLOT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "format/compiled_code.h"

namespace vorlo::format {

enum plan_state : uint8_t { plan_empty = 0, plan_building = 1, plan_ready = 2 };

// The room for a plan, by bytes per code unit (the plan holds literal units):
// match.cc checks that the plan of each width fits. About 870, 910 and 1200
// bytes are in use.
inline constexpr size_t plan_slot_align = 16;

struct search_cache_head {
  void (*destroy)(search_cache_head*);
};

struct alignas(plan_slot_align) plan_slot_head {
  std::atomic<uint8_t> state;
  std::atomic<uint8_t> search_hint;
  std::atomic<search_cache_head*> cache;
};

static_assert(sizeof(plan_slot_head) == plan_slot_align);

inline constexpr size_t plan_slot_offset_in(size_t blocksize) {
  return (blocksize + plan_slot_align - 1) / plan_slot_align * plan_slot_align;
}

inline constexpr size_t plan_bytes(unsigned unit_bytes) {
  return 736 + 144 * static_cast<size_t>(unit_bytes);
}

// The allocation a compiled pattern of blocksize bytes needs, slot included.
inline size_t code_allocation_size(size_t blocksize, unsigned unit_bytes) {
  return plan_slot_offset_in(blocksize) + sizeof(plan_slot_head) + plan_bytes(unit_bytes);
}

inline plan_slot_head* plan_slot_of(const format::compiled_header* h) {
  auto* base = reinterpret_cast<uint8_t*>(const_cast<format::compiled_header*>(h));
  return reinterpret_cast<plan_slot_head*>(base + plan_slot_offset_in(h->blocksize));
}

// Where the plan itself lies: right after the head.
inline void* plan_storage_of(plan_slot_head* slot) {
  return slot + 1;
}

// Makes the slot of a new block empty; blocksize must be set.
inline void reset_plan_slot(format::compiled_header* h) {
  void* at = plan_slot_of(h);
  new (at) plan_slot_head{plan_empty, 0, nullptr};
}

// Destroys the search workspace kept in the slot, if any.
inline void release_search_cache(const format::compiled_header* h) {
  search_cache_head* c = plan_slot_of(h)->cache.exchange(nullptr, std::memory_order_acquire);
  if (c != nullptr) c->destroy(c);
}

}  // namespace vorlo::format

#endif
