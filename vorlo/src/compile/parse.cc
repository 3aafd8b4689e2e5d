// Parser implementation. The pattern is read left to right once. Open groups
// sit on `stack_` (never on the C++ stack); each frame knows its group node,
// the alternative being filled and that alternative's last item, which is
// what a following quantifier applies to. Escapes, classes and the "(?" and
// "(*" forms have their own member functions; each returns false after
// recording the error.
#include "compile/parse.h"

#include <cstring>

#include "compile/chars.h"
#include "compile/options.h"
#include "compile/parse_internal.h"
#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

template <class CU>
parse_error parse_pattern(const parse_input<CU>& in, parsed<CU>& out) {
  parser<CU> p(in, out);
  return p.run();
}

template <class CU>
parser<CU>::parser(const parse_input<CU>& in, parsed<CU>& out)
    : in_(in), out_(out), p_(in.pattern), n_(in.length), stack_(in.mem), name_table_(in.mem) {}

// ---------------------------------------------------------------------------
// Low-level reading.

template <class CU>
uint32_t parser<CU>::char_at(size_t at, size_t* len) const {
  uint32_t c = p_[at];
  *len = 1;
  if (!utf_) return c;
  if constexpr (sizeof(CU) == 1) {
    // The pattern was validated unless the caller vouched for it; decoding
    // still never reads past the end.
    if (c < 0xc0) return c;
    unsigned extra = c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    if (at + extra >= n_) return c;
    uint32_t v = c & (0x3f >> extra);
    for (unsigned i = 1; i <= extra; i++) v = (v << 6) | (p_[at + i] & 0x3f);
    *len = extra + 1;
    return v;
  } else if constexpr (sizeof(CU) == 2) {
    if (c >= 0xd800 && c < 0xdc00 && at + 1 < n_ && (p_[at + 1] & 0xfc00) == 0xdc00) {
      *len = 2;
      return 0x10000 + ((c - 0xd800) << 10) + (p_[at + 1] - 0xdc00);
    }
    return c;
  } else {
    return c;
  }
}

template <class CU>
uint32_t parser<CU>::next_char() {
  size_t len;
  uint32_t c = char_at(pos_, &len);
  pos_ += len;
  return c;
}

template <class CU>
bool parser<CU>::fail(cerr e, size_t offset) {
  if (err_.code == cerr::none && err_.utf_code == 0) {
    err_.code = e;
    err_.offset = offset > n_ ? n_ : offset;
  }
  return false;
}

template <class CU>
bool parser<CU>::match_ascii(size_t at, const char* s) const {
  size_t k = std::strlen(s);
  if (at + k > n_) return false;
  for (size_t i = 0; i < k; i++)
    if (p_[at + i] != static_cast<unsigned char>(s[i])) return false;
  return true;
}

template <class CU>
bool parser<CU>::is_newline_at(size_t at, size_t* len) const {
  if (at >= n_) return false;
  uint32_t c = p_[at];
  *len = 1;
  switch (out_.facts.newline) {
    case 1:
      return c == '\r';
    case 2:
      return c == '\n';
    case 3:
      if (c == '\r' && at + 1 < n_ && p_[at + 1] == '\n') {
        *len = 2;
        return true;
      }
      return false;
    case 6:
      return c == 0;
    case 4:
      if (c == 0x0b || c == 0x0c || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
      [[fallthrough]];
    case 5:
      if (c == '\r' && at + 1 < n_ && p_[at + 1] == '\n') {
        *len = 2;
        return true;
      }
      return c == '\r' || c == '\n';
  }
  return false;
}

// Skips white space and #-comments in extended mode.
// White space (in extended mode) and complete (?#...) comments, as Perl
// allows them between an item and a quantifier or its mark.
// Stores the class set s and appends a class node for it; the node's index,
// or -1 after an error.
template <class CU>
int32_t parser<CU>::add_class_node(const class_set& s, size_t start) {
  if (!out_.classes.push(s)) {
    fail(cerr::heap_failed, pos_);
    return -1;
  }
  int32_t k = new_node(nk::cls, start);
  if (k < 0) return -1;
  out_.nodes[k].a = static_cast<uint32_t>(out_.classes.size() - 1);
  append(k, true);
  return k;
}

template <class CU>
void parser<CU>::skip_blanks_and_comments() {
  while (true) {
    skip_extended();
    if (!match_ascii(pos_, "(?#")) break;
    size_t j = pos_ + 3;
    while (j < n_ && p_[j] != ')') j++;
    if (j >= n_) break;
    pos_ = j + 1;
  }
}

template <class CU>
void parser<CU>::skip_extended() {
  if (!(opts_ & opt::extended)) return;
  while (pos_ < n_) {
    size_t len;
    uint32_t c = char_at(pos_, &len);
    // Perl's pattern white space: the ASCII spaces, NEL, the two direction
    // marks and the line and paragraph separators.
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c || c == 0x85 ||
        c == 0x200e || c == 0x200f || c == 0x2028 || c == 0x2029) {
      pos_ += len;
      continue;
    }
    if (c == '#') {
      pos_++;
      while (pos_ < n_ && !is_newline_at(pos_, &len)) pos_++;
      if (pos_ < n_) pos_ += len;
      continue;
    }
    break;
  }
}

