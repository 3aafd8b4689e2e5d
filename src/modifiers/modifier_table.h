// The table of every pattern and subject modifier, the single-character
// abbreviations, and the lookup by name.
//
// Each row says where a modifier may appear (its scope), how its value is
// written and stored (its kind), a kind-dependent value, and the field it
// sets. The rows are sorted by name in byte order, the order find_modifier's
// binary search relies on; tests/unit/modifiers_table.cc checks it, with the
// lookup and the contents of selected rows.
#ifndef VORLOTEST_MODIFIERS_MODIFIER_TABLE_H
#define VORLOTEST_MODIFIERS_MODIFIER_TABLE_H

#include <cstddef>
#include <cstdint>

// Where a modifier may appear. The *_perl scopes are the only ones allowed
// while #perltest is in force.
enum modifier_scope : uint16_t {
  scope_compile_context = 0,
  scope_match_context = 1,
  scope_pattern = 2,
  scope_pattern_perl = 3,
  scope_subject = 4,
  scope_subject_perl = 5,
  scope_both = 6,
  scope_both_perl = 7,
  scope_subject_also_pattern = 8,
  scope_subject_also_pattern_perl = 9,
};

// How a modifier's value is parsed and stored.
enum modifier_kind : uint16_t {
  kind_character = 10,
  kind_convert_list = 11,
  kind_control_bit = 12,
  kind_bsr = 13,
  kind_number_pair = 14,
  kind_signed = 15,
  kind_unsigned = 16,
  kind_optional_unsigned = 17,
  kind_newline = 18,
  kind_number_or_name = 19,
  kind_option_bit = 20,
  kind_size = 21,
  kind_string = 22,
};

// The field a row sets. The first seven are the fields shared by both control
// records; the cc_ and mc_ fields are settings of the compile or match
// context of the width in use.
enum class modifier_field : uint8_t {
  options,
  control,
  control2,
  jitstack,
  replacement,
  substitute_skip,
  substitute_stop,
  // pattern_control_record only
  jit,
  stackguard,
  tables,
  convert_type,
  convert_length,
  convert_glob_escape,
  convert_glob_separator,
  regerror_buffsize,
  locale,
  // subject_control_record only
  posix_startend,
  callout_error,
  callout_fail,
  callout_data,
  copy_numbers,
  get_numbers,
  ovector_count,
  start_offset,
  copy_names,
  get_names,
  // compile context settings
  cc_max_pattern_length,
  cc_bsr,
  cc_newline,
  cc_parens_nest_limit,
  cc_extra_options,
  // match context settings
  mc_offset_limit,
  mc_heap_limit,
  mc_match_limit,
  mc_depth_limit,
};

inline constexpr bool is_shared_field(modifier_field f) {
  return f <= modifier_field::substitute_stop;
}
inline constexpr bool is_compile_context_field(modifier_field f) {
  return f >= modifier_field::cc_max_pattern_length && f <= modifier_field::cc_extra_options;
}
inline constexpr bool is_match_context_field(modifier_field f) {
  return f >= modifier_field::mc_offset_limit;
}

// A field reference stored in a row's value column (the number list of a
// kind_number_or_name row).
inline constexpr uint32_t field_value(modifier_field f) {
  return static_cast<uint32_t>(f);
}

struct modifier_row {
  const char* name;
  modifier_scope scope;
  modifier_kind kind;
  // Bits for the two bit kinds; the default for kind_optional_unsigned; the
  // field size with its terminator for kind_string; the number-list field for
  // kind_number_or_name (whose own field is the name list); else 0.
  uint32_t value;
  modifier_field field;
};

inline constexpr int modifier_table_size = 127;
extern const modifier_row modifier_table[modifier_table_size];

struct single_char_modifier {
  char letter;
  const char* long_name;
  // Row of long_name in modifier_table; -1 until first looked up.
  int index;
};

inline constexpr int single_char_modifier_table_size = 8;
extern single_char_modifier single_char_modifier_table[single_char_modifier_table_size];

// Returns the row whose name is exactly the len bytes at name (which need not
// be zero-terminated), or -1. Case matters; a prefix does not match.
int find_modifier(const char* name, size_t len);

// The comparison the table is sorted under: negative, zero or positive as
// the len bytes at name sort before, equal to or after row_name.
int compare_modifier_name(const char* name, size_t len, const char* row_name);

#endif
