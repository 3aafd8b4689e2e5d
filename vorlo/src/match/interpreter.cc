// Definitions of the backtracking interpreter (interpreter.h), instantiated
// for the three code-unit widths at the end.
#include "match/interpreter.h"

namespace vorlo::match {

namespace {
constexpr uint32_t unbounded = UINT32_MAX;
}

// ---------------------------------------------------------------------------
// Single items.

template <typename CU>
bool interpreter<CU>::decode_single(const CU* p, single_item<CU>& it, const CU*& after) const {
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
bool interpreter<CU>::decode_repeat(const CU* p, repeat_info<CU>& ri) const {
  using K = typename single_item<CU>::kind_t;
  unsigned op = *p;
  if (op >= op_chr_star && op <= op_type_poss_upto) {
    unsigned family = (op - op_chr_star) / 13, off = (op - op_chr_star) % 13;
    const CU* q = p + 1;
    uint32_t count = 0;
    if (off == rep_off_upto || off == rep_off_lazy_upto || off == rep_off_exact ||
        off == rep_off_poss_upto) {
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
    switch (off) {
      case rep_off_star:
        ri.min = 0, ri.max = unbounded, ri.mode = 0;
        break;
      case rep_off_lazy_star:
        ri.min = 0, ri.max = unbounded, ri.mode = 1;
        break;
      case rep_off_plus:
        ri.min = 1, ri.max = unbounded, ri.mode = 0;
        break;
      case rep_off_lazy_plus:
        ri.min = 1, ri.max = unbounded, ri.mode = 1;
        break;
      case rep_off_query:
        ri.min = 0, ri.max = 1, ri.mode = 0;
        break;
      case rep_off_lazy_query:
        ri.min = 0, ri.max = 1, ri.mode = 1;
        break;
      case rep_off_upto:
        ri.min = 0, ri.max = count, ri.mode = 0;
        break;
      case rep_off_lazy_upto:
        ri.min = 0, ri.max = count, ri.mode = 1;
        break;
      case rep_off_exact:
        ri.min = count, ri.max = count, ri.mode = 0;
        break;
      case rep_off_poss_star:
        ri.min = 0, ri.max = unbounded, ri.mode = 2;
        break;
      case rep_off_poss_plus:
        ri.min = 1, ri.max = unbounded, ri.mode = 2;
        break;
      case rep_off_poss_query:
        ri.min = 0, ri.max = 1, ri.mode = 2;
        break;
      default:
        ri.min = 0, ri.max = count, ri.mode = 2;
        break;
    }
    return true;
  }
  const CU* after;
  if (!decode_single(p, ri.item, after)) return false;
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
      bool has = ucd::has_property(c, static_cast<int>(it.c), static_cast<int>(it.oc));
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
          return utf::grapheme_cluster_end(p, sc.end, sc.utf);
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
// part started).
template <typename CU>
const CU* interpreter<CU>::step_back(uint8_t kind, const CU* p, const CU* floor) const {
  switch (kind) {
    case sk_unit:
      return p - 1;
    case sk_char:
      return sc.previous(p);
    case sk_newline:
      if (p - 2 >= floor && p[-2] == '\r' && p[-1] == '\n') return p - 2;
      return sc.utf ? sc.previous(p) : p - 1;
    default: {
      const CU* q = floor;
      const CU* last = floor;
      while (q < p) {
        last = q;
        q = utf::grapheme_cluster_end(q, sc.end, sc.utf);
      }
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
  if (!it.ref_caseless) {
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

// ---------------------------------------------------------------------------
// Repeats of single items.
// Whether the code at p can start matching at subject position pos, judged
// by a literal first unit (possibly inside brackets without alternatives);
// true when the first item is anything else.
template <typename CU>
bool interpreter<CU>::may_start(const CU* p, const CU* pos) const {
  for (int depth = 0; depth < 4; depth++) {
    unsigned op = *p;
    if (op == op_bra || op == op_capture) {
      if (*(p + num(p + 1)) == op_alt) return true;
      p = bracket_body(p);
      continue;
    }
    const CU* operand;
    if (op == op_chr)
      operand = p + 1;
    else if (op == op_chr_plus || op == op_chr_poss_plus || op == op_chr_lazy_plus)
      operand = p + 1;
    else if (op == op_chr_exact && num(p + 1) > 0)
      operand = p + 1 + I;
    else
      return true;
    uint32_t c = *operand;
    if (sc.utf && c >= 0x80) return true;
    if (pos >= sc.end) return partial;
    return static_cast<uint32_t>(*pos) == c;
  }
  return true;
}

// Tight loops for the repeats that dominate real patterns when every
// character is one code unit: literals, classes, the Perl types without
// Unicode rules and dot. Returns where the run ends (at most `room` items
// from p), or null when the item needs the general loop.
template <typename CU>
const CU* interpreter<CU>::fast_scan(const single_item<CU>& it, const CU* p, uint32_t room) const {
  using K = typename single_item<CU>::kind_t;
  if (sc.utf) return nullptr;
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
  if (ri.min > 0) {
    const CU* q = fast_scan(it, p, ri.min);
    if (q != nullptr) {
      if (static_cast<uint32_t>(q - p) < ri.min) return hit_end(q) ? ar_partial : ar_nomatch;
      p = q;
    } else {
      for (uint32_t i = 0; i < ri.min; i++) {
        if (p >= sc.end) return hit_end(p) ? ar_partial : ar_nomatch;
        q = step(it, p, r);
        if (q == nullptr) return ar_nomatch;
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
    note_hi(p);
    r.pos = p;
    pc = ri.next;
    return ar_match;
  }
  const CU* floor = p;
  uint32_t room = ri.max == unbounded ? unbounded : ri.max - ri.min;
  const CU* fast_end = fast_scan(it, p, room);
  if (fast_end != nullptr) {
    p = fast_end;
    room = room == unbounded ? unbounded : room - static_cast<uint32_t>(p - floor);
  } else {
    while (room > 0 && p < sc.end) {
      const CU* q = step(it, p, r);
      if (q == nullptr) break;
      p = q;
      if (room != unbounded) room--;
    }
  }
  note_hi(p);
  if (p >= sc.end && room > 0 && hit_end(p)) return ar_partial;
  if (ri.mode == 0 && p > floor) {
    entry<CU>* e = push(ek_star, ri.next, r);
    if (e == nullptr) return stack_error();
    e->r.pos = p;
    e->sub = step_kind_of(it);
    e->x = reinterpret_cast<size_t>(floor);
    // When a literal follows, giving back stops only where it can match:
    // y holds the literal unit plus one, num its other case.
    unsigned nop = *ri.next;
    if ((nop == op_chr || nop == op_chr_caseless) && (e->sub == sk_unit || e->sub == sk_char) &&
        (!sc.utf || ri.next[1] < 0x80)) {
      uint32_t c = ri.next[1];
      uint32_t oc = nop == op_chr_caseless ? sc.other_case(c) : c;
      e->y = static_cast<size_t>(c) + 1;
      e->num = oc;
    }
  }
  r.pos = p;
  pc = ri.next;
  return ar_match;
}

// ---------------------------------------------------------------------------
// Brackets.

template <typename CU>
int interpreter<CU>::enter_bracket(const CU* p, registers<CU>& r, size_t cut_base, uint8_t flags) {
  if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
  size_t index = st.top;
  entry<CU>* f = push(ek_frame, p, r);
  if (f == nullptr) return stack_error();
  f->sub = flags;
  f->num = is_capture_op(*p) ? num(p + 1 + L) : 0;
  f->x = cut_base == SIZE_MAX ? index : cut_base;
  r.frame = static_cast<int32_t>(index);
  const CU* next_alt = p + num(p + 1);
  if (*next_alt == op_alt && *p != op_conditional && *p != op_conditional_maybe_empty) {
    entry<CU>* a = push(ek_alt, next_alt, r);
    if (a == nullptr) return stack_error();
    a->num = static_cast<uint32_t>(index);
  }
  return ar_match;
}

template <typename CU>
int32_t interpreter<CU>::innermost_recursion(int32_t frame) const {
  for (int32_t g = frame; g >= 0; g = st.base[g].r.frame)
    if (st.base[g].kind == ek_recursion) return g;
  return -1;
}

template <typename CU>
bool interpreter<CU>::is_ancestor(int32_t candidate, int32_t frame) const {
  for (int32_t g = frame; g >= 0; g = st.base[g].r.frame)
    if (g == candidate) return true;
  return false;
}

template <typename CU>
int interpreter<CU>::recursion_return(size_t rec_index, const CU*& pc, registers<CU>& r) {
  entry<CU> rec = st.base[rec_index];
  for (uint32_t i = 1; i < ncaps; i++) {
    // Copied out: set_capture may move the stack.
    size_t s = st.base[rec_index + i].x, e = st.base[rec_index + i].y;
    if (caps[2 * i] != s || caps[2 * i + 1] != e)
      if (!set_capture(i, s, e)) return stack_error();
  }
  r.frame = rec.r.frame;
  pc = rec.pc;
  return ar_match;
}

// The ket at pc closes the innermost open frame.
template <typename CU>
int interpreter<CU>::ket(const CU*& pc, registers<CU>& r) {
  unsigned kop = *pc;
  const CU* after = pc + 1 + L;
  size_t index = static_cast<size_t>(r.frame);
  entry<CU> f = st.base[index];
  const CU* bra = f.pc;
  unsigned bop = *bra;
  int32_t parent = f.r.frame;
  const CU* start = f.r.pos;

  if (is_capture_op(bop)) {
    if (!set_capture(f.num, static_cast<size_t>(start - sc.start),
                     static_cast<size_t>(r.pos - sc.start)))
      return stack_error();
    r.last_group = f.num;
  }
  if (parent >= 0 && st.base[parent].kind == ek_recursion) return recursion_return(parent, pc, r);

  switch (bop) {
    case op_assert_ahead:
    case op_assert_behind:
      cut(f.x);
      r.pos = start;
      r.frame = parent;
      pc = after;
      return ar_match;
    case op_assert_ahead_not:
    case op_assert_behind_not:
      cut(f.x);
      if (f.sub & ff_condition) {
        r.pos = start;
        r.frame = parent;
        pc = reinterpret_cast<const CU*>(f.y);
        return ar_match;
      }
      return ar_nomatch;
    case op_assert_ahead_nonatomic:
    case op_assert_behind_nonatomic:
      r.pos = start;
      r.frame = parent;
      pc = after;
      return ar_match;
    case op_atomic:
      // Each iteration is atomic; a repeated atomic group still loops below.
      cut(f.x);
      break;
    case op_script_run:
      if (!script_run_ok(start, r.pos)) return ar_nomatch;
      break;
    default:
      break;
  }

  bool empty = r.pos == start;
  switch (kop) {
    case op_ket_greedy: {
      r.frame = parent;
      if (empty) {
        pc = after;
        return ar_match;
      }
      entry<CU>* e = push(ek_resume, after, r);
      if (e == nullptr) return stack_error();
      pc = bracket_body(bra);
      return enter_bracket(bra, r, SIZE_MAX, 0);
    }
    case op_ket_lazy: {
      r.frame = parent;
      if (!empty) {
        entry<CU>* e = push(ek_resume, bra, r);
        if (e == nullptr) return stack_error();
      }
      pc = after;
      return ar_match;
    }
    case op_ket_possessive: {
      cut(f.x);
      r.frame = parent;
      if (empty) {
        pc = after;
        return ar_match;
      }
      size_t c = st.top;
      entry<CU>* e = push(ek_resume, after, r);
      if (e == nullptr) return stack_error();
      pc = bracket_body(bra);
      return enter_bracket(bra, r, c, 0);
    }
    default:
      r.frame = parent;
      pc = after;
      return ar_match;
  }
}

// ---------------------------------------------------------------------------
// Callouts.

template <typename CU>
int interpreter<CU>::do_callout(const CU* pc, const registers<CU>& r) {
  if (mcontext == nullptr || mcontext->callout == nullptr) return 0;
  typename api<CU>::callout_block cb;
  std::memset(static_cast<void*>(&cb), 0, sizeof cb);
  cb.version = callout_block_version;
  cb.cb_pattern_offset = num(pc + 1);
  cb.cb_item_length = num(pc + 1 + L);
  if (*pc == op_callout) {
    cb.cb_number = pc[1 + 2 * L];
  } else {
    uint32_t total = num(pc + 1 + 2 * L);
    cb.cb_number = 0;
    cb.cb_string_offset = num(pc + 1 + 3 * L);
    cb.cb_string = pc + 1 + 4 * L + 1;
    cb.cb_string_length = total - (1 + 4 * L + 1) - 1;
  }
  uint32_t limit = 1;
  for (uint32_t i = ncaps; i > 1; i--)
    if (caps[2 * (i - 1)] != VORLO_UNSET) {
      limit = i;
      break;
    }
  cb.cb_group_limit = limit;
  cb.cb_last_group = r.last_group;
  cb.cb_offsets = caps;
  cb.cb_mark = r.mark;
  cb.cb_subject = sc.start;
  cb.cb_subject_length = static_cast<size_t>(sc.end - sc.start);
  cb.cb_match_start = static_cast<size_t>(attempt_start_ - sc.start);
  cb.cb_position = static_cast<size_t>(r.pos - sc.start);
  cb.cb_flags =
      (first_callout_ ? callout_flag_start_match : 0) | (backtracked_ ? callout_flag_backtrack : 0);
  first_callout_ = false;
  backtracked_ = false;
  return mcontext->callout(&cb, mcontext->callout_data);
}

// ---------------------------------------------------------------------------
// Backtracking: pops entries until a choice resumes forward matching (returns
// ar_match with pc and r set) or the attempt is over (another result).

template <typename CU>
int interpreter<CU>::backtrack(const CU*& pc, registers<CU>& r) {
  backtracked_ = true;
  bool then_mode = false;
  int32_t then_frame = -1;
  for (;;) {
    if (st.top == 0) return then_mode ? ar_prune : ar_nomatch;
    size_t index = st.top - 1;
    entry<CU>& e = st.base[index];
    if (e.kind == ek_undo) {
      caps[2 * e.num] = e.x;
      caps[2 * e.num + 1] = e.y;
      st.top--;
      continue;
    }
    if (then_mode) {
      if (e.kind == ek_alt && is_ancestor(static_cast<int32_t>(e.num), then_frame)) {
        then_mode = false;
      } else if (e.kind == ek_frame && is_ancestor(static_cast<int32_t>(index), then_frame)) {
        unsigned bop = *e.pc;
        bool alternation = *(e.pc + num(e.pc + 1)) == op_alt && bop != op_conditional &&
                           bop != op_conditional_maybe_empty;
        st.top--;
        if (alternation) then_mode = false;
        continue;
      } else if (e.kind == ek_assert_fail || e.kind == ek_recursion) {
        then_mode = false;
        continue;
      } else {
        st.top--;
        continue;
      }
    }
    switch (e.kind) {
      case ek_frame:
      case ek_recursion:
      case ek_snapshot:
      case ek_mark_seen:
        st.top--;
        continue;
      case ek_resume:
        r = e.r;
        pc = e.pc;
        st.top--;
        return ar_match;
      case ek_alt: {
        r = e.r;
        const CU* a = e.pc;
        uint32_t frame = e.num;
        st.top--;
        // Alternatives whose first unit cannot match here are passed over.
        while (*(a + num(a + 1)) == op_alt && !may_start(a + 1 + L, r.pos)) a += num(a + 1);
        const CU* next_alt = a + num(a + 1);
        if (*next_alt == op_alt) {
          entry<CU>* n = push(ek_alt, next_alt, r);
          if (n == nullptr) return stack_error();
          n->num = frame;
        }
        pc = a + 1 + L;
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        return ar_match;
      }
      case ek_star: {
        const CU* floor = reinterpret_cast<const CU*>(e.x);
        const CU* p = step_back(e.sub, e.r.pos, floor);
        if (e.y != 0) {
          uint32_t c = static_cast<uint32_t>(e.y - 1);
          uint32_t oc = e.num;
          if (e.sub == sk_unit)
            while (p > floor && *p != c && *p != oc) p--;
          else
            while (p > floor && *p != c && *p != oc) p = step_back(e.sub, p, floor);
          if (*p != c && *p != oc) {
            st.top--;
            continue;
          }
        }
        r = e.r;
        r.pos = p;
        pc = e.pc;
        if (p <= floor)
          st.top--;
        else
          e.r.pos = p;
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        return ar_match;
      }
      case ek_lazy: {
        repeat_info<CU> ri;
        decode_repeat(e.pc, ri);
        const CU* p = e.r.pos;
        const CU* q = nullptr;
        if (ri.item.kind == single_item<CU>::kind_t::ref) {
          bool hit;
          q = match_ref(ri.item, p, hit);
          if (q == nullptr && hit && hit_end(sc.end)) return ar_partial;
          if (q == p) q = nullptr;
        } else if (p < sc.end) {
          q = step(ri.item, p, e.r);
        } else if (hit_end(p)) {
          return ar_partial;
        }
        if (q == nullptr) {
          st.top--;
          continue;
        }
        note_hi(q);
        r = e.r;
        r.pos = q;
        pc = ri.next;
        if (e.x != SIZE_MAX && --e.x == 0)
          st.top--;
        else
          e.r.pos = q;
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        return ar_match;
      }
      case ek_assert_fail:
        if (e.pc == nullptr) {
          st.top--;
          continue;
        }
        r = e.r;
        pc = e.pc;
        st.top--;
        return ar_match;
      case ek_verb: {
        uint8_t v = e.sub;
        if (v == vk_then) {
          then_mode = true;
          then_frame = e.r.frame;
          st.top--;
          continue;
        }
        int outcome = v == vk_commit ? ar_commit : v == vk_prune ? ar_prune : ar_skip;
        if (v == vk_skip) skip_to = e.r.pos;
        if (v == vk_skip_name) {
          const CU* name = e.pc;
          size_t len = name[-1];
          bool found = false;
          for (size_t i = index; i-- > 0;) {
            const entry<CU>& m = st.base[i];
            if (m.kind != ek_mark_seen || static_cast<size_t>(m.pc[-1]) != len) continue;
            if (std::memcmp(m.pc, name, len * sizeof(CU)) == 0) {
              skip_to = m.r.pos;
              found = true;
              break;
            }
          }
          if (!found) {
            st.top--;
            continue;
          }
        }
        // The verb ends the attempt unless it lies in the assertion of a
        // condition, which it makes fail (as Perl does; a standalone
        // assertion passes the verb on).
        size_t i = index;
        while (i > 0 && !(st.base[i - 1].kind == ek_assert_fail && st.base[i - 1].sub != 0)) {
          i--;
          if (st.base[i].kind == ek_undo) {
            caps[2 * st.base[i].num] = st.base[i].x;
            caps[2 * st.base[i].num + 1] = st.base[i].y;
          }
        }
        if (i == 0) return outcome;
        st.top = i;
        continue;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The main loop.

template <typename CU>
int interpreter<CU>::attempt(const CU* start) {
  attempt_start_ = start;
  first_callout_ = true;
  hit_partial = false;
  lo = start;
  hi = start;
  st.top = 0;
  for (uint32_t i = 0; i < 2 * ncaps; i++) caps[i] = VORLO_UNSET;
  registers<CU> r{start, nullptr, start, -1, 0};
  const CU* pc = code;
  return run_from(pc, r);
}

template <typename CU>
int interpreter<CU>::run_from(const CU* pc, registers<CU>& r) {
  const CU* const end = sc.end;
  int rc;
  for (;;) {
    unsigned op = *pc;
    switch (op) {
      case op_end:
        if (r.pos == r.keep && ((options & VORLO_NOTEMPTY) ||
                                ((options & VORLO_NOTEMPTY_ATSTART) && r.keep == start_offset_ptr)))
          goto fail;
        if ((options & VORLO_ENDANCHORED) && r.pos != end) goto fail;
        match_start = r.keep;
        match_end = r.pos;
        result_mark = r.mark;
        note_hi(r.pos);
        return ar_match;

      case op_start_of_subject:
        if (r.pos != sc.start) goto fail;
        pc++;
        continue;
      case op_start_of_match:
        if (r.pos != start_offset_ptr) goto fail;
        pc++;
        continue;
      case op_keep_out:
        r.keep = r.pos;
        pc++;
        continue;
      case op_not_word_boundary:
      case op_word_boundary: {
        if (r.pos > sc.start) {
          const CU* b = sc.previous(r.pos);
          if (b < lo) lo = b;
        }
        bool before = sc.word_before(r.pos);
        bool after = sc.word_at(r.pos);
        if (r.pos >= end && hit_end(r.pos)) return ar_partial;
        if (r.pos < end) note_hi(sc.next(r.pos));
        if ((before != after) != (op == op_word_boundary)) goto fail;
        pc++;
        continue;
      }
      case op_circumflex:
        if (r.pos != sc.start || (options & VORLO_NOTBOL)) goto fail;
        pc++;
        continue;
      case op_circumflex_multiline:
        if (r.pos == sc.start) {
          if (options & VORLO_NOTBOL) goto fail;
        } else if (r.pos >= end || !sc.newline_before(r.pos)) {
          goto fail;
        }
        pc++;
        continue;
      case op_end_of_subject:
        if (r.pos < end) goto fail;
        if (hit_end(r.pos)) return ar_partial;
        pc++;
        continue;
      case op_dollar:
      case op_end_before_newline:
        if (op == op_dollar && (options & VORLO_NOTEOL)) goto fail;
        if (r.pos < end) {
          int n = sc.newline_at(r.pos);
          if (n == 0 || r.pos + n != end) goto fail;
        } else if (hit_end(r.pos)) {
          return ar_partial;
        }
        pc++;
        continue;
      case op_dollar_multiline:
        if (r.pos < end) {
          if (sc.newline_at(r.pos) == 0) goto fail;
        } else {
          if (options & VORLO_NOTEOL) goto fail;
          if (hit_end(r.pos)) return ar_partial;
        }
        pc++;
        continue;

      case op_chr:
        if (r.pos >= end) {
          if (hit_end(r.pos)) return ar_partial;
          goto fail;
        }
        if (!sc.utf) {
          if (static_cast<uint32_t>(*r.pos) != static_cast<uint32_t>(pc[1])) goto fail;
          r.pos++;
          note_hi(r.pos);
          pc += 2;
          continue;
        }
        [[fallthrough]];
      case op_chr_caseless:
      case op_not_chr:
      case op_not_chr_caseless:
      case op_property:
      case op_not_property:
      case op_cls:
      case op_negated_cls:
      case op_wide_cls:
      case op_not_digit:
      case op_digit:
      case op_not_space:
      case op_space:
      case op_not_word_char:
      case op_word_char:
      case op_any_but_newline:
      case op_any_char:
      case op_any_code_unit:
      case op_any_newline:
      case op_not_hspace:
      case op_hspace:
      case op_not_vspace:
      case op_vspace:
      case op_grapheme_cluster:
      case op_backref:
      case op_backref_caseless:
      case op_named_backref:
      case op_named_backref_caseless: {
        if (op == op_cls || op == op_negated_cls || op == op_wide_cls || op == op_backref ||
            op == op_backref_caseless || op == op_named_backref ||
            op == op_named_backref_caseless) {
          rc = repeat(pc, r);
          if (rc == ar_match) continue;
          if (rc == ar_nomatch) goto fail;
          return rc;
        }
        if (r.pos >= end) {
          if (hit_end(r.pos)) return ar_partial;
          goto fail;
        }
        single_item<CU> it;
        const CU* after;
        decode_single(pc, it, after);
        const CU* q = step(it, r.pos, r);
        if (q == nullptr) goto fail;
        r.pos = q;
        note_hi(q);
        pc = after;
        continue;
      }

      default:
        if (op >= op_chr_star && op <= op_type_poss_upto) {
          rc = repeat(pc, r);
          if (rc == ar_match) continue;
          if (rc == ar_nomatch) goto fail;
          return rc;
        }
        return VORLO_ERROR_INTERNAL;

      case op_rep_star:
      case op_rep_lazy_star:
      case op_rep_plus:
      case op_rep_lazy_plus:
      case op_rep_query:
      case op_rep_lazy_query:
      case op_rep_range:
      case op_rep_lazy_range:
      case op_rep_poss_star:
      case op_rep_poss_plus:
      case op_rep_poss_query:
      case op_rep_poss_range:
        return VORLO_ERROR_INTERNAL;  // consumed with the item before it

      case op_recurse: {
        const CU* target = code + num(pc + 1);
        uint32_t group = is_capture_op(*target) ? num(target + 1 + L) : 0;
        // Calling a group again at the position of its innermost active
        // call could loop for ever.
        for (int32_t g = r.frame; g >= 0; g = st.base[g].r.frame) {
          const entry<CU>& x = st.base[g];
          if (x.kind != ek_recursion || x.y != reinterpret_cast<size_t>(target)) continue;
          if (x.r.pos == r.pos) return VORLO_ERROR_RECURSELOOP;
          break;
        }
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        size_t index = st.top;
        entry<CU>* e = push(ek_recursion, pc + 1 + L, r);
        if (e == nullptr) return stack_error();
        e->num = group;
        e->y = reinterpret_cast<size_t>(target);
        for (uint32_t i = 1; i < ncaps; i++) {
          entry<CU>* s = push(ek_snapshot, nullptr, r);
          if (s == nullptr) return stack_error();
          s->x = caps[2 * i];
          s->y = caps[2 * i + 1];
        }
        r.frame = static_cast<int32_t>(index);
        pc = target;
        continue;
      }

      case op_callout:
      case op_callout_string: {
        rc = do_callout(pc, r);
        if (rc < 0) return rc;
        if (rc > 0) goto fail;
        pc += op == op_callout ? 2 + 2 * L : num(pc + 1 + 2 * L);
        continue;
      }

      case op_alt:
        pc = find_ket(pc);
        continue;

      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_ket_possessive:
        rc = ket(pc, r);
        if (rc == ar_match) continue;
        if (rc == ar_nomatch) goto fail;
        return rc;

      case op_lookbehind_length: {
        uint32_t n = num(pc + 1);
        const CU* p = r.pos;
        if (!sc.utf) {
          if (static_cast<size_t>(p - sc.start) < n) goto fail;
          p -= n;
        } else {
          for (uint32_t i = 0; i < n; i++) {
            if (p <= sc.start) goto fail;
            p = sc.previous_checked(p);
            if (p == nullptr) goto fail;
          }
        }
        if (p < lo) lo = p;
        r.pos = p;
        pc += 1 + L;
        continue;
      }

      case op_assert_ahead:
      case op_assert_ahead_not:
      case op_assert_behind:
      case op_assert_behind_not: {
        bool negative = op == op_assert_ahead_not || op == op_assert_behind_not;
        size_t base = st.top;
        entry<CU>* a = push(ek_assert_fail, negative ? find_ket(pc) + 1 + L : nullptr, r);
        if (a == nullptr) return stack_error();
        rc = enter_bracket(pc, r, base, 0);
        if (rc != ar_match) return rc;
        pc = bracket_body(pc);
        continue;
      }
      case op_assert_ahead_nonatomic:
      case op_assert_behind_nonatomic:
      case op_atomic:
      case op_script_run:
      case op_bra:
      case op_capture:
      case op_bra_maybe_empty:
      case op_capture_maybe_empty:
      case op_bra_possessive:
      case op_capture_possessive:
      case op_bra_possessive_maybe_empty:
      case op_capture_possessive_maybe_empty:
        rc = enter_bracket(pc, r, SIZE_MAX, 0);
        if (rc != ar_match) return rc;
        pc = bracket_body(pc);
        continue;

      case op_conditional:
      case op_conditional_maybe_empty: {
        rc = enter_bracket(pc, r, SIZE_MAX, 0);
        if (rc != ar_match) return rc;
        const CU* alt = pc + num(pc + 1);
        const CU* no = *alt == op_alt ? alt + 1 + L : alt;
        const CU* c = pc + 1 + L;
        while (*c == op_callout || *c == op_callout_string) {
          rc = do_callout(c, r);
          if (rc < 0) return rc;
          if (rc > 0) goto fail;
          c += *c == op_callout ? 2 + 2 * L : num(c + 1 + 2 * L);
        }
        unsigned cop = *c;
        bool yes;
        const CU* yes_pc;
        switch (cop) {
          case op_cond_group:
            yes = group_is_set(num(c + 1));
            yes_pc = c + 1 + I;
            break;
          case op_cond_named_group: {
            yes = false;
            uint32_t first = num(c + 1), count = num(c + 1 + I);
            for (uint32_t k = 0; k < count && !yes; k++)
              yes = group_is_set(name_entry_group<CU>(code_header, first + k));
            yes_pc = c + 1 + 2 * I;
            break;
          }
          case op_cond_recursion: {
            uint32_t n = num(c + 1);
            int32_t rec = innermost_recursion(r.frame);
            yes = rec >= 0 && (n == cond_recursion_any || st.base[rec].num == n);
            yes_pc = c + 1 + I;
            break;
          }
          case op_cond_named_recursion: {
            int32_t rec = innermost_recursion(r.frame);
            yes = false;
            uint32_t first = num(c + 1), count = num(c + 1 + I);
            for (uint32_t k = 0; k < count && !yes && rec >= 0; k++)
              yes = st.base[rec].num == name_entry_group<CU>(code_header, first + k);
            yes_pc = c + 1 + 2 * I;
            break;
          }
          case op_cond_true:
            yes = true;
            yes_pc = c + 1;
            break;
          case op_cond_false:
          case op_define:
            yes = false;
            yes_pc = c + 1;
            break;
          default: {
            if (!is_assert_op(cop)) return VORLO_ERROR_INTERNAL;
            bool negative = cop == op_assert_ahead_not || cop == op_assert_behind_not;
            const CU* after_assert = find_ket(c) + 1 + L;
            if (cop == op_assert_ahead_nonatomic || cop == op_assert_behind_nonatomic) {
              rc = enter_bracket(c, r, SIZE_MAX, 0);
              if (rc != ar_match) return rc;
              pc = bracket_body(c);
              continue;
            }
            size_t base = st.top;
            entry<CU>* a = push(ek_assert_fail, negative ? after_assert : no, r);
            if (a == nullptr) return stack_error();
            a->sub = 1;
            rc = enter_bracket(c, r, base, ff_condition);
            if (rc != ar_match) return rc;
            st.base[r.frame].y = reinterpret_cast<size_t>(no);
            pc = bracket_body(c);
            continue;
          }
        }
        pc = yes ? yes_pc : no;
        continue;
      }

      case op_cond_group:
      case op_cond_named_group:
      case op_cond_recursion:
      case op_cond_named_recursion:
      case op_cond_false:
      case op_cond_true:
      case op_define:
        return VORLO_ERROR_INTERNAL;  // read by the conditional before it

      case op_zero_or_bracket: {
        entry<CU>* e = push(ek_resume, find_ket(pc + 1) + 1 + L, r);
        if (e == nullptr) return stack_error();
        pc++;
        continue;
      }
      case op_zero_or_bracket_lazy: {
        entry<CU>* e = push(ek_resume, pc + 1, r);
        if (e == nullptr) return stack_error();
        pc = find_ket(pc + 1) + 1 + L;
        continue;
      }
      case op_zero_or_bracket_possessive: {
        size_t base = st.top;
        entry<CU>* e = push(ek_resume, find_ket(pc + 1) + 1 + L, r);
        if (e == nullptr) return stack_error();
        pc++;
        rc = enter_bracket(pc, r, base, 0);
        if (rc != ar_match) return rc;
        pc = bracket_body(pc);
        continue;
      }
      case op_skip_zero:
        pc = find_ket(pc + 1) + 1 + L;
        continue;

      case op_mark: {
        r.mark = pc + 2;
        last_seen_mark = r.mark;
        entry<CU>* e = push(ek_mark_seen, pc + 2, r);
        if (e == nullptr) return stack_error();
        pc += 3 + pc[1];
        continue;
      }
      case op_prune:
      case op_prune_arg:
      case op_skip:
      case op_skip_arg:
      case op_then:
      case op_then_arg:
      case op_commit:
      case op_commit_arg: {
        bool arg =
            op == op_prune_arg || op == op_skip_arg || op == op_then_arg || op == op_commit_arg;
        if (arg && op != op_skip_arg) {
          r.mark = pc + 2;
          last_seen_mark = r.mark;
        }
        entry<CU>* e = push(ek_verb, arg ? pc + 2 : nullptr, r);
        if (e == nullptr) return stack_error();
        e->sub = op == op_prune || op == op_prune_arg ? vk_prune
                 : op == op_skip                      ? vk_skip
                 : op == op_skip_arg                  ? vk_skip_name
                 : op == op_then || op == op_then_arg ? vk_then
                                                      : vk_commit;
        pc += arg ? 3 + pc[1] : 1;
        continue;
      }
      case op_fail:
        goto fail;
      case op_accept:
      case op_assert_accept: {
        if (op == op_assert_accept) {
          int32_t g = r.frame;
          while (g >= 0 && !(st.base[g].kind == ek_frame && is_assert_op(*st.base[g].pc)))
            g = st.base[g].r.frame;
          if (g < 0) return VORLO_ERROR_INTERNAL;
          r.frame = g;
          pc = find_ket(st.base[g].pc);
          continue;
        }
        int32_t rec = innermost_recursion(r.frame);
        if (rec >= 0) {
          rc = recursion_return(static_cast<size_t>(rec), pc, r);
          if (rc != ar_match) return rc;
          continue;
        }
        if (r.pos == r.keep && ((options & VORLO_NOTEMPTY) ||
                                ((options & VORLO_NOTEMPTY_ATSTART) && r.keep == start_offset_ptr)))
          goto fail;
        if ((options & VORLO_ENDANCHORED) && r.pos != end) goto fail;
        match_start = r.keep;
        match_end = r.pos;
        result_mark = r.mark;
        note_hi(r.pos);
        return ar_match;
      }
      case op_close_group: {
        uint32_t n = num(pc + 1);
        for (int32_t g = r.frame; g >= 0; g = st.base[g].r.frame) {
          const entry<CU>& x = st.base[g];
          if (x.kind == ek_frame && x.num == n && is_capture_op(*x.pc)) {
            if (!set_capture(n, static_cast<size_t>(x.r.pos - sc.start),
                             static_cast<size_t>(r.pos - sc.start)))
              return stack_error();
            r.last_group = n;
            break;
          }
        }
        pc += 1 + I;
        continue;
      }
    }
  fail:
    rc = backtrack(pc, r);
    if (rc != ar_match) return rc;
  }
}

template class interpreter<uint8_t>;
template class interpreter<uint16_t>;
template class interpreter<uint32_t>;

}  // namespace vorlo::match