// ---------------------------------------------------------------------------
// Nodes.

template <class CU>
int32_t parser<CU>::new_node(nk kind, size_t start) {
  node x{};
  x.kind = kind;
  x.start = start;
  x.end = pos_;
  if (out_.nodes.size() >= 0x7fffffff || !out_.nodes.push(x)) {
    fail(cerr::heap_failed, pos_);
    return -1;
  }
  return static_cast<int32_t>(out_.nodes.size() - 1);
}

// Appends item `idx` to the current alternative and makes it the one a
// quantifier would apply to.
template <class CU>
void parser<CU>::append(int32_t idx, bool quantifiable) {
  frame& f = stack_.back();
  if (f.last < 0)
    out_.nodes[f.alt].child = idx;
  else
    out_.nodes[f.last].next = idx;
  f.last = idx;
  f.quantifiable = quantifiable;
  f.quantified = false;
}

template <class CU>
bool parser<CU>::auto_callout(size_t start) {
  if (!(opts_ & opt::auto_callout)) return true;
  int32_t k = new_node(nk::callout, start);
  if (k < 0) return false;
  out_.nodes[k].a = 255;
  out_.nodes[k].flags = nf_auto;
  append(k, false);
  return true;
}

template <class CU>
bool parser<CU>::add_single(uint16_t op, size_t start, bool quantifiable) {
  if (!auto_callout(start)) return false;
  int32_t k = new_node(nk::single, start);
  if (k < 0) return false;
  out_.nodes[k].op = op;
  append(k, quantifiable);
  return true;
}

template <class CU>
bool parser<CU>::add_literal(uint32_t c, size_t start) {
  if (c == '\r' || c == '\n') out_.facts.has_cr_or_lf = true;
  if (!auto_callout(start)) return false;
  if ((opts_ & opt::caseless) && unicode_case()) {
    uint32_t set = unicode_caseless_set(c);
    if (set != 0) {
      int32_t k = new_node(nk::prop, start);
      if (k < 0) return false;
      out_.nodes[k].op = op_property;
      out_.nodes[k].a = prop_caseless_set;
      out_.nodes[k].b = set;
      append(k, true);
      return true;
    }
  }
  if ((opts_ & opt::caseless) && other_case(c) != matcher_other_case(c)) {
    class_set s{};
    s.first_item = static_cast<uint32_t>(out_.class_items.size());
    if (!class_add_range(s, c, c)) return false;
    return add_class_node(s, start) >= 0;
  }
  int32_t k = new_node(nk::lit, start);
  if (k < 0) return false;
  out_.nodes[k].a = c;
  if ((opts_ & opt::caseless) && other_case(c) != c) out_.nodes[k].flags |= nf_caseless;
  append(k, true);
  return true;
}

template <class CU>
uint32_t parser<CU>::other_case(uint32_t c) const {
  if (unicode_case()) return unicode_other_case(c);
  if (c < 256) return in_.tables[tab_flip + c];
  return c;
}

template <class CU>
uint32_t parser<CU>::matcher_other_case(uint32_t c) const {
  if (utf_ || ucp_) return unicode_other_case(c);
  if (c < 256) return in_.tables[tab_flip + c];
  return c;
}

// ---------------------------------------------------------------------------
// Groups.

