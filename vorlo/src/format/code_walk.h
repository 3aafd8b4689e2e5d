// Walking the compiled code: the length of one item, including the units
// that its fixed length does not count (UTF characters, a property after a
// type repeat, verb names, and the self-sized class and string-callout
// items), and the shapes of brackets.
#ifndef VORLO_FORMAT_CODE_WALK_H
#define VORLO_FORMAT_CODE_WALK_H

#include <cstddef>
#include <cstring>

#include "format/compiled_code.h"
#include "format/opcodes.h"

namespace vorlo::format {

template <class CU>
size_t item_length(const CU* p, bool utf) {
  using namespace vorlo::format;
  unsigned op = p[0];
  if (op >= opcode_count) return 0;
  if (op == op_wide_cls) return get_link(p + 1);
  if (op == op_callout_string) return get_link(p + 1 + 2 * format::link_size<CU>);
  size_t len = opcode_lengths<CU>()[op];
  if (op >= op_chr && op <= op_notchri_poss_upto && utf) {
    uint32_t lead = p[len - 1];
    if constexpr (sizeof(CU) == 1) {
      if (lead >= 0xc0) len += lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    } else if constexpr (sizeof(CU) == 2) {
      if (lead >= 0xd800 && lead < 0xdc00) len += 1;
    }
  }
  if (op >= op_type_star && op <= op_type_poss_upto) {
    unsigned type = p[len - 1];
    if (type == op_property || type == op_not_property) len += 2;
  }
  if (op == op_mark || op == op_prune_arg || op == op_skip_arg || op == op_then_arg ||
      op == op_commit_arg)
    len += p[1];
  return len;
}

// The Ket that closes the bracket at p.
template <class CU>
const CU* find_ket(const CU* p) {
  p += get_number(p + 1);
  while (*p == op_alt) p += get_number(p + 1);
  return p;
}

inline bool is_capture_bracket(unsigned op) {
  return op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
         op == op_capture_possessive_maybe_empty;
}

// Where the body of the bracket at p starts.
template <class CU>
const CU* bracket_body(const CU* p) {
  return p + 1 + link_size<CU> + (is_capture_bracket(*p) ? count_size<CU> : 0);
}

// Whether the brackets at a and b are copies of each other, unit for unit.
template <class CU>
bool same_bracket(const CU* a, const CU* b) {
  if (*a != *b || get_number(a + 1) != get_number(b + 1)) return false;
  const size_t n = static_cast<size_t>(find_ket(a) + 1 + link_size<CU> - a);
  if (static_cast<size_t>(find_ket(b) + 1 + link_size<CU> - b) != n) return false;
  return std::memcmp(a, b, n * sizeof(CU)) == 0;
}

// The zero-repeat item z directly follows the bracket p: true when what it
// guards is the next copy of p (an optional copy of a counted repeat), alone
// or opening a Bra that holds the copy and the next zero-repeat item of the
// same kind.
template <class CU>
bool continues_copies(const CU* p, const CU* z) {
  const CU* x = z + 1;
  if (same_bracket(p, x)) return true;
  if (*x != op_bra || *(x + get_number(x + 1)) == op_alt) return false;
  const CU* b = bracket_body(x);
  if (!same_bracket(p, b)) return false;
  return *(find_ket(b) + 1 + link_size<CU>) == *z;
}

}  // namespace vorlo::format

#endif
