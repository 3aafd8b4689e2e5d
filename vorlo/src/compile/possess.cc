// Auto-possession: a greedy repeat of a single item whose continuation can
// never start with a character the repeat matches gains nothing from giving
// characters back, so it is compiled possessive (a*b becomes a*+b).
//
// Both sides are summed up as supersets of the characters they can match
// (the repeat) or start with (what follows): an exact bitmap below 256, and
// above 255 a union of parts (every character, general categories, listed
// characters, ranges, other properties). Two summaries are disjoint when the
// bitmaps share no bit and every pair of parts above 255 is provably
// disjoint; any doubt counts as overlap and blocks the change.
//
// What follows is the next item, or, when that can match the empty string
// (an optional item, a group with an empty alternative, \b and other
// zero-width items that consume nothing), also the items after it, up to the
// end of the enclosing alternative (beyond which nothing is known, except
// what the code generator passes on across the end of a plain group). The
// end of the pattern and \z after the repeat always allow the change; $ and
// \Z allow it when the repeat cannot match a newline character. Example:
// \pL+\.?[\t\pZ] -- the letters are disjoint from ".", tab and Z, so the
// letter run is possessive.
// Tests: tests/unit/compile_possess.cc, tests/scripts/construct_quantifiers.in.
#include "compile/chars.h"
#include "compile/codegen.h"
#include "format/opcodes.h"
#include "unicode/ucd.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {

// Parts above 255 are kept in small fixed lists; a summary that needs more
// counts as matching everything there.
constexpr int max_parts = 8;
// Ranges and property tests are compared by enumeration up to this many
// characters.
constexpr uint32_t max_enumerated = 1024;
constexpr uint32_t all_categories = (1u << ucd::general_category_count) - 1;

struct range {
  uint32_t lo, hi;
};
struct property {
  int type, value;
  bool negated;
};

struct summary {
  uint8_t map[32];  // members below 256
  bool all;         // every character above 255
  uint32_t cats;    // characters above 255 of these general categories
  uint32_t chars[max_parts];
  int n_chars;
  range ranges[max_parts];
  int n_ranges;
  property props[max_parts];
  int n_props;
  bool known;
};

summary unknown() {
  summary s{};
  s.known = false;
  return s;
}

summary empty_summary() {
  summary s{};
  s.known = true;
  return s;
}

