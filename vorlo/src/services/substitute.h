// Substitution: match a pattern along a subject and build the subject with
// each match replaced by an expansion of a replacement string.
//
// The work is a template over the code unit and the match function, so that
// tests can drive the loop with a stand-in matcher; vorlo_substitute_* (in
// substitute.cc) instantiate it with the library's matcher.
//
// Replacement syntax (all forms; VORLO_SUBSTITUTE_LITERAL copies the text as
// it is):
//   $$                    a dollar sign
//   $n, ${n}              capture group n (decimal)
//   $name, ${name}        the named group (for a shared name, the first set one)
//   $*MARK, ${*MARK}      the mark of the match
// With VORLO_SUBSTITUTE_EXTENDED also:
//   \\ \$ \n \t \r \f \a \e, \xhh, \x{h...}, \o{o...}, \0oo   characters
//   \U \L (until \E or the end), \u \l (the next character)  case forcing
//   ${n:-text}            group n if set, else the expanded text
//   ${n:+yes:no}          the expanded yes if group n is set, else no
//   any other backslash before a letter or digit is an error; before other
//   characters it quotes them.
// A reference to a group that does not exist is an error unless
// VORLO_SUBSTITUTE_UNKNOWN_UNSET (then it is unset); an unset group is an
// error unless VORLO_SUBSTITUTE_UNSET_EMPTY (then it is empty). Errors in the
// replacement report the offset of the fault through the length argument.
//
// Global substitution continues after each match; after an empty match it
// tries once more at the same place for a non-empty match (anchored, not
// empty at the start), and failing that copies one character (a CRLF pair
// where the pattern's newline convention makes it one, a whole character in
// UTF mode) and goes on from there.
//
// The substitution callout sees each replacement just written: 0 keeps it, a
// positive result puts the matched text back instead, a negative one puts the
// matched text back and ends substituting (the rest of the subject is copied).
// The callout block numbers every replacement made (kept or not) from 1; the
// result counts only the kept ones. Once the output no longer fits (when only
// measuring), the callout is no longer called.
//
// Output: at most *output_length units including a terminating zero. When it
// does not fit the result is VORLO_ERROR_NOMEMORY; with
// VORLO_SUBSTITUTE_OVERFLOW_LENGTH the work goes on to measure and
// *output_length becomes the number of units needed, terminator included.
//
// The replacement syntax for users is in vorlo/doc/replacement.md. Covered
// by tests/unit/services_substitute.cc and the substitute_* script tests.
#ifndef VORLO_SERVICES_SUBSTITUTE_H
#define VORLO_SERVICES_SUBSTITUTE_H

#include <cstddef>
#include <cstdint>

#include "core/layouts.h"
#include "unicode/ucd.h"
#include "unicode/utf.h"

namespace vorlo::substitution {

inline constexpr uint32_t substitute_bits =
    VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_EXTENDED | VORLO_SUBSTITUTE_UNSET_EMPTY |
    VORLO_SUBSTITUTE_UNKNOWN_UNSET | VORLO_SUBSTITUTE_OVERFLOW_LENGTH | VORLO_SUBSTITUTE_LITERAL |
    VORLO_SUBSTITUTE_MATCHED | VORLO_SUBSTITUTE_REPLACEMENT_ONLY;
inline constexpr uint32_t match_bits = VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NOTEMPTY |
                                       VORLO_NOTEMPTY_ATSTART | VORLO_NO_JIT | VORLO_ANCHORED |
                                       VORLO_ENDANCHORED | VORLO_NO_UTF_CHECK;
// ${n:-...} and ${n:+...:...} may nest; this bounds the expander's recursion.
inline constexpr int max_condition_depth = 32;

// Counts every unit and writes those that fit.
template <typename CU>
struct output_sink {
  CU* buffer;
  size_t capacity;  // units that may be written, terminator excluded
  size_t count = 0;

  void put(uint32_t c) {
    if (count < capacity) buffer[count] = static_cast<CU>(c);
    count++;
  }
  bool overflow() const { return count > capacity; }
};

enum class case_mode { none, upper, lower };

template <typename CU>
struct expander {
  const typename api<CU>::code* code;
  const match_data<CU>* md;
  const CU* r;
  uint32_t options;
  output_sink<CU>* out;
  bool utf;
  case_mode mode = case_mode::none;
  case_mode once = case_mode::none;
  size_t error_offset = 0;

