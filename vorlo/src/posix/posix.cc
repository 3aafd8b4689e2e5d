// The POSIX-style wrapper (libvorlo-posix): regcomp, regexec, regerror and
// regfree over the 8-bit library. Compile flags become native options; the
// execute call applies POSIX's rules for REG_NOTBOL, REG_NOTEOL and
// REG_STARTEND and reports groups that did not take part as -1.
//
// Everything else is the native pattern language: REG_NEWLINE is the
// multiline option (^ and $ also at internal newlines), REG_DOTALL lets the
// dot match a newline, and so on.
//
// Covered by tests/unit/posix_wrapper.cc and the posix_* script tests.
#include <climits>
#include <cstdint>
#include <cstring>

#include "vorlo_posix.h"

namespace {

// Our own wording; the index is the error code.
constexpr const char* error_texts[] = {
    "no error",
    "no match",
    "the pattern is not valid",
    "collating elements ([. .] and [= =]) are not supported",
    "the character class or property name is not known",
    "an escape after a backslash is not valid",
    "a reference is to a group that does not exist",
    "a [ has no closing ]",
    "the parentheses do not pair up",
    "a { has no closing }",
    "the numbers in a {} quantifier are not valid",
    "a range in a character class is not valid",
    "memory or a resource limit ran out",
    "a quantifier does not follow an item that can be repeated",
    "an argument is not valid",
    "internal error",
    "the call needs something this build of the library lacks",
};
static_assert(sizeof error_texts / sizeof error_texts[0] == VORLO_REG_UNSUP + 1);
constexpr const char* unknown_error_text = "unknown error code";

// regex_error_offset when no compile error is recorded.
constexpr size_t no_error_offset = SIZE_MAX;

// The POSIX code for a native compile error number.
int posix_compile_error(int error) {
  switch (error) {
    case VORLO_ERROR_POSIX_COLLATING:
      return VORLO_REG_ECOLLATE;
    case VORLO_ERROR_UNKNOWN_POSIX_CLASS:
    case VORLO_ERROR_POSIX_CLASS_OUTSIDE:
    case VORLO_ERROR_UNKNOWN_PROPERTY:
    case VORLO_ERROR_PROPERTY_SYNTAX:
      return VORLO_REG_ECTYPE;
    case VORLO_ERROR_MISSING_CLASS_END:
      return VORLO_REG_EBRACK;
    case VORLO_ERROR_CLASS_RANGE_ORDER:
    case VORLO_ERROR_CLASS_RANGE_INVALID:
      return VORLO_REG_ERANGE;
    case VORLO_ERROR_NOTHING_TO_REPEAT:
      return VORLO_REG_BADRPT;
    case VORLO_ERROR_QUANTIFIER_ORDER:
    case VORLO_ERROR_QUANTIFIER_TOO_BIG:
      return VORLO_REG_BADBR;
    case VORLO_ERROR_MISSING_CLOSING_PARENTHESIS:
    case VORLO_ERROR_UNMATCHED_CLOSING_PARENTHESIS:
    case VORLO_ERROR_COMMENT_NOT_CLOSED:
    case VORLO_ERROR_CONDITION_NOT_CLOSED:
      return VORLO_REG_EPAREN;
    case VORLO_ERROR_NO_SUCH_GROUP:
    case VORLO_ERROR_NO_SUCH_NAMED_GROUP:
    case VORLO_ERROR_GROUP_NUMBER_TOO_BIG:
      return VORLO_REG_ESUBREG;
    case VORLO_ERROR_NO_MEMORY:
    case VORLO_ERROR_PATTERN_TOO_LARGE:
    case VORLO_ERROR_PATTERN_TOO_LONG:
    case VORLO_ERROR_PARENS_TOO_DEEP:
      return VORLO_REG_ESPACE;
    case VORLO_ERROR_BAD_OPTIONS:
    case VORLO_ERROR_NULL_PATTERN:
    case VORLO_ERROR_LITERAL_OPTIONS:
      return VORLO_REG_INVARG;
    case VORLO_ERROR_COMPILER_INTERNAL:
      return VORLO_REG_ASSERT;
    default:
      break;
  }
  // The escape errors are numbered together, from 101.
  if (error >= VORLO_ERROR_END_BACKSLASH && error <= VORLO_ERROR_UNSUPPORTED_BOUNDARY)
    return VORLO_REG_EESCAPE;
  return VORLO_REG_BADPAT;
}

// The POSIX code for a native match error.
int posix_match_error(int error) {
  switch (error) {
    case VORLO_ERROR_NOMATCH:
    case VORLO_ERROR_PARTIAL:
      return VORLO_REG_NOMATCH;
    case VORLO_ERROR_MATCHLIMIT:
    case VORLO_ERROR_DEPTHLIMIT:
    case VORLO_ERROR_HEAPLIMIT:
    case VORLO_ERROR_NOMEMORY:
    case VORLO_ERROR_JIT_STACKLIMIT:
      return VORLO_REG_ESPACE;
    case VORLO_ERROR_BADOPTION:
    case VORLO_ERROR_BADOFFSET:
    case VORLO_ERROR_BADUTFOFFSET:
    case VORLO_ERROR_NULL_ARGUMENT:
      return VORLO_REG_INVARG;
    case VORLO_ERROR_UNAVAILABLE:
      return VORLO_REG_UNSUP;
    default:
      break;
  }
  // Malformed UTF in the subject.
  if (error <= VORLO_ERROR_UTF8_ISOLATED_CONTINUATION && error >= VORLO_ERROR_UTF32_TOO_BIG)
    return VORLO_REG_INVARG;
  return VORLO_REG_ASSERT;
}

constexpr int compile_flags = VORLO_REG_ICASE | VORLO_REG_NEWLINE | VORLO_REG_DOTALL |
                              VORLO_REG_NOSUB | VORLO_REG_UTF | VORLO_REG_UNGREEDY |
                              VORLO_REG_UCP | VORLO_REG_PEND | VORLO_REG_NOSPEC;
constexpr int execute_flags =
    VORLO_REG_NOTBOL | VORLO_REG_NOTEOL | VORLO_REG_STARTEND | VORLO_REG_NOTEMPTY;

uint32_t native_options(int flags) {
  uint32_t options = 0;
  if (flags & VORLO_REG_ICASE) options |= VORLO_CASELESS;
  if (flags & VORLO_REG_NEWLINE) options |= VORLO_MULTILINE;
  if (flags & VORLO_REG_DOTALL) options |= VORLO_DOTALL;
  if (flags & VORLO_REG_UTF) options |= VORLO_UTF;
  if (flags & VORLO_REG_UNGREEDY) options |= VORLO_UNGREEDY;
  if (flags & VORLO_REG_UCP) options |= VORLO_UCP;
  if (flags & VORLO_REG_NOSPEC) options |= VORLO_LITERAL;
  return options;
}

}  // namespace

