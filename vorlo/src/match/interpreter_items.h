// The interpreter's single items: decoding them from the code, matching one
// at a subject position, back references, and repeats of all of them with
// their fast scans and the give-back steps of greedy repeats.
// Included once, by interpreter.cc, which instantiates the interpreter.
#ifndef VORLO_MATCH_INTERPRETER_ITEMS_H
#define VORLO_MATCH_INTERPRETER_ITEMS_H

#include "match/interpreter.h"

namespace vorlo::match {

// ---------------------------------------------------------------------------
// Single items.


template <typename CU>
bool interpreter<CU>::chars_equal_caseless(uint32_t a, uint32_t b) const {
  if (a == b) return true;
  if (sc.other_case(a) == b) return true;
  if (sc.utf || sc.ucp) {
    int set = ucd::caseless_set_of(a);
    if (set != 0)
      for (const int32_t* s = ucd::caseless_list(set); *s >= 0; s++)
        if (static_cast<uint32_t>(*s) == b) return true;
  }
  return false;
}

// Matches one item at p (p < end); the position after it, or null.
template <typename CU>
const CU* interpreter<CU>::step(const single_item<CU>& it, const CU* p, const registers<CU>&) {
  using K = typename single_item<CU>::kind_t;
  uint32_t c;
  switch (it.kind) {
    case K::chr:
      if (!sc.utf) return static_cast<uint32_t>(*p) == it.c ? p + 1 : nullptr;
      {
        int n = sc.read(p, c);
        if (n == 0) return nullptr;
        return c == it.c ? p + n : nullptr;
      }
    case K::chri: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      return (c == it.c || c == it.oc) ? p + n : nullptr;
    }
    case K::notchr: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      return c != it.c ? p + n : nullptr;
    }
    case K::notchri: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      return (c != it.c && c != it.oc) ? p + n : nullptr;
    }
    case K::prop: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      bool has = subject_chars<CU>::has_prop(c, static_cast<int>(it.c), static_cast<int>(it.oc));
      return has != (it.op != 0) ? p + n : nullptr;
    }
    case K::cls:
    case K::ncls: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      bool in = c < 256 ? subject_chars<CU>::map_has(it.data, c) : it.kind == K::ncls;
      return in ? p + n : nullptr;
    }
    case K::wide: {
      int n = sc.read(p, c);
      if (n == 0) return nullptr;
      return sc.wide_class_matches(it.data, c) ? p + n : nullptr;
    }
    case K::type:
      switch (it.op) {
        case op_any_but_newline:
          if (sc.newline_at(p) != 0 || sc.read(p, c) == 0) return nullptr;
          return sc.next(p);
        case op_any_char:
          if (sc.read(p, c) == 0) return nullptr;
          return sc.next(p);
        case op_any_code_unit:
          return p + 1;
        case op_any_newline: {
          int n = sc.read(p, c);
          if (n == 0) return nullptr;
          if (c == '\r') return (p + 1 < sc.end && p[1] == '\n') ? p + 2 : p + 1;
          if (c >= 0x0a && c <= 0x0c) return p + n;
          if (sc.bsr != VORLO_BSR_ANYCRLF && (c == 0x85 || c == 0x2028 || c == 0x2029))
            return p + n;
          return nullptr;
        }
        case op_grapheme_cluster:
          if (sc.read(p, c) == 0) return nullptr;
          return utf::grapheme_cluster_end(sc.start, p, sc.end, sc.utf, cluster_memo());
        default: {
          int n = sc.read(p, c);
          if (n == 0) return nullptr;
          return sc.type_matches(it.op, c) ? p + n : nullptr;
        }
      }
    case K::ref:
      return nullptr;
  }
  return nullptr;
}

