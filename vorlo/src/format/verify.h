// A structural check of a compiled pattern, for code that did not come from
// this process's compiler (deserialised patterns) and for tests of the
// compiler's output.
//
// A block that passes can be walked item by item with opcodes.h without
// reading outside it: the header is consistent with the block and the width,
// the newline and \R conventions are known ones, every name-table entry is
// terminated, every item lies inside the code and ends before op_end does,
// stored lengths and argument lengths fit, character operands in UTF mode are
// whole, property and class-entry operands are known kinds, callout numbers,
// group numbers and name-table references are in range, and the brackets
// nest: each bracket's chain of links visits only its own Alt items and ends
// at a Ket whose link leads back to the bracket; recursions lead to the start
// of a bracket, and zero-repeat items (Brazero and its kin) stand before one.
// It does not judge whether the code means anything.
//
// The walk uses a heap stack of open brackets, never the C++ stack.
// Covered by tests/unit/format_verify.cc.
#ifndef VORLO_FORMAT_VERIFY_H
#define VORLO_FORMAT_VERIFY_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "unicode/tables/ucd_data.h"
#include "unicode/ucd.h"
#include "vorlo.h"

namespace vorlo::format {

// The Unicode layer names the same property types as the code does; both
// lists must agree.
static_assert(int{ucd::pt_any} == int{prop_any});
static_assert(int{ucd::pt_cased_letter} == int{prop_cased_letter});
static_assert(int{ucd::pt_gc_group} == int{prop_category});
static_assert(int{ucd::pt_gc} == int{prop_subcategory});
static_assert(int{ucd::pt_script} == int{prop_script});
static_assert(int{ucd::pt_script_ext} == int{prop_script_ext});
static_assert(int{ucd::pt_alnum} == int{prop_alnum});
static_assert(int{ucd::pt_space} == int{prop_perl_space});
static_assert(int{ucd::pt_posix_space} == int{prop_posix_space});
static_assert(int{ucd::pt_word} == int{prop_word});
static_assert(int{ucd::pt_caseless_set} == int{prop_caseless_set});
static_assert(int{ucd::pt_ucn} == int{prop_ucn});
static_assert(int{ucd::pt_bidi} == int{prop_bidi_class});
static_assert(int{ucd::pt_binary} == int{prop_binary});
static_assert(int{ucd::pt_graph} == int{prop_posix_graph});
static_assert(int{ucd::pt_print} == int{prop_posix_print});
static_assert(int{ucd::pt_punct} == int{prop_posix_punct});

namespace detail {

// Units used by one character operand at p (at most `available` readable).
// Returns 0 when it is not a whole character.
template <typename Unit>
size_t character_units(const Unit* p, size_t available, bool utf) {
  if (available == 0) return 0;
  if (!utf) return 1;
  uint32_t c = p[0];
  if constexpr (sizeof(Unit) == 1) {
    if (c < 0x80) return 1;
    size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra == 0 || c > 0xF4 || extra >= available) return 0;
    for (size_t i = 1; i <= extra; i++)
      if ((p[i] & 0xC0) != 0x80) return 0;
    return extra + 1;
  } else if constexpr (sizeof(Unit) == 2) {
    if (c < 0xD800 || c > 0xDFFF) return 1;
    if (c > 0xDBFF || available < 2 || p[1] < 0xDC00 || p[1] > 0xDFFF) return 0;
    return 2;
  } else {
    return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? 0 : 1;
  }
}

// A value indexes the Unicode tables for some types (script extension sets,
// binary property bits), so every numbered value must be one the tables have.
inline bool property_operands_ok(uint32_t type, uint32_t value) {
  switch (type) {
    case prop_category:
      return value < static_cast<uint32_t>(ucd::gc_group_count);
    case prop_subcategory:
      return value < static_cast<uint32_t>(ucd::general_category_count);
    case prop_script:
    case prop_script_ext:
      return value < static_cast<uint32_t>(ucd::script_count);
    case prop_bidi_class:
      return value < static_cast<uint32_t>(ucd::bidi_class_count);
    case prop_binary:
      return value < static_cast<uint32_t>(ucd::binary_property_count);
    case prop_caseless_set:
      return value < caseless_sets_count && (value == 0 || caseless_sets[value - 1] == -1);
    default:
      return type <= prop_posix_punct;
  }
}

inline bool is_bracket_opener(uint32_t op) {
  return op >= op_assert_ahead && op <= op_conditional_maybe_empty;
}

}  // namespace detail

