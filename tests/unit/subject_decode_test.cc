// Subject-line decoding: the code units each escape, replication group and
// width produce, and the messages written on the way.
#include "subject/subject_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "modifiers/controls.h"

namespace {

// One input line with its expected outcome. Lines that must be refused leave units empty, and only
// their messages are compared.
struct decode_case {
  int width;
  bool utf;
  const char* line;
  std::vector<uint32_t> units;  // expected subject
  const char* messages;         // expected output
};

// The decoder works through globals for its settings, subject buffer and output stream. The
// fixture therefore redirects the stream to a temporary file before each test and puts the shared
// state back afterwards, so that no test depends on the one before.
class SubjectDecode : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_output = output_file;
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    set_default_controls();
    reset_subject_controls();
    clear_pattern_controls();
  }
  void TearDown() override {
    std::fclose(output_file);
    output_file = saved_output;
    code_unit_width = 8;
    code_unit_bytes = 1;
    utf_mode = false;
    clear_pattern_controls();
    // Pointer and size are cleared together so that the next decode allocates afresh. The growth
    // test relies on this when it expects the initial size after its first line.
    std::free(subject_buffer);
    subject_buffer = nullptr;
    subject_buffer_size = 0;
  }

  // Decodes the line; returns the decoder's result, and the subject units
  // and messages through the members.
  bool decode(int width, bool utf, const char* line) {
    // Width and bytes per unit are separate globals and have to be changed together.
    code_unit_width = width;
    code_unit_bytes = width / 8;
    utf_mode = utf;
    // The decoder takes a non-const pointer, so it gets a writable, zero-terminated copy and not
    // the literal.
    std::string text = line;
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    bool ok = decode_subject_line(reinterpret_cast<uint8_t*>(buffer.data()));
    units.clear();
    if (ok) {
      // subject_length counts code units, not bytes, so the byte buffer is read through a pointer
      // of the matching width.
      for (size_t i = 0; i < subject_length; i++) {
        if (width == 8) units.push_back(subject_buffer[i]);
        if (width == 16) units.push_back(reinterpret_cast<uint16_t*>(subject_buffer)[i]);
        if (width == 32) units.push_back(reinterpret_cast<uint32_t*>(subject_buffer)[i]);
      }
    }
    std::fflush(output_file);
    // The stream was at the start before this call, so the position after flushing is the size of
    // this call's messages alone. Older, longer output may remain in the file beyond it but is not
    // read.
    long size = std::ftell(output_file);
    messages.assign(static_cast<size_t>(size), 0);
    std::rewind(output_file);
    if (size > 0) {
      EXPECT_EQ(std::fread(messages.data(), 1, messages.size(), output_file), messages.size());
    }
    // Returning to the start lets the next call overwrite these messages, and C requires such a
    // repositioning between reading from a stream and writing to it.
    std::rewind(output_file);
    return ok;
  }

  FILE* saved_output = nullptr;
  std::vector<uint32_t> units;
  std::string messages;
};

// Shared by the two rows with more than eight hex digits: both are cut to 0x12345678, and storing
// that in eight bits leaves 0x78.
const char hex_and_truncation[] =
    "** Too many hex digits in \\x{...} item; using only the first eight.\n"
    "** Character \\x{12345678} is greater than 255 and UTF-8 mode is not enabled.\n"
    "** Truncation will probably give the wrong result.\n";

