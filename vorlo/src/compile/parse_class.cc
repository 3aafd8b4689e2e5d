// Character classes: [...] with ranges, escapes, POSIX names, negation and
// caseless partners; and the two word-boundary forms [[:<:]] and [[:>:]].
//
// Members below 256 go into the class's bitmap; members above it, and
// properties, become class items. A class that turns out to hold one
// character (or one character and its case partner) becomes a literal or a
// negated literal, so that [a] and a compile alike.
#include <cstring>

#include "compile/chars.h"
#include "compile/options.h"
#include "compile/parse_internal.h"
#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {
// The map is 32 bytes, one bit for each value from 0 to 255, so c must be below 256. For 'a' (97)
// the byte is 97 >> 3 = 12 and the bit is 97 & 7 = 1.
void set_bit(uint8_t* map, uint32_t c) {
  map[c >> 3] |= static_cast<uint8_t>(1u << (c & 7));
}
bool get_bit(const uint8_t* map, uint32_t c) {
  return (map[c >> 3] >> (c & 7)) & 1;
}

// Horizontal and vertical white space above 255, as ranges.
struct range {
  // Both ends are inclusive.
  uint32_t lo, hi;
};
// Keep the ranges ascending and disjoint: class_add_type builds the negated set from the gaps
// between neighbours.
constexpr range hspace_high[] = {{0x1680, 0x1680}, {0x180e, 0x180e}, {0x2000, 0x200a},
                                 {0x202f, 0x202f}, {0x205f, 0x205f}, {0x3000, 0x3000}};
constexpr range vspace_high[] = {{0x2028, 0x2029}};
}  // namespace

// Items of all classes share one array. A class owns the run of n_items entries that begins at
// s.first_item, so nothing else may push items while a class is being read.
template <class CU>
bool parser<CU>::class_add_item(class_set& s, uint8_t kind, uint32_t x, uint32_t y) {
  if (!out_.class_items.push(class_item{kind, x, y})) return fail(cerr::heap_failed, pos_);
  s.n_items++;
  return true;
}

// Adds lo..hi without case partners.
template <class CU>
bool parser<CU>::class_add_one(class_set& s, uint32_t lo, uint32_t hi) {
  uint32_t top = max_code_point();
  // A range wholly above the mode's limit adds nothing and is no error. This lets class_add_type
  // offer ranges such as 0x2000 to 0x200a even when characters end at 0xff.
  if (lo > top) return true;
  if (hi > top) hi = top;
  // The test against 256 also ends the loop when hi is 0xffffffff, where c <= hi alone would hold
  // for every value.
  for (uint32_t c = lo; c <= hi && c < 256; c++) set_bit(s.map, c);
  if (hi >= 256) {
    // A range across the border is split: 0xf0 to 0x120 sets bits 0xf0 to 0xff and makes the item
    // 0x100 to 0x120. If one character is left above the border it is stored as class_entry_char,
    // the kind that char_class looks for when it reduces a class to a literal.
    uint32_t a = lo < 256 ? 256 : lo;
    return class_add_item(s, a == hi ? class_entry_char : class_entry_range, a, hi);
  }
  return true;
}

// Adds lo..hi and, in caseless mode, the case partners of its members.
template <class CU>
bool parser<CU>::class_add_range(class_set& s, uint32_t lo, uint32_t hi) {
  if (lo == '\r' || lo == '\n' || hi == '\r' || hi == '\n' || (lo < '\n' && hi > '\r'))
    out_.facts.has_cr_or_lf = true;
  if (!class_add_one(s, lo, hi)) return false;
  if (!(opts_ & opt::caseless)) return true;
  // No code point above U+1E943 (the last Adlam letter, Unicode 14) has a
  // case partner; without UTF or UCP only those below 256 have, through the
  // character tables.
  uint32_t top = unicode_case() ? 0x1e943 : 255;
  // The clamp bounds the loop below, which would otherwise step through up to four billion values.
  // When lo lies above the limit the loop does not run at all.
  if (hi > top) hi = top;
  for (uint32_t c = lo; c <= hi; c++) {
    if (unicode_case()) {
      // A nonzero result is an index into caseless_sets, where a negative entry ends the list of
      // characters that match each other. The list is used in place of other_case, which gives
      // just one partner.
      uint32_t set = unicode_caseless_set(c);
      if (set) {
        for (uint32_t i = set; caseless_sets[i] >= 0; i++) {
          uint32_t m = static_cast<uint32_t>(caseless_sets[i]);
          // Members inside lo..hi are in the class already. The others go through class_add_one,
          // not class_add_range, so partners are not expanded again.
          if ((m < lo || m > hi) && !class_add_one(s, m, m)) return false;
        }
        continue;
      }
    }
    uint32_t o = other_case(c);
    // For [a-c] this adds A, B and C one by one. For [A-z] it adds no partner of an ASCII letter,
    // since both cases lie inside the range.
    if (o != c && (o < lo || o > hi) && !class_add_one(s, o, o)) return false;
  }
  return true;
}

