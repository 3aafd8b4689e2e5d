// compiled_flags bits the compiler sets besides those of
// format/compiled_code.h: match-time settings that a pattern can make at its
// start, and ownership of a private copy of the character tables.
#ifndef VORLO_FORMAT_FLAGS_H
#define VORLO_FORMAT_FLAGS_H

#include <cstdint>

namespace vorlo::format {

constexpr uint32_t flag_notempty = 0x00200000;          // (*NOTEMPTY)
constexpr uint32_t flag_notempty_atstart = 0x00400000;  // (*NOTEMPTY_ATSTART)
constexpr uint32_t flag_no_jit = 0x00800000;            // (*NO_JIT)
constexpr uint32_t flag_own_tables = 0x01000000;        // `tables` is freed with the pattern

}  // namespace vorlo::format

#endif
