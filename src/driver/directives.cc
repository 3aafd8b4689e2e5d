// Directive recognition and handlers; see directives.h.
#include "driver/directives.h"

int process_directive(const uint8_t* line) {
  (void)line;
  return 0;
}
