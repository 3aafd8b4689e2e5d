// Pattern line reading: delimiters, continuation lines, the trailing
// backslash, hexadecimal and expanded patterns, the checks after the
// modifier list, and the conversion to 16 and 32 bits.
#include "pattern/pattern_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "pattern/convert_width.h"

namespace {

// Sets up the run state a pattern line needs: both line buffers, the input
// file holding the lines after the first, and output into a string.
class pattern_line_test : public ::testing::Test {
 protected:
  // Both line buffers start at input_buffer_size, the one size recorded for the two of them. No
  // 16-bit or 32-bit buffer is made here; the conversions create those when they need them.
  void SetUp() override {
    input_buffer_size = initial_input_buffer_size;
    input_buffer = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    pattern_buffer8 = static_cast<uint8_t*>(std::malloc(input_buffer_size));
    output_file = open_memstream(&output_, &output_size_);
    // The defaults and the width are global and a previous test may have changed them, so each
    // test sets them again.
    set_default_controls();
    code_unit_width = 8;
    perltest_mode = false;
  }

  void TearDown() override {
    // The stream is closed before output_ is freed, because it writes into that buffer until then.
    std::fclose(output_file);
    output_file = nullptr;
    if (input_file != nullptr) std::fclose(input_file);
    input_file = nullptr;
    std::free(output_);
    std::free(input_buffer);
    std::free(pattern_buffer8);
    // These may still be null, which free accepts. Pointers and sizes are cleared together below;
    // a size left over from an earlier test would claim room that no longer exists and spoil the
    // exact size checks.
    std::free(pattern_buffer16);
    std::free(pattern_buffer32);
    input_buffer = pattern_buffer8 = nullptr;
    pattern_buffer16 = nullptr;
    pattern_buffer32 = nullptr;
    pattern_buffer16_size = pattern_buffer32_size = 0;
  }

  // Runs the first stage on `line`, with `rest` as the following input.
  int prepare(const std::string& line, const std::string& rest = "") {
    // Copies the terminator as well. The line must fit in the current input_buffer_size, as
    // nothing is grown here.
    std::memcpy(input_buffer, line.c_str(), line.size() + 1);
    // A test may call this many times; each call replaces the input file, so unread lines of one
    // case never reach the next.
    if (input_file != nullptr) std::fclose(input_file);
    input_file = std::tmpfile();
    std::fwrite(rest.data(), 1, rest.size(), input_file);
    std::rewind(input_file);
    return prepare_pattern_line();
  }

  // Built from pattern_length rather than the terminator, so zero bytes inside a pattern are kept.
  std::string pattern() const {
    return std::string(reinterpret_cast<char*>(pattern_buffer8), pattern_length);
  }

  // Returns everything printed since SetUp. Tests with several cases remember the earlier text and
  // compare only what follows it.
  std::string output() {
    std::fflush(output_file);
    return std::string(output_, output_size_);
  }

