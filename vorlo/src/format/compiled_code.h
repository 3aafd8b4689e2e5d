// The layout of a compiled pattern, shared by the compiler that writes it, the
// matchers and serialiser that read it, and the driver's reports.
//
// A compiled pattern is one allocated block:
//
//   compiled_header                      sizeof(compiled_header) bytes
//   name table                           name_table_entries * name_table_entry_units units
//   code                                 items of opcodes.h, ending with op_end
//
// The header's field order and types are fixed: with 32-bit pointers and
// sizes every field sits at the offset noted beside it and the header is 112
// bytes. On a 64-bit build the pointers and size_t grow, the offsets move
// accordingly and the header is larger; the driver uses this same struct, so
// reader and writer always agree, and code that needs "the header size" uses
// compiled_header_size rather than 112.
//
// Name-table entry (entry_units units each): the group number (2 units, most
// significant byte first, in 8-bit code; 1 unit otherwise), the name, then
// zero units up to the end of the entry. entry_units = number size + length
// of the longest name + 1. Entries are sorted by name.
//
// Covered by tests/unit/format_opcodes.cc (FormatCompiledCode).
#ifndef VORLO_FORMAT_COMPILED_CODE_H
#define VORLO_FORMAT_COMPILED_CODE_H

#include <cstddef>
#include <cstdint>

#include "format/opcodes.h"

