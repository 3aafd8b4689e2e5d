// Pattern information report, callout list, memory and frame-size lines;
// see info.h. Everything is written once over the width W and reached
// through with_width.
#include "report/info.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "format/compiled_code.h"
#include "modifiers/controls.h"
#include "modifiers/names.h"
#include "output/char_print.h"
#include "output/library_error.h"
#include "output/utf8.h"
#include "report/current_pattern.h"
#include "report/listing.h"
#include "report/pattern_text.h"

using vorlo::format::compiled_header;

namespace {

// Views the library's code pointer as the header at the start of the block, which is where the
// reports below read flags, options and jit_code. It is only a cast: nothing is checked, and a
// null code gives a null header.
template <int W>
const compiled_header* header_of(const typename lib<W>::code* code) {
  return reinterpret_cast<const compiled_header*>(code);
}

// Printable in the sense of the driver's character printer: the locale's
// test while a pattern's own tables are in force, else plain ASCII.
bool is_printable(uint32_t c) {
  // isprint is defined only for values that fit an unsigned char (and EOF), so the range test has
  // to come first. Wider code units count as unprintable.
  if (current_tables != nullptr) return c <= 255 && std::isprint(static_cast<int>(c));
  return c >= 32 && c <= 126;
}

// Writes a group name of `length` code units. Outside UTF mode each unit goes through print_char
// on its own; in UTF mode the name goes out as UTF-8 whatever the width.
template <int W>
void print_name(const typename lib<W>::code_unit* name, size_t length) {
  using CU = typename lib<W>::code_unit;
  uint8_t buffer[utf8_max_bytes];
  if (!utf_mode) {
    for (size_t i = 0; i < length; i++) print_char(name[i], false, output_file);
    return;
  }
  if constexpr (sizeof(CU) == 1) {
    std::fwrite(name, 1, length, output_file);
  } else {
    for (size_t i = 0; i < length; i++) {
      uint32_t c = name[i];
      if constexpr (sizeof(CU) == 2) {
        // Joins a surrogate pair into one character: D83D DE00 gives ((03D << 10) | 200) + 10000 =
        // 1F600, all in hexadecimal. The length test keeps the read inside the name, so a high
        // surrogate in the last place is converted on its own.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
          c = (((c & 0x3FF) << 10) | (name[i + 1] & 0x3FFu)) + 0x10000;
          i++;
        }
      }
      int n = ord_to_utf8(c, buffer);
      std::fwrite(buffer, 1, static_cast<size_t>(n), output_file);
    }
  }
}

// Walks the name table, whose entries all take entry_units code units: first the group number in
// number_units of them, then the name, ended by a zero or by the end of the entry.
template <int W>
void print_named_groups(const typename lib<W>::code_unit* table, uint32_t count,
                        uint32_t entry_units) {
  using CU = typename lib<W>::code_unit;
  constexpr uint32_t number_units = vorlo::format::name_number_units<CU>;
  std::fputs("Named capture groups:\n", output_file);
  // An entry no larger than its number has no room for a name, and the unsigned subtractions below
  // could wrap.
  if (table == nullptr || entry_units <= number_units) return;
  for (uint32_t i = 0; i < count; i++, table += entry_units) {
    const CU* name = table + number_units;
    size_t length = 0;
    while (length < entry_units - number_units && name[length] != 0) length++;
    std::fputs("  ", output_file);
    print_name<W>(name, length);
    size_t columns = entry_units - number_units;
    // Pads to the width of the name field so that the numbers line up. With 8 units per entry and
    // 2 for the number, a name of 3 units gets 3 spaces; a name that fills the field still gets
    // one.
    size_t pad = columns > length ? columns - length : 1;
    std::fprintf(output_file, "%*s", static_cast<int>(pad), "");
    std::fprintf(output_file, "%3d\n", static_cast<int>(vorlo::format::get_number(table)));
  }
}

