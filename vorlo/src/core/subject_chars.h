// Character-level questions the backtracking matcher asks about the subject:
// newlines under each convention, the Perl character types with and without
// Unicode rules, caseless equality and class membership.
//
// Everything here is inline and branch-light because the matcher's inner
// loops call it once per subject character.
// Covered by tests/unit/match_basic.cc and match_unicode.cc.
#ifndef VORLO_CORE_SUBJECT_CHARS_H
#define VORLO_CORE_SUBJECT_CHARS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "core/character_tables.h"
#include "unicode/ucd.h"
#include "unicode/utf.h"
#include "vorlo.h"

namespace vorlo::match {

using namespace vorlo::format;

// The first unit in [p, end) that is a or b, or end (p itself when p is
// not before end).
template <typename CU>
const CU* find_unit_pair(const CU* p, const CU* end, CU a, CU b) {
  if (p >= end) return p;
  if constexpr (sizeof(CU) == 1) {
    if (a == b) {
      const void* q = std::memchr(p, a, static_cast<size_t>(end - p));
      return q != nullptr ? static_cast<const CU*>(q) : end;
    }
  }
  while (p < end && *p != a && *p != b) p++;
  return p;
}

template <typename CU>
struct subject_chars {
  const CU* start;  // the subject's first unit
  const CU* end;    // one past its last unit
  const uint8_t* tables;
  uint32_t newline;  // VORLO_NEWLINE_*
  uint32_t bsr;      // VORLO_BSR_*
  bool utf;
  bool ucp;
  // Subjects may hold invalid UTF (match_invalid_utf): read returns 0 at a
  // unit that does not start a valid character, which no item matches.
  bool check_invalid = false;

  // One character at p (p < end); 0 for an invalid sequence.
  [[gnu::always_inline]] int read(const CU* p, uint32_t& c) const {
    if (check_invalid) return read_checked(p, c);
    return utf::read_char(p, end, utf, c);
  }
  int read_checked(const CU* p, uint32_t& c) const {
    uint32_t b = *p;
    c = b;
    if constexpr (sizeof(CU) == 1) {
      if (b < 0x80) return 1;
      if (b < 0xC2 || b > 0xF4) return 0;
      int n = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      if (end - p < n) return 0;
      c = b & (0x3F >> (n - 1));
      for (int k = 1; k < n; k++) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[k] & 0x3F);
      }
      if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
          (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return 0;
      return n;
    } else if constexpr (sizeof(CU) == 2) {
      if (b < 0xD800 || b > 0xDFFF) return 1;
      if (b >= 0xDC00 || end - p < 2 || p[1] < 0xDC00 || p[1] > 0xDFFF) return 0;
      c = 0x10000 + ((b - 0xD800) << 10) + (p[1] - 0xDC00u);
      return 2;
    } else {
      return (b > 0x10FFFF || (b >= 0xD800 && b <= 0xDFFF)) ? 0 : 1;
    }
  }
  const CU* previous(const CU* p) const { return utf ? utf::previous(start, p) : p - 1; }
  // The character before p when it is a valid one, else null.
  const CU* previous_checked(const CU* p) const {
    const CU* q = previous(p);
    if (!check_invalid) return q;
    uint32_t c;
    return q + read_checked(q, c) == p ? q : nullptr;
  }
  const CU* next(const CU* p) const {
    uint32_t c;
    int n = read(p, c);
    return p + (n == 0 ? 1 : n);
  }

