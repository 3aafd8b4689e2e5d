// The study of study.h: start and required units, the start bitmap and the
// minimum length, read off the parsed tree. Covered by
// tests/unit/compile_study.cc.
#include "compile/study.h"

#include "compile/analyse.h"
#include "compile/chars.h"
#include "compile/options.h"
#include "format/opcodes.h"
#include "unicode/ucd.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {

bool skippable(const node& x) {
  if (x.kind == nk::callout || x.kind == nk::callout_str || x.kind == nk::verb) return true;
  if (x.kind == nk::group) return x.op >= op_assert_ahead && x.op <= op_assert_behind_nonatomic;
  if (x.kind != nk::single) return false;
  switch (x.op) {
    case op_word_boundary:
    case op_not_word_boundary:
    case op_keep_out:
    case op_prune:
    case op_skip:
    case op_then:
    case op_commit:
      return true;
  }
  return false;
}

bool plain_group(uint16_t op) {
  return op == op_bra || op == op_capture || op == op_atomic || op == op_script_run;
}

template <class CU>
class studier {
 public:
  studier(const parsed<CU>& t, const study_input& in) : t_(t), in_(in) {}

  enum class fk { none, unit, anchored, line };
  struct first {
    fk kind = fk::none;
    uint32_t c = 0;
    bool caseless = false;
    int32_t item = -1;
  };

  uint32_t other(uint32_t c) const {
    if (in_.utf || in_.ucp) return unicode_other_case(c);
    return c < 256 ? in_.tables[tab_flip + c] : c;
  }

  // The first code unit of the encoding of c.
  uint32_t first_unit_of(uint32_t c) const {
    if (!in_.utf) return c;
    if constexpr (sizeof(CU) == 1) {
      if (c < 0x80) return c;
      if (c < 0x800) return 0xc0 | (c >> 6);
      if (c < 0x10000) return 0xe0 | (c >> 12);
      return 0xf0 | (c >> 18);
    } else if constexpr (sizeof(CU) == 2) {
      return c < 0x10000 ? c : 0xd800 + ((c - 0x10000) >> 10);
    }
    return c;
  }
  uint32_t last_unit_of(uint32_t c) const {
    if (!in_.utf) return c;
    if constexpr (sizeof(CU) == 1) return c < 0x80 ? c : 0x80 | (c & 0x3f);
    if constexpr (sizeof(CU) == 2) return c < 0x10000 ? c : 0xdc00 + ((c - 0x10000) & 0x3ff);
    return c;
  }
  // A caseless character can be searched for by one unit only when both of
  // its cases are single units that differ in that unit.
  bool caseless_ok(uint32_t c) const {
    if (in_.utf || in_.ucp) return c < 128 && !unicode_caseless_set(c);
    return c < 256;
  }

  // A (?(DEFINE)...) group matches nothing and consumes nothing.
  bool is_define(const node& x) const {
    if (x.kind != nk::group || x.op != op_conditional || x.child < 0) return false;
    int32_t c = t_.nodes[x.child].child;
    return c >= 0 && t_.nodes[c].kind == nk::cond_bool && t_.nodes[c].op == op_define;
  }

  // `top` allows a leading .* to anchor the pattern. Only callouts and
  // DEFINE groups may stand before it: after an assertion, a boundary or a
  // verb, a match that fails at one position can still succeed at a later
  // one on the same line (\B.* on "dd" matches at 1).
  first first_of_chain(int32_t i, bool top) const {
    for (; i >= 0; i = t_.nodes[i].next) {
      const node& x = t_.nodes[i];
      if (is_define(x)) continue;
      if (skippable(x)) {
        if (x.kind != nk::callout && x.kind != nk::callout_str) top = false;
        continue;
      }
      return first_of_item(i, top);
    }
    return first{};
  }

