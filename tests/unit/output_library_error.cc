// Library error texts: printed between the caller's texts through the
// character printers; a refused fetch gives the internal-error message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run_state.h"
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

// Through the library of each width, into that width's pattern buffer.
TEST(output_library_error, uses_the_pattern_buffer_of_the_width_in_use) {
  char* data = nullptr;
  size_t size = 0;
  FILE* saved = output_file;
  output_file = open_memstream(&data, &size);
  uint8_t buffer8[256];
  pattern_buffer8 = buffer8;
  input_buffer_size = sizeof buffer8;
  code_unit_width = 8;
  EXPECT_TRUE(print_library_error(-1, "[", "]"));
  // No 16-bit buffer yet: it is created for the text, at the size the
  // pattern path would give it.
  code_unit_width = 16;
  pattern_buffer16 = nullptr;
  pattern_buffer16_size = 0;
  EXPECT_TRUE(print_library_error(-1, "[", "]"));
  ASSERT_NE(pattern_buffer16, nullptr);
  EXPECT_EQ(pattern_buffer16_size, 4096u);
  std::free(pattern_buffer16);
  pattern_buffer16 = nullptr;
  pattern_buffer16_size = 0;
  uint32_t buffer32[256];
  pattern_buffer32 = buffer32;
  pattern_buffer32_size = sizeof buffer32;
  code_unit_width = 32;
  EXPECT_TRUE(print_library_error(-1, "[", "]"));
  std::fclose(output_file);
  std::string out(data, size);
  std::free(data);
  output_file = saved;
  pattern_buffer8 = nullptr;
  pattern_buffer32 = nullptr;
  pattern_buffer32_size = 0;
  input_buffer_size = initial_input_buffer_size;
  code_unit_width = 8;

  // The same text three times; the text itself is the library's own
  // wording, so only its frame is checked here.
  size_t first_end = out.find(']');
  ASSERT_NE(first_end, std::string::npos);
  std::string text = out.substr(0, first_end + 1);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(out, text + text + text);
}

// A buffer too small for the text is doubled until the text fits.
TEST(output_library_error, grows_a_buffer_that_is_too_small) {
  char* data = nullptr;
  size_t size = 0;
  FILE* saved = output_file;
  output_file = open_memstream(&data, &size);
  code_unit_width = 32;
  pattern_buffer32 = static_cast<uint32_t*>(std::malloc(8));
  pattern_buffer32_size = 8;
  EXPECT_TRUE(print_library_error(-1, "[", "]"));
  std::fclose(output_file);
  std::string out(data, size);
  std::free(data);
  output_file = saved;
  EXPECT_GT(pattern_buffer32_size, 8u);
  EXPECT_GT(out.size(), 3u);
  EXPECT_EQ(out.front(), '[');
  EXPECT_EQ(out.back(), ']');
  EXPECT_EQ(out.find("internal error"), std::string::npos);
  std::free(pattern_buffer32);
  pattern_buffer32 = nullptr;
  pattern_buffer32_size = 0;
  code_unit_width = 8;
}

}  // namespace