template <class CU>
void parser<CU>::class_add_bits(class_set& s, size_t cbit, bool negated) {
  // cbit is the byte offset of a 32-byte bitmap within the class tables.
  const uint8_t* bits = in_.tables + tab_classes + cbit;
  // The bits are merged into the map, so earlier members stay: a class with both \d and \D ends up
  // with all 256 bits set.
  for (int i = 0; i < 32; i++) s.map[i] |= negated ? static_cast<uint8_t>(~bits[i]) : bits[i];
  // The tables stop at 255, yet a negated type also holds the characters above that. The flag
  // records them, and it keeps char_class from reducing the class to a single character.
  if (negated) s.high_members = true;
}

// \d \s \w \h \v and their negations inside a class.
template <class CU>
bool parser<CU>::class_add_type(class_set& s, uint16_t op) {
  uint8_t t;
  uint16_t v;
  bool positive;
  // With Unicode types in force the escape becomes a property item and the bitmap is left alone.
  // The sign comes back in positive, so a negated escape can use the same property with the
  // opposite item kind.
  if (ucp_types() && ucp_class_property(op, &t, &v, &positive)) {
    out_.facts.uses_properties = true;
    return class_add_item(s, positive ? class_entry_property : class_entry_not_property, t, v);
  }
  switch (op) {
    case op_digit:
      class_add_bits(s, cbit_digit, false);
      return true;
    case op_not_digit:
      class_add_bits(s, cbit_digit, true);
      return true;
    case op_space:
      class_add_bits(s, cbit_space, false);
      return true;
    case op_not_space:
      class_add_bits(s, cbit_space, true);
      return true;
    case op_word_char:
      class_add_bits(s, cbit_word, false);
      return true;
    case op_not_word_char:
      class_add_bits(s, cbit_word, true);
      return true;
    case op_hspace:
    case op_not_hspace:
    case op_vspace:
    case op_not_vspace: {
      bool h = op == op_hspace || op == op_not_hspace;
      bool neg = op == op_not_hspace || op == op_not_vspace;
      // The low part is built in a map of its own because the negated forms need its complement.
      // Complementing s.map would flip members added earlier.
      uint8_t low[32] = {};
      if (h) {
        set_bit(low, 0x09);
        set_bit(low, 0x20);
        set_bit(low, 0xa0);
      } else {
        for (uint32_t c = 0x0a; c <= 0x0d; c++) set_bit(low, c);
        set_bit(low, 0x85);
      }
      for (int i = 0; i < 32; i++) s.map[i] |= neg ? static_cast<uint8_t>(~low[i]) : low[i];
      const range* r = h ? hspace_high : vspace_high;
      // The 1 is the length of vspace_high and must change with that table.
      size_t nr = h ? sizeof(hspace_high) / sizeof(range) : 1;
      if (!neg) {
        for (size_t i = 0; i < nr; i++)
          if (!class_add_one(s, r[i].lo, r[i].hi)) return false;
        return true;
      }
      // The negated forms add the gaps between the ranges. For \V these are 0x100 to 0x2027 and
      // then everything from 0x202a; from is the first value not yet dealt with.
      uint32_t from = 256;
      for (size_t i = 0; i < nr; i++) {
        if (r[i].lo > from && !class_add_one(s, from, r[i].lo - 1)) return false;
        from = r[i].hi + 1;
      }
      // The upper end is deliberately beyond any limit, as class_add_one cuts it down to the
      // highest code point of the mode.
      return class_add_one(s, from, 0xffffffffu);
    }
  }
  return fail(cerr::escape_invalid_in_class, pos_);
}

