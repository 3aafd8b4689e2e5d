// What the entry points of the matchers (vorlo_match, vorlo_dfa_match) do
// alike around a match: the UTF check of the text a match may look at, the
// heap limit in bytes, the copy of the subject kept in the match data, and
// recording the result there.
#ifndef VORLO_CORE_CALL_COMMON_H
#define VORLO_CORE_CALL_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"
#include "format/compiled_code.h"
#include "unicode/ucd.h"
#include "vorlo.h"

namespace vorlo::match {

// The subject as every match call takes it: a null subject of length 0
// (or zero-terminated) is the empty one, and a zero-terminated one is
// measured. 0, or the null-argument error.
template <typename CU>
int take_subject(const CU*& subject, size_t& length) {
  static const CU empty[1] = {0};
  if (subject == nullptr) {
    if (length != 0 && length != VORLO_ZERO_TERMINATED) return VORLO_ERROR_NULL_ARGUMENT;
    subject = empty;
    length = 0;
  }
  if (length == VORLO_ZERO_TERMINATED) {
    length = 0;
    while (subject[length] != 0) length++;
  }
  return 0;
}

// 0 when h is a compiled pattern of this width, else its error.
template <typename CU>
int check_code(const format::compiled_header* h) {
  if (h->code_marker != format::compiled_code_marker) return VORLO_ERROR_BADMAGIC;
  if (format::code_unit_bytes_of(h) != sizeof(CU)) return VORLO_ERROR_BADMODE;
  return 0;
}

inline size_t heap_limit_bytes(uint32_t kib) {
  uint64_t bytes = static_cast<uint64_t>(kib) * 1024;
  return bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
}

template <typename CU>
int finish(typename api<CU>::match_data* md, int rc) {
  md->rc = rc;
  return rc;
}

// Replaces any earlier private copy of the subject by a copy of this one.
template <typename CU>
bool copy_subject(typename api<CU>::match_data* md, const CU* subject, size_t length) {
  if (md->match_data_flags & match_data_flag_own_subject) {
    release(md->memctl, const_cast<CU*>(md->match_data_subject));
    md->match_data_flags &= static_cast<uint8_t>(~match_data_flag_own_subject);
  }
  CU* copy = static_cast<CU*>(allocate(md->memctl, length * sizeof(CU) + sizeof(CU)));
  if (copy == nullptr) return false;
  if (length > 0) std::memcpy(copy, subject, length * sizeof(CU));
  copy[length] = 0;
  md->match_data_subject = copy;
  md->match_data_flags |= match_data_flag_own_subject;
  return true;
}

// The UTF check of a UTF subject: only what a match from start_offset can
// look at is checked, from the longest lookbehind before it to the end, so
// that a global loop calling again from each match end does not re-check the
// text behind it. 0, or the UTF error (with md's start character at the
// fault) or the bad-offset error for a start inside a character.
template <typename CU>
int check_subject_utf(const format::compiled_header* h, const CU* subject, size_t length,
                      size_t start_offset, typename api<CU>::match_data* md) {
  size_t from = start_offset;
  for (uint32_t i = 0; i < h->max_lookbehind && from > 0; i++) {
    from--;
    if constexpr (sizeof(CU) == 1)
      while (from > 0 && (subject[from] & 0xC0) == 0x80) from--;
    else if constexpr (sizeof(CU) == 2)
      if (from > 0 && subject[from] >= 0xDC00 && subject[from] <= 0xDFFF) from--;
  }
  // From a character start, so that an offset inside a character is
  // reported as such after the check.
  if constexpr (sizeof(CU) == 1)
    while (from > 0 && from < length && (subject[from] & 0xC0) == 0x80) from--;
  else if constexpr (sizeof(CU) == 2)
    if (from > 0 && from < length && subject[from] >= 0xDC00 && subject[from] <= 0xDFFF) from--;
  size_t fault = 0;
  int e = ucd::validate_utf(subject + from, length - from, &fault);
  if (e != 0) {
    md->startchar = from + fault;
    return e;
  }
  if (start_offset < length) {
    CU u = subject[start_offset];
    bool inside = sizeof(CU) == 1   ? (u & 0xC0) == 0x80
                  : sizeof(CU) == 2 ? (u >= 0xDC00 && u <= 0xDFFF)
                                    : false;
    if (inside) return VORLO_ERROR_BADUTFOFFSET;
  }
  return 0;
}

}  // namespace vorlo::match

#endif
