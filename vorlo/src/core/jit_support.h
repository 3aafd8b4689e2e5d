// What the configuration report needs to know about the native-code back end.
// Defined by the JIT (or its stand-in when it is not built).
#ifndef VORLO_CORE_JIT_SUPPORT_H
#define VORLO_CORE_JIT_SUPPORT_H

namespace vorlo {

// Description of the machine the JIT generates code for, or null when this
// build has no JIT.
const char* jit_target_description();

}  // namespace vorlo

#endif
