// vorlo_get_error_message: the text of every error number, from the lists in
// vorlo.h, written in the caller's code units.
//
// Covered by tests/unit/core_error_messages.cc.
#include <cstring>

#include "core/layouts.h"

namespace vorlo {
namespace {

// Numbers that other programs rely on. The rest of each list is ours.
static_assert(VORLO_ERROR_NOMATCH == -1 && VORLO_ERROR_PARTIAL == -2);
static_assert(VORLO_ERROR_UTF8_ISOLATED_CONTINUATION == -3 && VORLO_ERROR_UTF8_SIX_BYTES == -23);
static_assert(VORLO_ERROR_UTF16_MISSING_LOW == -24 && VORLO_ERROR_UTF16_ISOLATED_LOW == -26);
static_assert(VORLO_ERROR_UTF32_SURROGATE == -27 && VORLO_ERROR_UTF32_TOO_BIG == -28);
static_assert(VORLO_ERROR_BADDATA == -29);
static_assert(VORLO_ERROR_BADMODE == -32);
static_assert(VORLO_ERROR_BADOPTION == -34);
static_assert(VORLO_ERROR_BADUTFOFFSET == -36);
static_assert(VORLO_ERROR_CALLOUT == -37);
static_assert(VORLO_ERROR_MATCHLIMIT == -47);
static_assert(VORLO_ERROR_NOMEMORY == -48);
static_assert(VORLO_ERROR_NOUNIQUESUBSTRING == -50);
static_assert(VORLO_ERROR_DEPTHLIMIT == -53);
static_assert(VORLO_ERROR_UNSET == -55);
static_assert(VORLO_ERROR_HEAPLIMIT == -63);

struct error_text {
  int number;
  const char* text;
};

#define VORLO_ERROR_ENTRY(number, name, text) {number, text},
constexpr error_text error_texts[] = {{0, "no error"},
                                      VORLO_COMPILE_ERROR_LIST(VORLO_ERROR_ENTRY)
                                          VORLO_MATCH_ERROR_LIST(VORLO_ERROR_ENTRY)};
#undef VORLO_ERROR_ENTRY

// The negative numbers run without gaps from -1 down to the last one.
#define VORLO_COUNT_ENTRY(number, name, text) +1
static_assert(0 VORLO_MATCH_ERROR_LIST(VORLO_COUNT_ENTRY) == -VORLO_ERROR_MATCH_LAST);
#undef VORLO_COUNT_ENTRY

const char* find_text(int number) {
  for (const error_text& e : error_texts)
    if (e.number == number) return e.text;
  return nullptr;
}

// Copies the text and a terminating zero; a buffer too small for both gets
// as much of the text as fits (still terminated) and the result -48.
template <typename CU>
int get_error_message(int number, CU* buffer, size_t units) {
  const char* text = find_text(number);
  if (text == nullptr) return VORLO_ERROR_BADDATA;
  size_t length = std::strlen(text);
  if (buffer == nullptr || units == 0) return VORLO_ERROR_NOMEMORY;
  size_t fit = length < units ? length : units - 1;
  for (size_t i = 0; i < fit; i++) buffer[i] = static_cast<unsigned char>(text[i]);
  buffer[fit] = 0;
  return fit == length ? static_cast<int>(length) : VORLO_ERROR_NOMEMORY;
}

}  // namespace
}  // namespace vorlo

extern "C" {
int vorlo_get_error_message_8(int n, uint8_t* buffer, size_t units) {
  return vorlo::get_error_message(n, buffer, units);
}
int vorlo_get_error_message_16(int n, uint16_t* buffer, size_t units) {
  return vorlo::get_error_message(n, buffer, units);
}
int vorlo_get_error_message_32(int n, uint32_t* buffer, size_t units) {
  return vorlo::get_error_message(n, buffer, units);
}
}
