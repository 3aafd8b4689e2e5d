// Single items of the compiled code (a character, type, property, class or
// back reference) and repeats of them, as the matchers read them: the
// backtracking interpreter and the automaton layer decode the code through
// these two functions, so that an item means the same to both.
#ifndef VORLO_CORE_ITEM_DECODE_H
#define VORLO_CORE_ITEM_DECODE_H

#include <cstdint>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "core/subject_chars.h"

namespace vorlo::match {

// A repeat's maximum when it has none.
inline constexpr uint32_t unbounded = UINT32_MAX;

template <typename CU>
struct single_item {
  enum kind_t : uint8_t { chr, chri, notchr, notchri, type, prop, cls, ncls, wide, ref };
  kind_t kind;
  uint8_t op;                         // the type's opcode for `type`; negation for `prop`
  uint32_t c, oc;                     // character and its other case; property type and value
  const CU* data;                     // class map or wide-class flags
  uint32_t group_first, group_count;  // back reference: group, or name entries
  bool ref_caseless, ref_by_name;
};

template <typename CU>
struct repeat_info {
  single_item<CU> item;
  uint32_t min, max;  // max UINT32_MAX: unbounded
  uint8_t mode;       // 0 greedy, 1 lazy, 2 possessive
  const CU* next;     // item after the repeat
};

// The single item at p; false for any other item.
template <typename CU>
bool decode_single(const subject_chars<CU>& sc, const CU* p, single_item<CU>& it,
                   const CU*& after) {
  constexpr unsigned L = format::link_size<CU>;
  constexpr unsigned I = format::count_size<CU>;
  auto num = [](const CU* q) { return format::get_number(q); };
  using K = typename single_item<CU>::kind_t;
  unsigned op = *p;
  it.data = nullptr;
  it.op = 0;
  it.c = it.oc = 0;
  switch (op) {
    case op_chr:
    case op_chr_caseless:
    case op_not_chr:
    case op_not_chr_caseless: {
      int n = sc.code_char(p + 1, it.c);
      it.oc = op == op_chr_caseless || op == op_not_chr_caseless ? sc.other_case(it.c) : it.c;
      it.kind = op == op_chr            ? K::chr
                : op == op_chr_caseless ? K::chri
                : op == op_not_chr      ? K::notchr
                                        : K::notchri;
      after = p + 1 + n;
      return true;
    }
    case op_property:
    case op_not_property:
      it.kind = K::prop;
      it.op = op == op_not_property;
      it.c = p[1];
      it.oc = p[2];
      after = p + 3;
      return true;
    case op_cls:
    case op_negated_cls:
      it.kind = op == op_cls ? K::cls : K::ncls;
      it.data = p + 1;
      after = p + 1 + class_map_units<CU>;
      return true;
    case op_wide_cls:
      it.kind = K::wide;
      it.data = p + 1 + L;
      after = p + num(p + 1);
      return true;
    case op_backref:
    case op_backref_caseless:
      it.kind = K::ref;
      it.ref_caseless = op == op_backref_caseless;
      it.ref_by_name = false;
      it.group_first = num(p + 1);
      it.group_count = 1;
      after = p + 1 + I;
      return true;
    case op_named_backref:
    case op_named_backref_caseless:
      it.kind = K::ref;
      it.ref_caseless = op == op_named_backref_caseless;
      it.ref_by_name = true;
      it.group_first = num(p + 1);
      it.group_count = num(p + 1 + I);
      after = p + 1 + 2 * I;
      return true;
    default:
      if (op >= op_not_digit && op <= op_grapheme_cluster) {
        it.kind = K::type;
        it.op = static_cast<uint8_t>(op);
        after = p + 1;
        return true;
      }
      return false;
  }
}

// A repeat item at p: a character or type repeat opcode, or a class or back
// reference optionally followed by a class repeat.
template <typename CU>
bool decode_repeat(const subject_chars<CU>& sc, const CU* p, repeat_info<CU>& ri) {
  constexpr unsigned I = format::count_size<CU>;
  auto num = [](const CU* q) { return format::get_number(q); };
  using K = typename single_item<CU>::kind_t;
  unsigned op = *p;
  if (op >= op_chr_star && op <= op_type_poss_upto) {
    unsigned family = (op - op_chr_star) / 13, off = (op - op_chr_star) % 13;
    // Minimum, maximum and mode of each repeat opcode of a family; a count
    // operand stands for the bounds marked `counted`.
    struct shape {
      uint32_t min, max;
      uint8_t mode;
      bool counted_min, counted_max;
    };
    static constexpr shape shapes[13] = {
        {0, unbounded, 0, false, false},  // star
        {0, unbounded, 1, false, false},  // lazy star
        {1, unbounded, 0, false, false},  // plus
        {1, unbounded, 1, false, false},  // lazy plus
        {0, 1, 0, false, false},          // query
        {0, 1, 1, false, false},          // lazy query
        {0, 0, 0, false, true},           // upto
        {0, 0, 1, false, true},           // lazy upto
        {0, 0, 0, true, true},            // exact
        {0, unbounded, 2, false, false},  // possessive star
        {1, unbounded, 2, false, false},  // possessive plus
        {0, 1, 2, false, false},          // possessive query
        {0, 0, 2, false, true},           // possessive upto
    };
    static_assert(rep_off_star == 0 && rep_off_lazy_star == 1 && rep_off_plus == 2 &&
                  rep_off_lazy_plus == 3 && rep_off_query == 4 && rep_off_lazy_query == 5 &&
                  rep_off_upto == 6 && rep_off_lazy_upto == 7 && rep_off_exact == 8 &&
                  rep_off_poss_star == 9 && rep_off_poss_plus == 10 && rep_off_poss_query == 11 &&
                  rep_off_poss_upto == 12);
    const shape& sh = shapes[off];
    const CU* q = p + 1;
    uint32_t count = 0;
    if (sh.counted_max) {
      count = num(q);
      q += I;
    }
    single_item<CU>& it = ri.item;
    it.data = nullptr;
    if (family < 4) {
      int n = sc.code_char(q, it.c);
      it.oc = (family & 1) ? sc.other_case(it.c) : it.c;
      it.kind = family == 0 ? K::chr : family == 1 ? K::chri : family == 2 ? K::notchr : K::notchri;
      it.op = 0;
      ri.next = q + n;
    } else {
      unsigned t = *q;
      it.op = static_cast<uint8_t>(t);
      if (t == op_property || t == op_not_property) {
        it.kind = K::prop;
        it.op = t == op_not_property;
        it.c = q[1];
        it.oc = q[2];
        ri.next = q + 3;
      } else {
        it.kind = K::type;
        ri.next = q + 1;
      }
    }
    ri.min = sh.counted_min ? count : sh.min;
    ri.max = sh.counted_max ? count : sh.max;
    ri.mode = sh.mode;
    return true;
  }
  const CU* after;
  if (!decode_single(sc, p, ri.item, after)) return false;
  ri.min = ri.max = 1;
  ri.mode = 0;
  ri.next = after;
  unsigned r = *after;
  if (r >= op_rep_star && r <= op_rep_poss_range) {
    ri.next = after + 1;
    switch (r) {
      case op_rep_star:
        ri.min = 0, ri.max = unbounded;
        break;
      case op_rep_lazy_star:
        ri.min = 0, ri.max = unbounded, ri.mode = 1;
        break;
      case op_rep_plus:
        ri.min = 1, ri.max = unbounded;
        break;
      case op_rep_lazy_plus:
        ri.min = 1, ri.max = unbounded, ri.mode = 1;
        break;
      case op_rep_query:
        ri.min = 0, ri.max = 1;
        break;
      case op_rep_lazy_query:
        ri.min = 0, ri.max = 1, ri.mode = 1;
        break;
      case op_rep_poss_star:
        ri.min = 0, ri.max = unbounded, ri.mode = 2;
        break;
      case op_rep_poss_plus:
        ri.min = 1, ri.max = unbounded, ri.mode = 2;
        break;
      case op_rep_poss_query:
        ri.min = 0, ri.max = 1, ri.mode = 2;
        break;
      default: {
        ri.min = num(after + 1);
        uint32_t mx = num(after + 1 + I);
        ri.max = mx == 0 ? unbounded : mx;
        ri.mode = r == op_rep_lazy_range ? 1 : r == op_rep_poss_range ? 2 : 0;
        ri.next = after + 1 + 2 * I;
        break;
      }
    }
  }
  return true;
}

}  // namespace vorlo::match

#endif
