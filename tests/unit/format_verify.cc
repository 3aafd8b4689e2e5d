// The structural check of compiled code: well-formed blocks pass in each
// width; each kind of damage is caught with its own reason.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "format/verify.h"
#include "format_builder.h"

using namespace vorlo::format;
using vorlo::ucd::bidi_class_count, vorlo::ucd::binary_property_count, vorlo::ucd::script_count;

namespace {

// (?:(a)|b\1(?1)[^0\p{clist}x](*MARK:m)(?C{ab})) in any width, with the
// name table entry n -> 1. Links are patched from the positions.
template <typename U>
void well_formed(code_builder<U>& b) {
  // The group count and the name table are declared first, since the back reference, the capture
  // bracket and the name reference below are all checked against them.
  b.groups = 1;
  b.names = {{1, "n"}};
  size_t bra = b.here();
  // The zero is a placeholder link. A bracket's link leads to its first Alt or its Ket, whose
  // position is unknown until the body is emitted, so it is patched later.
  b.u(op_bra).n(0);
  size_t cap = b.here();
  b.u(op_capture).n(0).n(1);
  b.u(op_chr).u('a');
  size_t ket1 = b.here();
  // A Ket's link counts back to its own bracket and the bracket's link counts forward by the same
  // amount: in 8-bit code the Ket at 10 minus the capture at 3 gives 7 both ways.
  b.u(op_ket).n(static_cast<uint32_t>(ket1 - cap));
  b.patch(cap + 1, static_cast<uint32_t>(ket1 - cap));
  size_t alt = b.here();
  b.u(op_alt).n(0);
  b.patch(bra + 1, static_cast<uint32_t>(alt - bra));
  b.u(op_chr).u('b');
  b.u(op_backref).n(1);
  // Unlike the bracket links, which are distances, the recursion operand is the bracket's offset
  // from the start of the code, here 3 in the 8-bit layout.
  b.u(op_recurse).n(static_cast<uint32_t>(cap));
  size_t cls = b.here();
  b.u(op_wide_cls).n(0).u(class_flag_negated | class_flag_map).map({'0'}, true);
  b.u(class_entry_property).u(prop_caseless_set).u(1).u(class_entry_char).u('x');
  b.u(class_entry_end);
  // The length runs from the opcode to just past the end entry, so this patch must follow the last
  // entry. In 8-bit code it is 66 - 24 = 42.
  b.patch(cls + 1, static_cast<uint32_t>(b.here() - cls));
  b.u(op_mark).u(1).str("m").u(0);
  size_t co = b.here();
  b.u(op_callout_string).n(0).n(1).n(0).n(0).u('{').str("ab").u(0);
  // The length is the third link-sized operand, so two of them are skipped after the opcode. In
  // 8-bit code that is unit 70 + 1 + 2 * 2 = 75, and the value is 83 - 70 = 13.
  b.patch(co + 1 + 2 * link_size<U>, static_cast<uint32_t>(b.here() - co));
  b.u(op_named_backref).n(0).n(1);
  size_t ket = b.here();
  b.u(op_ket).n(static_cast<uint32_t>(ket - bra));
  b.patch(alt + 1, static_cast<uint32_t>(ket - alt));
  b.u(op_end);
}

// Makes the class's property entry of well_formed (8-bit) the given one.
void set_property(code_builder<uint8_t>& b, unsigned type, int value) {
  // Unit 60 holds the entry kind, 61 the property type and 62 its value. These indexes depend on
  // the 8-bit layout, so any item added or resized before the class in well_formed moves them. A
  // value above 255 would wrap in the cast and test another number.
  b.code[61] = static_cast<uint8_t>(type);
  b.code[62] = static_cast<uint8_t>(value);
}

// Passes the header's own blocksize, so the size check agrees and the code itself is judged. The
// result is "ok" or the reason the check stored; an empty string would mean it failed without
// giving one.
template <typename U>
std::string verdict(code_builder<U>& b, size_t cut = 0) {
  auto* h = b.build(cut);
  const char* why = "";
  return verify_compiled_code<U>(h, h->blocksize, &why) ? "ok" : why;
}

}  // namespace

