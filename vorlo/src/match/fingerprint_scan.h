// Start scan for alternations of many literals (8-bit code units).
//
// When every alternative of the pattern's leading alternation begins with
// literal units (after \b or \B, which read no unit), a match starts where
// one of those literals stands. Each alternative contributes its first m
// units, its fingerprint, where m (2 to 3) is the shortest literal among
// them; caseless ASCII letters contribute both cases. The fingerprints are
// spread over eight buckets, and for each of the m positions two 16-entry
// tables give, per low and per high nibble of a unit, the buckets whose
// fingerprint may hold a unit with that nibble there. Sixteen starts are
// tested at a time: a start survives when some bucket's bit is set in both
// nibble tables at every position. That is a superset of the starts where a
// fingerprint stands (nibbles of different fingerprints in one bucket can
// combine), so a survivor is only a candidate: the attempt at it decides.
// No start where a fingerprint stands is ever passed over.
//
// The pair scan (alternative_pairs in search_plan.h) serves alternations of
// a few branches with few distinct leading units; this scan serves the rest,
// including literals beyond ASCII (their UTF-8 units are plain units here).
// The tables take 96 bytes of the plan; nothing is allocated.
//
// The test of sixteen starts needs a byte shuffle (SSSE3); the scan asks the
// processor once and falls back to testing one start at a time from the same
// tables when it is missing.
//
// Covered by tests/unit/match_search_opt.cc.
#ifndef VORLO_MATCH_FINGERPRINT_SCAN_H
#define VORLO_MATCH_FINGERPRINT_SCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/subject_chars.h"
#include "format/code_walk.h"
#include "format/opcodes.h"
#include "unicode/ucd.h"

namespace vorlo::match {

namespace fingerprint_detail {

#if defined(__x86_64__)
inline bool have_shuffle() {
  static const bool yes = __builtin_cpu_supports("ssse3");
  return yes;
}

// Bit b of byte i of the result: bucket b may hold a fingerprint at t + i.
__attribute__((target("ssse3"))) inline unsigned sixteen_starts(const uint8_t* t, unsigned m,
                                                                const uint8_t (*lo)[16],
                                                                const uint8_t (*hi)[16]) {
  const __m128i nibble = _mm_set1_epi8(0x0f);
  __m128i all = _mm_set1_epi8(static_cast<char>(0xff));
  for (unsigned j = 0; j < m; j++) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + j));
    __m128i l = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo[j])),
                                 _mm_and_si128(x, nibble));
    __m128i h = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hi[j])),
                                 _mm_and_si128(_mm_srli_epi16(x, 4), nibble));
    all = _mm_and_si128(all, _mm_and_si128(l, h));
  }
  __m128i none = _mm_cmpeq_epi8(all, _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xffffu;
}
#endif

}  // namespace fingerprint_detail

template <typename CU>
struct fingerprint_scan {
  // Wider units: the scan is not used.
  bool read(const subject_chars<CU>&, const CU*, unsigned) { return false; }
  const CU* find(const CU*, const CU*, const CU* end) const { return end; }
  bool at(const CU*, const CU*) const { return true; }
};

template <>
struct fingerprint_scan<uint8_t> {
  using CU = uint8_t;
  static constexpr unsigned max_width = 3;
  static constexpr unsigned max_alternatives = 64;
  uint8_t lo[max_width][16];
  uint8_t hi[max_width][16];
  uint8_t width = 0;  // m; 0: not set up

  // Reads the alternation whose bracket is at `bra`; its first alternative
  // begins `head` units after it (a capturing bracket holds its number
  // there). False when some alternative does not begin with at least two
  // literal units, or there are too many alternatives.
  bool read(const subject_chars<CU>& sc, const CU* bra, unsigned head) {
    using namespace format;
    struct print {
      uint8_t units[max_width][2];  // each position: the unit and its other case
      unsigned length;
    };
    print prints[max_alternatives];
    unsigned count = 0;
    unsigned shortest = max_width;
    const CU* alt = bra;
    for (;;) {
      if (count == max_alternatives) return false;
      print& f = prints[count++];
      f.length = 0;
      const CU* p = alt == bra ? bra + head : alt + 1 + format::link_size<CU>;
      while (*p == op_word_boundary || *p == op_not_word_boundary) p++;
      while (f.length < max_width && (*p == op_chr || *p == op_chr_caseless)) {
        const size_t n = item_length(p, sc.utf);
        if (n < 2) return false;
        if (*p == op_chr) {
          for (size_t i = 1; i < n && f.length < max_width; i++, f.length++)
            f.units[f.length][0] = f.units[f.length][1] = p[i];
        } else {
          uint32_t c = 0;
          sc.code_char(p + 1, c);
          const uint32_t o = sc.other_case(c);
          // Caseless beyond ASCII, or with a third case (k and the Kelvin
          // sign): the literal ends here.
          if (c >= 0x80 || o >= 0x80) break;
          if ((sc.utf || sc.ucp) && ucd::caseless_set_of(c) != 0) break;
          f.units[f.length][0] = static_cast<uint8_t>(c);
          f.units[f.length][1] = static_cast<uint8_t>(o);
          f.length++;
        }
        p += n;
      }
      if (f.length < 2) return false;
      if (f.length < shortest) shortest = f.length;
      const CU* next = alt + get_link(alt + 1);
      if (*next != op_alt) break;
      alt = next;
    }
    if (count < 2) return false;
    std::memset(lo, 0, sizeof lo);
    std::memset(hi, 0, sizeof hi);
    // Neighbours in the pattern share a bucket; with many alternatives each
    // bucket takes a run of them.
    for (unsigned i = 0; i < count; i++) {
      const uint8_t bit = static_cast<uint8_t>(1u << (i * 8 / count));
      for (unsigned j = 0; j < shortest; j++)
        for (uint8_t u : prints[i].units[j]) {
          lo[j][u & 0x0f] |= bit;
          hi[j][u >> 4] |= bit;
        }
    }
    width = static_cast<uint8_t>(shortest);
    return true;
  }

  // Whether the start at s survives the tables.
  bool at(const CU* s, const CU* end) const {
    if (end - s < static_cast<ptrdiff_t>(width)) return false;
    uint8_t b = 0xff;
    for (unsigned j = 0; j < width; j++) b &= lo[j][s[j] & 0x0f] & hi[j][s[j] >> 4];
    return b != 0;
  }

  // The first start in [s, last] that survives, or end.
  const CU* find(const CU* s, const CU* last, const CU* end) const {
#if defined(__x86_64__)
    if (fingerprint_detail::have_shuffle()) {
      // A block at s reads units s to s + 15 + width - 1, all before end.
      while (s <= last && static_cast<size_t>(end - s) >= 16u + width) {
        unsigned mask = fingerprint_detail::sixteen_starts(s, width, lo, hi);
        if (mask != 0) {
          const CU* c = s + __builtin_ctz(mask);
          return c <= last ? c : end;
        }
        s += 16;
      }
    }
#endif
    for (; s <= last && s < end; s++)
      if (at(s, end)) return s;
    return end;
  }
};

}  // namespace vorlo::match

#endif
