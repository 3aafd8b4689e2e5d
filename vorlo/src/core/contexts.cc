// General, compile, match and convert contexts: creation through the general
// context's allocator, copying, freeing, and every setter and getter.
//
// Contexts are plain data; a copy is a byte copy into a block from the
// source's own allocator, so a copy outlives the context it came from.
//
// Covered by tests/unit/core_contexts.cc.
#include <cstdlib>
#include <cstring>

#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo {
namespace {

// Builds, copies and frees the option blocks used by callers, and sets and reads their fields.
// Creation runs from an exported wrapper through contexts<CU> to make_object, which takes memory
// from a general context's allocator, or from malloc and free when there is none. The allocator is
// stored inside the new block, and copying and freeing read it from there, so a general context is
// needed only at creation. One macro produces the exported functions for the three widths. Nothing
// here locks, so a context must not be changed while another thread uses it.
void* default_malloc(size_t size, void*) {
  return std::malloc(size);
}
// Must stay paired with default_malloc, since a block from one allocator cannot go back to
// another. The unnamed second parameter is the allocator's data pointer, which the standard heap
// has no use for.
void default_free(void* block, void*) {
  std::free(block);
}

// Allocates a T with the allocator m, records m in it and fills the rest
// from `init`.
template <typename T, typename Init>
T* make_object(const memory_control& m, Init init) {
  T* object = static_cast<T*>(allocate(m, sizeof(T)));
  // On a failed allocation init never runs, and the null goes straight back to the caller of the
  // exported create function.
  if (object == nullptr) return nullptr;
  // Zeroing first gives a known value to fields that init does not mention, so a field added later
  // starts at zero until its initialiser sets it. It also means T must remain plain data: a member
  // with its own constructor would be overwritten here.
  std::memset(static_cast<void*>(object), 0, sizeof(T));
  init(*object);
  // Stored after init, so an initialiser neither has to set the allocator nor can replace it by
  // accident. This is a copy of m, which lets m refer to a general context that is freed before
  // the new object.
  object->memctl = m;
  return object;
}

// The copy is shallow. Callback pointers, their data pointers and the character tables pointer end
// up shared by source and copy, so what they point to must stay alive for as long as either
// context uses it. Later setter calls on one do not affect the other. A null source gives null,
// the same result as a failed allocation, so a caller who needs to tell them apart must check the
// source first.
template <typename T>
T* copy_object(const T* source) {
  if (source == nullptr) return nullptr;
  T* object = static_cast<T*>(allocate(source->memctl, sizeof(T)));
  // The bytes include memctl, so the copy already knows how to free itself and needs no separate
  // step as in make_object.
  if (object != nullptr) std::memcpy(static_cast<void*>(object), source, sizeof(T));
  return object;
}

// Accepts null and does nothing, so callers can free the result of a failed create or copy
// unchecked. Only the context's own block is released; tables and callback data remain the
// caller's to free.
template <typename T>
void free_object(T* object) {
  if (object != nullptr) {
    // The allocator's description lives inside the block about to be released. Taking a local copy
    // first keeps the free function and its data pointer readable throughout the release, even
    // once the object's memory is gone.
    memory_control m = object->memctl;
    release(m, object);
  }
}

// Sets the defaults for compiling. Unlike the match context, this type does not depend on the code
// unit, so one function serves all three widths. The values bypass the setters and their range
// checks, so the configured defaults have to be valid already.
void init_compile_context(compile_context& c) {
  c.stack_guard = nullptr;
  c.stack_guard_data = nullptr;
  c.tables = nullptr;
  // The largest size_t value, so no pattern length can exceed it and the limit has no effect until
  // a caller lowers it.
  c.max_pattern_length = SIZE_MAX;
  c.bsr_convention = default_bsr;
  c.newline_convention = default_newline;
  c.parens_nest_limit = default_parens_nest_limit;
  c.extra_options = 0;
}

// A template because match_context itself is one, parameterised by the code unit. Each of the
// three callbacks is cleared together with its data pointer, matching the setters, which replace
// the two as a pair.
template <typename CU>
void init_match_context(match_context<CU>& c) {
  c.jit_callback = nullptr;
  c.jit_callback_data = nullptr;
  c.callout = nullptr;
  c.callout_data = nullptr;
  c.substitute_callout = nullptr;
  c.substitute_callout_data = nullptr;
  // As with the pattern length, the maximum value stands for no limit. The three limits below come
  // from the build defaults instead, the same values that the configuration query reports.
  c.offset_limit = SIZE_MAX;
  c.heap_limit = default_heap_limit;
  c.match_limit = default_match_limit;
  c.depth_limit = default_depth_limit;
}

void init_convert_context(convert_context& c) {
  c.glob_escape = default_glob_escape;
  c.glob_separator = default_glob_separator;
}

// A glob escape is 0 (none) or an ASCII punctuation character.
bool valid_glob_escape(uint32_t c) {
  // Zero is accepted before the range test, which would otherwise reject it; this is how a caller
  // turns the escape character off.
  if (c == 0) return true;
  // Drops control characters, space (0x20), DEL (0x7F) and everything beyond ASCII. The full
  // 32-bit value is compared, so 0x1005C is refused and not mistaken for a backslash (0x5C).
  if (c < 0x21 || c > 0x7E) return false;
  // Of the 94 characters left by the range test, removing 10 digits and 52 letters leaves the 32
  // punctuation characters. For example, '7' (0x37) is inside the range but fails here, while '`'
  // (0x60), between the two letter ranges, passes. The explicit ranges keep the answer independent
  // of the locale, which ispunct would not.
  return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Just three separators are possible. Zero is not among them, so a separator can be changed but
// not switched off, unlike the escape character.
bool valid_glob_separator(uint32_t c) {
  return c == '/' || c == '\\' || c == '.';
}

}  // namespace

// Used when a create function gets no general context, and when a general context is made without
// a complete pair of functions. The data pointer is null because both default functions ignore it.
const memory_control default_memory_control = {default_malloc, default_free, nullptr};

// Lets the create functions treat a null general context as a request for the default allocator.
// The reference points into the general context or to the constant above, so it is valid only as
// long as that object; make_object copies it before returning.
const memory_control& memory_of(const general_context* general) {
  return general != nullptr ? general->memctl : default_memory_control;
}

// Joins the public types of one width, found through api<CU>, to the width-independent helpers
// above. Only creation needs this step, since copying and freeing work out the type from their
// argument.
template <typename CU>
struct contexts {
  using A = api<CU>;

