#include "pattern/standins.h"

#include <cstdio>

#include "driver/run_state.h"
#include "modifiers/controls.h"

namespace pattern_standin {

namespace {

struct control_name {
  const char* name;
  uint32_t bit;
};

// The control bits that pattern-line messages name, in print_controls order.
constexpr control_name names[] = {
    {"expand", ctl_expand}, {"hex", ctl_hex},           {"posix", ctl_posix},
    {"push", ctl_push},     {"pushcopy", ctl_pushcopy}, {"pushtablescopy", ctl_pushtablescopy},
};

}  // namespace

void print_controls(uint32_t control, uint32_t, const char* leading) {
  std::fputs(leading, output_file);
  for (const auto& n : names)
    if (control & n.bit) std::fprintf(output_file, " %s", n.name);
}

void reset_compile_context() {}

}  // namespace pattern_standin
