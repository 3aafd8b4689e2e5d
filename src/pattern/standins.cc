#include "pattern/standins.h"

#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"

namespace pattern_standin {

namespace {

struct flag {
  const char* name;
  int word;  // 0 options, 1 control, 2 control2
  uint32_t bit;
};

// In print_controls order for the control bits.
constexpr flag flags[] = {
    {"caseless", 0, 0x00000008u},
    {"i", 0, 0x00000008u},
    {"extended", 0, 0x00000080u},
    {"x", 0, 0x00000080u},
    {"utf", 0, 0x00080000u},
    {"match_invalid_utf", 0, 0x04000000u},
    {"expand", 1, ctl_expand},
    {"hex", 1, ctl_hex},
    {"info", 1, ctl_info},
    {"jitfast", 1, ctl_jitfast},
    {"jitverify", 1, ctl_jitverify},
    {"posix", 1, ctl_posix},
    {"push", 1, ctl_push},
    {"pushcopy", 1, ctl_pushcopy},
    {"pushtablescopy", 1, ctl_pushtablescopy},
    {"utf8_input", 1, ctl_utf8_input},
};

}  // namespace

bool decode_pattern_modifiers(const uint8_t* list) {
  const char* p = reinterpret_cast<const char*>(list);
  for (;;) {
    while (*p == ' ' || *p == ',' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    if (*p == 0) return true;
    size_t n = std::strcspn(p, ", \t\r\n");
    const flag* found = nullptr;
    for (const auto& f : flags)
      if (std::strlen(f.name) == n && std::memcmp(f.name, p, n) == 0) found = &f;
    if (found == nullptr) {
      std::fprintf(output_file, "** Unrecognized modifier '%.*s'\n", static_cast<int>(n), p);
      return false;
    }
    uint32_t* word = found->word == 0   ? &pattern_controls.options
                     : found->word == 1 ? &pattern_controls.control
                                        : &pattern_controls.control2;
    *word |= found->bit;
    p += n;
  }
}

void print_controls(uint32_t control, uint32_t control2, const char* leading) {
  std::fputs(leading, output_file);
  for (const auto& f : flags) {
    uint32_t word = f.word == 1 ? control : f.word == 2 ? control2 : 0;
    if (word & f.bit) std::fprintf(output_file, " %s", f.name);
  }
}

void reset_compile_context() {}

}  // namespace pattern_standin
