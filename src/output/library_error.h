// Printing of the library's error texts. The library writes a text into the
// pattern buffer of the width in use; the driver prints it through the
// character printers, so that it stays plain ASCII.
#pragma once

#include <cstddef>
#include <cstdio>

#include "output/char_print.h"

// Writes `before`, the library's text for `error_number` and `after` to the
// output file. In 16- and 32-bit mode the width's pattern buffer is created
// (or grown) when it cannot hold the text. Returns false, after writing the
// internal-error message, when the library cannot supply the text.
bool print_library_error(int error_number, const char* before, const char* after);

// The same with everything explicit: `get_message(number, buffer, capacity)`
// is the library's error-text call of one width, returning the text length in
// code units or a negative error.
template <typename CU, typename GetMessage>
bool print_library_error_text(FILE* out, GetMessage get_message, int error_number, CU* buffer,
                              size_t capacity, const char* before, const char* after) {
  int length = get_message(error_number, buffer, capacity);
  if (length < 0) {
    std::fprintf(out,
                 "\n** vorlotest internal error: cannot interpret error number\n"
                 "** Unexpected return (%d) from vorlo_get_error_message()\n",
                 length);
    return false;
  }
  std::fputs(before, out);
  print_chars(buffer, length, false, out);
  std::fputs(after, out);
  return true;
}
