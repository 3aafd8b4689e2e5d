// Parser: pattern text and options to the parsed form of tree.h.
//
// One pass over the pattern with an explicit stack of open groups; every
// syntax error is reported with its own code and the offset (in code units)
// at which it was found. After the pass, references by name and by number
// are resolved and checked, so that a forward reference to a later group is
// as good as a backward one.
//
// Covered by tests/unit/compile_errors.cc (every error and its offset) and,
// through the code generator, tests/unit/compile_code.cc.
#ifndef VORLO_COMPILE_PARSE_H
#define VORLO_COMPILE_PARSE_H

#include <cstddef>
#include <cstdint>

#include "compile/buffer.h"
#include "compile/errors.h"
#include "compile/tree.h"

namespace vorlo::compile {

// Everything the parser needs from the caller: the pattern, the options and
// the compile context's settings.
template <class CU>
struct parse_input {
  const CU* pattern;
  size_t length;
  uint32_t options;
  uint32_t extra_options;
  const uint8_t* tables;  // character tables (never null here)
  uint32_t newline;       // context newline convention (1..6)
  uint32_t bsr;           // context \R convention (1 unicode, 2 anycrlf)
  uint32_t parens_nest_limit;
  int (*guard)(uint32_t, void*);
  void* guard_data;
  const memory* mem;
};

// Pattern-wide facts the parser finds.
struct parse_facts {
  uint32_t overall_options = 0;  // options after the start-of-pattern settings
  uint32_t newline = 2, bsr = 2;
  bool newline_set = false, bsr_set = false;
  uint32_t limit_heap = 0xffffffffu, limit_match = 0xffffffffu, limit_depth = 0xffffffffu;
  bool notempty = false, notempty_atstart = false, no_jit = false;
  bool has_cr_or_lf = false, has_backslash_c = false, uses_properties = false;
  bool dupnames_changed = false, has_accept = false, has_recursion = false;
  // (*PRUNE), (*SKIP) or (*THEN): an attempt can fail where a later start on
  // the same line succeeds.
  bool has_attempt_verb = false;
  uint32_t capture_count = 0;
  uint32_t max_backref = 0;
};

template <class CU>
struct parsed {
  explicit parsed(const memory* m)
      : nodes(m), classes(m), class_items(m), names(m), strings(m), cap_nodes(m) {}
  buffer<node> nodes;
  buffer<class_set> classes;
  buffer<class_item> class_items;
  buffer<group_name> names;   // in order of appearance
  buffer<CU> strings;         // verb names and callout strings, in code units
  buffer<int32_t> cap_nodes;  // cap_nodes[n] = group node of capture n (index 0 unused)
  int32_t root = -1;          // the top-level group node (a Bra)
  parse_facts facts;
};

struct parse_error {
  cerr code = cerr::none;
  int utf_code = 0;  // a negative UTF validity error instead of a compile error
  size_t offset = 0;
};

template <class CU>
parse_error parse_pattern(const parse_input<CU>& in, parsed<CU>& out);

}  // namespace vorlo::compile

#endif
