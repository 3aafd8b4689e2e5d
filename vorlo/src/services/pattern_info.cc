// What a compiled pattern tells about itself, and its life cycle:
// vorlo_pattern_info, vorlo_callout_enumerate, vorlo_code_free,
// vorlo_code_copy and vorlo_code_copy_with_tables.
#include <cstring>

#include "format/code_walk.h"
#include "format/flags.h"
#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "format/compiled_code.h"
#include "core/jit_interface.h"
#include "match/backtrack_stack.h"
#include "format/plan_slot.h"
#include "core/character_tables.h"

namespace vorlo::compile {
namespace {

using format::compiled_header;

// The matcher keeps its state in entries of one heap stack (a bracket
// frame, a choice point, an undo record each take one); their size is what
// a match's heap use grows by.
template <class CU>
size_t frame_size() {
  return sizeof(match::entry<CU>);
}

// The tests run in this order because the marker and flags can be read only once h is known to be
// non-null. The masked flag bits hold the unit size in bytes, so a 16-bit pattern given to the
// 8-bit function compares 2 with 1 and yields VORLO_ERROR_BADMODE.
template <class CU>
int check(const compiled_header* h) {
  if (h == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if (h->code_marker != format::compiled_code_marker) return VORLO_ERROR_BADMAGIC;
  if ((h->compiled_flags & format::flag_unit_size_mask) != sizeof(CU)) return VORLO_ERROR_BADMODE;
  return 0;
}

// Runs two switches over the same code: the first settles the size of the result, the second
// fetches it. With a null where, the size is returned without h being looked at, so a null pattern
// is accepted for that query.
template <class CU>
int pattern_info(const compiled_header* h, uint32_t what, void* where) {
  size_t size;
  switch (what) {
    case VORLO_INFO_START_BITMAP:
    case VORLO_INFO_NAME_TABLE:
      size = sizeof(void*);
      break;
    case VORLO_INFO_JIT_SIZE:
    case VORLO_INFO_SIZE:
    case VORLO_INFO_FRAME_SIZE:
      size = sizeof(size_t);
      break;
    default:
      // Codes not listed above and not beyond this bound count as uint32_t results. A code
      // numbered higher is refused here, so adding one means moving the bound or listing it above.
      // A bad pattern is reported ahead of the bad option.
      if (what > VORLO_INFO_EXTRA_OPTIONS) {
        if (where == nullptr) return VORLO_ERROR_BADOPTION;
        int rc = check<CU>(h);
        return rc ? rc : VORLO_ERROR_BADOPTION;
      }
      size = sizeof(uint32_t);
  }
  if (where == nullptr) return static_cast<int>(size);
  int rc = check<CU>(h);
  if (rc) return rc;
  uint32_t v = 0;
  uint32_t f = h->compiled_flags;
  switch (what) {
    case VORLO_INFO_OVERALL_OPTIONS:
      v = h->compiled_options;
      break;
    case VORLO_INFO_COMPILE_OPTIONS:
      v = h->compile_options;
      break;
    case VORLO_INFO_MAX_BACKREF:
      v = h->highest_backref;
      break;
    case VORLO_INFO_BSR:
      v = h->bsr_convention;
      break;
    case VORLO_INFO_CAPTURE_COUNT:
      v = h->highest_group_number;
      break;
    case VORLO_INFO_FIRST_CODE_UNIT:
      // A result of 0 may also be a real unit of value 0; VORLO_INFO_FIRST_CODE_KIND tells the two
      // apart.
      v = (f & format::flag_first_set) ? h->first_code_unit : 0;
      break;
    case VORLO_INFO_FIRST_CODE_KIND:
      v = (f & format::flag_first_set) ? 1 : (f & format::flag_first_line_start) ? 2 : 0;
      break;
    // Results that are not uint32_t are stored in their case and return at once, since the store
    // after the switch writes a uint32_t.
    case VORLO_INFO_START_BITMAP:
      *static_cast<const uint8_t**>(where) =
          (f & format::flag_start_bitmap) ? h->start_bitmap : nullptr;
      return 0;
    case VORLO_INFO_HAS_CR_OR_LF:
      v = (f & format::flag_has_cr_or_lf) ? 1 : 0;
      break;
    case VORLO_INFO_DUPNAMES_CHANGED:
      v = (f & format::flag_dupnames_changed) ? 1 : 0;
      break;
    case VORLO_INFO_JIT_SIZE:
      *static_cast<size_t*>(where) = jit::code_size(h);
      return 0;
    case VORLO_INFO_LAST_CODE_UNIT:
      v = (f & format::flag_last_set) ? h->last_code_unit : 0;
      break;
    case VORLO_INFO_LAST_CODE_KIND:
      v = (f & format::flag_last_set) ? 1 : 0;
      break;
    case VORLO_INFO_MATCH_EMPTY:
      v = (f & format::flag_match_empty) ? 1 : 0;
      break;
    case VORLO_INFO_MATCH_LIMIT:
      // An unset limit leaves *where untouched.
      if (h->limit_match == format::limit_unset) return VORLO_ERROR_UNSET;
      v = h->limit_match;
      break;
    case VORLO_INFO_MAX_LOOKBEHIND:
      v = h->max_lookbehind;
      break;
    case VORLO_INFO_MIN_LENGTH:
      v = h->min_length;
      break;
    case VORLO_INFO_NAME_COUNT:
      v = h->name_table_entries;
      break;
    case VORLO_INFO_NAME_ENTRY_SIZE:
      v = h->name_table_entry_units;
      break;
    case VORLO_INFO_NAME_TABLE:
      *static_cast<const CU**>(where) = format::name_table<CU>(h);
      return 0;
    case VORLO_INFO_NEWLINE:
      v = h->newline_convention;
      break;
    case VORLO_INFO_DEPTH_LIMIT:
      if (h->limit_depth == format::limit_unset) return VORLO_ERROR_UNSET;
      v = h->limit_depth;
      break;
    // Counts the block alone, not the plan slot allocated behind it or a private copy of the
    // tables.
    case VORLO_INFO_SIZE:
      *static_cast<size_t*>(where) = h->blocksize;
      return 0;
    case VORLO_INFO_HAS_BACKSLASH_C:
      v = (f & format::flag_has_backslash_c) ? 1 : 0;
      break;
    case VORLO_INFO_FRAME_SIZE:
      *static_cast<size_t*>(where) = frame_size<CU>();
      return 0;
    case VORLO_INFO_HEAP_LIMIT:
      if (h->limit_heap == format::limit_unset) return VORLO_ERROR_UNSET;
      v = h->limit_heap;
      break;
    case VORLO_INFO_EXTRA_OPTIONS:
      v = h->extra_options;
      break;
  }
  *static_cast<uint32_t*>(where) = v;
  return 0;
}

// Steps through the compiled items from the start of the code and passes each callout to the
// callback. The block is a local rebuilt for each callout, so a callback must copy what it wants
// to keep.
template <class CU, class Block, class Fn>
int callout_enumerate(const compiled_header* h, Fn callback, void* data) {
  int rc = check<CU>(h);
  if (rc) return rc;
  if (callback == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  bool utf = (h->compiled_options & (VORLO_UTF | VORLO_MATCH_INVALID_UTF)) != 0;
  const CU* start = format::code_start<CU>(h);
  // blocksize is in bytes, so it is added to a byte pointer; added to a CU pointer it would
  // overshoot in the wider widths.
  const CU* end = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  constexpr unsigned L = format::link_size<CU>;
  for (const CU* p = start; p < end && *p != format::op_end;) {
    size_t len = format::item_length(p, utf);
    // A length of 0 would leave p in place and loop forever.
    if (len == 0) return VORLO_ERROR_INTERNAL;
    if (*p == format::op_callout || *p == format::op_callout_string) {
      Block b{};
      b.version = 0;
      b.cb_pattern_offset = format::get_link(p + 1);
      b.cb_item_length = format::get_link(p + 1 + L);
      if (*p == format::op_callout) {
        b.cb_number = p[1 + 2 * L];
      } else {
        // A string callout has an opcode, four links, one unit, the string and one closing unit.
        // With L = 2 the string starts at p + 10, and an item of 16 units holds 16 - 11 = 5 string
        // units.
        b.cb_number = 0;
        b.cb_string_offset = format::get_link(p + 1 + 3 * L);
        b.cb_string_length = len - (1 + 4 * L + 1 + 1);
        b.cb_string = p + 1 + 4 * L + 1;
      }
      // The first non-zero value ends the walk and becomes the result.
      int r = callback(&b, data);
      if (r != 0) return r;
    }
    p += len;
  }
  return 0;
}

// The copy uses the original's allocator, and the memcpy carries those allocator fields over, so
// free_code can later release the copy on its own.
template <class Code>
Code* copy_code(const Code* code, bool with_tables) {
  if (code == nullptr) return nullptr;
  memory_control m{code->malloc_fn, code->free_fn, code->memory_data};
  auto* copy = static_cast<Code*>(
      allocate(m, format::code_allocation_size(code->blocksize, code_unit_bytes_of(code))));
  if (copy == nullptr) return nullptr;
  std::memcpy(static_cast<void*>(copy), code, code->blocksize);
  // The slot lies beyond blocksize, so the memcpy has not filled it.
  format::reset_plan_slot(copy);
  // free_code frees the JIT program of each pattern, so a shared one would be freed twice.
  copy->jit_code = nullptr;
  // Without with_tables the copy still points at the original's tables but must not free them. If
  // the original owns them, it has to outlive the copy.
  copy->compiled_flags &= ~format::flag_own_tables;
  if (with_tables && code->tables != nullptr) {
    auto* t = static_cast<uint8_t*>(allocate(m, character_tables_length));
    if (t == nullptr) {
      // Only the block needs releasing: the copy holds no JIT code or tables of its own yet.
      release(m, copy);
      return nullptr;
    }
    std::memcpy(t, code->tables, character_tables_length);
    copy->tables = t;
    // Pointer and flag change together, since free_code decides by the flag alone whether to
    // release the tables.
    copy->compiled_flags |= format::flag_own_tables;
  }
  return copy;
}

template <class Code>
void free_code(Code* code) {
  if (code == nullptr) return;
  // The allocator is copied out first because its fields lie in the block that is released last.
  memory_control m{code->malloc_fn, code->free_fn, code->memory_data};
  jit::free_program(code);
  format::release_search_cache(code);
  if (code->compiled_flags & format::flag_own_tables) release(m, const_cast<uint8_t*>(code->tables));
  release(m, code);
}

}  // namespace
}  // namespace vorlo::compile

// Defines the C functions for one width; CU must have W bits, or check would refuse that width's
// patterns. Decoding in serialize.cc also undoes its work through vorlo_code_free, so free_code
// must suit blocks built there as well as copies.
#define VORLO_INFO_ENTRIES(W, CU)                                                        \
  extern "C" {                                                                           \
  int vorlo_pattern_info_##W(const vorlo_code_##W* code, uint32_t what, void* where) {   \
    return vorlo::compile::pattern_info<CU>(code, what, where);                          \
  }                                                                                      \
  int vorlo_callout_enumerate_##W(const vorlo_code_##W* code,                            \
                                  vorlo_callout_enumerate_fn_##W callback, void* data) { \
    return vorlo::compile::callout_enumerate<CU, vorlo_callout_enumerate_block_##W>(     \
        code, callback, data);                                                           \
  }                                                                                      \
  void vorlo_code_free_##W(vorlo_code_##W* code) {                                       \
    vorlo::compile::free_code(code);                                                     \
  }                                                                                      \
  vorlo_code_##W* vorlo_code_copy_##W(const vorlo_code_##W* code) {                      \
    return vorlo::compile::copy_code(code, false);                                       \
  }                                                                                      \
  vorlo_code_##W* vorlo_code_copy_with_tables_##W(const vorlo_code_##W* code) {          \
    return vorlo::compile::copy_code(code, true);                                        \
  }                                                                                      \
  }
VORLO_INFO_ENTRIES(8, uint8_t)
VORLO_INFO_ENTRIES(16, uint16_t)
VORLO_INFO_ENTRIES(32, uint32_t)
