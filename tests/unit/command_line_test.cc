// What each option writes into the run state and the default records.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run_state.h"
#include "modifiers/controls.h"

namespace {

// Result of one parse. first is an argv index with the program name at 0, so the first option is
// at 1; it is -1 when parsing failed. status starts at -1, which lets a test tell a status the
// parser wrote from one it left alone.
struct parsed {
  int first = 0;
  int status = -1;
  command_line_settings settings;
};

// Parses "vorlotest ARGS..." from a fresh start-up state. The settings point
// into `args`, which must outlive them.
parsed parse(std::vector<std::string>& args) {
  // The default records and the run state are globals that outlive a test, so each parse resets
  // what the tests look at. Without this a row such as -d would leave its control bits set for the
  // next row.
  set_default_controls();
  code_unit_width = 8;
  compile_repeat_count = match_repeat_count = 0;
  show_total_times = false;
  std::vector<char*> argv;
  std::string program = "vorlotest";
  argv.push_back(program.data());
  // The pointers go straight into the strings' own buffers. The vector must not grow or its
  // strings change while the settings are in use.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  parsed p;
  // argc leaves out the closing null, as main's does, so argv[argc] is the null pointer.
  p.first =
      parse_command_line(static_cast<int>(argv.size()) - 1, argv.data(), &p.settings, &p.status);
  return p;
}

constexpr uint32_t auto_callout = 0x00000004u;

TEST(CommandLine, DefaultRecordBits) {
  struct row {
    const char* option;
    uint32_t pattern_options, pattern_control, subject_control, subject_control2, jit;
  };
  // Values are compared whole, not masked, so an option that sets one bit too many fails as well.
  // The jit column is 0 or 7, and the options that name a JIT variant add a control bit to the
  // same 7.
  const row rows[] = {
      {"-ac", auto_callout, 0, 0, 0, 0},
      {"-AC", auto_callout, 0, 0, ctl2_callout_extra, 0},
      {"-b", 0, ctl_fullbincode, 0, 0, 0},
      {"-d", 0, ctl_info | ctl_fullbincode, 0, 0, 0},
      {"-dfa", 0, 0, ctl_dfa, 0, 0},
      {"-i", 0, ctl_info, 0, 0, 0},
      {"-jit", 0, 0, 0, 0, 7},
      {"-jitverify", 0, ctl_jitverify, 0, 0, 7},
      {"-jitfast", 0, ctl_jitfast, 0, 0, 7},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.option);
    std::vector<std::string> args = {r.option, "script.txt"};
    parsed p = parse(args);
    // The program is at 0, the option at 1 and script.txt at 2.
    EXPECT_EQ(p.first, 2);
    EXPECT_EQ(default_pattern_controls.options, r.pattern_options);
    EXPECT_EQ(default_pattern_controls.control, r.pattern_control);
    EXPECT_EQ(default_pattern_controls.control2, 0u);
    EXPECT_EQ(default_pattern_controls.jit, r.jit);
    EXPECT_EQ(default_subject_controls.control, r.subject_control);
    EXPECT_EQ(default_subject_controls.control2, r.subject_control2);
    EXPECT_EQ(default_subject_controls.options, 0u);
  }
}

TEST(CommandLine, WidthQuietAndRememberedStrings) {
  std::vector<std::string> args = {"-16", "-q",  "-pattern", "-i",   "-subject", "dfa", "-error",
                                   "-5",  "-32", "-pattern", "info", "in",       "out"};
  parsed p = parse(args);
  // Thirteen arguments stand at 1 to 13, and "in" is the twelfth. The -i after -pattern and the -5
  // after -error are taken as values although they begin with a dash.
  EXPECT_EQ(p.first, 12);
  EXPECT_EQ(code_unit_width, 32);
  EXPECT_TRUE(p.settings.quiet);
  EXPECT_STREQ(p.settings.pattern_list, "info");  // the last one wins
  EXPECT_STREQ(p.settings.subject_list, "dfa");
  EXPECT_STREQ(p.settings.error_list, "-5");
}

TEST(CommandLine, TimingCounts) {
  struct row {
    std::vector<std::string> args;
    int first, compile_count, match_count;
    bool totals;
  };
  // A count is used up only when the whole word is a number: "10" moves first on to 3, while "x"
  // and "12x" stay at 2 as the first non-option and the count becomes 500000. A later timing
  // option replaces what an earlier one set, so -T then -t ends without totals.
  const row rows[] = {
      {{"-t", "10"}, 3, 10, 10, false},         {{"-tm", "10"}, 3, 0, 10, false},
      {{"-T", "x"}, 2, 500000, 500000, true},   {{"-TM", "7"}, 3, 0, 7, true},
      {{"-T", "-t"}, 3, 500000, 500000, false}, {{"-tm", "3", "-T", "4"}, 5, 4, 4, true},
      {{"-t", " +12"}, 3, 12, 12, false},       {{"-t", "12x"}, 2, 500000, 500000, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    std::vector<std::string> args = r.args;
    parsed p = parse(args);
    EXPECT_EQ(p.first, r.first);
    EXPECT_EQ(compile_repeat_count, r.compile_count);
    EXPECT_EQ(match_repeat_count, r.match_count);
    EXPECT_EQ(show_total_times, r.totals);
  }
}

TEST(CommandLine, DashAloneEndsTheOptions) {
  std::vector<std::string> args = {"-q", "-", "-i"};
  parsed p = parse(args);
  // Index 2 is the lone dash itself, so it is left for the caller as the first non-option.
  EXPECT_EQ(p.first, 2);
  EXPECT_EQ(default_pattern_controls.control, 0u);
}

TEST(CommandLine, MissingValueEndsTheRun) {
  std::vector<std::string> args = {"-i", "-subject"};
  parsed p = parse(args);
  EXPECT_EQ(p.first, -1);
  EXPECT_EQ(p.status, 1);
  // Options before the error have been applied.
  EXPECT_EQ(default_pattern_controls.control, ctl_info);
}

}  // namespace
