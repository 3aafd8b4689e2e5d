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
// Worked example, /(a|bc)+d/ in 8-bit code (offset, link, item):
//
//    0  22 Bra        link to its Ket
//    3   7 CBra 1     link to the Alt; then the group number
//    8     a
//   10   7 Alt        link to the KetRmax
//   13     bc
//   17  14 KetRmax    back to the CBra: repeat greedily
//   20     d
//   22  22 Ket        back to the Bra
//   25     End
//
// What readers of the code can rely on:
//   - a class (op_cls) never matches a character above 255; a negated class
//     (op_negated_cls) always does; both maps hold the members below 256;
//   - a wide class is flagged negated together with class_flag_map_as_written:
//     its map and entries are the class as written, and the result is
//     inverted; a class with members of its own above 255 beyond the written
//     ones (such as [\D] in UTF mode) gets a range entry 256..max for them;
//   - a repeated zero-width item (an assertion, an anchor, a verb) is emitted
//     once when its minimum is at least one, as Brazero and the assertion
//     when the minimum is zero (anchors and verbs are then left out), and a
//     group repeated {0} is kept behind Skip zero for subroutine calls;
//   - a possessive repeat of a group other than Bra and CBra, or with an
//     upper limit, is an atomic group (Once) around the greedy repeat; a
//     repeated atomic group or condition sits in a Bra that carries the
//     repeat, so only Bra, CBra and script runs end with KetRmax, KetRmin or
//     KetRpos (and SCond is never emitted);
//   - (*ACCEPT) is preceded by a Close for every capture group open around
//     it (up to the innermost assertion, where it is *ASSERT_ACCEPT);
//   - (*NOTEMPTY), (*NOTEMPTY_ATSTART) and (*NO_JIT) are compiled_flags bits
//     of compile/flags.h.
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
  // A repeat was made possessive only because nothing follows it in its
  // alternative at the end of the pattern (or of an atomic group or
  // assertion): there the first match is the same, but a matcher that lists
  // every match end must read it as greedy.
  bool end_possessed = false;
  // A possessive repeat as written stands where nothing follows it in its
  // alternative: then the two kinds cannot be told apart in the code.
  bool end_written_possessive = false;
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
