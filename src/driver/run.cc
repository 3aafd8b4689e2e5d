// Start-up, files, banner, main loop and clean-up, in that order.
//
// Every return after the buffers exist goes through clean_up(); only the
// paths that end the process at once (line input and command-line number
// errors, failed allocations) skip it.
#include "driver/run.h"

#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "driver/command_line.h"
#include "driver/info_options.h"
#include "driver/library_objects.h"
#include "driver/main_loop.h"
#include "driver/run_state.h"
#include "driver/tracked_alloc.h"
#include "modifiers/controls.h"
#include "modifiers/decode.h"

namespace {

uint8_t* allocate_or_die(size_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size));
  if (block == nullptr) {
    std::fprintf(stderr, "vorlotest: malloc(%zu) failed\n", size);
    std::exit(1);
  }
  return block;
}

void set_initial_state() {
  input_buffer_size = initial_input_buffer_size;
  input_buffer = allocate_or_die(input_buffer_size);
  pattern_buffer8 = allocate_or_die(input_buffer_size);
  input_buffer[0] = 0;
  pattern_buffer8[0] = 0;
  set_default_controls();
  tables_locale_name[0] = 0;
  input_file = stdin;
  output_file = stdout;
  default_ovector_count = initial_ovector_count;
}

void close_files() {
  if (input_file != nullptr) {
    if (input_is_terminal) clear_history();
    if (input_file != stdin) std::fclose(input_file);
    input_file = nullptr;
  }
  // output_file is standard error only while the default modifier lists are
  // decoded; that stream stays open.
  if (output_file != nullptr && output_file != stdout && output_file != stderr)
    std::fclose(output_file);
  output_file = nullptr;
}

int clean_up(int status) {
  // Whatever was running, nothing may write to the files once they are shut.
  memory_trace_on = false;
  close_files();
  std::free(input_buffer);
  std::free(subject_buffer);
  std::free(pattern_buffer8);
  std::free(dfa_work_area);
  std::free(tables_for_locale);
  std::free(loaded_tables);
  input_buffer = pattern_buffer8 = subject_buffer = nullptr;
  dfa_work_area = nullptr;
  tables_for_locale = loaded_tables = nullptr;
  release_library_objects();
  std::fflush(stdout);
  return status;
}

// Decodes the -pattern and -subject lists into the defaults; messages go to
// standard error.
bool decode_default_lists(const command_line_settings& settings) {
  output_file = stderr;
  bool ok = true;
  // The decoder writes into its text, so it gets a copy of the argument.
  auto decode = [&](const char* list, list_context context) {
    size_t length = std::strlen(list);
    char* copy = reinterpret_cast<char*>(allocate_or_die(length + 1));
    std::memcpy(copy, list, length + 1);
    bool decoded = context == context_pattern_default
                       ? decode_modifier_list(copy, context, &default_pattern_controls, nullptr)
                       : decode_modifier_list(copy, context, nullptr, &default_subject_controls);
    std::free(copy);
    return decoded;
  };
  if (settings.pattern_list != nullptr) ok = decode(settings.pattern_list, context_pattern_default);
  if (ok && settings.subject_list != nullptr)
    ok = decode(settings.subject_list, context_subject_default);
  return ok;
}

// Opens the input and output files named by the remaining arguments.
bool open_files(int argc, char** argv, int first) {
  input_file = stdin;
  output_file = stdout;
  if (first < argc && std::strcmp(argv[first], "-") != 0) {
    input_file = std::fopen(argv[first], "rb");
    // A directory opens but reads as an error, which would pass for an
    // empty script.
    struct stat info;
    if (input_file != nullptr && fstat(fileno(input_file), &info) == 0 && S_ISDIR(info.st_mode)) {
      std::fclose(input_file);
      input_file = nullptr;
      errno = EISDIR;
    }
    if (input_file == nullptr) {
      std::printf("** Failed to open '%s': %s\n", argv[first], std::strerror(errno));
      return false;
    }
  }
  input_is_terminal = isatty(fileno(input_file)) != 0;
  if (input_is_terminal) {
    // The input argument may name a terminal other than standard input.
    rl_instream = input_file;
    using_history();
  }
  if (first + 1 < argc) {
    output_file = std::fopen(argv[first + 1], "wb");
    if (output_file == nullptr) {
      std::printf("** Failed to open '%s': %s\n", argv[first + 1], std::strerror(errno));
      output_file = stdout;
      return false;
    }
  }
  return true;
}

}  // namespace

int run_vorlotest(int argc, char** argv) {
  reset_run_state();
  reset_tracked_allocator();
  if (library_self_check() != 0) return 1;
  set_initial_state();

  command_line_settings settings;
  int status = 0;
  int first = parse_command_line(argc, argv, &settings, &status);
  if (first < 0) return clean_up(status);
  code_unit_bytes = code_unit_width / 8;

  if (settings.error_list != nullptr) return clean_up(error_listing_option(settings.error_list));

  create_library_objects();
  if (!decode_default_lists(settings)) return clean_up(1);
  if (!open_files(argc, argv, first)) return clean_up(1);
  if (!settings.quiet) print_banner(output_file);

  return clean_up(run_main_loop());
}