extern "C" {

int vorlo_regcomp(vorlo_regex_t* regex, const char* pattern, int flags) {
  if (regex == nullptr) return VORLO_REG_INVARG;
  // regex_end is an input; everything else is set here.
  const char* end = regex->regex_end;
  std::memset(regex, 0, sizeof *regex);
  regex->regex_end = end;
  regex->regex_error_offset = no_error_offset;
  regex->regex_flags = flags;
  if ((flags & ~compile_flags) != 0 || pattern == nullptr) return VORLO_REG_INVARG;

  size_t length = VORLO_ZERO_TERMINATED;
  if (flags & VORLO_REG_PEND) {
    if (end == nullptr || end < pattern) return VORLO_REG_INVARG;
    length = static_cast<size_t>(end - pattern);
  }
  const uint32_t options = native_options(flags);

  int error = 0;
  size_t offset = 0;
  vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(pattern), length,
                                       options, &error, &offset, nullptr);
  if (code == nullptr) {
    regex->regex_error_offset = offset;
    return posix_compile_error(error);
  }
  uint32_t groups = 0;
  vorlo_match_data_8* match_data = vorlo_match_data_create_from_pattern_8(code, nullptr);
  if (match_data == nullptr || vorlo_pattern_info_8(code, VORLO_INFO_CAPTURE_COUNT, &groups) != 0) {
    vorlo_match_data_free_8(match_data);
    vorlo_code_free_8(code);
    return VORLO_REG_ESPACE;
  }
  regex->regex_code = code;
  regex->regex_match_data = match_data;
  regex->regex_group_count = groups;
  return 0;
}

