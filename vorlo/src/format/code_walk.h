// Length of one item of compiled code, including the units that its fixed
// length does not count (UTF characters, a property after a type repeat,
// verb names, and the self-sized class and string-callout items).
#ifndef VORLO_FORMAT_CODE_WALK_H
#define VORLO_FORMAT_CODE_WALK_H

#include <cstddef>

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

}  // namespace vorlo::format

#endif
