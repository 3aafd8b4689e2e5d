// Compile stage; see compile_stage.h.
#include "pattern/compile_stage.h"

int compile_stage() {
  return 0;
}
