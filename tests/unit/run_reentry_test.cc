// run_vorlotest called twice in one process: the second run starts from the
// initial state whatever the first one changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/run.h"

namespace {

std::string temp_path(const char* name) {
  return std::string(::testing::TempDir()) + name;
}

void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

std::string read_file(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "<missing>";
  for (int c; (c = std::getc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string program = "vorlotest";
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return run_vorlotest(static_cast<int>(argv.size()) - 1, argv.data());
}

TEST(RunReentry, SecondRunStartsAfresh) {
  std::string first_in = temp_path("reentry_first.in");
  std::string second_in = temp_path("reentry_second.in");
  std::string out = temp_path("reentry.out");
  // The first run changes width, timing, defaults and directive state and
  // leaves a pattern on the stack and one held.
  write_file(first_in,
             "#forbid_utf\n#newline_default cr\n#pattern info\n/abc/push\n\n/x/\n\n#perltest\n"
             "/held/\n");
  EXPECT_EQ(run({"-16", "-q", "-T", "2", "-pattern", "fullbincode", first_in, out}), 0);

  write_file(second_in, "/ab/info\n");
  EXPECT_EQ(run({"-q", second_in, out}), 0);
  EXPECT_EQ(read_file(out),
            "/ab/info\n"
            "Capture group count = 0\n"
            "First code unit = 'a'\n"
            "Last code unit = 'b'\n"
            "Subject length lower bound = 2\n");
}

}  // namespace
