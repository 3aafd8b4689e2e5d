// The driver's view of the library: one name per operation for whichever
// width the run uses.
//
// lib<W> (W = 8, 16, 32) exposes the width's types (those of the engine's
// api<CU>, plus the callback types) and forwards to its functions under short
// names: lib<16>::compile is vorlo_compile_16, and so on. Code that differs
// only by width is written once as a template over W and chosen at run time
// with with_width:
//
//   with_width(code_unit_width, [&]<int W>() { lib<W>::config(item, &value); });
//
// width_objects<W> holds one width's run-time library objects; the run state
// keeps one per width (only the chosen width's are ever created).
//
// The layouts the driver reads directly (match data fields, callout records,
// compiled-pattern header, contexts) come from the engine's own header.
#pragma once

#include <cstdint>
#include <utility>

#include "core/layouts.h"
#include "vorlo.h"

// Binds a code-unit width, given as a template argument, to the engine's types and functions with
// that width's suffix. The primary template is declared but not defined, so a width other than 8,
// 16 or 32 fails to compile as soon as a member is used. The macro below generates the three
// specialisations, with_width() turns the run-time width into one of them, and width_objects<W>
// uses the chosen one to type and free the objects it owns. A caller normally enters through
// with_width() once and stays inside templates over W from there on.
template <int W>
struct lib;

