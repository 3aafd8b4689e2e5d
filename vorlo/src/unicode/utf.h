// Reading and writing characters in the three code-unit widths: UTF-8,
// UTF-16 and UTF-32 when the pattern is in UTF mode, one unit per character
// otherwise. The readers assume text that validate_utf (ucd.h) accepted; they
// never read before `start` or past `end`. Also the walk over one extended
// grapheme cluster, which the matchers use for \X.
// Tests: tests/unit/unicode_utf_test.cc.
#ifndef VORLO_UNICODE_UTF_H
#define VORLO_UNICODE_UTF_H

#include <cstddef>
#include <cstdint>

#include "unicode/ucd.h"

namespace vorlo::utf {

// Most code units one character takes.
template <typename CU>
inline constexpr int max_units = sizeof(CU) == 1   ? 4
                                 : sizeof(CU) == 2 ? 2
                                                   : 1;

// The character at p (p < end) in UTF mode; returns the units it takes.
inline int decode(const std::uint8_t* p, const std::uint8_t* end, std::uint32_t& c) {
  std::uint32_t b = p[0];
  int n = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  if (n > end - p) n = 1;  // cut short: only possible in text that was not validated
  switch (n) {
    case 1:
      c = b;
      break;
    case 2:
      c = ((b & 0x1F) << 6) | (p[1] & 0x3F);
      break;
    case 3:
      c = ((b & 0x0F) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3F);
      break;
    default:
      c = ((b & 0x07) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3F);
      break;
  }
  return n;
}

inline int decode(const std::uint16_t* p, const std::uint16_t* end, std::uint32_t& c) {
  std::uint32_t u = p[0];
  if (u >= 0xD800 && u < 0xDC00 && end - p >= 2) {
    c = 0x10000 + ((u - 0xD800) << 10) + (p[1] - 0xDC00u);
    return 2;
  }
  c = u;
  return 1;
}

inline int decode(const std::uint32_t* p, const std::uint32_t*, std::uint32_t& c) {
  c = p[0];
  return 1;
}

// Start of the character that ends just before p (start < p) in UTF mode.
inline const std::uint8_t* previous(const std::uint8_t* start, const std::uint8_t* p) {
  const std::uint8_t* limit = p - start > 4 ? p - 4 : start;
  do p--;
  while (p > limit && (*p & 0xC0) == 0x80);
  return p;
}

inline const std::uint16_t* previous(const std::uint16_t* start, const std::uint16_t* p) {
  p--;
  if (p > start && *p >= 0xDC00 && *p <= 0xDFFF && p[-1] >= 0xD800 && p[-1] < 0xDC00) p--;
  return p;
}

inline const std::uint32_t* previous(const std::uint32_t*, const std::uint32_t* p) {
  return p - 1;
}

// Writes c (at most 0x10FFFF, not a surrogate) in UTF form; returns the units.
inline int encode(std::uint32_t c, std::uint8_t* out) {
  if (c < 0x80) {
    out[0] = static_cast<std::uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

inline int encode(std::uint32_t c, std::uint16_t* out) {
  if (c < 0x10000) {
    out[0] = static_cast<std::uint16_t>(c);
    return 1;
  }
  out[0] = static_cast<std::uint16_t>(0xD800 | ((c - 0x10000) >> 10));
  out[1] = static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF));
  return 2;
}

inline int encode(std::uint32_t c, std::uint32_t* out) {
  out[0] = c;
  return 1;
}

// The character at p, in UTF mode or as a single unit.
template <typename CU>
inline int read_char(const CU* p, const CU* end, bool utf, std::uint32_t& c) {
  if (!utf) {
    c = p[0];
    return 1;
  }
  return decode(p, end, c);
}

// What grapheme_cluster_end learnt in one subject (the text from `start` to
// `end`), so that a search trying every start inside a long cluster or a
// long run takes each start's answer from the previous one instead of
// walking the run again:
//   - the cluster that holds the text from `from` ends at `to`; since the
//     state after a start is the one the whole subject's walk has there,
//     the answer is the next boundary of the whole subject, so every start
//     between them ends there too;
//   - the run of regional indicators or of Extend characters (`kind`) that
//     ends at `known` begins at `run`; `flag` is the parity of the
//     indicators in [run, known), or for Extend whether an
//     Extended_Pictographic character stands just before the run.
template <typename CU>
struct cluster_memo {
  const CU* start = nullptr;
  const CU* end = nullptr;
  const CU* from = nullptr;
  const CU* to = nullptr;
  const CU* run = nullptr;
  const CU* known = nullptr;
  int kind = -1;  // ucd::gb_regional_indicator or ucd::gb_extend
  bool flag = false;
};

// End of the extended grapheme cluster that starts at p (start <= p < end).
// Where the cluster ends can depend on the text before p, which the
// boundaries of the whole subject take into account, as Perl's do: a
// regional indicator after an odd run of them closes a pair (GB12/GB13),
// and a ZWJ or Extend after a pictograph and Extend* lets a ZWJ join the
// next pictograph (GB11). The state after p is therefore derived from the
// run of those characters that ends at p; text before the checked part of
// the subject is only decoded within its bounds.
template <typename CU>
const CU* grapheme_cluster_end(const CU* start, const CU* p, const CU* end, bool utf,
                               cluster_memo<CU>* memo = nullptr) {
  if (memo != nullptr && (memo->start != start || memo->end != end)) *memo = {start, end};
  if (memo != nullptr && memo->from != nullptr && memo->from < p && p < memo->to) return memo->to;
  std::uint32_t c;
  const CU* next = p + read_char(p, end, utf, c);
  int g = ucd::grapheme_break_of(c);
  ucd::grapheme_state state = ucd::grapheme_start(c);
  if (g == ucd::gb_regional_indicator || g == ucd::gb_extend || g == ucd::gb_zwj) {
    // Walks back over the run before p: regional indicators before one,
    // Extend characters before Extend or ZWJ, counting the indicators.
    const int kind = g == ucd::gb_regional_indicator ? g : ucd::gb_extend;
    const bool remembered = memo != nullptr && memo->kind == kind && memo->known <= p;
    const CU* q = p;
    bool flag = false;
    std::size_t count = 0;
    for (;;) {
      if (remembered && q == memo->known) {
        flag = kind == ucd::gb_extend ? memo->flag : (memo->flag != ((count & 1) != 0));
        q = memo->run;
        break;
      }
      if (q <= start) {
        flag = kind == ucd::gb_regional_indicator && (count & 1) != 0;
        break;
      }
      const CU* b = utf ? previous(start, q) : q - 1;
      std::uint32_t pc;
      read_char(b, q, utf, pc);
      int pg = ucd::grapheme_break_of(pc);
      if (pg != kind) {
        flag = kind == ucd::gb_extend ? pg == ucd::gb_extended_pictographic : (count & 1) != 0;
        break;
      }
      count++;
      q = b;
    }
    if (memo != nullptr) {
      memo->run = q;
      memo->known = p;
      memo->kind = kind;
      memo->flag = flag;
    }
    // The state after p, as a walk from the start of the run would leave it.
    if (kind == ucd::gb_regional_indicator)
      state.odd_regional_indicators = !flag;
    else if (flag)
      state.pictographic = g == ucd::gb_zwj ? 2 : 1;
  }
  const CU* q = next;
  while (q < end) {
    int n = read_char(q, end, utf, c);
    if (ucd::grapheme_break_before(state, c)) break;
    q += n;
  }
  if (memo != nullptr) {
    memo->from = p;
    memo->to = q;
  }
  return q;
}

// The same for text that begins at p.
template <typename CU>
const CU* grapheme_cluster_end(const CU* p, const CU* end, bool utf) {
  return grapheme_cluster_end(p, p, end, utf);
}

}  // namespace vorlo::utf

#endif