  int fail(int error, size_t at) {
    error_offset = at;
    return error;
  }

  // Simple case mappings, read from the case-folding data: the upper (or
  // lower) case of c is the character of c's case class that does not change
  // when upper-cased (lower-cased), looked for first among the other cases
  // that the data pairs with c and with its fold, then in c's case set.
  // \u asks for the title case, as Perl's ucfirst does: the title-case
  // member of the case set where there is one (the digraphs such as
  // U+01C4..U+01C6), else the upper case.
  static uint32_t case_partner(uint32_t c, int stays_property, bool title) {
    const uint32_t folded = ucd::case_fold(c);
    auto fits = [&](uint32_t x) {
      return x != c && ucd::case_fold(x) == folded &&
             !ucd::has_binary_property(x, stays_property);
    };
    int set = ucd::caseless_set_of(c);
    if (title && set != 0) {
      for (const int32_t* p = ucd::caseless_list(set); *p >= 0; p++)
        if (ucd::general_category_of(static_cast<uint32_t>(*p)) == ucd::gc_lt &&
            fits(static_cast<uint32_t>(*p)))
          return static_cast<uint32_t>(*p);
    }
    const uint32_t candidates[] = {ucd::other_case(c), folded, ucd::other_case(folded)};
    for (uint32_t x : candidates)
      if (fits(x)) return x;
    if (set != 0) {
      for (const int32_t* p = ucd::caseless_list(set); *p >= 0; p++)
        if (fits(static_cast<uint32_t>(*p))) return static_cast<uint32_t>(*p);
    }
    return c;
  }

  static uint32_t unicode_upper(uint32_t c, bool title) {
    const int changes = title ? ucd::bp_changeswhentitlecased : ucd::bp_changeswhenuppercased;
    // U+00DF upper-cases only to two characters; U+1E9E merely folds to it.
    if (c == 0xDF || !ucd::has_binary_property(c, changes)) return c;
    return case_partner(c, changes, title);
  }

  static uint32_t unicode_lower(uint32_t c) {
    if (!ucd::has_binary_property(c, ucd::bp_changeswhenlowercased)) return c;
    return case_partner(c, ucd::bp_changeswhenlowercased, false);
  }

  uint32_t change_case(uint32_t c, case_mode m, bool title = false) const {
    if (m == case_mode::none) return c;
    if (c < 128) {
      if (m == case_mode::upper && c >= 'a' && c <= 'z') return c - 32;
      if (m == case_mode::lower && c >= 'A' && c <= 'Z') return c + 32;
      return c;
    }
    if (utf) return m == case_mode::lower ? unicode_lower(c) : unicode_upper(c, title);
    if (c < 256 && code->tables != nullptr) {
      uint32_t lower = code->tables[c], flip = code->tables[256 + c];
      if (m == case_mode::lower) return lower;
      return lower == c && flip != c ? flip : c;
    }
    return c;
  }

  void emit(uint32_t c) { put_character(c); }

  // The character at s[i] (i < end): a whole UTF-8 or UTF-16 sequence in
  // UTF mode, else one unit. Returns the units it takes.
  size_t take_character(const CU* s, size_t i, size_t end, uint32_t* c) const {
    if (!utf) {
      *c = s[i];
      return 1;
    }
    return static_cast<size_t>(utf::decode(s + i, s + end, *c));
  }

  // Emits a run of code units. Without case forcing they are copied as they
  // are; with it, whole characters are read, changed and written again, as
  // a changed character may take another number of units.
  void emit_units(const CU* s, size_t n) {
    if (mode == case_mode::none && once == case_mode::none) {
      for (size_t i = 0; i < n; i++) out->put(s[i]);
      return;
    }
    for (size_t i = 0; i < n;) {
      uint32_t c = 0;
      i += take_character(s, i, n, &c);
      put_character(c);
    }
  }

  static bool is_word(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  }

  // Resolves a group reference; *set tells whether it took part.
  int group(uint32_t number, size_t* start, size_t* end, bool* set, size_t at) {
    *set = false;
    if (number > code->highest_group_number) {
      if (options & VORLO_SUBSTITUTE_UNKNOWN_UNSET) return 0;
      return fail(VORLO_ERROR_NOSUBSTRING, at);
    }
    uint32_t pairs = md->rc > 0 ? static_cast<uint32_t>(md->rc) : md->match_data_oveccount;
    if (number < pairs && number < md->match_data_oveccount) {
      size_t s = md->match_data_ovector[2 * number], e = md->match_data_ovector[2 * number + 1];
      if (s != VORLO_UNSET && s <= e && e <= md->subject_length) {
        *start = s;
        *end = e;
        *set = true;
      }
    }
    return 0;
  }

