#include "subject/subject_line.h"

// Matching is not built yet; no pattern can be held until patterns compile,
// so the main loop does not reach this.
int process_subject_line() {
  return 0;
}
