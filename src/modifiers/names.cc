/*
 * Turns words of control and option bits into lists of names on output_file, which must be open
 * before a printer is called. Control names carry their bits in a table here, while option names
 * are looked up in modifier_table on each call, so their bits are defined in one place only. In
 * both cases the order of the array, not the position of the bit, decides the order of the output.
 */
#include "modifiers/names.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "modifiers/modifier_table.h"

namespace {

// Pairs a printed name with its bit. The bit value alone does not tell which control word it
// belongs to, so second_word has to match the word the constant was defined for.
struct control_name {
  const char* name;
  bool second_word;  // a bit of control2
  uint32_t bit;
};

// Array order is print order, and print_controls walks the whole array, so a new control bit stays
// invisible in the output until it gets an entry here.
const control_name control_names[] = {
    {"aftertext", false, ctl_aftertext},
    {"allaftertext", false, ctl_allaftertext},
    {"allcaptures", false, ctl_allcaptures},
    {"allusedtext", false, ctl_allusedtext},
    {"allvector", true, ctl2_allvector},
    {"altglobal", false, ctl_altglobal},
    {"bincode", false, ctl_bincode},
    {"bsr", true, ctl2_bsr_set},
    {"callout_capture", false, ctl_callout_capture},
    {"callout_extra", true, ctl2_callout_extra},
    {"callout_info", false, ctl_callout_info},
    {"callout_none", false, ctl_callout_none},
    {"callout_no_where", true, ctl2_callout_no_where},
    {"dfa", false, ctl_dfa},
    {"expand", false, ctl_expand},
    {"find_limits", false, ctl_find_limits},
    {"framesize", false, ctl_framesize},
    {"fullbincode", false, ctl_fullbincode},
    {"getall", false, ctl_getall},
    {"global", false, ctl_global},
    {"hex", false, ctl_hex},
    {"info", false, ctl_info},
    {"jitfast", false, ctl_jitfast},
    {"jitverify", false, ctl_jitverify},
    {"mark", false, ctl_mark},
    {"memory", false, ctl_memory},
    {"newline", true, ctl2_newline_set},
    {"null_context", false, ctl_null_context},
    {"null_replacement", true, ctl2_null_replacement},
    {"null_subject", true, ctl2_null_subject},
    {"posix", false, ctl_posix},
    {"posix_nosub", false, ctl_posix_nosub},
    {"push", false, ctl_push},
    {"pushcopy", false, ctl_pushcopy},
    {"pushtablescopy", false, ctl_pushtablescopy},
    {"startchar", false, ctl_startchar},
    {"substitute_callout", true, ctl2_substitute_callout},
    {"substitute_extended", true, ctl2_substitute_extended},
    {"substitute_literal", true, ctl2_substitute_literal},
    {"substitute_matched", true, ctl2_substitute_matched},
    {"substitute_overflow_length", true, ctl2_substitute_overflow_length},
    {"substitute_replacement_only", true, ctl2_substitute_replacement_only},
    {"substitute_unknown_unset", true, ctl2_substitute_unknown_unset},
    {"substitute_unset_empty", true, ctl2_substitute_unset_empty},
    {"use_length", false, ctl_use_length},
    {"utf8_input", false, ctl_utf8_input},
    {"zero_terminate", false, ctl_zero_terminate},
};

// Printed in this order; each name's bit is the one its modifier row sets.
const char* const compile_option_names[] = {
    "alt_bsux",
    "alt_circumflex",
    "alt_verbnames",
    "allow_empty_class",
    "anchored",
    "auto_callout",
    "caseless",
    "dollar_endonly",
    "dotall",
    "dupnames",
    "endanchored",
    "extended",
    "extended_more",
    "firstline",
    "literal",
    "match_invalid_utf",
    "match_unset_backref",
    "multiline",
    "never_backslash_c",
    "never_ucp",
    "never_utf",
    "no_auto_capture",
    "no_auto_possess",
    "no_dotstar_anchor",
    "no_utf_check",
    "no_start_optimize",
    "ucp",
    "ungreedy",
    "use_offset_limit",
    "utf",
};

// The bit of allow_lookaround_bsk is not named.
const char* const extra_option_names[] = {
    "allow_surrogate_escapes",
    "bad_escape_is_literal",
    "extra_alt_bsux",
    "match_word",
    "match_line",
    "escaped_cr_is_lf",
};

// Returns the value column of the named row, which holds option bits only for the bit kinds, so
// the name arrays must list modifiers of such a kind. A name that is not in the table gives 0 and
// is therefore silently never printed.
uint32_t row_bits(const char* name) {
  int i = find_modifier(name, std::strlen(name));
  return i < 0 ? 0 : modifier_table[i].value;
}

// A name is printed when at least one of its row's bits is set, so a row with several bits does
// not need all of them. The options word must be the one the names belong to, since compile and
// extra options are separate words and may use the same bit values. Each name costs a binary
// search, repeated on every call.
void print_option_names(const char* const* names, size_t count, uint32_t options) {
  for (size_t i = 0; i < count; i++)
    if ((options & row_bits(names[i])) != 0) std::fprintf(output_file, " %s", names[i]);
}

}  // namespace

// Both words are tested in a single pass, so names from control and control2 come out interleaved
// in array order. With both words zero only the leading text is written.
void print_controls(uint32_t control, uint32_t control2, const char* before) {
  std::fprintf(output_file, "%s", before);
  for (const control_name& c : control_names) {
    uint32_t word = c.second_word ? control2 : control;
    if ((word & c.bit) != 0) std::fprintf(output_file, " %s", c.name);
  }
}

// Unlike print_extra_options, a zero word gets no placeholder: the leading and trailing texts are
// written next to each other. Set bits that no listed name covers are dropped without a trace.
void print_compile_options(uint32_t options, const char* before, const char* after) {
  std::fprintf(output_file, "%s", before);
  print_option_names(compile_option_names, std::size(compile_option_names), options);
  std::fprintf(output_file, "%s", after);
}

// The placeholder depends on the whole word being zero, not on whether a name was printed. A word
// holding only unnamed bits therefore yields the two texts with nothing between them.
void print_extra_options(uint32_t options, const char* before, const char* after) {
  if (options == 0) {
    std::fprintf(output_file, "%s <none>%s", before, after);
    return;
  }
  std::fprintf(output_file, "%s", before);
  print_option_names(extra_option_names, std::size(extra_option_names), options);
  std::fprintf(output_file, "%s", after);
}
