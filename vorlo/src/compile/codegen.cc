// The code generator of codegen.h: one walk of the parsed tree that writes
// the items, then fills in the recursion targets once every group's offset is
// known. Covered by tests/unit/compile_code.cc and the listing script tests.
#include "compile/codegen.h"

#include <algorithm>

#include "compile/analyse.h"
#include "format/compiled_code.h"
#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {

template <class CU>
class generator {
 public:
  generator(const parsed<CU>& t, const CU* pattern, const codegen_input& in, generated<CU>& out,
            const memory* mem)
      : t_(t),
        pat_(pattern),
        in_(in),
        out_(out),
        c_(out.code),
        open_caps_(mem),
        fixups_(mem),
        cap_offset_(mem),
        order_(mem) {}

  parse_error run();

 private:

  struct fixup {
    size_t at;
    uint32_t group;
  };

  bool fail(cerr e, size_t off) {
    if (err_.code == cerr::none) {
      err_.code = e;
      err_.offset = off;
    }
    return false;
  }
  bool put(uint32_t u) {
    if (c_.size() >= max_units_) return fail(cerr::pattern_too_large, 0);
    if (!c_.push(static_cast<CU>(u))) return fail(cerr::heap_failed, 0);
    return true;
  }
  bool put_num(uint32_t v) {
    if (v > max_number<CU>) return fail(cerr::pattern_too_large, 0);
    if constexpr (sizeof(CU) == 1) return put(v >> 8) && put(v & 0xff);
    return put(v);
  }
  void patch_num(size_t at, uint32_t v) {
    if (v > max_number<CU>) {
      fail(cerr::pattern_too_large, 0);
      return;
    }
    put_number(c_.data() + at, v);
  }
  bool put_char(uint32_t c);

  bool build_names();
  bool name_slot(uint32_t name_at, uint32_t name_len, uint32_t* first, uint32_t* count) const;
  int compare_name(uint32_t entry, uint32_t name_at, uint32_t name_len) const;

  bool chain(int32_t first, int32_t follow, bool at_end);
  bool item(int32_t idx, int32_t next, bool at_end);
  bool group(const node& g, uint16_t op, uint16_t ket, int32_t follow, bool at_end);
  bool synthetic_bra(int32_t idx, uint16_t op, uint16_t ket);
  bool bracket(int32_t idx, uint16_t op, uint16_t ket, int32_t follow = -1, bool at_end = false);
  bool repeat(int32_t idx, int32_t next, bool at_end);
  bool repeat_group(int32_t inner, uint32_t min, uint32_t max, rep_kind k);
  bool repeat_single(const node& x, uint32_t min, uint32_t max, rep_kind k);
  bool single_operand(const node& x);
  bool single_run_body(const node& g);
  bool cls(const node& x);
  bool backref(const node& x);
  bool callout(const node& x, int32_t next);
  bool accept();

  const parsed<CU>& t_;
  const CU* pat_;
  const codegen_input& in_;
  generated<CU>& out_;
  buffer<CU>& c_;
  buffer<uint32_t> open_caps_;  // open capture numbers; 0 marks an assertion's start
  buffer<fixup> fixups_;
  buffer<uint32_t> cap_offset_;
  buffer<uint32_t> order_;  // name indexes in name-table order
  int assert_depth_ = 0;
  bool in_lookbehind_ = false;
  int observers_ = -1;  // 1 when the pattern refers back to groups or has callouts; -1 unknown
  // Links hold 16 bits in 8- and 16-bit code; 32-bit code is bounded to keep
  // a compiled pattern's memory reasonable (16 MiB).
  size_t max_units_ = sizeof(CU) == 4 ? (1u << 22) : 0xfff0;
  parse_error err_;
};

