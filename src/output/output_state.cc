/*
 * Tables count as in force exactly while current_tables is non-null.
 */
#include "output/output_state.h"

#include "driver/run_state.h"

bool output_tables_in_force() {
  return current_tables != nullptr;
}
