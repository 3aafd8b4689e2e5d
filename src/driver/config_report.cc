// Configuration report, version line and error-number listing.
//
// All configuration queries use the 8-bit family, whatever the run's width:
// the configuration is the same for every width, and the 8-bit answers are
// bytes the report can print directly.
#include "driver/config_report.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"
#include "library/lib.h"
#include "output/char_print.h"

namespace {

// Indexed by the library's newline code.
const char* const newline_names[] = {"DEFAULT", "CR", "LF", "CRLF", "ANY", "ANYCRLF", "NUL"};
constexpr uint32_t newline_name_count = sizeof newline_names / sizeof newline_names[0];

enum config_kind {
  kind_bsr = 0,            // a configuration item holding the \R convention
  kind_fixed = 1,          // the value is the answer and the exit status
  kind_fixed_status0 = 2,  // the value is the answer; the exit status is 0
  kind_item = 3,           // a configuration item whose number is answer and status
  kind_newline = 4,        // a configuration item holding a newline code
};

struct config_option {
  const char* name;
  config_kind kind;
  uint32_t value;
};

const config_option config_option_table[] = {
    {"backslash-C", kind_fixed, 1},
    {"bsr", kind_bsr, VORLO_CONFIG_BSR},
    {"ebcdic", kind_fixed, 0},
    {"ebcdic-nl", kind_fixed_status0, 0},
    {"jit", kind_item, VORLO_CONFIG_JIT},
    {"linksize", kind_item, VORLO_CONFIG_LINK_SIZE},
    {"newline", kind_newline, VORLO_CONFIG_NEWLINE},
    {"vorlo-16", kind_fixed, 1},
    {"vorlo-32", kind_fixed, 1},
    {"vorlo-8", kind_fixed, 1},
    {"unicode", kind_item, VORLO_CONFIG_UNICODE},
};

uint32_t config_number(uint32_t item) {
  uint32_t value = 0;
  if (vorlo_config_8(item, &value) < 0) return 0;
  return value;
}

// The three version strings are normally fetched by the start-up self-check;
// a caller that runs before it (a unit test) gets them here.
const char* version_string(char* buffer, uint32_t item) {
  if (buffer[0] == 0 && vorlo_config_8(item, nullptr) <= static_cast<int>(version_string_size))
    vorlo_config_8(item, buffer);
  return buffer;
}

void print_newline_name(uint32_t code) {
  if (code < newline_name_count)
    std::printf("%s\n", newline_names[code]);
  else
    std::printf("a non-standard value: %d\n", static_cast<int>(code));
}

int report_item(const char* name) {
  for (const config_option& option : config_option_table) {
    if (std::strcmp(option.name, name) != 0) continue;
    switch (option.kind) {
      case kind_bsr:
        std::printf("%s\n", config_number(option.value) == VORLO_BSR_ANYCRLF ? "ANYCRLF" : "ANY");
        return 0;
      case kind_fixed:
        std::printf("%d\n", static_cast<int>(option.value));
        return static_cast<int>(option.value);
      case kind_fixed_status0:
        std::printf("%d\n", static_cast<int>(option.value));
        return 0;
      case kind_item: {
        int value = static_cast<int>(config_number(option.value));
        std::printf("%d\n", value);
        return value;
      }
      case kind_newline:
        print_newline_name(config_number(option.value));
        return 0;
    }
  }
  std::fprintf(stderr, "** Unknown -C option '%s'\n", name);
  return 0;
}

void report_all() {
  print_version_line(stdout);
  std::printf("Compiled with\n");
  uint32_t widths = config_number(VORLO_CONFIG_COMPILED_WIDTHS);
  if (widths & 1) std::printf("  8-bit support\n");
  if (widths & 2) std::printf("  16-bit support\n");
  if (widths & 4) std::printf("  32-bit support\n");
  if (config_number(VORLO_CONFIG_UNICODE) != 0)
    std::printf("  UTF and UCP support (Unicode version %s)\n",
                version_string(unicode_version, VORLO_CONFIG_UNICODE_VERSION));
  else
    std::printf("  No Unicode support\n");
  if (config_number(VORLO_CONFIG_JIT) != 0)
    std::printf("  Just-in-time compiler support: %s\n",
                version_string(jit_target, VORLO_CONFIG_JIT_TARGET));
  else
    std::printf("  No just-in-time compiler support\n");
  std::printf("  Default newline sequence is ");
  print_newline_name(config_number(VORLO_CONFIG_NEWLINE));
  std::printf("  \\R matches %s\n", config_number(VORLO_CONFIG_BSR) == VORLO_BSR_ANYCRLF
                                        ? "CR, LF, or CRLF only"
                                        : "all Unicode newlines");
  std::printf("  \\C is %ssupported\n",
              config_number(VORLO_CONFIG_NEVER_BACKSLASH_C) != 0 ? "not " : "");
  std::printf("  Internal link size = %d\n",
              static_cast<int>(config_number(VORLO_CONFIG_LINK_SIZE)));
  std::printf("  Parentheses nest limit = %d\n",
              static_cast<int>(config_number(VORLO_CONFIG_PARENS_LIMIT)));
  std::printf("  Default heap limit = %d kibibytes\n",
              static_cast<int>(config_number(VORLO_CONFIG_HEAP_LIMIT)));
  std::printf("  Default match limit = %d\n",
              static_cast<int>(config_number(VORLO_CONFIG_MATCH_LIMIT)));
  std::printf("  Default depth limit = %d\n",
              static_cast<int>(config_number(VORLO_CONFIG_DEPTH_LIMIT)));
  std::printf("  vorlotest has libreadline support\n");
}

// Makes sure the error-text buffer of a wide width exists with at least
// `bytes` bytes; false (after the fatal message) when it cannot be had.
template <typename CU>
bool ensure_buffer(CU*& buffer, size_t& size, size_t bytes, const char* name) {
  if (buffer != nullptr && size >= bytes) return true;
  CU* fresh = static_cast<CU*>(std::malloc(bytes));
  if (fresh == nullptr) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed for %s\n", bytes, name);
    return false;
  }
  std::free(buffer);
  buffer = fresh;
  size = bytes;
  return true;
}

