// vorlo_config: the build configuration, answered in the code units of the
// caller's width for the string items.
//
// Covered by tests/unit/core_config.cc.
#include <cstring>

#include "core/defaults.h"
#include "core/jit_support.h"
#include "core/layouts.h"
#include "core/character_tables.h"

#define VORLO_STRINGIFY_(x) #x
// The extra level lets the argument expand before # applies: with VORLO_MAJOR defined as 3 this
// gives "3", while VORLO_STRINGIFY_ used directly would give "VORLO_MAJOR".
#define VORLO_STRINGIFY(x) VORLO_STRINGIFY_(x)

namespace vorlo {
namespace {

// Adjacent literals join at compile time, so VORLO_DATE must itself expand to a string literal.
constexpr const char* version_string = VORLO_STRINGIFY(VORLO_MAJOR) "." VORLO_STRINGIFY(
    VORLO_MINOR) "." VORLO_STRINGIFY(VORLO_PATCH) " " VORLO_DATE;

constexpr const char* no_jit_description = "none (built without the native-code back end)";

// Writes s with its terminating zero as code units; returns the units written,
// or only counts them when where is null.
template <typename CU>
int put_string(const char* s, void* where) {
  // Counted in code units, not bytes: "14.0.0" gives 7, which takes 28 bytes in the 32-bit width.
  size_t n = std::strlen(s) + 1;
  if (where != nullptr) {
    CU* out = static_cast<CU*>(where);
    // Going through unsigned char keeps a byte above 127 from being sign-extended into a wider
    // unit where char is signed.
    for (size_t i = 0; i < n; i++) out[i] = static_cast<unsigned char>(s[i]);
  }
  return static_cast<int>(n);
}

// Returns a size in bytes, 4 for every width, unlike put_string's count of units. Copying with
// memcpy means where need not be aligned.
int put_number(uint32_t value, void* where) {
  if (where != nullptr) std::memcpy(where, &value, sizeof value);
  return static_cast<int>(sizeof value);
}

// No buffer size is passed in, so where must have room for the whole answer; a call with null
// where returns the size needed. CU affects only the string items.
template <typename CU>
int config(uint32_t what, void* where) {
  const char* jit = jit_target_description();
  switch (what) {
    case VORLO_CONFIG_BSR:
      return put_number(default_bsr, where);
    case VORLO_CONFIG_JIT:
      return put_number(jit != nullptr ? 1 : 0, where);
    case VORLO_CONFIG_JIT_TARGET:
      return put_string<CU>(jit != nullptr ? jit : no_jit_description, where);
    case VORLO_CONFIG_LINK_SIZE:
      return put_number(link_size, where);
    case VORLO_CONFIG_MATCH_LIMIT:
      return put_number(default_match_limit, where);
    case VORLO_CONFIG_NEWLINE:
      return put_number(default_newline, where);
    case VORLO_CONFIG_PARENS_LIMIT:
      return put_number(default_parens_nest_limit, where);
    case VORLO_CONFIG_DEPTH_LIMIT:
      return put_number(default_depth_limit, where);
    case VORLO_CONFIG_UNICODE:
      return put_number(1, where);
    case VORLO_CONFIG_UNICODE_VERSION:
      return put_string<CU>(unicode_version, where);
    case VORLO_CONFIG_VERSION:
      return put_string<CU>(version_string, where);
    case VORLO_CONFIG_HEAP_LIMIT:
      return put_number(default_heap_limit, where);
    case VORLO_CONFIG_NEVER_BACKSLASH_C:
      return put_number(0, where);
    case VORLO_CONFIG_COMPILED_WIDTHS:
      return put_number(1 | 2 | 4, where);
    case VORLO_CONFIG_TABLES_LENGTH:
      return put_number(static_cast<uint32_t>(character_tables_length), where);
    default:
      // Negative, so it can't be mistaken for a size; where is left untouched.
      return VORLO_ERROR_BADOPTION;
  }
}

}  // namespace
}  // namespace vorlo

extern "C" {
int vorlo_config_8(uint32_t what, void* where) {
  return vorlo::config<uint8_t>(what, where);
}
int vorlo_config_16(uint32_t what, void* where) {
  return vorlo::config<uint16_t>(what, where);
}
int vorlo_config_32(uint32_t what, void* where) {
  return vorlo::config<uint32_t>(what, where);
}
}