// The same template builds all three blocks. Link operands take a different number of units in
// different widths, so the positions differ and each block tests its own computed links.
TEST(FormatVerify, WellFormedBlocksPassInEveryWidth) {
  code_builder<uint8_t> b8;
  well_formed(b8);
  EXPECT_EQ(verdict(b8), "ok");
  code_builder<uint16_t> b16;
  well_formed(b16);
  EXPECT_EQ(verdict(b16), "ok");
  code_builder<uint32_t> b32;
  well_formed(b32);
  EXPECT_EQ(verdict(b32), "ok");
}

TEST(FormatVerify, DamageIsCaught) {
  // Offsets in the 8-bit layout of well_formed: Bra 0, CBra 3, char 8,
  // Ket 10, Alt 13, char 16, Ref 18, Recurse 21, xclass 24 (42 units, its
  // entries at 60), MARK 66, CalloutStr 70 (13 units), DnRef 83, Ket 88,
  // End 91.
  struct damage {
    // Only labels a failing row; it plays no part in the check.
    const char* what;
    std::function<void(code_builder<uint8_t>&)> apply;
    // The exact text expected from verdict. It is "ok" where a row probes the last valid value
    // next to the first invalid one.
    const char* reason;
  };
  // The numbers follow from the layout above. Bracket link 9 lands inside the character item at 8.
  // Alternative link 5 from 13 reaches 18, the back reference. Verb name length 2 puts the
  // expected terminator at 70, which holds the callout's opcode. In the UTF row 0xC3 starts a
  // two-byte character, but the item ends after it.
  const damage cases[] = {
      {"unknown opcode", [](auto& b) { b.code[16] = 200; }, "unknown opcode"},
      {"bracket link into an item", [](auto& b) { b.patch(1, 9); }, "link passes an item boundary"},
      {"alternative link to a back reference", [](auto& b) { b.patch(14, 5); },
       "link does not lead to Alt or Ket"},
      {"ket link", [](auto& b) { b.patch(89, 90); }, "Ket does not close its bracket"},
      {"capture number", [](auto& b) { b.patch(6, 2); }, "group number out of range"},
      {"back reference number", [](auto& b) { b.patch(19, 0); }, "group number out of range"},
      {"recursion target", [](auto& b) { b.patch(22, 8); }, "recursion target is not a bracket"},
      {"class length", [](auto& b) { b.patch(25, 43); }, "class length does not match its entries"},
      {"class entry kind", [](auto& b) { b.code[63] = 9; }, "bad class entry"},
      {"caseless set index", [](auto& b) { b.code[62] = 2; }, "bad property"},
      {"last script number", [](auto& b) { set_property(b, prop_script_ext, script_count - 1); },
       "ok"},
      {"script number", [](auto& b) { set_property(b, prop_script_ext, script_count); },
       "bad property"},
      {"binary property number",
       [](auto& b) { set_property(b, prop_binary, binary_property_count); }, "bad property"},
      {"bidi class number", [](auto& b) { set_property(b, prop_bidi_class, bidi_class_count); },
       "bad property"},
      {"verb name", [](auto& b) { b.code[67] = 2; }, "verb name not terminated"},
      {"callout string", [](auto& b) { b.code[82] = 'x'; }, "callout string not terminated"},
      {"name reference", [](auto& b) { b.patch(84, 2); }, "name reference out of range"},
      {"name table group", [](auto& b) { b.names[0].first = 0; }, "name refers to a missing group"},
      {"utf character", [](auto& b) { b.utf = true, b.code[9] = 0xC3; },
       "character operand is not a whole character"},
  };
  for (const auto& c : cases) {
    // A damage function edits the builder in place, so each case starts from a new well-formed
    // block and carries exactly one fault.
    code_builder<uint8_t> b;
    well_formed(b);
    c.apply(b);
    EXPECT_EQ(verdict(b), c.reason) << c.what;
  }

  code_builder<uint8_t> b;
  well_formed(b);
  // Cutting one unit removes End. Cutting four also removes the three-unit Ket at 88, so the
  // alternative's link, 13 + 75 = 88, points just past what is left.
  EXPECT_EQ(verdict(b, 1), "no End item");
  EXPECT_EQ(verdict(b, 4), "link out of range");  // the outer Ket cut away

  auto* h = b.build();
  const char* why = "";
  EXPECT_FALSE(verify_compiled_code<uint16_t>(h, h->blocksize, &why));
  EXPECT_STREQ(why, "wrong code-unit width");
  // The block is intact here; only the size passed in disagrees with the one in its header.
  EXPECT_FALSE(verify_compiled_code<uint8_t>(h, h->blocksize - 1, &why));
  EXPECT_STREQ(why, "size does not match the block");
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs a single one. The values lie just below and just above the accepted
  // range of each convention.
  for (auto damage : {+[](compiled_header* d) { d->newline_convention = 0; },
                      +[](compiled_header* d) { d->newline_convention = VORLO_NEWLINE_NUL + 1; },
                      +[](compiled_header* d) { d->bsr_convention = 0; },
                      +[](compiled_header* d) { d->bsr_convention = VORLO_BSR_ANYCRLF + 1; }}) {
    h = b.build();
    damage(h);
    EXPECT_FALSE(verify_compiled_code<uint8_t>(h, h->blocksize, &why));
    EXPECT_STREQ(why, "unknown newline or \\R convention");
  }
  h = b.build();
  h->code_marker = 0;
  EXPECT_FALSE(verify_compiled_code<uint8_t>(h, h->blocksize, &why));
  EXPECT_STREQ(why, "not a compiled pattern");
}

