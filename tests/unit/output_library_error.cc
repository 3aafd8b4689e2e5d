// Library error texts: printed between the caller's texts through the
// character printers; a refused fetch gives the internal-error message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/library_error.h"

namespace {

std::string run(size_t capacity, int error_number, bool* printed) {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  uint16_t buffer[32];
  // Fake library call: knows only error 101, refuses a buffer that is too small.
  auto get = [](int number, uint16_t* out, size_t room) -> int {
    const char* text = "bad \x01 thing";
    size_t n = std::strlen(text);
    if (number != 101) return -29;
    if (room <= n) return -48;
    for (size_t i = 0; i <= n; i++) out[i] = static_cast<uint8_t>(text[i]);
    return static_cast<int>(n);
  };
  *printed = print_library_error_text(f, get, error_number, buffer, capacity, "<", ">\n");
  std::fclose(f);
  std::string s(data, size);
  std::free(data);
  return s;
}

TEST(output_library_error, prints_the_text_between_the_given_texts) {
  bool printed = false;
  EXPECT_EQ(run(32, 101, &printed), "<bad \\x01 thing>\n");
  EXPECT_TRUE(printed);
}

TEST(output_library_error, refused_fetch_prints_the_internal_error) {
  const char* expected_48 =
      "\n** vorlotest internal error: cannot interpret error number\n"
      "** Unexpected return (-48) from vorlo_get_error_message()\n";
  bool printed = true;
  EXPECT_EQ(run(0, 101, &printed), expected_48);
  EXPECT_FALSE(printed);
  EXPECT_EQ(run(32, 7, &printed),
            "\n** vorlotest internal error: cannot interpret error number\n"
            "** Unexpected return (-29) from vorlo_get_error_message()\n");
  EXPECT_FALSE(printed);
}

}  // namespace
