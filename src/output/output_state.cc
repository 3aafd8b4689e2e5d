#include "output/output_state.h"

// Stand-in until the run state exists: no locale tables.
bool output_tables_in_force() {
  return false;
}
