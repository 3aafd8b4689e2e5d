// Auto-possession: a greedy repeat of a single item whose next item can
// never match a character the repeat matches gains nothing from giving
// characters back, so it is compiled possessive (a*b becomes a*+b).
//
// Each side is summed up as the set of characters below 256 it can match
// (a bitmap) and whether it can match anything above 255. The two are
// disjoint when the bitmaps share no bit and not both reach above 255. The
// summaries are exact for literals, classes and the Perl types without UCP;
// anything else (properties, UCP types, groups) is "unknown" and blocks the
// change. The end of the pattern and \z after the repeat always allow it;
// $ and \Z allow it when the repeat cannot match a newline character.
#include "compile/chars.h"
#include "compile/codegen.h"
#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {

struct summary {
  uint8_t map[32];
  bool high;
  bool known;
};

void set(summary& s, uint32_t c) {
  if (c < 256)
    s.map[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
  else
    s.high = true;
}

template <class CU>
uint32_t other_case(uint32_t c, const codegen_input& in) {
  if (in.utf || in.ucp) return unicode_other_case(c);
  return c < 256 ? in.tables[tab_flip + c] : c;
}

template <class CU>
summary summarise(const parsed<CU>& t, const node& x, const codegen_input& in) {
  summary s{};
  s.known = true;
  auto bits = [&](size_t cbit, bool neg) {
    const uint8_t* b = in.tables + tab_classes + cbit;
    for (int i = 0; i < 32; i++) s.map[i] = neg ? static_cast<uint8_t>(~b[i]) : b[i];
    s.high = neg;
  };
  switch (x.kind) {
    case nk::lit:
      set(s, x.a);
      if (x.flags & nf_caseless) {
        uint32_t o = other_case<CU>(x.a, in);
        set(s, o);
        if ((in.utf || in.ucp) && unicode_caseless_set(x.a)) s.known = false;
      }
      return s;
    case nk::single:
      if (x.op == op_not_chr || x.op == op_not_chr_caseless) {
        for (int i = 0; i < 32; i++) s.map[i] = 0xff;
        s.high = true;
        auto clear = [&](uint32_t c) {
          if (c < 256) s.map[c >> 3] &= static_cast<uint8_t>(~(1u << (c & 7)));
        };
        clear(x.a);
        if (x.op == op_not_chr_caseless) clear(other_case<CU>(x.a, in));
        return s;
      }
      if (in.ucp) {
        s.known = false;
        return s;
      }
      switch (x.op) {
        case op_digit:
          bits(cbit_digit, false);
          return s;
        case op_not_digit:
          bits(cbit_digit, true);
          return s;
        case op_space:
          bits(cbit_space, false);
          return s;
        case op_not_space:
          bits(cbit_space, true);
          return s;
        case op_word_char:
          bits(cbit_word, false);
          return s;
        case op_not_word_char:
          bits(cbit_word, true);
          return s;
        default:
          s.known = false;
          return s;
      }
    case nk::cls: {
      const class_set& c = t.classes[x.a];
      if (c.n_items) {
        s.known = false;
        return s;
      }
      for (int i = 0; i < 32; i++)
        s.map[i] = c.negated ? static_cast<uint8_t>(~c.map[i]) : c.map[i];
      s.high = c.negated != c.high_members;
      return s;
    }
    default:
      s.known = false;
      return s;
  }
}

bool can_match_newline(const summary& s, uint32_t newline) {
  auto has = [&](uint32_t c) { return (s.map[c >> 3] >> (c & 7)) & 1; };
  if (has('\n') || has('\r')) return true;
  if (newline == 4 && (has(0x0b) || has(0x0c) || has(0x85) || s.high)) return true;
  if (newline == 6 && has(0)) return true;
  return false;
}

}  // namespace

template <class CU>
bool can_possessify(const parsed<CU>& t, const node& item, int32_t next, bool at_pattern_end,
                    const codegen_input& in) {
  summary a = summarise(t, item, in);
  if (!a.known) {
    // Types and properties still become possessive at the very end.
    return next < 0 && at_pattern_end && !t.facts.has_recursion;
  }
  if (next < 0) return at_pattern_end && !t.facts.has_recursion;
  const node* n = &t.nodes[next];
  if (n->kind == nk::repeat) {
    if (n->a == 0) return false;
    n = &t.nodes[n->child];
  }
  if (n->kind == nk::single) {
    if (n->op == op_end_of_subject) return true;
    if (n->op == op_dollar || n->op == op_dollar_multiline || n->op == op_end_before_newline)
      return !can_match_newline(a, in.newline);
  }
  summary b = summarise(t, *n, in);
  if (!b.known) return false;
  if (a.high && b.high) return false;
  for (int i = 0; i < 32; i++)
    if (a.map[i] & b.map[i]) return false;
  return true;
}

template bool can_possessify<uint8_t>(const parsed<uint8_t>&, const node&, int32_t, bool,
                                      const codegen_input&);
template bool can_possessify<uint16_t>(const parsed<uint16_t>&, const node&, int32_t, bool,
                                       const codegen_input&);
template bool can_possessify<uint32_t>(const parsed<uint32_t>&, const node&, int32_t, bool,
                                       const codegen_input&);

}  // namespace vorlo::compile