// Handed to callout_enumerate by print_pattern_info. Writes one line: the callout's string between
// its delimiters, or its number, then the pattern text at the callout's offset. It returns 0 in
// either case.
template <int W>
int print_callout_entry(typename lib<W>::callout_enumerate_block* opaque, void*) {
  using CU = typename lib<W>::code_unit;
  const auto* block = reinterpret_cast<const vorlo::callout_enumerate_block<CU>*>(opaque);
  std::fputs("Callout ", output_file);
  if (block->cb_string != nullptr) {
    // The opening delimiter is the unit just before the string. The closing one is derived from
    // it, so `{` is paired with `}` while a quote closes with itself.
    uint32_t open = block->cb_string[-1];
    std::fprintf(output_file, "%c", static_cast<int>(open));
    print_chars(block->cb_string, static_cast<ptrdiff_t>(block->cb_string_length), utf_mode,
                output_file);
    std::fprintf(output_file, "%c  ", static_cast<int>(callout_closing_delimiter(open)));
  } else {
    std::fprintf(output_file, "%d  ", static_cast<int>(block->cb_number));
  }
  // A zero item length is raised to one, so that the span asked for is not empty. The text is then
  // printed by explicit length and needs no zero byte after the item.
  const pattern_text_span item = pattern_text_of(
      block->cb_pattern_offset, block->cb_item_length == 0 ? 1 : block->cb_item_length);
  std::fprintf(output_file, "%.*s\n", static_cast<int>(item.length), item.text);
  return 0;
}

// Compile and overall options, with the bits #forbid_utf adds hidden unless
// the pattern's own modifiers asked for them.
template <int W>
void print_options(const typename lib<W>::code* code) {
  // The zeros keep the tests below well defined when a query fails without storing a value,
  // because the results of these three calls are not checked.
  uint32_t compile_options = 0, overall_options = 0, extra_options = 0;
  get_pattern_info<W>(code, VORLO_INFO_COMPILE_OPTIONS, false, &compile_options);
  get_pattern_info<W>(code, VORLO_INFO_OVERALL_OPTIONS, false, &overall_options);
  get_pattern_info<W>(code, VORLO_INFO_EXTRA_OPTIONS, false, &extra_options);
  if ((pattern_controls.options & VORLO_NEVER_UTF) == 0) {
    compile_options &= ~VORLO_NEVER_UTF;
    overall_options &= ~VORLO_NEVER_UTF;
  }
  if ((pattern_controls.options & VORLO_NEVER_UCP) == 0) {
    compile_options &= ~VORLO_NEVER_UCP;
    overall_options &= ~VORLO_NEVER_UCP;
  }
  if (compile_options == 0 && overall_options == 0) {
    // nothing
  } else if (compile_options == overall_options) {
    print_compile_options(compile_options, "Options:", "\n");
  } else {
    auto print_word = [](uint32_t word, const char* before) {
      if (word == 0)
        std::fprintf(output_file, "%s <none>%s", before, "\n");
      else
        print_compile_options(word, before, "\n");
    };
    print_word(compile_options, "Compile options:");
    print_word(overall_options, "Overall options:");
  }
  if (extra_options != 0) print_extra_options(extra_options, "Extra options:", "\n");
}

// The kinds 2 and 1 come before the bitmap: the list of starting code units is printed only when
// `kind` is neither and a bitmap exists. Without either, nothing is written.
template <int W>
void print_first_code_unit(const compiled_header* h, uint32_t kind, uint32_t value,
                           const uint8_t* start_bits) {
  if (kind == 2) {
    std::fputs("First code unit at start or follows newline\n", output_file);
  } else if (kind == 1) {
    const char* caseless =
        (h->compiled_flags & vorlo::format::flag_first_caseless) ? " (caseless)" : "";
    if (is_printable(value)) {
      std::fprintf(output_file, "First code unit = '%c'%s\n", static_cast<int>(value), caseless);
    } else {
      std::fputs("First code unit = ", output_file);
      print_char(value, false, output_file);
      std::fprintf(output_file, "%s\n", caseless);
    }
  } else if (start_bits != nullptr) {
    std::fputs("Starting code units: ", output_file);
    // A running position for line breaks. A break comes before an entry once it is past 75, so an
    // entry begun at 75 still fits on the line and takes it to 77 or 80.
    int column = 24;
    for (unsigned c = 0; c < 256; c++) {
      // One bit for each code unit: 65 is looked up in byte 8 with the mask 1 << 1.
      if ((start_bits[c / 8] & (1u << (c % 8))) == 0) continue;
      if (column > 75) {
        std::fputs("\n  ", output_file);
        column = 2;
      }
      // A space is written as \x20, since a plain one could not be told from the separators.
      if (is_printable(c) && c != ' ') {
        std::fprintf(output_file, "%c ", static_cast<int>(c));
        column += 2;
      } else {
        std::fprintf(output_file, "\\x%02x ", c);
        column += 5;
      }
    }
    std::fputc('\n', output_file);
  }
}

