// Backslash sequences, in and outside classes, and the items they make.
#include "compile/chars.h"
#include "compile/options.h"
#include "compile/parse_internal.h"
#include "format/opcodes.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {
// Digits and letters are tested by plain ASCII ranges rather than through the caller's character
// tables, so the escape syntax reads the same whatever tables are supplied.
bool is_digit(uint32_t c) {
  return c >= '0' && c <= '9';
}
bool is_alnum(uint32_t c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Gives 0 to 15, or -1 for anything that is not a hex digit, so callers test for >= 0 before using
// the value: 'b' gives 11, 'g' gives -1.
int hex_value(uint32_t c) {
  if (is_digit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}
}  // namespace

// Works on an offset and leaves pos_ alone, so a caller can look ahead and commit later. Only
// space and tab count, not newlines. The result may be n_, so it has to be checked against n_
// before it is used as an index.
template <class CU>
size_t parser<CU>::skip_blanks(size_t at) const {
  while (at < n_ && (p_[at] == ' ' || p_[at] == '\t')) at++;
  return at;
}

// The largest value one character may have. UTF mode is tested first because its limit applies at
// every code unit width; without UTF the limit is whatever a single unit can hold.
template <class CU>
uint32_t parser<CU>::max_code_point() const {
  if (utf_) return 0x10ffff;
  if constexpr (sizeof(CU) == 1) return 0xff;
  if constexpr (sizeof(CU) == 2) return 0xffff;
  return 0xffffffffu;
}

// Last gate for a value written as a number; `at` serves only as the error offset. Beyond the
// range check, UTF mode refuses surrogates. The extra option lifts that for 8-bit and 32-bit units
// but not for 16-bit ones, where a lone surrogate has no encoding as a character of its own.
template <class CU>
bool parser<CU>::check_code_point(uint32_t c, size_t at) {
  if (c > max_code_point()) return fail(cerr::code_point_too_big, at);
  if (utf_ && c >= 0xd800 && c <= 0xdfff &&
      !(sizeof(CU) != 2 && (in_.extra_options & opt::x_allow_surrogate_escapes)))
    return fail(cerr::surrogate_code_point, at);
  return true;
}

// Reads a group name at `at` up to `terminator`: word characters, not
// starting with a digit, at most max_name_length units.
template <class CU>
bool parser<CU>::read_name(size_t at, uint32_t terminator, size_t* name_start, size_t* name_len,
                           size_t* after) {
  // The name is returned as an offset and length into the pattern, with nothing copied. The
  // outputs are written only on success.
  size_t i = at;
  if (i < n_ && is_digit(p_[i])) return fail(cerr::invalid_subpattern_name, i + 1);
  while (i < n_) {
    uint32_t c = p_[i];
    // In UTF mode any unit from 0x80 up is accepted, so a multi-unit character passes whole
    // without being decoded. Outside UTF mode such a unit ends the name.
    if (is_alnum(c) || c == '_' || (utf_ && c >= 0x80)) {
      i++;
      continue;
    }
    break;
  }
  if (i == at) {
    if (i < n_ && p_[i] == terminator) return fail(cerr::subpattern_name_expected, i);
    return fail(cerr::subpattern_name_expected, i);
  }
  if (i - at > max_name_length) return fail(cerr::subpattern_name_too_long, i);
  // The end is saved before blanks are skipped, so in a braced name such as {ab } the length stays
  // 2 and the blank is not part of the name.
  size_t name_end = i;
  if (terminator == '}') i = skip_blanks(i);
  if (i >= n_ || p_[i] != terminator) return fail(cerr::missing_name_terminator, i);
  *name_start = at;
  *name_len = name_end - at;
  *after = i + 1;
  return true;
}

// A group number, optionally signed, at `at`. Sets *relative when signed.
template <class CU>
bool parser<CU>::read_number_ref(size_t at, bool allow_sign, int64_t* value, bool* relative,
                                 size_t* after) {
  size_t i = at;
  int sign = 0;
  if (allow_sign && i < n_ && (p_[i] == '-' || p_[i] == '+')) {
    sign = p_[i] == '-' ? -1 : 1;
    i++;
  }
  // No digits is not an error here: false is returned with err_ untouched and the outputs unset,
  // so the caller can try a name instead. An oversized number also returns false but goes through
  // fail, and callers look at err_.code to tell the two apart.
  if (i >= n_ || !is_digit(p_[i])) return false;
  int64_t v = 0;
  while (i < n_ && is_digit(p_[i])) {
    v = v * 10 + (p_[i] - '0');
    // Checked after every digit, so v never grows far beyond ten million and cannot overflow
    // however many digits follow.
    if (v > 10000000) return fail(cerr::subpattern_number_too_big, i);
    i++;
  }
  *relative = sign != 0;
  *value = sign < 0 ? -v : v;
  *after = i;
  return true;
}

// Called with pos_ on the unit after p or P. Two forms are read, a braced name or a single
// character as in \pL, and both end in the same lookup.
template <class CU>
bool parser<CU>::read_property(bool negated, escape* e) {
  char name[64];
  size_t len = 0;
  if (pos_ >= n_) return fail(cerr::malformed_property, pos_);
  if (p_[pos_] == '{') {
    size_t i = pos_ + 1;
    if (i < n_ && p_[i] == '^') {
      // The caret flips the flag instead of setting it, so \P{^L} is negated twice and comes out
      // as the positive op_property.
      negated = !negated;
      i++;
    }
    while (i < n_ && p_[i] != '}') {
      uint32_t c = p_[i];
      // One array element is held back, so a name has at most 63 characters; a longer one is
      // reported as unknown, as is one with a non-ASCII unit.
      if (c >= 0x80 || len >= sizeof(name) - 1) return fail(cerr::unknown_property, i);
      name[len++] = static_cast<char>(c);
      i++;
    }
    if (i >= n_) return fail(cerr::malformed_property, i);
    pos_ = i + 1;
  } else {
    uint32_t c = p_[pos_];
    if (c >= 0x80) return fail(cerr::malformed_property, pos_);
    name[len++] = static_cast<char>(c);
    pos_++;
  }
  // Reached with an empty name for \p{} and also for \p{^}, since the caret is not stored.
  if (len == 0) return fail(cerr::malformed_property, pos_);
  uint8_t type;
  uint16_t value;
  if (!unicode_property(name, len, &type, &value)) return fail(cerr::unknown_property, pos_);
  // Passed by address so that the pair can be replaced by its caseless counterpart; opts_ is
  // consulted at this point in the pattern, and the result is fixed into the escape.
  if (opts_ & opt::caseless) caseless_unicode_property(&type, &value);
  e->kind = escape::prop;
  e->op = negated ? op_not_property : op_property;
  e->ptype = type;
  e->pvalue = value;
  out_.facts.uses_properties = true;
  return true;
}

// pos_ is just after the backslash.
template <class CU>
bool parser<CU>::read_escape(bool in_class, escape* e) {
  if (pos_ >= n_) return fail(cerr::end_backslash, n_);
  // Kept so that a digit sequence can be read again from its first digit if it turns out to be
  // octal; next_char has moved pos_ on by then.
  size_t at = pos_;
  uint32_t c = next_char();
  // A plain character is the default result, so the cases below that yield one set only e->value.
  e->kind = escape::chr;
  if (!is_alnum(c)) {
    e->value = c;
    return true;
  }
  // Returns true so that it can end a chain such as not_in_class() && single(op): in a class the
  // first part records the error and yields false, and the escape is left without an opcode.
  auto single = [&](uint16_t op) {
    e->kind = escape::single;
    e->op = op;
    return true;
  };
  auto not_in_class = [&]() { return !in_class || fail(cerr::escape_invalid_in_class, pos_); };
  switch (c) {
    case 'a':
      e->value = 7;
      return true;
    case 'e':
      e->value = 0x1b;
      return true;
    case 'f':
      e->value = 0x0c;
      return true;
    case 'n':
      e->value = 0x0a;
      out_.facts.has_cr_or_lf = true;
      return true;
    case 'r':
      // With the extra option set, \r yields a line feed, 0x0a; the fact below is recorded either
      // way.
      e->value = (in_.extra_options & opt::x_escaped_cr_is_lf) ? 0x0a : 0x0d;
      out_.facts.has_cr_or_lf = true;
      return true;
    case 't':
      e->value = 9;
      return true;
    case 'b':
      if (in_class) {
        // Inside a class \b is the backspace character, as a word boundary has no meaning there.
        e->value = 8;
        return true;
      }
      // Perl's \b{wb}-style boundaries are not supported; refusing the
      // brace keeps \b{2} from silently meaning a repeated \b.
      if (pos_ < n_ && p_[pos_] == '{') return fail(cerr::unsupported_boundary, pos_);
      return single(op_word_boundary);
    case 'B':
      if (!in_class && pos_ < n_ && p_[pos_] == '{') return fail(cerr::unsupported_boundary, pos_);
      return not_in_class() && single(op_not_word_boundary);
    case 'A':
      return not_in_class() && single(op_start_of_subject);
    case 'z':
      return not_in_class() && single(op_end_of_subject);
    case 'Z':
      return not_in_class() && single(op_end_before_newline);
    case 'G':
      return not_in_class() && single(op_start_of_match);
    case 'K':
      if (!not_in_class()) return false;
      // \K is refused while any lookaround is open, unless the extra option allows it.
      if (lookaround_depth_ && !(in_.extra_options & opt::x_allow_lookaround_bsk))
        return fail(cerr::backslash_k_in_lookaround, pos_);
      return single(op_keep_out);
    case 'd':
      return single(op_digit);
    case 'D':
      return single(op_not_digit);
    case 's':
      return single(op_space);
    case 'S':
      return single(op_not_space);
    case 'w':
      return single(op_word_char);
    case 'W':
      return single(op_not_word_char);
    case 'h':
      return single(op_hspace);
    case 'H':
      return single(op_not_hspace);
    case 'v':
      return single(op_vspace);
    case 'V':
      return single(op_not_vspace);
    case 'R':
      return not_in_class() && single(op_any_newline);
    case 'X':
      if (!not_in_class()) return false;
      out_.facts.uses_properties = true;
      return single(op_grapheme_cluster);
    case 'C':
      if (opts_ & opt::never_backslash_c) return fail(cerr::backslash_c_disabled, pos_);
      if (!not_in_class()) return false;
      out_.facts.has_backslash_c = true;
      return single(op_any_code_unit);
    case 'N': {
      // u moves beyond pos_ only if a brace follows, so u > pos_ below doubles as the test for the
      // brace. Blanks may stand before U+.
      size_t u = pos_ < n_ && p_[pos_] == '{' ? skip_blanks(pos_ + 1) : pos_;
      if (u > pos_ && u + 1 < n_ && p_[u] == 'U' && p_[u + 1] == '+') {
        if (!utf_) return fail(cerr::unicode_only_sequence, pos_);
        size_t i = u + 2;
        uint64_t v = 0;
        bool any = false;
        while (i < n_ && hex_value(p_[i]) >= 0) {
          v = v * 16 + hex_value(p_[i]);
          if (v > 0x10ffff) return fail(cerr::code_point_too_big, i);
          i++;
          any = true;
        }
        if (!any) return fail(cerr::missing_digits, i);
        i = skip_blanks(i);
        if (i >= n_ || p_[i] != '}') return fail(cerr::invalid_hexadecimal, i);
        pos_ = i + 1;
        // The loop above has already capped the value at 0x10ffff, so what this call can still
        // reject is a surrogate.
        if (!check_code_point(static_cast<uint32_t>(v), pos_)) return false;
        e->value = static_cast<uint32_t>(v);
        return true;
      }
      // Tested after the \N{U+hh} form, which names one character and is therefore allowed in a
      // class; plain \N is not.
      if (in_class) return fail(cerr::backslash_n_in_class, pos_);
      // A { after \N, also past white space (in extended mode) and comments,
      // must start a quantifier: as in Perl, "\N {U+41}" under x is an
      // escape without its braces, not \N and a literal.
      size_t save = pos_;
      // Used only to look ahead: pos_ is moved to find the next significant unit and then put
      // back, so the blanks and comments are still there for the caller to read.
      skip_blanks_and_comments();
      size_t brace = pos_;
      pos_ = save;
      if (brace < n_ && p_[brace] == '{') {
        uint32_t mn, mx;
        size_t after;
        if (!read_braces(brace, &mn, &mx, &after)) return fail(cerr::unsupported_escape, brace);
      }
      return single(op_any_but_newline);
    }
    case 'p':
    case 'P':
      return read_property(c == 'P', e);
    case 'Q':
      e->kind = escape::quote;
      return true;
    case 'E':
      e->kind = escape::end_quote;
      return true;
    case 'x': {
      bool alt = (opts_ & opt::alt_bsux) || (in_.extra_options & opt::x_alt_bsux);
      // The option bit alt_bsux turns the braced form off altogether, whereas the extra option
      // x_alt_bsux leaves it available and changes only the unbraced form.
      if (pos_ < n_ && p_[pos_] == '{' && !(opts_ & opt::alt_bsux)) {
        size_t i = skip_blanks(pos_ + 1);
        uint64_t v = 0;
        bool any = false;
        // Perl allows underscores between digits and blanks inside the braces.
        while (i < n_ && (hex_value(p_[i]) >= 0 ||
                          (p_[i] == '_' && i + 1 < n_ && hex_value(p_[i + 1]) >= 0))) {
          // An underscore gets this far only if a hex digit follows it, so 1_0 reads as 0x10,
          // while a trailing or doubled underscore stops the loop and fails at the brace test.
          if (p_[i] != '_') {
            v = v * 16 + hex_value(p_[i]);
            any = true;
          }
          // Testing at each step keeps the 64-bit v from overflowing: it is at most 0xffffffff
          // before the next multiplication by 16.
          if (v > 0xffffffffu) return fail(cerr::code_point_too_big, i);
          i++;
        }
        i = skip_blanks(i);
        if (i >= n_ || p_[i] != '}') return fail(cerr::invalid_hexadecimal, i);
        if (!any) return fail(cerr::missing_digits, i);
        pos_ = i + 1;
        if (!check_code_point(static_cast<uint32_t>(v), pos_)) return false;
        e->value = static_cast<uint32_t>(v);
        return true;
      }
      if (alt) {
        // \x must be followed by exactly two hex digits, else it is "x".
        if (pos_ + 1 < n_ && hex_value(p_[pos_]) >= 0 && hex_value(p_[pos_ + 1]) >= 0) {
          e->value = hex_value(p_[pos_]) * 16 + hex_value(p_[pos_ + 1]);
          pos_ += 2;
        } else {
          // pos_ stays just after the x, so what follows is read as ordinary pattern text: \x4g
          // gives the characters x, 4 and g.
          e->value = 'x';
        }
        return true;
      }
      // Without the alternative syntax, up to two digits are taken and none at all is allowed:
      // \x4g is character 4 followed by g, and \xg is character 0 followed by g.
      uint32_t v = 0;
      for (int k = 0; k < 2 && pos_ < n_ && hex_value(p_[pos_]) >= 0; k++)
        v = v * 16 + hex_value(p_[pos_++]);
      e->value = v;
      return true;
    }
    case 'o': {
      if (pos_ >= n_ || p_[pos_] != '{') return fail(cerr::backslash_o_missing_brace, pos_);
      size_t i = skip_blanks(pos_ + 1);
      uint64_t v = 0;
      bool any = false;
      while (i < n_ && ((p_[i] >= '0' && p_[i] <= '7') ||
                        (p_[i] == '_' && i + 1 < n_ && p_[i + 1] >= '0' && p_[i + 1] <= '7'))) {
        if (p_[i] != '_') {
          v = v * 8 + (p_[i] - '0');
          any = true;
        }
        if (v > 0xffffffffu) return fail(cerr::code_point_too_big, i);
        i++;
      }
      i = skip_blanks(i);
      // A wrong character inside the braces and a pattern that ends before the closing brace are
      // reported with different codes, so the two tests cannot be merged.
      if (i < n_ && p_[i] != '}') return fail(cerr::invalid_octal, i);
      if (i >= n_) return fail(cerr::backslash_o_missing_brace, i);
      if (!any) return fail(cerr::missing_digits, i);
      pos_ = i + 1;
      if (!check_code_point(static_cast<uint32_t>(v), pos_)) return false;
      e->value = static_cast<uint32_t>(v);
      return true;
    }
    case 'c': {
      if (pos_ >= n_) return fail(cerr::end_backslash_c, pos_);
      uint32_t x = p_[pos_];
      if (x < 32 || x > 126) return fail(cerr::backslash_c_syntax, pos_);
      pos_++;
      // Lower case is folded first so that \ca and \cA agree: 'A' is 0x41, and flipping bit 0x40
      // gives 1. Other printable characters get the flip alone, so \c? is 0x3f ^ 0x40 = 0x7f.
      if (x >= 'a' && x <= 'z') x -= 32;
      e->value = x ^ 0x40;
      return true;
    }
    case 'g': {
      if (!not_in_class()) return false;
      // The angle bracket and quote forms are calls to a group, as in Oniguruma, while the plain
      // and braced forms further down are back references.
      if (pos_ < n_ && (p_[pos_] == '<' || p_[pos_] == '\'')) {
        uint32_t term = p_[pos_] == '<' ? '>' : '\'';
        int64_t v;
        bool rel;
        size_t after;
        if (read_number_ref(pos_ + 1, true, &v, &rel, &after)) {
          if (after >= n_ || p_[after] != term) return fail(cerr::backslash_g_syntax, after);
          pos_ = after + 1;
          if (rel) {
            if (v == 0) return fail(cerr::zero_relative_reference, pos_);
            // next_capture_ is the number the next capture group will get. When it is 4, \g<-1>
            // calls group 3, \g<+1> calls group 4, and \g<-4> comes to 0 and is rejected.
            v = v < 0 ? static_cast<int64_t>(next_capture_) + v : next_capture_ - 1 + v;
            if (v <= 0) return fail(cerr::bad_relative_reference, pos_);
          }
          e->kind = escape::call;
          e->value = static_cast<uint32_t>(v);
          return true;
        }
        // Set only if a number was found but was too big. Otherwise nothing has been consumed, and
        // the same text is tried as a name.
        if (err_.code != cerr::none) return false;
        size_t ns, nl;
        if (!read_name(pos_ + 1, term, &ns, &nl, &after)) return false;
        pos_ = after;
        e->kind = escape::named_call;
        e->name_start = ns;
        e->name_length = nl;
        return true;
      }
      bool braced = pos_ < n_ && p_[pos_] == '{';
      int64_t v;
      bool rel;
      size_t after;
      // Blanks may stand inside the braces, as in Perl: \g{ 1 }.
      if (read_number_ref(braced ? skip_blanks(pos_ + 1) : pos_, true, &v, &rel, &after)) {
        if (braced) {
          after = skip_blanks(after);
          if (after >= n_ || p_[after] != '}') return fail(cerr::backslash_g_syntax, after);
          after++;
        }
        pos_ = after;
        if (rel) {
          // Unlike a call, a back reference accepts only a negative relative number. When
          // next_capture_ is 4, \g{-1} refers to group 3.
          if (v > 0) return fail(cerr::backslash_g_syntax, pos_);
          if (v == 0) return fail(cerr::zero_relative_reference, pos_);
          v = static_cast<int64_t>(next_capture_) + v;
          if (v <= 0) return fail(cerr::bad_relative_reference, pos_);
        }
        if (v == 0) return fail(cerr::bad_subpattern_reference, pos_);
        if (v > max_captures) return fail(cerr::subpattern_number_too_big, pos_);
        e->kind = escape::backref;
        e->value = static_cast<uint32_t>(v);
        return true;
      }
      if (err_.code != cerr::none) return false;
      // A name needs the braces, since without them nothing would mark where it ends.
      if (!braced) return fail(cerr::backslash_g_syntax, pos_);
      size_t ns, nl;
      if (!read_name(skip_blanks(pos_ + 1), '}', &ns, &nl, &after)) return false;
      pos_ = after;
      e->kind = escape::named_backref;
      e->name_start = ns;
      e->name_length = nl;
      return true;
    }
    case 'k': {
      if (!not_in_class()) return false;
      if (pos_ >= n_ || (p_[pos_] != '<' && p_[pos_] != '\'' && p_[pos_] != '{'))
        return fail(cerr::backslash_k_syntax, pos_);
      uint32_t term = p_[pos_] == '<' ? '>' : p_[pos_] == '{' ? '}' : '\'';
      size_t ns, nl, after;
      // Blanks are skipped after the opening delimiter only in the braced form; read_name makes
      // the same distinction before the closing one.
      if (!read_name(term == '}' ? skip_blanks(pos_ + 1) : pos_ + 1, term, &ns, &nl, &after))
        return false;
      pos_ = after;
      e->kind = escape::named_backref;
      e->name_start = ns;
      e->name_length = nl;
      return true;
    }
    case 'u':
    case 'U':
    case 'l':
    case 'L': {
      bool alt = (opts_ & opt::alt_bsux) || (in_.extra_options & opt::x_alt_bsux);
      // These four letters mean something only under the alternative syntax, and even then \l and
      // \L fail at the end of this case.
      if (!alt) return fail(cerr::unsupported_escape, pos_);
      if (c == 'u') {
        if (in_.extra_options & opt::x_alt_bsux && pos_ < n_ && p_[pos_] == '{') {
          size_t i = pos_ + 1;
          uint64_t v = 0;
          bool any = false;
          while (i < n_ && hex_value(p_[i]) >= 0) {
            v = v * 16 + hex_value(p_[i]);
            if (v > 0xffffffffu) return fail(cerr::backslash_u_too_big, i);
            i++;
            any = true;
          }
          // If the braces hold no digits or something other than hex, this falls through: the
          // brace also fails the four-digit test, and the result is a literal u with pos_ still on
          // the brace.
          if (any && i < n_ && p_[i] == '}') {
            pos_ = i + 1;
            if (!check_code_point(static_cast<uint32_t>(v), pos_)) return false;
            e->value = static_cast<uint32_t>(v);
            return true;
          }
        }
        if (pos_ + 3 < n_ && hex_value(p_[pos_]) >= 0 && hex_value(p_[pos_ + 1]) >= 0 &&
            hex_value(p_[pos_ + 2]) >= 0 && hex_value(p_[pos_ + 3]) >= 0) {
          uint32_t v = 0;
          for (int k = 0; k < 4; k++) v = v * 16 + hex_value(p_[pos_++]);
          if (!check_code_point(v, pos_)) return false;
          e->value = v;
          return true;
        }
        e->value = 'u';
        return true;
      }
      if (c == 'U') {
        e->value = 'U';
        return true;
      }
      return fail(cerr::unsupported_escape, pos_);
    }
    case '0': {
      // After the leading zero at most two more octal digits are taken, so \0123 is character 10
      // followed by the character 3. Such a sequence is never a back reference.
      uint32_t v = 0;
      for (int k = 0; k < 2 && pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '7'; k++)
        v = v * 8 + (p_[pos_++] - '0');
      e->value = v;
      return true;
    }
    default:
      break;
  }
  // Only 1 to 9 arrive here, as 0 has its own case.
  if (is_digit(c)) {
    // \1 to \9 are always back references; a longer number is one when that
    // many groups have been opened before it, and otherwise up to three
    // octal digits. Inside a class every such sequence is octal (8 and 9
    // stand for themselves).
    size_t dstart = at;
    if (!in_class) {
      uint64_t v = c - '0';
      size_t i = pos_;
      while (i < n_ && is_digit(p_[i])) {
        v = v * 10 + (p_[i] - '0');
        if (v > 10000000) return fail(cerr::subpattern_number_too_big, i);
        i++;
      }
      // With next_capture_ at 5, \12 fails all three tests and goes on to be octal, character 10;
      // with next_capture_ at 13 it is a reference to group 12. A leading 8 or 9 cannot be octal,
      // so \81 is a reference whatever the count.
      if (v < 10 || v < next_capture_ || c >= '8') {
        pos_ = i;
        if (v > max_captures) return fail(cerr::subpattern_number_too_big, pos_);
        e->kind = escape::backref;
        e->value = static_cast<uint32_t>(v);
        return true;
      }
    }
    // Reached only inside a class, because outside one a leading 8 or 9 has already returned as a
    // reference.
    if (c >= '8') {
      e->value = c;
      return true;
    }
    // Goes back to the first digit, which the loop must count among its three: \1234 becomes octal
    // 123, character 83, followed by the character 4.
    pos_ = dstart;
    uint32_t v = 0;
    for (int k = 0; k < 3 && pos_ < n_ && p_[pos_] >= '0' && p_[pos_] <= '7'; k++)
      v = v * 8 + (p_[pos_++] - '0');
    // Three octal digits reach 511, which is too much for an 8-bit unit without UTF: \377 is
    // accepted there and \400 is not.
    if (v > max_code_point()) return fail(cerr::octal_byte_too_big, pos_);
    e->value = v;
    return true;
  }
  if (in_.extra_options & opt::x_bad_escape_is_literal) {
    e->value = c;
    return true;
  }
  return fail(cerr::unknown_escape, pos_);
}

// A backslash sequence outside a class, as an item.
template <class CU>
bool parser<CU>::escape_item() {
  // Offset of the backslash, passed on as the start of each item made from the escape.
  size_t start = pos_;
  pos_++;
  // \N{U+hhhh.hhhh...} outside a class is a sequence of characters, as in
  // Perl 5.36; each one is an item of its own.
  if (utf_ && match_ascii(pos_, "N{U+")) {
    // Looks ahead for the closing brace and counts dots. Without both, pos_ has not moved and
    // read_escape handles the text as a single \N{U+hh}.
    size_t i = pos_ + 4, dots = 0;
    while (i < n_ && p_[i] != '}') {
      if (p_[i] == '.') dots++;
      i++;
    }
    if (dots > 0 && i < n_) {
      size_t j = pos_ + 4;
      while (j < i) {
        uint64_t v = 0;
        size_t digits = 0;
        while (j < i && hex_value(p_[j]) >= 0) {
          v = v * 16 + hex_value(p_[j++]);
          if (v > 0x10ffff) return fail(cerr::code_point_too_big, j);
          digits++;
        }
        if (digits == 0) return fail(cerr::missing_digits, j);
        if (j < i && p_[j] != '.') return fail(cerr::invalid_hexadecimal, j);
        if (j < i) j++;
        if (!check_code_point(static_cast<uint32_t>(v), j)) return false;
        // For \N{U+41.42} this runs twice, adding 0x41 and then 0x42, both starting at the
        // backslash. As separate items, a quantifier that follows concerns only the last one.
        if (!add_literal(static_cast<uint32_t>(v), start)) return false;
      }
      pos_ = i + 1;
      // add_literal is told only where the escape starts, so the end, beyond the closing brace, is
      // written here on the last node of the innermost open group.
      out_.nodes[stack_.back().last].end = pos_;
      return true;
    }
  }
  escape e{};
  if (!read_escape(false, &e)) return false;
  switch (e.kind) {
    case escape::chr:
      if (!add_literal(e.value, start)) return false;
      out_.nodes[stack_.back().last].end = pos_;
      return true;
    case escape::quote:
      // \Q makes no item of its own; it only switches the parser into quoting. A \E that arrives
      // here has nothing to close and is skipped.
      in_quote_ = true;
      return true;
    case escape::end_quote:
    case escape::none:
      return true;
    case escape::single: {
      uint16_t op = e.op;
      uint8_t t;
      uint16_t v;
      bool positive;
      // Taken only where the setting in force at this point differs from that of the whole
      // pattern; a boundary under the pattern's own setting goes on as a plain opcode.
      if ((op == op_word_boundary || op == op_not_word_boundary) && ucp_types() != ucp_)
        return scoped_word_boundary(op == op_not_word_boundary, start);
      // Where Unicode types are in force, an escape such as \d that has a property equivalent
      // becomes a property node. `positive` tells whether the test is direct or negated.
      if (ucp_types() && ucp_class_property(op, &t, &v, &positive)) {
        // Called before the node is created, so that anything it adds comes ahead of the item; the
        // other node-making paths keep the same order.
        if (!auto_callout(start)) return false;
        int32_t k = new_node(nk::prop, start);
        if (k < 0) return false;
        out_.nodes[k].op = positive ? op_property : op_not_property;
        out_.nodes[k].a = t;
        out_.nodes[k].b = v;
        append(k, true);
        out_.facts.uses_properties = true;
        return true;
      }
      // The matcher reads \w by the whole pattern's mode, so in a (?a)
      // scope of a ucp pattern it becomes the class of ASCII word characters.
      if (ucp_ && (op == op_word_char || op == op_not_word_char))
        return ascii_word_class(op == op_not_word_char, start);
      // Anchors may carry a quantifier (Perl allows it); \K at most ? .
      return add_single(op, start, true);
    }
    case escape::prop: {
      if (!auto_callout(start)) return false;
      int32_t k = new_node(nk::prop, start);
      if (k < 0) return false;
      out_.nodes[k].op = e.op;
      out_.nodes[k].a = e.ptype;
      out_.nodes[k].b = e.pvalue;
      append(k, true);
      return true;
    }
    case escape::backref:
    case escape::named_backref:
      return add_backref(e, start);
    case escape::call:
      return add_call(e.value, 0, 0, false, start);
    case escape::named_call:
      return add_call(0, e.name_start, e.name_length, true, start);
  }
  return true;
}

// Records the reference without checking that the group exists, since it may be opened later in
// the pattern. A number goes in a; a name goes in b and c as offset and length, marked by
// nf_named.
template <class CU>
bool parser<CU>::add_backref(const escape& e, size_t start) {
  if (!auto_callout(start)) return false;
  int32_t k = new_node(nk::backref, start);
  if (k < 0) return false;
  // Refers into out_.nodes, so it is taken only once new_node has added the element, and it is not
  // used after append.
  node& x = out_.nodes[k];
  if (opts_ & opt::caseless) x.flags |= nf_caseless;
  if (e.kind == escape::named_backref) {
    x.flags |= nf_named;
    x.b = static_cast<uint32_t>(e.name_start);
    x.c = static_cast<uint32_t>(e.name_length);
  } else {
    x.a = e.value;
  }
  append(k, true);
  return true;
}

// Uses the same node layout as add_backref. The caller passes either a number or a name and zeros
// for the other, and by_name decides which is stored.
template <class CU>
bool parser<CU>::add_call(uint32_t number, size_t name_start, size_t name_len, bool by_name,
                          size_t start) {
  if (!auto_callout(start)) return false;
  int32_t k = new_node(nk::recurse, start);
  if (k < 0) return false;
  node& x = out_.nodes[k];
  if (by_name) {
    x.flags |= nf_named;
    x.b = static_cast<uint32_t>(name_start);
    x.c = static_cast<uint32_t>(name_len);
  } else {
    x.a = number;
  }
  // Set for every group call, whether or not the group called contains the call, because that is
  // not known at this point.
  out_.facts.has_recursion = true;
  append(k, true);
  return true;
}

// The member templates are defined in a .cc file, so the code for each unit width has to be
// instantiated here to be linkable from elsewhere. Only members whose definitions are visible at
// this point are covered, and a new unit width needs its own line.
template class parser<uint8_t>;
template class parser<uint16_t>;
template class parser<uint32_t>;

}  // namespace vorlo::compile