 private:
  char* output_ = nullptr;
  size_t output_size_ = 0;
};

TEST_F(pattern_line_test, delimiters_and_escapes) {
  struct {
    const char* line;
    const char* pattern;
  } cases[] = {
      {"/abc/\n", "abc"},     {"/a\\/b/\n", "a\\/b"}, {"!a/b!\n", "a/b"},
      {"\"x\"\n", "x"},       {"~~\n", ""},           {"/abc/\\\n", "abc\\"},
      {"/a\\\\/\n", "a\\\\"}, {"/abc/", "abc"},       {"%a\\%b%\n", "a\\%b"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(prepare(c.line), 0) << c.line;
    EXPECT_EQ(pattern(), c.pattern) << c.line;
    // The terminator is not counted in pattern_length but has to be there.
    EXPECT_EQ(pattern_buffer8[pattern_length], 0);
  }
  EXPECT_EQ(output(), "");
}

TEST_F(pattern_line_test, modifier_list_follows_the_delimiter_or_backslash) {
  ASSERT_EQ(prepare("!a/b!i\n"), 0);
  EXPECT_EQ(pattern(), "a/b");
  EXPECT_EQ(pattern_controls.options, 0x00000008u);
  // The backslash after the delimiter is taken into the pattern first, and the modifier list
  // starts behind it.
  ASSERT_EQ(prepare("/abc/\\i\n"), 0);
  EXPECT_EQ(pattern(), "abc\\");
  EXPECT_EQ(pattern_controls.options, 0x00000008u);
}

TEST_F(pattern_line_test, continuation_lines_are_read_and_echoed) {
  // The first line has no closing delimiter, so reading goes on. The newline between the lines
  // belongs to the pattern, and x after the delimiter is read as a modifier. Only the line fetched
  // from the input file is echoed.
  ASSERT_EQ(prepare("/ab\n", "cd/x\n"), 0);
  EXPECT_EQ(pattern(), "ab\ncd");
  EXPECT_EQ(pattern_controls.options, 0x00000080u);
  EXPECT_EQ(output(), "cd/x\n");
  // An escaped newline is part of the pattern; so is the closing
  // delimiter's escape at the start of a continuation line.
  ASSERT_EQ(prepare("/a\\\n", "\\/\nb/\n"), 0);
  EXPECT_EQ(pattern(), "a\\\n\\/\nb");
  // The output still holds the echo from the first half of the test, followed by the two
  // continuation lines.
  EXPECT_EQ(output(), "cd/x\n\\/\nb/\n");
}

TEST_F(pattern_line_test, end_of_input_inside_a_pattern_abandons_the_run) {
  // The result is 2 here, as for a forbidden delimiter, while an unusable pattern or modifier list
  // gives 1.
  EXPECT_EQ(prepare("/ab\n"), 2);
  EXPECT_EQ(output(), "** Unexpected EOF\n");
}

TEST_F(pattern_line_test, each_line_starts_from_the_default_compile_context) {
  auto& o = objects<16>;
  o.default_compile_context = lib<16>::compile_context_create(nullptr);
  o.compile_context = lib<16>::compile_context_create(nullptr);
  ASSERT_NE(o.compile_context, nullptr);
  // Different limits in the two contexts make the copy visible: 220 must replace the 5 left in the
  // working context when the next line is prepared.
  lib<16>::set_parens_nest_limit(o.default_compile_context, 220);
  lib<16>::set_parens_nest_limit(o.compile_context, 5);
  // Only the 16-bit contexts exist in this test, so that width has to be selected before the line
  // is prepared.
  code_unit_width = 16;
  ASSERT_EQ(prepare("/x/\n"), 0);
  EXPECT_EQ(o.compile_context->parens_nest_limit, 220u);
  lib<16>::compile_context_free(o.compile_context);
  lib<16>::compile_context_free(o.default_compile_context);
  // Clears the global slots, which would otherwise keep pointers to the freed contexts for later
  // tests.
  o = width_objects<16>{};
}

TEST_F(pattern_line_test, perltest_allows_only_the_slash) {
  perltest_mode = true;
  // The same line would be accepted outside perltest mode, where ! is a valid delimiter.
  EXPECT_EQ(prepare("!abc!\n"), 2);
  EXPECT_EQ(prepare("/abc/\n"), 0);
  EXPECT_EQ(output(), "** The only allowed delimiter after #perltest is '/'\n");
}

// Two hex digits make one byte, and quoted text is copied as it stands. White space may separate
// items but not the digits of a pair, so "4 1" fails at offset 1. Offsets count from the first
// character after the delimiter: in "41 x" the x is at 3. A quote is closed only by its own kind.
TEST_F(pattern_line_test, hex_patterns) {
  struct {
    const char* line;
    int result;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"/41 42'cd'43/hex\n", 0, {0x41, 0x42, 'c', 'd', 0x43}, ""},
      {"/ 6a\t6B \"'\" 00 /hex\n", 0, {0x6A, 0x6B, '\'', 0x00}, ""},
      {"//hex\n", 0, {}, ""},
      {"/''/hex\n", 0, {}, ""},
      {"/4/hex\n", 1, {}, "** Odd number of digits in hex pattern\n"},
      {"/4g/hex\n",
       1,
       {},
       "** Unexpected non-hex-digit 'g' at offset 1 in hex pattern: quote missing?\n"},
      {"/41 x/hex\n",
       1,
       {},
       "** Unexpected non-hex-digit 'x' at offset 3 in hex pattern: quote missing?\n"},
      {"/4 1/hex\n",
       1,
       {},
       "** Unexpected non-hex-digit ' ' at offset 1 in hex pattern: quote missing?\n"},
      {"/'ab/hex\n",
       1,
       {},
       "** Missing closing quote in hex pattern: opening quote is at offset 0.\n"},
      {"/41\"ab'/hex\n",
       1,
       {},
       "** Missing closing quote in hex pattern: opening quote is at offset 2.\n"},
  };
  for (const auto& c : cases) {
    std::string before = output();
    ASSERT_EQ(prepare(c.line), c.result) << c.line;
    EXPECT_EQ(output().substr(before.size()), c.message) << c.line;
    if (c.result == 0) {
      // Compared by length, because a hex pattern may contain a zero byte, as the one ending in 00
      // does.
      EXPECT_EQ(std::vector<uint8_t>(pattern_buffer8, pattern_buffer8 + pattern_length), c.bytes)
          << c.line;
      EXPECT_EQ(pattern_buffer8[pattern_length], 0);
    }
  }
}

// \[text]{n} is replaced by n copies of text. A group that is not complete, with no count or no
// closing brace, stays as written. In \[a]{x]{2} the first ]{ is followed by x and does not count,
// so the text is a]{x, repeated twice.
TEST_F(pattern_line_test, expanded_patterns) {
  struct {
    const char* line;
    int result;
    const char* text;  // the pattern, or the message
  } cases[] = {
      {"/\\[ab]{3}c/expand\n", 0, "abababc"},
      {"/\\[ab]x/expand\n", 0, "\\[ab]x"},
      {"/\\[]{3}a/expand\n", 0, "a"},
      {"/x\\[a]{2}y\\[b]{1}/expand\n", 0, "xaayb"},
      // the first ]{ that is followed by a number and } closes the text
      {"/\\[a]{x]{2}/expand\n", 0, "a]{xa]{x"},
      {"/\\[a]{2/expand\n", 0, "\\[a]{2"},
      {"/\\[/expand\n", 0, "\\["},
      {"/a\\\\/expand\n", 0, "a\\\\"},
      {"/\\[ab]{0}/expand\n", 1, "** Zero repeat not allowed\n"},
      {"/\\[ab]{99999999999999999999999}/expand\n", 1, "** Pattern repeat count too large\n"},
      // sizes that could never be held are refused, not attempted
      {"/\\[ab]{4000000000}/expand\n", 1, "** Pattern repeat count too large\n"},
      {"/\\[]{4000000000}/expand\n", 0, ""},
  };
  // The size of the result decides, not just the count: 4000000000 copies of ab are refused, but
  // as many copies of an empty text take no room and give an empty pattern.
  for (const auto& c : cases) {
    std::string before = output();
    ASSERT_EQ(prepare(c.line), c.result) << c.line;
    if (c.result == 0) {
      EXPECT_EQ(pattern(), c.text) << c.line;
      // A successful expansion prints nothing by itself; only the info modifier, tried after the
      // loop, shows the result.
      EXPECT_EQ(output(), before) << c.line;
    } else {
      EXPECT_EQ(output().substr(before.size()), c.text) << c.line;
    }
  }
  ASSERT_EQ(prepare("/\\[ab]{3}c/expand,info\n"), 0);
  // 18 is the length of the expected line, newline included, so this compares the end of the
  // output.
  EXPECT_EQ(output().substr(output().size() - 18), "Expanded: abababc\n");
}

TEST_F(pattern_line_test, expansion_grows_both_buffers) {
  ASSERT_EQ(prepare("/\\[0123456789]{100000}/expand\n"), 0);
  // Ten characters times 100000 copies. The buffer needs one more byte for the terminator, hence
  // 1000001 in the next check.
  EXPECT_EQ(pattern_length, 1000000u);
  EXPECT_GE(input_buffer_size, 1000001u);
  // Eleven bytes are compared: the last copy, from offset 999990, and the terminator at offset
  // 1000000.
  EXPECT_EQ(std::memcmp(pattern_buffer8 + 999990, "0123456789", 11), 0);
}

// Each line parses but is refused with result 1 because of the combination. The pair is named in
// the order of the listing, not of the line, so push,posix is reported as posix push.
TEST_F(pattern_line_test, checks_after_the_modifier_list) {
  struct {
    int width;
    const char* line;
    const char* message;
  } cases[] = {
      {8, "/x/utf8_input\n", "** The utf8_input modifier is not allowed in 8-bit mode\n"},
      {16, "/x/utf,utf8_input\n", "** The utf and utf8_input modifiers are mutually exclusive\n"},
      {32, "/x/match_invalid_utf,utf8_input\n",
       "** The utf and utf8_input modifiers are mutually exclusive\n"},
      {8, "/x/hex,expand\n", "** Not allowed together: expand hex\n"},
      {8, "/x/push,posix\n", "** Not allowed together: posix push\n"},
      {8, "/x/pushtablescopy,pushcopy\n", "** Not allowed together: pushcopy pushtablescopy\n"},
      // only the first pair found is reported
      {8, "/x/posix,pushcopy,push\n", "** Not allowed together: posix push\n"},
  };
  for (const auto& c : cases) {
    // Set before the line is prepared, since whether utf8_input is allowed depends on the width.
    code_unit_width = c.width;
    std::string before = output();
    EXPECT_EQ(prepare(c.line), 1) << c.line;
    EXPECT_EQ(output().substr(before.size()), c.message) << c.line;
  }
}

// Either modifier without an explicit jit value sets it to 7. The last line shows that the value
// does not carry over from one pattern line to the next.
TEST_F(pattern_line_test, jitverify_and_jitfast_imply_jit) {
  ASSERT_EQ(prepare("/x/jitverify\n"), 0);
  EXPECT_EQ(pattern_controls.jit, 7u);
  ASSERT_EQ(prepare("/x/jitfast\n"), 0);
  EXPECT_EQ(pattern_controls.jit, 7u);
  ASSERT_EQ(prepare("/x/\n"), 0);
  EXPECT_EQ(pattern_controls.jit, 0u);
}

// Seeded random lines over the characters that matter to the reader; under
// the sanitizers this checks that no line makes it read or write out of bounds.
TEST_F(pattern_line_test, random_lines_end_in_a_valid_result) {
  const char alphabet[] = "/\\[]{}0129'\" a\n";
  const char* modifiers[] = {"", "hex", "expand", "expand,info", "\\"};
  // A fixed seed gives the same lines on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    // The unsigned product wraps modulo 2^32, which is well defined. The upper 16 bits are used
    // because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 2000; round++) {
    std::string line = "/";
    // Adds 0 to 23 characters; the size less one leaves out the string's terminator.
    for (uint32_t k = next(24); k > 0; k--) line += alphabet[next(sizeof alphabet - 1)];
    line += "/";
    line += modifiers[next(5)];
    line += "\n";
    // About half the lines get a continuation that can close an open pattern; the others reach the
    // end of input, so result 2 is exercised too.
    int r = prepare(line, next(2) ? "x/\n" : "");
    ASSERT_TRUE(r >= 0 && r <= 2) << line;
    if (r == 0) {
      // Strictly less, because the terminator needs a place after the last byte.
      ASSERT_LT(pattern_length, input_buffer_size) << line;
      EXPECT_EQ(pattern_buffer8[pattern_length], 0) << line;
    }
  }
}