void set_low(summary& s, uint32_t c) {
  s.map[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
}
bool has_low(const summary& s, uint32_t c) {
  return (s.map[c >> 3] >> (c & 7)) & 1;
}

void add_char(summary& s, uint32_t c) {
  if (c < 256) {
    set_low(s, c);
  } else if (s.n_chars < max_parts) {
    s.chars[s.n_chars++] = c;
  } else {
    s.all = true;
  }
}

void add_range(summary& s, uint32_t lo, uint32_t hi) {
  for (; lo <= hi && lo < 256; lo++) set_low(s, lo);
  if (lo > hi) return;
  if (s.n_ranges < max_parts)
    s.ranges[s.n_ranges++] = {lo, hi};
  else
    s.all = true;
}

// The general categories a property stands for, when it is one of the
// category kinds.
bool category_mask(int type, int value, uint32_t& mask) {
  switch (type) {
    case prop_any:
      mask = all_categories;
      return true;
    case prop_cased_letter:
      mask = (1u << ucd::gc_lu) | (1u << ucd::gc_ll) | (1u << ucd::gc_lt);
      return true;
    case prop_category:
      mask = 0;
      for (int g = 0; g < ucd::general_category_count; g++)
        if (ucd::gc_group_of[g] == value) mask |= 1u << g;
      return true;
    case prop_subcategory:
      mask = value >= 0 && value < ucd::general_category_count ? 1u << value : 0;
      return true;
    default:
      return false;
  }
}

bool is_space_kind(int type) {
  return type == prop_perl_space || type == prop_posix_space;
}

// The White_Space characters above 255, which the space properties match.
constexpr range high_spaces[] = {{0x1680, 0x1680}, {0x2000, 0x200a}, {0x2028, 0x2029},
                                 {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000}};

bool prop_has(const property& p, uint32_t c) {
  return ucd::has_property(c, p.type, p.value) != p.negated;
}

void add_property(summary& s, int type, int value, bool negated) {
  for (uint32_t c = 0; c < 256; c++)
    if (ucd::has_property(c, type, value) != negated) set_low(s, c);
  uint32_t mask;
  if (category_mask(type, value, mask)) {
    s.cats |= negated ? all_categories & ~mask : mask;
  } else if (is_space_kind(type) && !negated) {
    for (const range& r : high_spaces) add_range(s, r.lo, r.hi);
  } else if (s.n_props < max_parts) {
    s.props[s.n_props++] = {type, value, negated};
  } else {
    s.all = true;
  }
}

// The tables' bitmap of a class of characters below 256.
void add_table_class(summary& s, const codegen_input& in, size_t cbit, bool negated) {
  const uint8_t* b = in.tables + tab_classes + cbit;
  for (int i = 0; i < 32; i++) s.map[i] |= negated ? static_cast<uint8_t>(~b[i]) : b[i];
  if (negated) s.all = true;
}

void merge(summary& into, const summary& s) {
  for (int i = 0; i < 32; i++) into.map[i] |= s.map[i];
  into.all = into.all || s.all;
  into.cats |= s.cats;
  for (int i = 0; i < s.n_chars; i++) add_char(into, s.chars[i]);
  for (int i = 0; i < s.n_ranges; i++) add_range(into, s.ranges[i].lo, s.ranges[i].hi);
  for (int i = 0; i < s.n_props; i++) {
    if (into.n_props < max_parts)
      into.props[into.n_props++] = s.props[i];
    else
      into.all = true;
  }
}

bool high_empty(const summary& s) {
  return !s.all && s.cats == 0 && s.n_chars == 0 && s.n_ranges == 0 && s.n_props == 0;
}

// Whether c (above 255) can be in the part of s above 255.
bool high_may_have(const summary& s, uint32_t c) {
  if (s.all) return true;
  if ((s.cats >> ucd::general_category_of(c)) & 1) return true;
  for (int i = 0; i < s.n_chars; i++)
    if (s.chars[i] == c) return true;
  for (int i = 0; i < s.n_ranges; i++)
    if (c >= s.ranges[i].lo && c <= s.ranges[i].hi) return true;
  for (int i = 0; i < s.n_props; i++)
    if (prop_has(s.props[i], c)) return true;
  return false;
}

bool ranges_apart(const range& r, const summary& other) {
  if (r.hi - r.lo >= max_enumerated) return false;
  for (uint32_t c = r.lo;; c++) {
    if (high_may_have(other, c)) return false;
    if (c == r.hi) return true;
  }
}

bool highs_disjoint(const summary& a, const summary& b) {
  if (high_empty(a) || high_empty(b)) return true;
  if (a.all || b.all) return false;
  // Listed characters and small ranges are checked one by one against the
  // whole other side.
  for (int i = 0; i < a.n_chars; i++)
    if (high_may_have(b, a.chars[i])) return false;
  for (int i = 0; i < b.n_chars; i++)
    if (high_may_have(a, b.chars[i])) return false;
  for (int i = 0; i < a.n_ranges; i++)
    if (!ranges_apart(a.ranges[i], b)) return false;
  for (int i = 0; i < b.n_ranges; i++)
    if (!ranges_apart(b.ranges[i], a)) return false;
  // Categories and properties without a list: categories split every
  // character into one each; of two other properties only a test and its
  // own negation are known to be apart.
  if (a.cats & b.cats) return false;
  if ((a.cats && b.n_props) || (b.cats && a.n_props)) return false;
  for (int i = 0; i < a.n_props; i++)
    for (int j = 0; j < b.n_props; j++) {
      const property &p = a.props[i], &q = b.props[j];
      if (p.type != q.type || p.value != q.value || p.negated == q.negated) return false;
    }
  return true;
}

bool disjoint(const summary& a, const summary& b) {
  for (int i = 0; i < 32; i++)
    if (a.map[i] & b.map[i]) return false;
  return highs_disjoint(a, b);
}

template <class CU>
uint32_t other_case(uint32_t c, const codegen_input& in) {
  if (in.utf || in.ucp) return unicode_other_case(c);
  return c < 256 ? in.tables[tab_flip + c] : c;
}

bool is_newline_char(uint32_t c, uint32_t newline) {
  switch (newline) {
    case VORLO_NEWLINE_CR:
      return c == '\r';
    case VORLO_NEWLINE_LF:
      return c == '\n';
    case VORLO_NEWLINE_ANYCRLF:
      return c == '\r' || c == '\n';
    case VORLO_NEWLINE_ANY:
      return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
    case VORLO_NEWLINE_NUL:
      return c == 0;
    default:  // CRLF: a dot fails only at the pair, so no single character
      return false;
  }
}

// A superset of what the single item x matches; known is false for items
// that are not single characters.
template <class CU>
summary summarise(const parsed<CU>& t, const node& x, const codegen_input& in) {
  summary s = empty_summary();
  switch (x.kind) {
    case nk::lit:
      add_char(s, x.a);
      if (x.flags & nf_caseless) {
        if ((in.utf || in.ucp) && unicode_caseless_set(x.a)) return unknown();
        add_char(s, other_case<CU>(x.a, in));
      }
      return s;
    case nk::prop:
      add_property(s, static_cast<int>(x.a), static_cast<int>(x.b), x.op == op_not_property);
      return s;
    case nk::single:
      switch (x.op) {
        case op_not_chr:
        case op_not_chr_caseless: {
          for (int i = 0; i < 32; i++) s.map[i] = 0xff;
          s.all = true;
          auto clear = [&](uint32_t c) {
            if (c < 256) s.map[c >> 3] &= static_cast<uint8_t>(~(1u << (c & 7)));
          };
          clear(x.a);
          if (x.op == op_not_chr_caseless) clear(other_case<CU>(x.a, in));
          return s;
        }
        case op_digit:
        case op_not_digit:
          add_table_class(s, in, cbit_digit, x.op == op_not_digit);
          return s;
        case op_space:
        case op_not_space:
          add_table_class(s, in, cbit_space, x.op == op_not_space);
          return s;
        case op_word_char:
        case op_not_word_char:
          // The matcher reads \w by the pattern's mode.
          if (in.ucp)
            add_property(s, prop_word, 0, x.op == op_not_word_char);
          else
            add_table_class(s, in, cbit_word, x.op == op_not_word_char);
          return s;
        case op_hspace:
          for (uint32_t c : {0x09u, 0x20u, 0xa0u, 0x1680u, 0x180eu, 0x202fu, 0x205fu, 0x3000u})
            add_char(s, c);
          add_range(s, 0x2000, 0x200a);
          return s;
        case op_vspace:
          add_range(s, 0x0a, 0x0d);
          add_char(s, 0x85);
          add_range(s, 0x2028, 0x2029);
          return s;
        case op_any_but_newline:
          for (uint32_t c = 0; c < 256; c++)
            if (!is_newline_char(c, in.newline)) set_low(s, c);
          s.all = true;
          return s;
        case op_not_hspace:
        case op_not_vspace:
        case op_any_char:
        case op_any_code_unit:
          for (int i = 0; i < 32; i++) s.map[i] = 0xff;
          s.all = true;
          return s;
        default:
          return unknown();
      }
    case nk::cls: {
      const class_set& c = t.classes[x.a];
      for (int i = 0; i < 32; i++) s.map[i] = c.map[i];
      s.all = c.high_members;
      for (uint32_t k = 0; k < c.n_items; k++) {
        const class_item& it = t.class_items[c.first_item + k];
        if (it.kind == class_entry_char)
          add_char(s, it.x);
        else if (it.kind == class_entry_range)
          add_range(s, it.x, it.y);
        else if (it.kind == class_entry_property || it.kind == class_entry_not_property)
          add_property(s, static_cast<int>(it.x), static_cast<int>(it.y),
                       it.kind == class_entry_not_property);
        else
          return unknown();
      }
      if (c.negated) {
        // The complement is exact below 256, and above when only general
        // categories are there; otherwise anything above may be in it.
        summary n = empty_summary();
        for (int i = 0; i < 32; i++) n.map[i] = static_cast<uint8_t>(~s.map[i]);
        if (!s.all && s.n_chars == 0 && s.n_ranges == 0 && s.n_props == 0)
          n.cats = all_categories & ~s.cats;
        else
          n.all = true;
        return n;
      }
      return s;
    }
    default:
      return unknown();
  }
}

bool is_zero_width_single(uint16_t op) {
  return op == op_word_boundary || op == op_not_word_boundary || op == op_start_of_match ||
         op == op_keep_out || op == op_circumflex || op == op_circumflex_multiline ||
         op == op_start_of_subject;
}

// Bounds the work of one follow-set walk.
constexpr int max_follow_steps = 64;
constexpr int max_follow_depth = 8;

template <class CU>
bool chain_first(const parsed<CU>& t, int32_t i, const codegen_input& in, summary& out, bool& empty,
                 int depth, int& steps);

// Adds to out a superset of the characters node x can start with; empty is
// set when it can match without consuming any. False when unknown.
template <class CU>
bool node_first(const parsed<CU>& t, const node& x, const codegen_input& in, summary& out,
                bool& empty, int depth, int& steps) {
  if (++steps > max_follow_steps || depth > max_follow_depth) return false;
  switch (x.kind) {
    case nk::lit:
    case nk::prop:
    case nk::cls: {
      summary s = summarise(t, x, in);
      if (!s.known) return false;
      merge(out, s);
      empty = false;
      return true;
    }
    case nk::single:
      if (is_zero_width_single(x.op)) {
        empty = true;
        return true;
      }
      if (x.op == op_any_newline || x.op == op_grapheme_cluster) return false;
      {
        summary s = summarise(t, x, in);
        if (!s.known) return false;
        merge(out, s);
        empty = false;
        return true;
      }
    case nk::repeat: {
      if (x.b == 0) {
        empty = true;
        return true;
      }
      if (!node_first(t, t.nodes[x.child], in, out, empty, depth + 1, steps)) return false;
      if (x.a == 0) empty = true;
      return true;
    }
    case nk::group: {
      if (x.op != op_bra && x.op != op_capture && x.op != op_atomic) return false;
      empty = false;
      for (int32_t alt = x.child; alt >= 0; alt = t.nodes[alt].next) {
        bool e = false;
        if (!chain_first(t, t.nodes[alt].child, in, out, e, depth + 1, steps)) return false;
        if (e) empty = true;
      }
      return true;
    }
    default:
      return false;
  }
}

// The same for the chain of items from node i to the end of its
// alternative.
template <class CU>
bool chain_first(const parsed<CU>& t, int32_t i, const codegen_input& in, summary& out, bool& empty,
                 int depth, int& steps) {
  for (; i >= 0; i = t.nodes[i].next) {
    bool e = false;
    if (!node_first(t, t.nodes[i], in, out, e, depth, steps)) return false;
    if (!e) {
      empty = false;
      return true;
    }
  }
  empty = true;
  return true;
}

bool can_match_newline(const summary& s, uint32_t newline) {
  if (has_low(s, '\n') || has_low(s, '\r')) return true;
  if (newline == VORLO_NEWLINE_ANY && (has_low(s, 0x0b) || has_low(s, 0x0c) || has_low(s, 0x85) ||
                                       high_may_have(s, 0x2028) || high_may_have(s, 0x2029)))
    return true;
  if (newline == VORLO_NEWLINE_NUL && has_low(s, 0)) return true;
  return false;
}

}  // namespace

