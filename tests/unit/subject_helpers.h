// Shared by the driver's subject-line unit tests.
#ifndef VORLO_TESTS_UNIT_SUBJECT_HELPERS_H
#define VORLO_TESTS_UNIT_SUBJECT_HELPERS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "subject/subject_line.h"

namespace subject_test {

// Hands one subject line (text, then a newline and a zero, kept in
// line_text) to process_subject_line, checks its result, and returns what
// it wrote; output_file starts afresh for the next line.
inline std::string run_line(std::vector<uint8_t>& line_text, const char* text,
                            int expected_result) {
  line_text.assign(text, text + std::strlen(text));
  line_text.push_back('\n');
  line_text.push_back(0);
  input_buffer = line_text.data();
  EXPECT_EQ(process_subject_line(), expected_result);
  std::fflush(output_file);
  long size = std::ftell(output_file);
  std::string out(static_cast<size_t>(size), 0);
  std::rewind(output_file);
  if (size > 0) {
    EXPECT_EQ(std::fread(out.data(), 1, out.size(), output_file), out.size());
  }
  std::fclose(output_file);
  output_file = std::tmpfile();
  return out;
}

// The driver's state for 8-bit subject lines: default controls, a general
// context with the given memory functions, match contexts and a match data
// block of 15 pairs.
inline void start_8bit_objects(void* (*malloc_fn)(size_t, void*),
                               void (*free_fn)(void*, void*)) {
  using L = lib<8>;
  code_unit_width = 8;
  code_unit_bytes = 1;
  set_default_controls();
  clear_pattern_controls();
  auto& o = objects<8>;
  o.general_context = L::general_context_create(malloc_fn, free_fn, nullptr);
  o.default_match_context = L::match_context_create(o.general_context);
  o.match_context = L::match_context_create(o.general_context);
  o.match_data = L::match_data_create(15, o.general_context);
  match_data_capacity = 15;
}

}  // namespace subject_test

#endif