template <class CU>
bool parser<CU>::class_add_posix(class_set& s, size_t name_at, size_t name_len, bool negated,
                                 size_t err_at) {
  // The position in this list is the value of which. The props table, the tests for special names
  // and the switch below all depend on the order, so a new name has to be entered in each of them.
  static const char* const names[] = {"alpha", "lower", "upper", "alnum", "ascii",
                                      "blank", "cntrl", "digit", "graph", "print",
                                      "punct", "space", "word",  "xdigit"};
  int which = -1;
  // The length is compared as well because match_ascii tests only that the text starts with the
  // name; without it "wordy" would pass as "word".
  for (int i = 0; i < 14; i++)
    if (std::strlen(names[i]) == name_len && match_ascii(name_at, names[i])) which = i;
  if (which < 0) return fail(cerr::unknown_posix_class, err_at);
  // In caseless mode [:lower:] and [:upper:] both stand for the characters
  // that have case.
  bool cased = (opts_ & opt::caseless) && (which == 1 || which == 2);
  // Index 0 makes the table path below take upper and lower together. With Unicode types the Cased
  // property is tried first.
  if (cased) which = 0;
  if (ucp_types()) {
    if (cased) {
      uint8_t t;
      uint16_t v;
      if (unicode_property("Cased", 5, &t, &v)) {
        out_.facts.uses_properties = true;
        return class_add_item(s, negated ? class_entry_not_property : class_entry_property, t, v);
      }
    }
    // Perl's Unicode meanings: [:alpha:] is Alphabetic (letters, letter
    // numbers, some marks), [:lower:] and [:upper:] are the Lowercase and
    // Uppercase properties, [:xdigit:] takes in the fullwidth hex digits.
    static const char* const props[] = {"Alphabetic", "Lowercase", "Uppercase", "Xan",      nullptr,
                                        nullptr,      "Cc",        "Nd",        nullptr,    nullptr,
                                        nullptr,      "Xps",       "Xwd",       "Hex_Digit"};
    // These three have property types of their own and no name to look up, which is why their
    // entries in props are null.
    uint8_t special = which == 8    ? prop_posix_graph
                      : which == 9  ? prop_posix_print
                      : which == 10 ? prop_posix_punct
                                    : 0;
    uint8_t kind = negated ? class_entry_not_property : class_entry_property;
    if (special) {
      out_.facts.uses_properties = true;
      return class_add_item(s, kind, special, 0);
    }
    // The null entry for "ascii" sends it on to the bitmap code, so [:ascii:] means 0 to 127 with
    // Unicode types too.
    if (props[which]) {
      uint8_t t;
      uint16_t v;
      if (unicode_property(props[which], std::strlen(props[which]), &t, &v)) {
        out_.facts.uses_properties = true;
        return class_add_item(s, kind, t, v);
      }
    }
    // "blank" has no property name either; with Unicode types it means the same as \h, and negated
    // the same as \H.
    if (which == 5) return class_add_type(s, negated ? op_not_hspace : op_hspace);
  }
  // The name's set is gathered here first, so that a negated name complements its own members and
  // not those already in s.map.
  uint8_t bits[32] = {};
  const uint8_t* cb = in_.tables + tab_classes;
  auto orbits = [&](size_t off) {
    for (int i = 0; i < 32; i++) bits[i] |= cb[off + i];
  };
  switch (which) {
    case 0:
      orbits(cbit_upper);
      orbits(cbit_lower);
      break;
    case 1:
      orbits(cbit_lower);
      break;
    case 2:
      orbits(cbit_upper);
      break;
    case 3:
      orbits(cbit_upper);
      orbits(cbit_lower);
      orbits(cbit_digit);
      break;
    case 4:
      // Sixteen bytes of eight bits cover 0 to 127.
      for (int i = 0; i < 16; i++) bits[i] = 0xff;
      break;
    case 5:
      set_bit(bits, '\t');
      set_bit(bits, ' ');
      break;
    case 6:
      orbits(cbit_cntrl);
      break;
    case 7:
      orbits(cbit_digit);
      break;
    case 8:
      orbits(cbit_graph);
      break;
    case 9:
      orbits(cbit_print);
      break;
    case 10:
      orbits(cbit_punct);
      break;
    case 11:
      orbits(cbit_space);
      break;
    case 12:
      orbits(cbit_word);
      break;
    case 13:
      orbits(cbit_xdigit);
      break;
  }
  for (int i = 0; i < 32; i++) s.map[i] |= negated ? static_cast<uint8_t>(~bits[i]) : bits[i];
  if (negated) s.high_members = true;
  return true;
}

