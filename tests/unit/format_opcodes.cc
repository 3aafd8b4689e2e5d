// Opcode table and compiled-pattern layout: lengths restated from the item
// layout rules, names spot-checked, multi-unit numbers round-tripped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format/compiled_code.h"
#include "format/opcodes.h"

using namespace vorlo::format;

namespace {

// One operand shape and the opcodes that share it. The factors multiply the units that a link, a
// number and a class map take in a given width, so one table serves all three widths.
struct length_rule {
  std::vector<std::pair<int, int>> ranges;  // inclusive opcode ranges
  int base, l, i, b;                        // length = base + l*L + i*I + b*B; base 0 = stored
};

// The layout rules, one row per operand shape.
const length_rule rules[] = {
    {{{0, 14},
      {17, 28},
      {148, 152},
      {154, 154},
      {156, 156},
      {158, 158},
      {160, 160},
      {162, 164},
      {166, 167}},
     1,
     0,
     0,
     0},
    {{{15, 16}}, 3, 0, 0, 0},
    {{{29, 38}, {42, 44}, {46, 51}, {55, 57}, {59, 64}, {68, 70}, {72, 77}, {81, 83}}, 2, 0, 0, 0},
    {{{39, 41}, {45, 45}, {52, 54}, {58, 58}, {65, 67}, {71, 71}, {78, 80}, {84, 84}}, 2, 0, 1, 0},
    {{{85, 90}, {94, 96}}, 2, 0, 0, 0},
    {{{91, 93}, {97, 97}}, 2, 0, 1, 0},
    {{{98, 103}, {106, 108}}, 1, 0, 0, 0},
    {{{104, 105}, {109, 109}}, 1, 0, 2, 0},
    {{{110, 111}}, 1, 0, 0, 1},
    {{{112, 112}, {119, 119}}, 0, 0, 0, 0},
    {{{113, 114}, {144, 144}, {146, 146}, {165, 165}}, 1, 0, 1, 0},
    {{{115, 116}, {145, 145}, {147, 147}}, 1, 0, 2, 0},
    {{{117, 117}, {120, 135}, {138, 140}, {143, 143}}, 1, 1, 0, 0},
    {{{118, 118}}, 2, 2, 0, 0},
    {{{136, 137}, {141, 142}}, 1, 1, 1, 0},
    {{{153, 153}, {155, 155}, {157, 157}, {159, 159}, {161, 161}}, 3, 0, 0, 0},
};

// Looks up the rule for op and works out its length from the unit sizes given. Opcode 118 gives 2
// + 2 * 2 = 6 units in 8-bit code and 2 + 2 * 1 = 4 in the wider ones; opcode 110 gives 1 + 32 =
// 33, 17 and 9.
template <typename T>
int expected_length(int op, int L, int I, int B, bool& found) {
  found = false;
  for (const auto& r : rules)
    for (auto [lo, hi] : r.ranges)
      if (op >= lo && op <= hi) {
        // Tells a rule with the stored length 0 apart from an opcode that no rule covers.
        found = true;
        return r.base == 0 ? 0 : r.base + r.l * L + r.i * I + r.b * B;
      }
  return -1;
}

}  // namespace

TEST(FormatOpcodes, LengthsFollowTheLayoutRulesInEveryWidth) {
  for (int op = 0; op < 168; op++) {
    bool found;
    // The arguments are the units for a link, a number and a class map: 2, 2 and 32 here, then 1,
    // 1 and 16, then 1, 1 and 8, as the 32-byte map fills fewer wide units.
    int e8 = expected_length<uint8_t>(op, 2, 2, 32, found);
    // One check per opcode is enough, because whether a rule covers it does not depend on the
    // width.
    ASSERT_TRUE(found) << "opcode " << op << " has no rule";
    EXPECT_EQ(opcode_lengths_8[op], e8) << "8-bit opcode " << op;
    EXPECT_EQ(opcode_lengths_16[op], expected_length<uint16_t>(op, 1, 1, 16, found)) << op;
    EXPECT_EQ(opcode_lengths_32[op], expected_length<uint32_t>(op, 1, 1, 8, found)) << op;
  }
}

