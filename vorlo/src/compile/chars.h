// Character facts the compiler needs: case partners and property names. In
// UTF or UCP mode they come from the Unicode tables; below 256 without UCP
// they come from the character tables in force.
#ifndef VORLO_COMPILE_CHARS_H
#define VORLO_COMPILE_CHARS_H

#include <cstddef>
#include <cstdint>

namespace vorlo::compile {

// Offsets of the parts of a character-table set.
constexpr size_t tab_lower = 0, tab_flip = 256, tab_classes = 512, tab_ctypes = 832,
                 tab_length = 1088;
// Class bitmaps inside the class part, 32 bytes each.
constexpr size_t cbit_space = 0, cbit_xdigit = 32, cbit_digit = 64, cbit_upper = 96,
                 cbit_lower = 128, cbit_word = 160, cbit_graph = 192, cbit_print = 224,
                 cbit_punct = 256, cbit_cntrl = 288;
constexpr uint8_t ctype_space = 0x01, ctype_letter = 0x02, ctype_digit = 0x04,
                  ctype_xdigit = 0x08, ctype_word = 0x10, ctype_meta = 0x80;

// The Unicode simple other case of c, or c itself when it has none.
uint32_t unicode_other_case(uint32_t c);
// Index of c's caseless set (characters with more than one other case), or 0.
uint32_t unicode_caseless_set(uint32_t c);
// Looks up the name of \p{name} (already without braces, a leading ^ taken
// off by the caller). Returns false for an unknown name.
bool unicode_property(const char* name, size_t length, uint8_t* type, uint16_t* value);

// UTF validity of a pattern: 0, or a negative UTF error with *offset at the
// first unit of the bad character.
int validate_utf(const uint8_t* s, size_t length, size_t* offset);
int validate_utf(const uint16_t* s, size_t length, size_t* offset);
int validate_utf(const uint32_t* s, size_t length, size_t* offset);

}  // namespace vorlo::compile

#endif