// Makes the class node for a bare \w or \W, with no brackets in the pattern. The members come from
// the character tables and no items are added, so the class's run of items is empty.
template <class CU>
bool parser<CU>::ascii_word_class(bool negated, size_t start) {
  if (!auto_callout(start)) return false;
  class_set s{};
  s.first_item = static_cast<uint32_t>(out_.class_items.size());
  class_add_bits(s, cbit_word, negated);
  int32_t k = add_class_node(s, start);
  if (k < 0) return false;
  out_.nodes[k].end = pos_;
  return true;
}

// \w by the rules of the current (?u) or (?a) scope.
template <class CU>
bool parser<CU>::scoped_word_char(size_t start) {
  uint8_t t;
  uint16_t v;
  bool positive;
  // Three cases: a scope with Unicode types tests the property; a scope without them in a ucp
  // pattern needs the class of ASCII word characters; and where neither applies the plain op will
  // do.
  if (ucp_types() && ucp_class_property(op_word_char, &t, &v, &positive)) {
    int32_t k = new_node(nk::prop, start);
    if (k < 0) return false;
    out_.nodes[k].op = op_property;
    out_.nodes[k].a = t;
    out_.nodes[k].b = v;
    append(k, true);
    out_.facts.uses_properties = true;
    return true;
  }
  if (ucp_) return ascii_word_class(false, start);
  return add_single(op_word_char, start, true);
}

// \b and \B in a (?u) or (?a) scope whose rules are not the pattern's. The
// matcher tests boundaries by the pattern's mode, so the boundary is spelled
// out with lookaround on the scope's \w: \b is (?:(?<=\w)(?!\w)|(?<!\w)(?=\w))
// and \B is (?:(?<=\w)(?=\w)|(?<!\w)(?!\w)).
template <class CU>
bool parser<CU>::scoped_word_boundary(bool negated, size_t start) {
  if (!open_group(op_bra, 0, start, 0)) return false;
  // Cleared after the outer group is opened, so that the pieces of the expansion, which do not
  // stand in the pattern text, get no callouts of their own.
  opts_ &= ~opt::auto_callout;
  for (int alt = 0; alt < 2; alt++) {
    if (alt == 1 && !new_alternative()) return false;
    // The first branch has a word character before the position and the second has none. For \b
    // the side after must differ from the side before, and for \B it must be equal.
    bool before = alt == 0;
    bool after = negated ? before : !before;
    // The last argument of open_group is 2 for a lookbehind, 1 for a lookahead and 0 for the plain
    // group around them.
    if (!open_group(before ? op_assert_behind : op_assert_behind_not, 0, start, 2) ||
        !scoped_word_char(start) || !close_group())
      return false;
    if (!open_group(after ? op_assert_ahead : op_assert_ahead_not, 0, start, 1) ||
        !scoped_word_char(start) || !close_group())
      return false;
  }
  return close_group();
}

// [[:<:]] is \b(?=\w) and [[:>:]] is \b(?<=\w).
template <class CU>
bool parser<CU>::word_boundary_class() {
  size_t start = pos_;
  // char_class has already matched all seven units, so this read is within the pattern. The '<' or
  // '>' is at offset 3.
  bool end = p_[pos_ + 3] == '>';
  pos_ += 7;
  if (!add_single(op_word_boundary, start, false)) return false;
  // Saved after the \b has been added, so only the lookaround that completes it goes without
  // callouts.
  uint32_t saved = opts_;
  opts_ &= ~opt::auto_callout;
  if (!open_group(end ? op_assert_behind : op_assert_ahead, 0, start, end ? 2 : 1)) return false;
  if (!add_single(op_word_char, start, false)) return false;
  bool ok = close_group();
  opts_ = saved;
  // A quantifier after the closing brackets would take hold of the lookaround alone and not of the
  // \b before it, so none is allowed.
  stack_.back().quantifiable = false;
  return ok;
}

