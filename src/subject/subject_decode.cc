// The subject decoder reads the line one byte at a time and appends code
// units at a write position kept as a unit index, so that growing
// subject_buffer (realloc may move it) never leaves a stale pointer. A
// replication group remembers the index at which it began.
//
// Room: the buffer is sized up front for one unit per byte of the trimmed
// line plus the zero unit, which covers every escape (no escape yields more
// units than it has characters); a replication group adds its copies to that
// need. Each store still checks the room, so a wrong estimate can only cost
// a doubling, never an overrun.
#include "subject/subject_decode.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "modifiers/decode.h"
#include "output/utf8.h"

namespace {

[[noreturn]] void realloc_failed(size_t size) {
  std::fprintf(stderr, "vorlotest: realloc(%zu) failed\n", size);
  std::exit(1);
}

// Makes subject_buffer larger than `need` bytes, keeping its contents.
void ensure_subject_room(size_t need) {
  size_t size = subject_buffer_size == 0 ? initial_subject_buffer_size : subject_buffer_size;
  while (need >= size) {
    if (size >= max_subject_buffer_size) realloc_failed(need);
    size *= 2;
  }
  if (subject_buffer != nullptr && size == subject_buffer_size) return;
  auto* block = static_cast<uint8_t*>(std::realloc(subject_buffer, size));
  if (block == nullptr) realloc_failed(size);
  subject_buffer = block;
  subject_buffer_size = size;
}

bool is_octal(uint8_t c) {
  return c >= '0' && c <= '7';
}

int hex_value(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  return (std::tolower(c) - 'a') + 10;
}

template <typename CU>
class subject_decoder {
 public:
  explicit subject_decoder(uint8_t* line) : p_(line) {}

  // Runs the character loop; on success *modifiers is the text after \= or
  // null.
  bool run(size_t need, char** modifiers);

 private:
  CU* units() { return reinterpret_cast<CU*>(subject_buffer); }

  void room_for(size_t extra_units) {
    size_t bytes = (written_ + extra_units + 1) * sizeof(CU);
    if (bytes >= subject_buffer_size) ensure_subject_room(bytes);
  }

  void put(uint32_t unit) {
    room_for(1);
    units()[written_++] = static_cast<CU>(unit);
  }

  bool store(uint32_t value, bool raw_byte);
  uint32_t read_character();
  bool read_escape(char** modifiers, bool* ended);
  bool close_group();

