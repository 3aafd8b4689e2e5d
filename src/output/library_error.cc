// print_library_error for the width in use: the library writes the text into
// that width's pattern buffer, whose capacity in code units is what the
// buffer holds now (0 for a 16- or 32-bit buffer not yet created).
#include "output/library_error.h"

#include "driver/run_state.h"
#include "library/lib.h"

bool print_library_error(int error_number, const char* before, const char* after) {
  return with_width(code_unit_width, [&]<int W>() {
    using code_unit = typename lib<W>::code_unit;
    code_unit* buffer;
    size_t capacity;
    if constexpr (W == 8) {
      buffer = pattern_buffer8;
      capacity = input_buffer_size;
    } else if constexpr (W == 16) {
      buffer = pattern_buffer16;
      capacity = pattern_buffer16_size / sizeof(code_unit);
    } else {
      buffer = pattern_buffer32;
      capacity = pattern_buffer32_size / sizeof(code_unit);
    }
    if (buffer == nullptr) capacity = 0;
    return print_library_error_text(output_file, lib<W>::get_error_message, error_number, buffer,
                                    capacity, before, after);
  });
}