// Fetches the limits and the other properties before the first report line is written, so a
// failure among them returns 2 with no report begun. After that only a missing JIT error text can
// still give 2.
template <int W>
int print_info_section(const typename lib<W>::code* code) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  const compiled_header* h = header_of<W>(code);

  L::pattern_info(code, 999, nullptr);

  uint32_t heap_limit = 0, match_limit = 0, depth_limit = 0;
  // A pattern need not set these limits, so "unset" passes without a message. The result codes are
  // kept and decide below which lines appear; the values cannot, because a limit of 0 that was set
  // is still shown.
  int heap_rc = get_pattern_info<W>(code, VORLO_INFO_HEAP_LIMIT, true, &heap_limit);
  if (heap_rc != 0 && heap_rc != VORLO_ERROR_UNSET) return 2;
  int match_rc = get_pattern_info<W>(code, VORLO_INFO_MATCH_LIMIT, true, &match_limit);
  if (match_rc != 0 && match_rc != VORLO_ERROR_UNSET) return 2;
  int depth_rc = get_pattern_info<W>(code, VORLO_INFO_DEPTH_LIMIT, true, &depth_limit);
  if (depth_rc != 0 && depth_rc != VORLO_ERROR_UNSET) return 2;

  uint32_t max_backref = 0, bsr = 0, captures = 0, first_unit = 0, first_kind = 0;
  uint32_t has_backslash_c = 0, has_cr_or_lf = 0, dupnames = 0, last_unit = 0, last_kind = 0;
  uint32_t match_empty = 0, min_length = 0, name_count = 0, name_entry_units = 0, newline = 0;
  const uint8_t* start_bits = nullptr;
  const CU* name_table = nullptr;
  bool failed = false;
  // Notes a failure instead of returning, so the remaining queries still run and each failing one
  // writes its own message.
  auto query = [&](uint32_t item, void* where) {
    if (get_pattern_info<W>(code, item, false, where) != 0) failed = true;
  };
  // Each destination must have the type its item stores: pointers for the bitmap and the name
  // table, uint32_t for the rest.
  query(VORLO_INFO_MAX_BACKREF, &max_backref);
  query(VORLO_INFO_BSR, &bsr);
  query(VORLO_INFO_CAPTURE_COUNT, &captures);
  query(VORLO_INFO_START_BITMAP, &start_bits);
  query(VORLO_INFO_FIRST_CODE_UNIT, &first_unit);
  query(VORLO_INFO_FIRST_CODE_KIND, &first_kind);
  query(VORLO_INFO_HAS_BACKSLASH_C, &has_backslash_c);
  query(VORLO_INFO_HAS_CR_OR_LF, &has_cr_or_lf);
  query(VORLO_INFO_DUPNAMES_CHANGED, &dupnames);
  query(VORLO_INFO_LAST_CODE_UNIT, &last_unit);
  query(VORLO_INFO_LAST_CODE_KIND, &last_kind);
  query(VORLO_INFO_MATCH_EMPTY, &match_empty);
  query(VORLO_INFO_MIN_LENGTH, &min_length);
  query(VORLO_INFO_NAME_COUNT, &name_count);
  query(VORLO_INFO_NAME_ENTRY_SIZE, &name_entry_units);
  query(VORLO_INFO_NAME_TABLE, &name_table);
  query(VORLO_INFO_NEWLINE, &newline);
  if (failed) return 2;

  FILE* f = output_file;
  std::fprintf(f, "Capture group count = %d\n", static_cast<int>(captures));
  if (max_backref != 0) std::fprintf(f, "Max back reference = %d\n", static_cast<int>(max_backref));
  // Not queried here like its neighbours but read from state set outside this function, which must
  // already belong to this pattern.
  if (max_lookbehind != 0)
    std::fprintf(f, "Max lookbehind = %d\n", static_cast<int>(max_lookbehind));
  if (heap_rc == 0) std::fprintf(f, "Heap limit = %u\n", heap_limit);
  if (match_rc == 0) std::fprintf(f, "Match limit = %u\n", match_limit);
  if (depth_rc == 0) std::fprintf(f, "Depth limit = %u\n", depth_limit);
  if (name_count != 0) print_named_groups<W>(name_table, name_count, name_entry_units);
  if (has_cr_or_lf) std::fputs("Contains explicit CR or LF match\n", f);
  if (has_backslash_c) std::fputs("Contains \\C\n", f);
  if (match_empty) std::fputs("May match empty string\n", f);
  print_options<W>(code);
  if (dupnames) std::fputs("Duplicate name status changes\n", f);
  // Reported when either the modifier list or the pattern's own flags set it. Otherwise the value
  // fetched above stays out of the report.
  if ((pattern_controls.control2 & ctl2_bsr_set) ||
      (h->compiled_flags & vorlo::format::flag_bsr_set))
    std::fprintf(f, "\\R matches %s\n", bsr == 1 ? "any Unicode newline" : "CR, LF, or CRLF");
  if (h->compiled_flags & vorlo::format::flag_newline_set) {
    // Indexed by the newline value itself, so 3 gives "CRLF" and slot 0 is only a filler. The
    // range test below keeps other values away from the array.
    static const char* const newline_texts[] = {
        nullptr, "CR", "LF", "CRLF", "any Unicode newline", "CR, LF, or CRLF", "NUL"};
    if (newline >= 1 && newline <= 6)
      std::fprintf(f, "Forced newline is %s\n", newline_texts[newline]);
  }
  print_first_code_unit<W>(h, first_kind, first_unit, start_bits);
  if (last_kind != 0) {
    const char* caseless =
        (h->compiled_flags & vorlo::format::flag_last_caseless) ? " (caseless)" : "";
    if (is_printable(last_unit)) {
      std::fprintf(f, "Last code unit = '%c'%s\n", static_cast<int>(last_unit), caseless);
    } else {
      std::fputs("Last code unit = ", f);
      print_char(last_unit, false, f);
      std::fprintf(f, "%s\n", caseless);
    }
  }
  if ((h->compiled_options & VORLO_NO_START_OPTIMIZE) == 0)
    std::fprintf(f, "Subject length lower bound = %d\n", static_cast<int>(min_length));
  // The header's jit_code decides between success and failure; jit_compile_result only adds the
  // reason in brackets, and a result of 0 adds none.
  if (pattern_controls.jit != 0 && (pattern_controls.control & ctl_jitverify)) {
    if (h->jit_code != nullptr) {
      std::fputs("JIT compilation was successful\n", f);
    } else {
      std::fputs("JIT compilation was not successful", f);
      if (jit_compile_result != 0 && !print_library_error(jit_compile_result, " (", ")")) return 2;
      std::fputc('\n', f);
    }
  }
  return 0;
}

}  // namespace

