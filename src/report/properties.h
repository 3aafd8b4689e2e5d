// Unicode property names for the reports: turning a (type, value) pair from
// compiled code back into a name, and the -LP / -LS listings.
// Tests: tests/unit/unicode_report_test.cc, tests/scripts/properties_*.
#pragma once

#include <string>

// A name from property_name_table for (type, value), or "??" when no entry
// has them. Type 4 (script) also finds scripts of type 5. Among synonyms a
// three-letter script name wins, else the longest of the last two in table
// order.
const char* find_property_name(unsigned type, unsigned value);

// The display text of one synonym group: name offsets into the name block,
// ended by -1. The main name comes first (for scripts the first three-letter
// name, otherwise the longest, earliest on a tie), then the others in group
// order in parentheses. An empty group gives an empty text.
void format_property_group(const int* group, std::string& out, bool scripts);

// Writes the -LP listing (binary properties) or, with scripts_only, the -LS
// listing (scripts) to standard output. Returns the exit status, 0.
int list_properties(bool scripts_only);
