// vorlo_compile: checks the arguments, runs parse -> code generation (with
// auto-possession) -> study, and lays the result out as one block: header,
// name table, code. Everything temporary comes from the compile context's
// allocator and is released before returning, on success and on failure.
#include <cstring>

#include "compile/codegen.h"
#include "compile/errors.h"
#include "format/flags.h"
#include "compile/options.h"
#include "compile/parse.h"
#include "compile/study.h"
#include "core/defaults.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "format/compiled_code.h"
#include "format/plan_slot.h"
#include "core/character_tables.h"

namespace vorlo::compile {

// Turns a pattern of 8, 16 or 32-bit units into a compiled block through one template,
// compile_pattern, which the C entry points at the end instantiate. The parse tree is the shared
// state: parsing fills it, then code generation and study read it, and its facts carry the
// settings that the pattern's own start items may have changed. The block is allocated only after
// the stages have succeeded, so an earlier failure has no block to release. The assertions pin the
// internal option bits to the public ones, because the caller's option words are tested and stored
// without translation.
static_assert(opt::caseless == VORLO_CASELESS && opt::utf == VORLO_UTF &&
              opt::anchored == VORLO_ANCHORED && opt::literal == VORLO_LITERAL &&
              opt::extended_more == VORLO_EXTENDED_MORE && opt::ucp == VORLO_UCP &&
              opt::no_utf_check == VORLO_NO_UTF_CHECK && opt::endanchored == VORLO_ENDANCHORED &&
              opt::match_invalid_utf == VORLO_MATCH_INVALID_UTF &&
              opt::alt_verbnames == VORLO_ALT_VERBNAMES &&
              opt::never_backslash_c == VORLO_NEVER_BACKSLASH_C);
static_assert(opt::x_match_word == VORLO_EXTRA_MATCH_WORD &&
              opt::x_allow_lookaround_bsk == VORLO_EXTRA_ALLOW_LOOKAROUND_BSK &&
              opt::x_escaped_cr_is_lf == VORLO_EXTRA_ESCAPED_CR_IS_LF);

namespace {

using format::compiled_header;

// On success both error outputs are zero and the caller owns the returned block; on failure the
// result is null. A null context selects the default allocator, tables and limits.
template <class CU>
typename api<CU>::code* compile_pattern(const CU* pattern, size_t length, uint32_t options,
                                        int* error_code, size_t* error_offset,
                                        const compile_context* context) {
  // If just one of the two pointers is missing, the error number is still stored where possible,
  // but a lone error_offset is left unwritten.
  if (error_code == nullptr || error_offset == nullptr) {
    if (error_code) *error_code = VORLO_ERROR_NULL_ERROR_ARGUMENTS;
    return nullptr;
  }
  *error_code = 0;
  *error_offset = 0;
  auto fail = [&](int code, size_t offset) -> typename api<CU>::code* {
    *error_code = code;
    *error_offset = offset;
    return nullptr;
  };
  static const CU empty[1] = {0};
  // Null is accepted only with length 0 and is then replaced by a real array, so the terminator
  // scan below cannot read through a null pointer.
  if (pattern == nullptr) {
    if (length != 0) return fail(error_number(cerr::null_pattern), 0);
    pattern = empty;
  }
  // Must come before the length limit is tested, or the marker itself would be compared as a
  // length. The count is in code units, not characters.
  if (length == VORLO_ZERO_TERMINATED) {
    length = 0;
    while (pattern[length] != 0) length++;
  }
  const memory_control& mc = context ? context->memctl : default_memory_control;
  // Declared before the tree and the generated code, which keep a pointer to it: locals are
  // destroyed in reverse order, so it outlives both.
  memory mem{mc.malloc_fn, mc.free_fn, mc.memory_data};
  const uint8_t* tables = context && context->tables ? context->tables : c_locale_tables.data();
  uint32_t extra = context ? context->extra_options : 0;
  if (context && length > context->max_pattern_length)
    return fail(error_number(cerr::pattern_string_too_long), 0);
  if (options & ~opt::all_compile) return fail(error_number(cerr::bad_options), 0);
  if (extra & ~opt::x_all) return fail(error_number(cerr::bad_extra_options), 0);
  // A literal pattern has no syntax for most options to act on, so other bits are refused, not
  // ignored; of the extra options only word and line matching remain.
  if ((options & opt::literal) &&
      ((options & ~opt::literal_compatible) || (extra & ~(opt::x_match_word | opt::x_match_line))))
    return fail(error_number(cerr::bad_literal_options), 0);

  parse_input<CU> in{};
  in.pattern = pattern;
  in.length = length;
  in.options = options;
  in.extra_options = extra;
  in.tables = tables;
  in.newline = context ? context->newline_convention : default_newline;
  in.bsr = context ? context->bsr_convention : default_bsr;
  in.parens_nest_limit = context ? context->parens_nest_limit : default_parens_nest_limit;
  in.guard = context ? context->stack_guard : nullptr;
  in.guard_data = context ? context->stack_guard_data : nullptr;
  in.mem = &mem;

  parsed<CU> tree(&mem);
  parse_error pe = parse_pattern(in, tree);
  // A UTF error arrives with pe.code still none and already has its public number. Without this
  // separate test an invalid pattern would pass the next check and go on to code generation.
  if (pe.utf_code != 0) return fail(pe.utf_code, pe.offset);
  if (pe.code != cerr::none) return fail(error_number(pe.code), pe.offset);
  const parse_facts& facts = tree.facts;
  // These are the options after the start settings: a pattern beginning with (*UTF) has the utf
  // bit here even if the caller's options lack it.
  uint32_t overall = facts.overall_options;
  // match_invalid_utf compiles a UTF pattern; readers of the overall options
  // (the matcher, the listing, the driver) take UTF mode from the utf bit.
  if (overall & opt::match_invalid_utf) overall |= opt::utf;
  bool utf = (overall & opt::utf) != 0;
  bool ucp = (overall & opt::ucp) != 0;

  codegen_input cin{};
  cin.tables = tables;
  cin.utf = utf;
  cin.ucp = ucp;
  cin.auto_possess = !(overall & opt::no_auto_possess);
  // Taken from the facts, not from in.newline, since an item such as (*CRLF) replaces the
  // context's convention.
  cin.newline = facts.newline;
  cin.mem = &mem;
  generated<CU> gen(&mem);
  parse_error ge = generate_code(tree, pattern, cin, gen);
  if (ge.code != cerr::none) return fail(error_number(ge.code), ge.offset);

  study_input sin{tables, utf, ucp, overall};
  study_result st;
  study(tree, sin, &st);

  size_t names_units = gen.names.size();
  // Names and code are counted in units, the header in bytes. The 8-bit example in codegen.h,
  // /(a|bc)+d/, has its End at offset 25 and no names, so it needs the header plus 26 bytes.
  size_t block = format::compiled_header_size + (names_units + gen.code.size()) * sizeof(CU);
  auto* code = static_cast<typename api<CU>::code*>(
      allocate(mc, format::code_allocation_size(block, sizeof(CU))));
  if (code == nullptr) return fail(error_number(cerr::heap_failed), 0);
  std::memset(static_cast<void*>(code), 0, block);
  compiled_header& h = *code;
  h.malloc_fn = mc.malloc_fn;
  h.free_fn = mc.free_fn;
  h.memory_data = mc.memory_data;
  // Only the pointer is kept, so tables supplied through the context must stay valid for as long
  // as the compiled code uses them.
  h.tables = tables;
  h.jit_code = nullptr;
  h.blocksize = block;
  format::reset_plan_slot(&h);
  h.code_marker = format::compiled_code_marker;
  h.compile_options = options;
  // A pattern that can only match at the start position reports itself as
  // anchored, as if the option had been given.
  h.compiled_options = st.anchored ? overall | opt::anchored : overall;
  h.extra_options = extra;
  // The low bits hold the unit width in bytes (1, 2 or 4), and the flags are added on top of it.
  uint32_t flags = sizeof(CU);
  if (st.first_set) flags |= format::flag_first_set;
  if (st.first_set && st.first_caseless) flags |= format::flag_first_caseless;
  if (st.line_start) flags |= format::flag_first_line_start;
  if (st.last_set) flags |= format::flag_last_set;
  if (st.last_set && st.last_caseless) flags |= format::flag_last_caseless;
  if (st.bitmap_set) flags |= format::flag_start_bitmap;
  if (st.anchored) flags |= format::flag_anchored;
  if (st.match_empty) flags |= format::flag_match_empty;
  if (facts.has_cr_or_lf) flags |= format::flag_has_cr_or_lf;
  if (facts.dupnames_changed) flags |= format::flag_dupnames_changed;
  if (facts.has_backslash_c) flags |= format::flag_has_backslash_c;
  if (facts.bsr_set) flags |= format::flag_bsr_set;
  if (facts.newline_set) flags |= format::flag_newline_set;
  if (facts.has_accept) flags |= format::flag_has_accept;
  if (facts.has_recursion) flags |= format::flag_has_recursion;
  if (facts.uses_properties) flags |= format::flag_uses_properties;
  // The flag lets a matcher that lists every match end read a final possessive repeat as greedy.
  // With a possessive repeat written by the user also at an end, as in /a+|b++/, that reading
  // would change the written one, so the flag stays clear.
  if (gen.end_possessed && !gen.end_written_possessive) flags |= format::flag_end_possessed;
  if (facts.notempty) flags |= format::flag_notempty;
  if (facts.notempty_atstart) flags |= format::flag_notempty_atstart;
  if (facts.no_jit) flags |= format::flag_no_jit;
  h.compiled_flags = flags;
  h.limit_heap = facts.limit_heap;
  h.limit_match = facts.limit_match;
  h.limit_depth = facts.limit_depth;
  h.first_code_unit = st.first_set ? st.first_unit : 0;
  h.last_code_unit = st.last_set ? st.last_unit : 0;
  // 32 bytes are 256 bits, one for each unit value below 256. The copy is unconditional;
  // flag_start_bitmap tells whether the map counts.
  std::memcpy(h.start_bitmap, st.bitmap, 32);
  h.bsr_convention = static_cast<uint16_t>(facts.bsr);
  h.newline_convention = static_cast<uint16_t>(facts.newline);
  h.max_lookbehind = static_cast<uint16_t>(gen.max_lookbehind);
  h.min_length = static_cast<uint16_t>(st.min_length);
  h.highest_group_number = static_cast<uint16_t>(facts.capture_count);
  h.highest_backref = static_cast<uint16_t>(facts.max_backref);
  h.name_table_entry_units = static_cast<uint16_t>(gen.entry_units);
  h.name_table_entries = static_cast<uint16_t>(gen.entries);
  CU* names = format::name_table<CU>(&h);
  // The test matters because an empty buffer may have no storage, and memcpy must not be given a
  // null pointer even for zero bytes. The code copy needs no such test, as the code has at least
  // its End item. It starts directly after the last name entry.
  if (names_units) std::memcpy(names, gen.names.data(), names_units * sizeof(CU));
  std::memcpy(names + names_units, gen.code.data(), gen.code.size() * sizeof(CU));
  return code;
}

}  // namespace
}  // namespace vorlo::compile

// W picks the public type names and CU the template instance; the two must agree in width, or the
// pointer types will not convert.
#define VORLO_COMPILE_ENTRY(W, CU)                                                                 \
  extern "C" vorlo_code_##W* vorlo_compile_##W(                                                    \
      vorlo_sptr_##W pattern, size_t length, uint32_t options, int* error_code,                    \
      size_t* error_offset, vorlo_compile_context_##W* context) {                                  \
    return vorlo::compile::compile_pattern<CU>(pattern, length, options, error_code, error_offset, \
                                               context);                                           \
  }
VORLO_COMPILE_ENTRY(8, uint8_t)
VORLO_COMPILE_ENTRY(16, uint16_t)
VORLO_COMPILE_ENTRY(32, uint32_t)