template <int W>
int get_pattern_info(const typename lib<W>::code* code, uint32_t item, bool allow_unset,
                     void* where) {
  using L = lib<W>;
  // Asked first without a destination, and that result is dropped. The second call fills `where`
  // and decides the outcome.
  L::pattern_info(code, item, nullptr);
  int rc = L::pattern_info(code, item, where);
  // Positive results are folded into 0, so callers need only compare with 0.
  if (rc >= 0) return 0;
  if (rc == VORLO_ERROR_UNSET && allow_unset) return rc;
  std::fprintf(output_file, "Error %d from vorlo_pattern_info_%d(%d)\n", rc, W,
               static_cast<int>(item));
  // The pattern's own width comes from its header, as bytes per code unit: 2 bytes are reported as
  // 16-bit. Reading it needs a code, hence the null test.
  if (rc == VORLO_ERROR_BADMODE && code != nullptr)
    std::fprintf(output_file, "Running in %d-bit mode but pattern was compiled in %d-bit mode\n", W,
                 8 * static_cast<int>(vorlo::format::code_unit_bytes_of(header_of<W>(code))));
  return rc;
}

template <int W>
void print_memory_info(const typename lib<W>::code* code) {
  size_t size = 0;
  uint32_t name_count = 0, name_entry_units = 0;
  get_pattern_info<W>(code, VORLO_INFO_SIZE, false, &size);
  get_pattern_info<W>(code, VORLO_INFO_NAME_COUNT, false, &name_count);
  get_pattern_info<W>(code, VORLO_INFO_NAME_ENTRY_SIZE, false, &name_entry_units);
  // Entries are counted in code units, the total in bytes: 3 names of 8 units in the 16-bit
  // library take 3 * 8 * 2 = 48 bytes.
  size_t names =
      static_cast<size_t>(name_count) * name_entry_units * sizeof(typename lib<W>::code_unit);
  // The name table and the header are both taken off, so the figure covers the rest of the block.
  std::fprintf(output_file, "Memory allocation (code space): %d\n",
               static_cast<int>(size - names - vorlo::format::compiled_header_size));
  if (pattern_controls.jit != 0) {
    size_t jit_size = 0;
    get_pattern_info<W>(code, VORLO_INFO_JIT_SIZE, false, &jit_size);
    std::fprintf(output_file, "Memory allocation (JIT code): %d\n", static_cast<int>(jit_size));
  }
}

