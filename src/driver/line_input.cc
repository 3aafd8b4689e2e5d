// Line input: readline for a terminal, a byte reader for files.
//
// The room left behind the write position is kept above 1000 bytes, so a
// terminal line or a file chunk always has space for its newline and zero
// byte; a file line longer than the room is read in chunks, growing the
// buffers between them. Files are read byte by byte rather than with fgets so
// that the number of bytes read is known exactly: a zero byte anywhere in a
// line, the last line included, is then found and reported.
#include "driver/line_input.h"

#include <readline/history.h>
#include <readline/readline.h>

#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"

namespace {

// Room at or below which the buffers are grown before reading more.
constexpr size_t min_read_room = 1000;

[[noreturn]] void binary_zero_failure() {
  std::fprintf(output_file, "** Binary zero encountered in input\n");
  std::fprintf(output_file, "** vorlotest run abandoned\n");
  std::fflush(output_file);
  std::exit(1);
}

// Reads at most `limit` bytes, stopping after a newline. Returns the count;
// sets *eof when the end of the file (or a read error) stopped it.
size_t read_file_chunk(FILE* f, uint8_t* to, size_t limit, bool* eof) {
  size_t n = 0;
  *eof = false;
  while (n < limit) {
    int c = getc(f);
    if (c == EOF) {
      *eof = true;
      break;
    }
    to[n++] = static_cast<uint8_t>(c);
    if (c == '\n') break;
  }
  return n;
}

}  // namespace

void grow_input_buffers() {
  size_t new_size = 2 * input_buffer_size;
  uint8_t* new_input = nullptr;
  uint8_t* new_pattern = nullptr;
  if (new_size <= max_input_buffer_size) {
    new_input = static_cast<uint8_t*>(std::malloc(new_size));
    new_pattern = static_cast<uint8_t*>(std::malloc(new_size));
  }
  if (new_input == nullptr || new_pattern == nullptr) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed\n", new_size);
    std::exit(1);
  }
  std::memcpy(new_input, input_buffer, input_buffer_size);
  std::memcpy(new_pattern, pattern_buffer8, input_buffer_size);
  std::free(input_buffer);
  std::free(pattern_buffer8);
  input_buffer = new_input;
  pattern_buffer8 = new_pattern;
  input_buffer_size = new_size;
}

uint8_t* read_input_line(FILE* f, const char* prompt, uint8_t* start) {
  const size_t start_offset = static_cast<size_t>(start - input_buffer);
  size_t write_offset = start_offset;
  for (;;) {
    size_t room = input_buffer_size - write_offset;
    if (room <= min_read_room) {
      grow_input_buffers();
      continue;
    }
    uint8_t* here = input_buffer + write_offset;

    if (input_is_terminal) {
      char* line = readline(prompt);
      if (line == nullptr) break;
      size_t length = std::strlen(line);
      if (length > 0) add_history(line);
      if (length > room - 2) length = room - 2;
      std::memcpy(here, line, length);
      here[length] = '\n';
      here[length + 1] = 0;
      std::free(line);
      return input_buffer + start_offset;
    }

    bool eof = false;
    size_t got = read_file_chunk(f, here, room - 1, &eof);
    if (got == 0 && eof) break;
    if (std::memchr(here, 0, got) != nullptr) binary_zero_failure();
    here[got] = 0;
    write_offset += got;
    if (here[got - 1] == '\n') return input_buffer + start_offset;
    // Otherwise the chunk filled the room or the file ended without a
    // newline; either way the next round grows or reports the end.
  }
  if (write_offset == start_offset) return nullptr;
  return input_buffer + start_offset;
}
