// Character and string printers: escapes, column counts, UTF assembly per
// width, and the compiled-code character printers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "output/char_print.h"

namespace {

// Collects what a printer writes to a stream.
class capture {
 public:
  // open_memstream keeps the addresses of data_ and size_ and updates them later, so an instance
  // has to stay where it was constructed.
  capture() : file_(open_memstream(&data_, &size_)) {}
  ~capture() {
    // Closing comes before freeing, because the close still writes pending output into the buffer
    // and may move it; the buffer itself belongs to the caller.
    if (file_ != nullptr) std::fclose(file_);
    std::free(data_);
  }
  FILE* file() { return file_; }
  std::string text() {
    // data_ and size_ are only up to date after a flush. The stream stays open, so a later call
    // returns everything written so far, not just the new part.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  // Declared last so that data_ and size_ are initialised before the constructor hands their
  // addresses to open_memstream.
  FILE* file_;
};

// The expected text also gives the expected column count, since each character of an escape takes
// one column.
struct char_case {
  uint32_t c;
  bool utf;
  const char* text;
};

// Without UTF an unprintable value up to 0xFF takes two bare hex digits and a larger one takes
// braces; with UTF the braces are used throughout. So 0x0A fills 4 columns as \x0a but 6 as
// \x{0a}.
TEST(output_char_print, print_char_escapes_and_counts_columns) {
  const char_case cases[] = {
      {0x41, false, "A"},
      {0x20, false, " "},
      {0x7E, false, "~"},
      {0x0A, false, "\\x0a"},
      {0x0A, true, "\\x{0a}"},
      {0x7F, false, "\\x7f"},
      {0xE9, false, "\\xe9"},
      {0xE9, true, "\\x{e9}"},
      {0x100, false, "\\x{100}"},
      {0x100, true, "\\x{100}"},
      {0x10FFFF, true, "\\x{10ffff}"},
      {0x7FFFFFFF, false, "\\x{7fffffff}"},
      {0xFFFFFFFF, false, "\\x{ffffffff}"},
  };
  for (const auto& c : cases) {
    capture out;
    int columns = print_char(c.c, c.utf, out.file());
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(columns, static_cast<int>(std::string(c.text).size())) << c.text;
    // With no stream: nothing printed, the same count.
    EXPECT_EQ(print_char(c.c, c.utf, nullptr), columns) << c.text;
  }
}

// With a pattern's own tables in force the locale decides what is printable
// up to 0xFF; the tests run in the C locale, where 0xE9 is not.
TEST(output_char_print, locale_tables_defer_to_the_locale) {
  // One byte is enough only as long as print_char tests the pointer and does not index the tables:
  // 'A' would already lie beyond it.
  static const uint8_t tables[1] = {0};
  current_tables = tables;
  const char_case cases[] = {
      {'A', false, "A"},       {0x7F, false, "\\x7f"},     {0xE9, false, "\\xe9"},
      {0xE9, true, "\\x{e9}"}, {0x100, false, "\\x{100}"},
  };
  for (const auto& c : cases) {
    capture out;
    EXPECT_EQ(print_char(c.c, c.utf, out.file()), static_cast<int>(std::string(c.text).size()));
    EXPECT_EQ(out.text(), c.text);
  }
  // The pointer is global and later tests expect no tables. The checks above are EXPECT rather
  // than ASSERT, so a failed one still reaches this reset.
  current_tables = nullptr;
}

// In UTF mode bytes are decoded first, and whatever fails to decode is printed one byte at a time
// before decoding resumes. 0xE9 starts a three-byte sequence, but 'x' cannot continue it, so the
// byte is escaped alone and 'x' prints normally.
TEST(output_char_print, print_chars_8) {
  struct {
    std::vector<uint8_t> units;
    bool utf;
    const char* text;
  } cases[] = {
      {{'a', 'b', '\n'}, false, "ab\\x0a"},
      {{'a', '\n'}, true, "a\\x{0a}"},
      {{0xC3, 0xA9}, false, "\\xc3\\xa9"},
      {{0xC3, 0xA9}, true, "\\x{e9}"},
      // an invalid byte in UTF mode prints alone, in the UTF form
      {{0xE9, 'x'}, true, "\\x{e9}x"},
      // a sequence cut short by the length prints byte by byte
      {{0xE2, 0x82}, true, "\\x{e2}\\x{82}"},
      {{0xF0, 0x9F, 0x98, 0x80}, true, "\\x{1f600}"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    capture out;
    int columns =
        print_chars_8(c.units.data(), static_cast<ptrdiff_t>(c.units.size()), c.utf, out.file());
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(columns, static_cast<int>(std::string(c.text).size())) << c.text;
  }
  // Negative length: the first unit holds the length.
  const uint8_t counted[] = {2, 'h', 'i', 'X'};
  capture out;
  EXPECT_EQ(print_chars_8(counted, -1, false, out.file()), 2);
  EXPECT_EQ(out.text(), "hi");
}

// A surrogate pair is joined only in UTF mode: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200
// = 0x1F600. A half without its partner, also at the very end, prints as its own value.
TEST(output_char_print, print_chars_16) {
  struct {
    std::vector<uint16_t> units;
    bool utf;
    const char* text;
  } cases[] = {
      {{0xD83D, 0xDE00}, true, "\\x{1f600}"},
      {{0xD83D, 0x0041}, true, "\\x{d83d}A"},
      {{0xDE00}, true, "\\x{de00}"},
      {{'a', 0xD83D}, true, "a\\x{d83d}"},
      {{0xD83D, 0xDE00}, false, "\\x{d83d}\\x{de00}"},
      {{0xE9, 0x100}, false, "\\xe9\\x{100}"},
      {{}, true, ""},
  };
  for (const auto& c : cases) {
    capture out;
    int columns =
        print_chars_16(c.units.data(), static_cast<ptrdiff_t>(c.units.size()), c.utf, out.file());
    EXPECT_EQ(out.text(), c.text);
    EXPECT_EQ(columns, static_cast<int>(std::string(c.text).size())) << c.text;
  }
  const uint16_t counted[] = {1, 0x263A, 'X'};
  capture out;
  EXPECT_EQ(print_chars_16(counted, -1, true, out.file()), 8);
  EXPECT_EQ(out.text(), "\\x{263a}");
}

TEST(output_char_print, print_chars_32) {
  const uint32_t units[] = {'a', 0xE9, 0x1F600, 0xD800};
  capture out;
  // The columns are those of a, \x{e9}, \x{1f600} and \x{d800}. A surrogate gets no special form
  // here, unlike in print_code_unit_32.
  EXPECT_EQ(print_chars_32(units, 4, true, out.file()), 1 + 6 + 9 + 8);
  EXPECT_EQ(out.text(), "a\\x{e9}\\x{1f600}\\x{d800}");
  const uint32_t counted[] = {1, 0x0A};
  capture plain;
  EXPECT_EQ(print_chars_32(counted, -1, false, plain.file()), 4);
  EXPECT_EQ(plain.text(), "\\x0a");
}

// The result is the number of units used beyond the first, which a caller needs to step on.
// Escapes differ from print_char: 0xE9 without UTF has braces, and 0x09 with UTF has none. A
// capital X marks a malformed sequence.
TEST(output_char_print, print_code_unit_8) {
  struct {
    std::vector<uint8_t> units;
    bool utf;
    const char* text;
    int extra;
  } cases[] = {
      {{'a'}, false, "a", 0},
      {{0x09}, false, "\\x09", 0},
      {{0x7F}, false, "\\x7f", 0},
      {{0xE9}, false, "\\x{e9}", 0},
      {{0x09}, true, "\\x09", 0},
      {{0x85}, true, "\\X{85}", 0},
      {{0xC3, 0xA9}, true, "\\x{e9}", 1},
      {{0xF0, 0x9F, 0x98, 0x80}, true, "\\x{1f600}", 3},
      // a bad continuation byte: the bits gathered so far, good extras counted
      {{0xE2, 0x82, 0x41}, true, "\\X{82}", 1},
      {{0xC3, 0x41}, true, "\\X{3}", 0},
  };
  // For 0xE2 0x82 0x41 the first byte supplies 2, the second makes it (2 << 6) + 2 = 0x82, and
  // 0x41 ends the sequence, giving \X{82} with one extra unit. For 0xC3 0x41 only the 3 from the
  // first byte is left.
  for (const auto& c : cases) {
    capture out;
    EXPECT_EQ(print_code_unit_8(out.file(), c.units.data(), c.utf, c.units.size()), c.extra)
        << c.text;
    EXPECT_EQ(out.text(), c.text);
  }
  // Cut short by the readable units.
  const uint8_t cut[] = {0xE2, 0x82};
  capture out;
  // The limit of two units ends the sequence just as a bad third byte does, and nothing past the
  // array is read.
  EXPECT_EQ(print_code_unit_8(out.file(), cut, true, 2), 1);
  EXPECT_EQ(out.text(), "\\X{82}");
}

// In 16 bits only a high surrogate without its partner gets the capital X, while a lone low one
// prints as an ordinary value. In 32 bits there are no pairs, so both kinds get it in UTF mode.
TEST(output_char_print, print_code_unit_16_and_32) {
  struct {
    std::vector<uint16_t> units;
    bool utf;
    const char* text;
    int extra;
  } cases16[] = {
      {{'a'}, true, "a", 0},
      {{0x100}, false, "\\x{100}", 0},
      {{0xD83D, 0xDE00}, true, "\\x{1f600}", 1},
      {{0xD83D, 0x41}, true, "\\X{d83d}", 0},
      {{0xD83D}, true, "\\X{d83d}", 0},
      {{0xDE00}, true, "\\x{de00}", 0},
      {{0xD83D, 0xDE00}, false, "\\x{d83d}", 0},
  };
  for (const auto& c : cases16) {
    capture out;
    EXPECT_EQ(print_code_unit_16(out.file(), c.units.data(), c.utf, c.units.size()), c.extra)
        << c.text;
    EXPECT_EQ(out.text(), c.text);
  }
  const char_case cases32[] = {
      {'z', true, "z"},
      {0x1F, true, "\\x1f"},
      {0xFF, false, "\\x{ff}"},
      {0xD800, true, "\\X{d800}"},
      {0xDFFF, true, "\\X{dfff}"},
      {0xD800, false, "\\x{d800}"},
      {0x10FFFF, true, "\\x{10ffff}"},
  };
  for (const auto& c : cases32) {
    capture out;
    EXPECT_EQ(print_code_unit_32(out.file(), c.c, c.utf), 0);
    EXPECT_EQ(out.text(), c.text);
  }
}

}  // namespace
