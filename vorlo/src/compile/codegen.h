// Code generator: the parsed tree to compiled code in the format of
// format/opcodes.h, plus the name table.
//
// The code is one bracket (Bra ... Ket) around the top-level alternatives,
// then End. Repeats of single items use the character, type and class repeat
// items; a repeated group is written out as many times as its minimum asks
// (and once more for the optional part), with Brazero/Braminzero/Braposzero
// in front of optional copies and KetRmax/KetRmin/KetRpos closing unlimited
// ones. Every lookbehind alternative starts with a Reverse item holding its
// fixed length.
//
// Covered by tests/unit/compile_code.cc.
#ifndef VORLO_COMPILE_CODEGEN_H
#define VORLO_COMPILE_CODEGEN_H

#include "compile/parse.h"

namespace vorlo::compile {

template <class CU>
struct generated {
  explicit generated(const memory* m) : code(m), names(m) {}
  buffer<CU> code;
  buffer<CU> names;  // the name table, entries * entry_units units
  uint32_t entries = 0, entry_units = 0;
  uint32_t max_lookbehind = 0;
};

struct codegen_input {
  const uint8_t* tables;
  bool utf, ucp, auto_possess;
  uint32_t newline;
  const memory* mem;
};

template <class CU>
parse_error generate_code(const parsed<CU>& t, const CU* pattern, const codegen_input& in,
                          generated<CU>& out);

// Whether a greedy repeat of `item` can be made possessive because what
// follows it (`next`, or the end of the pattern when next < 0 and
// at_pattern_end) can never match a character the repeat matches.
template <class CU>
bool can_possessify(const parsed<CU>& t, const node& item, int32_t next, bool at_pattern_end,
                    const codegen_input& in);

}  // namespace vorlo::compile

#endif
