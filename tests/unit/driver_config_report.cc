// The -C report (with and without an item), the version line and the -error
// listing, with their exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "driver/config_report.h"
#include "driver/run_state.h"

namespace {

// What one call left behind: its text on each standard stream and the value it returned. The tests
// compare the three separately, because a report can put its message on standard error and still
// return 0.
struct captured {
  std::string out;
  std::string err;
  int status;
};

// Runs f with both streams redirected and reads them back afterwards. Calls must not nest: gtest
// allows one capturer per stream at a time. Anything f prints through stdout or stderr is caught,
// so f must return an int and need not know it is being watched.
template <typename F>
captured capture(F f) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = f();
  // Text still held in the stdio buffer has to reach the capture before it is read back.
  std::fflush(stdout);
  captured c;
  c.out = testing::internal::GetCapturedStdout();
  c.err = testing::internal::GetCapturedStderr();
  c.status = status;
  return c;
}

TEST(DriverConfigReport, EachItemPrintsItsValueAndStatus) {
  // For a numeric item the number printed is also the status, so linksize prints 2 and returns 2.
  // The items answered in words, bsr and newline, return 0. The jit row follows the build.
  struct {
    const char* item;
    const char* out;
    int status;
  } const cases[] = {
      {"backslash-C", "1\n", 1}, {"bsr", "ANY\n", 0},    {"ebcdic", "0\n", 0},
      {"ebcdic-nl", "0\n", 0},   {"jit", VORLO_JIT ? "1\n" : "0\n", VORLO_JIT},    {"linksize", "2\n", 2},
      {"newline", "LF\n", 0},    {"vorlo-16", "1\n", 1}, {"vorlo-32", "1\n", 1},
      {"vorlo-8", "1\n", 1},     {"unicode", "1\n", 1},
  };
  for (const auto& c : cases) {
    captured r = capture([&] { return config_report(c.item); });
    EXPECT_EQ(r.out, c.out) << c.item;
    EXPECT_EQ(r.status, c.status) << c.item;
    EXPECT_EQ(r.err, "") << c.item;
  }
}

TEST(DriverConfigReport, UnknownItemIsReportedOnStandardErrorWithStatusZero) {
  // Names must match whole and in case: a capital letter, a shortened name and an extra letter are
  // all refused.
  for (const char* item : {"Linksize", "link", "linksizes", ""}) {
    captured r = capture([&] { return config_report(item); });
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("** Unknown -C option '") + item + "'\n");
    // bsr also returns 0, so the status alone cannot tell an unknown item from a valid one; only
    // standard error does.
    EXPECT_EQ(r.status, 0);
  }
}

TEST(DriverConfigReport, FullReport) {
  // A null item asks for the whole report.
  captured r = capture([] { return config_report(nullptr); });
  // Compared as one text, so a changed version, limit or default must be changed here too. Only
  // the JIT line varies with the build.
  EXPECT_EQ(r.out,
            "VORLO version 0.1.0 2026-12-23\n"
            "Compiled with\n"
            "  8-bit support\n"
            "  16-bit support\n"
            "  32-bit support\n"
            "  UTF and UCP support (Unicode version 14.0.0)\n" +
                std::string(VORLO_JIT ? "  Just-in-time compiler support: x86-64 little-endian\n"
                                      : "  No just-in-time compiler support\n") +
                "  Default newline sequence is LF\n"
            "  \\R matches all Unicode newlines\n"
            "  \\C is supported\n"
            "  Internal link size = 2\n"
            "  Parentheses nest limit = 250\n"
            "  Default heap limit = 20000000 kibibytes\n"
            "  Default match limit = 10000000\n"
            "  Default depth limit = 10000000\n"
            "  vorlotest has libreadline support\n");
  EXPECT_EQ(r.status, 0);
}

TEST(DriverConfigReport, VersionLine) {
  captured r = capture([] {
    print_version_line(stdout);
    return 0;
  });
  EXPECT_EQ(r.out, "VORLO version 0.1.0 2026-12-23\n");
}

// Runs the listing in one width with the start-up buffers in place.
captured error_listing(int width, const char* list) {
  int saved_width = code_unit_width;
  code_unit_width = width;
  uint8_t* saved8 = pattern_buffer8;
  size_t saved_size = input_buffer_size;
  uint8_t local8[500];
  pattern_buffer8 = local8;
  input_buffer_size = sizeof local8;
  captured r = capture([&] { return list_error_numbers(list); });
  // Must happen before returning: local8 ends with this function, and the global would be left
  // pointing at it.
  pattern_buffer8 = saved8;
  input_buffer_size = saved_size;
  code_unit_width = saved_width;
  return r;
}

TEST(DriverConfigReport, ErrorListPrintsEachNumberInOrder) {
  for (int width : {8, 16, 32}) {
    // A space and a plus sign may stand before a number.
    captured r = error_listing(width, "0,-1,-2, +150,-29");
    EXPECT_EQ(r.out,
              "Error 0: no error\n"
              "Error -1: no match\n"
              "Error -2: partial match\n"
              "Error 150: a group is not closed: ) is missing\n"
              "Error -29: a value passed to the library is out of range\n")
        << width;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

TEST(DriverConfigReport, ErrorListUnknownNumbersAndEmptyItems) {
  // The empty item between the commas reads as 0, and unknown numbers leave the status at 0.
  captured r = error_listing(8, "999,,-1000");
  EXPECT_EQ(r.out,
            "Error 999: VORLO_ERROR_BADDATA (unknown error number)\n"
            "Error 0: no error\n"
            "Error -1000: VORLO_ERROR_BADDATA (unknown error number)\n");
  EXPECT_EQ(r.status, 0);
}

TEST(DriverConfigReport, ErrorListStopsAtTheFirstBadItem) {
  captured r = error_listing(8, "-1,x,-2");
  EXPECT_EQ(r.out, "Error -1: no match\n");
  // The message quotes the list from the bad item to its end, so -2 is never listed.
  EXPECT_EQ(r.err, "** 'x,-2' is not a valid error number list\n");
  EXPECT_EQ(r.status, 1);

  // Digits followed by a letter spoil the item, so 5 is not listed either.
  r = error_listing(8, "5x");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "** '5x' is not a valid error number list\n");
  EXPECT_EQ(r.status, 1);
}

// A text of more than 127 characters does not fit the 128 units the listing
// gives a 16-bit text, but fits in 8 and 32 bits (where 32 has 128 as well,
// so compare with 8 only).
TEST(DriverConfigReport, LongTextIsTooBigForTheSixteenBitBuffer) {
  captured r16 = error_listing(16, "-22");
  EXPECT_EQ(r16.out, "Error -22: VORLO_ERROR_NOMEMORY (buffer too small)\n");
  captured r8 = error_listing(8, "-22");
  // Searching backwards from position 0 can match only there, which makes this a prefix test.
  EXPECT_EQ(r8.out.rfind("Error -22: UTF-8 error: a 5-byte sequence", 0), 0u);
}

}  // namespace