  static bool is_vspace(uint32_t c) {
    return (c >= 0x0a && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
  }
  static bool is_hspace(uint32_t c) {
    switch (c) {
      case 0x09:
      case 0x20:
      case 0xa0:
      case 0x1680:
      case 0x180e:
      case 0x202f:
      case 0x205f:
      case 0x3000:
        return true;
      default:
        return c >= 0x2000 && c <= 0x200a;
    }
  }

  // Units of the newline that starts at p, or 0.
  int newline_at(const CU* p) const {
    if (p >= end) return 0;
    uint32_t c = *p;
    switch (newline) {
      case VORLO_NEWLINE_LF:
        return c == '\n';
      case VORLO_NEWLINE_CR:
        return c == '\r';
      case VORLO_NEWLINE_NUL:
        return c == 0;
      case VORLO_NEWLINE_CRLF:
        return (c == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 0;
      case VORLO_NEWLINE_ANYCRLF:
        if (c == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        return c == '\n';
      default: {  // ANY
        if (c == '\r') return (p + 1 < end && p[1] == '\n') ? 2 : 1;
        int n = read(p, c);
        return n != 0 && is_vspace(c) ? n : 0;
      }
    }
  }

  // Whether a newline ends just before p.
  bool newline_before(const CU* p) const {
    if (p <= start) return false;
    uint32_t c = p[-1];
    switch (newline) {
      case VORLO_NEWLINE_LF:
        return c == '\n';
      case VORLO_NEWLINE_CR:
        return c == '\r';
      case VORLO_NEWLINE_NUL:
        return c == 0;
      case VORLO_NEWLINE_CRLF:
        return c == '\n' && p - 1 > start && p[-2] == '\r';
      case VORLO_NEWLINE_ANYCRLF:
        return c == '\n' || c == '\r';
      default: {
        const CU* q = previous_checked(p);
        return q != nullptr && read(q, c) != 0 && is_vspace(c);
      }
    }
  }

  // ucd::has_property inlined for the property types whose answer lies in
  // the code point's own record, which are the ones in the matcher's hot
  // loops; the rest take the general path.
  static bool has_prop(uint32_t c, int type, int value) {
    if (c > ucd::max_code_point) return ucd::has_property(c, type, value);
    const ucd::record& r = ucd::lookup(c);
    unsigned gc = r.general_category;
    switch (type) {
      case prop_any:
        return true;
      case prop_category:
        return ucd::gc_group_of[gc] == value;
      case prop_subcategory:
        return static_cast<int>(gc) == value;
      case prop_cased_letter:
        return gc == ucd::gc_lu || gc == ucd::gc_ll || gc == ucd::gc_lt;
      case prop_script:
        return r.script == value;
      case prop_word: {
        uint64_t b = ucd::binary_sets[r.binary_properties];
        return ((b >> ucd::bp_alphabetic) & 1) || ucd::gc_group_of[gc] == ucd::gcg_m ||
               gc == ucd::gc_nd || gc == ucd::gc_pc || ((b >> ucd::bp_joincontrol) & 1);
      }
      case prop_perl_space:
      case prop_posix_space:
        return (ucd::binary_sets[r.binary_properties] >> ucd::bp_whitespace) & 1;
      default:
        return ucd::has_property(c, type, value);
    }
  }

  bool is_word(uint32_t c) const {
    if (ucp) return has_prop(c, prop_word, 0);
    return c < 256 && (tables[ctypes_offset + c] & ctype_word) != 0;
  }
  bool is_digit(uint32_t c) const {
    return c < 256 && (tables[ctypes_offset + c] & ctype_digit) != 0;
  }
  bool is_space(uint32_t c) const {
    return c < 256 && (tables[ctypes_offset + c] & ctype_space) != 0;
  }

  // Is there a word character just before p / at p?
  bool word_before(const CU* p) const {
    if (p <= start) return false;
    uint32_t c;
    const CU* q = previous_checked(p);
    return q != nullptr && read(q, c) != 0 && is_word(c);
  }
  bool word_at(const CU* p) const {
    if (p >= end) return false;
    uint32_t c;
    return read(p, c) != 0 && is_word(c);
  }

  // The other case of c (c itself when it has none).
  uint32_t other_case(uint32_t c) const {
    if (utf || ucp) return ucd::other_case(c);
    return c < 256 ? tables[case_flip_offset + c] : c;
  }

  // A character type (op_not_digit .. op_vspace, without the ones that
  // consume more than one character) applied to c.
  bool type_matches(unsigned op, uint32_t c) const {
    switch (op) {
      case op_not_digit:
        return !is_digit(c);
      case op_digit:
        return is_digit(c);
      case op_not_space:
        return !is_space(c);
      case op_space:
        return is_space(c);
      case op_not_word_char:
        return !is_word(c);
      case op_word_char:
        return is_word(c);
      case op_not_hspace:
        return !is_hspace(c);
      case op_hspace:
        return is_hspace(c);
      case op_not_vspace:
        return !is_vspace(c);
      case op_vspace:
        return is_vspace(c);
      default:
        return false;
    }
  }

  // A character operand in the compiled code, which was verified, so a
  // multi-unit character is always complete.
  int code_char(const CU* p, uint32_t& c) const {
    return utf::read_char(p, p + utf::max_units<CU>, utf, c);
  }

  static bool map_has(const CU* map, uint32_t c) {
    // The map is 32 bytes packed into units, low byte first.
    constexpr unsigned per = sizeof(CU);
    uint32_t byte = c >> 3;
    uint32_t unit = static_cast<uint32_t>(map[byte / per]);
    uint32_t b = (unit >> (8 * (byte % per))) & 0xff;
    return (b >> (c & 7)) & 1;
  }

  // A wide class: p points at the flags unit.
  bool wide_class_matches(const CU* p, uint32_t c) const {
    unsigned flags = static_cast<unsigned>(p[0]);
    p++;
    bool in = false;
    bool from_map = false;
    if (flags & class_flag_map) {
      if (c < 256 && map_has(p, c)) in = true;
      if (c < 256) from_map = true;
      p += class_map_units<CU>;
    }
    if (!in) {
      for (;;) {
        unsigned kind = static_cast<unsigned>(*p++);
        if (kind == class_entry_end) break;
        uint32_t x, y;
        if (kind == class_entry_char) {
          p += code_char(p, x);
          if (c == x) in = true;
        } else if (kind == class_entry_range) {
          p += code_char(p, x);
          p += code_char(p, y);
          if (c >= x && c <= y) in = true;
        } else {
          x = p[0];
          y = p[1];
          p += 2;
          bool has = ucd::has_property(c, static_cast<int>(x), static_cast<int>(y));
          if (kind == class_entry_not_property) has = !has;
          if (has) in = true;
        }
        if (in) break;
      }
    }
    if (flags & class_flag_negated) {
      // Without map_as_written the map already gives the negated answer
      // below 256.
      if (!(flags & class_flag_map_as_written) && from_map) return in;
      return !in;
    }
    return in;
  }
};

}  // namespace vorlo::match

#endif