template <class CU>
bool parser<CU>::open_group(uint16_t op, uint32_t number, size_t start, uint8_t assert_kind) {
  if (!auto_callout(start)) return false;
  // The nesting depth of the group being opened; the group that
  // match_word and match_line wrap around the pattern is depth 0.
  size_t depth = stack_.size() + 1 - base_depth();
  if (depth > 0) {
    if (depth > in_.parens_nest_limit || stack_.size() > max_nesting)
      return fail(cerr::nest_too_deep, pos_);
    if (in_.guard && in_.guard(static_cast<uint32_t>(depth), in_.guard_data) != 0)
      return fail(cerr::stack_guard, pos_);
  }
  int32_t g = new_node(nk::group, start);
  if (g < 0) return false;
  out_.nodes[g].op = op;
  out_.nodes[g].a = number;
  append(g, true);
  int32_t alt = new_node(nk::alt, pos_);
  if (alt < 0) return false;
  out_.nodes[g].child = alt;
  frame f{};
  f.group = g;
  f.alt = alt;
  f.last = -1;
  f.saved_options = opts_;
  f.start = start;
  f.assert_kind = assert_kind;
  f.first_capture = next_capture_;
  if (assert_kind) lookaround_depth_++;
  if (!stack_.push(f)) return fail(cerr::heap_failed, pos_);
  return true;
}

template <class CU>
bool parser<CU>::new_alternative() {
  frame& f = stack_.back();
  node& g = out_.nodes[f.group];
  f.alternatives++;
  if (g.op == op_conditional) {
    if (f.is_define) return fail(cerr::define_too_many_branches, pos_);
    if (f.alternatives > 2) return fail(cerr::too_many_condition_branches, pos_);
  }
  if (f.branch_reset) {
    if (next_capture_ > f.branch_max) f.branch_max = next_capture_;
    next_capture_ = f.first_capture;
  }
  int32_t alt = new_node(nk::alt, pos_);
  if (alt < 0) return false;
  out_.nodes[f.alt].next = alt;
  f.alt = alt;
  f.last = -1;
  f.quantifiable = false;
  // An option change inside a group lasts to the group's end, across '|'.
  return true;
}

template <class CU>
bool parser<CU>::close_group() {
  frame f = stack_.back();
  stack_.truncate(stack_.size() - 1);
  if (f.branch_reset && f.branch_max > next_capture_) next_capture_ = f.branch_max;
  if (f.assert_kind) lookaround_depth_--;
  opts_ = f.saved_options;
  node& g = out_.nodes[f.group];
  g.end = pos_;
  if (g.op == op_conditional && f.cond_needs_assertion)
    return fail(cerr::condition_assertion_expected, pos_);
  frame& up = stack_.back();
  up.last = f.group;
  up.quantifiable = true;
  up.quantified = false;
  if (up.is_wrapper) return close_group();
  return true;
}

// ---------------------------------------------------------------------------
// Quantifiers.

// Reads {n}, {n,}, {n,m} or {,m} at pos_ (which is at '{'); Perl allows
// blanks inside the braces. Returns false with no error when the text is not
// a quantifier (the brace is then a literal).
template <class CU>
bool parser<CU>::read_braces(size_t at, uint32_t* min, uint32_t* max, size_t* after) {
  size_t i = at + 1;
  auto blanks = [&] {
    while (i < n_ && (p_[i] == ' ' || p_[i] == '\t')) i++;
  };
  auto number = [&](uint32_t* v, bool* any) -> bool {
    *any = false;
    uint64_t x = 0;
    while (i < n_ && p_[i] >= '0' && p_[i] <= '9') {
      x = x * 10 + (p_[i] - '0');
      if (x > 0xffffffffu) x = 0xffffffffu;
      i++;
      *any = true;
    }
    *v = static_cast<uint32_t>(x);
    return true;
  };
  bool have_min, have_max;
  uint32_t lo, hi;
  blanks();
  number(&lo, &have_min);
  blanks();
  if (i < n_ && p_[i] == '}') {
    if (!have_min) return false;
    *min = *max = lo;
    *after = i + 1;
    return true;
  }
  if (i >= n_ || p_[i] != ',') return false;
  i++;
  blanks();
  number(&hi, &have_max);
  blanks();
  if (i >= n_ || p_[i] != '}') return false;
  if (!have_min && !have_max) return false;
  *min = have_min ? lo : 0;
  *max = have_max ? hi : no_limit;
  *after = i + 1;
  return true;
}

