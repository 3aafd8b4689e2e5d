// print_library_error for the width in use: the library writes the text into
// that width's pattern buffer. The 16- and 32-bit buffers are otherwise made
// by the first pattern line, so an error reported before any pattern (a
// failing #load as the first line, say) creates the buffer here, at the
// minimum size the pattern path would give it; a text that still does not
// fit doubles the buffer and is fetched again.
#include "output/library_error.h"

#include <cstdlib>

#include "driver/run_state.h"
#include "library/lib.h"
#include "vorlo.h"

namespace {

// The minimum sizes, in bytes, that the pattern path gives these buffers.
constexpr size_t minimum_buffer16_bytes = 4096;
constexpr size_t minimum_buffer32_bytes = 8192;

// No error text comes near this many code units; the bound only keeps a
// library that keeps answering "too small" from growing the buffer forever.
constexpr size_t max_error_text_units = size_t{1} << 16;

// Gives `buffer` (of `size` bytes) at least `bytes` bytes, keeping what it
// holds. A failed allocation ends the process, as for the pattern path.
template <typename CU>
void grow_buffer(CU*& buffer, size_t& size, size_t bytes, const char* name) {
  if (buffer != nullptr && size >= bytes) return;
  void* grown = std::realloc(buffer, bytes);
  if (grown == nullptr) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed for %s\n", bytes, name);
    std::exit(1);
  }
  buffer = static_cast<CU*>(grown);
  size = bytes;
}

// Fetches the text into `buffer`, creating or growing it first as needed.
template <int W, typename CU>
bool print_into(CU*& buffer, size_t& size, size_t minimum_bytes, const char* name, int error_number,
                const char* before, const char* after) {
  if (buffer == nullptr) grow_buffer(buffer, size, minimum_bytes, name);
  for (;;) {
    size_t capacity = size / sizeof(CU);
    int length = lib<W>::get_error_message(error_number, buffer, capacity);
    if (length != VORLO_ERROR_NOMEMORY || capacity >= max_error_text_units) break;
    grow_buffer(buffer, size, 2 * size, name);
  }
  return print_library_error_text(output_file, lib<W>::get_error_message, error_number, buffer,
                                  size / sizeof(CU), before, after);
}

}  // namespace

bool print_library_error(int error_number, const char* before, const char* after) {
  return with_width(code_unit_width, [&]<int W>() {
    if constexpr (W == 8) {
      size_t capacity = pattern_buffer8 != nullptr ? input_buffer_size : 0;
      return print_library_error_text(output_file, lib<W>::get_error_message, error_number,
                                      pattern_buffer8, capacity, before, after);
    } else if constexpr (W == 16) {
      return print_into<W>(pattern_buffer16, pattern_buffer16_size, minimum_buffer16_bytes,
                           "pbuffer16", error_number, before, after);
    } else {
      return print_into<W>(pattern_buffer32, pattern_buffer32_size, minimum_buffer32_bytes,
                           "pbuffer32", error_number, before, after);
    }
  });
}
