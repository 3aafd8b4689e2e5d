// Match-time error texts fetched into a buffer of the subject path's own
// (see error_text.h). Covered by the script tests that show match-time
// errors, such as limits_search and match_setup.
#include "subject/error_text.h"

#include "driver/run_state.h"
#include "library/lib.h"
#include "output/library_error.h"

namespace {

// Comfortably more than the longest text the library has.
constexpr size_t error_text_units = 512;

}  // namespace

bool print_subject_error(int error_number, const char* before, const char* after) {
  return with_width(code_unit_width, [&]<int W>() {
    typename lib<W>::code_unit buffer[error_text_units];
    return print_library_error_text(output_file, lib<W>::get_error_message, error_number, buffer,
                                    error_text_units, before, after);
  });
}
