// Unicode services of the engine: per-code-point properties, \p name lookup,
// property tests, case variants, grapheme cluster boundaries and UTF
// validation. Everything rests on the generated tables in tables/ (Unicode
// 14.0.0); see vorlo/tools/gen_ucd_tables.py for their layout.
// Tests: tests/unit/unicode_*.cc.
#ifndef VORLO_UNICODE_UCD_H
#define VORLO_UNICODE_UCD_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "unicode/tables/ucd_data.h"
#include "vorlo.h"

namespace vorlo::ucd {

inline constexpr std::uint32_t max_code_point = 0x10FFFF;

// Code points above max_code_point (reachable in 32-bit non-UTF mode) get
// this record: unassigned, unknown script, no properties, no case variants.
extern const record beyond_unicode_record;

inline const record& lookup(std::uint32_t c) {
  if (c > max_code_point) return beyond_unicode_record;
  return records[stage2[stage1[c >> stage_shift] * block_size + (c & (block_size - 1))]];
}

inline int general_category_of(std::uint32_t c) {
  return lookup(c).general_category;
}
inline int gc_group_of_cp(std::uint32_t c) {
  return gc_group_of[lookup(c).general_category];
}
inline int script_of(std::uint32_t c) {
  return lookup(c).script;
}
inline int bidi_class_of(std::uint32_t c) {
  return lookup(c).bidi_class;
}
inline int grapheme_break_of(std::uint32_t c) {
  return lookup(c).grapheme_break;
}

// Script_Extensions membership; a code point without an explicit list has
// just its own script.
inline bool in_script_extensions(std::uint32_t c, int script) {
  const record& r = lookup(c);
  if (r.script_extensions == 0) return r.script == script;
  return (scx_sets[r.script_extensions][script >> 6] >> (script & 63)) & 1;
}

inline bool has_binary_property(std::uint32_t c, int property) {
  return (binary_sets[lookup(c).binary_properties] >> property) & 1;
}

// Simple case folding (statuses C and S).
inline std::uint32_t case_fold(std::uint32_t c) {
  const record& r = lookup(c);
  return r.folds ? static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + r.other_case) : c;
}

// The other case of a code point: its fold target if it folds, else the one
// that folds to it (the simple upper case when that is among several); a code
// point without case variants is its own other case. For members of a caseless
// set the set is the full answer.
inline std::uint32_t other_case(std::uint32_t c) {
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + lookup(c).other_case);
}

// 0, or the index in caseless_sets of the list of all case variants of c
// (c included), ended by -1. Only code points with two or more other cases
// have one.
inline int caseless_set_of(std::uint32_t c) {
  return lookup(c).caseless_set;
}
inline const std::int32_t* caseless_list(int index) {
  return caseless_sets + index;
}

// ---------------------------------------------------------------------------
// \p{...}

struct property_ref {
  int type;   // a property_type
  int value;  // numbering of that type (script, category, binary_property, ...)
};

// Finds a property by name as written between the braces of \p{...} (without
// a leading ^). Case, spaces, hyphens and underscores are ignored; an "is"
// prefix is accepted, as are the forms sc=, script=, scx=, scriptextensions=,
// bc=, bidiclass=, gc=, generalcategory= (":" may stand for "="). sc= gives a
// script-only test; a plain script name tests Script_Extensions for scripts
// that occur in them, and scx= does so for those and for Common and
// Inherited. Returns false for an unknown name.
bool find_property(std::string_view name, property_ref& out);

// The same for a name in code units of any width; units above 0x7F never
// belong to a property name. Separators are dropped while copying, so only
// the significant characters count against the buffer.
template <typename CU>
bool find_property(const CU* name, std::size_t length, property_ref& out) {
  constexpr std::size_t max_name = 64;
  char buffer[max_name];
  std::size_t n = 0;
  for (std::size_t i = 0; i < length; i++) {
    if (name[i] == 0 || name[i] > 0x7F) return false;
    char ch = static_cast<char>(name[i]);
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    if (n == max_name) return false;
    buffer[n++] = ch;
  }
  return find_property(std::string_view(buffer, n), out);
}

// Whether c has the property (type, value), for every property_type.
bool has_property(std::uint32_t c, int type, int value);

// What a property matches under caseless matching, as Perl has it: the
// letter-case categories Lu and Ll widen to L&, Lt and the Uppercase and
// Lowercase properties widen to Cased; everything else is unchanged.
inline property_ref caseless_property(property_ref p) {
  if (p.type == pt_gc && (p.value == gc_lu || p.value == gc_ll)) return {pt_cased_letter, 0};
  if ((p.type == pt_gc && p.value == gc_lt) ||
      (p.type == pt_binary && (p.value == bp_uppercase || p.value == bp_lowercase)))
    return {pt_binary, bp_cased};
  return p;
}

