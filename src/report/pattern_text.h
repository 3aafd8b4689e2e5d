// The text of a pattern item for the callout displays. Callout records give
// the item's place in code units of the pattern as compiled, while the text
// shown is the pattern line as read (pattern_buffer8). In 16- and 32-bit mode
// a pattern read as UTF-8 has fewer units than bytes, so the place is mapped
// back character by character; otherwise units and bytes coincide.
#ifndef VORLOTEST_REPORT_PATTERN_TEXT_H
#define VORLOTEST_REPORT_PATTERN_TEXT_H

#include <cstddef>

struct pattern_text_span {
  const char* text;
  size_t length;
};

// The bytes of pattern_buffer8 that the units [unit_offset, unit_offset +
// unit_length) came from, always inside the pattern text.
pattern_text_span pattern_text_of(size_t unit_offset, size_t unit_length);

// pattern_buffer8 holds the last pattern line read, so each slot of
// pattern_stack keeps the text of its own pattern: a popped pattern's
// callouts then show its items. A saved-pattern file holds no text, so a
// slot filled by #load keeps the text read last before it, usually that of
// the pattern just saved.
void keep_stacked_pattern_text(int slot);
// Copies the slot's text into pattern_buffer8 (it fitted there once, and the
// buffer only grows).
void restore_stacked_pattern_text(int slot);

#endif
