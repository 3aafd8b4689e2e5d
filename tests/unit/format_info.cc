// The pattern-information wrapper's error lines: an unset item allowed or
// not, and a pattern of another code-unit width.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run_state.h"
#include "library/lib.h"
#include "report/info.h"

namespace {

// Runs f with output_file captured; returns what it printed.
template <typename F>
std::string captured(F f) {
  // open_memstream allocates buf. Both buf and len are valid once the stream is closed, and the
  // text is copied out before the buffer is freed.
  char* buf = nullptr;
  size_t len = 0;
  FILE* saved = output_file;
  output_file = open_memstream(&buf, &len);
  // f must print through output_file to be captured, because the standard streams are left alone.
  f();
  std::fclose(output_file);
  output_file = saved;
  std::string out(buf, len);
  std::free(buf);
  return out;
}

// Compiles with no options and returns null on failure, so callers assert the result. They own the
// code and release it with lib<8>::code_free.
lib<8>::code* compile8(const char* pattern) {
  int error = 0;
  size_t offset = 0;
  return lib<8>::compile(reinterpret_cast<const uint8_t*>(pattern), VORLO_ZERO_TERMINATED, 0,
                         &error, &offset, nullptr);
}

}  // namespace

TEST(FormatInfo, UnsetItemsAreSilentOnlyWhenAllowed) {
  lib<8>::code* code = compile8("abc");
  ASSERT_NE(code, nullptr);
  uint32_t value = 0;
  int rc = 0;
  // "abc" sets no heap limit, so the item is unset. The third argument silences the message but
  // does not change the result, which is VORLO_ERROR_UNSET both times. The 25 in the message is
  // the item number.
  EXPECT_EQ(captured([&] { rc = get_pattern_info<8>(code, VORLO_INFO_HEAP_LIMIT, true, &value); }),
            "");
  EXPECT_EQ(rc, VORLO_ERROR_UNSET);
  EXPECT_EQ(captured([&] { rc = get_pattern_info<8>(code, VORLO_INFO_HEAP_LIMIT, false, &value); }),
            "Error -55 from vorlo_pattern_info_8(25)\n");
  EXPECT_EQ(rc, VORLO_ERROR_UNSET);
  EXPECT_EQ(
      captured([&] { rc = get_pattern_info<8>(code, VORLO_INFO_CAPTURE_COUNT, false, &value); }),
      "");
  EXPECT_EQ(rc, 0);
  lib<8>::code_free(code);
}

TEST(FormatInfo, PatternOfAnotherWidthIsNamed) {
  lib<8>::code* code = compile8("abc");
  ASSERT_NE(code, nullptr);
  uint32_t value = 0;
  int rc = 0;
  std::string out = captured([&] {
    // The cast hands 8-bit code to the 16-bit wrapper. The query fails with VORLO_ERROR_BADMODE,
    // and a second line then names both widths.
    rc = get_pattern_info<16>(reinterpret_cast<const lib<16>::code*>(code),
                              VORLO_INFO_CAPTURE_COUNT, false, &value);
  });
  EXPECT_EQ(rc, VORLO_ERROR_BADMODE);
  EXPECT_EQ(out,
            "Error -32 from vorlo_pattern_info_16(4)\n"
            "Running in 16-bit mode but pattern was compiled in 8-bit mode\n");
  // Freed through the width it was compiled with, not the one it was queried with.
  lib<8>::code_free(code);
}
