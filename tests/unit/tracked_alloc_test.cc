// The tracked allocator's lines and its list of remembered blocks.
#include "driver/tracked_alloc.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run_state.h"

namespace {

// Sends output_file to a temporary file and turns tracing on; text() returns
// what was written so far.
class TrackedAlloc : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_output = output_file;
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    // Turned on last, when output_file is known to be open.
    memory_trace_on = true;
  }
  void TearDown() override {
    // Turned off before the file is closed, so that no trace line can go to a closed file.
    memory_trace_on = false;
    std::fclose(output_file);
    output_file = saved_output;
  }
  // Returns everything since the start of the test, not just what is new. Reading up to the end of
  // the file also lets the next trace line be appended without another seek.
  std::string text() {
    std::fflush(output_file);
    std::string all;
    std::rewind(output_file);
    int c;
    while ((c = std::getc(output_file)) != EOF) all += static_cast<char>(c);
    return all;
  }
  FILE* saved_output = nullptr;
};

TEST_F(TrackedAlloc, PairsShowSizesRightAligned) {
  // Sizes are padded to five places, so 24 gets three blanks in front, while the six digits of
  // 123456 run one place further.
  void* a = tracked_malloc(24, nullptr);
  void* b = tracked_malloc(123456, nullptr);
  tracked_free(a, nullptr);
  tracked_free(b, nullptr);
  EXPECT_EQ(text(),
            "malloc     24\n"
            "malloc  123456\n"
            "free       24\n"
            "free    123456\n");
  EXPECT_EQ(remembered_block_count(), 0);
}

TEST_F(TrackedAlloc, TwentyFirstBlockIsNotRemembered) {
  std::vector<void*> blocks;
  // The sizes run from 10 to 30: the 20th block has 29 bytes and is the last one remembered.
  for (int i = 0; i < 21; i++) blocks.push_back(tracked_malloc(10 + i, nullptr));
  EXPECT_EQ(remembered_block_count(), 20);
  std::string lines = text();
  EXPECT_NE(lines.find("malloc     29\n"), std::string::npos);
  EXPECT_NE(lines.find("malloc     30 (not remembered)\n"), std::string::npos);
  tracked_free(blocks[20], nullptr);
  // Cuts off the lines read before, leaving only what the free wrote.
  EXPECT_EQ(text().substr(lines.size()), "free unremembered block\n");
  for (int i = 0; i < 20; i++) tracked_free(blocks[i], nullptr);
  EXPECT_EQ(remembered_block_count(), 0);
}

TEST_F(TrackedAlloc, BlockTakenWhileTraceWasOffIsUnremembered) {
  memory_trace_on = false;
  void* quiet = tracked_malloc(8, nullptr);
  memory_trace_on = true;
  tracked_free(quiet, nullptr);
  EXPECT_EQ(text(), "free unremembered block\n");
}

TEST_F(TrackedAlloc, FreeingTheOldestKeepsTheOthersInOrder) {
  void* a = tracked_malloc(1, nullptr);
  void* b = tracked_malloc(2, nullptr);
  void* c = tracked_malloc(3, nullptr);
  tracked_free(a, nullptr);
  // Freed out of order, so each size printed shows that removing the first entry left the others
  // with the right blocks.
  tracked_free(c, nullptr);
  tracked_free(b, nullptr);
  EXPECT_EQ(text(),
            "malloc      1\nmalloc      2\nmalloc      3\n"
            "free        1\nfree        3\nfree        2\n");
}

TEST_F(TrackedAlloc, NothingIsWrittenWhileTraceIsOff) {
  memory_trace_on = false;
  void* a = tracked_malloc(5, nullptr);
  ASSERT_NE(a, nullptr);
  tracked_free(a, nullptr);
  // A null pointer writes nothing either.
  tracked_free(nullptr, nullptr);
  EXPECT_EQ(text(), "");
}

}  // namespace