template <class CU>
bool generator<CU>::put_char(uint32_t c) {
  if (!in_.utf) return put(c);
  if constexpr (sizeof(CU) == 1) {
    if (c < 0x80) return put(c);
    if (c < 0x800) return put(0xc0 | (c >> 6)) && put(0x80 | (c & 0x3f));
    if (c < 0x10000)
      return put(0xe0 | (c >> 12)) && put(0x80 | ((c >> 6) & 0x3f)) && put(0x80 | (c & 0x3f));
    return put(0xf0 | (c >> 18)) && put(0x80 | ((c >> 12) & 0x3f)) &&
           put(0x80 | ((c >> 6) & 0x3f)) && put(0x80 | (c & 0x3f));
  } else if constexpr (sizeof(CU) == 2) {
    if (c < 0x10000) return put(c);
    c -= 0x10000;
    return put(0xd800 + (c >> 10)) && put(0xdc00 + (c & 0x3ff));
  } else {
    return put(c);
  }
}

// The name table: names sorted by their code units (a prefix first), equal
// names by group number.
template <class CU>
bool generator<CU>::build_names() {
  size_t n = t_.names.size();
  if (n == 0) return true;
  if (!order_.resize(n)) return fail(cerr::heap_failed, 0);
  for (size_t i = 0; i < n; i++) order_[i] = static_cast<uint32_t>(i);
  auto less = [&](uint32_t a, uint32_t b) {
    const group_name& x = t_.names[a];
    const group_name& y = t_.names[b];
    size_t m = x.length < y.length ? x.length : y.length;
    for (size_t k = 0; k < m; k++) {
      CU cx = pat_[x.offset + k], cy = pat_[y.offset + k];
      if (cx != cy) return cx < cy;
    }
    if (x.length != y.length) return x.length < y.length;
    return x.number < y.number;
  };
  std::sort(order_.data(), order_.data() + n, less);
  size_t longest = 0;
  for (size_t i = 0; i < n; i++)
    if (t_.names[i].length > longest) longest = t_.names[i].length;
  uint32_t units = static_cast<uint32_t>(name_number_units<CU> + longest + 1);
  out_.entries = static_cast<uint32_t>(n);
  out_.entry_units = units;
  if (!out_.names.resize(n * units)) return fail(cerr::heap_failed, 0);
  for (size_t i = 0; i < n; i++) {
    const group_name& g = t_.names[order_[i]];
    CU* e = out_.names.data() + i * units;
    put_number(e, g.number);
    for (size_t k = 0; k < g.length; k++) e[name_number_units<CU> + k] = pat_[g.offset + k];
  }
  return true;
}

// First name-table entry with this name and how many entries have it.
template <class CU>
int generator<CU>::compare_name(uint32_t entry, uint32_t name_at, uint32_t name_len) const {
  const group_name& g = t_.names[order_[entry]];
  size_t m = g.length < name_len ? g.length : name_len;
  for (size_t k = 0; k < m; k++) {
    CU a = pat_[g.offset + k], b = pat_[name_at + k];
    if (a != b) return a < b ? -1 : 1;
  }
  return g.length == name_len ? 0 : g.length < name_len ? -1 : 1;
}

