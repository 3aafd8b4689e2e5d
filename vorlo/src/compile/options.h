// Option bits as the compiler reads them, with short names. The values are
// the public ones; compile.cc pins each against vorlo.h.
#ifndef VORLO_COMPILE_OPTIONS_H
#define VORLO_COMPILE_OPTIONS_H

#include <cstdint>

namespace vorlo::compile::opt {

// Each constant is one bit of a 32-bit mask, tested with `&`. The names starting with `x_` belong
// to a second mask, `extra_options`, and reuse the low values of the first, so the two must not be
// mixed: 0x4 is `auto_callout` in one and `x_match_word` in the other. The parser works on a copy
// of the main mask, to which settings at the pattern's start can add bits.
constexpr uint32_t allow_empty_class = 0x00000001;
constexpr uint32_t alt_bsux = 0x00000002;
constexpr uint32_t auto_callout = 0x00000004;
constexpr uint32_t caseless = 0x00000008;
// `multiline` takes precedence: the parser looks at this bit for `$` only when that one is clear.
constexpr uint32_t dollar_endonly = 0x00000010;
constexpr uint32_t dotall = 0x00000020;
constexpr uint32_t dupnames = 0x00000040;
constexpr uint32_t extended = 0x00000080;
constexpr uint32_t firstline = 0x00000100;
constexpr uint32_t match_unset_backref = 0x00000200;
constexpr uint32_t multiline = 0x00000400;
constexpr uint32_t never_ucp = 0x00000800;
// Tested in the caller's options after the start settings are read, so a leading (*UTF) fails too.
constexpr uint32_t never_utf = 0x00001000;
constexpr uint32_t no_auto_capture = 0x00002000;
constexpr uint32_t no_auto_possess = 0x00004000;
constexpr uint32_t no_dotstar_anchor = 0x00008000;
constexpr uint32_t no_start_optimize = 0x00010000;
constexpr uint32_t ucp = 0x00020000;
// Swaps greedy and lazy, so `a+?` becomes greedy; possessive repeats keep their kind.
constexpr uint32_t ungreedy = 0x00040000;
constexpr uint32_t utf = 0x00080000;
constexpr uint32_t never_backslash_c = 0x00100000;
constexpr uint32_t alt_circumflex = 0x00200000;
constexpr uint32_t alt_verbnames = 0x00400000;
constexpr uint32_t use_offset_limit = 0x00800000;
constexpr uint32_t extended_more = 0x01000000;
constexpr uint32_t literal = 0x02000000;
constexpr uint32_t match_invalid_utf = 0x04000000;
// Bits 0x08000000 and 0x10000000 are unassigned, hence outside `all_compile`.
constexpr uint32_t endanchored = 0x20000000;
constexpr uint32_t no_utf_check = 0x40000000;
constexpr uint32_t anchored = 0x80000000;

// Every bit the compiler accepts.
constexpr uint32_t all_compile =
    allow_empty_class | alt_bsux | auto_callout | caseless | dollar_endonly | dotall | dupnames |
    extended | firstline | match_unset_backref | multiline | never_ucp | never_utf |
    no_auto_capture | no_auto_possess | no_dotstar_anchor | no_start_optimize | ucp | ungreedy |
    utf | never_backslash_c | alt_circumflex | alt_verbnames | use_offset_limit | extended_more |
    literal | match_invalid_utf | endanchored | no_utf_check | anchored;

// Options that still make sense together with `literal`.
constexpr uint32_t literal_compatible =
    anchored | auto_callout | caseless | endanchored | firstline | match_invalid_utf |
    no_start_optimize | no_utf_check | utf | use_offset_limit | never_utf | never_ucp | ucp |
    no_auto_possess | no_dotstar_anchor | literal;

// Extra compile options.
constexpr uint32_t x_allow_surrogate_escapes = 0x00000001;
constexpr uint32_t x_bad_escape_is_literal = 0x00000002;
constexpr uint32_t x_match_word = 0x00000004;
// Wins over `x_match_word` when both are set; either one adds a single wrapper group.
constexpr uint32_t x_match_line = 0x00000008;
constexpr uint32_t x_escaped_cr_is_lf = 0x00000010;
constexpr uint32_t x_alt_bsux = 0x00000020;
constexpr uint32_t x_allow_lookaround_bsk = 0x00000040;
// The OR of the seven bits above, 0x01 to 0x40; a new bit must be added here by hand.
constexpr uint32_t x_all = 0x0000007f;

}  // namespace vorlo::compile::opt

#endif