template <typename CU>
uint8_t interpreter<CU>::step_kind_of(const single_item<CU>& it) const {
  using K = typename single_item<CU>::kind_t;
  if (it.kind == K::type) {
    if (it.op == op_any_code_unit) return sk_unit;
    if (it.op == op_any_newline) return sk_newline;
    if (it.op == op_grapheme_cluster) return sk_cluster;
  }
  return sc.utf ? sk_char : sk_unit;
}

// One item back from p, never below floor (where the repeat's optional
// part started). A cluster's start is found by walking clusters forward from
// the nearest earlier place where every walk breaks (between two characters
// that always break, on ordinary text the character before p), else from
// floor; a walk longer than one cluster is charged to the match limit, so
// that long runs of joining characters cannot make backtracking unbounded.
template <typename CU>
const CU* interpreter<CU>::step_back(uint8_t kind, const CU* p, const CU* floor) {
  switch (kind) {
    case sk_unit:
      return p - 1;
    case sk_char:
      return sc.previous(p);
    case sk_newline:
      if (p - 2 >= floor && p[-2] == '\r' && p[-1] == '\n') return p - 2;
      return sc.utf ? sc.previous(p) : p - 1;
    default: {
      // Inside a run of regional indicators every boundary of the repeat
      // above floor falls between two pairs, so when p has indicators on
      // both sides the cluster before it is the pair a..p, unless that pair
      // opens the run (Prepend characters could join it) or reaches floor.
      // Each step back over a long run is then constant, not a walk over
      // the run.
      if (p < sc.end && p > floor) {
        const CU* b = sc.previous(p);
        const CU* a = b > floor ? sc.previous(b) : floor;
        if (a > floor) {
          uint32_t cp = 0, cb = 0, ca = 0, cz = 0;
          sc.read(p, cp);
          sc.read(b, cb);
          sc.read(a, ca);
          sc.read(sc.previous(a), cz);
          auto indicator = [](uint32_t c) {
            return ucd::grapheme_break_of(c) == ucd::gb_regional_indicator;
          };
          if (indicator(cp) && indicator(cb) && indicator(ca) && indicator(cz)) return a;
        }
      }
      const CU* from = floor;
      uint64_t cost = 0;
      for (const CU* b = sc.utf ? sc.previous(p) : p - 1; b > floor; cost++) {
        const CU* a = sc.utf ? sc.previous(b) : b - 1;
        uint32_t ca, cb;
        sc.read(a, ca);
        sc.read(b, cb);
        if (ucd::grapheme_always_breaks(ca, cb)) {
          from = b;
          break;
        }
        b = a;
      }
      // Only the first cluster needs the text before it; each later one
      // starts where a cluster ended.
      const CU* q = from;
      const CU* last = from;
      while (q < p) {
        last = q;
        q = q == floor ? utf::grapheme_cluster_end(sc.start, q, sc.end, sc.utf, cluster_memo())
                       : utf::grapheme_cluster_end(q, sc.end, sc.utf);
        cost++;
      }
      if (cost > 1) match_count += cost - 1;
      return last;
    }
  }
}

// A back reference at p: the position after it, or null. `hit` is set when
// the subject ended during the comparison.
template <typename CU>
const CU* interpreter<CU>::match_ref(const single_item<CU>& it, const CU* p, bool& hit) {
  hit = false;
  uint32_t g = it.group_first;
  if (it.ref_by_name) {
    g = 0;
    for (uint32_t k = 0; k < it.group_count; k++) {
      uint32_t n = name_entry_group<CU>(code_header, it.group_first + k);
      if (group_is_set(n)) {
        g = n;
        break;
      }
      if (k == 0) g = n;
    }
  }
  if (!group_is_set(g)) return match_unset_backref ? p : nullptr;
  const CU* s = sc.start + caps[2 * g];
  const CU* e = sc.start + caps[2 * g + 1];
  if (e <= s) return p;
  // A long group costs more than one step to compare: every 256 units (32
  // caseless characters' worth) count as one more, so that the match limit
  // bounds the work of repeats around back references to long groups.
  match_count += static_cast<size_t>(e - s) >> (it.ref_caseless ? 5 : 8);
  return compare_ref(s, e, p, it.ref_caseless, hit);
}

