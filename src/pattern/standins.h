// Temporary stand-ins for interfaces of neighbouring subsystems that are not
// in the tree yet. Each is replaced by the real call as soon as it exists.
#pragma once

#include <cstdint>

namespace pattern_standin {

// Names of the set control bits, each after a space, after `leading`.
void print_controls(uint32_t control, uint32_t control2, const char* leading);

// Working compile context = default compile context of the width in use.
void reset_compile_context();

}  // namespace pattern_standin