int vorlo_regexec(const vorlo_regex_t* regex, const char* subject, size_t count,
                  vorlo_regmatch_t* match, int flags) {
  if (regex == nullptr || regex->regex_code == nullptr || regex->regex_match_data == nullptr ||
      subject == nullptr || (flags & ~execute_flags) != 0)
    return VORLO_REG_INVARG;
  if (count > 0 && match == nullptr) return VORLO_REG_INVARG;

  uint32_t options = 0;
  if (flags & VORLO_REG_NOTBOL) options |= VORLO_NOTBOL;
  if (flags & VORLO_REG_NOTEOL) options |= VORLO_NOTEOL;
  if (flags & VORLO_REG_NOTEMPTY) options |= VORLO_NOTEMPTY;

  // With REG_STARTEND the subject is the part from match[0].rm_so to
  // match[0].rm_eo: ^ can match at its start (unless REG_NOTBOL), and the
  // offsets reported still count from `subject`.
  size_t start = 0;
  size_t length = VORLO_ZERO_TERMINATED;
  if (flags & VORLO_REG_STARTEND) {
    if (match == nullptr) return VORLO_REG_INVARG;
    if (match[0].rm_so < 0 || match[0].rm_eo < match[0].rm_so) return VORLO_REG_INVARG;
    start = static_cast<size_t>(match[0].rm_so);
    length = static_cast<size_t>(match[0].rm_eo - match[0].rm_so);
  }

  const bool report = count > 0 && (regex->regex_flags & VORLO_REG_NOSUB) == 0;
  vorlo_match_data_8* md = regex->regex_match_data;
  int rc = vorlo_match_8(regex->regex_code, reinterpret_cast<const uint8_t*>(subject) + start,
                         length, 0, options, md, nullptr);
  if (rc < 0) return posix_match_error(rc);
  if (!report) return 0;

  const size_t* ovector = vorlo_get_ovector_pointer_8(md);
  const size_t pairs = vorlo_get_ovector_count_8(md);
  // Offsets are ints in this interface; a match beyond INT_MAX cannot be
  // reported.
  for (size_t i = 0; i < count && i < pairs; i++) {
    if (ovector[2 * i] != VORLO_UNSET && ovector[2 * i + 1] + start > INT_MAX)
      return VORLO_REG_ESPACE;
  }
  for (size_t i = 0; i < count; i++) {
    if (i < pairs && ovector[2 * i] != VORLO_UNSET) {
      match[i].rm_so = static_cast<vorlo_regoff_t>(ovector[2 * i] + start);
      match[i].rm_eo = static_cast<vorlo_regoff_t>(ovector[2 * i + 1] + start);
    } else {
      match[i].rm_so = -1;
      match[i].rm_eo = -1;
    }
  }
  return 0;
}

size_t vorlo_regerror(int error_code, const vorlo_regex_t* regex, char* buffer,
                      size_t buffer_size) {
  const char* text = error_code >= 0 && error_code <= VORLO_REG_UNSUP ? error_texts[error_code]
                                                                      : unknown_error_text;
  // A compile error names the offset in the pattern where it was found.
  char full[160];
  size_t n = std::strlen(text);
  std::memcpy(full, text, n);
  if (regex != nullptr && regex->regex_code == nullptr &&
      regex->regex_error_offset != no_error_offset && error_code != 0) {
    char digits[24];
    size_t k = 0;
    size_t value = regex->regex_error_offset;
    do {
      digits[k++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    static constexpr char at[] = " at offset ";
    std::memcpy(full + n, at, sizeof at - 1);
    n += sizeof at - 1;
    while (k > 0) full[n++] = digits[--k];
  }
  full[n] = 0;
  const size_t needed = n + 1;
  if (buffer != nullptr && buffer_size > 0) {
    const size_t copied = needed <= buffer_size ? n : buffer_size - 1;
    std::memcpy(buffer, full, copied);
    buffer[copied] = 0;
  }
  return needed;
}

void vorlo_regfree(vorlo_regex_t* regex) {
  if (regex == nullptr) return;
  vorlo_match_data_free_8(regex->regex_match_data);
  vorlo_code_free_8(regex->regex_code);
  regex->regex_code = nullptr;
  regex->regex_match_data = nullptr;
  regex->regex_group_count = 0;
}

}  // extern "C"
