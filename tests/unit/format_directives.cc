// Directive handler state changes that print nothing: #newline_default's
// word scan, #forbid_utf and #perltest.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/directives.h"
#include "driver/run_state.h"

namespace {

int run(const char* line, std::string* printed = nullptr) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* saved = output_file;
  output_file = open_memstream(&buf, &len);
  int rc = process_directive(reinterpret_cast<const uint8_t*>(line));
  std::fclose(output_file);
  output_file = saved;
  if (printed) *printed = std::string(buf, len);
  std::free(buf);
  return rc;
}

}  // namespace

TEST(FormatDirectives, NewlineDefaultScansWordsUpToLf) {
  const std::pair<const char*, int> cases[] = {
      {"#newline_default anycrlf\n", 5},
      {"#newline_default foo CR\n", 1},       // unknown words are skipped
      {"#newline_default crlf cr\n", 3},      // the first match wins, any case
      {"#newline_default LF CRLF\n", 0},      // LF stops the scan at once
      {"#newline_default CR LF\n", 0},        // even after a match
      {"#newline_default nul", 0},            // no white space after the word
      {"#newline_default DEFAULT ANY\n", 4},  // DEFAULT is never matched
      {"#newline_default\n", 0},
  };
  for (auto [line, index] : cases) {
    newline_default_index = 6;
    std::string printed;
    EXPECT_EQ(run(line, &printed), 0) << line;
    EXPECT_EQ(newline_default_index, index) << line;
    EXPECT_EQ(printed, "") << line;
  }
  newline_default_index = 0;
}

TEST(FormatDirectives, ForbidUtfAndPerltestSetTheirState) {
  EXPECT_EQ(run("#forbid_utf\n"), 0);
  EXPECT_EQ(forbid_utf_options, 0x1800u);
  forbid_utf_options = 0;

  EXPECT_EQ(run("#perltest\n"), 0);
  EXPECT_TRUE(perltest_mode);
  std::string printed;
  EXPECT_EQ(run("#forbid_utf\n", &printed), 2);
  EXPECT_EQ(printed, "** #forbid_utf is not allowed after #perltest\n");
  EXPECT_EQ(forbid_utf_options, 0u);
  perltest_mode = false;
}
