// read_input_line and grow_input_buffers on file input.
#include "driver/line_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run_state.h"

namespace {

// Gives the run state fresh start-up buffers and a temporary file holding
// `text` as input_file; undoes both afterwards.
class LineInput : public ::testing::Test {
 protected:
  // Sets the same globals the reader works on, so a test must call this before its first read.
  void open_with(const std::string& text) {
    input_buffer_size = initial_input_buffer_size;
    input_buffer = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    pattern_buffer8 = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    input_file = std::tmpfile();
    // A fatal assertion leaves only this helper, not the test that called it; TearDown copes with
    // the null file.
    ASSERT_NE(input_file, nullptr);
    std::fwrite(text.data(), 1, text.size(), input_file);
    // C requires a repositioning call between writing and reading one stream, and reading must
    // begin at the first byte.
    std::rewind(input_file);
    input_is_terminal = false;
    output_file = stdout;
  }
  // Frees through the globals because growth may have replaced the blocks that open_with
  // allocated.
  void TearDown() override {
    if (input_file) std::fclose(input_file);
    input_file = nullptr;
    std::free(input_buffer);
    std::free(pattern_buffer8);
    input_buffer = pattern_buffer8 = nullptr;
    input_buffer_size = initial_input_buffer_size;
  }
  // Reads at the start of the buffer, over the previous line, and returns a copy that later reads
  // cannot change.
  std::string next_line() {
    uint8_t* line = read_input_line(input_file, "", input_buffer);
    if (line == nullptr) return "<none>";
    return reinterpret_cast<char*>(line);
  }
};

TEST_F(LineInput, LinesThenLastLineWithoutNewlineThenEnd) {
  open_with("one\n\ntwo");
  EXPECT_EQ(next_line(), "one\n");
  EXPECT_EQ(next_line(), "\n");
  EXPECT_EQ(next_line(), "two");
  EXPECT_EQ(next_line(), "<none>");
  EXPECT_EQ(next_line(), "<none>");
}

// With no bytes at all the first read already reports the end, not an empty line.
TEST_F(LineInput, EmptyFileGivesNoLine) {
  open_with("");
  EXPECT_EQ(next_line(), "<none>");
}

TEST_F(LineInput, LongLineIsReadWholeWithOneEnlargement) {
  std::string line(60000, 'x');
  line += '\n';
  open_with(line + "after\n");
  // The 60,001-byte line must come back unbroken although the buffer grows while it is read.
  EXPECT_EQ(next_line(), line);
  EXPECT_EQ(input_buffer_size, 100000u);
  EXPECT_EQ(next_line(), "after\n");
}

TEST_F(LineInput, ContinuationIsAppendedAtTheGivenStart) {
  open_with("/ab\ncd/\n");
  uint8_t* first = read_input_line(input_file, "", input_buffer);
  ASSERT_NE(first, nullptr);
  size_t used = std::strlen(reinterpret_cast<char*>(first));
  // The first line takes 4 bytes, so the second starts on its terminating zero and the two read as
  // one string.
  uint8_t* second = read_input_line(input_file, "", input_buffer + used);
  ASSERT_EQ(second, input_buffer + used);
  EXPECT_STREQ(reinterpret_cast<char*>(input_buffer), "/ab\ncd/\n");
}

TEST_F(LineInput, ContinuationNearTheEndMovesTheBuffer) {
  // Fill the buffer so that fewer than 1000 bytes remain behind the text.
  open_with("tail\n");
  size_t used = input_buffer_size - 500;
  std::memset(input_buffer, 'a', used);
  std::memset(pattern_buffer8, 'p', input_buffer_size);
  // The argument points into the old buffer, which growth replaces. The checks below therefore use
  // input_buffer afresh: the returned pointer must lie at the same offset in the new block, with
  // the text before it carried over.
  uint8_t* line = read_input_line(input_file, "", input_buffer + used);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(input_buffer_size, 2 * initial_input_buffer_size);
  EXPECT_EQ(line, input_buffer + used);
  EXPECT_EQ(input_buffer[0], 'a');
  EXPECT_EQ(input_buffer[used - 1], 'a');
  EXPECT_STREQ(reinterpret_cast<char*>(line), "tail\n");
  // pattern_buffer8 grew with it and kept its old contents.
  EXPECT_EQ(pattern_buffer8[initial_input_buffer_size - 1], 'p');
}

}  // namespace
