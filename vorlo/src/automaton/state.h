// States of the automaton read from the compiled code, and the ordered,
// de-duplicated sets of them that a simulation keeps per subject position.
//
// A state is a code offset (the item a thread stands before) and a count
// (iterations a counted single-item repeat at that offset has made; 0
// elsewhere). An unbounded repeat counts only up to its minimum, so the number
// of distinct states is bounded by the pattern: the sum over its items of
// (largest bounded count + 1).
//
// A thread is a state plus what one simulation adds: `wait`, the units still
// to pass before the thread is active again (an item that consumed a
// multi-unit character or a whole run steps the thread several units at
// once), and `start`, where the match it belongs to began.
//
// state_index is an open-addressed set of keys with a generation stamp, so
// that starting a new position's set costs nothing: a slot from an older
// generation reads as empty. The first thread to claim a key keeps it, which
// is how a simulation that adds threads in order of their start keeps, for
// each state, the leftmost start that reached it. A lazy DFA caching these
// sets uses state_key to intern the ordered list of one position.
//
// Memory comes from a pool charged against a byte limit (the heap limit of a
// match); nothing grows with the subject.
//
// Covered by tests/unit/dfa_match.cc.
#ifndef VORLO_AUTOMATON_STATE_H
#define VORLO_AUTOMATON_STATE_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo::automaton {

struct state {
  uint32_t pc;     // offset of the item in the code
  uint32_t count;  // iterations of the counted repeat at pc
};

struct thread {
  uint32_t pc, count, wait;
  size_t start;  // subject offset where this thread's match began
};

// Where all of a match's automaton memory comes from.
struct pool {
  const memory_control* mem = nullptr;
  size_t used = 0;
  size_t limit = SIZE_MAX;
  bool limit_hit = false;  // the last failure was the limit, not the allocator

  void* get(size_t bytes) {
    if (bytes > limit || used > limit - bytes) {
      limit_hit = true;
      return nullptr;
    }
    void* p = allocate(*mem, bytes);
    if (p == nullptr) {
      limit_hit = false;
      return nullptr;
    }
    used += bytes;
    return p;
  }
  void put(void* p, size_t bytes) {
    if (p == nullptr) return;
    release(*mem, p);
    used -= bytes;
  }
};

// A growable array of trivially copyable items from a pool; push fails
// instead of throwing.
template <typename T>
struct pod_vector {
  static_assert(std::is_trivially_copyable_v<T>);
  T* data = nullptr;
  size_t size = 0, capacity = 0;

  bool reserve(pool& m, size_t want) {
    if (want <= capacity) return true;
    size_t cap = capacity < 8 ? 8 : capacity;
    while (cap < want) cap *= 2;
    T* d = static_cast<T*>(m.get(cap * sizeof(T)));
    if (d == nullptr) return false;
    if (size > 0) std::memcpy(static_cast<void*>(d), data, size * sizeof(T));
    m.put(data, capacity * sizeof(T));
    data = d;
    capacity = cap;
    return true;
  }
  bool push(pool& m, const T& v) {
    if (size == capacity && !reserve(m, size + 1)) return false;
    data[size++] = v;
    return true;
  }
  void free(pool& m) {
    m.put(data, capacity * sizeof(T));
    data = nullptr;
    size = capacity = 0;
  }
  T& operator[](size_t i) { return data[i]; }
  const T& operator[](size_t i) const { return data[i]; }
  T& back() { return data[size - 1]; }
};

// The set of (pc, count, wait) keys claimed in the current generation.
class state_index {
 public:
  // True when the key was not yet in the set (it is now); false when it
  // was, or when memory ran out (failed() tells which).
  bool insert(pool& m, uint32_t pc, uint32_t count, uint32_t wait) {
    if ((filled_ + 1) * 2 > capacity_ && !grow(m)) {
      failed_ = true;
      return false;
    }
    size_t mask = capacity_ - 1;
    for (size_t i = hash(pc, count, wait) & mask;; i = (i + 1) & mask) {
      slot& s = slots_[i];
      if (s.stamp != stamp_) {
        s = {pc, count, wait, stamp_};
        filled_++;
        return true;
      }
      if (s.pc == pc && s.count == count && s.wait == wait) return false;
    }
  }
  bool failed() const { return failed_; }
  // Starts an empty set.
  void next_generation() {
    filled_ = 0;
    if (++stamp_ == 0) {
      // The stamp wrapped: old slots could read as current.
      for (size_t i = 0; i < capacity_; i++) slots_[i].stamp = 0;
      stamp_ = 1;
    }
  }
  void free(pool& m) {
    m.put(slots_, capacity_ * sizeof(slot));
    slots_ = nullptr;
    capacity_ = filled_ = 0;
  }

 private:
  struct slot {
    uint32_t pc, count, wait, stamp;
  };
  slot* slots_ = nullptr;
  size_t capacity_ = 0, filled_ = 0;
  uint32_t stamp_ = 1;
  bool failed_ = false;

  static size_t hash(uint32_t pc, uint32_t count, uint32_t wait) {
    uint64_t h = (static_cast<uint64_t>(pc) << 32 | count) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(wait) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
  bool grow(pool& m) {
    size_t cap = capacity_ == 0 ? 32 : capacity_ * 2;
    slot* s = static_cast<slot*>(m.get(cap * sizeof(slot)));
    if (s == nullptr) return false;
    for (size_t i = 0; i < cap; i++) s[i].stamp = 0;
    size_t mask = cap - 1;
    for (size_t i = 0; i < capacity_; i++) {
      const slot& o = slots_[i];
      if (o.stamp != stamp_) continue;
      size_t j = hash(o.pc, o.count, o.wait) & mask;
      while (s[j].stamp == stamp_) j = (j + 1) & mask;
      s[j] = o;
    }
    m.put(slots_, capacity_ * sizeof(slot));
    slots_ = s;
    capacity_ = cap;
    return true;
  }
};

// The canonical bytes of one position's ordered state list, for a cache that
// interns such lists as the states of a lazy DFA: each state as two
// little-endian 32-bit words, in list order.
inline bool state_key(pool& m, const state* states, size_t n, pod_vector<uint8_t>& out) {
  out.size = 0;
  if (!out.reserve(m, n * 8)) return false;
  for (size_t i = 0; i < n; i++) {
    uint32_t w[2] = {states[i].pc, states[i].count};
    for (uint32_t v : w)
      for (int b = 0; b < 4; b++) out.data[out.size++] = static_cast<uint8_t>(v >> (8 * b));
  }
  return true;
}

}  // namespace vorlo::automaton

#endif