// The conversions read pattern_controls for utf8_input; reset it per case.
class convert_width_test : public pattern_line_test {};

// Without utf and utf8_input each byte becomes one unit. With either, the text is decoded as
// UTF-8, but the limits differ: utf accepts up to 0x10FFFF and writes pairs above 0xFFFF, so
// 0x10000 becomes 0xD800 0xDC00, while utf8_input alone has no pairs and stops at 0xFFFF.
TEST_F(convert_width_test, to_16_bits) {
  struct {
    std::vector<uint8_t> text;
    bool utf;
    bool utf8_input;
    int result;
    std::vector<uint16_t> units;
  } cases[] = {
      {{'a', 0xE9, 0xFF}, false, false, 0, {'a', 0xE9, 0xFF}},
      {{'a', 0xC3, 0xA9}, true, false, 0, {'a', 0xE9}},
      {{0xF0, 0x90, 0x80, 0x80}, true, false, 0, {0xD800, 0xDC00}},
      {{0xF4, 0x8F, 0xBF, 0xBF}, true, false, 0, {0xDBFF, 0xDFFF}},
      {{0xEF, 0xBF, 0xBF}, false, true, 0, {0xFFFF}},
      {{0xF0, 0x90, 0x80, 0x80}, false, true, convert_above_16_bits, {}},
      {{0xF4, 0x90, 0x80, 0x80}, true, false, convert_above_unicode, {}},
      {{0xC3}, true, false, convert_bad_utf8, {}},
      {{0xC3, 0x28}, false, true, convert_bad_utf8, {}},
      {{0xC0, 0x80}, true, false, convert_bad_utf8, {}},
      {{}, true, false, 0, {}},
  };
  for (const auto& c : cases) {
    pattern_controls.control = c.utf8_input ? ctl_utf8_input : 0;
    std::vector<uint8_t> text = c.text;
    text.push_back(0);
    // The length goes in as bytes without the terminator and comes back as units, so 0xC3 0xA9
    // goes in as 2 and returns as 1.
    size_t length = c.text.size();
    ASSERT_EQ(convert_to_16(text.data(), c.utf, &length), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::vector<uint16_t>(pattern_buffer16, pattern_buffer16 + length), c.units);
      EXPECT_EQ(pattern_buffer16[length], 0);
    }
  }
  // None of these short texts needs more than the starting size, which is in bytes and holds 2048
  // units.
  EXPECT_EQ(pattern_buffer16_size, 4096u);
}