template <class CU>
bool parser<CU>::quantify(uint32_t min, uint32_t max, size_t qstart) {
  frame& f = stack_.back();
  if (f.last < 0 || !f.quantifiable || f.quantified) return fail(cerr::quantifier_invalid, qstart);
  if (min > max_repeat || (max != no_limit && max > max_repeat))
    return fail(cerr::quantifier_too_big, pos_);
  if (max < min) return fail(cerr::quantifier_out_of_order, pos_);
  // Perl refuses \K repeated without limit (it matches the empty string
  // again and again); a bounded repeat is allowed.
  const node& last_item = out_.nodes[f.last];
  if (last_item.kind == nk::single && last_item.op == op_keep_out && max == no_limit)
    return fail(cerr::quantifier_invalid, qstart);
  rep_kind k = rep_kind::greedy;
  // White space (in extended mode) and (?#...) comments may stand between a
  // quantifier and its lazy or possessive mark, as Perl reads them.
  size_t save = pos_;
  skip_blanks_and_comments();
  if (pos_ >= n_ || (p_[pos_] != '+' && p_[pos_] != '?')) pos_ = save;
  if (pos_ < n_ && p_[pos_] == '+') {
    k = rep_kind::possessive;
    pos_++;
  } else if (pos_ < n_ && p_[pos_] == '?') {
    k = rep_kind::lazy;
    pos_++;
  }
  if ((opts_ & opt::ungreedy) && k != rep_kind::possessive)
    k = k == rep_kind::lazy ? rep_kind::greedy : rep_kind::lazy;
  int32_t copy = new_node(nk::single, 0);
  if (copy < 0) return false;
  int32_t last = stack_.back().last;
  node inner = out_.nodes[last];
  out_.nodes[copy] = inner;
  node& r = out_.nodes[last];
  r = node{};
  r.kind = nk::repeat;
  r.a = min;
  r.b = max;
  r.op = static_cast<uint16_t>(k);
  r.child = copy;
  r.start = inner.start;
  r.end = pos_;
  if (inner.kind == nk::group && inner.op == op_capture && inner.a < out_.cap_nodes.size() &&
      out_.cap_nodes[inner.a] == last)
    out_.cap_nodes[inner.a] = copy;
  stack_.back().quantified = true;
  return true;
}

// ---------------------------------------------------------------------------
// The main loop.

