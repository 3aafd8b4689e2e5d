#include "modifiers/context_settings.h"

// Stand-in until the library's contexts are reachable from the driver: the
// settings are only remembered here.
namespace {

constexpr int setting_count = static_cast<int>(modifier_field::mc_depth_limit) -
                              static_cast<int>(modifier_field::cc_max_pattern_length) + 1;

uint64_t remembered[4][setting_count];

uint64_t& slot(context_id ctx, modifier_field f) {
  int i = static_cast<int>(f) - static_cast<int>(modifier_field::cc_max_pattern_length);
  return remembered[static_cast<int>(ctx)][i];
}

}  // namespace

bool context_available(context_id) {
  return true;
}

void set_context_setting(context_id ctx, modifier_field setting, uint64_t value) {
  slot(ctx, setting) = value;
}

uint64_t get_context_setting(context_id ctx, modifier_field setting) {
  return slot(ctx, setting);
}
