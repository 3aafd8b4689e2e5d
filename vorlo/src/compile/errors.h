// The compile errors the parser and code generator raise, by short name.
// `error_number` maps each to the library's public number (vorlo.h), so the
// stages never hard-code numbers.
#ifndef VORLO_COMPILE_ERRORS_H
#define VORLO_COMPILE_ERRORS_H

namespace vorlo::compile {

// Lists the compile errors once and builds the cerr enumeration from that list. The parser and
// generator record a cerr with a pattern offset, and compile_pattern passes it through
// error_number before it reaches the caller. A cerr value is just a position in the list:
// end_backslash is 1, end_backslash_c is 2, and a name inserted between them would shift all later
// ones. Raw values should therefore not be stored or shown to users. Since X is a parameter,
// another expansion can produce a table in the same order.
#define VORLO_COMPILE_ERRORS(X)    \
  X(end_backslash)                 \
  X(end_backslash_c)               \
  X(unknown_escape)                \
  X(quantifier_out_of_order)       \
  X(quantifier_too_big)            \
  X(missing_square_bracket)        \
  X(escape_invalid_in_class)       \
  X(class_range_out_of_order)      \
  X(quantifier_invalid)            \
  X(invalid_after_parens_query)    \
  X(posix_class_not_in_class)      \
  X(posix_no_collating)            \
  X(missing_closing_parenthesis)   \
  X(bad_subpattern_reference)      \
  X(pattern_too_large)             \
  X(heap_failed)                   \
  X(unmatched_closing_parenthesis) \
  X(missing_condition_closing)     \
  X(lookbehind_not_fixed_length)   \
  X(zero_relative_reference)       \
  X(too_many_condition_branches)   \
  X(condition_assertion_expected)  \
  X(bad_relative_reference)        \
  X(unknown_posix_class)           \
  X(code_point_too_big)            \
  X(lookbehind_too_complex)        \
  X(lookbehind_backslash_c)        \
  X(unsupported_escape)            \
  X(unsupported_boundary)          \
  X(callout_number_too_big)        \
  X(missing_callout_closing)       \
  X(escape_invalid_in_verb)        \
  X(unrecognized_after_query_p)    \
  X(missing_name_terminator)       \
  X(duplicate_subpattern_name)     \
  X(invalid_subpattern_name)       \
  X(malformed_property)            \
  X(unknown_property)              \
  X(subpattern_name_too_long)      \
  X(too_many_named_subpatterns)    \
  X(octal_byte_too_big)            \
  X(define_too_many_branches)      \
  X(backslash_o_missing_brace)     \
  X(backslash_g_syntax)            \
  X(recursion_missing_closing)     \
  X(verb_unknown)                  \
  X(subpattern_number_too_big)     \
  X(subpattern_name_expected)      \
  X(invalid_octal)                 \
  X(subpattern_names_mismatch)     \
  X(mark_missing_argument)         \
  X(invalid_hexadecimal)           \
  X(backslash_c_syntax)            \
  X(backslash_k_syntax)            \
  X(verb_name_too_long)            \
  X(backslash_u_too_big)           \
  X(missing_digits)                \
  X(version_condition_syntax)      \
  X(callout_no_string_delimiter)   \
  X(callout_bad_string_delimiter)  \
  X(backslash_c_disabled)          \
  X(nest_too_deep)                 \
  X(pattern_string_too_long)       \
  X(pattern_too_complicated)       \
  X(lookbehind_too_long)           \
  X(backslash_n_in_class)          \
  X(callout_string_too_long)       \
  X(surrogate_code_point)          \
  X(utf_disabled)                  \
  X(ucp_disabled)                  \
  X(verb_not_allowed_argument)     \
  X(bad_options)                   \
  X(bad_literal_options)           \
  X(unicode_only_sequence)         \
  X(invalid_hyphen_in_options)     \
  X(alpha_assertion_unknown)       \
  X(script_run_unavailable)        \
  X(too_many_capture_groups)       \
  X(condition_atomic_assertion)    \
  X(backslash_k_in_lookaround)     \
  X(stack_guard)                   \
  X(null_pattern)                  \
  X(bad_extra_options)             \
  X(bad_name_reference)            \
  X(comment_not_closed)            \
  X(start_item_syntax)             \
  X(start_item_number_too_big)     \
  X(class_range_invalid)           \
  X(internal)

// Being a scoped enumeration, it does not convert to int by itself, so passing a cerr where a
// public number is expected fails to compile until error_number is called.
enum class cerr : int {
  // Zero is reserved for success, which puts the listed errors at 1 and up. The parser's fail
  // records an error only while the code is still none, so the first error is the one reported.
  none = 0,
// Each name becomes one enumerator with its comma, numbered on from none. The helper is undefined
// right after use so that it does not leak into files including this header.
#define VORLO_X(name) name,
  VORLO_COMPILE_ERRORS(VORLO_X)
#undef VORLO_X
};

// The public number of an error (positive for compile errors).
int error_number(cerr e);

}  // namespace vorlo::compile

#endif
