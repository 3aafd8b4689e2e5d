// UTF validation (each kind of fault in each width, with its offset), UTF
// reading and writing, and the walk over a grapheme cluster.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "unicode/ucd.h"
#include "unicode/utf.h"

namespace {

using namespace vorlo::ucd;

// Checks validation, encoding, decoding, stepping back and cluster ends for 8-, 16- and 32-bit
// code units. The validation tests run tables of good and faulty text through validate_utf, which
// returns 0 or a negative fault number and gives the place of the fault through a pointer.
// round_trip writes boundary characters, validates them, then reads them forwards and backwards
// over the same buffer. clusters walks a text from one cluster end to the next and returns the
// offsets for comparison.
struct utf8_case {
  std::string bytes;
  int error;
  // Where the faulty character begins, not the byte that gives it away: for a, E2, 82, A it is 1,
  // though the A that breaks the sequence is at 3.
  std::size_t offset;
};

TEST(UnicodeUtf, Utf8) {
  // Some literals are split because a hex escape takes in as many hex digits as follow, so an A
  // right after \xC3 would become part of it. None of the strings holds a zero byte, at which
  // building a std::string from a literal would stop.
  const utf8_case cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"\xC2\x80\xDF\xBF", 0, 0},
      {"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 0, 0},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 0, 0},
      // truncated at the end, 1 to 5 bytes missing
      {"ab\xC3", utf8_missing_1, 2},
      {"ab\xE2\x82", utf8_missing_1, 2},
      {"\xE2", utf8_missing_2, 0},
      {"x\xF0", utf8_missing_3, 1},
      {"\xF8\x88", utf8_missing_3, 0},
      {"\xF8", utf8_missing_4, 0},
      {"\xFC", utf8_missing_5, 0},
      // a byte that should continue the sequence does not
      {"\xC3"
       "A",
       utf8_byte2_not_continuation, 0},
      {"a\xE2\x82"
       "A",
       utf8_byte3_not_continuation, 1},
      {"\xF0\x90\x80\xC0", utf8_byte4_not_continuation, 0},
      {"\xF8\x88\x80\x80\x7F", utf8_byte5_not_continuation, 0},
      {"\xFC\x84\x80\x80\x80\xFF", utf8_byte6_not_continuation, 0},
      {"\xE2\x28\xA1", utf8_byte2_not_continuation, 0},
      // five- and six-byte forms
      {"\xF8\x88\x80\x80\x80", utf8_five_byte_form, 0},
      {"\xFD\xBF\xBF\xBF\xBF\xBF", utf8_six_byte_form, 0},
      // values beyond Unicode and surrogates
      {"\xF4\x90\x80\x80", utf8_above_max, 0},
      {"\xF5\x80\x80\x80", utf8_above_max, 0},
      {"\xF7\xBF\xBF\xBF", utf8_above_max, 0},
      {"ok\xED\xA0\x80", utf8_surrogate, 2},
      {"\xED\xBF\xBF", utf8_surrogate, 0},
      // overlong forms
      {"\xC0\x80", utf8_overlong_2, 0},
      {"\xC1\xBF", utf8_overlong_2, 0},
      {"\xE0\x9F\xBF", utf8_overlong_3, 0},
      {"\xF0\x8F\xBF\xBF", utf8_overlong_4, 0},
      {"\xF8\x87\xBF\xBF\xBF", utf8_overlong_5, 0},
      {"\xFC\x83\xBF\xBF\xBF\xBF", utf8_overlong_6, 0},
      // bytes that cannot start a character
      {"a\x80", utf8_isolated_continuation, 1},
      {"\xC3\xA9\xBF", utf8_isolated_continuation, 2},
      {"\xFE", utf8_byte_fe_ff, 0},
      {"abc\xFF", utf8_byte_fe_ff, 3},
  };
  for (const utf8_case& t : cases) {
    SCOPED_TRACE(testing::PrintToString(t.bytes));
    // Larger than any offset in the table, so a fault reported without its offset shows up. For
    // good text the offset is not checked.
    std::size_t offset = 999;
    int r = validate_utf(reinterpret_cast<const std::uint8_t*>(t.bytes.data()), t.bytes.size(),
                         &offset);
    EXPECT_EQ(r, t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

TEST(UnicodeUtf, ErrorNumbersAreOnePerKind) {
  // The 26 fault kinds use each of the numbers -3 .. -28 exactly once.
  const int all[] = {utf8_missing_1,
                     utf8_missing_2,
                     utf8_missing_3,
                     utf8_missing_4,
                     utf8_missing_5,
                     utf8_byte2_not_continuation,
                     utf8_byte3_not_continuation,
                     utf8_byte4_not_continuation,
                     utf8_byte5_not_continuation,
                     utf8_byte6_not_continuation,
                     utf8_five_byte_form,
                     utf8_six_byte_form,
                     utf8_above_max,
                     utf8_surrogate,
                     utf8_overlong_2,
                     utf8_overlong_3,
                     utf8_overlong_4,
                     utf8_overlong_5,
                     utf8_overlong_6,
                     utf8_isolated_continuation,
                     utf8_byte_fe_ff,
                     utf16_missing_low_surrogate,
                     utf16_invalid_low_surrogate,
                     utf16_isolated_low_surrogate,
                     utf32_surrogate,
                     utf32_above_max};
  // Fault number e has slot -e - 3, so -3 uses slot 0 and -28 slot 25. With 26 entries, 26 slots
  // and no slot taken twice, each number must be in use.
  bool seen[26] = {};
  for (int e : all) {
    // The two range checks are assertions because e becomes an array index just below.
    ASSERT_GE(e, -28);
    ASSERT_LE(e, -3);
    EXPECT_FALSE(seen[-e - 3]) << e;
    seen[-e - 3] = true;
  }
  // Relies on the order of the list above: its first 21 entries are the UTF-8 kinds, and the
  // UTF-16 and UTF-32 kinds come after them.
  for (int i = 0; i < 21; i++) EXPECT_TRUE(all[i] >= -23) << "UTF-8 kinds stay within -3..-23";
}

TEST(UnicodeUtf, Utf16) {
  struct utf16_case {
    std::vector<std::uint16_t> units;
    int error;
    std::size_t offset;
  } cases[] = {
      {{}, 0, 0},
      {{0x41, 0xD7FF, 0xE000, 0xFFFF}, 0, 0},
      {{0xD800, 0xDC00, 0xDBFF, 0xDFFF}, 0, 0},
      {{0x41, 0xD800}, utf16_missing_low_surrogate, 1},
      {{0xD83D, 0x41}, utf16_invalid_low_surrogate, 0},
      {{0xD800, 0xD800, 0xDC00}, utf16_invalid_low_surrogate, 0},
      {{0x41, 0x42, 0xDC00}, utf16_isolated_low_surrogate, 2},
      {{0xD800, 0xDC00, 0xDFFF}, utf16_isolated_low_surrogate, 2},
  };
  // The empty vector may hand over a null pointer with length 0, which has to count as good text.
  // In D800 D800 DC00 the fault is at 0: the first unit lacks its partner, even though the next
  // two form a pair.
  for (const auto& t : cases) {
    std::size_t offset = 999;
    EXPECT_EQ(validate_utf(t.units.data(), t.units.size(), &offset), t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

TEST(UnicodeUtf, Utf32) {
  struct utf32_case {
    std::vector<std::uint32_t> units;
    int error;
    std::size_t offset;
  } cases[] = {
      {{0, 0xD7FF, 0xE000, 0x10FFFF}, 0, 0}, {{0x41, 0xD800}, utf32_surrogate, 1},
      {{0xDFFF}, utf32_surrogate, 0},        {{0x41, 0x42, 0x110000}, utf32_above_max, 2},
      {{0xFFFFFFFF}, utf32_above_max, 0},
  };
  for (const auto& t : cases) {
    std::size_t offset = 999;
    EXPECT_EQ(validate_utf(t.units.data(), t.units.size(), &offset), t.error);
    if (t.error != 0) {
      EXPECT_EQ(offset, t.offset);
    }
  }
}

}  // namespace

namespace {

template <typename CU>
void round_trip() {
  // The characters on both sides of each change in encoded length, and those next to the surrogate
  // range. In UTF-8 they take 3, 4, 12 and 8 bytes for the one- to four-byte forms, 27 in all.
  const std::uint32_t chars[] = {0x0,    0x41,   0x7F,   0x80,    0x7FF,   0x800,
                                 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
  // Room to spare: 11 characters of at most 4 units need 44.
  CU buffer[64];
  CU* p = buffer;
  for (std::uint32_t c : chars) p += vorlo::utf::encode(c, p);
  std::size_t offset;
  // An assertion, so that the reading below only ever runs over well-formed text.
  ASSERT_EQ(validate_utf(buffer, static_cast<std::size_t>(p - buffer), &offset), 0);
  const CU* q = buffer;
  for (std::uint32_t c : chars) {
    std::uint32_t got;
    q += vorlo::utf::decode(q, p, got);
    EXPECT_EQ(got, c);
  }
  // The lengths decode returned must add up to what encode wrote.
  EXPECT_EQ(q, p);
  // Goes back from the end one step per character, so previous is never called at the start of the
  // buffer. The index is signed because the loop ends when it falls below 0.
  for (int i = static_cast<int>(std::size(chars)) - 1; i >= 0; i--) {
    // The cast gives both arguments the same pointer type for template deduction.
    q = vorlo::utf::previous(static_cast<const CU*>(buffer), q);
    std::uint32_t got;
    vorlo::utf::decode(q, p, got);
    EXPECT_EQ(got, chars[i]);
  }
  EXPECT_EQ(q, buffer);
}

TEST(UnicodeUtf, EncodeDecodeAndStepBack) {
  round_trip<std::uint8_t>();
  round_trip<std::uint16_t>();
  round_trip<std::uint32_t>();
}

TEST(UnicodeUtf, DecodeStopsAtTheEnd) {
  const std::uint8_t cut[] = {0xE2, 0x82};
  std::uint32_t c;
  // A sequence cut short by the end counts as one unit, so a reader still moves on and never
  // passes the end. What c then holds is checked only for the lone surrogate below, which comes
  // back as itself.
  EXPECT_EQ(vorlo::utf::decode(cut, cut + 2, c), 1);
  const std::uint16_t lone[] = {0xD800};
  EXPECT_EQ(vorlo::utf::decode(lone, lone + 1, c), 1);
  EXPECT_EQ(c, 0xD800u);
}

template <typename CU>
std::vector<std::size_t> clusters(const std::vector<std::uint32_t>& chars, bool utf) {
  std::vector<CU> text(chars.size() * 4);
  CU* p = text.data();
  // Without UTF the value is stored as a single unit and the comma expression yields 1 as its
  // length, so values must fit in CU.
  for (std::uint32_t c : chars) p += utf ? vorlo::utf::encode(c, p) : (*p = static_cast<CU>(c), 1);
  std::vector<std::size_t> ends;
  // Each end is the next start, so the loop finishes only if every call moves forward by at least
  // one unit.
  for (const CU* q = text.data(); q < p;) {
    q = vorlo::utf::grapheme_cluster_end(static_cast<const CU*>(q), static_cast<const CU*>(p), utf);
    ends.push_back(static_cast<std::size_t>(q - text.data()));
  }
  return ends;
}

TEST(UnicodeUtf, GraphemeClusterEnds) {
  // e + acute | family (man ZWJ woman) | flag (2 RIs) | RI alone | CR LF
  const std::vector<std::uint32_t> text = {0x65,    0x301,   0x1F468, 0x200D, 0x1F469,
                                           0x1F1E9, 0x1F1EA, 0x1F1EB, 0x0D,   0x0A};
  // The same five clusters in each width. In UTF-8 they take 1+2, 4+3+4, 4+4, 4 and 1+1 bytes,
  // hence the ends 3, 14, 22, 26 and 28; in UTF-32 the ends are plain character counts.
  EXPECT_EQ(clusters<std::uint8_t>(text, true), (std::vector<std::size_t>{3, 14, 22, 26, 28}));
  EXPECT_EQ(clusters<std::uint16_t>(text, true), (std::vector<std::size_t>{2, 7, 11, 13, 15}));
  EXPECT_EQ(clusters<std::uint32_t>(text, true), (std::vector<std::size_t>{2, 5, 7, 8, 10}));
  // Without UTF every unit is a character: 0xC3 0xA9 are two Latin-1 letters.
  EXPECT_EQ(clusters<std::uint8_t>({0xC3, 0xA9, 0x0D, 0x0A}, false),
            (std::vector<std::size_t>{1, 2, 4}));
}

}  // namespace