  // The group a name stands for: the lowest-numbered set group of that
  // name, else the lowest-numbered one; UINT32_MAX for an unknown name taken
  // as unset.
  int named_group(const CU* name, size_t length, uint32_t* number, size_t at) {
    const format::compiled_header* h = code;
    uint32_t lowest = UINT32_MAX, lowest_set = UINT32_MAX;
    for (uint32_t i = 0; i < h->name_table_entries; i++) {
      const CU* entry = format::name_entry_name<CU>(h, i);
      size_t k = 0;
      while (k < length && entry[k] == name[k]) k++;
      if (k != length || entry[k] != 0) continue;
      uint32_t g = format::name_entry_group<CU>(h, i);
      size_t s = 0, e = 0;
      bool set = false;
      if (group(g, &s, &e, &set, at) < 0) return VORLO_ERROR_INTERNAL;
      if (g < lowest) lowest = g;
      if (set && g < lowest_set) lowest_set = g;
    }
    if (lowest == UINT32_MAX) {
      if (options & VORLO_SUBSTITUTE_UNKNOWN_UNSET) {
        *number = UINT32_MAX;
        return 0;
      }
      return fail(VORLO_ERROR_NOSUBSTRING, at);
    }
    *number = lowest_set != UINT32_MAX ? lowest_set : lowest;
    return 0;
  }

  // Inserts group `number` (UINT32_MAX: an unknown one taken as unset).
  int insert_group(uint32_t number, size_t at) {
    size_t s = 0, e = 0;
    bool set = false;
    if (number != UINT32_MAX) {
      int rc = group(number, &s, &e, &set, at);
      if (rc < 0) return rc;
    }
    if (!set) {
      if (options & VORLO_SUBSTITUTE_UNSET_EMPTY) return 0;
      return fail(VORLO_ERROR_UNSET, at);
    }
    emit_units(md->match_data_subject + s, e - s);
    return 0;
  }

  int insert_mark() {
    const CU* mark = md->match_data_mark;
    if (mark != nullptr) emit_units(mark, mark[-1]);
    return 0;
  }

  // Reads a group reference (number or name) at r[i], stopping at `end`.
  // Returns the number of units read (0: none).
  size_t reference(size_t i, size_t end, bool* is_number, uint32_t* number) {
    size_t k = i;
    if (k < end && r[k] >= '0' && r[k] <= '9') {
      uint32_t value = 0;
      while (k < end && r[k] >= '0' && r[k] <= '9') {
        value = value > 100000 ? value : value * 10 + (r[k] - '0');
        k++;
      }
      *is_number = true;
      *number = value;
      return k - i;
    }
    while (k < end && is_word(r[k])) k++;
    *is_number = false;
    return k - i;
  }

  // Finds the end of a ${...} text part starting at i: the first unescaped
  // `stop` (':' or '}') at nesting level 0. Returns end when there is none.
  size_t part_end(size_t i, size_t end, CU stop) const {
    int level = 0;
    for (size_t k = i; k < end; k++) {
      CU c = r[k];
      if (c == '\\' && (options & VORLO_SUBSTITUTE_EXTENDED)) {
        k++;
        continue;
      }
      if (c == '{') level++;
      if (c == '}') {
        if (level == 0) return k;  // the enclosing ${...} ends here
        level--;
        continue;
      }
      if (c == stop && level == 0) return k;
    }
    return end;
  }

