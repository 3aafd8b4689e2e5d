// Reports on a compiled pattern: the information report (info), the callout
// list (callout_info), the memory lines (memory) and the frame size
// (framesize), and the wrapper through which every pattern-information
// query of the driver goes.
//
// The functions without a code argument report on compiled_code of the width
// in use; the templates take the pattern explicitly (the pop directives and
// the unit tests use them).
//
// Covered by the info_* script tests.
#ifndef VORLOTEST_REPORT_INFO_H
#define VORLOTEST_REPORT_INFO_H

#include <cstdint>

#include "library/lib.h"

// The characters that open a callout string and, at the same positions, the
// ones that close it. A character not in the first list closes with itself.
inline constexpr char callout_start_delimiters[] = "`'\"^%#${";
inline constexpr char callout_end_delimiters[] = "`'\"^%#$}";

inline uint32_t callout_closing_delimiter(uint32_t open) {
  for (int i = 0; callout_start_delimiters[i] != 0; i++)
    if (static_cast<unsigned char>(callout_start_delimiters[i]) == open)
      return static_cast<unsigned char>(callout_end_delimiters[i]);
  return open;
}

// One pattern-information query. `where` receives a uint32_t, or a pointer
// for items 7 and 19, or a size_t for items 10, 22 and 24. Returns 0; or
// VORLO_ERROR_UNSET (silently) for an unset item when allow_unset; or the
// library's negative result after writing "Error %d from ..." (and, for a
// width mismatch, the line naming both widths).
int get_pattern_info(uint32_t item, bool allow_unset, void* where);
template <int W>
int get_pattern_info(const typename lib<W>::code* code, uint32_t item, bool allow_unset,
                     void* where);

// The listing (bincode, fullbincode), the information report (info) and the
// callout list (callout_info), as pattern_controls asks. Returns 0; 1 when
// the callout enumeration failed; 2 when a query failed or an error text
// could not be produced.
int print_pattern_info();
template <int W>
int print_pattern_info(const typename lib<W>::code* code);

// "Memory allocation (code space): %d" (the code and name table without the
// header), and the JIT code size when the pattern asked for JIT.
void print_memory_info();
template <int W>
void print_memory_info(const typename lib<W>::code* code);

// The reports that follow a compile or a pop, in their fixed order:
// memory, framesize, then print_pattern_info when any of bincode,
// fullbincode, info and callout_info is set. Returns as print_pattern_info
// (2 also when the frame-size query fails).
int print_pattern_reports();

#endif