namespace vorlo::format {

struct compiled_header {
  // The general context's allocator, so that freeing needs no context.
  void* (*malloc_fn)(size_t, void*);  //   0
  void (*free_fn)(void*, void*);      //   4
  void* memory_data;                  //   8
  const uint8_t* tables;              //  12 character tables used at compile time
  void* jit_code;                     //  16 non-null once JIT compilation succeeded
  uint8_t start_bitmap[32];           //  20 valid when flag_start_bitmap is set
  size_t blocksize;                   //  52 total size of the block in bytes
  uint32_t code_marker;               //  56 compiled_code_marker
  uint32_t compile_options;           //  60 options passed to the compiler
  uint32_t compiled_options;          //  64 overall options after (*UTF) etc.
  uint32_t extra_options;             //  68
  uint32_t compiled_flags;            //  72 flag_* below
  uint32_t limit_heap;                //  76 limit_unset unless (*LIMIT_HEAP=)
  uint32_t limit_match;               //  80 limit_unset unless (*LIMIT_MATCH=)
  uint32_t limit_depth;               //  84 limit_unset unless (*LIMIT_DEPTH=)
  uint32_t first_code_unit;           //  88 valid when flag_first_set
  uint32_t last_code_unit;            //  92 valid when flag_last_set
  uint16_t bsr_convention;            //  96 1 = any Unicode newline, 2 = CR, LF, CRLF only
  uint16_t newline_convention;        //  98 1 CR, 2 LF, 3 CRLF, 4 ANY, 5 ANYCRLF, 6 NUL
  uint16_t max_lookbehind;            // 100 in characters
  uint16_t min_length;                // 102 lower bound of a matching subject's length
  uint16_t highest_group_number;      // 104 number of capture groups
  uint16_t highest_backref;           // 106
  uint16_t name_table_entry_units;    // 108
  uint16_t name_table_entries;        // 110
};

inline constexpr std::size_t compiled_header_size = sizeof(compiled_header);

// "Vorl": tells a compiled pattern from other memory (the POSIX wrapper and
// deserialisation check it).
inline constexpr uint32_t compiled_code_marker = 0x566f726cu;
inline constexpr uint32_t limit_unset = 0xFFFFFFFFu;

// compiled_flags bits. The driver reads the unit size, the two caseless
// bits, flag_bsr_set, flag_newline_set and flag_uses_properties directly;
// the rest are the library's own.
enum compiled_flag : uint32_t {
  flag_unit_size_mask = 0x7,  // 1, 2 or 4: bytes per code unit
  flag_first_set = 0x10,      // first_code_unit holds the one possible first unit
  flag_first_caseless = 0x20,
  flag_first_line_start = 0x40,  // a match starts at the subject start or after a newline
  flag_last_set = 0x80,          // last_code_unit holds a unit every match contains
  flag_last_caseless = 0x100,
  flag_start_bitmap = 0x200,
  flag_has_cr_or_lf = 0x400,        // pattern contains an explicit CR or LF
  flag_dupnames_changed = 0x800,    // (?J) inside the pattern
  flag_match_empty = 0x1000,        // can match an empty string
  flag_has_backslash_c = 0x2000,    // contains \C
  flag_bsr_set = 0x4000,            // the pattern fixed the meaning of \R
  flag_newline_set = 0x8000,        // the pattern (or the driver's newline setting) fixed newline
  flag_anchored = 0x10000,          // every match starts at the start position
  flag_has_accept = 0x20000,        // contains *ACCEPT
  flag_has_recursion = 0x40000,     // contains a recursion or subroutine call
  flag_uses_properties = 0x100000,  // uses \p, \P or \X
  // Every possessive repeat that ends an alternative of the pattern was made
  // so by auto-possession, only because nothing follows it (codegen.h,
  // end_possessed); the DFA matcher reads such repeats as greedy.
  flag_end_possessed = 0x80000,
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(compiled_header) == 112);
static_assert(offsetof(compiled_header, jit_code) == 16);
static_assert(offsetof(compiled_header, code_marker) == 56);
static_assert(offsetof(compiled_header, compiled_options) == 64);
static_assert(offsetof(compiled_header, compiled_flags) == 72);
static_assert(offsetof(compiled_header, highest_group_number) == 104);
static_assert(offsetof(compiled_header, name_table_entry_units) == 108);
static_assert(offsetof(compiled_header, name_table_entries) == 110);
#endif
// The code after the header is read in units of up to 4 bytes.
static_assert(compiled_header_size % 4 == 0);

// ---------------------------------------------------------------------------
// Multi-unit numbers. Links and counts take 2 units, most significant byte
// first, in 8-bit code and 1 unit in 16- and 32-bit code. The largest value
// in 8-bit code is therefore 0xFFFF.
template <typename Unit>
constexpr uint32_t get_number(const Unit* p) {
  if constexpr (sizeof(Unit) == 1)
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
  else
    return p[0];
}

template <typename Unit>
constexpr void put_number(Unit* p, uint32_t value) {
  if constexpr (sizeof(Unit) == 1) {
    p[0] = static_cast<Unit>(value >> 8);
    p[1] = static_cast<Unit>(value & 0xFF);
  } else {
    p[0] = static_cast<Unit>(value);
  }
}

template <typename Unit>
constexpr uint32_t get_link(const Unit* p) {
  return get_number(p);
}
template <typename Unit>
constexpr void put_link(Unit* p, uint32_t v) {
  put_number(p, v);
}
template <typename Unit>
constexpr uint32_t get_count(const Unit* p) {
  return get_number(p);
}
template <typename Unit>
constexpr void put_count(Unit* p, uint32_t v) {
  put_number(p, v);
}

template <typename Unit>
constexpr unsigned link_size = width_sizes<Unit>::link;
template <typename Unit>
constexpr unsigned count_size = width_sizes<Unit>::count;
template <typename Unit>
constexpr unsigned class_map_units = width_sizes<Unit>::map;
// Size of the group number at the start of a name-table entry.
template <typename Unit>
constexpr unsigned name_number_units = sizeof(Unit) == 1 ? 2 : 1;

// Largest value a link or count can hold in this width.
template <typename Unit>
constexpr uint32_t max_number = sizeof(Unit) == 1   ? 0xFFFFu
                                : sizeof(Unit) == 2 ? 0xFFFFu
                                                    : 0xFFFFFFFFu;

// ---------------------------------------------------------------------------
// Locating the parts of a compiled pattern.
template <typename Unit>
inline const Unit* name_table(const compiled_header* h) {
  return reinterpret_cast<const Unit*>(reinterpret_cast<const uint8_t*>(h) + compiled_header_size);
}
template <typename Unit>
inline Unit* name_table(compiled_header* h) {
  return const_cast<Unit*>(name_table<Unit>(static_cast<const compiled_header*>(h)));
}

template <typename Unit>
inline const Unit* code_start(const compiled_header* h) {
  return name_table<Unit>(h) +
         static_cast<std::size_t>(h->name_table_entries) * h->name_table_entry_units;
}
template <typename Unit>
inline Unit* code_start(compiled_header* h) {
  return const_cast<Unit*>(code_start<Unit>(static_cast<const compiled_header*>(h)));
}

// Group number and name of name-table entry `index`.
template <typename Unit>
inline uint32_t name_entry_group(const compiled_header* h, uint32_t index) {
  return get_number(name_table<Unit>(h) +
                    static_cast<std::size_t>(index) * h->name_table_entry_units);
}
template <typename Unit>
inline const Unit* name_entry_name(const compiled_header* h, uint32_t index) {
  return name_table<Unit>(h) + static_cast<std::size_t>(index) * h->name_table_entry_units +
         name_number_units<Unit>;
}

// The bytes per code unit recorded in the flags (for width-mismatch checks).
inline unsigned code_unit_bytes_of(const compiled_header* h) {
  return h->compiled_flags & flag_unit_size_mask;
}

}  // namespace vorlo::format

#endif
