// Parsing of modifier lists, in all five places they appear, into the control
// records and the library contexts.
//
// Tested by tests/unit/modifiers_decode.cc (every message, stored values,
// seeded random lists) and the script tests tests/scripts/modifiers_*.
#ifndef VORLOTEST_MODIFIERS_DECODE_H
#define VORLOTEST_MODIFIERS_DECODE_H

#include <cstdint>

#include "modifiers/context_settings.h"
#include "modifiers/controls.h"
#include "modifiers/modifier_table.h"

// Where a list comes from.
enum list_context : int {
  context_pattern_line = 0,     // after a pattern's closing delimiter
  context_pop = 1,              // after #pop and #popcopy
  context_pattern_default = 2,  // #pattern and -pattern
  context_subject_line = 3,     // after \= on a subject line
  context_subject_default = 4,  // #subject and -subject
};

// Where a modifier's value goes: one record, or one library context.
struct modifier_target {
  enum class place : uint8_t { none, pattern_record, subject_record, context };
  place where = place::none;
  pattern_control_record* pattern = nullptr;
  subject_control_record* subject = nullptr;
  context_id context = context_id::compile;

  explicit operator bool() const { return where != place::none; }
};

// Decides whether the row may be used in this list context (and under
// #perltest) and where its value is stored. letter is the single-character
// abbreviation the row was named by, or 0. On refusal writes the message to
// the output file and returns an empty target.
modifier_target check_modifier_context(const modifier_row& row, list_context context,
                                       pattern_control_record* pattern,
                                       subject_control_record* subject, char letter);

// Reads the whole list. The text must be writable: a zero byte is written
// after its last item. Either record may be null as the context dictates.
// Returns false after writing an error message to the output file; the
// items before the failing one have been stored.
bool decode_modifier_list(char* text, list_context context, pattern_control_record* pattern,
                          subject_control_record* subject);

#endif
