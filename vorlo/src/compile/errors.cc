// Public numbers of the compiler's errors.
#include "compile/errors.h"

#include "vorlo.h"

namespace vorlo::compile {

// Turns an internal error into the number callers see. compile_pattern passes parser and generator
// errors through here, as well as those it raises itself. The mapping is not one to one: a few
// internal errors share a public number, so a public number cannot always be turned back into the
// cerr that caused it.
int error_number(cerr e) {
  // There is no default case, so a compiler that warns about unhandled enumerators can point out a
  // name added to the list in errors.h but not mapped here.
  switch (e) {
    // Zero stands for success, the value compile_pattern also stores in error_code before it
    // starts.
    case cerr::none: return 0;
    case cerr::end_backslash: return VORLO_ERROR_END_BACKSLASH;
    case cerr::end_backslash_c: return VORLO_ERROR_END_BACKSLASH_C;
    case cerr::unknown_escape: return VORLO_ERROR_UNKNOWN_ESCAPE;
    case cerr::quantifier_out_of_order: return VORLO_ERROR_QUANTIFIER_ORDER;
    case cerr::quantifier_too_big: return VORLO_ERROR_QUANTIFIER_TOO_BIG;
    case cerr::missing_square_bracket: return VORLO_ERROR_MISSING_CLASS_END;
    case cerr::escape_invalid_in_class: return VORLO_ERROR_CLASS_INVALID_ESCAPE;
    case cerr::class_range_out_of_order: return VORLO_ERROR_CLASS_RANGE_ORDER;
    case cerr::class_range_invalid: return VORLO_ERROR_CLASS_RANGE_INVALID;
    case cerr::quantifier_invalid: return VORLO_ERROR_NOTHING_TO_REPEAT;
    case cerr::invalid_after_parens_query: return VORLO_ERROR_UNKNOWN_AFTER_QUERY;
    case cerr::posix_class_not_in_class: return VORLO_ERROR_POSIX_CLASS_OUTSIDE;
    case cerr::posix_no_collating: return VORLO_ERROR_POSIX_COLLATING;
    case cerr::missing_closing_parenthesis: return VORLO_ERROR_MISSING_CLOSING_PARENTHESIS;
    // Shares its number with bad_relative_reference below: callers see the same error whether the
    // group was given by number or by a relative offset. A reference by name has a number of its
    // own.
    case cerr::bad_subpattern_reference: return VORLO_ERROR_NO_SUCH_GROUP;
    case cerr::bad_name_reference: return VORLO_ERROR_NO_SUCH_NAMED_GROUP;
    case cerr::pattern_too_large: return VORLO_ERROR_PATTERN_TOO_LARGE;
    // Raised by compile_pattern when the final block cannot be allocated, with offset 0 because no
    // place in the pattern is to blame.
    case cerr::heap_failed: return VORLO_ERROR_NO_MEMORY;
    case cerr::unmatched_closing_parenthesis: return VORLO_ERROR_UNMATCHED_CLOSING_PARENTHESIS;
    case cerr::missing_condition_closing: return VORLO_ERROR_CONDITION_NOT_CLOSED;
    // Each lookbehind alternative is emitted with a Reverse item that holds its fixed length, so
    // one without such a length has no form in the compiled code.
    case cerr::lookbehind_not_fixed_length: return VORLO_ERROR_LOOKBEHIND_NOT_FIXED;
    case cerr::zero_relative_reference: return VORLO_ERROR_ZERO_RELATIVE_REFERENCE;
    case cerr::too_many_condition_branches: return VORLO_ERROR_CONDITION_TOO_MANY_BRANCHES;
    case cerr::condition_assertion_expected: return VORLO_ERROR_CONDITION_ASSERTION_EXPECTED;
    case cerr::bad_relative_reference: return VORLO_ERROR_NO_SUCH_GROUP;
    case cerr::unknown_posix_class: return VORLO_ERROR_UNKNOWN_POSIX_CLASS;
    case cerr::code_point_too_big: return VORLO_ERROR_CODE_POINT_TOO_BIG;
    case cerr::lookbehind_too_complex: return VORLO_ERROR_LOOKBEHIND_TOO_COMPLEX;
    case cerr::lookbehind_backslash_c: return VORLO_ERROR_BACKSLASH_C_IN_LOOKBEHIND;
    case cerr::unsupported_escape: return VORLO_ERROR_UNSUPPORTED_ESCAPE;
    case cerr::callout_number_too_big: return VORLO_ERROR_CALLOUT_NUMBER_TOO_BIG;
    case cerr::missing_callout_closing: return VORLO_ERROR_CALLOUT_NOT_CLOSED;
    // Reported as an unknown verb, with the same number as verb_unknown.
    case cerr::escape_invalid_in_verb: return VORLO_ERROR_VERB_UNKNOWN;
    case cerr::unrecognized_after_query_p: return VORLO_ERROR_UNKNOWN_AFTER_QUERY_P;
    case cerr::missing_name_terminator: return VORLO_ERROR_GROUP_NAME_UNTERMINATED;
    case cerr::duplicate_subpattern_name: return VORLO_ERROR_DUPLICATE_GROUP_NAME;
    case cerr::invalid_subpattern_name: return VORLO_ERROR_GROUP_NAME_DIGIT;
    case cerr::malformed_property: return VORLO_ERROR_PROPERTY_SYNTAX;
    case cerr::unknown_property: return VORLO_ERROR_UNKNOWN_PROPERTY;
    case cerr::subpattern_name_too_long: return VORLO_ERROR_GROUP_NAME_TOO_LONG;
    case cerr::too_many_named_subpatterns: return VORLO_ERROR_TOO_MANY_NAMES;
    case cerr::octal_byte_too_big: return VORLO_ERROR_OCTAL_TOO_BIG;
    case cerr::define_too_many_branches: return VORLO_ERROR_DEFINE_TOO_MANY_BRANCHES;
    case cerr::backslash_o_missing_brace: return VORLO_ERROR_BACKSLASH_O_MISSING_BRACE;
    case cerr::backslash_g_syntax: return VORLO_ERROR_BACKSLASH_G_SYNTAX;
    case cerr::recursion_missing_closing: return VORLO_ERROR_RECURSION_SYNTAX;
    case cerr::verb_unknown: return VORLO_ERROR_VERB_UNKNOWN;
    case cerr::subpattern_number_too_big: return VORLO_ERROR_GROUP_NUMBER_TOO_BIG;
    case cerr::subpattern_name_expected: return VORLO_ERROR_GROUP_NAME_EXPECTED;
    case cerr::invalid_octal: return VORLO_ERROR_NON_OCTAL_DIGIT;
    case cerr::subpattern_names_mismatch: return VORLO_ERROR_DUPLICATE_NAME_NUMBERS;
    // The opposite case, a verb given an argument it does not take, is verb_not_allowed_argument
    // and has its own number.
    case cerr::mark_missing_argument: return VORLO_ERROR_VERB_NEEDS_ARGUMENT;
    case cerr::invalid_hexadecimal: return VORLO_ERROR_NON_HEX_DIGIT;
    case cerr::backslash_c_syntax: return VORLO_ERROR_BACKSLASH_C_SYNTAX;
    case cerr::backslash_k_syntax: return VORLO_ERROR_BACKSLASH_K_SYNTAX;
    case cerr::verb_name_too_long: return VORLO_ERROR_VERB_NAME_TOO_LONG;
    case cerr::backslash_u_too_big: return VORLO_ERROR_BACKSLASH_U_TOO_BIG;
    case cerr::missing_digits: return VORLO_ERROR_MISSING_DIGITS;
    case cerr::version_condition_syntax: return VORLO_ERROR_VERSION_SYNTAX;
    case cerr::callout_no_string_delimiter: return VORLO_ERROR_CALLOUT_STRING_UNTERMINATED;
    case cerr::callout_bad_string_delimiter: return VORLO_ERROR_CALLOUT_BAD_DELIMITER;
    case cerr::backslash_c_disabled: return VORLO_ERROR_BACKSLASH_C_LOCKED;
    case cerr::nest_too_deep: return VORLO_ERROR_PARENS_TOO_DEEP;
    // Raised before parsing when the pattern is longer than the context's max_pattern_length. It
    // is kept apart from pattern_too_large, so a limit set by the caller can be told from the
    // other size error.
    case cerr::pattern_string_too_long: return VORLO_ERROR_PATTERN_TOO_LONG;
    case cerr::pattern_too_complicated: return VORLO_ERROR_START_ITEM_NUMBER_TOO_BIG;
    case cerr::lookbehind_too_long: return VORLO_ERROR_LOOKBEHIND_TOO_LONG;
    case cerr::backslash_n_in_class: return VORLO_ERROR_BACKSLASH_N_IN_CLASS;
    case cerr::callout_string_too_long: return VORLO_ERROR_CALLOUT_STRING_TOO_LONG;
    case cerr::surrogate_code_point: return VORLO_ERROR_SURROGATE_ESCAPE;
    case cerr::utf_disabled: return VORLO_ERROR_UTF_LOCKED;
    case cerr::ucp_disabled: return VORLO_ERROR_UCP_LOCKED;
    case cerr::verb_not_allowed_argument: return VORLO_ERROR_VERB_ARGUMENT_NOT_ALLOWED;
    // Raised for an option bit outside opt::all_compile. Unknown bits in the extra options give
    // bad_extra_options instead, so the caller can tell which word was wrong.
    case cerr::bad_options: return VORLO_ERROR_BAD_OPTIONS;
    // The bits may be valid ones here: this is raised when they cannot be combined with literal
    // mode.
    case cerr::bad_literal_options: return VORLO_ERROR_LITERAL_OPTIONS;
    case cerr::unicode_only_sequence: return VORLO_ERROR_BACKSLASH_N_U_NOT_UTF;
    case cerr::invalid_hyphen_in_options: return VORLO_ERROR_OPTION_HYPHEN;
    case cerr::alpha_assertion_unknown: return VORLO_ERROR_ALPHA_ASSERTION_UNKNOWN;
    case cerr::script_run_unavailable: return VORLO_ERROR_SCRIPT_RUN_NEEDS_UNICODE;
    case cerr::too_many_capture_groups: return VORLO_ERROR_TOO_MANY_GROUPS;
    // Shares its number with condition_assertion_expected, so the two differ inside the compiler
    // but not for callers.
    case cerr::condition_atomic_assertion: return VORLO_ERROR_CONDITION_ASSERTION_EXPECTED;
    case cerr::backslash_k_in_lookaround: return VORLO_ERROR_BACKSLASH_K_IN_LOOKAROUND;
    case cerr::stack_guard: return VORLO_ERROR_RECURSION_GUARD;
    // A null pointer gives this error when the length is not zero; null with length 0 compiles as
    // an empty pattern.
    case cerr::null_pattern: return VORLO_ERROR_NULL_PATTERN;
    case cerr::bad_extra_options: return VORLO_ERROR_BAD_EXTRA_OPTIONS;
    case cerr::comment_not_closed: return VORLO_ERROR_COMMENT_NOT_CLOSED;
    case cerr::start_item_syntax: return VORLO_ERROR_START_ITEM_SYNTAX;
    case cerr::start_item_number_too_big: return VORLO_ERROR_START_ITEM_NUMBER_TOO_BIG;
    case cerr::internal: return VORLO_ERROR_COMPILER_INTERNAL;
  }
  // Reached by a value that is none of the enumerators, such as an int cast to cerr. It is
  // reported as an internal error, so a failure cannot come out as 0 and look like success.
  return VORLO_ERROR_COMPILER_INTERNAL;
}

}  // namespace vorlo::compile