  int escape(size_t* i, size_t end) {
    size_t at = *i;
    if (at + 1 >= end) return fail(VORLO_ERROR_BADREPESCAPE, at);
    CU c = r[at + 1];
    *i = at + 2;
    switch (c) {
      case 'n':
        emit('\n');
        return 0;
      case 't':
        emit('\t');
        return 0;
      case 'r':
        emit('\r');
        return 0;
      case 'f':
        emit('\f');
        return 0;
      case 'a':
        emit(7);
        return 0;
      case 'e':
        emit(27);
        return 0;
      case 'U':
        mode = case_mode::upper;
        return 0;
      case 'L':
        mode = case_mode::lower;
        return 0;
      case 'E':
        mode = case_mode::none;
        return 0;
      case 'u':
        once = case_mode::upper;
        return 0;
      case 'l':
        once = case_mode::lower;
        return 0;
      case 'x':
      case 'o':
      case '0': {
        unsigned base = c == 'x' ? 16 : 8;
        size_t k = at + 2;
        uint32_t value = 0;
        size_t digits = 0;
        bool braced = c != '0' && k < end && r[k] == '{';
        if (c == 'o' && !braced) return fail(VORLO_ERROR_BADREPESCAPE, at);
        if (braced) k++;
        size_t limit = braced ? SIZE_MAX : 2;
        while (k < end && digits < limit) {
          uint32_t d = r[k];
          uint32_t v = d >= '0' && d <= '9'                 ? d - '0'
                       : base == 16 && d >= 'a' && d <= 'f' ? d - 'a' + 10
                       : base == 16 && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : 99;
          if (v >= base) break;
          value = value * base + v;
          if (value > 0x10FFFF) return fail(VORLO_ERROR_BADREPESCAPE, at);
          digits++;
          k++;
        }
        if (braced) {
          if (k >= end || r[k] != '}' || digits == 0) return fail(VORLO_ERROR_BADREPESCAPE, at);
          k++;
        } else if (c == 'x' && digits == 0) {
          return fail(VORLO_ERROR_BADREPESCAPE, at);
        }
        if (utf && value >= 0xD800 && value < 0xE000) return fail(VORLO_ERROR_BADREPESCAPE, at);
        if (sizeof(CU) == 1 && !utf && value > 0xFF) return fail(VORLO_ERROR_BADREPESCAPE, at);
        if (sizeof(CU) == 2 && !utf && value > 0xFFFF) return fail(VORLO_ERROR_BADREPESCAPE, at);
        *i = k;
        put_character(value);
        return 0;
      }
      default: {
        if (is_word(c)) return fail(VORLO_ERROR_BADREPESCAPE, at);
        uint32_t quoted = 0;
        *i = at + 1 + take_character(r, at + 1, end, &quoted);
        emit(quoted);
        return 0;
      }
    }
  }

  // Writes a code point in the units of the width (UTF-8 or UTF-16 in UTF mode).
  void put_character(uint32_t c) {
    c = once != case_mode::none ? change_case(c, once, once == case_mode::upper)
                                : change_case(c, mode);
    once = case_mode::none;
    if (!utf || sizeof(CU) == 4 || (sizeof(CU) == 2 && c < 0x10000) || c < 0x80) {
      out->put(c);
    } else if (sizeof(CU) == 2) {
      c -= 0x10000;
      out->put(0xD800 | (c >> 10));
      out->put(0xDC00 | (c & 0x3FF));
    } else {
      uint8_t bytes[4];
      int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
      for (int k = n - 1; k > 0; k--) {
        bytes[k] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        c >>= 6;
      }
      bytes[0] = static_cast<uint8_t>((n == 2 ? 0xC0 : n == 3 ? 0xE0 : 0xF0) | c);
      for (int k = 0; k < n; k++) out->put(bytes[k]);
    }
  }