  uint8_t* p_;
  size_t written_ = 0;
  size_t group_start_ = 0;
  bool group_open_ = false;
  size_t need_ = 0;  // bytes the subject is expected to take, zero unit included
};

// An ordinary character at p_: one byte, or a UTF-8 sequence when the line is
// UTF-8. Never reads past the line's terminating zero.
template <typename CU>
uint32_t subject_decoder<CU>::read_character() {
  uint32_t c = *p_++;
  const bool utf8_line = utf_mode || (pattern_controls.control & ctl_utf8_input) != 0;
  if (!utf8_line || c < 0xC0) return c;
  int extra;
  uint32_t value;
  if (c < 0xE0) {
    extra = 1;
    value = c & 0x1F;
  } else if (c < 0xF0) {
    extra = 2;
    value = c & 0x0F;
  } else if (c < 0xF8) {
    extra = 3;
    value = c & 0x07;
  } else if (c < 0xFC) {
    extra = 4;
    value = c & 0x03;
  } else {
    extra = 5;
    value = c & 0x01;
  }
  for (; extra > 0 && *p_ != 0; extra--) value = (value << 6) | (*p_++ & 0x3F);
  return value;
}

template <typename CU>
bool subject_decoder<CU>::store(uint32_t value, bool raw_byte) {
  if constexpr (sizeof(CU) == 1) {
    if (utf_mode) {
      if (raw_byte) {
        put(value & 0xFF);
        return true;
      }
      if (value & 0x80000000u) {
        std::fprintf(output_file,
                     "** Character \\x{%x} is greater than 0x7fffffff and so cannot be "
                     "converted to UTF-8\n",
                     value);
        return false;
      }
      uint8_t bytes[utf8_max_bytes];
      int n = ord_to_utf8(value, bytes);
      room_for(static_cast<size_t>(n));
      for (int i = 0; i < n; i++) units()[written_++] = bytes[i];
      return true;
    }
    if (value > 0xFF) {
      std::fprintf(output_file,
                   "** Character \\x{%x} is greater than 255 and UTF-8 mode is not enabled.\n"
                   "** Truncation will probably give the wrong result.\n",
                   value);
    }
    put(value & 0xFF);
  } else if constexpr (sizeof(CU) == 2) {
    if (utf_mode) {
      if (value > 0x10FFFF) {
        std::fprintf(output_file,
                     "** Failed: character \\x{%x} is greater than 0x10ffff and so cannot be "
                     "converted to UTF-16\n",
                     value);
        return false;
      }
      if (value >= 0x10000) {
        put(0xD800 | ((value - 0x10000) >> 10));
        put(0xDC00 | (value & 0x3FF));
      } else {
        put(value);
      }
      return true;
    }
    if (value > 0xFFFF) {
      std::fprintf(output_file,
                   "** Character \\x{%x} is greater than 0xffff and UTF-16 mode is not enabled.\n"
                   "** Truncation will probably give the wrong result.\n",
                   value);
    }
    put(value & 0xFFFF);
  } else {
    put(value);
  }
  return true;
}

// p_ is just after "]" of an open group.
template <typename CU>
bool subject_decoder<CU>::close_group() {
  if (*p_ != '{') {
    std::fputs("** Expected '{' after \\[....]\n", output_file);
    return false;
  }
  char* end;
  errno = 0;
  long count = std::strtol(reinterpret_cast<char*>(p_ + 1), &end, 10);
  if (errno == ERANGE || count >= INT32_MAX || count <= INT32_MIN) {
    std::fputs("** Repeat count too large\n", output_file);
    return false;
  }
  if (*end != '}') {
    std::fputs("** Expected '}' after \\[...]{...\n", output_file);
    return false;
  }
  if (count == 0) {
    std::fputs("** Zero repeat not allowed\n", output_file);
    return false;
  }
  p_ = reinterpret_cast<uint8_t*>(end) + 1;
  group_open_ = false;
  if (count < 0) return true;

  const size_t group_units = written_ - group_start_;
  if (group_units == 0) return true;
  // count < 2^31 and the group is inside the buffer, so the product cannot
  // overflow 64 bits.
  const size_t copies = static_cast<size_t>(count - 1);
  const size_t group_bytes = group_units * sizeof(CU);
  const uint64_t need = uint64_t{need_} + uint64_t{copies} * group_bytes;
  if (need >= max_subject_buffer_size) realloc_failed(static_cast<size_t>(need));
  need_ = static_cast<size_t>(need);
  if (need_ >= subject_buffer_size) ensure_subject_room(need_);
  room_for(copies * group_units);
  CU* u = units();
  for (size_t i = 0; i < copies; i++) {
    std::memcpy(u + written_, u + group_start_, group_bytes);
    written_ += group_units;
  }
  return true;
}

// p_ is just after a backslash. *ended is set at \=.
template <typename CU>
bool subject_decoder<CU>::read_escape(char** modifiers, bool* ended) {
  const uint8_t c = *p_;
  if (c == 0) return true;  // a backslash at the end of the line
  p_++;
  uint32_t value;
  bool raw_byte = false;
  switch (c) {
    case 'a':
      value = 7;
      break;
    case 'b':
      value = 8;
      break;
    case 'e':
      value = 27;
      break;
    case 'f':
      value = 12;
      break;
    case 'n':
      value = 10;
      break;
    case 'r':
      value = 13;
      break;
    case 't':
      value = 9;
      break;
    case 'v':
      value = 11;
      break;
    case '\\':
      value = '\\';
      break;
    case '[':
      if (group_open_) {
        std::fputs("** Nested replication is not supported\n", output_file);
        return false;
      }
      group_open_ = true;
      group_start_ = written_;
      return true;
    case '=':
      *modifiers = reinterpret_cast<char*>(p_);
      *ended = true;
      return true;
    case 'o': {
      if (*p_ != '{') {
        value = 'o';
        break;
      }
      uint8_t* q = p_ + 1;
      value = 0;
      int digits = 0;
      while (is_octal(*q)) {
        if (++digits == 13) {
          std::fputs("** Too many octal digits in \\o{...} item; using only the first twelve.\n",
                     output_file);
        }
        if (digits <= 12) value = (value << 3) | (*q - '0');
        q++;
      }
      if (*q == '}') {
        p_ = q + 1;
      } else {
        std::fputs("** Missing } after \\o{ (assumed)\n", output_file);
      }
      break;
    }
    case 'x': {
      value = 0;
      if (*p_ == '{') {
        uint8_t* q = p_ + 1;
        int digits = 0;
        while (std::isxdigit(*q)) {
          if (++digits == 9) {
            std::fputs("** Too many hex digits in \\x{...} item; using only the first eight.\n",
                       output_file);
          }
          if (digits <= 8) value = (value << 4) | static_cast<uint32_t>(hex_value(*q));
          q++;
        }
        if (*q == '}') {
          p_ = q + 1;
          break;
        }
        value = 0;  // no closing brace: a bare \x, and "{" starts ordinary text
        raw_byte = true;
        break;
      }
      for (int i = 0; i < 2 && std::isxdigit(*p_); i++)
        value = (value << 4) | static_cast<uint32_t>(hex_value(*p_++));
      raw_byte = true;
      break;
    }
    default:
      if (is_octal(c)) {
        value = c - '0';
        for (int i = 0; i < 2 && is_octal(*p_); i++) value = (value << 3) | (*p_++ - '0');
      } else if (std::isalnum(c)) {
        std::fprintf(output_file, "** Unrecognized escape sequence \"\\%c\"\n", c);
        return false;
      } else {
        value = c;
      }
      break;
  }
  return store(value, raw_byte);
}

template <typename CU>
bool subject_decoder<CU>::run(size_t need, char** modifiers) {
  need_ = need;
  *modifiers = nullptr;
  const bool literal = (pattern_controls.control2 & ctl2_subject_literal) != 0;
  while (*p_ != 0) {
    uint8_t c = *p_;
    if (!literal && c == ']' && group_open_) {
      p_++;
      if (!close_group()) return false;
      continue;
    }
    if (!literal && c == '\\') {
      p_++;
      bool ended = false;
      if (!read_escape(modifiers, &ended)) return false;
      if (ended) break;
      continue;
    }
    if constexpr (sizeof(CU) == 4) {
      if (c == 0xFF && p_[1] != 0) {
        p_++;
        if (!store(read_character() | 0x80000000u, false)) return false;
        continue;
      }
    }
    if (!store(read_character(), false)) return false;
  }
  room_for(0);
  units()[written_] = 0;
  subject_length = written_;
  return true;
}

}  // namespace

bool decode_subject_line(uint8_t* line) {
  size_t length = std::strlen(reinterpret_cast<char*>(line));
  while (length > 0 && std::isspace(line[length - 1])) length--;
  line[length] = 0;
  uint8_t* p = line;
  while (std::isspace(*p)) p++;

  if (utf_mode) {
    const uint8_t* end = line + length;
    for (const uint8_t* q = p; q < end;) {
      uint32_t c;
      int n = utf8_to_ord(q, static_cast<size_t>(end - q), &c);
      if (n <= 0) {
        std::fputs("** Failed: invalid UTF-8 string cannot be used as input in UTF mode\n",
                   output_file);
        return false;
      }
      q += n;
    }
  }

  const size_t need = (length + 1) * static_cast<size_t>(code_unit_bytes);
  ensure_subject_room(need);

  char* modifiers = nullptr;
  bool ok = with_width(code_unit_width, [&]<int W>() {
    subject_decoder<typename lib<W>::code_unit> decoder(p);
    return decoder.run(need, &modifiers);
  });
  if (!ok) return false;
  if (modifiers != nullptr &&
      !decode_modifier_list(modifiers, context_subject_line, nullptr, &subject_controls))
    return false;
  return true;
}
