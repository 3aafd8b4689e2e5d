// Default limits and conventions of the library, reported by vorlo_config and
// placed in every new context.
#ifndef VORLO_CORE_DEFAULTS_H
#define VORLO_CORE_DEFAULTS_H

#include <cstddef>
#include <cstdint>

#include "vorlo.h"

namespace vorlo {

// Ten million match calls or nested backtracking points: far beyond any
// ordinary pattern, small enough that a catastrophic pattern gives up within
// seconds rather than hours.
inline constexpr uint32_t default_match_limit = 10000000;
inline constexpr uint32_t default_depth_limit = 10000000;
// KiB of frame memory the backtracking matcher may hold (about 20 GB): in
// practice the allocator fails first; scripts lower it to exercise the limit.
inline constexpr uint32_t default_heap_limit = 20000000;
// Nesting of parentheses the compiler accepts. Each level costs a few
// hundred bytes of compiler state, never C++ stack.
inline constexpr uint32_t default_parens_nest_limit = 250;
inline constexpr uint32_t default_newline = VORLO_NEWLINE_LF;
inline constexpr uint32_t default_bsr = VORLO_BSR_UNICODE;
inline constexpr uint32_t default_glob_escape = '\\';
inline constexpr uint32_t default_glob_separator = '/';
// Code units per link in 8-bit code (a 16-bit offset, most significant
// byte first).
inline constexpr uint32_t link_size = 2;

inline constexpr const char* unicode_version = "14.0.0";

}  // namespace vorlo

#endif