  int dollar(size_t* i, size_t end, int depth) {
    size_t at = *i;
    size_t k = at + 1;
    if (k >= end) return fail(VORLO_ERROR_BADSUBSTITUTION, at);
    if (r[k] == '$') {
      emit('$');
      *i = k + 1;
      return 0;
    }
    bool braced = r[k] == '{';
    if (braced) k++;
    bool is_mark = k < end && r[k] == '*';
    if (is_mark) k++;
    bool is_number = false;
    uint32_t number = 0;
    size_t n = reference(k, end, &is_number, &number);
    if (n == 0) return fail(VORLO_ERROR_BADSUBSTITUTION, at);
    size_t name_at = k;
    k += n;
    if (is_mark) {
      // Only the name MARK is known.
      static constexpr char mark_name[] = "MARK";
      if (is_number || n != 4) return fail(VORLO_ERROR_BADSUBSTITUTION, at);
      for (size_t m = 0; m < 4; m++)
        if (r[name_at + m] != static_cast<CU>(mark_name[m]))
          return fail(VORLO_ERROR_BADSUBSTITUTION, at);
    } else if (!is_number) {
      int rc = named_group(r + name_at, n, &number, at);
      if (rc < 0) return rc;
    }
    if (!braced) {
      *i = k;
      return is_mark ? insert_mark() : insert_group(number, at);
    }
    if (k < end && r[k] == ':' && !is_mark && (options & VORLO_SUBSTITUTE_EXTENDED)) {
      if (k + 1 >= end || (r[k + 1] != '-' && r[k + 1] != '+'))
        return fail(VORLO_ERROR_BADSUBSTITUTION, at);
      bool plus = r[k + 1] == '+';
      if (depth >= max_condition_depth) return fail(VORLO_ERROR_BADSUBSTITUTION, at);
      size_t s = 0, e = 0;
      bool set = false;
      if (number != UINT32_MAX) {
        int rc = group(number, &s, &e, &set, at);
        if (rc < 0) return rc;
      }
      size_t first = k + 2;
      size_t first_end = part_end(first, end, plus ? ':' : '}');
      size_t second = first_end, second_end = first_end;
      if (plus) {
        if (first_end >= end || r[first_end] != ':') return fail(VORLO_ERROR_REPMISSINGBRACE, at);
        second = first_end + 1;
        second_end = part_end(second, end, '}');
      }
      size_t close = plus ? second_end : first_end;
      if (close >= end || r[close] != '}') return fail(VORLO_ERROR_REPMISSINGBRACE, at);
      int rc = 0;
      if (plus)
        rc = set ? expand(first, first_end, depth + 1) : expand(second, second_end, depth + 1);
      else if (set)
        emit_units(md->match_data_subject + s, e - s);
      else
        rc = expand(first, first_end, depth + 1);
      if (rc < 0) return rc;
      *i = close + 1;
      return 0;
    }
    if (k >= end || r[k] != '}') return fail(VORLO_ERROR_REPMISSINGBRACE, at);
    *i = k + 1;
    return is_mark ? insert_mark() : insert_group(number, at);
  }

