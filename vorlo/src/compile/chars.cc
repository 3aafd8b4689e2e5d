// The compiler's view of the Unicode tables.
#include "compile/chars.h"

#include <cstring>
#include <iterator>

#include "format/opcodes.h"
#include "unicode/ucd.h"

namespace vorlo::compile {

uint32_t unicode_other_case(uint32_t c) {
  // Values past the last Unicode code point come back unchanged, without a table lookup.
  if (c > 0x10ffff) return c;
  return ucd::other_case(c);
}

uint32_t unicode_caseless_set(uint32_t c) {
  if (c > 0x10ffff) return 0;
  return static_cast<uint32_t>(ucd::caseless_set_of(c));
}

// The name is read by length, so it needs no terminator. On false, *type and *value keep their old
// contents.
bool unicode_property(const char* name, size_t length, uint8_t* type, uint16_t* value) {
  // Perl spells the cased letters L& or L_; loose matching would read L_
  // as L, all letters.
  if (length == 2 && (name[0] == 'L' || name[0] == 'l') && name[1] == '_') {
    // The replacement is also two characters, so length still fits.
    name = "L&";
  }
  ucd::property_ref r{};
  if (!ucd::find_property(std::string_view(name, length), r)) return false;
  *type = static_cast<uint8_t>(r.type);
  *value = static_cast<uint16_t>(r.value);
  return true;
}

// Both arguments are read as the input pair before being overwritten with the result.
void caseless_unicode_property(uint8_t* type, uint16_t* value) {
  ucd::property_ref r = ucd::caseless_property({*type, *value});
  *type = static_cast<uint8_t>(r.type);
  *value = static_cast<uint16_t>(r.value);
}

// The offset from op_not_digit picks the name and its low bit the sign: offset 3 gives "Xsp" and
// *positive true, offset 2 the same name and false.
bool ucp_class_property(uint32_t op, uint8_t* type, uint16_t* value, bool* positive) {
  using format::op_not_digit, format::op_word_char;
  if (op < op_not_digit || op > op_word_char) return false;
  // Negated and positive forms alternate, the negated one first.
  static const char* const names[] = {"Nd", "Nd", "Xsp", "Xsp", "Xwd", "Xwd"};
  // Breaks the build if the opcode range and the table stop matching in size, which would
  // otherwise allow an index past the end.
  static_assert(op_word_char - op_not_digit + 1 == std::size(names));
  const char* name = names[op - op_not_digit];
  *positive = ((op - op_not_digit) & 1) != 0;
  return unicode_property(name, std::strlen(name), type, value);
}

int validate_utf(const uint8_t* s, size_t length, size_t* offset) {
  return ucd::validate_utf(s, length, offset);
}
int validate_utf(const uint16_t* s, size_t length, size_t* offset) {
  return ucd::validate_utf(s, length, offset);
}
int validate_utf(const uint32_t* s, size_t length, size_t* offset) {
  return ucd::validate_utf(s, length, offset);
}

}  // namespace vorlo::compile
