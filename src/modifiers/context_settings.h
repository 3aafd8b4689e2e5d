// Settings of the library's compile and match contexts that modifiers of
// scope 0 and 1 change, applied to the contexts of the code-unit width in use
// through the library's setters, and read back through its getters.
// Tested by tests/unit/modifiers_decode.cc and tests/scripts/modifiers_effects.
#ifndef VORLOTEST_MODIFIERS_CONTEXT_SETTINGS_H
#define VORLOTEST_MODIFIERS_CONTEXT_SETTINGS_H

#include <cstdint>

#include "modifiers/modifier_table.h"

enum class context_id : uint8_t { default_compile, compile, default_match, match };

// False when the context has not been created.
bool context_available(context_id ctx);

// Sets one cc_ or mc_ setting. Values of 32-bit settings are already range
// checked by the caller.
void set_context_setting(context_id ctx, modifier_field setting, uint64_t value);

// Reads one cc_ or mc_ setting back.
uint64_t get_context_setting(context_id ctx, modifier_field setting);

#endif
