// The character-consuming items of the compiled code as an automaton sees
// them: decoding an item (or a repeat of one) at a code position, and the
// test of one item against the subject at one position.
//
// An automaton over the compiled code has states that are code positions,
// with a repeat count where the item at that position is a counted repeat
// (state.h). The items here are its transitions on subject text; every other
// item (brackets, alternatives, anchors, callouts) is an empty transition that
// the simulating matcher follows itself. The DFA matcher (dfa/) reads the
// code through this layer, and so can any other matcher that simulates state
// sets, such as a lazy DFA caching them.
//
// The character rules (newlines, types, caseless pairs, classes) are those of
// subject_chars, which the backtracking matcher uses too, so every matcher
// judges a character the same way.
//
// Covered by tests/unit/dfa_match.cc.
#ifndef VORLO_AUTOMATON_ITEMS_H
#define VORLO_AUTOMATON_ITEMS_H

#include <cstddef>
#include <cstdint>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "match/subject_chars.h"
#include "unicode/utf.h"

namespace vorlo::automaton {

using namespace vorlo::format;
using match::subject_chars;

// A repeat's maximum when it has none.
inline constexpr uint32_t unbounded = UINT32_MAX;

template <typename CU>
struct item {
  enum kind_t : uint8_t { chr, chri, notchr, notchri, type, prop, cls, ncls, wide };
  kind_t kind;
  uint8_t op;      // the type's opcode for `type`; negation for `prop`
  uint32_t c, oc;  // character and its other case; property type and value
  const CU* data;  // class map, or wide-class flags unit
};

enum repeat_mode : uint8_t { rm_greedy = 0, rm_lazy = 1, rm_possessive = 2 };

template <typename CU>
struct repeat {
  item<CU> it;
  uint32_t min, max;  // max: unbounded when there is none
  uint8_t mode;       // repeat_mode
  const CU* next;     // the item after the repeat
};

template <typename CU>
struct item_reader {
  static constexpr unsigned L = format::link_size<CU>;
  static constexpr unsigned I = format::count_size<CU>;
  subject_chars<CU> sc{};
  // What \X learnt about long clusters and runs, for later positions.
  mutable utf::cluster_memo<CU> cluster_memo{};

  static uint32_t num(const CU* p) { return get_number(p); }