// In UTF mode the two hex forms differ: \x{100} is encoded as C4 80, while \xc4 puts in the single
// byte C4 as it is. At width 16, \x{10000} becomes the surrogate pair D800 DC00, but without UTF
// it is cut to 0 with a warning.
TEST_F(SubjectDecode, ValuesAndWarnings) {
  // An item with no closing brace is not lost: \x{41 gives 0 and \o{12 gives 10, and the text from
  // the brace on is then decoded again as ordinary characters. Thirteen octal sevens are cut to
  // twelve, which is 36 one bits, and 32 of them fit, giving 0xFFFFFFFF. A negative repeat such as
  // {-2} yields one copy.
  const decode_case cases[] = {
      {8, false, "  abc  ", {'a', 'b', 'c'}, ""},
      {8, false, "abc\\", {'a', 'b', 'c'}, ""},
      {8, false, "\\$\\.\\{", {'$', '.', '{'}, ""},
      {8, false, "\\a\\b\\e\\f\\n\\r\\t\\v\\\\", {7, 8, 27, 12, 10, 13, 9, 11, '\\'}, ""},
      {8, false, "\\101\\0\\1778", {'A', 0, 0x7F, '8'}, ""},
      {8, false, "\\x41\\x4", {'A', 4}, ""},
      {8, false, "\\xg", {0, 'g'}, ""},
      {8, false, "\\x{}", {0}, ""},
      {8, false, "\\x{41", {0, '{', '4', '1'}, ""},
      {8, false, "\\x{123456789}", {0x78}, hex_and_truncation},
      {8, false, "\\x{1234567890}z", {0x78, 'z'}, hex_and_truncation},
      {8, false, "\\o{101}\\o\\o{}", {'A', 'o', 0}, ""},
      {8, false, "\\o{12", {10, '{', '1', '2'}, "** Missing } after \\o{ (assumed)\n"},
      {8, false, "\\o{19}", {1, '{', '1', '9', '}'}, "** Missing } after \\o{ (assumed)\n"},
      {32,
       false,
       "\\o{7777777777777}",
       {0xFFFFFFFF},
       "** Too many octal digits in \\o{...} item; using only the first twelve.\n"},
      {8, false, "\\[ab]{3}c", {'a', 'b', 'a', 'b', 'a', 'b', 'c'}, ""},
      {8, false, "\\[ab]{-2}c", {'a', 'b', 'c'}, ""},
      {8, false, "a]b\\[cd", {'a', ']', 'b', 'c', 'd'}, ""},
      {8,
       true,
       "\\[\\x{100}ab]{3}",
       {0xC4, 0x80, 'a', 'b', 0xC4, 0x80, 'a', 'b', 0xC4, 0x80, 'a', 'b'},
       ""},
      {8,
       true,
       "\\x{100}\\xc4\\x{7fffffff}",
       {0xC4, 0x80, 0xC4, 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF},
       ""},
      {8, true, "\xc3\xa9", {0xC3, 0xA9}, ""},
      {16, true, "\\x{10000}\xc3\xa9", {0xD800, 0xDC00, 0xE9}, ""},
      {16, true, "\\x{10ffff}", {0xDBFF, 0xDFFF}, ""},
      {16,
       false,
       "\\x{10000}",
       {0},
       "** Character \\x{10000} is greater than 0xffff and UTF-16 mode is not enabled.\n"
       "** Truncation will probably give the wrong result.\n"},
      {16, false, "\xc3\xa9", {0xC3, 0xA9}, ""},
      {32,
       false,
       "\xff"
       "A\xff\\\xff",
       {0x80000041, 0x8000005C, 0xFF},
       ""},
      {32, true, "\\x{ffffffff}", {0xFFFFFFFF}, ""},
  };
  // In the 32-bit non-UTF row, a byte FF sets the top bit of the character after it, so 'A'
  // becomes 0x80000041 and a backslash is taken literally as 0x8000005C. A final FF has nothing to
  // modify and stays FF. That literal is split before the A because A would otherwise be read as
  // another digit of the hex escape.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " in width " + std::to_string(c.width));
    EXPECT_TRUE(decode(c.width, c.utf, c.line));
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(SubjectDecode, LinesThatAreNotMatched) {
  // UTF-8 validity is checked over the entire line, so a bad byte after \= refuses it even though
  // it lies outside the subject. A repeat count can be too large as a number, as in
  // {-99999999999}, or through the size of the result, as with 2147483647 copies of two
  // characters.
  const decode_case cases[] = {
      {8, false, "\\q", {}, "** Unrecognized escape sequence \"\\q\"\n"},
      {8, false, "ab\\9", {}, "** Unrecognized escape sequence \"\\9\"\n"},
      {8, false, "\\[ab]{0}", {}, "** Zero repeat not allowed\n"},
      {8, false, "\\[a\\[b]{2}]{2}", {}, "** Nested replication is not supported\n"},
      {8, false, "\\[ab]x", {}, "** Expected '{' after \\[....]\n"},
      {8, false, "\\[ab]{2", {}, "** Expected '}' after \\[...]{...\n"},
      {8, false, "\\[ab]{2147483647}", {}, "** Repeat count too large\n"},
      {8, false, "\\[ab]{-99999999999}", {}, "** Repeat count too large\n"},
      {8,
       true,
       "a\xc3",
       {},
       "** Failed: invalid UTF-8 string cannot be used as input in UTF mode\n"},
      {8,
       true,
       "a\\=\xff",
       {},
       "** Failed: invalid UTF-8 string cannot be used as input in UTF mode\n"},
      {8,
       true,
       "\\x{80000000}",
       {},
       "** Character \\x{80000000} is greater than 0x7fffffff and so cannot be converted to "
       "UTF-8\n"},
      {16,
       true,
       "\\x{110000}",
       {},
       "** Failed: character \\x{110000} is greater than 0x10ffff and so cannot be converted "
       "to UTF-16\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " in width " + std::to_string(c.width));
    EXPECT_FALSE(decode(c.width, c.utf, c.line));
    EXPECT_EQ(messages, c.messages);
  }
}

TEST_F(SubjectDecode, LiteralSubjectAndUtf8Input) {
  // With a literal subject, \= neither starts a modifier list nor acts as an escape.
  pattern_controls.control2 |= ctl2_subject_literal;
  EXPECT_TRUE(decode(8, false, "a\\=b"));
  EXPECT_EQ(units, (std::vector<uint32_t>{'a', '\\', '=', 'b'}));
  clear_pattern_controls();

  // The same two bytes gave two units at width 16 in the table above; with this control they are
  // decoded to the single unit 0xE9 although UTF mode is off.
  pattern_controls.control |= ctl_utf8_input;
  EXPECT_TRUE(decode(16, false, "\xc3\xa9\xe2"));  // a sequence cut short by the line's end
  // The cut-off sequence must still produce one unit, but its value is left open.
  EXPECT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0], 0xE9u);
}

TEST_F(SubjectDecode, ModifierListAndBufferGrowth) {
  // The \= ends the subject after "ab", and the rest is parsed as modifiers into subject_controls.
  EXPECT_TRUE(decode(8, false, "ab\\=offset=1,global"));
  EXPECT_EQ(units, (std::vector<uint32_t>{'a', 'b'}));
  EXPECT_EQ(subject_controls.start_offset, 1u);
  EXPECT_NE(subject_controls.control & ctl_global, 0u);
  EXPECT_EQ(subject_buffer_size, initial_subject_buffer_size);

  // Four characters repeated 5000 times are 20000 units, or 80000 bytes at width 32. The buffer
  // from the first line has to grow while decoding, and checking the last unit shows that the text
  // reached the end.
  EXPECT_TRUE(decode(32, false, "\\[abcd]{5000}"));
  EXPECT_EQ(units.size(), 20000u);
  EXPECT_EQ(units[19999], static_cast<uint32_t>('d'));
  EXPECT_EQ(subject_buffer_size, initial_subject_buffer_size * 8);
}

}  // namespace
