// The modifier listing of the -LM option. The script test
// tests/scripts/modifiers_list checks the whole listing.
#ifndef VORLOTEST_MODIFIERS_LISTING_H
#define VORLOTEST_MODIFIERS_LISTING_H

#include <cstdio>

#include "modifiers/modifier_table.h"

// The whole listing: the explanation, the pattern section and the subject
// section.
void list_modifiers(FILE* out);

// One section in two columns under "-------------- TITLE MODIFIERS ...".
void print_modifier_listing(FILE* out, bool pattern_section, const char* title);

// One entry: a marker ('*' for a subject modifier that may also be given on a
// pattern line), the name, and its single-character abbreviations.
void print_modifier_entry(FILE* out, const modifier_row& row, bool pattern_section);

#endif