  // A single consuming item at p (a character, type, property or class).
  bool decode_single(const CU* p, item<CU>& it, const CU*& after) const {
    using K = typename item<CU>::kind_t;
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
        bool caseless = op == op_chr_caseless || op == op_not_chr_caseless;
        it.oc = caseless ? sc.other_case(it.c) : it.c;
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

  // A repeat at p: a character or type repeat opcode, or a single item,
  // optionally followed by a class repeat (a lone item repeats once).
  bool decode_repeat(const CU* p, repeat<CU>& r) const {
    using K = typename item<CU>::kind_t;
    unsigned op = *p;
    if (op >= op_chr_star && op <= op_type_poss_upto) {
      unsigned family = (op - op_chr_star) / 13, off = (op - op_chr_star) % 13;
      struct shape {
        uint32_t min, max;
        uint8_t mode;
        bool counted_min, counted_max;
      };
      // Indexed by the rep_off_* offsets of opcodes.h.
      static constexpr shape shapes[13] = {
          {0, unbounded, rm_greedy, false, false},
          {0, unbounded, rm_lazy, false, false},
          {1, unbounded, rm_greedy, false, false},
          {1, unbounded, rm_lazy, false, false},
          {0, 1, rm_greedy, false, false},
          {0, 1, rm_lazy, false, false},
          {0, 0, rm_greedy, false, true},
          {0, 0, rm_lazy, false, true},
          {0, 0, rm_greedy, true, true},
          {0, unbounded, rm_possessive, false, false},
          {1, unbounded, rm_possessive, false, false},
          {0, 1, rm_possessive, false, false},
          {0, 0, rm_possessive, false, true},
      };
      static_assert(rep_off_upto == 6 && rep_off_exact == 8 && rep_off_poss_star == 9 &&
                    rep_off_poss_upto == 12);
      const shape& sh = shapes[off];
      const CU* q = p + 1;
      uint32_t count = 0;
      if (sh.counted_max) {
        count = num(q);
        q += I;
      }
      item<CU>& it = r.it;
      it.data = nullptr;
      if (family < 4) {
        int n = sc.code_char(q, it.c);
        it.oc = (family & 1) ? sc.other_case(it.c) : it.c;
        it.kind = family == 0   ? K::chr
                  : family == 1 ? K::chri
                  : family == 2 ? K::notchr
                                : K::notchri;
        it.op = 0;
        r.next = q + n;
      } else {
        unsigned t = *q;
        it.op = static_cast<uint8_t>(t);
        it.c = it.oc = 0;
        if (t == op_property || t == op_not_property) {
          it.kind = K::prop;
          it.op = t == op_not_property;
          it.c = q[1];
          it.oc = q[2];
          r.next = q + 3;
        } else {
          it.kind = K::type;
          r.next = q + 1;
        }
      }
      r.min = sh.counted_min ? count : sh.min;
      r.max = sh.counted_max ? count : sh.max;
      r.mode = sh.mode;
      return true;
    }
    const CU* after;
    if (!decode_single(p, r.it, after)) return false;
    r.min = r.max = 1;
    r.mode = rm_greedy;
    r.next = after;
    unsigned k = *after;
    if (k < op_rep_star || k > op_rep_poss_range) return true;
    r.next = after + 1;
    switch (k) {
      case op_rep_star:
        r.min = 0, r.max = unbounded;
        break;
      case op_rep_lazy_star:
        r.min = 0, r.max = unbounded, r.mode = rm_lazy;
        break;
      case op_rep_plus:
        r.min = 1, r.max = unbounded;
        break;
      case op_rep_lazy_plus:
        r.min = 1, r.max = unbounded, r.mode = rm_lazy;
        break;
      case op_rep_query:
        r.min = 0, r.max = 1;
        break;
      case op_rep_lazy_query:
        r.min = 0, r.max = 1, r.mode = rm_lazy;
        break;
      case op_rep_poss_star:
        r.min = 0, r.max = unbounded, r.mode = rm_possessive;
        break;
      case op_rep_poss_plus:
        r.min = 1, r.max = unbounded, r.mode = rm_possessive;
        break;
      case op_rep_poss_query:
        r.min = 0, r.max = 1, r.mode = rm_possessive;
        break;
      default: {
        r.min = num(after + 1);
        uint32_t mx = num(after + 1 + I);
        r.max = mx == 0 ? unbounded : mx;
        r.mode = k == op_rep_lazy_range   ? rm_lazy
                 : k == op_rep_poss_range ? rm_possessive
                                          : rm_greedy;
        r.next = after + 1 + 2 * I;
        break;
      }
    }
    return true;
  }

  // Whether the item at p is one decode_repeat reads.
  static bool is_consuming(unsigned op) {
    return (op >= op_not_digit && op <= op_grapheme_cluster) ||
           (op >= op_chr && op <= op_type_poss_upto) || op == op_cls || op == op_negated_cls ||
           op == op_wide_cls;
  }

  // The item matched at p (p < end): the position after it, or null.
  const CU* step(const item<CU>& it, const CU* p) const {
    using K = typename item<CU>::kind_t;
    uint32_t c;
    int n = sc.read(p, c);
    if (n == 0) return it.kind == K::type && it.op == op_any_code_unit ? p + 1 : nullptr;
    switch (it.kind) {
      case K::chr:
        return c == it.c ? p + n : nullptr;
      case K::chri:
        return (c == it.c || c == it.oc) ? p + n : nullptr;
      case K::notchr:
        return c != it.c ? p + n : nullptr;
      case K::notchri:
        return (c != it.c && c != it.oc) ? p + n : nullptr;
      case K::prop: {
        bool has = subject_chars<CU>::has_prop(c, static_cast<int>(it.c), static_cast<int>(it.oc));
        return has != (it.op != 0) ? p + n : nullptr;
      }
      case K::cls:
      case K::ncls: {
        bool in = c < 256 ? subject_chars<CU>::map_has(it.data, c) : it.kind == K::ncls;
        return in ? p + n : nullptr;
      }
      case K::wide:
        return sc.wide_class_matches(it.data, c) ? p + n : nullptr;
      case K::type:
        switch (it.op) {
          case op_any_but_newline:
            return sc.newline_at(p) != 0 ? nullptr : p + n;
          case op_any_char:
            return p + n;
          case op_any_code_unit:
            return p + 1;
          case op_any_newline:
            if (c == '\r') return (p + 1 < sc.end && p[1] == '\n') ? p + 2 : p + 1;
            if (c >= 0x0a && c <= 0x0c) return p + n;
            if (sc.bsr != VORLO_BSR_ANYCRLF && (c == 0x85 || c == 0x2028 || c == 0x2029))
              return p + n;
            return nullptr;
          case op_grapheme_cluster:
            return utf::grapheme_cluster_end(sc.start, p, sc.end, sc.utf, &cluster_memo);
          default:
            return sc.type_matches(it.op, c) ? p + n : nullptr;
        }
    }
    return nullptr;
  }

  // Whether an item that matched from p to q, the end of the subject, could
  // have matched more of a longer subject: \X (a mark may follow), and \R or
  // a dot under CRLF on a lone CR (an LF may follow).
  bool open_at_end(const item<CU>& it, const CU* p, const CU* q) const {
    if (q < sc.end || it.kind != item<CU>::kind_t::type) return false;
    if (it.op == op_grapheme_cluster) return true;
    if (q - p != 1 || *p != '\r') return false;
    return it.op == op_any_newline ||
           (it.op == op_any_but_newline && sc.newline == VORLO_NEWLINE_CRLF);
  }

  // Whether [s, e) is a script run: every character is Common, Inherited,
  // or of one script (or has it among its script extensions).
  bool script_run(const CU* s, const CU* e) const {
    int script = -1;
    while (s < e) {
      uint32_t c;
      int n = sc.read(s, c);
      s += n == 0 ? 1 : n;
      int k = ucd::script_of(c);
      if (k == ucd::sc_common || k == ucd::sc_inherited) continue;
      if (script < 0) {
        script = k;
        continue;
      }
      if (k != script && !ucd::in_script_extensions(c, script)) return false;
    }
    return true;
  }
};

}  // namespace vorlo::automaton

#endif
