// The two control records that modifiers set: pattern_controls (settings of
// the current pattern line) and subject_controls (settings of the current
// subject line), each with a default instance that the command line and the
// #pattern / #subject directives change.
//
// Layout invariant: both records begin with the same seven fields, held in
// the common base shared_controls. A modifier valid on both kinds of line
// names one of these fields and the parser stores into whichever record is the
// target; the subject set-up then carries a pattern's values over to its
// subjects field by field.
//
// The records are plain trivially copyable data: "reset" is an assignment
// from the default, "clear" is an assignment from {} (all zero bytes).
//
// Tested by tests/unit/modifiers_controls.cc.
#ifndef VORLOTEST_MODIFIERS_CONTROLS_H
#define VORLOTEST_MODIFIERS_CONTROLS_H

#include <cstdint>
#include <type_traits>

// Bits of the control word. Each is named after the modifier that sets it.
inline constexpr uint32_t ctl_aftertext = 0x00000001u;
inline constexpr uint32_t ctl_allaftertext = 0x00000002u;
inline constexpr uint32_t ctl_allcaptures = 0x00000004u;
inline constexpr uint32_t ctl_allusedtext = 0x00000008u;
inline constexpr uint32_t ctl_altglobal = 0x00000010u;
inline constexpr uint32_t ctl_bincode = 0x00000020u;
inline constexpr uint32_t ctl_callout_capture = 0x00000040u;
inline constexpr uint32_t ctl_callout_info = 0x00000080u;
inline constexpr uint32_t ctl_callout_none = 0x00000100u;
inline constexpr uint32_t ctl_dfa = 0x00000200u;
inline constexpr uint32_t ctl_expand = 0x00000400u;
inline constexpr uint32_t ctl_find_limits = 0x00000800u;
inline constexpr uint32_t ctl_framesize = 0x00001000u;
inline constexpr uint32_t ctl_fullbincode = 0x00002000u;
inline constexpr uint32_t ctl_getall = 0x00004000u;
inline constexpr uint32_t ctl_global = 0x00008000u;
inline constexpr uint32_t ctl_hex = 0x00010000u;
inline constexpr uint32_t ctl_info = 0x00020000u;
inline constexpr uint32_t ctl_jitfast = 0x00040000u;
inline constexpr uint32_t ctl_jitverify = 0x00080000u;
inline constexpr uint32_t ctl_mark = 0x00100000u;
inline constexpr uint32_t ctl_memory = 0x00200000u;
inline constexpr uint32_t ctl_null_context = 0x00400000u;
inline constexpr uint32_t ctl_posix = 0x00800000u;
inline constexpr uint32_t ctl_posix_nosub = 0x01000000u;
inline constexpr uint32_t ctl_push = 0x02000000u;
inline constexpr uint32_t ctl_pushcopy = 0x04000000u;
inline constexpr uint32_t ctl_pushtablescopy = 0x08000000u;
inline constexpr uint32_t ctl_startchar = 0x10000000u;
inline constexpr uint32_t ctl_use_length = 0x20000000u;
inline constexpr uint32_t ctl_utf8_input = 0x40000000u;
inline constexpr uint32_t ctl_zero_terminate = 0x80000000u;

// The debug modifier is info and fullbincode together.
inline constexpr uint32_t ctl_debug = ctl_info | ctl_fullbincode;

