// Listing of a compiled pattern's code, one item per line, for the bincode,
// fullbincode and debug modifiers. The listing reads the code through the
// library's format headers only (vorlo/src/format/), so what it shows is what
// the compiler wrote.
//
// The walk never leaves the compiled block: an item that would run past the
// block's recorded size ends the listing, as an unknown opcode does.
//
// Covered by tests/unit/format_listing.cc and the listing_* script tests.
#ifndef VORLOTEST_REPORT_LISTING_H
#define VORLOTEST_REPORT_LISTING_H

#include <cstdint>
#include <cstdio>

#include "format/compiled_code.h"

// Lists the code of `code` (a compiled pattern of the named width) to `f`.
// The caller has printed the opening line of hyphens; the listing ends with
// "End" and a closing line of hyphens. With `show_offsets` every item shows
// its offset in code units and brackets show their link values.
void list_compiled_code_8(const void* code, FILE* f, bool show_offsets);
void list_compiled_code_16(const void* code, FILE* f, bool show_offsets);
void list_compiled_code_32(const void* code, FILE* f, bool show_offsets);

template <typename Unit>
void list_compiled_code(const vorlo::format::compiled_header* code, FILE* f, bool show_offsets);

// Prints one property item: `p` addresses the unit holding op_property or
// op_not_property; the property type and value follow it.
void print_property_item_8(FILE* f, const uint8_t* p, const char* before, const char* after);
void print_property_item_16(FILE* f, const uint16_t* p, const char* before, const char* after);
void print_property_item_32(FILE* f, const uint32_t* p, const char* before, const char* after);

// The line of 66 hyphens that frames a listing.
inline constexpr const char* listing_rule =
    "------------------------------------------------------------------";

#endif
