// Match data blocks: creation for a number of offset pairs (or for a
// pattern's groups), freeing with whatever the last match left attached, and
// the accessors of the C API.
//
// Covered by tests/unit/core_contexts.cc (CoreMatchData).
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo {

// Allocates and frees the blocks that hold the result of a match, and gives C callers read access
// to them, once per code-unit width. A block is a single allocation, header first and offset
// vector behind it, and carries its own copy of the allocator, so freeing needs no context.
// Creation leaves it in a state that can be freed at once, and matchers later attach a frame
// vector and perhaps a private subject copy, which freeing releases as well. The C functions are
// thin wrappers generated by a macro around the shared template.
template <typename CU>
struct match_data_ops {
  using A = api<CU>;
  using block = typename A::match_data;

  // Room for the header, rounded so that the ovector after it is aligned.
  static constexpr size_t header_size =
      (sizeof(block) + alignof(size_t) - 1) & ~(alignof(size_t) - 1);

  static block* create(uint32_t pairs, const memory_control& m) {
    // A request for 0 still gets one pair, so there is room for the offsets of the whole match.
    if (pairs == 0) pairs = 1;
    // The clamp keeps the count within 16 bits, so the narrowing casts below lose nothing: a
    // request for 70000 yields 65535 pairs.
    if (pairs > max_match_data_pairs) pairs = max_match_data_pairs;
    // Each pair is a start and an end offset; with an 8-byte size_t, 4 pairs add 64 bytes to the
    // header.
    size_t bytes = header_size + 2 * sizeof(size_t) * pairs;
    block* md = static_cast<block*>(allocate(m, bytes));
    if (md == nullptr) return nullptr;
    // Zeroing clears the own-subject flag and heap_frames, which free() reads even if no match
    // ever ran. It must come before the fields are set.
    std::memset(static_cast<void*>(md), 0, bytes);
    md->memctl = m;
    // Points into the same allocation, so the vector is never released on its own.
    md->match_data_ovector =
        reinterpret_cast<size_t*>(reinterpret_cast<unsigned char*>(md) + header_size);
    md->capacity = static_cast<uint16_t>(pairs);
    md->match_data_oveccount = static_cast<uint16_t>(pairs);
    md->rc = VORLO_ERROR_UNSET;
    return md;
  }

  static void free(block* md) {
    if (md == nullptr) return;
    // Copied out because the original lies inside the block released last.
    memory_control m = md->memctl;
    // Without the flag the subject was not allocated for this block and must not be released here.
    if ((md->match_data_flags & match_data_flag_own_subject) != 0)
      release(m, const_cast<CU*>(md->match_data_subject));
    release(m, md->heap_frames);
    release(m, md);
  }
};

}  // namespace vorlo

// Sizing from a pattern adds one pair for the whole match, so 3 groups give 4 pairs. With a null
// context it uses the pattern's allocator, whereas plain creation falls back to the default one.
// Freeing accepts null; the accessors dereference their argument unchecked.
#define VORLO_MATCH_DATA_WRAPPERS(W, CU)                                                         \
  extern "C" {                                                                                   \
  vorlo_match_data_##W* vorlo_match_data_create_##W(uint32_t pairs,                              \
                                                    vorlo_general_context_##W* g) {              \
    return vorlo::match_data_ops<CU>::create(pairs, vorlo::memory_of(g));                        \
  }                                                                                              \
  vorlo_match_data_##W* vorlo_match_data_create_from_pattern_##W(const vorlo_code_##W* code,     \
                                                                 vorlo_general_context_##W* g) { \
    uint32_t groups = 0;                                                                         \
    if (code == nullptr || vorlo_pattern_info_##W(code, VORLO_INFO_CAPTURE_COUNT, &groups) < 0)  \
      return nullptr;                                                                            \
    vorlo::memory_control m = {code->malloc_fn, code->free_fn, code->memory_data};               \
    return vorlo::match_data_ops<CU>::create(groups + 1, g != nullptr ? g->memctl : m);          \
  }                                                                                              \
  void vorlo_match_data_free_##W(vorlo_match_data_##W* md) {                                     \
    vorlo::match_data_ops<CU>::free(md);                                                         \
  }                                                                                              \
  uint32_t vorlo_get_ovector_count_##W(const vorlo_match_data_##W* md) {                         \
    return md->match_data_oveccount;                                                             \
  }                                                                                              \
  size_t* vorlo_get_ovector_pointer_##W(vorlo_match_data_##W* md) {                              \
    return md->match_data_ovector;                                                               \
  }                                                                                              \
  size_t vorlo_get_startchar_##W(const vorlo_match_data_##W* md) {                               \
    return md->startchar;                                                                        \
  }                                                                                              \
  vorlo_sptr_##W vorlo_get_mark_##W(const vorlo_match_data_##W* md) {                            \
    return md->match_data_mark;                                                                  \
  }                                                                                              \
  }

VORLO_MATCH_DATA_WRAPPERS(8, uint8_t)
VORLO_MATCH_DATA_WRAPPERS(16, uint16_t)
VORLO_MATCH_DATA_WRAPPERS(32, uint32_t)