// A unit can hold any decoded value here, so utf8_input alone accepts 0x110000, which utf refuses.
// The 0xFF prefix works only with utf8_input: before 0x41 it gives 0x80000000 + 0x41, whereas with
// utf it is malformed.
TEST_F(convert_width_test, to_32_bits) {
  struct {
    std::vector<uint8_t> text;
    bool utf;
    bool utf8_input;
    int result;
    std::vector<uint32_t> units;
  } cases[] = {
      {{'a', 0xFF}, false, false, 0, {'a', 0xFF}},
      {{0xF0, 0x9F, 0x98, 0x80}, true, false, 0, {0x1F600}},
      {{0xF4, 0x90, 0x80, 0x80}, true, false, convert_above_unicode, {}},
      {{0xF4, 0x90, 0x80, 0x80}, false, true, 0, {0x110000}},
      {{0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}, false, true, 0, {0x7FFFFFFF}},
      // 0xFF marks the next character with bit 31, except as the last byte
      {{0xFF, 0x41}, false, true, 0, {0x80000041}},
      {{'x', 0xFF, 0xC3, 0xA9}, false, true, 0, {'x', 0x800000E9}},
      {{'x', 0xFF}, false, true, convert_bad_utf8, {}},
      {{0xFF, 0x41}, true, false, convert_bad_utf8, {}},
  };
  for (const auto& c : cases) {
    pattern_controls.control = c.utf8_input ? ctl_utf8_input : 0;
    std::vector<uint8_t> text = c.text;
    text.push_back(0);
    size_t length = c.text.size();
    ASSERT_EQ(convert_to_32(text.data(), c.utf, &length), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::vector<uint32_t>(pattern_buffer32, pattern_buffer32 + length), c.units);
      EXPECT_EQ(pattern_buffer32[length], 0u);
    }
  }
  EXPECT_EQ(pattern_buffer32_size, 8192u);
}

