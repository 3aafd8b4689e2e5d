// Character facts the compiler needs: case partners and property names. In
// UTF or UCP mode they come from the Unicode tables; below 256 without UCP
// they come from the character tables in force.
#ifndef VORLO_COMPILE_CHARS_H
#define VORLO_COMPILE_CHARS_H

#include <cstddef>
#include <cstdint>

#include "core/character_tables.h"

namespace vorlo::compile {

// Offsets of the parts of a character-table set (core/character_tables.h
// owns the layout; these are the compiler's short names for it).
constexpr size_t tab_flip = case_flip_offset, tab_classes = class_bitmaps_offset;
constexpr size_t cbit_space = class_space * class_bitmap_bytes,
                 cbit_xdigit = class_xdigit * class_bitmap_bytes,
                 cbit_digit = class_digit * class_bitmap_bytes,
                 cbit_upper = class_upper * class_bitmap_bytes,
                 cbit_lower = class_lower * class_bitmap_bytes,
                 cbit_word = class_word * class_bitmap_bytes,
                 cbit_graph = class_graph * class_bitmap_bytes,
                 cbit_print = class_print * class_bitmap_bytes,
                 cbit_punct = class_punct * class_bitmap_bytes,
                 cbit_cntrl = class_cntrl * class_bitmap_bytes;

// The Unicode simple other case of c, or c itself when it has none.
uint32_t unicode_other_case(uint32_t c);
// Index of c's caseless set (characters with more than one other case), or 0.
uint32_t unicode_caseless_set(uint32_t c);
// Looks up the name of \p{name} (already without braces, a leading ^ taken
// off by the caller). Returns false for an unknown name.
bool unicode_property(const char* name, size_t length, uint8_t* type, uint16_t* value);

// Widens a property for caseless matching as Perl does: Lu and Ll become
// L&; Lt, Uppercase and Lowercase become Cased.
void caseless_unicode_property(uint8_t* type, uint16_t* value);
// Under UCP, \d \s \w and their negations (op_not_digit .. op_word_char) are
// the Unicode properties Nd, Xsp and Xwd. Gives the property and whether the
// op is the positive form; false for any other op.
bool ucp_class_property(uint32_t op, uint8_t* type, uint16_t* value, bool* positive);

// UTF validity of a pattern: 0, or a negative UTF error with *offset at the
// first unit of the bad character.
int validate_utf(const uint8_t* s, size_t length, size_t* offset);
int validate_utf(const uint16_t* s, size_t length, size_t* offset);
int validate_utf(const uint32_t* s, size_t length, size_t* offset);

}  // namespace vorlo::compile

#endif