// Token pasting builds the suffixed names, so W has to be passed as a plain number: with 16,
// vorlo_config_##W becomes vorlo_config_16, while an expression or a constant's name would be
// pasted as text. The types come from the base vorlo::api<CU>; the functions are constexpr
// pointers whose signatures are deduced from the engine's declarations, so a changed parameter
// list needs no edit here. A new entry must exist for all three widths, or the header stops
// compiling. Lines are joined before comments are removed, so a // comment inside the macro would
// swallow everything after it.
#define VORLO_LIB_FAMILY(W, CU)                                                                    \
  template <>                                                                                      \
  struct lib<W> : vorlo::api<CU> {                                                                 \
    using code_unit = CU;                                                                          \
    using callout_fn = vorlo_callout_fn_##W;                                                       \
    using callout_enumerate_fn = vorlo_callout_enumerate_fn_##W;                                   \
    using substitute_callout_fn = vorlo_substitute_callout_fn_##W;                                 \
    using jit_callback = vorlo_jit_callback_##W;                                                   \
    using recursion_guard_fn = vorlo_recursion_guard_fn_##W;                                       \
                                                                                                   \
    static constexpr auto config = vorlo_config_##W;                                               \
    static constexpr auto get_error_message = vorlo_get_error_message_##W;                         \
    static constexpr auto general_context_create = vorlo_general_context_create_##W;               \
    static constexpr auto general_context_copy = vorlo_general_context_copy_##W;                   \
    static constexpr auto general_context_free = vorlo_general_context_free_##W;                   \
    static constexpr auto compile_context_create = vorlo_compile_context_create_##W;               \
    static constexpr auto compile_context_copy = vorlo_compile_context_copy_##W;                   \
    static constexpr auto compile_context_free = vorlo_compile_context_free_##W;                   \
    static constexpr auto match_context_create = vorlo_match_context_create_##W;                   \
    static constexpr auto match_context_copy = vorlo_match_context_copy_##W;                       \
    static constexpr auto match_context_free = vorlo_match_context_free_##W;                       \
    static constexpr auto convert_context_create = vorlo_convert_context_create_##W;               \
    static constexpr auto convert_context_copy = vorlo_convert_context_copy_##W;                   \
    static constexpr auto convert_context_free = vorlo_convert_context_free_##W;                   \
    static constexpr auto set_bsr = vorlo_set_bsr_##W;                                             \
    static constexpr auto set_character_tables = vorlo_set_character_tables_##W;                   \
    static constexpr auto set_compile_extra_options = vorlo_set_compile_extra_options_##W;         \
    static constexpr auto set_max_pattern_length = vorlo_set_max_pattern_length_##W;               \
    static constexpr auto set_newline = vorlo_set_newline_##W;                                     \
    static constexpr auto set_parens_nest_limit = vorlo_set_parens_nest_limit_##W;                 \
    static constexpr auto set_compile_recursion_guard = vorlo_set_compile_recursion_guard_##W;     \
    static constexpr auto get_bsr = vorlo_get_bsr_##W;                                             \
    static constexpr auto get_character_tables = vorlo_get_character_tables_##W;                   \
    static constexpr auto get_compile_extra_options = vorlo_get_compile_extra_options_##W;         \
    static constexpr auto get_max_pattern_length = vorlo_get_max_pattern_length_##W;               \
    static constexpr auto get_newline = vorlo_get_newline_##W;                                     \
    static constexpr auto get_parens_nest_limit = vorlo_get_parens_nest_limit_##W;                 \
    static constexpr auto set_callout = vorlo_set_callout_##W;                                     \
    static constexpr auto set_substitute_callout = vorlo_set_substitute_callout_##W;               \
    static constexpr auto set_offset_limit = vorlo_set_offset_limit_##W;                           \
    static constexpr auto set_heap_limit = vorlo_set_heap_limit_##W;                               \
    static constexpr auto set_match_limit = vorlo_set_match_limit_##W;                             \
    static constexpr auto set_depth_limit = vorlo_set_depth_limit_##W;                             \
    static constexpr auto get_offset_limit = vorlo_get_offset_limit_##W;                           \
    static constexpr auto get_heap_limit = vorlo_get_heap_limit_##W;                               \
    static constexpr auto get_match_limit = vorlo_get_match_limit_##W;                             \
    static constexpr auto get_depth_limit = vorlo_get_depth_limit_##W;                             \
    static constexpr auto set_glob_escape = vorlo_set_glob_escape_##W;                             \
    static constexpr auto set_glob_separator = vorlo_set_glob_separator_##W;                       \
    static constexpr auto compile = vorlo_compile_##W;                                             \
    static constexpr auto code_free = vorlo_code_free_##W;                                         \
    static constexpr auto code_copy = vorlo_code_copy_##W;                                         \
    static constexpr auto code_copy_with_tables = vorlo_code_copy_with_tables_##W;                 \
    static constexpr auto pattern_info = vorlo_pattern_info_##W;                                   \
    static constexpr auto callout_enumerate = vorlo_callout_enumerate_##W;                         \
    static constexpr auto maketables = vorlo_maketables_##W;                                       \
    static constexpr auto maketables_free = vorlo_maketables_free_##W;                             \
    static constexpr auto pattern_convert = vorlo_pattern_convert_##W;                             \
    static constexpr auto converted_pattern_free = vorlo_converted_pattern_free_##W;               \
    static constexpr auto jit_compile = vorlo_jit_compile_##W;                                     \
    static constexpr auto jit_match = vorlo_jit_match_##W;                                         \
    static constexpr auto jit_free_unused_memory = vorlo_jit_free_unused_memory_##W;               \
    static constexpr auto jit_stack_create = vorlo_jit_stack_create_##W;                           \
    static constexpr auto jit_stack_assign = vorlo_jit_stack_assign_##W;                           \
    static constexpr auto jit_stack_free = vorlo_jit_stack_free_##W;                               \
    static constexpr auto match_data_create = vorlo_match_data_create_##W;                         \
    static constexpr auto match_data_create_from_pattern =                                         \
        vorlo_match_data_create_from_pattern_##W;                                                  \
    static constexpr auto match_data_free = vorlo_match_data_free_##W;                             \
    static constexpr auto get_ovector_count = vorlo_get_ovector_count_##W;                         \
    static constexpr auto get_ovector_pointer = vorlo_get_ovector_pointer_##W;                     \
    static constexpr auto get_startchar = vorlo_get_startchar_##W;                                 \
    static constexpr auto get_mark = vorlo_get_mark_##W;                                           \
    static constexpr auto match = vorlo_match_##W;                                                 \
    static constexpr auto dfa_match = vorlo_dfa_match_##W;                                         \
    static constexpr auto substitute = vorlo_substitute_##W;                                       \
    static constexpr auto substring_copy_bynumber = vorlo_substring_copy_bynumber_##W;             \
    static constexpr auto substring_copy_byname = vorlo_substring_copy_byname_##W;                 \
    static constexpr auto substring_get_bynumber = vorlo_substring_get_bynumber_##W;               \
    static constexpr auto substring_get_byname = vorlo_substring_get_byname_##W;                   \
    static constexpr auto substring_length_bynumber = vorlo_substring_length_bynumber_##W;         \
    static constexpr auto substring_length_byname = vorlo_substring_length_byname_##W;             \
    static constexpr auto substring_free = vorlo_substring_free_##W;                               \
    static constexpr auto substring_list_get = vorlo_substring_list_get_##W;                       \
    static constexpr auto substring_list_free = vorlo_substring_list_free_##W;                     \
    static constexpr auto substring_number_from_name = vorlo_substring_number_from_name_##W;       \
    static constexpr auto substring_nametable_scan = vorlo_substring_nametable_scan_##W;           \
    static constexpr auto serialize_encode = vorlo_serialize_encode_##W;                           \
    static constexpr auto serialize_decode = vorlo_serialize_decode_##W;                           \
    static constexpr auto serialize_get_number_of_codes = vorlo_serialize_get_number_of_codes_##W; \
    static constexpr auto serialize_free = vorlo_serialize_free_##W;                               \
  };