template <class CU>
parse_error parser<CU>::run() {
  parse_facts& facts = out_.facts;
  opts_ = in_.options;
  facts.newline = in_.newline;
  facts.bsr = in_.bsr;
  out_.facts.overall_options = opts_;
  if (!out_.cap_nodes.push(-1)) {
    fail(cerr::heap_failed, 0);
    return err_;
  }

  if (!(opts_ & opt::literal) && !start_settings()) return err_;
  out_.facts.overall_options = opts_;
  if ((opts_ & opt::utf) && (in_.options & opt::never_utf))
    if (fail(cerr::utf_disabled, pos_), true) return err_;
  if ((opts_ & opt::ucp) && (in_.options & opt::never_ucp))
    if (fail(cerr::ucp_disabled, pos_), true) return err_;
  utf_ = (opts_ & (opt::utf | opt::match_invalid_utf)) != 0;
  ucp_ = (opts_ & opt::ucp) != 0;
  // The pattern is checked even when the caller vouches for it
  // (no_utf_check): compiled code must hold only whole characters, or every
  // reader of it would have to guard against broken ones.
  if (utf_) {
    size_t bad = 0;
    int rc = validate_utf(p_, n_, &bad);
    if (rc != 0) {
      err_.utf_code = rc;
      err_.offset = bad;
      return err_;
    }
  }

  // The root: a Bra holding the pattern's alternatives. match_word and
  // match_line wrap the pattern in a non-capturing group between \b...\b or
  // ^...$.
  int32_t root = new_node(nk::group, 0);
  int32_t ralt = new_node(nk::alt, 0);
  if (root < 0 || ralt < 0) return err_;
  out_.root = root;
  out_.nodes[root].op = op_bra;
  out_.nodes[root].child = ralt;
  frame rf{};
  rf.group = root;
  rf.alt = ralt;
  rf.last = -1;
  rf.saved_options = opts_;
  if (!stack_.push(rf)) {
    fail(cerr::heap_failed, 0);
    return err_;
  }
  bool wrap_word = (in_.extra_options & opt::x_match_word) != 0;
  bool wrap_line = (in_.extra_options & opt::x_match_line) != 0;
  if (wrap_line || wrap_word) {
    uint16_t op = wrap_line ? ((opts_ & opt::multiline) ? op_circumflex_multiline : op_circumflex)
                            : op_word_boundary;
    if (!add_single(op, 0, false)) return err_;
    uint32_t saved = opts_;
    opts_ &= ~opt::auto_callout;
    if (!open_group(op_bra, 0, 0, 0)) return err_;
    opts_ = saved;
  }

  if (opts_ & opt::literal) {
    while (pos_ < n_) {
      size_t s = pos_;
      uint32_t c = next_char();
      if (!add_literal(c, s)) return err_;
      out_.nodes[stack_.back().last].end = pos_;
    }
  } else {
    while (true) {
      if (!in_quote_) skip_extended();
      if (pos_ >= n_) break;
      if (!item()) return err_;
    }
  }

  size_t wanted = (wrap_line || wrap_word) ? 2 : 1;
  if (stack_.size() > wanted) {
    fail(cerr::missing_closing_parenthesis, n_);
    return err_;
  }
  if (wrap_line || wrap_word) {
    if (!close_group()) return err_;
    uint16_t op =
        wrap_line ? ((opts_ & opt::multiline) ? op_dollar_multiline : op_dollar) : op_word_boundary;
    uint32_t saved = opts_;
    opts_ &= ~opt::auto_callout;
    if (!add_single(op, n_, false)) return err_;
    opts_ = saved;
  }
  // The automatic callout at the end of the pattern.
  if ((opts_ & opt::auto_callout) && !auto_callout(n_)) return err_;
  out_.nodes[root].end = n_;
  facts.capture_count = next_capture_ - 1;
  if (!resolve()) return err_;
  return err_;
}

// One item, construct or quantifier at pos_.
template <class CU>
bool parser<CU>::item() {
  size_t start = pos_;
  uint32_t c = p_[pos_];

  if (in_quote_) {
    if (c == '\\' && pos_ + 1 < n_ && p_[pos_ + 1] == 'E') {
      in_quote_ = false;
      pos_ += 2;
      return true;
    }
    c = next_char();
    if (!add_literal(c, start)) return false;
    out_.nodes[stack_.back().last].end = pos_;
    return true;
  }

  switch (c) {
    case '(':
      return paren();
    case ')': {
      if (stack_.size() <= base_depth()) return fail(cerr::unmatched_closing_parenthesis, pos_);
      pos_++;
      return close_group();
    }
    case '|':
      pos_++;
      return new_alternative();
    case '[':
      return char_class();
    case '^':
      pos_++;
      return add_single((opts_ & opt::multiline) ? op_circumflex_multiline : op_circumflex, start,
                        true);
    case '$':
      pos_++;
      return add_single((opts_ & opt::multiline)        ? op_dollar_multiline
                        : (opts_ & opt::dollar_endonly) ? op_end_of_subject
                                                        : op_dollar,
                        start, true);
    case '.':
      pos_++;
      return add_single((opts_ & opt::dotall) ? op_any_char : op_any_but_newline, start, true);
    case '*':
    case '+':
    case '?': {
      pos_++;
      uint32_t min = c == '+' ? 1 : 0, max = c == '?' ? 1 : no_limit;
      return quantify(min, max, start);
    }
    case '{': {
      uint32_t min, max;
      size_t after;
      // As in Perl, a brace quantifier with nothing before it to repeat (at
      // the start of a group or alternative, or after an option setting) is
      // a literal brace.
      const frame& f = stack_.back();
      bool repeatable = f.last >= 0 && f.quantifiable;
      if (read_braces(pos_, &min, &max, &after) && (repeatable || f.quantified)) {
        pos_ = after;
        return quantify(min, max, start);
      }
      pos_++;
      if (!add_literal('{', start)) return false;
      return true;
    }
    case '\\':
      return escape_item();
    default: {
      c = next_char();
      if (!add_literal(c, start)) return false;
      out_.nodes[stack_.back().last].end = pos_;
      return true;
    }
  }
}

