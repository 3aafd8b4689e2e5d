// Printing of characters and code-unit strings in the driver's escaped form,
// so that output stays printable ASCII whatever the data holds.
//
// print_char and print_chars return the columns printed, which callers use to
// line up markers under printed strings; with no stream (nullptr) they print
// nothing and return the columns they would print. The print_code_unit family
// serves the compiled-code listing: it counts no columns and returns the code
// units consumed beyond the first. Covered by tests/unit/output_char_print.cc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One code point. Without locale tables 0x20-0x7E print as themselves; with
// tables in force (current_tables), any c <= 0xFF the locale calls printable.
// Other values <= 0xFF print as \xhh, or \x{hh} in UTF mode; larger values as
// \x{h...}.
int print_char(uint32_t c, bool utf, FILE* f);

// A string of `length` code units. A negative length means that p addresses a
// unit holding the length and the string starts in the next unit. In UTF mode
// multi-unit characters (UTF-8 sequences, surrogate pairs) print as one code
// point; malformed parts print unit by unit.
int print_chars_8(const uint8_t* p, ptrdiff_t length, bool utf, FILE* f);
int print_chars_16(const uint16_t* p, ptrdiff_t length, bool utf, FILE* f);
int print_chars_32(const uint32_t* p, ptrdiff_t length, bool utf, FILE* f);

// Width-generic form for templates over the code-unit type.
inline int print_chars(const uint8_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_chars_8(p, length, utf, f);
}
inline int print_chars(const uint16_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_chars_16(p, length, utf, f);
}
inline int print_chars(const uint32_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_chars_32(p, length, utf, f);
}

// One literal character of compiled code. `available` is the number of units
// readable at p (at least 1); a multi-unit character cut short by it is shown
// as invalid. A capital \X{..} marks a value that is not a valid character in
// UTF mode.
int print_code_unit_8(FILE* f, const uint8_t* p, bool utf, size_t available = SIZE_MAX);
int print_code_unit_16(FILE* f, const uint16_t* p, bool utf, size_t available = SIZE_MAX);
int print_code_unit_32(FILE* f, uint32_t c, bool utf);
