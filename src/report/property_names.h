// The driver's table of Unicode property names: the names the library accepts
// after \p and \P, sorted by name in byte order, each with the property type
// and the library's value for it. The table is generated with the library's
// own property numbering (vorlo/src/unicode/tables/ucd_names.h), so the two
// cannot drift apart.
#pragma once

#include <cstdint>

#include "unicode/tables/ucd_names.h"

using property_name_entry = vorlo::ucd::property_name_entry;

inline constexpr int property_name_table_size = vorlo::ucd::property_name_count;
inline constexpr const property_name_entry* property_name_table = vorlo::ucd::property_name_entries;
static_assert(property_name_table_size == 486);

// The block of zero-terminated names that name_offset indexes.
inline constexpr const char* property_name_block = vorlo::ucd::property_names;

inline const char* property_name_text(const property_name_entry& e) {
  return property_name_block + e.name_offset;
}