// Each use defines one complete specialisation, for example lib<8> with code_unit equal to
// uint8_t; the macro supplies the closing semicolon itself. The number and the type have to agree,
// since the number picks the functions and the type picks the base class. These lines must stay
// ahead of any code that instantiates lib<W>, because an explicit specialisation has to be
// declared before its first use. The macro is undefined afterwards so that it does not leak into
// files that include this header.
VORLO_LIB_FAMILY(8, uint8_t)
VORLO_LIB_FAMILY(16, uint16_t)
VORLO_LIB_FAMILY(32, uint32_t)
#undef VORLO_LIB_FAMILY

// Calls f.template operator()<W>() for the width given at run time (8 for
// anything that is not 16 or 32).
template <typename F>
decltype(auto) with_width(int width, F&& f) {
  // The switch is where a run-time number becomes a compile-time one. All three branches are
  // compiled whatever the width is, so the callable must be valid for 8, 16 and 32. The return
  // type is deduced from every branch and must be the same in each: a callable returning int
  // works, but one returning lib<W>::code* gives the branches different types and is rejected.
  // Results that depend on the width therefore have to be used inside the callable. Just one
  // branch runs per call, so forwarding f in each of them moves it at most once.
  switch (width) {
    case 16:
      // The callable takes no function arguments, so W cannot be deduced and the call operator has
      // to be named with its template argument. The word template is required because the type of
      // f is itself a template parameter; without it the < would be read as a comparison.
      return std::forward<F>(f).template operator()<16>();
    case 32:
      return std::forward<F>(f).template operator()<32>();
    default:
      // Sharing the default with 8 means every path returns a value, and a width of 0 or 24
      // quietly runs the 8-bit code. A caller that needs to reject such widths has to do so before
      // calling.
      return std::forward<F>(f).template operator()<8>();
  }
}

// The run-time library objects of one width. All null until the driver's
// set-up creates them for the chosen width; release() frees what exists
// (every free function accepts null) and nulls the pointers.
template <int W>
struct width_objects {
  using L = lib<W>;
  // Several fields share their name with a type of the library, so the type is always written
  // through L: L::match_data is the type and plain match_data is the pointer. The struct owns what
  // these pointers refer to but has no destructor, so letting one go out of scope frees nothing.
  // Copying it copies only the pointers, and calling release() on both copies would free the same
  // objects twice.
  typename L::general_context* general_context = nullptr;
  // Compile, match and convert contexts come in pairs, a default one and a working one. release()
  // frees both members of a pair, so the two fields must hold separate objects; pointing the
  // working field at the default would free one object twice.
  typename L::compile_context* default_compile_context = nullptr;
  typename L::compile_context* compile_context = nullptr;
  typename L::match_context* default_match_context = nullptr;
  typename L::match_context* match_context = nullptr;
  typename L::convert_context* default_convert_context = nullptr;
  typename L::convert_context* convert_context = nullptr;
  // The run state keeps the number of offset pairs of this block in match_data_capacity, so code
  // that replaces the block has to update that count along with it.
  typename L::match_data* match_data = nullptr;
  // Also serves as state for the main loop: while it is not null a pattern is held, the prompt
  // changes to "data> " and each non-blank line is taken as part of the group. It has to go back
  // to null when the group ends, or the next pattern line would be handled as a subject.
  typename L::code* compiled_code = nullptr;

  // Frees the match data, the compiled pattern and the contexts, in the order
  // the run's clean-up uses (the general context last).
  void release() {
    // No pointer is tested first, because the clean-up also runs when the command line is
    // rejected, before create_library_objects() has made anything; all nine are null then. The
    // reset at the end makes a second call harmless for the same reason, and it lets a later run
    // in this process start from null pointers, since reset_run_state() does not clear this
    // struct.
    L::match_data_free(match_data);
    // Usually null by now, because the blank line that ends a group has already released the
    // pattern. It is still set when the input stops inside a group, for example when the last line
    // of the script is a subject line, or when a handler abandons the run while a pattern is held.
    L::code_free(compiled_code);
    L::general_context_free(general_context);
    // A context added to this struct needs its own free call in this list. The assignment after
    // the calls clears every field, so a pointer left out here would be overwritten and its object
    // could no longer be reached.
    L::compile_context_free(default_compile_context);
    L::compile_context_free(compile_context);
    L::match_context_free(default_match_context);
    L::match_context_free(match_context);
    L::convert_context_free(default_convert_context);
    L::convert_context_free(convert_context);
    *this = width_objects{};
  }
};
