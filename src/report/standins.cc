// Weak stand-in for the output subsystem's library-error printer, so that
// the reports link before it exists; the real definition replaces it.
#include <cstdint>

#include "driver/run_state.h"
#include "library/lib.h"
#include "output/library_error.h"

__attribute__((weak)) bool print_library_error(int error_number, const char* before,
                                               const char* after) {
  return with_width(code_unit_width, [&]<int W>() {
    typename lib<W>::code_unit buffer[256];
    return print_library_error_text(output_file, lib<W>::get_error_message, error_number, buffer,
                                    256, before, after);
  });
}
