/*
 * Calling this function has no effect: its body is empty.
 */
#include "pattern/standins.h"

namespace pattern_standin {

void reset_compile_context() {}

}  // namespace pattern_standin
