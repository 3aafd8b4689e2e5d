// #save and #load when the library cannot get memory through the run's
// general context: the step that failed is named with the library's error,
// the run goes on, and the stack keeps what it held.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/directives.h"
#include "driver/run_state.h"
#include "report/current_pattern.h"

namespace {

bool refusing = false;

void* maybe_allocate(size_t size, void*) {
  return refusing ? nullptr : std::malloc(size);
}
void release(void* block, void*) {
  std::free(block);
}

int run(const std::string& line, std::string* printed) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* saved = output_file;
  output_file = open_memstream(&buf, &len);
  int rc = process_directive(reinterpret_cast<const uint8_t*>(line.c_str()));
  std::fclose(output_file);
  output_file = saved;
  *printed = std::string(buf, len);
  std::free(buf);
  return rc;
}

vorlo_code_8* compile(const char* pattern) {
  int error = 0;
  size_t offset = 0;
  return vorlo_compile_8(reinterpret_cast<const uint8_t*>(pattern), VORLO_ZERO_TERMINATED, 0,
                         &error, &offset, nullptr);
}

std::string no_memory_text() {
  uint8_t text[200];
  int n = vorlo_get_error_message_8(-48, text, sizeof text);
  return n > 0 ? std::string(reinterpret_cast<char*>(text), static_cast<size_t>(n)) : "?";
}

// The library's error texts are fetched into the 8-bit pattern buffer.
struct error_text_buffer {
  uint8_t* old_buffer = pattern_buffer8;
  size_t old_size = input_buffer_size;
  error_text_buffer() {
    if (pattern_buffer8 == nullptr) {
      input_buffer_size = 1000;
      pattern_buffer8 = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    }
  }
  ~error_text_buffer() {
    if (pattern_buffer8 != old_buffer) std::free(pattern_buffer8);
    pattern_buffer8 = old_buffer;
    input_buffer_size = old_size;
  }
};

}  // namespace

TEST(MessagesCompileSerialize, LibraryMemoryFailuresOnSaveAndLoad) {
  ASSERT_EQ(code_unit_width, 8);
  ASSERT_EQ(pattern_stack_count, 0);
  error_text_buffer texts;
  auto& objects = run_objects<8>();
  auto* old_context = objects.general_context;
  objects.general_context = vorlo_general_context_create_8(maybe_allocate, release, nullptr);
  ASSERT_NE(objects.general_context, nullptr);

  std::string file =
      testing::TempDir() + "messages_compile_serialize_" + std::to_string(getpid()) + ".bin";
  vorlo_code_8** stack = pattern_stack_slots<8>();
  stack[0] = compile("a(b)");
  stack[1] = compile("c");
  ASSERT_NE(stack[0], nullptr);
  ASSERT_NE(stack[1], nullptr);
  pattern_stack_count = 2;

  std::string printed;
  refusing = true;
  EXPECT_EQ(run("#save " + file + "\n", &printed), 0);
  EXPECT_EQ(printed, "Serialization failed: error -48: " + no_memory_text() + "\n");
  EXPECT_EQ(pattern_stack_count, 2);

  // Written whole, the file empties the stack; decoding it back without
  // memory names the decoding step and adds nothing.
  refusing = false;
  EXPECT_EQ(run("#save " + file + "\n", &printed), 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(pattern_stack_count, 0);

  refusing = true;
  EXPECT_EQ(run("#load " + file + "\n", &printed), 0);
  EXPECT_EQ(printed, "Deserialization failed: error -48: " + no_memory_text() + "\n");
  EXPECT_EQ(pattern_stack_count, 0);

  refusing = false;
  EXPECT_EQ(run("#load " + file + "\n", &printed), 0);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(pattern_stack_count, 2);

  while (pattern_stack_count > 0) {
    vorlo_code_free_8(stack[--pattern_stack_count]);
    stack[pattern_stack_count] = nullptr;
  }
  vorlo_general_context_free_8(objects.general_context);
  objects.general_context = old_context;
  std::remove(file.c_str());
}
