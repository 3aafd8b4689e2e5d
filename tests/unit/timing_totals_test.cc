// The totals block written at the end of a run with -T or -TM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "driver/main_loop.h"
#include "driver/run_state.h"

namespace {

std::string totals(int compile_count, clock_t compile, clock_t jit, int match_count,
                   clock_t match) {
  compile_repeat_count = compile_count;
  compile_ticks_total = compile;
  jit_compile_ticks_total = jit;
  match_repeat_count = match_count;
  match_ticks_total = match;
  FILE* saved = output_file;
  output_file = std::tmpfile();
  print_timing_totals();
  std::rewind(output_file);
  std::string text;
  for (int c; (c = std::getc(output_file)) != EOF;) text += static_cast<char>(c);
  std::fclose(output_file);
  output_file = saved;
  return text;
}

const std::string rule = "--------------------------------------\n";

TEST(TimingTotals, CompileJitAndMatchLinesLineUp) {
  // Ticks are microseconds of processor time; each total is divided by its
  // repeat count and shown in milliseconds.
  EXPECT_EQ(totals(10, 1234567, 5000, 7, 42), rule +
                                                  "Total compile time 123.4567 milliseconds\n"
                                                  "Total JIT compile  0.5000 milliseconds\n"
                                                  "Total match time   0.0060 milliseconds\n");
}

TEST(TimingTotals, NoJitLineWithoutJitTime) {
  EXPECT_EQ(totals(4, 2000, 0, 4, 1000), rule +
                                             "Total compile time 0.5000 milliseconds\n"
                                             "Total match time   0.2500 milliseconds\n");
}

TEST(TimingTotals, MatchOnlyHasNoAlignment) {
  EXPECT_EQ(totals(0, 0, 0, 10, 30000), rule + "Total match time 3.0000 milliseconds\n");
}

}  // namespace
