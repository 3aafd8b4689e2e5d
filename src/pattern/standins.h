// Temporary stand-ins for interfaces of neighbouring subsystems that are not
// in the tree yet. Each is replaced by the real call as soon as it exists.
#pragma once

#include <cstdint>

namespace pattern_standin {

// Working compile context = default compile context of the width in use.
void reset_compile_context();

}  // namespace pattern_standin