template <class CU>
bool can_possessify(const parsed<CU>& t, const node& item, int32_t next, bool at_pattern_end,
                    const codegen_input& in) {
  summary a = summarise(t, item, in);
  if (!a.known) {
    // Other items still become possessive at the very end.
    return next < 0 && at_pattern_end && !t.facts.has_recursion;
  }
  if (next < 0) return at_pattern_end && !t.facts.has_recursion;
  const node* n = &t.nodes[next];
  if (n->kind == nk::single) {
    if (n->op == op_end_of_subject) return true;
    if (n->op == op_dollar || n->op == op_dollar_multiline || n->op == op_end_before_newline)
      return !can_match_newline(a, in.newline);
  }
  summary b = empty_summary();
  bool empty = false;
  int steps = 0;
  if (!chain_first(t, next, in, b, empty, 0, steps) || empty) return false;
  return disjoint(a, b);
}

template bool can_possessify<uint8_t>(const parsed<uint8_t>&, const node&, int32_t, bool,
                                      const codegen_input&);
template bool can_possessify<uint16_t>(const parsed<uint16_t>&, const node&, int32_t, bool,
                                       const codegen_input&);
template bool can_possessify<uint32_t>(const parsed<uint32_t>&, const node&, int32_t, bool,
                                       const codegen_input&);

}  // namespace vorlo::compile
