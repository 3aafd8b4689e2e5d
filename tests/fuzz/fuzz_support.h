// Pieces shared by the fuzz targets: a reader over the fuzzer's bytes, an
// allocator that can be told to fail, and the walk over everything a
// compiled pattern answers about itself.
//
// A broken invariant stops the target with fuzz_fail(), which aborts, so that
// both libFuzzer and the replay runner report it with the input that led to
// it. The walks read every byte the library hands out (name table, start
// bitmap, callout strings), so that a pointer past a block shows up under
// AddressSanitizer even when nothing else looks at it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/lib.h"
#include "vorlo.h"

[[noreturn]] inline void fuzz_fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

#define FUZZ_CHECK(condition)                \
  do {                                       \
    if (!(condition)) fuzz_fail(#condition); \
  } while (0)

// Takes fixed-size fields off the front of the input; past the end every
// field reads as zero, so that short inputs are still valid.
class fuzz_reader {
 public:
  fuzz_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  uint32_t u16() {
    uint32_t low = byte();
    return low | static_cast<uint32_t>(byte()) << 8;
  }

  uint32_t u32() {
    uint32_t low = u16();
    return low | u16() << 16;
  }

  const uint8_t* rest() const { return data_ + at_; }
  size_t rest_size() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// `count` code units off the input: raw little-endian units, or one byte
// each.
template <typename CU>
std::vector<CU> take_units(fuzz_reader& in, size_t count, bool raw) {
  std::vector<CU> units;
  for (size_t i = 0; i < count; i++) {
    if (raw) {
      uint32_t unit = 0;
      for (size_t b = 0; b < sizeof(CU); b++) unit |= uint32_t{in.byte()} << (8 * b);
      units.push_back(static_cast<CU>(unit));
    } else {
      units.push_back(in.byte());
    }
  }
  return units;
}

// All compile-option and extra-option bits the API defines.
inline constexpr uint32_t all_compile_options =
    VORLO_ALLOW_EMPTY_CLASS | VORLO_ALT_BSUX | VORLO_AUTO_CALLOUT | VORLO_CASELESS |
    VORLO_DOLLAR_ENDONLY | VORLO_DOTALL | VORLO_DUPNAMES | VORLO_EXTENDED | VORLO_FIRSTLINE |
    VORLO_MATCH_UNSET_BACKREF | VORLO_MULTILINE | VORLO_NEVER_UCP | VORLO_NEVER_UTF |
    VORLO_NO_AUTO_CAPTURE | VORLO_NO_AUTO_POSSESS | VORLO_NO_DOTSTAR_ANCHOR |
    VORLO_NO_START_OPTIMIZE | VORLO_UCP | VORLO_UNGREEDY | VORLO_UTF | VORLO_NEVER_BACKSLASH_C |
    VORLO_ALT_CIRCUMFLEX | VORLO_ALT_VERBNAMES | VORLO_USE_OFFSET_LIMIT | VORLO_EXTENDED_MORE |
    VORLO_LITERAL | VORLO_MATCH_INVALID_UTF | VORLO_ENDANCHORED | VORLO_NO_UTF_CHECK |
    VORLO_ANCHORED;

inline constexpr uint32_t all_extra_options =
    VORLO_EXTRA_ALLOW_SURROGATE_ESCAPES | VORLO_EXTRA_BAD_ESCAPE_IS_LITERAL |
    VORLO_EXTRA_MATCH_WORD | VORLO_EXTRA_MATCH_LINE | VORLO_EXTRA_ESCAPED_CR_IS_LF |
    VORLO_EXTRA_ALT_BSUX | VORLO_EXTRA_ALLOW_LOOKAROUND_BSK;

// The general context's allocator: counts the blocks it hands out and, when
// fail_at is n > 0, refuses the n-th request, so that every allocation of an
// operation can be made to fail in turn.
struct failing_allocator {
  unsigned fail_at = 0;
  unsigned requests = 0;
  long live = 0;

  static void* allocate(size_t size, void* data) {
    auto* self = static_cast<failing_allocator*>(data);
    if (++self->requests == self->fail_at) return nullptr;
    void* block = std::malloc(size);
    if (block != nullptr) self->live++;
    return block;
  }

  static void release(void* block, void* data) {
    if (block == nullptr) return;
    static_cast<failing_allocator*>(data)->live--;
    std::free(block);
  }
};

// The code-unit width an input's mode byte selects by its two low bits: 0
// for 8, 1 for 16, 2 and 3 for 32.
inline int width_of_mode(uint8_t mode) {
  return (mode & 0x03) == 0 ? 8 : (mode & 0x03) == 1 ? 16 : 32;
}

// Reads n bytes so that AddressSanitizer sees every one of them.
inline void touch_bytes(const void* p, size_t n) {
  volatile uint8_t sink = 0;
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; i++) sink = sink ^ bytes[i];
  (void)sink;
}

// The answers of vorlo_pattern_info that do not depend on where the pattern
// lies in memory, in item order; a pattern and its copies must agree on all.
template <int W>
std::vector<uint64_t> stable_info(const typename lib<W>::code* code) {
  std::vector<uint64_t> values;
  for (uint32_t item = 0; item <= VORLO_INFO_EXTRA_OPTIONS; item++) {
    if (item == VORLO_INFO_START_BITMAP || item == VORLO_INFO_NAME_TABLE ||
        item == VORLO_INFO_JIT_SIZE)
      continue;
    uint64_t value = 0;
    int rc = lib<W>::pattern_info(code, item, &value);
    values.push_back(rc == 0 ? value : static_cast<uint64_t>(static_cast<int64_t>(rc)) << 32);
  }
  return values;
}

template <int W>
struct enumerate_state {
  size_t pattern_length;  // VORLO_ZERO_TERMINATED when not known
  bool trusted;           // fresh from the compiler
  unsigned calls = 0;
};

template <int W>
int enumerate_callback(typename lib<W>::callout_enumerate_block* block, void* data) {
  using CU = typename lib<W>::code_unit;
  auto* state = static_cast<enumerate_state<W>*>(data);
  state->calls++;
  if (state->pattern_length != VORLO_ZERO_TERMINATED) {
    FUZZ_CHECK(block->cb_pattern_offset <= state->pattern_length);
    FUZZ_CHECK(block->cb_item_length <= state->pattern_length - block->cb_pattern_offset);
  }
  if (block->cb_string != nullptr) {
    if (state->pattern_length != VORLO_ZERO_TERMINATED) {
      FUZZ_CHECK(block->cb_string_offset <= state->pattern_length);
      FUZZ_CHECK(block->cb_string_length <= state->pattern_length);
    }
    // The opening delimiter stands in the unit before the string.
    touch_bytes(block->cb_string - 1, (block->cb_string_length + 1) * sizeof(CU));
  } else {
    FUZZ_CHECK(block->cb_number <= 255);
  }
  return 0;
}

// Everything that can be asked of a compiled pattern without matching it:
// every information item (size first, then value), the name table and start
// bitmap read whole, the callouts enumerated, both kinds of copy (which must
// agree with the original), a match data block sized from it, and the JIT
// compiler. pattern_length bounds the offsets the callouts report; pass
// VORLO_ZERO_TERMINATED for a pattern whose text is not known. Code fresh from
// the compiler (trusted) must also enumerate without an error; decoded code
// may be refused.
template <int W>
void exercise_code(typename lib<W>::code* code, size_t pattern_length, bool trusted,
                   typename lib<W>::general_context* general) {
  using L = lib<W>;
  using CU = typename L::code_unit;

  for (uint32_t item = 0; item <= VORLO_INFO_EXTRA_OPTIONS; item++) {
    int size = L::pattern_info(code, item, nullptr);
    FUZZ_CHECK(size == 4 || size == static_cast<int>(sizeof(void*)));
    alignas(8) uint8_t value[8] = {};
    int rc = L::pattern_info(code, item, value);
    FUZZ_CHECK(rc == 0 || rc == VORLO_ERROR_UNSET);
  }
  FUZZ_CHECK(L::pattern_info(code, VORLO_INFO_EXTRA_OPTIONS + 1, nullptr) < 0);
  uint32_t scratch = 0;
  FUZZ_CHECK(L::pattern_info(code, 0xFFFFFFFFu, &scratch) < 0);

  size_t block_size = 0;
  L::pattern_info(code, VORLO_INFO_SIZE, &block_size);
  touch_bytes(code, block_size);

  uint32_t name_count = 0, entry_size = 0;
  L::pattern_info(code, VORLO_INFO_NAME_COUNT, &name_count);
  L::pattern_info(code, VORLO_INFO_NAME_ENTRY_SIZE, &entry_size);
  const CU* names = nullptr;
  L::pattern_info(code, VORLO_INFO_NAME_TABLE, &names);
  if (name_count > 0) {
    FUZZ_CHECK(names != nullptr);
    touch_bytes(names, static_cast<size_t>(name_count) * entry_size * sizeof(CU));
  }
  const uint8_t* bitmap = nullptr;
  L::pattern_info(code, VORLO_INFO_START_BITMAP, &bitmap);
  if (bitmap != nullptr) touch_bytes(bitmap, 32);

  enumerate_state<W> state{pattern_length, trusted};
  int rc = L::callout_enumerate(code, enumerate_callback<W>, &state);
  FUZZ_CHECK(rc >= 0 || (!trusted && rc == VORLO_ERROR_INTERNAL));

  std::vector<uint64_t> original = stable_info<W>(code);
  if (auto* copy = L::code_copy(code)) {
    FUZZ_CHECK(stable_info<W>(copy) == original);
    L::code_free(copy);
  }
  if (auto* copy = L::code_copy_with_tables(code)) {
    FUZZ_CHECK(stable_info<W>(copy) == original);
    L::code_free(copy);
  }

  L::match_data_free(L::match_data_create_from_pattern(code, general));
  L::jit_compile(code, VORLO_JIT_COMPLETE);
}