// Prints one number's text; the buffer holds code units of width W.
template <int W>
void print_error_text(int number, typename lib<W>::code_unit* buffer, size_t capacity) {
  int length = lib<W>::get_error_message(number, buffer, capacity);
  if (length >= 0)
    print_chars(buffer, length, false, stdout);
  else if (length == VORLO_ERROR_NOMEMORY)
    std::printf("VORLO_ERROR_NOMEMORY (buffer too small)");
  else if (length == VORLO_ERROR_BADDATA)
    std::printf("VORLO_ERROR_BADDATA (unknown error number)");
  else
    std::printf("Unexpected return (%d) from vorlo_get_error_message()", length);
}

}  // namespace

void print_version_line(FILE* f) {
  std::fprintf(f, "VORLO version %s\n", version_string(library_version, VORLO_CONFIG_VERSION));
}

int config_report(const char* item) {
  if (item == nullptr) {
    report_all();
    return 0;
  }
  return report_item(item);
}

int list_error_numbers(const char* list) {
  if (code_unit_width == 16 &&
      !ensure_buffer(pattern_buffer16, pattern_buffer16_size, 256, "pbuffer16"))
    return 1;
  if (code_unit_width == 32 &&
      !ensure_buffer(pattern_buffer32, pattern_buffer32_size, 512, "pbuffer32"))
    return 1;

  const char* p = list;
  for (;;) {
    char* end = nullptr;
    long value = std::strtol(p, &end, 10);
    if (*end != ',' && *end != 0) {
      std::fprintf(stderr, "** '%s' is not a valid error number list\n", p);
      return 1;
    }
    // Numbers beyond the int range reach the library clamped; it knows no
    // text for them either way.
    int number = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
    std::printf("Error %d: ", number);
    switch (code_unit_width) {
      case 16:
        print_error_text<16>(number, pattern_buffer16, 128);
        break;
      case 32:
        print_error_text<32>(number, pattern_buffer32, 128);
        break;
      default:
        print_error_text<8>(number, pattern_buffer8,
                            pattern_buffer8 != nullptr ? input_buffer_size : 0);
        break;
    }
    std::printf("\n");
    if (*end == 0) return 0;
    p = end + 1;
  }
}
