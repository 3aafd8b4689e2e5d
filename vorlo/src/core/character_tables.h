// Character tables: the byte-wise case maps, class bitmaps and character
// types that the compiler consults for code points below 256 when no
// Unicode rules apply.
//
// Layout of one set (tables_length = 1088 bytes):
//
//   offset    0  lower-case map, 256 bytes
//   offset  256  case-flip map, 256 bytes (upper <-> lower; others map to themselves)
//   offset  512  ten class bitmaps of 32 bytes, bit c = bit c%8 of byte c/8, in the
//                order of class_bitmap below
//   offset  832  character-type bytes, 256 bytes, ctype_* bits below
//
// Two sets are built in: the C locale's (also the library's default when a
// compile context names no tables) and one for an ISO-8859-1 locale.
// vorlo_maketables builds a set from the C library's classification in the
// current LC_CTYPE locale. Covered by tests/unit/services_character_tables.cc.
#ifndef VORLO_CORE_CHARACTER_TABLES_H
#define VORLO_CORE_CHARACTER_TABLES_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorlo {

inline constexpr size_t lower_case_offset = 0;
inline constexpr size_t case_flip_offset = 256;
inline constexpr size_t class_bitmaps_offset = 512;
inline constexpr size_t ctypes_offset = 832;
inline constexpr size_t character_tables_length = 1088;

enum class_bitmap : unsigned {
  class_space = 0,
  class_xdigit = 1,
  class_digit = 2,
  class_upper = 3,
  class_lower = 4,
  class_word = 5,
  class_graph = 6,
  class_print = 7,
  class_punct = 8,
  class_cntrl = 9,
};
inline constexpr unsigned class_bitmap_count = 10;
inline constexpr size_t class_bitmap_bytes = 32;

inline constexpr uint8_t ctype_space = 0x01;
inline constexpr uint8_t ctype_letter = 0x02;
inline constexpr uint8_t ctype_digit = 0x04;
inline constexpr uint8_t ctype_xdigit = 0x08;
inline constexpr uint8_t ctype_word = 0x10;
inline constexpr uint8_t ctype_meta = 0x80;  // special in a pattern outside a class

static_assert(class_bitmaps_offset + class_bitmap_count * class_bitmap_bytes == ctypes_offset);
static_assert(ctypes_offset + 256 == character_tables_length);

using character_table_set = std::array<uint8_t, character_tables_length>;

// Use .data() where a table pointer is wanted.
extern const character_table_set c_locale_tables;
extern const character_table_set latin1_tables;

inline const uint8_t* class_bitmap_of(const uint8_t* tables, class_bitmap which) {
  return tables + class_bitmaps_offset + which * class_bitmap_bytes;
}
inline bool in_class(const uint8_t* tables, class_bitmap which, uint32_t c) {
  return c < 256 && (class_bitmap_of(tables, which)[c / 8] & (1u << (c % 8))) != 0;
}

}  // namespace vorlo

#endif