  static typename A::general_context* general_create(void* (*m)(size_t, void*),
                                                     void (*f)(void*, void*), void* data) {
    memory_control mc = default_memory_control;
    // The functions are taken only as a pair. If either is null, both defaults stay in place and
    // data is dropped, so memory from a custom allocator never reaches std::free, nor the reverse.
    if (m != nullptr && f != nullptr) mc = {m, f, data};
    // The initialiser is empty because make_object itself stores the allocator, the one thing a
    // general context is given here.
    return make_object<typename A::general_context>(mc, [](auto&) {});
  }
  static typename A::compile_context* compile_create(typename A::general_context* g) {
    return make_object<typename A::compile_context>(memory_of(g), init_compile_context);
  }
  static typename A::match_context* match_create(typename A::general_context* g) {
    // The lambda names CU explicitly, so the callback fields are set up by the initialiser for
    // this width.
    return make_object<typename A::match_context>(memory_of(g),
                                                  [](auto& c) { init_match_context<CU>(c); });
  }
  static typename A::convert_context* convert_create(typename A::general_context* g) {
    return make_object<typename A::convert_context>(memory_of(g), init_convert_context);
  }
};

}  // namespace vorlo

// W is pasted into each exported name, as C linkage allows no overloading, and CU selects the
// matching contexts<CU>. Setters that check a value do so before storing it, so
// VORLO_ERROR_BADDATA leaves the context unchanged; the others store what they get and return 0.
// Setters and getters use the context without a null test, so it must be a real one. The newline
// check needs the VORLO_NEWLINE constants to run without gaps from CR to NUL. Inside the macro, a
// // comment would swallow the lines joined after it.
#define VORLO_CONTEXT_WRAPPERS(W, CU)                                                             \
  extern "C" {                                                                                    \
  vorlo_general_context_##W* vorlo_general_context_create_##W(vorlo_malloc_fn_##W m,              \
                                                              vorlo_free_fn_##W f, void* data) {  \
    return vorlo::contexts<CU>::general_create(m, f, data);                                       \
  }                                                                                               \
  vorlo_general_context_##W* vorlo_general_context_copy_##W(const vorlo_general_context_##W* c) { \
    return vorlo::copy_object(c);                                                                 \
  }                                                                                               \
  void vorlo_general_context_free_##W(vorlo_general_context_##W* c) {                             \
    vorlo::free_object(c);                                                                        \
  }                                                                                               \
                                                                                                  \
  vorlo_compile_context_##W* vorlo_compile_context_create_##W(vorlo_general_context_##W* g) {     \
    return vorlo::contexts<CU>::compile_create(g);                                                \
  }                                                                                               \
  vorlo_compile_context_##W* vorlo_compile_context_copy_##W(const vorlo_compile_context_##W* c) { \
    return vorlo::copy_object(c);                                                                 \
  }                                                                                               \
  void vorlo_compile_context_free_##W(vorlo_compile_context_##W* c) {                             \
    vorlo::free_object(c);                                                                        \
  }                                                                                               \
  int vorlo_set_bsr_##W(vorlo_compile_context_##W* c, uint32_t v) {                               \
    if (v != VORLO_BSR_UNICODE && v != VORLO_BSR_ANYCRLF) return VORLO_ERROR_BADDATA;             \
    c->bsr_convention = v;                                                                        \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_character_tables_##W(vorlo_compile_context_##W* c, const uint8_t* t) {            \
    c->tables = t;                                                                                \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_compile_extra_options_##W(vorlo_compile_context_##W* c, uint32_t v) {             \
    c->extra_options = v;                                                                         \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_max_pattern_length_##W(vorlo_compile_context_##W* c, size_t v) {                  \
    c->max_pattern_length = v;                                                                    \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_newline_##W(vorlo_compile_context_##W* c, uint32_t v) {                           \
    if (v < VORLO_NEWLINE_CR || v > VORLO_NEWLINE_NUL) return VORLO_ERROR_BADDATA;                \
    c->newline_convention = v;                                                                    \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_parens_nest_limit_##W(vorlo_compile_context_##W* c, uint32_t v) {                 \
    c->parens_nest_limit = v;                                                                     \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_compile_recursion_guard_##W(vorlo_compile_context_##W* c,                         \
                                            vorlo_recursion_guard_fn_##W g, void* data) {         \
    c->stack_guard = g;                                                                           \
    c->stack_guard_data = data;                                                                   \
    return 0;                                                                                     \
  }                                                                                               \
  uint32_t vorlo_get_bsr_##W(const vorlo_compile_context_##W* c) {                                \
    return c->bsr_convention;                                                                     \
  }                                                                                               \
  const uint8_t* vorlo_get_character_tables_##W(const vorlo_compile_context_##W* c) {             \
    return c->tables;                                                                             \
  }                                                                                               \
  uint32_t vorlo_get_compile_extra_options_##W(const vorlo_compile_context_##W* c) {              \
    return c->extra_options;                                                                      \
  }                                                                                               \
  size_t vorlo_get_max_pattern_length_##W(const vorlo_compile_context_##W* c) {                   \
    return c->max_pattern_length;                                                                 \
  }                                                                                               \
  uint32_t vorlo_get_newline_##W(const vorlo_compile_context_##W* c) {                            \
    return c->newline_convention;                                                                 \
  }                                                                                               \
  uint32_t vorlo_get_parens_nest_limit_##W(const vorlo_compile_context_##W* c) {                  \
    return c->parens_nest_limit;                                                                  \
  }                                                                                               \
                                                                                                  \
  vorlo_match_context_##W* vorlo_match_context_create_##W(vorlo_general_context_##W* g) {         \
    return vorlo::contexts<CU>::match_create(g);                                                  \
  }                                                                                               \
  vorlo_match_context_##W* vorlo_match_context_copy_##W(const vorlo_match_context_##W* c) {       \
    return vorlo::copy_object(c);                                                                 \
  }                                                                                               \
  void vorlo_match_context_free_##W(vorlo_match_context_##W* c) {                                 \
    vorlo::free_object(c);                                                                        \
  }                                                                                               \
  int vorlo_set_callout_##W(vorlo_match_context_##W* c, vorlo_callout_fn_##W f, void* data) {     \
    c->callout = f;                                                                               \
    c->callout_data = data;                                                                       \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_substitute_callout_##W(vorlo_match_context_##W* c,                                \
                                       vorlo_substitute_callout_fn_##W f, void* data) {           \
    c->substitute_callout = f;                                                                    \
    c->substitute_callout_data = data;                                                            \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_offset_limit_##W(vorlo_match_context_##W* c, size_t v) {                          \
    c->offset_limit = v;                                                                          \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_heap_limit_##W(vorlo_match_context_##W* c, uint32_t v) {                          \
    c->heap_limit = v;                                                                            \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_match_limit_##W(vorlo_match_context_##W* c, uint32_t v) {                         \
    c->match_limit = v;                                                                           \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_depth_limit_##W(vorlo_match_context_##W* c, uint32_t v) {                         \
    c->depth_limit = v;                                                                           \
    return 0;                                                                                     \
  }                                                                                               \
  size_t vorlo_get_offset_limit_##W(const vorlo_match_context_##W* c) {                           \
    return c->offset_limit;                                                                       \
  }                                                                                               \
  uint32_t vorlo_get_heap_limit_##W(const vorlo_match_context_##W* c) {                           \
    return c->heap_limit;                                                                         \
  }                                                                                               \
  uint32_t vorlo_get_match_limit_##W(const vorlo_match_context_##W* c) {                          \
    return c->match_limit;                                                                        \
  }                                                                                               \
  uint32_t vorlo_get_depth_limit_##W(const vorlo_match_context_##W* c) {                          \
    return c->depth_limit;                                                                        \
  }                                                                                               \
                                                                                                  \
  vorlo_convert_context_##W* vorlo_convert_context_create_##W(vorlo_general_context_##W* g) {     \
    return vorlo::contexts<CU>::convert_create(g);                                                \
  }                                                                                               \
  vorlo_convert_context_##W* vorlo_convert_context_copy_##W(const vorlo_convert_context_##W* c) { \
    return vorlo::copy_object(c);                                                                 \
  }                                                                                               \
  void vorlo_convert_context_free_##W(vorlo_convert_context_##W* c) {                             \
    vorlo::free_object(c);                                                                        \
  }                                                                                               \
  int vorlo_set_glob_escape_##W(vorlo_convert_context_##W* c, uint32_t v) {                       \
    if (!vorlo::valid_glob_escape(v)) return VORLO_ERROR_BADDATA;                                 \
    c->glob_escape = v;                                                                           \
    return 0;                                                                                     \
  }                                                                                               \
  int vorlo_set_glob_separator_##W(vorlo_convert_context_##W* c, uint32_t v) {                    \
    if (!vorlo::valid_glob_separator(v)) return VORLO_ERROR_BADDATA;                              \
    c->glob_separator = v;                                                                        \
    return 0;                                                                                     \
  }                                                                                               \
  }

// Both arguments must describe the same width: 8 with uint16_t would pair 8-bit names with 16-bit
// types. A function added to the macro is exported three times, once per expansion. No semicolon
// follows because the expansion ends with the closing brace of its extern "C" block.
VORLO_CONTEXT_WRAPPERS(8, uint8_t)
VORLO_CONTEXT_WRAPPERS(16, uint16_t)
VORLO_CONTEXT_WRAPPERS(32, uint32_t)