// Bits of the control2 word. Bits 14 to 29 are never set by a modifier.
inline constexpr uint32_t ctl2_substitute_callout = 0x00000001u;
inline constexpr uint32_t ctl2_substitute_extended = 0x00000002u;
inline constexpr uint32_t ctl2_substitute_literal = 0x00000004u;
inline constexpr uint32_t ctl2_substitute_matched = 0x00000008u;
inline constexpr uint32_t ctl2_substitute_overflow_length = 0x00000010u;
inline constexpr uint32_t ctl2_substitute_replacement_only = 0x00000020u;
inline constexpr uint32_t ctl2_substitute_unknown_unset = 0x00000040u;
inline constexpr uint32_t ctl2_substitute_unset_empty = 0x00000080u;
inline constexpr uint32_t ctl2_subject_literal = 0x00000100u;
inline constexpr uint32_t ctl2_callout_no_where = 0x00000200u;
inline constexpr uint32_t ctl2_callout_extra = 0x00000400u;
inline constexpr uint32_t ctl2_allvector = 0x00000800u;
inline constexpr uint32_t ctl2_null_subject = 0x00001000u;
inline constexpr uint32_t ctl2_null_replacement = 0x00002000u;
// Set when the newline modifier chose a convention other than DEFAULT.
inline constexpr uint32_t ctl2_newline_set = 0x40000000u;
// Set when the bsr modifier chose anycrlf or unicode.
inline constexpr uint32_t ctl2_bsr_set = 0x80000000u;

// Sizes of the text fields, terminating zero included.
inline constexpr int replacement_size = 100;
inline constexpr int locale_size = 32;
inline constexpr int group_numbers_size = 10;  // up to 9 numbers and a negative end slot
inline constexpr int group_names_size = 64;

// "Not set" for convert_type and the number pairs.
inline constexpr uint32_t controls_unset = 0xFFFFFFFFu;

// The seven leading fields that both records share, in this order.
struct shared_controls {
  uint32_t options;                    // compile options (pattern) or match options (subject)
  uint32_t control;                    // ctl_* bits
  uint32_t control2;                   // ctl2_* bits
  uint32_t jitstack;                   // JIT stack size in KiB; 0 = none
  char replacement[replacement_size];  // zero-terminated; empty = no replacement
  uint32_t substitute_skip;
  uint32_t substitute_stop;
};

struct pattern_control_record : shared_controls {
  uint32_t jit;                     // JIT compile option bits 0-7; 0 = no JIT compile
  uint32_t stackguard;              // nesting depth above which compiling is refused; 0 = none
  uint32_t tables;                  // character-table selector 0-3
  uint32_t convert_type;            // conversion option bits; controls_unset = no conversion
  uint32_t convert_length;          // driver-supplied output buffer size; 0 = library allocates
  uint32_t convert_glob_escape;     // a character; 0 = not set
  uint32_t convert_glob_separator;  // a character; 0 = not set
  uint32_t regerror_buffsize;       // 0 = the whole 8-bit pattern buffer
  char locale[locale_size];         // zero-terminated; empty = none
};

struct subject_control_record : shared_controls {
  uint32_t posix_startend[2];  // start, end; both controls_unset = not set
  uint32_t callout_error[2];   // n, m; both controls_unset = not set
  uint32_t callout_fail[2];    // n, m; both controls_unset = not set
  int32_t callout_data;
  int32_t copy_numbers[group_numbers_size];  // ended by the first negative slot
  int32_t get_numbers[group_numbers_size];
  uint32_t ovector_count;
  uint32_t start_offset;
  // Names one after another, each zero-terminated, ended by an empty name.
  char copy_names[group_names_size];
  char get_names[group_names_size];
};

static_assert(std::is_trivially_copyable_v<pattern_control_record>);
static_assert(std::is_trivially_copyable_v<subject_control_record>);

extern pattern_control_record default_pattern_controls;
extern pattern_control_record pattern_controls;
extern subject_control_record default_subject_controls;
extern subject_control_record subject_controls;

// Puts both default records into their start-of-run state: all zero, except
// convert_type (no conversion), the three number pairs (not set), the two
// group-number lists (empty) and ovector_count (15). The working records are
// cleared to all zero.
void set_default_controls();

// The start-of-line states used by the pattern and subject handlers.
inline void reset_pattern_controls() {
  pattern_controls = default_pattern_controls;
}
inline void clear_pattern_controls() {
  pattern_controls = pattern_control_record{};
}
inline void reset_subject_controls() {
  subject_controls = default_subject_controls;
}

#endif
