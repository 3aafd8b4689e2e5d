/*
 * Routes one setting of a compile or match context to the library's setter or getter for the
 * code-unit width in use. with_width turns the run-time width into the template argument W, which
 * selects the library functions and the context objects alike. The context id then picks the
 * default or the working context, and the field picks the call. A null context makes a set do
 * nothing and a get return 0, so a caller that must tell the difference has to ask
 * context_available first.
 */
#include "modifiers/context_settings.h"

#include "driver/run_state.h"
#include "library/lib.h"

namespace {

// Each id other than default_compile gives the working compile context, even a match id, so
// callers test is_compile first. match_context_of falls back in the same way.
template <int W>
typename lib<W>::compile_context* compile_context_of(context_id ctx) {
  return ctx == context_id::default_compile ? objects<W>.default_compile_context
                                            : objects<W>.compile_context;
}

template <int W>
typename lib<W>::match_context* match_context_of(context_id ctx) {
  return ctx == context_id::default_match ? objects<W>.default_match_context
                                          : objects<W>.match_context;
}

bool is_compile(context_id ctx) {
  return ctx == context_id::default_compile || ctx == context_id::compile;
}

}  // namespace

bool context_available(context_id ctx) {
  return with_width(code_unit_width, [&]<int W>() {
    return is_compile(ctx) ? compile_context_of<W>(ctx) != nullptr
                           : match_context_of<W>(ctx) != nullptr;
  });
}

// The values reaching here were range checked by the modifier parser: 32-bit
// settings never exceed 0xFFFFFFFE, and the codes are valid library codes.
void set_context_setting(context_id ctx, modifier_field setting, uint64_t value) {
  with_width(code_unit_width, [&]<int W>() {
    using L = lib<W>;
    // Two settings, the maximum pattern length and the offset limit, are passed as the full 64-bit
    // value. The others get this 32-bit copy, which loses nothing because of the range check.
    auto narrow = static_cast<uint32_t>(value);
    if (is_compile(ctx)) {
      typename L::compile_context* c = compile_context_of<W>(ctx);
      if (c == nullptr) return;
      switch (setting) {
        case modifier_field::cc_max_pattern_length:
          L::set_max_pattern_length(c, value);
          break;
        case modifier_field::cc_bsr:
          L::set_bsr(c, narrow);
          break;
        case modifier_field::cc_newline:
          L::set_newline(c, narrow);
          break;
        case modifier_field::cc_parens_nest_limit:
          L::set_parens_nest_limit(c, narrow);
          break;
        case modifier_field::cc_extra_options:
          L::set_compile_extra_options(c, narrow);
          break;
        // A match setting sent to a compile context ends here and is dropped without a message.
        default:
          break;
      }
    } else {
      typename L::match_context* m = match_context_of<W>(ctx);
      if (m == nullptr) return;
      switch (setting) {
        case modifier_field::mc_offset_limit:
          L::set_offset_limit(m, value);
          break;
        case modifier_field::mc_heap_limit:
          L::set_heap_limit(m, narrow);
          break;
        case modifier_field::mc_match_limit:
          L::set_match_limit(m, narrow);
          break;
        case modifier_field::mc_depth_limit:
          L::set_depth_limit(m, narrow);
          break;
        default:
          break;
      }
    }
  });
}

uint64_t get_context_setting(context_id ctx, modifier_field setting) {
  // The return type is spelled out because the plain 0 and the getters' results need not have one
  // type, which a deduced return type would require.
  return with_width(code_unit_width, [&]<int W>() -> uint64_t {
    using L = lib<W>;
    if (is_compile(ctx)) {
      const typename L::compile_context* c = compile_context_of<W>(ctx);
      if (c == nullptr) return 0;
      switch (setting) {
        case modifier_field::cc_max_pattern_length:
          return L::get_max_pattern_length(c);
        case modifier_field::cc_bsr:
          return L::get_bsr(c);
        case modifier_field::cc_newline:
          return L::get_newline(c);
        case modifier_field::cc_parens_nest_limit:
          return L::get_parens_nest_limit(c);
        case modifier_field::cc_extra_options:
          return L::get_compile_extra_options(c);
        default:
          return 0;
      }
    }
    const typename L::match_context* m = match_context_of<W>(ctx);
    if (m == nullptr) return 0;
    switch (setting) {
      case modifier_field::mc_offset_limit:
        return L::get_offset_limit(m);
      case modifier_field::mc_heap_limit:
        return L::get_heap_limit(m);
      case modifier_field::mc_match_limit:
        return L::get_match_limit(m);
      case modifier_field::mc_depth_limit:
        return L::get_depth_limit(m);
      default:
        return 0;
    }
  });
}
