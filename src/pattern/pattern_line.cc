// Reading a pattern line: the delimited pattern (over continuation lines if
// need be), its modifier list with the checks that follow it, and the pattern
// text in pattern_buffer8, verbatim, from hexadecimal, or with repetitions
// expanded.
//
// Layout while reading: input_buffer holds the opening delimiter at offset 0,
// the pattern, the closing delimiter, the modifier list and the newline, then
// a zero byte; continuation lines are appended behind. read_input_line may
// move input_buffer (and pattern_buffer8), so everything here is an offset.
// The pattern text is cut in place: the closing delimiter becomes the zero
// byte, or, when a backslash follows it, the backslash moves into the
// delimiter's slot and the zero goes after it.
//
// Tests: tests/unit/pattern_line.cc, tests/scripts/pattern_read_*.
#include "pattern/pattern_line.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/line_input.h"
#include "driver/run_state.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "modifiers/decode.h"
#include "modifiers/names.h"
#include "pattern/compile_stage.h"

namespace {

// Compile option bits that put a pattern into UTF mode.
constexpr uint32_t option_utf = 0x00080000u;
constexpr uint32_t option_match_invalid_utf = 0x04000000u;

// Control-bit pairs that exclude each other, in the order they are checked.
constexpr uint32_t exclusive_pairs[][2] = {
    {ctl_posix, ctl_push},    {ctl_posix, ctl_pushcopy},      {ctl_posix, ctl_pushtablescopy},
    {ctl_push, ctl_pushcopy}, {ctl_push, ctl_pushtablescopy}, {ctl_pushcopy, ctl_pushtablescopy},
    {ctl_expand, ctl_hex},
};

const char continuation_prompt[] = "    > ";

// Finds the closing delimiter, reading continuation lines as needed. Returns
// its offset in input_buffer, or 0 at end of input (offset 0 is the opening
// delimiter, so it can never be the closing one).
size_t find_closing_delimiter() {
  const uint8_t delimiter = input_buffer[0];
  size_t at = 1;
  for (;;) {
    uint8_t c = input_buffer[at];
    if (c == 0) {
      uint8_t* line = read_input_line(input_file, continuation_prompt, input_buffer + at);
      if (line == nullptr) return 0;
      if (!input_is_terminal) std::fputs(reinterpret_cast<char*>(line), output_file);
      continue;
    }
    if (c == delimiter) return at;
    // A backslash escapes the next character, unless the text ends there
    // (a last line without newline); end of input then follows anyway.
    at += (c == '\\' && input_buffer[at + 1] != 0) ? 2 : 1;
  }
}

// Decodes the hexadecimal pattern text at `text` (`length` bytes) into
// pattern_buffer8. Returns 0 or 1 after a message.
int decode_hex_pattern(const uint8_t* text, size_t length) {
  size_t out = 0;
  for (size_t i = 0; i < length; i++) {
    uint8_t c = text[i];
    if (std::isspace(c)) continue;
    if (c == '\'' || c == '"') {
      const void* close = std::memchr(text + i + 1, c, length - i - 1);
      if (close == nullptr) {
        std::fprintf(output_file,
                     "** Missing closing quote in hex pattern: opening quote is at offset %td.\n",
                     static_cast<ptrdiff_t>(i));
        return 1;
      }
      size_t end = static_cast<size_t>(static_cast<const uint8_t*>(close) - text);
      std::memcpy(pattern_buffer8 + out, text + i + 1, end - i - 1);
      out += end - i - 1;
      i = end;
      continue;
    }
    if (!std::isxdigit(c)) {
      std::fprintf(output_file,
                   "** Unexpected non-hex-digit '%c' at offset %td in hex pattern: quote "
                   "missing?\n",
                   c, static_cast<ptrdiff_t>(i));
      return 1;
    }
    if (i + 1 >= length) {
      std::fprintf(output_file, "** Odd number of digits in hex pattern\n");
      return 1;
    }
    uint8_t d = text[++i];
    if (!std::isxdigit(d)) {
      std::fprintf(output_file,
                   "** Unexpected non-hex-digit '%c' at offset %td in hex pattern: quote "
                   "missing?\n",
                   d, static_cast<ptrdiff_t>(i));
      return 1;
    }
    auto nibble = [](uint8_t h) -> uint8_t {
      return static_cast<uint8_t>(std::isdigit(h) ? h - '0' : std::tolower(h) - 'a' + 10);
    };
    pattern_buffer8[out++] = static_cast<uint8_t>(nibble(c) << 4 | nibble(d));
  }
  pattern_buffer8[out] = 0;
  pattern_length = out;
  return 0;
}

// The largest expanded pattern accepted. Both line buffers are grown to hold
// it, so a size beyond the buffers' ceiling could never be had anyway; it is
// refused with a message rather than ending the run on a failed allocation.
size_t max_expanded_length() {
  return max_input_buffer_size - 1;
}

// Makes pattern_buffer8 hold `need` bytes.
void reserve_pattern_buffer(size_t need) {
  while (need > input_buffer_size) grow_input_buffers();
}

// Looks for a complete repetition \[text]{count} whose backslash is at
// `start` in the pattern text (at offset `base` in input_buffer, `length`
// bytes). On success sets the text's offset and length, the count and the
// offset just after the closing brace, and returns 0; returns -1 when there is
// no complete repetition there, 1 after a message.
int find_repetition(size_t base, size_t length, size_t start, size_t* piece, size_t* piece_length,
                    unsigned long* count, size_t* after) {
  const char* text = reinterpret_cast<const char*>(input_buffer + base);
  if (start + 2 >= length || text[start + 1] != '[') return -1;
  size_t at = start + 2;
  for (;;) {
    const char* close = nullptr;
    for (size_t k = at; k + 1 < length; k++)
      if (text[k] == ']' && text[k + 1] == '{') {
        close = text + k;
        break;
      }
    if (close == nullptr) return -1;
    char* end;
    unsigned long n = std::strtoul(close + 2, &end, 10);
    if (n == ULONG_MAX) {
      std::fprintf(output_file, "** Pattern repeat count too large\n");
      return 1;
    }
    // The pattern text ends with a zero byte, so strtoul stops inside it.
    if (*end == '}') {
      *piece = start + 2;
      *piece_length = static_cast<size_t>(close - text) - (start + 2);
      *count = n;
      *after = static_cast<size_t>(end - text) + 1;
      return 0;
    }
    at = static_cast<size_t>(end - text);
  }
}

// Copies the pattern text (in input_buffer at `base`, `length` bytes) to
// pattern_buffer8 with repetitions expanded. Returns 0 or 1 after a message.
int expand_pattern(size_t base, size_t length) {
  size_t out = 0;
  size_t i = 0;
  while (i < length) {
    size_t piece = i, piece_length = 1, after = i + 1;
    unsigned long count = 1;
    if (input_buffer[base + i] == '\\') {
      int r = find_repetition(base, length, i, &piece, &piece_length, &count, &after);
      if (r > 0) return 1;
      if (r < 0) {
        piece = i, piece_length = 1, after = i + 1, count = 1;
      } else if (count == 0) {
        std::fprintf(output_file, "** Zero repeat not allowed\n");
        return 1;
      }
    }
    if (piece_length != 0) {
      size_t room = max_expanded_length() - out;
      if (count > room / piece_length) {
        std::fprintf(output_file, "** Pattern repeat count too large\n");
        return 1;
      }
      size_t total = count * piece_length;
      reserve_pattern_buffer(out + total + 1);
      // One copy from the pattern, then the copies made so far doubled, so
      // that a large count costs a logarithmic number of copies.
      uint8_t* target = pattern_buffer8 + out;
      std::memcpy(target, input_buffer + base + piece, piece_length);
      for (size_t done = piece_length; done < total;) {
        size_t n = done < total - done ? done : total - done;
        std::memcpy(target + done, target, n);
        done += n;
      }
      out += total;
    }
    i = after;
  }
  pattern_buffer8[out] = 0;
  pattern_length = out;
  if (pattern_controls.control & ctl_info)
    std::fprintf(output_file, "Expanded: %s\n", reinterpret_cast<char*>(pattern_buffer8));
  return 0;
}

// Every pattern line starts from the default compile context; the modifier
// list then changes single settings of the working one.
void reset_compile_context() {
  with_width(code_unit_width, [&]<int W>() {
    auto& o = objects<W>;
    if (o.compile_context != nullptr && o.default_compile_context != nullptr)
      *o.compile_context = *o.default_compile_context;
  });
}

// The checks after the modifier list. Returns 0 or 1 after a message.
int check_pattern_controls() {
  const pattern_control_record& pc = pattern_controls;
  bool utf = (pc.options & (option_utf | option_match_invalid_utf)) != 0;
  if (pc.control & ctl_utf8_input) {
    if (code_unit_width == 8) {
      std::fprintf(output_file, "** The utf8_input modifier is not allowed in 8-bit mode\n");
      return 1;
    }
    if (utf) {
      std::fprintf(output_file, "** The utf and utf8_input modifiers are mutually exclusive\n");
      return 1;
    }
  }
  if (pc.convert_type != controls_unset && (pc.control & ctl_posix)) {
    std::fprintf(output_file, "** The convert and posix modifiers are mutually exclusive\n");
    return 1;
  }
  for (const auto& pair : exclusive_pairs) {
    uint32_t both = pair[0] | pair[1];
    if ((pc.control & both) == both) {
      print_controls(both, 0, "** Not allowed together:");
      std::fputc('\n', output_file);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int prepare_pattern_line() {
  if (perltest_mode && input_buffer[0] != '/') {
    std::fprintf(output_file, "** The only allowed delimiter after #perltest is '/'\n");
    return 2;
  }

  reset_compile_context();
  reset_pattern_controls();

  size_t close = find_closing_delimiter();
  if (close == 0) {
    std::fprintf(output_file, "** Unexpected EOF\n");
    return 2;
  }

  size_t modifiers = close + 1;
  if (input_buffer[close + 1] == '\\') {
    input_buffer[close] = '\\';
    modifiers = close + 2;
    close++;
  }
  input_buffer[close] = 0;
  pattern_length = close - 1;

  if (!decode_modifier_list(reinterpret_cast<char*>(input_buffer + modifiers), context_pattern_line,
                            &pattern_controls, nullptr))
    return 1;
  if (check_pattern_controls() != 0) return 1;
  if (pattern_controls.jit == 0 && (pattern_controls.control & (ctl_jitverify | ctl_jitfast)))
    pattern_controls.jit = 7;

  if (pattern_controls.control & ctl_hex)
    return decode_hex_pattern(input_buffer + 1, pattern_length);
  if (pattern_controls.control & ctl_expand) return expand_pattern(1, pattern_length);
  std::memcpy(pattern_buffer8, input_buffer + 1, pattern_length + 1);
  return 0;
}

int process_pattern_line() {
  int r = prepare_pattern_line();
  if (r != 0) return r;
  return compile_stage();
}