// First name-table entry with this name and how many entries have it: a
// binary search for the first, then a walk over the equal ones.
template <class CU>
bool generator<CU>::name_slot(uint32_t name_at, uint32_t name_len, uint32_t* first,
                              uint32_t* count) const {
  uint32_t lo = 0, hi = out_.entries;
  while (lo < hi) {
    uint32_t mid = (lo + hi) / 2;
    if (compare_name(mid, name_at, name_len) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  *first = lo;
  *count = 0;
  while (lo + *count < out_.entries && compare_name(lo + *count, name_at, name_len) == 0)
    (*count)++;
  return *count > 0;
}

template <class CU>
parse_error generator<CU>::run() {
  if (!build_names()) return err_;
  if (!cap_offset_.resize(t_.facts.capture_count + 1)) {
    fail(cerr::heap_failed, 0);
    return err_;
  }
  for (size_t i = 0; i < cap_offset_.size(); i++) cap_offset_[i] = 0xffffffffu;
  if (!bracket(t_.root, op_bra, op_ket, -1, true)) return err_;
  if (!put(op_end)) return err_;
  for (size_t i = 0; i < fixups_.size(); i++) {
    uint32_t g = fixups_[i].group;
    uint32_t off = g == 0 ? 0 : cap_offset_[g];
    if (off == 0xffffffffu) {
      fail(cerr::internal, 0);
      return err_;
    }
    patch_num(fixups_[i].at, off);
  }
  return err_;
}

// A bracket around the alternatives of group node `idx`.
template <class CU>
bool generator<CU>::bracket(int32_t idx, uint16_t op, uint16_t ket, int32_t follow, bool at_end) {
  return group(t_.nodes[idx], op, ket, follow, at_end);
}

template <class CU>
bool generator<CU>::group(const node& g, uint16_t op, uint16_t ket, int32_t follow, bool at_end) {
  size_t start = c_.size();
  bool capture = op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
                 op == op_capture_possessive_maybe_empty;
  bool behind = g.op == op_assert_behind || g.op == op_assert_behind_not ||
                g.op == op_assert_behind_nonatomic;
  bool assertion = g.op >= op_assert_ahead && g.op <= op_assert_behind_nonatomic;
  if (!put(op) || !put_num(0)) return false;
  if (capture) {
    if (!put_num(g.a)) return false;
    if (cap_offset_[g.a] == 0xffffffffu) cap_offset_[g.a] = static_cast<uint32_t>(start);
    if (!open_caps_.push(g.a)) return fail(cerr::heap_failed, 0);
  }
  if (assertion) {
    assert_depth_++;
    if (!open_caps_.push(0)) return fail(cerr::heap_failed, 0);
  }
  bool saved_behind = in_lookbehind_;
  if (behind) in_lookbehind_ = true;
  size_t link_at = start;  // the item whose link points to the next alternative
  // What follows the end of each alternative, for auto-possession: for a
  // group matched once, what follows the group; an atomic group or an
  // assertion is never re-entered, so its alternatives end like the
  // pattern does; after anything else nothing is known. A subroutine call
  // can continue anywhere, so groups pass nothing on in patterns with one.
  bool atomic = op == op_atomic || (assertion && g.op != op_assert_ahead_nonatomic &&
                                    g.op != op_assert_behind_nonatomic);
  bool passes_on = (op == op_bra || op == op_capture || op == op_conditional) &&
                   (!t_.facts.has_recursion || &g == &t_.nodes[t_.root]);
  int32_t inner_follow = passes_on ? follow : -1;
  bool inner_at_end = atomic || (passes_on && at_end);
  for (int32_t alt = g.child; alt >= 0; alt = t_.nodes[alt].next) {
    if (alt != g.child) {
      size_t here = c_.size();
      patch_num(link_at + 1, static_cast<uint32_t>(here - link_at));
      link_at = here;
      if (!put(op_alt) || !put_num(0)) return false;
    }
    if (behind) {
      uint32_t len;
      size_t where = g.start;
      cerr e = fixed_length(t_, t_.nodes[alt].child, in_.utf, &len, &where);
      if (e != cerr::none) return fail(e, where);
      if (len > out_.max_lookbehind) out_.max_lookbehind = len;
      if (!put(op_lookbehind_length) || !put_num(len)) return false;
    }
    if (!chain(t_.nodes[alt].child, inner_follow, inner_at_end)) return false;
  }
  size_t ket_at = c_.size();
  patch_num(link_at + 1, static_cast<uint32_t>(ket_at - link_at));
  if (!put(ket) || !put_num(static_cast<uint32_t>(ket_at - start))) return false;
  in_lookbehind_ = saved_behind;
  if (capture) open_caps_.truncate(open_caps_.size() - 1);
  if (assertion) {
    assert_depth_--;
    open_caps_.truncate(open_caps_.size() - 1);
  }
  return err_.code == cerr::none;
}

// A Bra around one item that cannot be repeated by itself (a recursion).
template <class CU>
bool generator<CU>::synthetic_bra(int32_t idx, uint16_t op, uint16_t ket) {
  size_t start = c_.size();
  if (!put(op) || !put_num(0)) return false;
  if (!item(idx, -1, false)) return false;
  size_t ket_at = c_.size();
  patch_num(start + 1, static_cast<uint32_t>(ket_at - start));
  return put(ket) && put_num(static_cast<uint32_t>(ket_at - start));
}

template <class CU>
bool generator<CU>::chain(int32_t first, int32_t follow, bool at_end) {
  for (int32_t i = first; i >= 0; i = t_.nodes[i].next) {
    int32_t next = t_.nodes[i].next;
    if (!item(i, next >= 0 ? next : follow, next < 0 && at_end)) return false;
  }
  return true;
}

template <class CU>
bool generator<CU>::item(int32_t idx, int32_t next, bool at_end) {
  const node& x = t_.nodes[idx];
  switch (x.kind) {
    case nk::alt:
      return fail(cerr::internal, x.start);
    case nk::group: {
      uint16_t ket = op_ket;
      return bracket(idx, x.op, ket, next, at_end);
    }
    case nk::lit:
      return put((x.flags & nf_caseless) ? op_chr_caseless : op_chr) && put_char(x.a);
    case nk::single:
      if (!put(x.op)) return false;
      if (x.op == op_not_chr || x.op == op_not_chr_caseless) return put_char(x.a);
      return true;
    case nk::prop:
      return put(x.op) && put(x.a) && put(x.b);
    case nk::cls:
      return cls(x);
    case nk::repeat:
      return repeat(idx, next, at_end);
    case nk::backref:
      return backref(x);
    case nk::recurse: {
      if (!put(op_recurse)) return false;
      if (!fixups_.push(fixup{c_.size(), x.a})) return fail(cerr::heap_failed, 0);
      return put_num(0);
    }
    case nk::callout:
    case nk::callout_str:
      return callout(x, x.next);
    case nk::verb: {
      if (!put(x.op) || !put(x.b)) return false;
      for (uint32_t k = 0; k < x.b; k++)
        if (!put(t_.strings[x.a + k])) return false;
      return put(0);
    }
    case nk::cond_ref: {
      if (x.flags & nf_named) {
        uint32_t first = 0, count = 0;
        name_slot(x.b, x.c, &first, &count);
        if (count > 1) return put(op_cond_named_group) && put_num(first) && put_num(count);
      }
      // A condition on a group that does not exist is always false.
      if (x.a > t_.facts.capture_count) return put(op_cond_false);
      return put(op_cond_group) && put_num(x.a);
    }
    case nk::cond_rec: {
      if (x.flags & nf_any_recursion) return put(op_cond_recursion) && put_num(cond_recursion_any);
      if (x.flags & nf_named) {
        uint32_t first = 0, count = 0;
        name_slot(x.b, x.c, &first, &count);
        if (count > 1) return put(op_cond_named_recursion) && put_num(first) && put_num(count);
      }
      return put(op_cond_recursion) && put_num(x.a);
    }
    case nk::cond_bool:
      return put(x.op);
    case nk::accept:
      return accept();
  }
  return true;
}

template <class CU>
bool generator<CU>::accept() {
  // Close the captures opened since the innermost assertion (or all of them).
  for (size_t i = open_caps_.size(); i > 0; i--) {
    uint32_t n = open_caps_[i - 1];
    if (n == 0) break;
    if (!put(op_close_group) || !put_num(n)) return false;
  }
  return put(assert_depth_ ? op_assert_accept : op_accept);
}

template <class CU>
bool generator<CU>::backref(const node& x) {
  bool caseless = (x.flags & nf_caseless) != 0;
  if (x.flags & nf_named) {
    uint32_t first = 0, count = 0;
    name_slot(x.b, x.c, &first, &count);
    if (count > 1)
      return put(caseless ? op_named_backref_caseless : op_named_backref) && put_num(first) &&
             put_num(count);
  }
  return put(caseless ? op_backref_caseless : op_backref) && put_num(x.a);
}

template <class CU>
bool generator<CU>::callout(const node& x, int32_t next) {
  // An explicit callout describes the item after it, not the automatic
  // callout that the item carries.
  while (next >= 0 && t_.nodes[next].kind == nk::callout && (t_.nodes[next].flags & nf_auto))
    next = t_.nodes[next].next;
  size_t offset = x.end, length = 0;
  if (next >= 0) {
    offset = t_.nodes[next].start;
    length = t_.nodes[next].end - t_.nodes[next].start;
  }
  if (x.flags & nf_auto) offset = x.start;
  if (x.flags & nf_auto && next >= 0) offset = t_.nodes[next].start;
  if (x.kind == nk::callout)
    return put(op_callout) && put_num(static_cast<uint32_t>(offset)) &&
           put_num(static_cast<uint32_t>(length)) && put(x.a);
  uint32_t total = 1 + 4 * link_size<CU> + 1 + x.b + 1;
  if (!put(op_callout_string) || !put_num(static_cast<uint32_t>(offset)) ||
      !put_num(static_cast<uint32_t>(length)) || !put_num(total) ||
      !put_num(static_cast<uint32_t>(x.extra)) || !put(x.c))
    return false;
  for (uint32_t k = 0; k < x.b; k++)
    if (!put(t_.strings[x.a + k])) return false;
  return put(0);
}

template <class CU>
bool generator<CU>::cls(const node& x) {
  const class_set& s = t_.classes[x.a];
  bool wide_mode = in_.utf || sizeof(CU) > 1;
  if (s.n_items == 0) {
    bool high = s.negated != s.high_members;
    if (!put(high && wide_mode ? op_negated_cls
                               : (s.negated && !wide_mode ? op_negated_cls : op_cls)))
      return false;
    for (int i = 0; i < 32; i += static_cast<int>(sizeof(CU))) {
      uint32_t v = 0;
      for (size_t b = 0; b < sizeof(CU); b++) {
        uint8_t byte = s.negated ? static_cast<uint8_t>(~s.map[i + b]) : s.map[i + b];
        v |= static_cast<uint32_t>(byte) << (8 * b);
      }
      if (!put(v)) return false;
    }
    return true;
  }
  size_t start = c_.size();
  bool any_map = false;
  for (int i = 0; i < 32; i++)
    if (s.map[i]) any_map = true;
  uint8_t flags = 0;
  if (s.negated) flags |= class_flag_negated | class_flag_map_as_written;
  if (any_map) flags |= class_flag_map;
  if (!put(op_wide_cls) || !put_num(0) || !put(flags)) return false;
  if (any_map) {
    for (int i = 0; i < 32; i += static_cast<int>(sizeof(CU))) {
      uint32_t v = 0;
      for (size_t b = 0; b < sizeof(CU); b++) v |= static_cast<uint32_t>(s.map[i + b]) << (8 * b);
      if (!put(v)) return false;
    }
  }
  for (uint32_t k = 0; k < s.n_items; k++) {
    const class_item& it = t_.class_items[s.first_item + k];
    if (!put(it.kind)) return false;
    if (it.kind == class_entry_char) {
      if (!put_char(it.x)) return false;
    } else if (it.kind == class_entry_range) {
      if (!put_char(it.x) || !put_char(it.y)) return false;
    } else {
      if (!put(it.x) || !put(it.y)) return false;
    }
  }
  if (s.high_members) {
    uint32_t top = in_.utf ? 0x10ffff : sizeof(CU) == 2 ? 0xffff : 0xffffffffu;
    if (!put(class_entry_range) || !put_char(256) || !put_char(top)) return false;
  }
  if (!put(class_entry_end)) return false;
  patch_num(start + 1, static_cast<uint32_t>(c_.size() - start));
  return err_.code == cerr::none;
}

// ---------------------------------------------------------------------------
// Repeats.

template <class CU>
bool generator<CU>::repeat(int32_t idx, int32_t next, bool at_end) {
  const node& r = t_.nodes[idx];
  const node& x = t_.nodes[r.child];
  uint32_t min = r.a, max = r.b;
  rep_kind k = static_cast<rep_kind>(r.op);
  bool zero_width =
      x.kind == nk::verb || x.kind == nk::accept ||
      (x.kind == nk::single && x.op != op_not_chr && x.op != op_not_chr_caseless &&
       !(x.op >= op_not_digit && x.op <= op_grapheme_cluster)) ||
      (x.kind == nk::group && x.op >= op_assert_ahead && x.op <= op_assert_behind_nonatomic);
  if (zero_width) {
    // A zero-width item (an assertion, an anchor, \K, a verb) repeated:
    // once is as good as any number of times; an optional one is a bracket
    // that may be skipped, since taking it can still matter (a verb or \K
    // acts when passed). A group that is never used stays in the code behind
    // Skip zero, since a subroutine call may still reach it.
    if (max == 0)
      return x.kind == nk::group ? put(op_skip_zero) && bracket(r.child, x.op, op_ket) : true;
    if (min > 0) return item(r.child, -1, false);
    if (!put(k == rep_kind::lazy ? op_zero_or_bracket_lazy : op_zero_or_bracket)) return false;
    return x.kind == nk::group ? bracket(r.child, x.op, op_ket)
                               : synthetic_bra(r.child, op_bra, op_ket);
  }
  if (x.kind == nk::group && k == rep_kind::greedy && max == no_limit && min <= 1 &&
      single_run_body(x)) {
    // (C+)+ is compiled as (C+), (C+)* as (C+)?.
    if (min == 1) return bracket(r.child, x.op, op_ket, next, at_end);
    max = 1;
  }
  if (x.kind == nk::group || x.kind == nk::recurse) return repeat_group(r.child, min, max, k);
  if (k == rep_kind::greedy && in_.auto_possess && max != min &&
      can_possessify(t_, x, next, at_end, in_)) {
    k = rep_kind::possessive;
    if (next < 0) out_.end_possessed = true;
  } else if (k == rep_kind::possessive && next < 0) {
    out_.end_written_possessive = true;
  }
  return repeat_single(x, min, max, k);
}

// A greedy unbounded repeat of a plain or capturing group whose only item is
// a greedy unbounded repeat of one character item, (C+)+ or (?:C+)*: every
// split of a run of C into iterations ends where the single run can end, and
// backtracking reaches each end first with one iteration (a later iteration
// only reaches ends already tried), so the group taken at most once gives
// the same match and captures without the exponential number of splits. The
// repeated visits are only observable through a later look at the group's
// capture or through callouts, so patterns with back references, recursion,
// group conditions or callouts keep the loop.
template <class CU>
bool generator<CU>::single_run_body(const node& g) {
  if (g.op != op_bra && g.op != op_capture) return false;
  if (g.child < 0 || t_.nodes[g.child].next >= 0) return false;
  int32_t only = t_.nodes[g.child].child;
  if (only < 0 || t_.nodes[only].next >= 0) return false;
  const node& r = t_.nodes[only];
  if (r.kind != nk::repeat || static_cast<rep_kind>(r.op) != rep_kind::greedy || r.a != 1 ||
      r.b != no_limit)
    return false;
  const node& c = t_.nodes[r.child];
  bool one_char = c.kind == nk::lit || c.kind == nk::prop || c.kind == nk::cls ||
                  (c.kind == nk::single &&
                   (c.op == op_not_chr || c.op == op_not_chr_caseless ||
                    (c.op >= op_not_digit && c.op <= op_vspace && c.op != op_any_newline)));
  if (!one_char) return false;
  if (observers_ < 0) {
    observers_ = 0;
    for (size_t i = 0; i < t_.nodes.size(); i++) {
      nk kind = t_.nodes[i].kind;
      if (kind == nk::backref || kind == nk::recurse || kind == nk::callout ||
          kind == nk::callout_str || kind == nk::cond_ref || kind == nk::cond_rec)
        observers_ = 1;
    }
  }
  return observers_ == 0;
}

// Operand of a character or type repeat: the character, or the type (with
// its property).
template <class CU>
bool generator<CU>::single_operand(const node& x) {
  if (x.kind == nk::lit || x.kind == nk::single) {
    if (x.kind == nk::lit || x.op == op_not_chr || x.op == op_not_chr_caseless)
      return put_char(x.a);
    return put(x.op);
  }
  if (x.kind == nk::prop) return put(x.op) && put(x.a) && put(x.b);
  return fail(cerr::internal, x.start);
}

template <class CU>
bool generator<CU>::repeat_single(const node& x, uint32_t min, uint32_t max, rep_kind k) {
  if (max == 0) return true;
  if (x.kind == nk::cls || x.kind == nk::backref) {
    if (!item(static_cast<int32_t>(&x - &t_.nodes[0]), -1, false)) return false;
    if (min == 1 && max == 1) return true;
    static const uint16_t star[] = {op_rep_star, op_rep_lazy_star, op_rep_poss_star};
    static const uint16_t plus[] = {op_rep_plus, op_rep_lazy_plus, op_rep_poss_plus};
    static const uint16_t query[] = {op_rep_query, op_rep_lazy_query, op_rep_poss_query};
    static const uint16_t range[] = {op_rep_range, op_rep_lazy_range, op_rep_poss_range};
    int ki = static_cast<int>(k);
    if (min == 0 && max == no_limit) return put(star[ki]);
    if (min == 1 && max == no_limit) return put(plus[ki]);
    if (min == 0 && max == 1) return put(query[ki]);
    if (min == max) return put(op_rep_range) && put_num(min) && put_num(max);
    return put(range[ki]) && put_num(min) && put_num(max == no_limit ? 0 : max);
  }
  uint16_t base;
  if (x.kind == nk::lit)
    base = (x.flags & nf_caseless) ? op_chri_star : op_chr_star;
  else if (x.kind == nk::single && x.op == op_not_chr)
    base = op_notchr_star;
  else if (x.kind == nk::single && x.op == op_not_chr_caseless)
    base = op_notchri_star;
  else
    base = op_type_star;
  auto one = [&]() { return item(static_cast<int32_t>(&x - &t_.nodes[0]), -1, false); };
  auto counted = [&](unsigned off, uint32_t count) {
    return put(base + off) && put_num(count) && single_operand(x);
  };
  auto plain = [&](unsigned off) { return put(base + off) && single_operand(x); };
  static const unsigned star[] = {rep_off_star, rep_off_lazy_star, rep_off_poss_star};
  static const unsigned plus[] = {rep_off_plus, rep_off_lazy_plus, rep_off_poss_plus};
  static const unsigned query[] = {rep_off_query, rep_off_lazy_query, rep_off_poss_query};
  static const unsigned upto[] = {rep_off_upto, rep_off_lazy_upto, rep_off_poss_upto};
  int ki = static_cast<int>(k);
  if (min == max) return min == 1 ? one() : counted(rep_off_exact, min);
  if (min == 0) {
    if (max == 1) return plain(query[ki]);
    if (max == no_limit) return plain(star[ki]);
    return counted(upto[ki], max);
  }
  if (min == 1 && max == no_limit) return plain(plus[ki]);
  if (!(min == 1 ? one() : counted(rep_off_exact, min))) return false;
  if (max == no_limit) return plain(star[ki]);
  if (max - min == 1) return plain(query[ki]);
  return counted(upto[ki], max - min);
}

// A repeated group (or recursion): copies for the minimum, then the optional
// part.
template <class CU>
bool generator<CU>::repeat_group(int32_t inner, uint32_t min, uint32_t max, rep_kind k) {
  const node& g = t_.nodes[inner];
  // An atomic group or a condition is repeated inside a Bra of its own, so
  // that only Bra, CBra and script runs ever carry a repeating Ket.
  bool is_group = g.kind == nk::group && g.op != op_atomic && g.op != op_conditional;
  uint16_t op = is_group ? g.op : static_cast<uint16_t>(op_bra);
  auto emit = [&](uint16_t bop, uint16_t ket) {
    return is_group ? bracket(inner, bop, ket) : synthetic_bra(inner, bop, ket);
  };
  if (max == 0) return put(op_skip_zero) && emit(op, op_ket);
  if (min == 1 && max == 1 && k != rep_kind::possessive) return emit(op, op_ket);
  bool can_possess_bracket = op == op_bra || op == op_capture;
  if (k == rep_kind::possessive && !(max == no_limit && min <= 1 && can_possess_bracket)) {
    // A possessive repeat of another kind is an atomic group around the
    // greedy repeat; that includes G{2,}+, whose copies for the minimum
    // must not be backtracked into either.
    size_t start = c_.size();
    if (!put(op_atomic) || !put_num(0)) return false;
    if (!repeat_group(inner, min, max, rep_kind::greedy)) return false;
    size_t ket_at = c_.size();
    patch_num(start + 1, static_cast<uint32_t>(ket_at - start));
    return put(op_ket) && put_num(static_cast<uint32_t>(ket_at - start));
  }
  bool empty = g.kind != nk::group || can_be_empty(t_, inner, false);
  uint16_t zero = k == rep_kind::lazy         ? op_zero_or_bracket_lazy
                  : k == rep_kind::possessive ? op_zero_or_bracket_possessive
                                              : op_zero_or_bracket;
  if (max == no_limit) {
    for (uint32_t i = 1; i < min; i++)
      if (!emit(op, op_ket)) return false;
    uint16_t loop_op = op;
    if (k == rep_kind::possessive)
      loop_op = op == op_capture ? op_capture_possessive : op_bra_possessive;
    if (empty) {
      switch (loop_op) {
        case op_bra:
          loop_op = op_bra_maybe_empty;
          break;
        case op_bra_possessive:
          loop_op = op_bra_possessive_maybe_empty;
          break;
        case op_capture:
          loop_op = op_capture_maybe_empty;
          break;
        case op_capture_possessive:
          loop_op = op_capture_possessive_maybe_empty;
          break;
        case op_conditional:
          loop_op = op_conditional_maybe_empty;
          break;
      }
    }
    uint16_t ket = k == rep_kind::lazy         ? op_ket_lazy
                   : k == rep_kind::possessive ? op_ket_possessive
                                               : op_ket_greedy;
    if (min == 0 && !put(zero)) return false;
    return emit(loop_op, ket);
  }
  for (uint32_t i = 0; i < min; i++)
    if (!emit(op, op_ket)) return false;
  // Optional copies nest, so that copy n+1 is tried only after copy n:
  // Brazero Bra G Brazero Bra G ... Brazero G Ket ... Ket.
  uint32_t optional = max - min;
  // The nesting is bounded by the repeat count (at most 65534); the Bra
  // starts are kept in the code itself, found again through their links.
  uint32_t opened = 0;
  size_t last_start = 0;
  for (uint32_t i = 0; i < optional; i++) {
    if (!put(zero)) return false;
    if (i + 1 < optional) {
      size_t s = c_.size();
      // The link field temporarily holds the distance back to the
      // previous open Bra, so the chain can be closed afterwards.
      if (!put(op_bra) || !put_num(opened ? static_cast<uint32_t>(s - last_start) : 0))
        return false;
      last_start = s;
      opened++;
    }
    if (!emit(op, op_ket)) return false;
  }
  while (opened > 0) {
    uint32_t back = get_number(c_.data() + last_start + 1);
    size_t ket_at = c_.size();
    patch_num(last_start + 1, static_cast<uint32_t>(ket_at - last_start));
    if (!put(op_ket) || !put_num(static_cast<uint32_t>(ket_at - last_start))) return false;
    last_start -= back;
    opened--;
  }
  return err_.code == cerr::none;
}

}  // namespace

template <class CU>
parse_error generate_code(const parsed<CU>& t, const CU* pattern, const codegen_input& in,
                          generated<CU>& out) {
  generator<CU> g(t, pattern, in, out, in.mem);
  return g.run();
}

template parse_error generate_code<uint8_t>(const parsed<uint8_t>&, const uint8_t*,
                                            const codegen_input&, generated<uint8_t>&);
template parse_error generate_code<uint16_t>(const parsed<uint16_t>&, const uint16_t*,
                                             const codegen_input&, generated<uint16_t>&);
template parse_error generate_code<uint32_t>(const parsed<uint32_t>&, const uint32_t*,
                                             const codegen_input&, generated<uint32_t>&);

}  // namespace vorlo::compile
