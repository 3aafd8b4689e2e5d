// Line classification and the reaction to handler results.
//
// Between groups the first character decides: "#" starts a comment or a
// directive, one of fifteen delimiters a pattern, white space alone is a
// blank line, anything else is an invalid delimiter. In a group every
// non-blank line is a subject line (or a "\= " comment) and a blank line ends
// the group. Handlers return 0 (carry on), 1 (skip the following subject
// lines; never with a terminal, where a failed pattern is simply followed by
// the next one) or 2 (abandon the run).
#include "driver/main_loop.h"

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "driver/directives.h"
#include "driver/library_objects.h"
#include "driver/line_input.h"
#include "driver/run_state.h"
#include "pattern/pattern_line.h"
#include "subject/subject_line.h"

namespace {

constexpr char pattern_delimiters[] = "/!\"'`%&-=_:;,@~";

bool is_space(uint8_t c) {
  return std::isspace(c) != 0;
}

const uint8_t* skip_space(const uint8_t* p) {
  while (is_space(*p)) p++;
  return p;
}

bool is_pattern_delimiter(uint8_t c) {
  return c != 0 && std::strchr(pattern_delimiters, c) != nullptr;
}

void end_group() {
  release_held_pattern();
  std::setlocale(LC_CTYPE, "C");
  skip_state = false;
}

// Classifies and handles one line; returns the handler result, or 0 for
// lines that need no handler.
int handle_line(const uint8_t* line) {
  if (pattern_is_held() || skip_state) {
    const uint8_t* p = skip_space(line);
    if (*p == 0) {
      end_group();
      return 0;
    }
    if (skip_state) return 0;
    if (p[0] == '\\' && p[1] == '=' && is_space(p[2])) return 0;
    return process_subject_line();
  }

  if (line[0] == '#') {
    if (line[1] == 0 || line[1] == '!' || is_space(line[1])) return 0;
    return process_directive(line);
  }

  if (is_pattern_delimiter(line[0])) {
    int result = process_pattern_line();
    dfa_match_count = 0;
    return result;
  }

  if (*skip_space(line) == 0) return 0;
  std::fprintf(output_file, "** Invalid pattern delimiter '%c' (x%x).\n", line[0], line[0]);
  return 1;
}

double ticks_to_milliseconds(clock_t ticks, int repeat_count) {
  if (repeat_count <= 0) return 0.0;
  return (static_cast<double>(ticks) * 1000.0 / repeat_count) / 1000000.0;
}

}  // namespace

void print_timing_totals() {
  std::fprintf(output_file, "--------------------------------------\n");
  const char* align = "";
  if (compile_repeat_count > 0) {
    std::fprintf(output_file, "Total compile time %.4f milliseconds\n",
                 ticks_to_milliseconds(compile_ticks_total, compile_repeat_count));
    if (jit_compile_ticks_total > 0)
      std::fprintf(output_file, "Total JIT compile  %.4f milliseconds\n",
                   ticks_to_milliseconds(jit_compile_ticks_total, compile_repeat_count));
    align = "  ";
  }
  std::fprintf(output_file, "Total match time %s%.4f milliseconds\n", align,
               ticks_to_milliseconds(match_ticks_total, match_repeat_count));
}

int run_main_loop() {
  for (;;) {
    const char* prompt = pattern_is_held() ? "data> " : "  re> ";
    const uint8_t* line = read_input_line(input_file, prompt, input_buffer);
    if (line == nullptr) break;
    if (!input_is_terminal)
      std::fwrite(line, 1, std::strlen(reinterpret_cast<const char*>(line)), output_file);
    std::fflush(output_file);

    int result = handle_line(line);
    if (result == 1) {
      if (!input_is_terminal) skip_state = true;
    } else if (result == 2) {
      std::fprintf(output_file, "** vorlotest run abandoned\n");
      return 1;
    }
  }
  if (input_is_terminal) std::fprintf(output_file, "\n");
  if (show_total_times) print_timing_totals();
  return 0;
}