// The text [s, e) of a group (e > s) at p: the position after it, or null;
// hit is set when the subject ended inside it.
template <typename CU>
const CU* interpreter<CU>::compare_ref(const CU* s, const CU* e, const CU* p, bool caseless,
                                       bool& hit) const {
  hit = false;
  if (!caseless) {
    size_t n = static_cast<size_t>(e - s);
    if (static_cast<size_t>(sc.end - p) < n) {
      size_t avail = static_cast<size_t>(sc.end - p);
      if (std::memcmp(s, p, avail * sizeof(CU)) == 0) hit = true;
      return nullptr;
    }
    return std::memcmp(s, p, n * sizeof(CU)) == 0 ? p + n : nullptr;
  }
  while (s < e) {
    if (p >= sc.end) {
      hit = true;
      return nullptr;
    }
    uint32_t a, b;
    s += utf::read_char(s, e, sc.utf, a);
    int n = sc.read(p, b);
    if (n == 0 || !chars_equal_caseless(a, b)) return nullptr;
    p += n;
  }
  return p;
}

template <typename CU>
bool interpreter<CU>::script_run_ok(const CU* s, const CU* e) const {
  int script = -1;
  while (s < e) {
    uint32_t c;
    s += sc.read(s, c);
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

// The literal character the code at p starts with (possibly inside brackets
// without alternatives), and whether it is caseless; false when the first
// item is anything else.
template <typename CU>
bool interpreter<CU>::first_literal(const CU* p, uint32_t& c, bool& caseless) const {
  for (int depth = 0; depth < 4; depth++) {
    unsigned op = *p;
    if (op == op_bra || op == op_capture) {
      if (*(p + num(p + 1)) == op_alt) return false;
      p = bracket_body(p);
      continue;
    }
    const CU* operand = p + 1;
    caseless = false;
    switch (op) {
      case op_chr:
      case op_chr_plus:
      case op_chr_lazy_plus:
      case op_chr_poss_plus:
        break;
      case op_chr_caseless:
      case op_chri_plus:
      case op_chri_lazy_plus:
      case op_chri_poss_plus:
        caseless = true;
        break;
      case op_chr_exact:
      case op_chri_exact:
        if (num(p + 1) == 0) return false;
        operand = p + 1 + I;
        caseless = op == op_chri_exact;
        break;
      default:
        return false;
    }
    sc.code_char(operand, c);
    return true;
  }
  return false;
}

template <typename CU>
typename interpreter<CU>::start_char interpreter<CU>::char_at(const CU* pos) const {
  start_char h{pos >= sc.end, false, 0};
  if (!h.at_end) h.valid = sc.read(pos, h.c) != 0;  // an invalid sequence matches nothing
  return h;
}

template <typename CU>
bool interpreter<CU>::may_start_with(const CU* p, const start_char& h) const {
  uint32_t c;
  bool caseless;
  if (!first_literal(p, c, caseless)) return true;
  if (h.at_end) return partial;
  return h.valid && (h.c == c || (caseless && h.c == sc.other_case(c)));
}

// Whether the code at p can start matching at subject position pos, judged
// by its first literal; true when it has none. The search loop asks this at
// every candidate start for the same p, so the literal and its other case
// are kept encoded, and a start is judged by comparing units: a character's
// encoding is unique, and an invalid sequence equals neither.
template <typename CU>
bool interpreter<CU>::may_start(const CU* p, const CU* pos) const {
  if (p != first_memo_.at) {
    first_memo_.at = p;
    uint32_t c;
    bool caseless;
    first_memo_.literal = first_literal(p, c, caseless);
    if (first_memo_.literal) {
      first_memo_.na = encode_unit(c, first_memo_.a);
      first_memo_.nb = caseless ? encode_unit(sc.other_case(c), first_memo_.b) : 0;
    }
  }
  const first_memo& m = first_memo_;
  if (!m.literal) return true;
  if (pos >= sc.end) return partial;
  size_t room = static_cast<size_t>(sc.end - pos);
  auto equal = [pos, room](const CU* units, int n) {
    if (n == 0 || room < static_cast<size_t>(n)) return false;
    for (int i = 0; i < n; i++)
      if (pos[i] != units[i]) return false;
    return true;
  };
  return equal(m.a, m.na) || equal(m.b, m.nb);
}

// c in the subject's encoding; 0 units when no unit sequence stands for it
// (a value wider than the code unit outside UTF).
template <typename CU>
int interpreter<CU>::encode_unit(uint32_t c, CU* out) const {
  if (sc.utf) return utf::encode(c, out);
  if (static_cast<uint64_t>(c) > static_cast<uint64_t>(static_cast<CU>(~CU{0}))) return 0;
  out[0] = static_cast<CU>(c);
  return 1;
}

// ---------------------------------------------------------------------------
// Repeats of single items.

// The literal unit that the code at `next` matches first, looking past the
// ends of plain groups that are not repeated (when no recursion or
// subroutine call can make a group's end return elsewhere); false when the
// code starts with anything else. c gets the unit, oc its other case. A
// repeat followed by it can pass over the positions where that unit is
// absent, since going on from them fails at once.
template <typename CU>
bool interpreter<CU>::literal_next(const CU* next, uint32_t& c, uint32_t& oc) const {
  const CU* p = next;
  if (!(code_header->compiled_flags & flag_has_recursion))
    for (int i = 0; i < 4 && *p == op_ket; i++) {
      unsigned bop = *(p - num(p + 1));
      if (bop != op_bra && bop != op_capture) return false;
      p += 1 + L;
    }
  unsigned op = *p;
  if (op != op_chr && op != op_chr_caseless) return false;
  if (sc.utf && p[1] >= 0x80) return false;
  c = p[1];
  oc = op == op_chr_caseless ? sc.other_case(c) : c;
  return true;
}

// Up to `room` characters from p that pass pred; count gets how many. An
// ASCII unit is always one whole character; anything else is decoded, and an
// invalid sequence ends the run as it fails every item.
template <typename CU>
template <typename Pred>
const CU* interpreter<CU>::scan_chars(const CU* p, uint32_t room, uint32_t& count,
                                      Pred pred) const {
  const CU* const end = sc.end;
  uint32_t n = 0;
  // Two-unit UTF-8 characters (most non-Latin alphabets) are decoded in
  // line when the subject is known to be valid.
  const bool inline_pairs = sizeof(CU) == 1 && sc.utf && !sc.check_invalid;
  while (n < room && p < end) {
    uint32_t c = *p;
    int k = 1;
    if (c >= 0x80) {
      if (inline_pairs && c >= 0xC0 && c < 0xE0 && end - p >= 2) {
        c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
        k = 2;
      } else {
        k = sc.read(p, c);
        if (k == 0) break;
      }
    }
    if (!pred(c)) break;
    p += k;
    n++;
  }
  count = n;
  return p;
}

// fast_scan's loops that decode characters: for UTF, and for the items
// without a loop over units.
template <typename CU>
const CU* interpreter<CU>::fast_scan_chars(const single_item<CU>& it, const CU* p, uint32_t room,
                                           uint32_t& count) const {
  using K = typename single_item<CU>::kind_t;
  const uint32_t a = it.c, b = it.oc;
  switch (it.kind) {
    case K::chr:
      return scan_chars(p, room, count, [a](uint32_t c) { return c == a; });
    case K::chri:
      return scan_chars(p, room, count, [a, b](uint32_t c) { return c == a || c == b; });
    case K::notchr:
      return scan_chars(p, room, count, [a](uint32_t c) { return c != a; });
    case K::notchri:
      return scan_chars(p, room, count, [a, b](uint32_t c) { return c != a && c != b; });
    case K::prop: {
      const int type = static_cast<int>(a), value = static_cast<int>(b);
      const bool want = it.op == 0;
      // The commonest property types get loops of their own.
      switch (type) {
        case prop_category:
          return scan_chars(p, room, count, [value, want](uint32_t c) {
            return subject_chars<CU>::has_prop(c, prop_category, value) == want;
          });
        case prop_subcategory:
          return scan_chars(p, room, count, [value, want](uint32_t c) {
            return subject_chars<CU>::has_prop(c, prop_subcategory, value) == want;
          });
        case prop_word:
          return scan_chars(p, room, count, [want](uint32_t c) {
            return subject_chars<CU>::has_prop(c, prop_word, 0) == want;
          });
        default:
          return scan_chars(p, room, count, [type, value, want](uint32_t c) {
            return subject_chars<CU>::has_prop(c, type, value) == want;
          });
      }
    }
    case K::cls:
    case K::ncls: {
      const CU* map = it.data;
      const bool high = it.kind == K::ncls;
      return scan_chars(p, room, count, [map, high](uint32_t c) {
        return c < 256 ? subject_chars<CU>::map_has(map, c) : high;
      });
    }
    case K::wide: {
      const CU* data = it.data;
      return scan_chars(p, room, count,
                        [this, data](uint32_t c) { return sc.wide_class_matches(data, c); });
    }
    case K::type: {
      const unsigned op = it.op;
      switch (op) {
        case op_any_char:
          return scan_chars(p, room, count, [](uint32_t) { return true; });
        case op_any_but_newline: {
          if (sc.newline != VORLO_NEWLINE_LF && sc.newline != VORLO_NEWLINE_CR &&
              sc.newline != VORLO_NEWLINE_NUL)
            return nullptr;
          const uint32_t nl = sc.newline == VORLO_NEWLINE_LF   ? '\n'
                              : sc.newline == VORLO_NEWLINE_CR ? '\r'
                                                               : 0;
          return scan_chars(p, room, count, [nl](uint32_t c) { return c != nl; });
        }
        case op_any_code_unit:
        case op_any_newline:
        case op_grapheme_cluster:
          return nullptr;
        default:
          return scan_chars(p, room, count,
                            [this, op](uint32_t c) { return sc.type_matches(op, c); });
      }
    }
    default:
      return nullptr;
  }
}

// Tight loops for the repeats that dominate real patterns: literals,
// classes, the Perl types, properties and dot, over units when every
// character is one unit, else (fast_scan_chars) over characters. Returns where the run ends (at
// most `room` items from p), with count set to the items matched, or null when the item needs the
// general loop.
template <typename CU>
const CU* interpreter<CU>::fast_scan(const single_item<CU>& it, const CU* p, uint32_t room,
                                     uint32_t& count) const {
  if (!sc.utf) {
    const CU* q = fast_scan_units(it, p, room);
    if (q != nullptr) {
      count = static_cast<uint32_t>(q - p);
      return q;
    }
  }
  return fast_scan_chars(it, p, room, count);
}

template <typename CU>
const CU* interpreter<CU>::fast_scan_units(const single_item<CU>& it, const CU* p,
                                           uint32_t room) const {
  using K = typename single_item<CU>::kind_t;
  const CU* limit =
      room == UINT32_MAX || static_cast<size_t>(sc.end - p) <= room ? sc.end : p + room;
  const uint8_t* ctypes = sc.tables + ctypes_offset;
  switch (it.kind) {
    case K::chr: {
      CU ch = static_cast<CU>(it.c);
      while (p < limit && *p == ch) p++;
      return p;
    }
    case K::notchr: {
      CU ch = static_cast<CU>(it.c);
      if constexpr (sizeof(CU) == 1) {
        const void* q = std::memchr(p, ch, static_cast<size_t>(limit - p));
        return q != nullptr ? static_cast<const CU*>(q) : limit;
      }
      while (p < limit && *p != ch) p++;
      return p;
    }
    case K::cls:
    case K::ncls: {
      bool high = it.kind == K::ncls;
      while (p < limit) {
        uint32_t c = *p;
        if (c < 256 ? !subject_chars<CU>::map_has(it.data, c) : !high) break;
        p++;
      }
      return p;
    }
    case K::type: {
      uint8_t bit = 0;
      bool want = true;
      switch (it.op) {
        case op_digit:
          bit = ctype_digit;
          break;
        case op_not_digit:
          bit = ctype_digit, want = false;
          break;
        case op_space:
          bit = ctype_space;
          break;
        case op_not_space:
          bit = ctype_space, want = false;
          break;
        case op_word_char:
          bit = ctype_word;
          break;
        case op_not_word_char:
          bit = ctype_word, want = false;
          break;
        case op_any_char:
        case op_any_code_unit:
          return limit;
        case op_any_but_newline: {
          if (sc.newline != VORLO_NEWLINE_LF && sc.newline != VORLO_NEWLINE_CR &&
              sc.newline != VORLO_NEWLINE_NUL)
            return nullptr;
          CU nl = sc.newline == VORLO_NEWLINE_LF ? '\n' : sc.newline == VORLO_NEWLINE_CR ? '\r' : 0;
          if constexpr (sizeof(CU) == 1) {
            const void* q = std::memchr(p, nl, static_cast<size_t>(limit - p));
            return q != nullptr ? static_cast<const CU*>(q) : limit;
          }
          while (p < limit && *p != nl) p++;
          return p;
        }
        default:
          return nullptr;
      }
      if (sc.ucp) return nullptr;
      while (p < limit) {
        uint32_t c = *p;
        bool has = c < 256 && (ctypes[c] & bit) != 0;
        if (has != want) break;
        p++;
      }
      return p;
    }
    default:
      return nullptr;
  }
}

template <typename CU>
int interpreter<CU>::repeat(const CU*& pc, registers<CU>& r) {
  using K = typename single_item<CU>::kind_t;
  repeat_info<CU> ri;
  if (!decode_repeat(pc, ri)) return VORLO_ERROR_INTERNAL;
  const CU* p = r.pos;
  const single_item<CU>& it = ri.item;
  if (it.kind == K::ref) {
    uint32_t count = 0;
    bool hit;
    for (; count < ri.min; count++) {
      const CU* q = match_ref(it, p, hit);
      if (q == nullptr) {
        if (hit && hit_end(sc.end)) return ar_partial;
        return ar_nomatch;
      }
      if (q == p) {
        count = ri.min;
        break;
      }
      p = q;
    }
    note_hi(p);
    if (ri.mode == 1) {
      if (count < ri.max) {
        entry<CU>* e = push(ek_lazy, pc, r);
        if (e == nullptr) return stack_error();
        e->r.pos = p;
        e->x = ri.max == unbounded ? SIZE_MAX : ri.max - count;
      }
      r.pos = p;
      pc = ri.next;
      return ar_match;
    }
    while (count < ri.max) {
      const CU* q = match_ref(it, p, hit);
      if (q == nullptr) {
        if (hit && hit_end(sc.end)) return ar_partial;
        break;
      }
      if (q == p) break;
      if (ri.mode == 0) {
        entry<CU>* e = push(ek_resume, ri.next, r);
        if (e == nullptr) return stack_error();
        e->r.pos = p;
      }
      p = q;
      count++;
    }
    note_hi(p);
    r.pos = p;
    pc = ri.next;
    return ar_match;
  }
  uint32_t got = 0;
  // A cluster that starts where the previous one of this repeat ended does
  // not depend on the text before it (a boundary there leaves no open
  // regional indicator pair or emoji sequence), so only the first one is
  // looked at in context. On text that may hold invalid UTF each one is
  // stepped in full, which refuses to start a cluster on an invalid unit.
  const bool cluster = it.kind == K::type && it.op == op_grapheme_cluster && !sc.check_invalid;
  if (ri.min > 0) {
    const CU* q = fast_scan(it, p, ri.min, got);
    if (q != nullptr) {
      if (got < ri.min) {
        note_lead_end(pc, r.pos, q);
        return hit_end(q) ? ar_partial : ar_nomatch;
      }
      p = q;
    } else {
      for (uint32_t i = 0; i < ri.min; i++) {
        if (p >= sc.end) {
          note_lead_end(pc, r.pos, p);
          return hit_end(p) ? ar_partial : ar_nomatch;
        }
        q = p > r.pos && cluster ? utf::grapheme_cluster_end(p, sc.end, sc.utf) : step(it, p, r);
        if (q == nullptr) {
          note_lead_end(pc, r.pos, p);
          return ar_nomatch;
        }
        if (open_at_end(it, p, q) && hit_end(q)) return ar_partial;
        p = q;
      }
    }
  }
  if (ri.min == ri.max) {
    note_hi(p);
    r.pos = p;
    pc = ri.next;
    return ar_match;
  }
  if (ri.mode == 1) {
    entry<CU>* e = push(ek_lazy, pc, r);
    if (e == nullptr) return stack_error();
    e->r.pos = p;
    e->x = ri.max == unbounded ? SIZE_MAX : ri.max - ri.min;
    // sub 1: p is where a cluster of this repeat ended, so the next one is
    // walked without looking back.
    e->sub = cluster && p > r.pos ? 1 : 0;
    // As for greedy repeats: y and num hold the literal that follows.
    uint32_t c, oc;
    if (literal_next(ri.next, c, oc)) {
      e->y = static_cast<size_t>(c) + 1;
      e->num = oc;
    }
    note_hi(p);
    r.pos = p;
    pc = ri.next;
    return ar_match;
  }
  const CU* floor = p;
  uint32_t room = ri.max == unbounded ? unbounded : ri.max - ri.min;
  const CU* fast_end = fast_scan(it, p, room, got);
  if (fast_end != nullptr) {
    // A long run read in one go counts as a step per 256 items, so that
    // attempts that each rescan it stay bounded by the match limit.
    match_count += got >> 8;
    p = fast_end;
    room = room == unbounded ? unbounded : room - got;
  } else {
    while (room > 0 && p < sc.end) {
      const CU* q =
          p > r.pos && cluster ? utf::grapheme_cluster_end(p, sc.end, sc.utf) : step(it, p, r);
      if (q == nullptr) break;
      if (open_at_end(it, p, q) && hit_end(q)) return ar_partial;
      p = q;
      if (room != unbounded) room--;
    }
  }
  note_hi(p);
  if (p >= sc.end && room > 0 && hit_end(p)) return ar_partial;
  if (lead_whole_run_) note_lead_end(pc, r.pos, p);
  if (ri.mode == 0 && p > floor) {
    entry<CU>* e = push(ek_star, ri.next, r);
    if (e == nullptr) return stack_error();
    e->r.pos = p;
    e->sub = step_kind_of(it);
    e->x = reinterpret_cast<size_t>(floor);
    // When a literal follows, giving back stops only where it can match:
    // y holds the literal unit plus one, num its other case.
    uint32_t c, oc;
    if ((e->sub == sk_unit || e->sub == sk_char) && literal_next(ri.next, c, oc)) {
      e->y = static_cast<size_t>(c) + 1;
      e->num = oc;
    }
  }
  r.pos = p;
  pc = ri.next;
  return ar_match;
}

}  // namespace vorlo::match

#endif