  first first_of_item(int32_t i, bool top) const {
    const node& x = t_.nodes[i];
    first r;
    switch (x.kind) {
      case nk::lit:
        if ((x.flags & nf_caseless) && !caseless_ok(x.a)) return r;
        r.kind = fk::unit;
        r.c = x.a;
        r.caseless = (x.flags & nf_caseless) != 0;
        r.item = i;
        return r;
      case nk::single:
        if (x.op == op_circumflex || x.op == op_start_of_subject || x.op == op_start_of_match)
          r.kind = fk::anchored;
        if (x.op == op_circumflex_multiline) r.kind = fk::line;
        return r;
      case nk::repeat: {
        const node& c = t_.nodes[x.child];
        // With match_invalid_utf a dot stops at a unit that starts no
        // valid character, so a later start on the same line can match
        // where the line's first one failed: no anchoring then.
        if (top && x.a == 0 && x.b == no_limit && c.kind == nk::single &&
            !(in_.options & (opt::no_dotstar_anchor | opt::match_invalid_utf)) &&
            !t_.facts.has_recursion &&
            t_.facts.max_backref == 0 && !t_.facts.has_attempt_verb) {
          if (c.op == op_any_char) r.kind = fk::anchored;
          if (c.op == op_any_but_newline) r.kind = fk::line;
          return r;
        }
        if (x.a == 0) return r;
        return first_of_item(x.child, false);
      }
      case nk::group: {
        if (!plain_group(x.op)) return r;
        bool any = false;
        for (int32_t alt = x.child; alt >= 0; alt = t_.nodes[alt].next) {
          // Inside an atomic group a lazy .* cannot take the character an
          // attempt at the next start would skip, so it does not anchor.
          first f =
              first_of_chain(t_.nodes[alt].child, top && x.op != op_capture && x.op != op_atomic);
          if (f.kind == fk::none) return first{};
          if (!any) {
            r = f;
            any = true;
          } else if (f.kind != r.kind ||
                     (f.kind == fk::unit && (f.c != r.c || f.caseless != r.caseless))) {
            return first{};
          }
        }
        if (r.kind == fk::unit && x.child >= 0 && t_.nodes[x.child].next >= 0) r.item = -1;
        return r;
      }
      default:
        return r;
    }
  }

  // Start-unit set: 0 unknown, 1 complete, 2 the chain can end without
  // consuming.
  // In the 16- and 32-bit widths bit 255 stands for every unit from 255 up,
  // so that a set of only high units is not an empty map.
  void add(uint32_t c) {
    uint32_t u = first_unit_of(c);
    if (u > 255 && sizeof(CU) > 1) u = 255;
    if (u < 256) bitmap_[u >> 3] |= static_cast<uint8_t>(1u << (u & 7));
  }
  void add_high() {
    if constexpr (sizeof(CU) > 1) {
      bitmap_[31] |= 0x80;
    } else if (in_.utf) {
      // In UTF-8 every character above 255 starts with a lead byte of C4-F4.
      for (uint32_t u = 0xc4; u <= 0xf4; u++)
        bitmap_[u >> 3] |= static_cast<uint8_t>(1u << (u & 7));
    }
  }
  // Every character below 256 with (or, negated, without) the property,
  // and any character above.
  void add_property(uint32_t type, uint32_t value, bool negated) {
    for (uint32_t c = 0; c < 256; c++)
      if (ucd::has_property(c, static_cast<int>(type), static_cast<int>(value)) != negated) add(c);
    add_high();
  }
  void add_map(const uint8_t* map, bool negate) {
    for (uint32_t c = 0; c < 256; c++) {
      bool in = (map[c >> 3] >> (c & 7)) & 1;
      if (in != negate) add(c);
    }
  }

  int set_of_chain(int32_t i) {
    for (; i >= 0; i = t_.nodes[i].next) {
      const node& x = t_.nodes[i];
      if (skippable(x) || is_define(x)) continue;
      if (x.kind == nk::single && x.op == op_circumflex_multiline) continue;
      int r = set_of_item(i);
      if (r != 2) return r;
    }
    return 2;
  }

