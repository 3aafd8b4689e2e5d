// Parsed form of a pattern: the tree that the parser builds and that the
// code generator, the auto-possession pass and study walk.
//
// Nodes live in one array and refer to each other by index. A group holds a
// chain of alternatives (kind alt), each alternative a chain of items linked
// through `next`. Options are already resolved when a node is made: a
// caseless literal says so itself, `.` is Any or AllAny, `^` is Circ or CircM,
// so later stages never need the option state of the source.
//
// Depth of the tree is the nesting depth of groups (plus one repeat level per
// group), which the parser bounds by the nesting limit; the later stages
// recurse over the tree and rely on that bound.
#ifndef VORLO_COMPILE_TREE_H
#define VORLO_COMPILE_TREE_H

#include <cstddef>
#include <cstdint>

#include "compile/buffer.h"

namespace vorlo::compile {

enum class nk : uint8_t {
  alt,          // one alternative; child = first item (or -1 when empty)
  group,        // op = bracket opcode; a = capture number; child = first alt
  lit,          // a = code point; caseless flag
  single,       // op = an opcode without operands (types, anchors, verbs)
  prop,         // op = prop or notprop; a = property type, b = value
  cls,          // a = index into the class list
  repeat,       // a = min, b = max (unlimited = no_limit); op = repeat kind
  backref,      // a = group number, or b = name index while unresolved
  recurse,      // a = group number, or b = name index while unresolved
  callout,      // a = callout number
  callout_str,  // a = string start in strings, b = its length, c = delimiter
  verb,         // op = verb opcode with a name; a = start in strings, b = length
  cond_ref,     // condition on a group: a = number, or b = name index
  cond_rec,     // recursion condition: a = number (0 = whole pattern), or b = name index, c = 1 for
                // any recursion
  cond_bool,    // op = Cond false / Cond true / Define
  accept,       // (*ACCEPT): emitted with a Close for every capture open around it
};

constexpr uint32_t no_limit = 0xffffffffu;
constexpr uint32_t no_name = 0xffffffffu;

enum class rep_kind : uint8_t { greedy, lazy, possessive };

enum node_flag : uint8_t {
  nf_caseless = 1,
  nf_neg_assert_cond = 2,
  // A reference by name (backref, recurse, cond_ref, cond_rec): b is the
  // name's offset in the pattern and c its length until resolve() replaces
  // them with the group number in a (and the name-table slot later).
  nf_named = 4,
  nf_auto = 8,            // an automatic callout
  nf_any_recursion = 16,  // cond_rec: true inside any recursion
};

struct node {
  nk kind;
  uint8_t flags = 0;
  uint16_t op = 0;
  uint32_t a = 0, b = 0, c = 0;
  int32_t child = -1;
  int32_t next = -1;
  // Offset in the pattern of the item's start and end (callouts report the
  // item that follows them; errors found after parsing point here).
  size_t start = 0, end = 0;
  size_t extra = 0;  // callout_str: offset of the string in the pattern
};

// One character class. Code points below 256 are in the map; everything
// else, and properties, are in `items` (kind, first, last) in the order
// written.
struct class_item {
  uint8_t kind;  // class-entry kind of the code format (single, range, prop, notprop)
  uint32_t x, y;
};

struct class_set {
  uint8_t map[32] = {};
  bool negated = false;
  // True when something matches above 255 other than through `items`
  // (a negated \D inside the class, [:^alpha:] in non-UCP mode ...): chars
  // above 255 are then members.
  bool high_members = false;
  // The class's entries are items[first_item, first_item + n_items) of the
  // tree's shared item list; classes never nest, so each one's are adjacent.
  uint32_t first_item = 0, n_items = 0;
};

struct group_name {
  size_t offset, length;  // in the pattern, code units
  uint32_t number;
};

}  // namespace vorlo::compile

#endif