// The numbers are spread over the table, so a name added or lost between two of them shifts the
// later ones and shows up here.
TEST(FormatOpcodes, NamesAtFixedNumbers) {
  const std::pair<int, const char*> cases[] = {
      {0, "End"},
      {1, "\\A"},
      {14, "Anybyte"},
      {15, "notprop"},
      {22, "extuni"},
      {26, "$"},
      {29, "char"},
      {32, "noti"},
      {41, "{"},
      {44, "?+"},
      {110, "class"},
      {112, "xclass"},
      {119, "CalloutStr"},
      {129, "Assert back not"},
      {131, "Non-atomic assert back"},
      {136, "CBra"},
      {143, "SCond"},
      {147, "Cond dnrec"},
      {152, "Braposzero"},
      {155, "*PRUNE"},
      {164, "*ASSERT_ACCEPT"},
      {166, "Skip zero"},
      {167, "Define"},
  };
  for (auto [op, name] : cases) EXPECT_STREQ(opcode_names[op], name) << op;
}

TEST(FormatOpcodes, CaselessSetsAreMinusOneTerminatedLists) {
  // The index of the first member of each list. Code stores these indexes in its property items,
  // so moving a list changes what such an item means.
  const int starts[] = {1,  5,  9,  13, 17, 21, 26, 30, 34, 38, 43,  47,  51, 55,
                        59, 63, 67, 71, 75, 79, 84, 88, 92, 96, 100, 104, 108};
  EXPECT_EQ(caseless_sets[0], -1);
  for (int s : starts) {
    // A -1 just before the start shows that the previous list has ended. The -1 at index 0 does
    // this for the first list.
    EXPECT_EQ(caseless_sets[s - 1], -1) << s;
    EXPECT_NE(caseless_sets[s], -1) << s;
  }
  // The list at 21 has four members, at 21 to 24. Its -1 is at 25, and the next list starts at 26.
  EXPECT_EQ(caseless_sets[21 + 3], 0x1fbe);
  EXPECT_EQ(caseless_sets[100], 0x4b);
}

TEST(FormatCompiledCode, NumbersAreBigEndianInEightBitCode) {
  uint8_t b[2];
  put_number(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  // Written as a number and read as a link: the two share one encoding, so a value can go in
  // through one helper and come out through the other.
  EXPECT_EQ(get_link(b), 0x1234u);
  uint16_t w[1];
  put_count(w, 0xBEEF);
  // In 16-bit and 32-bit code the value fills a single unit unchanged, so no byte order is
  // involved.
  EXPECT_EQ(w[0], 0xBEEF);
  uint32_t d[1];
  put_link(d, 0x12345678);
  EXPECT_EQ(get_number(d), 0x12345678u);
}

TEST(FormatCompiledCode, NameTableAndCodeFollowTheHeader) {
  // Two names, "a" and "bbb", 8-bit: entry size 2 + 3 + 1 = 6.
  alignas(8) uint8_t block[compiled_header_size + 12 + 4] = {};
  // The cast relies on the 8-byte alignment given to the array.
  auto* h = reinterpret_cast<compiled_header*>(block);
  h->name_table_entries = 2;
  h->name_table_entry_units = 6;
  uint8_t* nt = name_table<uint8_t>(h);
  EXPECT_EQ(nt, block + compiled_header_size);
  // Each entry is a two-byte number with the high byte first, then the name, filled up with zeros
  // to 6 bytes. The bytes 1, 2 make 256 + 2 = 258.
  const uint8_t entries[12] = {0, 1, 'a', 0, 0, 0, 1, 2, 'b', 'b', 'b', 0};
  std::memcpy(nt, entries, 12);
  // The code begins right after the table, which takes 2 entries of 6 units, or 12 bytes.
  EXPECT_EQ(code_start<uint8_t>(h), block + compiled_header_size + 12);
  EXPECT_EQ(name_entry_group<uint8_t>(h, 1), 258u);
  EXPECT_EQ(name_entry_name<uint8_t>(h, 1)[0], 'b');
  // The unit size shares the field with other flags, so the reader has to mask them off to get 2.
  h->compiled_flags = 2 | flag_newline_set;
  EXPECT_EQ(code_unit_bytes_of(h), 2u);
}