template <class CU>
bool parser<CU>::char_class() {
  size_t start = pos_;
  // This has to come first. As an ordinary class, [[:<:]] would end at its first ']' and leave the
  // second as a literal.
  if (match_ascii(pos_, "[[:<:]]") || match_ascii(pos_, "[[:>:]]")) return word_boundary_class();
  pos_++;
  class_set s{};
  s.first_item = static_cast<uint32_t>(out_.class_items.size());
  bool more = (opts_ & opt::extended_more) != 0;
  // With extended_more, blanks may stand before the ^ and the first member.
  auto blanks = [&] {
    if (more)
      while (pos_ < n_ && (p_[pos_] == ' ' || p_[pos_] == '\t')) pos_++;
  };
  blanks();
  if (pos_ < n_ && p_[pos_] == '^') {
    s.negated = true;
    pos_++;
    blanks();
  }
  // Stays true across skipped blanks, \Q and \E, because those continue before it is cleared. A
  // ']' after them is therefore still a member.
  bool first = true;
  bool quoted = false;
  // A literal ']' first is a member, unless empty classes are allowed.
  if (pos_ < n_ && p_[pos_] == ']' && (opts_ & opt::allow_empty_class)) {
    pos_++;
    first = false;
    // The class is still empty here. It has no single character to reduce to, so it ends up as a
    // class node.
    goto done;
  }
  while (true) {
    if (pos_ >= n_) return fail(cerr::missing_square_bracket, n_);
    uint32_t c = p_[pos_];
    if (quoted) {
      // Inside \Q...\E only \E is special; a ']', a blank or any other backslash is an ordinary
      // member.
      if (c == '\\' && pos_ + 1 < n_ && p_[pos_ + 1] == 'E') {
        quoted = false;
        pos_ += 2;
        continue;
      }
    } else {
      if (c == ']' && !first) {
        pos_++;
        break;
      }
      if (more && (c == ' ' || c == '\t')) {
        pos_++;
        continue;
      }
      if (c == '\\' && pos_ + 1 < n_ && (p_[pos_ + 1] == 'Q' || p_[pos_ + 1] == 'E')) {
        quoted = p_[pos_ + 1] == 'Q';
        pos_ += 2;
        continue;
      }
    }
    first = false;
    // POSIX names [:alpha:] [:^alpha:]; [.x.] and [=x=] are refused.
    if (!quoted && c == '[' && pos_ + 1 < n_ &&
        (p_[pos_ + 1] == ':' || p_[pos_ + 1] == '.' || p_[pos_ + 1] == '=')) {
      // The same mark must stand again before the closing ']', with nothing but letters between.
      // Otherwise the '[' is a plain member: [[:alpha] holds '[', ':' and the letters of "alpha".
      uint32_t t = p_[pos_ + 1];
      size_t i = pos_ + 2;
      bool neg = false;
      if (t == ':' && i < n_ && p_[i] == '^') {
        neg = true;
        i++;
      }
      size_t name_at = i;
      while (i < n_ && ((p_[i] >= 'a' && p_[i] <= 'z') || (p_[i] >= 'A' && p_[i] <= 'Z'))) i++;
      if (i + 1 < n_ && p_[i] == t && p_[i + 1] == ']') {
        if (t != ':') return fail(cerr::posix_no_collating, i + 2);
        if (!class_add_posix(s, name_at, i - name_at, neg, i + 2)) return false;
        pos_ = i + 2;
        // A name cannot start a range, so a hyphen after it is read as the next member.
        continue;
      }
    }
    // One member, possibly the start of a range.
    uint32_t lo;
    if (!quoted && c == '\\') {
      pos_++;
      escape e{};
      if (!read_escape(true, &e)) return false;
      if (e.kind == escape::single) {
        if (!class_add_type(s, e.op)) return false;
        continue;
      }
      if (e.kind == escape::prop) {
        if (!class_add_item(s,
                            e.op == op_property ? class_entry_property : class_entry_not_property,
                            e.ptype, e.pvalue))
          return false;
        continue;
      }
      // Only a single character is left here. \Q and \E were taken above, and read_escape refuses
      // the remaining kinds inside a class.
      lo = e.value;
    } else {
      lo = next_char();
    }
    // A range lo-hi: '-' not followed by ']' and then a character.
    if (pos_ + 1 < n_ && p_[pos_] == '-' && p_[pos_ + 1] != ']' && !quoted) {
      // lo is held back until it is known whether a range follows. In [a-] the hyphen is a member,
      // and in [\Qa-z\E] there are three members and no range.
      size_t save = pos_;
      pos_++;
      if (more)
        while (pos_ < n_ && (p_[pos_] == ' ' || p_[pos_] == '\t')) pos_++;
      uint32_t hi;
      bool is_range = true;
      if (pos_ < n_ && p_[pos_] == '\\') {
        size_t esc_at = pos_;
        pos_++;
        escape e{};
        if (!read_escape(true, &e)) return false;
        if (e.kind != escape::chr) {
          // [a-\d]: Perl takes the hyphen literally.
          pos_ = esc_at;
          is_range = false;
        }
        hi = e.value;
      } else if (pos_ < n_ && p_[pos_] == '[' && pos_ + 1 < n_ && p_[pos_ + 1] == ':') {
        is_range = false;
        // [a-[:digit:]] is treated in the same way: 'a' and '-' are members and the name is read
        // in the next round.
        pos_ = save + 1;
      } else if (pos_ >= n_) {
        return fail(cerr::missing_square_bracket, n_);
      } else {
        hi = next_char();
      }
      if (is_range) {
        if (hi < lo) return fail(cerr::class_range_out_of_order, pos_);
        if (!class_add_range(s, lo, hi)) return false;
        continue;
      }
      if (!class_add_range(s, lo, lo) || !class_add_range(s, '-', '-')) return false;
      continue;
    }
    if (!class_add_range(s, lo, lo)) return false;
  }
done:
  // The callout is made before any node, so it comes first whichever form the class takes.
  if (!auto_callout(start)) return false;
  // A class of one character (with its case partner when caseless) is that
  // character; negated, it is the "not" item.
  if (s.n_items == 0 && !s.high_members) {
    int count = 0;
    uint32_t first_c = 0, second_c = 0;
    // Three members are enough to rule out both short forms, so the search stops there.
    for (uint32_t c = 0; c < 256 && count < 3; c++)
      if (get_bit(s.map, c)) {
        if (count == 0) first_c = c;
        if (count == 1) second_c = c;
        count++;
      }
    bool single = count == 1;
    // Under caseless, [a] has collected 'A' and 'a' and becomes a caseless 'A'. The parser's and
    // the matcher's idea of the partner must agree, and the character must not belong to a larger
    // caseless set, or the literal would match differently from the class.
    bool pair = count == 2 && (opts_ & opt::caseless) && other_case(first_c) == second_c &&
                matcher_other_case(first_c) == second_c &&
                !(unicode_case() ? unicode_caseless_set(first_c) : 0);
    if (single || pair) {
      out_.class_items.truncate(s.first_item);
      if (!s.negated) {
        int32_t k = new_node(nk::lit, start);
        if (k < 0) return false;
        out_.nodes[k].a = first_c;
        if (pair) out_.nodes[k].flags |= nf_caseless;
        append(k, true);
      } else {
        int32_t k = new_node(nk::single, start);
        if (k < 0) return false;
        out_.nodes[k].op = pair ? op_not_chr_caseless : op_not_chr;
        out_.nodes[k].a = first_c;
        append(k, true);
      }
      out_.nodes[stack_.back().last].end = pos_;
      return true;
    }
  } else if (s.n_items == 1 && !s.high_members) {
    // The one item may be a single character above 255, as in [\x{100}]. The bitmap must be empty
    // too, or low members would be lost. Caseless patterns keep the class.
    bool empty_map = true;
    for (int i = 0; i < 32; i++)
      if (s.map[i]) empty_map = false;
    const class_item& it = out_.class_items[s.first_item];
    if (empty_map && it.kind == class_entry_char && !(opts_ & opt::caseless)) {
      // Copied out before the truncation, because it refers to the entry that is about to be
      // removed.
      uint32_t c = it.x;
      out_.class_items.truncate(s.first_item);
      int32_t k = new_node(s.negated ? nk::single : nk::lit, start);
      if (k < 0) return false;
      out_.nodes[k].a = c;
      if (s.negated) out_.nodes[k].op = op_not_chr;
      append(k, true);
      out_.nodes[stack_.back().last].end = pos_;
      return true;
    }
  }
  int32_t k = add_class_node(s, start);
  if (k < 0) return false;
  out_.nodes[k].end = pos_;
  return true;
}

// The members are defined in a source file and not in a header, so each code unit width has to be
// instantiated here for other files to link to them.
template class parser<uint8_t>;
template class parser<uint16_t>;
template class parser<uint32_t>;

}  // namespace vorlo::compile