// Returns true when the `size` bytes at `block` are a well-formed compiled
// pattern of code unit type Unit. On failure, *reason (when given) names
// the first problem found.
template <typename Unit>
bool verify_compiled_code(const void* block, size_t size, const char** reason = nullptr) {
  auto fail = [reason](const char* why) {
    if (reason != nullptr) *reason = why;
    return false;
  };
  constexpr unsigned L = link_size<Unit>, I = count_size<Unit>, B = class_map_units<Unit>;
  if (block == nullptr || size < compiled_header_size) return fail("block too small");
  const auto* h = static_cast<const compiled_header*>(block);
  if (h->code_marker != compiled_code_marker) return fail("not a compiled pattern");
  if (h->blocksize != size) return fail("size does not match the block");
  if (code_unit_bytes_of(h) != sizeof(Unit)) return fail("wrong code-unit width");
  if (h->newline_convention < VORLO_NEWLINE_CR || h->newline_convention > VORLO_NEWLINE_NUL ||
      h->bsr_convention < VORLO_BSR_UNICODE || h->bsr_convention > VORLO_BSR_ANYCRLF)
    return fail("unknown newline or \\R convention");
  const bool utf = (h->compiled_options & 0x00080000u) != 0;
  const uint32_t groups = h->highest_group_number;

  // Name table.
  const size_t after_header = (size - compiled_header_size) / sizeof(Unit);
  const size_t entry_units = h->name_table_entry_units, entries = h->name_table_entries;
  if (entries != 0 && entry_units <= name_number_units<Unit>) return fail("bad name entry size");
  if (entries * entry_units >= after_header) return fail("name table too large");
  const Unit* table = name_table<Unit>(h);
  for (size_t i = 0; i < entries; i++) {
    const Unit* entry = table + i * entry_units;
    uint32_t group = get_number(entry);
    if (group == 0 || group > groups) return fail("name refers to a missing group");
    if (entry[entry_units - 1] != 0) return fail("name not terminated");
  }

  const Unit* code = code_start<Unit>(h);
  const size_t total = after_header - entries * entry_units;
  const auto& lengths = opcode_lengths<Unit>();

  struct open_bracket {
    size_t start;
    size_t next;  // where its next Alt or Ket must stand
  };
  std::vector<open_bracket> open;
  std::vector<size_t> recursion_targets;
  std::vector<bool> bracket_starts(total, false);

  auto name_ref_ok = [&](const Unit* p) {
    uint32_t index = get_count(p), count = get_count(p + I);
    return count != 0 && index < entries && count <= entries - index;
  };

  size_t at = 0;
  while (at < total) {
    const Unit* p = code + at;
    const size_t remaining = total - at;
    const uint32_t op = p[0];
    if (op >= opcode_count) return fail("unknown opcode");

    if (!open.empty() && at > open.back().next) return fail("link passes an item boundary");
    if (!open.empty() && at == open.back().next && op != op_alt && op != op_ket &&
        op != op_ket_greedy && op != op_ket_lazy && op != op_ket_possessive)
      return fail("link does not lead to Alt or Ket");

    size_t length = lengths[op];
    if (length == 0) {
      size_t at_length = op == op_wide_cls ? 1 : 1 + 2 * L;
      if (at_length + L > remaining) return fail("item runs past the code");
      length = get_link(p + at_length);
      size_t minimum = op == op_wide_cls ? 2 + L : 3 + 4 * L;
      if (length < minimum) return fail("stored length too small");
    }
    if (length > remaining) return fail("item runs past the code");

    if (op == op_end) {
      if (!open.empty()) return fail("bracket not closed");
      break;
    }

    // Character operands (the counted forms put the count first).
    if (op >= op_chr && op <= op_notchri_poss_upto) {
      size_t offset = 1;
      if (op >= op_chr_star) {
        uint32_t rel = (op - op_chr_star) % 13;
        if (rel == rep_off_upto || rel == rep_off_lazy_upto || rel == rep_off_exact ||
            rel == rep_off_poss_upto)
          offset += I;
      }
      size_t units = detail::character_units(p + offset, remaining - offset, utf);
      if (units == 0) return fail("character operand is not a whole character");
      length += units - 1;
    } else if (op >= op_type_star && op <= op_type_poss_upto) {
      uint32_t rel = op - op_type_star;
      bool counted = rel == rep_off_upto || rel == rep_off_lazy_upto || rel == rep_off_exact ||
                     rel == rep_off_poss_upto;
      const Unit* t = p + 1 + (counted ? I : 0);
      if (*t < op_not_digit || *t > op_grapheme_cluster) return fail("bad character type");
      if (*t == op_property || *t == op_not_property) {
        if (length + 2 > remaining) return fail("item runs past the code");
        if (!detail::property_operands_ok(t[1], t[2])) return fail("bad property");
        length += 2;
      }
    }

    switch (op) {
      case op_property:
      case op_not_property:
        if (!detail::property_operands_ok(p[1], p[2])) return fail("bad property");
        break;
      case op_wide_cls: {
        const Unit* end = p + length;
        uint32_t flags = p[1 + L];
        if (flags & ~uint32_t{class_flag_negated | class_flag_map | class_flag_map_as_written})
          return fail("bad class flags");
        const Unit* q = p + 2 + L + ((flags & class_flag_map) ? B : 0);
        if (q > end) return fail("class map runs past the class");
        for (;;) {
          if (q >= end) return fail("class entries not terminated");
          uint32_t kind = *q++;
          if (kind == class_entry_end) break;
          if (kind == class_entry_char || kind == class_entry_range) {
            for (int n = kind == class_entry_range ? 2 : 1; n > 0; n--) {
              size_t units = detail::character_units(q, static_cast<size_t>(end - q), utf);
              if (units == 0) return fail("class character is not a whole character");
              q += units;
            }
          } else if (kind == class_entry_property || kind == class_entry_not_property) {
            if (end - q < 2) return fail("class entries not terminated");
            if (!detail::property_operands_ok(q[0], q[1])) return fail("bad property");
            q += 2;
          } else {
            return fail("bad class entry");
          }
        }
        if (q != end) return fail("class length does not match its entries");
        break;
      }
      // A condition may name a group that does not exist (it is then
      // false), so op_cond_group carries any number.
      case op_backref:
      case op_backref_caseless:
      case op_close_group: {
        uint32_t n = get_count(p + 1);
        if (n == 0 || n > groups) return fail("group number out of range");
        break;
      }
      case op_cond_recursion: {
        uint32_t n = get_count(p + 1);
        if (n != cond_recursion_any && n > groups) return fail("group number out of range");
        break;
      }
      case op_named_backref:
      case op_named_backref_caseless:
      case op_cond_named_group:
      case op_cond_named_recursion:
        if (!name_ref_ok(p + 1)) return fail("name reference out of range");
        break;
      case op_recurse:
        recursion_targets.push_back(get_link(p + 1));
        break;
      // The matchers step over the bracket these stand before.
      case op_zero_or_bracket:
      case op_zero_or_bracket_lazy:
      case op_zero_or_bracket_possessive:
      case op_skip_zero:
        if (length >= remaining || !detail::is_bracket_opener(p[length]))
          return fail("no bracket after a zero-repeat item");
        break;
      case op_callout:
        // Callout numbers are 0 to 255; a wider unit can only come from damage.
        if (p[1 + 2 * L] > 255) return fail("callout number out of range");
        break;
      case op_callout_string:
        if (p[length - 1] != 0) return fail("callout string not terminated");
        break;
      case op_mark:
      case op_prune_arg:
      case op_skip_arg:
      case op_then_arg:
      case op_commit_arg:
        length += p[1];
        if (length > remaining) return fail("item runs past the code");
        if (p[length - 1] != 0) return fail("verb name not terminated");
        break;
      case op_alt: {
        if (open.empty()) return fail("Alt outside a bracket");
        if (at != open.back().next) return fail("Alt not on its bracket's chain");
        uint32_t link = get_link(p + 1);
        if (link == 0 || link >= remaining) return fail("link out of range");
        open.back().next = at + link;
        break;
      }
      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_ket_possessive:
        if (open.empty()) return fail("Ket outside a bracket");
        if (at != open.back().next || get_link(p + 1) != at - open.back().start)
          return fail("Ket does not close its bracket");
        open.pop_back();
        break;
      default:
        break;
    }

    if (detail::is_bracket_opener(op)) {
      uint32_t link = get_link(p + 1);
      if (link == 0 || link >= remaining) return fail("link out of range");
      if (op == op_capture || op == op_capture_possessive || op == op_capture_maybe_empty ||
          op == op_capture_possessive_maybe_empty) {
        uint32_t n = get_count(p + 1 + L);
        if (n == 0 || n > groups) return fail("group number out of range");
      }
      bracket_starts[at] = true;
      open.push_back({at, at + link});
    }
    at += length;
  }
  if (at >= total) return fail("no End item");
  for (size_t target : recursion_targets)
    if (target >= total || !bracket_starts[target])
      return fail("recursion target is not a bracket");
  return true;
}

}  // namespace vorlo::format

#endif
