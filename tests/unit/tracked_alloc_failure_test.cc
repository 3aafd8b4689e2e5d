// A block the C library refuses while the memory trace is on: one message
// line with the size, nothing remembered, and a null result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/run_state.h"
#include "driver/tracked_alloc.h"

namespace {

TEST(TrackedAllocFailure, RefusedBlockIsReportedWithItsSize) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reports a refused block instead of returning null";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer reports a refused block instead of returning null";
#endif
#endif
  FILE* saved_output = output_file;
  output_file = std::tmpfile();
  ASSERT_NE(output_file, nullptr);
  const int remembered = remembered_block_count();
  memory_trace_on = true;
  const size_t size = SIZE_MAX - 15;
  void* block = tracked_malloc(size, nullptr);
  memory_trace_on = false;
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(remembered_block_count(), remembered);
  std::fflush(output_file);
  std::rewind(output_file);
  char line[128] = {};
  ASSERT_NE(std::fgets(line, sizeof line, output_file), nullptr);
  EXPECT_EQ(std::string(line), "** malloc() failed for " + std::to_string(size) + "\n");
  EXPECT_EQ(std::fgets(line, sizeof line, output_file), nullptr);
  std::fclose(output_file);
  output_file = saved_output;
}

}  // namespace