  int expand(size_t from, size_t end, int depth) {
    size_t i = from;
    while (i < end) {
      CU c = r[i];
      int rc = 0;
      if (c == '$') {
        rc = dollar(&i, end, depth);
      } else if (c == '\\' && (options & VORLO_SUBSTITUTE_EXTENDED)) {
        rc = escape(&i, end);
      } else {
        uint32_t character = 0;
        i += take_character(r, i, end, &character);
        emit(character);
      }
      if (rc < 0) return rc;
    }
    return 0;
  }
};

// The unit after position p that starts the next character: past a CRLF
// pair when the newline convention counts it as one newline, past UTF
// continuation units in UTF mode.
template <typename CU>
size_t next_character(const CU* s, size_t length, size_t p, const format::compiled_header* h,
                      bool utf) {
  size_t q = p + 1;
  uint16_t nl = h->newline_convention;
  if ((nl == VORLO_NEWLINE_CRLF || nl == VORLO_NEWLINE_ANY || nl == VORLO_NEWLINE_ANYCRLF) &&
      q < length && s[p] == '\r' && s[q] == '\n')
    return q + 1;
  if (utf) {
    if constexpr (sizeof(CU) == 1) {
      while (q < length && (s[q] & 0xC0) == 0x80) q++;
    } else if constexpr (sizeof(CU) == 2) {
      if (q < length && s[q] >= 0xDC00 && s[q] < 0xE000) q++;
    }
  }
  return q;
}

template <typename CU, typename MatchFn>
int substitute(MatchFn match, const typename api<CU>::code* code, const CU* subject, size_t length,
               size_t start_offset, uint32_t options, match_data<CU>* md,
               typename api<CU>::match_context* context, const CU* replacement,
               size_t replacement_length, CU* output, size_t* output_length) {
  if (output_length == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  size_t capacity = *output_length;
  *output_length = VORLO_UNSET;
  if (code == nullptr || output == nullptr || md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if ((options & ~(substitute_bits | match_bits)) != 0) return VORLO_ERROR_BADOPTION;
  if (subject == nullptr) {
    if (length != 0 && length != VORLO_ZERO_TERMINATED) return VORLO_ERROR_NULL_ARGUMENT;
    static const CU empty[1] = {0};
    subject = empty;
    length = 0;
  }
  if (replacement == nullptr) {
    if (replacement_length != 0 && replacement_length != VORLO_ZERO_TERMINATED)
      return VORLO_ERROR_NULL_ARGUMENT;
    static const CU empty[1] = {0};
    replacement = empty;
    replacement_length = 0;
  }
  if (length == VORLO_ZERO_TERMINATED) {
    length = 0;
    while (subject[length] != 0) length++;
  }
  if (replacement_length == VORLO_ZERO_TERMINATED) {
    replacement_length = 0;
    while (replacement[replacement_length] != 0) replacement_length++;
  }
  if (start_offset > length) return VORLO_ERROR_BADOFFSET;
  // In UTF mode the replacement must be valid too, or the output would not
  // be; its fault is reported at its offset in the replacement.
  if ((code->compiled_options & VORLO_UTF) != 0 && (options & VORLO_NO_UTF_CHECK) == 0) {
    size_t fault = 0;
    int rc = ucd::validate_utf(replacement, replacement_length, &fault);
    if (rc != 0) {
      *output_length = fault;
      return rc;
    }
  }
  if (capacity == 0) {
    if (!(options & VORLO_SUBSTITUTE_OVERFLOW_LENGTH)) return VORLO_ERROR_NOMEMORY;
  }

  const bool keep_subject = (options & VORLO_SUBSTITUTE_REPLACEMENT_ONLY) == 0;
  const bool utf = (code->compiled_options & VORLO_UTF) != 0;
  const bool measuring = (options & VORLO_SUBSTITUTE_OVERFLOW_LENGTH) != 0;
  const uint32_t match_options = options & match_bits;
  output_sink<CU> out{output, capacity > 0 ? capacity - 1 : 0};
  auto copy = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) out.put(subject[k]);
  };

  if (keep_subject) copy(0, start_offset);
  size_t pos = start_offset;
  uint32_t extra = 0;
  int count = 0;      // replacements kept
  uint32_t made = 0;  // replacements made, kept or not
  bool first = true;
  for (;;) {
    int rc;
    if (first && (options & VORLO_SUBSTITUTE_MATCHED))
      rc = md->rc;
    else
      rc = match(code, subject, length, pos, match_options | extra, md, context);
    first = false;
    if (rc == VORLO_ERROR_NOMATCH) {
      if (extra == 0 || pos >= length) break;
      // No non-empty match where an empty one was: step over one character.
      size_t next = next_character(subject, length, pos, code, utf);
      if (keep_subject) copy(pos, next);
      pos = next;
      extra = 0;
      continue;
    }
    if (rc < 0) return rc;
    size_t s = md->match_data_ovector[0], e = md->match_data_ovector[1];
    if (e < s || s < pos || e > length) return VORLO_ERROR_BADSUBSPATTERN;
    if (count == INT32_MAX || made == UINT32_MAX) return VORLO_ERROR_TOOMANYREPLACE;
    if (keep_subject) copy(pos, s);
    size_t before = out.count;
    expander<CU> x{code, md, replacement, options, &out, utf};
    int erc = (options & VORLO_SUBSTITUTE_LITERAL) != 0
                  ? (x.emit_units(replacement, replacement_length), 0)
                  : x.expand(0, replacement_length, 0);
    if (erc < 0) {
      *output_length = x.error_offset;
      return erc;
    }
    made++;
    if (out.overflow() && !measuring) return VORLO_ERROR_NOMEMORY;
    bool stop = false;
    bool kept = true;
    // The callout reads the replacement from the buffer, so it is only called
    // while the output still fits.
    if (context != nullptr && context->substitute_callout != nullptr && !out.overflow()) {
      typename api<CU>::substitute_callout_block block{};
      block.version = callout_block_version;
      block.subject = subject;
      block.output = output;
      block.output_offsets[0] = before;
      block.output_offsets[1] = out.count;
      block.ovector = md->match_data_ovector;
      block.oveccount = md->match_data_oveccount;
      block.subscount = made;
      int verdict = context->substitute_callout(&block, context->substitute_callout_data);
      if (verdict != 0) {
        kept = false;
        stop = verdict < 0;
        out.count = before;
        if (keep_subject) copy(s, e);
      }
    }
    if (kept) count++;
    pos = e;
    if (stop || (options & VORLO_SUBSTITUTE_GLOBAL) == 0) break;
    if (s == e) {
      if (e >= length) break;
      extra = VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED;
    } else {
      extra = 0;
    }
  }
  if (keep_subject) copy(pos, length);
  // The terminator needs a unit too, which a buffer of 0 units lacks even
  // for an empty output.
  if (out.overflow() || out.count >= capacity) {
    if (measuring) *output_length = out.count + 1;
    return VORLO_ERROR_NOMEMORY;
  }
  output[out.count] = 0;
  *output_length = out.count;
  return count;
}

}  // namespace vorlo::substitution

#endif