  int set_of_item(int32_t i) {
    const node& x = t_.nodes[i];
    switch (x.kind) {
      case nk::lit:
        add(x.a);
        if (x.flags & nf_caseless) {
          add(other(x.a));
          if ((in_.utf || in_.ucp) && unicode_caseless_set(x.a))
            for (uint32_t k = unicode_caseless_set(x.a); caseless_sets[k] >= 0; k++)
              add(static_cast<uint32_t>(caseless_sets[k]));
        }
        return 1;
      case nk::prop:
        if (x.a == prop_caseless_set) {
          for (uint32_t k = x.b; caseless_sets[k] >= 0; k++)
            add(static_cast<uint32_t>(caseless_sets[k]));
          return x.op == op_property ? 1 : 0;
        }
        add_property(x.a, x.b, x.op == op_not_property);
        return 1;
      case nk::cls: {
        const class_set& s = t_.classes[x.a];
        // A negated class's items only take members away from the map's
        // complement, so the complement (with the high units) covers it; the
        // widths then pass over the same units below 256.
        for (uint32_t k = 0; k < s.n_items && !s.negated; k++) {
          const class_item& it = t_.class_items[s.first_item + k];
          if (it.kind == class_entry_property || it.kind == class_entry_not_property) {
            if (it.x == prop_caseless_set) return 0;
            add_property(it.x, it.y, it.kind == class_entry_not_property);
            continue;
          }
          if (it.kind != class_entry_char && it.kind != class_entry_range) return 0;
          add(it.x);
          if (it.kind == class_entry_range) add_high();
        }
        add_map(s.map, s.negated);
        if (s.negated != s.high_members) add_high();
        return 1;
      }
      case nk::single: {
        if (in_.ucp && x.op >= op_not_digit && x.op <= op_word_char) return 0;
        const uint8_t* cb = in_.tables + tab_classes;
        switch (x.op) {
          case op_digit:
            add_map(cb + cbit_digit, false);
            return 1;
          case op_not_digit:
            add_map(cb + cbit_digit, true);
            add_high();
            return 1;
          case op_space:
            add_map(cb + cbit_space, false);
            return 1;
          case op_not_space:
            add_map(cb + cbit_space, true);
            add_high();
            return 1;
          case op_word_char:
            add_map(cb + cbit_word, false);
            return 1;
          case op_not_word_char:
            add_map(cb + cbit_word, true);
            add_high();
            return 1;
          case op_hspace:
            add(0x09);
            add(0x20);
            add(0xa0);
            add(0x1680);
            add(0x180e);
            add(0x2000);
            add(0x202f);
            add(0x205f);
            add(0x3000);
            return 1;
          case op_vspace:
          case op_any_newline:
            for (uint32_t c = 0x0a; c <= 0x0d; c++) add(c);
            add(0x85);
            add(0x2028);
            return 1;
            // Anything but one character can start with nearly any unit: a map
            // would not help.
        }
        return 0;
      }
      case nk::repeat: {
        int r = set_of_item(x.child);
        if (r == 0) return 0;
        return x.a == 0 ? 2 : r;
      }
      case nk::group: {
        if (!plain_group(x.op)) return 0;
        int result = 1;
        for (int32_t alt = x.child; alt >= 0; alt = t_.nodes[alt].next) {
          int r = set_of_chain(t_.nodes[alt].child);
          if (r == 0) return 0;
          if (r == 2) result = 2;
        }
        return result;
      }
      default:
        return 0;
    }
  }

  // The last literal that every match must contain, walking the mandatory
  // items of single-alternative groups.
  void last_of_chain(int32_t i, uint32_t* c, bool* caseless, int32_t* item, bool* any) const {
    for (; i >= 0; i = t_.nodes[i].next) {
      const node& x = t_.nodes[i];
      const node* y = &x;
      int32_t yi = i;
      if (x.kind == nk::repeat) {
        if (x.a == 0) continue;
        yi = x.child;
        y = &t_.nodes[yi];
      }
      if (y->kind == nk::lit) {
        if ((y->flags & nf_caseless) && !caseless_ok(y->a)) continue;
        *c = y->a;
        *caseless = (y->flags & nf_caseless) != 0;
        *item = yi;
        *any = true;
      } else if (y->kind == nk::group && plain_group(y->op) && y->child >= 0 &&
                 t_.nodes[y->child].next < 0) {
        last_of_chain(t_.nodes[y->child].child, c, caseless, item, any);
      }
    }
  }

  uint8_t bitmap_[32] = {};

 private:
  const parsed<CU>& t_;
  const study_input& in_;
};

}  // namespace

template <class CU>
void study(const parsed<CU>& t, const study_input& in, study_result* out) {
  studier<CU> s(t, in);
  const node& root = t.nodes[t.root];
  out->min_length = min_length(t, t.root, 0);
  out->match_empty = can_be_empty(t, t.root, false);
  using fk = typename studier<CU>::fk;
  auto f = s.first_of_item(t.root, true);
  if (f.kind == fk::anchored || (in.options & opt::anchored)) {
    out->anchored = true;
  } else if (f.kind == fk::line) {
    out->line_start = true;
  } else if (f.kind == fk::unit) {
    out->first_set = true;
    out->first_unit = s.first_unit_of(f.c);
    out->first_caseless = f.caseless && s.other(f.c) != f.c;
  }
  if (!out->anchored && !out->first_set && !out->line_start && !out->match_empty) {
    if (s.set_of_item(t.root) == 1) {
      out->bitmap_set = true;
      for (int i = 0; i < 32; i++) out->bitmap[i] = s.bitmap_[i];
    }
  }
  if (!t.facts.has_accept && root.child >= 0 && t.nodes[root.child].next < 0) {
    uint32_t c = 0;
    bool caseless = false, any = false;
    int32_t item = -1;
    s.last_of_chain(t.nodes[root.child].child, &c, &caseless, &item, &any);
    if (any && !(out->first_set && item == f.item)) {
      out->last_set = true;
      out->last_unit = s.last_unit_of(c);
      out->last_caseless = caseless && s.other(c) != c;
    }
  }
}

template void study<uint8_t>(const parsed<uint8_t>&, const study_input&, study_result*);
template void study<uint16_t>(const parsed<uint16_t>&, const study_input&, study_result*);
template void study<uint32_t>(const parsed<uint32_t>&, const study_input&, study_result*);

}  // namespace vorlo::compile
