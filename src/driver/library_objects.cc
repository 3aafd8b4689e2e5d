// Library objects: the self-check, creation for the chosen width, the held
// pattern of a group, and release in the clean-up's order.
#include "driver/library_objects.h"

#include <cstdio>
#include <cstdlib>

#include "driver/run_state.h"
#include "driver/tracked_alloc.h"

namespace {

// Parentheses nesting limit of the default compile context.
constexpr uint32_t default_parens_nest_limit = 220;

// An item the library does not have.
constexpr uint32_t unknown_config_item = 999;

// A string item: the size asked for with no buffer must fit the run state's
// buffer and equal what the fetch into it reports.
bool fetch_config_string(uint32_t item, char* buffer) {
  // Called without a buffer the library reports the size, which is checked against
  // version_string_size before the second call writes anything.
  int needed = vorlo_config_8(item, nullptr);
  if (needed <= 0 || static_cast<size_t>(needed) > version_string_size) return false;
  return vorlo_config_8(item, buffer) == needed;
}

// Ends the process at once, leaving whatever was already created to process exit.
[[noreturn]] void creation_failure() {
  std::fprintf(stderr, "vorlotest: failed to create the library contexts\n");
  std::exit(1);
}

// The general context comes first because the other objects are made from it; then the defaults,
// then the working copies taken from them. Results are tested before a later step uses them.
template <int W>
void create_for_width() {
  using L = lib<W>;
  auto& o = objects<W>;
  o.general_context = L::general_context_create(tracked_malloc, tracked_free, nullptr);
  if (o.general_context == nullptr) creation_failure();
  o.default_compile_context = L::compile_context_create(o.general_context);
  o.default_match_context = L::match_context_create(o.general_context);
  o.default_convert_context = L::convert_context_create(o.general_context);
  if (o.default_compile_context == nullptr || o.default_match_context == nullptr ||
      o.default_convert_context == nullptr)
    creation_failure();
  o.compile_context = L::compile_context_copy(o.default_compile_context);
  o.match_context = L::match_context_copy(o.default_match_context);
  o.convert_context = L::convert_context_copy(o.default_convert_context);
  o.match_data = L::match_data_create(default_ovector_count, o.general_context);
  if (o.compile_context == nullptr || o.match_context == nullptr || o.convert_context == nullptr ||
      o.match_data == nullptr)
    creation_failure();
  // Kept in step with the match data just made.
  match_data_capacity = default_ovector_count;
  // Applied to the default context after the working copy was taken, so this call leaves
  // compile_context as it was.
  L::set_parens_nest_limit(o.default_compile_context, default_parens_nest_limit);
}

// The current width's own objects, before any context goes.
template <int W>
void release_width_objects() {
  using L = lib<W>;
  auto& o = objects<W>;
  L::match_data_free(o.match_data);
  o.match_data = nullptr;
  L::code_free(o.compiled_code);
  o.compiled_code = nullptr;
  // The count is shared by all widths while the slots are per width, so this must run for the
  // width that filled the stack. A count of 3 frees slots 2, 1 and 0.
  while (pattern_stack_count > 0) {
    pattern_stack_count--;
    L::code_free(pattern_stack<W>[pattern_stack_count]);
    pattern_stack<W>[pattern_stack_count] = nullptr;
  }
  // Needs the general context, so it has to come before release_contexts.
  if (o.general_context != nullptr) L::jit_free_unused_memory(o.general_context);
  L::jit_stack_free(current_jit_stack<W>);
  current_jit_stack<W> = nullptr;
  current_jit_stack_kib = 0;
}

template <int W>
void release_contexts() {
  using L = lib<W>;
  auto& o = objects<W>;
  L::general_context_free(o.general_context);
  L::compile_context_free(o.default_compile_context);
  L::compile_context_free(o.compile_context);
  L::match_context_free(o.default_match_context);
  L::match_context_free(o.match_context);
  L::convert_context_free(o.default_convert_context);
  L::convert_context_free(o.convert_context);
  // Clears the match data and code pointers too, which would leak had release_width_objects not
  // freed them first.
  o = width_objects<W>{};
}

// A non-null regex_code marks a held POSIX pattern; resetting it makes a second call do nothing.
void release_posix_regex() {
  if (posix_regex.regex_code == nullptr) return;
  vorlo_regfree(&posix_regex);
  posix_regex.regex_code = nullptr;
}

}  // namespace

// Also fills the three version strings, which the configuration report then finds ready. The
// numeric items must report 4 bytes, the size of a uint32_t.
int library_self_check() {
  if (!fetch_config_string(VORLO_CONFIG_VERSION, library_version) ||
      !fetch_config_string(VORLO_CONFIG_UNICODE_VERSION, unicode_version) ||
      !fetch_config_string(VORLO_CONFIG_JIT_TARGET, jit_target) ||
      vorlo_config_8(VORLO_CONFIG_UNICODE, nullptr) != 4 ||
      vorlo_config_8(VORLO_CONFIG_MATCH_LIMIT, nullptr) != 4) {
    std::fprintf(stderr, "** Error in vorlo_config(): bad length\n");
    return 1;
  }
  uint32_t value = 0;
  // Tried both without and with a destination, since each form must reject the item.
  if (vorlo_config_8(unknown_config_item, nullptr) != VORLO_ERROR_BADOPTION ||
      vorlo_config_8(unknown_config_item, &value) != VORLO_ERROR_BADOPTION) {
    std::fprintf(stderr, "** Error in vorlo_config(): bad option not diagnosed\n");
    return 1;
  }
  return 0;
}

void create_library_objects() {
  with_width(code_unit_width, []<int W>() { create_for_width<W>(); });
}

// The POSIX pattern is looked at first because it does not depend on the width.
bool pattern_is_held() {
  if (posix_regex.regex_code != nullptr) return true;
  return with_width(code_unit_width, []<int W>() { return objects<W>.compiled_code != nullptr; });
}

// Clears both forms, so pattern_is_held turns false and the final clean-up cannot free them again.
// Stacked patterns stay.
void release_held_pattern() {
  release_posix_regex();
  with_width(code_unit_width, []<int W>() {
    lib<W>::code_free(objects<W>.compiled_code);
    objects<W>.compiled_code = nullptr;
  });
}

// code_unit_width must still be the one used at creation, as the first step releases that width's
// objects. Contexts of all three widths follow, the unused ones still empty.
void release_library_objects() {
  with_width(code_unit_width, []<int W>() { release_width_objects<W>(); });
  release_posix_regex();
  release_contexts<8>();
  // free accepts null, so a buffer that was not allocated needs no test.
  std::free(pattern_buffer16);
  pattern_buffer16 = nullptr;
  pattern_buffer16_size = 0;
  release_contexts<16>();
  std::free(pattern_buffer32);
  pattern_buffer32 = nullptr;
  pattern_buffer32_size = 0;
  release_contexts<32>();
}
