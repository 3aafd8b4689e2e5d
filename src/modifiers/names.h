// Printers of the names of control bits, compile options and extra compile
// options. Each name is written with one space before it, in a fixed order;
// no newline is added. Tested by tests/unit/modifiers_names.cc.
#ifndef VORLOTEST_MODIFIERS_NAMES_H
#define VORLOTEST_MODIFIERS_NAMES_H

#include <cstdint>

// The leading text, then the name of every set bit of control and control2
// (subject_literal is never named), to the output file.
void print_controls(uint32_t control, uint32_t control2, const char* before);

// The leading text, the names of the set compile option bits that a modifier
// sets, then the trailing text, to the output file.
void print_compile_options(uint32_t options, const char* before, const char* after);

// As print_compile_options for extra compile options; a zero word is shown
// as " <none>".
void print_extra_options(uint32_t options, const char* before, const char* after);

#endif
