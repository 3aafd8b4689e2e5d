/*
 * Maps a place counted in code units back to bytes of the pattern line in pattern_buffer8, and
 * keeps a copy of that line for each stack slot. The returned span points into the buffer itself
 * and is not zero-terminated at its end, so use it before the buffer is rewritten, as
 * restore_stacked_pattern_text does. Restoring a slot that was not filled leaves an empty pattern
 * text.
 */
#include "report/pattern_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/utf8.h"

pattern_text_span pattern_text_of(size_t unit_offset, size_t unit_length) {
  const uint8_t* p = pattern_buffer8;
  const size_t size = strnlen(reinterpret_cast<const char*>(p), input_buffer_size);
  const bool utf8_text =
      code_unit_width != 8 && (utf_mode || (pattern_controls.control & ctl_utf8_input) != 0);
  if (!utf8_text) {
    // Limiting the offset first keeps size - offset from wrapping below zero.
    size_t offset = unit_offset < size ? unit_offset : size;
    size_t length = unit_length < size - offset ? unit_length : size - offset;
    return {reinterpret_cast<const char*>(p) + offset, length};
  }
  // Mirrors the conversion of the pattern to 16 or 32 bits: a character
  // from 0x10000 up is two units in 16-bit mode, and in 32-bit mode outside
  // UTF a 0xFF byte belongs to the character after it.
  size_t byte = 0;
  size_t unit = 0;
  auto step = [&]() {
    if (code_unit_width == 32 && !utf_mode && p[byte] == 0xFF && byte + 1 < size) byte++;
    uint32_t c = 0;
    int n = utf8_to_ord(p + byte, size - byte, &c);
    // A byte that does not decode still moves the walk on, so both loops end.
    byte += n > 0 ? static_cast<size_t>(n) : 1;
    unit += code_unit_width == 16 && c > 0xFFFF ? 2 : 1;
  };
  while (unit < unit_offset && byte < size) step();
  const size_t start = byte;
  // In 16-bit mode, a one-byte character followed by a four-byte one fills units 0 to 2, so unit 3
  // starts at byte 5.
  const size_t end_unit = unit_offset + unit_length;
  while (unit < end_unit && byte < size) step();
  return {reinterpret_cast<const char*>(p) + start, byte - start};
}

namespace {

std::string stacked_texts[pattern_stack_size];

}  // namespace

void keep_stacked_pattern_text(int slot) {
  const char* text = reinterpret_cast<const char*>(pattern_buffer8);
  stacked_texts[slot].assign(text, strnlen(text, input_buffer_size));
}

void restore_stacked_pattern_text(int slot) {
  const std::string& text = stacked_texts[slot];
  // Leaves room for the terminating zero.
  const size_t length = text.size() < input_buffer_size ? text.size() : input_buffer_size - 1;
  std::memcpy(pattern_buffer8, text.data(), length);
  pattern_buffer8[length] = 0;
}
