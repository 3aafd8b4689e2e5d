// Reports on a compiled pattern: the information report (info), the callout
// list (callout_info), the memory lines (memory) and the frame size
// (framesize), and the wrapper through which every pattern-information
// query of the driver goes.
//
// Covered by the info_* script tests.
#ifndef VORLOTEST_REPORT_INFO_H
#define VORLOTEST_REPORT_INFO_H

#include <cstdint>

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

#endif