TEST_F(convert_width_test, buffers_grow_for_long_text) {
  // Longer than either starting buffer can hold, so both conversions have to enlarge theirs.
  std::vector<uint8_t> text(5000, 'a');
  text.push_back(0);
  size_t length = 5000;
  ASSERT_EQ(convert_to_16(text.data(), false, &length), 0);
  // Room for 5000 units and a terminator: 5001 * 2 = 10002 bytes, and 5001 * 4 = 20004 for the
  // wider buffer below.
  EXPECT_EQ(pattern_buffer16_size, 10002u);
  EXPECT_EQ(length, 5000u);
  // The previous call used length for its result, so it is set again as an input.
  length = 5000;
  ASSERT_EQ(convert_to_32(text.data(), false, &length), 0);
  EXPECT_EQ(pattern_buffer32_size, 20004u);
  EXPECT_EQ(pattern_buffer32[4999], 'a');
}

TEST_F(convert_width_test, messages_for_the_width_in_use) {
  struct {
    int width;
    const char* line;
    const char* message;
  } cases[] = {
      {16, "/\xc3/utf\n", "** Failed: invalid UTF-8 string cannot be converted to 16-bit string\n"},
      {32, "/\xc3/utf\n", "** Failed: invalid UTF-8 string cannot be converted to 32-bit string\n"},
      {32, "/\xf4\x90\x80\x80/utf\n",
       "** Failed: character value greater than 0x10ffff cannot be converted to UTF\n"},
      {16, "/\xf0\x90\x80\x80/utf8_input\n",
       "** Failed: character value greater than 0xffff cannot be converted to 16-bit in non-UTF "
       "mode\n"},
      {8, "/\xc3/utf\n", ""},
  };
  for (const auto& c : cases) {
    code_unit_width = c.width;
    std::string before = output();
    // Preparing succeeds even for malformed UTF-8; the text is judged only when it is converted.
    ASSERT_EQ(prepare(c.line), 0) << c.line;
    bool utf = (pattern_controls.options & 0x00080000u) != 0;
    // An empty expected message stands for success. That is the 8-bit case, where the bytes need
    // no conversion and even a lone 0xC3 passes without a message.
    EXPECT_EQ(convert_pattern_to_width(utf), c.message[0] ? 1 : 0) << c.line;
    EXPECT_EQ(output().substr(before.size()), c.message) << c.line;
  }
}

}  // namespace
