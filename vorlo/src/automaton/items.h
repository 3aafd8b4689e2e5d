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
#include "core/item_decode.h"
#include "core/subject_chars.h"
#include "unicode/utf.h"

namespace vorlo::automaton {

using namespace vorlo::format;
using match::subject_chars;

// Items and repeats are the backtracking matcher's own (core/item_decode.h),
// less back references, which no automaton runs.
using match::unbounded;
template <typename CU>
using item = match::single_item<CU>;
template <typename CU>
using repeat = match::repeat_info<CU>;

enum repeat_mode : uint8_t { rm_greedy = 0, rm_lazy = 1, rm_possessive = 2 };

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
    return match::decode_single(sc, p, it, after) && it.kind != item<CU>::kind_t::ref;
  }

  // A repeat at p: a character or type repeat opcode, or a single item,
  // optionally followed by a class repeat (a lone item repeats once).
  bool decode_repeat(const CU* p, repeat<CU>& r) const {
    return match::decode_repeat(sc, p, r) && r.item.kind != item<CU>::kind_t::ref;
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
      case K::ref:
        return nullptr;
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

// Whether the zero-width item op (an anchor, \b or \B) holds at p, for a
// call with these options whose \G stands at start_offset_ptr.
template <typename CU>
bool zero_width_holds(const subject_chars<CU>& sc, unsigned op, const CU* p,
                      const CU* start_offset_ptr, uint32_t options) {
  const CU* const end = sc.end;
  switch (op) {
    case op_start_of_subject:
      return p == sc.start;
    case op_start_of_match:
      return p == start_offset_ptr;
    case op_circumflex:
      return p == sc.start && !(options & VORLO_NOTBOL);
    case op_circumflex_multiline:
      if (p == sc.start) return !(options & VORLO_NOTBOL);
      return p < end && sc.newline_before(p);
    case op_end_of_subject:
      return p >= end;
    case op_dollar:
    case op_end_before_newline:
      if (op == op_dollar && (options & VORLO_NOTEOL)) return false;
      if (p < end) {
        int n = sc.newline_at(p);
        return n != 0 && p + n == end;
      }
      return true;
    case op_dollar_multiline:
      if (p < end) return sc.newline_at(p) != 0;
      return !(options & VORLO_NOTEOL);
    case op_not_word_boundary:
    case op_word_boundary:
      return (sc.word_before(p) != sc.word_at(p)) == (op == op_word_boundary);
  }
  return false;
}

}  // namespace vorlo::automaton

#endif