// Number of frames that are not the user's: the root, and the wrapper group
// of match_word / match_line.
template <class CU>
size_t parser<CU>::base_depth() const {
  return (in_.extra_options & (opt::x_match_word | opt::x_match_line)) ? 2 : 1;
}

// ---------------------------------------------------------------------------
// Start-of-pattern settings: (*UTF), (*LIMIT_MATCH=n), (*CRLF) ...

template <class CU>
bool parser<CU>::start_settings() {
  struct setting {
    const char* name;
    int kind;  // 0 option bit, 1 newline, 2 bsr, 3 limit, 4 flag
    uint32_t value;
  };
  static const setting settings[] = {
      {"UTF)", 0, opt::utf},
      {"UCP)", 0, opt::ucp},
      {"NO_AUTO_POSSESS)", 0, opt::no_auto_possess},
      {"NO_START_OPT)", 0, opt::no_start_optimize},
      {"NO_DOTSTAR_ANCHOR)", 0, opt::no_dotstar_anchor},
      {"NO_JIT)", 4, 0},
      {"NOTEMPTY)", 4, 1},
      {"NOTEMPTY_ATSTART)", 4, 2},
      {"CR)", 1, 1},
      {"LF)", 1, 2},
      {"CRLF)", 1, 3},
      {"ANY)", 1, 4},
      {"ANYCRLF)", 1, 5},
      {"NUL)", 1, 6},
      {"BSR_UNICODE)", 2, 1},
      {"BSR_ANYCRLF)", 2, 2},
      {"LIMIT_HEAP=", 3, 0},
      {"LIMIT_MATCH=", 3, 1},
      {"LIMIT_DEPTH=", 3, 2},
      {"LIMIT_RECURSION=", 3, 2},
  };
  while (pos_ + 2 < n_ && p_[pos_] == '(' && p_[pos_ + 1] == '*') {
    const setting* found = nullptr;
    for (const setting& s : settings)
      if (match_ascii(pos_ + 2, s.name)) {
        found = &s;
        break;
      }
    if (!found) break;
    pos_ += 2 + std::strlen(found->name);
    switch (found->kind) {
      case 0:
        opts_ |= found->value;
        break;
      case 1:
        out_.facts.newline = found->value;
        out_.facts.newline_set = true;
        break;
      case 2:
        out_.facts.bsr = found->value;
        out_.facts.bsr_set = true;
        break;
      case 3: {
        uint64_t v = 0;
        bool any = false;
        while (pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '9') {
          v = v * 10 + (p_[pos_] - '0');
          if (v > 0xfffffffeu) return fail(cerr::start_item_number_too_big, pos_);
          pos_++;
          any = true;
        }
        if (!any || pos_ >= n_ || p_[pos_] != ')') return fail(cerr::start_item_syntax, pos_);
        pos_++;
        uint32_t x = static_cast<uint32_t>(v);
        // A limit in the pattern can only lower the one the caller sets;
        // the smallest given wins when one is repeated.
        uint32_t* slot = found->value == 0   ? &out_.facts.limit_heap
                         : found->value == 1 ? &out_.facts.limit_match
                                             : &out_.facts.limit_depth;
        if (*slot == 0xffffffffu || x < *slot) *slot = x;
        break;
      }
      case 4:
        if (found->value == 0) out_.facts.no_jit = true;
        if (found->value == 1) out_.facts.notempty = true;
        if (found->value == 2) out_.facts.notempty_atstart = true;
        break;
    }
  }
  return true;
}

template class parser<uint8_t>;
template class parser<uint16_t>;
template class parser<uint32_t>;
template parse_error parse_pattern<uint8_t>(const parse_input<uint8_t>&, parsed<uint8_t>&);
template parse_error parse_pattern<uint16_t>(const parse_input<uint16_t>&, parsed<uint16_t>&);
template parse_error parse_pattern<uint32_t>(const parse_input<uint32_t>&, parsed<uint32_t>&);

}  // namespace vorlo::compile