// ---------------------------------------------------------------------------
// Extended grapheme clusters (UAX #29, Unicode 14.0.0).

// What the rules need to know about the text before a candidate boundary:
// the class of the last code point, whether it ends an odd run of regional
// indicators, and how far an emoji ZWJ sequence (ExtPict Extend* ZWJ) got.
struct grapheme_state {
  std::uint8_t last;
  bool odd_regional_indicators;
  std::uint8_t pictographic;  // 0 none, 1 after ExtPict Extend*, 2 after its ZWJ
};

grapheme_state grapheme_start(std::uint32_t first);

// True if a cluster boundary lies between the text summed up in state and the
// next code point c; state then describes the text including c.
bool grapheme_break_before(grapheme_state& state, std::uint32_t c);

// True if a cluster boundary lies between code points a and b whatever text
// comes before a: every walk over the text, from any start, breaks there.
bool grapheme_always_breaks(std::uint32_t a, std::uint32_t b);

// ---------------------------------------------------------------------------
// UTF validation. Results are 0 or the library's UTF error numbers from
// vorlo.h, one number per kind of fault; the fault offset is that of the first
// code unit of the bad character. The short names below are used by the
// validators and their tests.

enum utf_error : int {
  utf8_missing_1 = VORLO_ERROR_UTF8_TRUNCATED_1,  // cut short by the end: 1..5 units missing
  utf8_missing_2 = VORLO_ERROR_UTF8_TRUNCATED_2,
  utf8_missing_3 = VORLO_ERROR_UTF8_TRUNCATED_3,
  utf8_missing_4 = VORLO_ERROR_UTF8_TRUNCATED_4,
  utf8_missing_5 = VORLO_ERROR_UTF8_TRUNCATED_5,
  utf8_byte2_not_continuation = VORLO_ERROR_UTF8_BYTE2_NOT_CONTINUATION,
  utf8_byte3_not_continuation = VORLO_ERROR_UTF8_BYTE3_NOT_CONTINUATION,
  utf8_byte4_not_continuation = VORLO_ERROR_UTF8_BYTE4_NOT_CONTINUATION,
  utf8_byte5_not_continuation = VORLO_ERROR_UTF8_BYTE5_NOT_CONTINUATION,
  utf8_byte6_not_continuation = VORLO_ERROR_UTF8_BYTE6_NOT_CONTINUATION,
  utf8_five_byte_form = VORLO_ERROR_UTF8_FIVE_BYTES,
  utf8_six_byte_form = VORLO_ERROR_UTF8_SIX_BYTES,
  utf8_above_max = VORLO_ERROR_UTF8_TOO_BIG,
  utf8_surrogate = VORLO_ERROR_UTF8_SURROGATE,
  utf8_overlong_2 = VORLO_ERROR_UTF8_OVERLONG_2,
  utf8_overlong_3 = VORLO_ERROR_UTF8_OVERLONG_3,
  utf8_overlong_4 = VORLO_ERROR_UTF8_OVERLONG_4,
  utf8_overlong_5 = VORLO_ERROR_UTF8_OVERLONG_5,
  utf8_overlong_6 = VORLO_ERROR_UTF8_OVERLONG_6,
  utf8_isolated_continuation = VORLO_ERROR_UTF8_ISOLATED_CONTINUATION,
  utf8_byte_fe_ff = VORLO_ERROR_UTF8_BYTE_FE_FF,
  utf16_missing_low_surrogate = VORLO_ERROR_UTF16_MISSING_LOW,
  utf16_invalid_low_surrogate = VORLO_ERROR_UTF16_BAD_LOW,
  utf16_isolated_low_surrogate = VORLO_ERROR_UTF16_ISOLATED_LOW,
  utf32_surrogate = VORLO_ERROR_UTF32_SURROGATE,
  utf32_above_max = VORLO_ERROR_UTF32_TOO_BIG,
};

// The validator computes the truncation and continuation numbers by counting.
static_assert(utf8_missing_5 == utf8_missing_1 - 4);
static_assert(utf8_byte6_not_continuation == utf8_byte2_not_continuation - 4);

int validate_utf(const std::uint8_t* s, std::size_t length, std::size_t* fault_offset);
int validate_utf(const std::uint16_t* s, std::size_t length, std::size_t* fault_offset);
int validate_utf(const std::uint32_t* s, std::size_t length, std::size_t* fault_offset);

}  // namespace vorlo::ucd

#endif