// Brazero and its kin stand before the bracket they make optional; the
// matchers step over that bracket, so anything else there is damage.
TEST(FormatVerify, ZeroRepeatItemsStandBeforeABracket) {
  // (?:(?:a)?) with the inner bracket present, or with only its character.
  auto build = [](code_builder<uint8_t>& b, uint32_t zero, bool bracket) {
    // In 8-bit code the zero-repeat item is at 3 and what follows it at 4. With the bracket, the
    // inner Ket is at 9 and the outer at 12; without it, the outer Ket is at 6. All links are
    // right in both forms, so the missing bracket is the only fault.
    size_t outer = b.here();
    b.u(op_bra).n(0);
    b.u(zero);
    size_t inner = b.here();
    if (bracket) b.u(op_bra).n(0);
    b.u(op_chr).u('a');
    if (bracket) {
      size_t ket = b.here();
      b.u(op_ket).n(static_cast<uint32_t>(ket - inner));
      b.patch(inner + 1, static_cast<uint32_t>(ket - inner));
    }
    size_t ket = b.here();
    b.u(op_ket).n(static_cast<uint32_t>(ket - outer));
    b.patch(outer + 1, static_cast<uint32_t>(ket - outer));
    b.u(op_end);
  };
  for (uint32_t zero :
       {op_zero_or_bracket, op_zero_or_bracket_lazy, op_zero_or_bracket_possessive, op_skip_zero}) {
    code_builder<uint8_t> good, bad;
    build(good, zero, true);
    build(bad, zero, false);
    EXPECT_EQ(verdict(good), "ok") << zero;
    EXPECT_EQ(verdict(bad), "no bracket after a zero-repeat item") << zero;
  }
}

// A numbered callout's number is one unit; in 16- and 32-bit code the unit
// could hold more than the 0 to 255 a callout may have.
TEST(FormatVerify, CalloutNumbersStopAt255) {
  // The builder is taken by value, so a temporary of any width can be passed and filled here.
  auto verdict_for = [](auto b, uint32_t number) {
    size_t bra = b.here();
    b.u(op_bra).n(0);
    b.u(op_callout).n(0).n(0).u(number);
    size_t ket = b.here();
    b.u(op_ket).n(static_cast<uint32_t>(ket - bra));
    b.patch(bra + 1, static_cast<uint32_t>(ket - bra));
    b.u(op_end);
    return verdict(b);
  };
  EXPECT_EQ(verdict_for(code_builder<uint8_t>{}, 255), "ok");
  EXPECT_EQ(verdict_for(code_builder<uint16_t>{}, 255), "ok");
  EXPECT_EQ(verdict_for(code_builder<uint16_t>{}, 256), "callout number out of range");
  // The low byte of 0x13ff is 255, so a check that narrowed the unit to a byte before comparing
  // would wrongly accept it.
  EXPECT_EQ(verdict_for(code_builder<uint32_t>{}, 0x13ff), "callout number out of range");
}