// The order is fixed: listing, information, callouts. A failed information report returns at once,
// before the callouts are listed.
template <int W>
int print_pattern_info(const typename lib<W>::code* code) {
  using CU = typename lib<W>::code_unit;
  uint32_t control = pattern_controls.control;
  if (control & (ctl_bincode | ctl_fullbincode)) {
    std::fprintf(output_file, "%s\n", listing_rule);
    list_compiled_code<CU>(header_of<W>(code), output_file, (control & ctl_fullbincode) != 0);
  }
  if (control & ctl_info) {
    int rc = print_info_section<W>(code);
    if (rc != 0) return rc;
  }
  if (control & ctl_callout_info) {
    // Any nonzero result ends in 1, or in 2 when the text for a negative one cannot be produced. A
    // positive one is shown by number alone.
    int rc = lib<W>::callout_enumerate(code, print_callout_entry<W>, nullptr);
    if (rc != 0) {
      std::fprintf(output_file, "Callout enumerate failed: error %d: ", rc);
      if (rc < 0) {
        if (!print_library_error(rc, "", "\n")) return 2;
      } else {
        std::fputc('\n', output_file);
      }
      return 1;
    }
  }
  return 0;
}

// The template bodies are in this source file, so they are instantiated here for the three widths;
// callers elsewhere could not link without that.
#define VORLO_INSTANTIATE_INFO(W)                                               \
  template int get_pattern_info<W>(const lib<W>::code*, uint32_t, bool, void*); \
  template void print_memory_info<W>(const lib<W>::code*);                      \
  template int print_pattern_info<W>(const lib<W>::code*);
VORLO_INSTANTIATE_INFO(8)
VORLO_INSTANTIATE_INFO(16)
VORLO_INSTANTIATE_INFO(32)
#undef VORLO_INSTANTIATE_INFO

int get_pattern_info(uint32_t item, bool allow_unset, void* where) {
  // The width is known only at run time, while the library's types depend on it at compile time.
  // with_width bridges the two by passing it to the lambda as W.
  return with_width(code_unit_width, [&]<int W>() {
    return get_pattern_info<W>(current_compiled_code<W>(), item, allow_unset, where);
  });
}

int print_pattern_info() {
  return with_width(code_unit_width,
                    [&]<int W>() { return print_pattern_info<W>(current_compiled_code<W>()); });
}

void print_memory_info() {
  with_width(code_unit_width, [&]<int W>() { print_memory_info<W>(current_compiled_code<W>()); });
}

int print_pattern_reports() {
  uint32_t control = pattern_controls.control;
  if (control & ctl_memory) print_memory_info();
  // When this query fails, get_pattern_info has already written the message; the line is left out
  // and the reports below still run.
  if (control & ctl_framesize) {
    size_t frame_size = 0;
    if (get_pattern_info(VORLO_INFO_FRAME_SIZE, false, &frame_size) == 0)
      std::fprintf(output_file, "Frame size for vorlo_match(): %d\n", static_cast<int>(frame_size));
  }
  if (control & (ctl_bincode | ctl_fullbincode | ctl_info | ctl_callout_info))
    return print_pattern_info();
  return 0;
}
