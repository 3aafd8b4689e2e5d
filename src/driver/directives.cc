// Directive recognition and handlers; see directives.h.
//
// Every message goes to output_file. File problems (no name, cannot open,
// short read or write) abandon the run; library failures report the
// library's text and carry on unless that text cannot be produced.
#include "driver/directives.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/run_state.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "modifiers/decode.h"
#include "output/library_error.h"
#include "report/current_pattern.h"
#include "report/info.h"
#include "report/pattern_text.h"

namespace {

enum directive_code : int {
  dir_forbid_utf,
  dir_load,
  dir_loadtables,
  dir_newline_default,
  dir_pattern,
  dir_perltest,
  dir_pop,
  dir_popcopy,
  dir_save,
  dir_subject,
};

struct directive_entry {
  const char* name;
  directive_code code;
};

// Searched in this order; a name matches only when white space follows it,
// so "#loadtables" is not taken for "#load".
constexpr directive_entry directive_table[] = {
    {"forbid_utf", dir_forbid_utf},
    {"load", dir_load},
    {"loadtables", dir_loadtables},
    {"newline_default", dir_newline_default},
    {"pattern", dir_pattern},
    {"perltest", dir_perltest},
    {"pop", dir_pop},
    {"popcopy", dir_popcopy},
    {"save", dir_save},
    {"subject", dir_subject},
};

// Index = the library's newline code.
constexpr const char* newline_names[] = {"DEFAULT", "CR", "LF", "CRLF", "ANY", "ANYCRLF", "NUL"};
constexpr int newline_lf = 2;

// The bit pattern of the #forbid_utf options: never_utf and never_ucp.
constexpr uint32_t forbid_utf_bits = VORLO_NEVER_UTF | VORLO_NEVER_UCP;

bool is_space(uint8_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The number of serialized bytes #load accepts; the length field could
// otherwise ask for up to 4 GiB. Far above any script's patterns.
constexpr size_t max_saved_bytes = size_t{256} << 20;

// Opens the file named after the directive: leading white space skipped,
// trailing white space (the newline too) cut. Null after the message when
// there is no name or the file cannot be opened.
FILE* open_directive_file(const uint8_t* rest, const char* mode, const char* directive) {
  while (is_space(*rest)) rest++;
  std::string name(reinterpret_cast<const char*>(rest));
  while (!name.empty() && is_space(static_cast<uint8_t>(name.back()))) name.pop_back();
  if (name.empty()) {
    std::fprintf(output_file, "** File name expected after %s\n", directive);
    return nullptr;
  }
  FILE* f = std::fopen(name.c_str(), mode);
  if (f == nullptr)
    std::fprintf(output_file, "** Failed to open '%s': %s\n", name.c_str(), std::strerror(errno));
  return f;
}

// "<what> failed: error %d: " and the library's text. Returns the handler
// result: 0 when the text was printed, 2 when it could not be.
int report_library_failure(const char* what, int rc) {
  std::fprintf(output_file, "%s failed: error %d: ", what, rc);
  return print_library_error(rc, "", "\n") ? 0 : 2;
}

void newline_default(const uint8_t* rest) {
  newline_default_index = 0;
  const uint8_t* p = rest;
  bool chosen = false;
  while (*p != 0) {
    while (is_space(*p)) p++;
    if (*p == 0) break;
    const uint8_t* word = p;
    while (*p != 0 && !is_space(*p)) p++;
    size_t length = static_cast<size_t>(p - word);
    // A word counts only when white space follows it (the line's newline
    // does); one cut off by the end of the input does not.
    if (*p == 0) break;
    for (int i = 1; i <= 6; i++) {
      if (std::strlen(newline_names[i]) == length &&
          strncasecmp(reinterpret_cast<const char*>(word), newline_names[i], length) == 0) {
        if (i == newline_lf) {
          newline_default_index = 0;
          return;
        }
        if (!chosen) {
          newline_default_index = i;
          chosen = true;
        }
        break;
      }
    }
  }
}

int load_tables(const uint8_t* rest) {
  FILE* f = open_directive_file(rest, "rb", "#loadtables");
  if (f == nullptr) return 2;
  if (loaded_tables == nullptr) {
    uint32_t length = 0;
    with_width(code_unit_width,
               [&]<int W>() { lib<W>::config(VORLO_CONFIG_TABLES_LENGTH, &length); });
    tables_length = length;
    loaded_tables = static_cast<uint8_t*>(std::malloc(tables_length == 0 ? 1 : tables_length));
    if (loaded_tables == nullptr) {
      std::fputs("** Failed: malloc failed for #loadtables\n", output_file);
      std::fclose(f);
      return 2;
    }
  }
  size_t got = std::fread(loaded_tables, 1, tables_length, f);
  std::fclose(f);
  if (got != tables_length) {
    std::fputs("** Wrong return from fread()\n", output_file);
    return 2;
  }
  return 0;
}

template <int W>
int save_patterns(const uint8_t* rest) {
  using L = lib<W>;
  if (pattern_stack_count == 0) {
    std::fputs("** No stacked patterns to save\n", output_file);
    return 0;
  }
  FILE* f = open_directive_file(rest, "wb", "#save");
  if (f == nullptr) return 2;
  uint8_t* bytes = nullptr;
  size_t byte_count = 0;
  int32_t rc = L::serialize_encode(const_cast<const typename L::code**>(pattern_stack_slots<W>()),
                                   pattern_stack_count, &bytes, &byte_count,
                                   run_objects<W>().general_context);
  if (rc < 0) {
    std::fclose(f);
    return report_library_failure("Serialization", rc);
  }
  uint8_t length[4] = {static_cast<uint8_t>(byte_count), static_cast<uint8_t>(byte_count >> 8),
                       static_cast<uint8_t>(byte_count >> 16),
                       static_cast<uint8_t>(byte_count >> 24)};
  // A small file sits in the stream's buffer until the close, so a full
  // device only shows there; the stack is kept unless the file is whole.
  bool written = byte_count <= 0xFFFFFFFFu && std::fwrite(length, 1, 4, f) == 4 &&
                 std::fwrite(bytes, 1, byte_count, f) == byte_count;
  if (std::fclose(f) != 0) written = false;
  L::serialize_free(bytes);
  if (!written) {
    std::fputs("** Wrong return from fwrite()\n", output_file);
    return 2;
  }
  while (pattern_stack_count > 0) {
    typename L::code*& slot = pattern_stack_slots<W>()[--pattern_stack_count];
    L::code_free(slot);
    slot = nullptr;
  }
  L::code_free(current_compiled_code<W>());
  set_current_compiled_code<W>(nullptr);
  return 0;
}

template <int W>
int load_patterns(const uint8_t* rest) {
  using L = lib<W>;
  FILE* f = open_directive_file(rest, "rb", "#load");
  if (f == nullptr) return 2;
  // A byte missing at the end of the file reads as EOF, all one bits, and
  // so sets every bit from its position up.
  uint32_t length = 0;
  for (int i = 0; i < 4; i++) length |= static_cast<uint32_t>(std::fgetc(f)) << (8 * i);
  size_t byte_count = length;
  uint8_t* bytes = byte_count <= max_saved_bytes
                       ? static_cast<uint8_t*>(std::malloc(byte_count == 0 ? 1 : byte_count))
                       : nullptr;
  if (bytes == nullptr) {
    std::fprintf(output_file, "** Failed to get memory (size %zu) for #load\n", byte_count);
    std::fclose(f);
    return 2;
  }
  size_t got = std::fread(bytes, 1, byte_count, f);
  std::fclose(f);
  if (got != byte_count) {
    std::fputs("** Wrong return from fread()\n", output_file);
    std::free(bytes);
    return 2;
  }
  int32_t n = L::serialize_get_number_of_codes(bytes, byte_count);
  if (n < 0) {
    int result = report_library_failure("Get number of codes", n);
    std::free(bytes);
    return result;
  }
  if (n + pattern_stack_count > pattern_stack_size) {
    std::fprintf(output_file, "** Not enough space on pattern stack for %d pattern%s\n", n,
                 n == 1 ? "" : "s");
    n = pattern_stack_size - pattern_stack_count;
    std::fprintf(output_file, "** Decoding %d pattern%s\n", n, n == 1 ? "" : "s");
  }
  int result = 0;
  if (n > 0) {
    int32_t rc = L::serialize_decode(pattern_stack_slots<W>() + pattern_stack_count, n, bytes,
                                     byte_count, run_objects<W>().general_context);
    if (rc < 0)
      result = report_library_failure("Deserialization", rc);
    else
      for (int i = 0; i < rc; i++) keep_stacked_pattern_text(pattern_stack_count++);
  }
  std::free(bytes);
  return result;
}

template <int W>
int pop_pattern(directive_code code, const uint8_t* rest) {
  using L = lib<W>;
  if (pattern_stack_count == 0) {
    std::fputs("** Can't pop off an empty stack\n", output_file);
    return 1;
  }
  pattern_controls = pattern_control_record{};
  std::string list(reinterpret_cast<const char*>(rest));
  if (!decode_modifier_list(list.data(), context_pop, &pattern_controls, nullptr)) return 1;
  typename L::code*& top = pattern_stack_slots<W>()[pattern_stack_count - 1];
  L::code_free(current_compiled_code<W>());  // none between groups; never leak one
  restore_stacked_pattern_text(pattern_stack_count - 1);
  if (code == dir_pop) {
    set_current_compiled_code<W>(top);
    top = nullptr;
    pattern_stack_count--;
  } else {
    set_current_compiled_code<W>(L::code_copy(top));
  }
  typename L::code* held = current_compiled_code<W>();
  if (held == nullptr) {
    std::fputs("** Failed: could not copy the stacked pattern\n", output_file);
    return 1;
  }
  utf_mode = (reinterpret_cast<const vorlo::format::compiled_header*>(held)->compiled_options &
              VORLO_UTF) != 0;
  if (pattern_controls.jit != 0) jit_compile_result = L::jit_compile(held, pattern_controls.jit);
  // The facts the compile stage keeps about the held pattern belong to the
  // popped one now, not to the last pattern compiled.
  if (get_pattern_info(VORLO_INFO_MAX_LOOKBEHIND, false, &max_lookbehind) != 0 ||
      get_pattern_info(VORLO_INFO_CAPTURE_COUNT, false, &capture_count) != 0)
    return 2;
  return print_pattern_reports();
}

}  // namespace

int process_directive(const uint8_t* line) {
  const uint8_t* word = line + 1;
  const directive_entry* found = nullptr;
  for (const auto& entry : directive_table) {
    size_t n = std::strlen(entry.name);
    if (std::strncmp(reinterpret_cast<const char*>(word), entry.name, n) == 0 &&
        is_space(word[n])) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    if (perltest_mode) {
      size_t n = 0;
      while (word[n] != 0 && !is_space(word[n])) n++;
      std::fprintf(output_file, "** #%.*s is not allowed after #perltest\n", static_cast<int>(n),
                   reinterpret_cast<const char*>(word));
      return 2;
    }
    std::fprintf(output_file, "** Unknown command: %s", reinterpret_cast<const char*>(line));
    return 0;
  }
  if (perltest_mode && found->code != dir_pattern && found->code != dir_subject) {
    std::fprintf(output_file, "** #%s is not allowed after #perltest\n", found->name);
    return 2;
  }

  const uint8_t* rest = word + std::strlen(found->name);
  switch (found->code) {
    case dir_forbid_utf:
      forbid_utf_options = forbid_utf_bits;
      return 0;
    case dir_perltest:
      perltest_mode = true;
      return 0;
    case dir_pattern: {
      std::string list(reinterpret_cast<const char*>(rest));
      decode_modifier_list(list.data(), context_pattern_default, &default_pattern_controls,
                           nullptr);
      if (default_pattern_controls.jit == 0 && (default_pattern_controls.control & ctl_jitverify))
        default_pattern_controls.jit = 7;
      return 0;
    }
    case dir_subject: {
      std::string list(reinterpret_cast<const char*>(rest));
      decode_modifier_list(list.data(), context_subject_default, nullptr,
                           &default_subject_controls);
      return 0;
    }
    case dir_newline_default:
      newline_default(rest);
      return 0;
    case dir_loadtables:
      return load_tables(rest);
    case dir_save:
      return with_width(code_unit_width, [&]<int W>() { return save_patterns<W>(rest); });
    case dir_load:
      return with_width(code_unit_width, [&]<int W>() { return load_patterns<W>(rest); });
    case dir_pop:
    case dir_popcopy:
      return with_width(code_unit_width,
                        [&]<int W>() { return pop_pattern<W>(found->code, rest); });
  }
  return 0;
}
