// Command-line options, in the order they are compared.
#include "driver/command_line.h"

#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "driver/info_options.h"
#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "vorlo.h"

namespace {

constexpr unsigned long bytes_per_mib = 1048576;

// absent lets the caller treat the argument as something other than a number, while overflow is a
// number that cannot be used and ends the program.
enum class number_result { absent, ok, overflow };

// Converts `text` as a whole with strtoul (which accepts leading white space
// and a sign). `absent` when it is not a number through to its end.
number_result convert_unsigned(const char* text, unsigned long* value) {
  char* end = nullptr;
  // strtoul reports a range error through errno and does not clear it on success, so an old ERANGE
  // would otherwise be taken for a new one.
  errno = 0;
  unsigned long v = std::strtoul(text, &end, 10);
  // The first test catches text with no digits, the second trailing characters: "12k" is absent.
  // It comes before the range check, so an oversized number followed by letters is absent too. The
  // caller's value is written only for ok.
  if (end == text || *end != 0) return number_result::absent;
  if (errno == ERANGE) return number_result::overflow;
  *value = v;
  return number_result::ok;
}

// The format must hold exactly one %s, which receives the option. Since this never returns, the
// overflow case in take_timing_option needs no break.
[[noreturn]] void fail_at_once(const char* format, const char* option) {
  std::fprintf(stderr, format, option);
  std::exit(1);
}

void set_stack_size(unsigned long mib) {
  // Dividing the limit instead of multiplying mib keeps the test itself from wrapping, and it
  // guarantees that the product computed below fits.
  if (mib > RLIM_INFINITY / bytes_per_mib) fail_at_once("** Argument for %s is too big\n", "-S");
  struct rlimit limits;
  if (getrlimit(RLIMIT_STACK, &limits) != 0) {
    std::fprintf(stderr, "vorlotest: setting stack size %luMiB failed: %s\n", mib,
                 std::strerror(errno));
    std::exit(1);
  }
  rlim_t wanted = static_cast<rlim_t>(mib) * bytes_per_mib;
  // An unlimited hard limit is ruled out first, so the size is compared with a real bound only.
  if (limits.rlim_max != RLIM_INFINITY && limits.rlim_max < wanted) {
    std::fprintf(stderr,
                 "vorlotest: requested stack size %luMiB is greater than hard limit %luMiB\n", mib,
                 static_cast<unsigned long>(limits.rlim_max / bytes_per_mib));
    std::exit(1);
  }
  // Only the soft limit changes. setrlimit sets both, so the hard limit goes back as getrlimit
  // gave it.
  limits.rlim_cur = wanted;
  if (setrlimit(RLIMIT_STACK, &limits) != 0) {
    std::fprintf(stderr, "vorlotest: setting stack size %luMiB failed: %s\n", mib,
                 std::strerror(errno));
    std::exit(1);
  }
}

// A timing option at argv[i]; returns the number of arguments it used.
int take_timing_option(int argc, char** argv, int i) {
  const char* option = argv[i];
  unsigned long count = default_timing_repeat_count;
  int used = 1;
  // The count is optional. In "-t 50 in" the 50 is taken and two arguments are used; in "-t in"
  // the conversion is absent, the default stays and "in" is left for the caller. A file name made
  // up of digits would be read as the count.
  if (i + 1 < argc) {
    unsigned long value = 0;
    switch (convert_unsigned(argv[i + 1], &value)) {
      case number_result::overflow:
        fail_at_once("** Argument for %s is too big\n", option);
      case number_result::ok:
        if (value == 0) fail_at_once("** Argument for %s must not be zero\n", option);
        // Counts are used as signed 32-bit numbers.
        if (value > INT_MAX) fail_at_once("** Argument for %s is too big\n", option);
        count = value;
        used = 2;
        break;
      case number_result::absent:
        break;
    }
  }
  match_repeat_count = static_cast<int>(count);
  // The third character is the terminator for -t and -T; for -tm and -TM it is a letter, and
  // compile_repeat_count is left as it was.
  if (option[2] == 0) compile_repeat_count = static_cast<int>(count);  // -t, -T
  // Assigned each time, so the last timing option decides: "-T -t" ends with no totals.
  show_total_times = option[1] == 'T';
  return used;
}

bool is_one_of(const char* arg, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::strcmp(arg, name) == 0) return true;
  return false;
}

}  // namespace

// Returns the index of the first argument that is not an option, which is argc when there is none,
// or -1 when the program should end with *exit_status. A number out of range does not return at
// all but exits through fail_at_once. Options take effect from left to right, so one that ends
// parsing sees only those before it.
int parse_command_line(int argc, char** argv, command_line_settings* settings, int* exit_status) {
  int i = 1;
  // A lone "-" is not an option and stops the loop, as does the first argument without a hyphen;
  // options after that point are not read.
  while (i < argc && argv[i][0] == '-' && argv[i][1] != 0) {
    const char* arg = argv[i];
    bool has_next = i + 1 < argc;
    unsigned long number = 0;
    number_result conversion = number_result::absent;

    if (std::strcmp(arg, "-LM") == 0) {
      *exit_status = list_modifiers_option();
      return -1;
    }
    if (std::strcmp(arg, "-LP") == 0 || std::strcmp(arg, "-LS") == 0) {
      *exit_status = list_properties_option(arg[2] == 'S');
      return -1;
    }
    if (std::strcmp(arg, "-C") == 0) {
      // An argument that starts with a hyphen is not taken as the item, so "-C -q" passes null,
      // and -q is never looked at because parsing ends here.
      const char* item = has_next && argv[i + 1][0] != '-' ? argv[i + 1] : nullptr;
      *exit_status = config_report_option(item);
      return -1;
    }
    if (is_one_of(arg, {"-8", "-16", "-32"})) {
      code_unit_width = std::atoi(arg + 1);
    } else if (std::strcmp(arg, "-q") == 0) {
      settings->quiet = true;
    } else if (std::strcmp(arg, "-S") == 0 && has_next &&
               (conversion = convert_unsigned(argv[i + 1], &number)) != number_result::absent) {
      if (conversion == number_result::overflow)
        fail_at_once("** Argument for %s is too big\n", "-S");
      set_stack_size(number);
      // Skips the number; the increment at the end of the loop skips -S itself.
      i++;
    } else if (std::strcmp(arg, "-AC") == 0) {
      default_pattern_controls.options |= VORLO_AUTO_CALLOUT;
      default_subject_controls.control2 |= ctl2_callout_extra;
    } else if (std::strcmp(arg, "-ac") == 0) {
      // Defaults are collected with |=, so options add to each other and their order does not
      // matter.
      default_pattern_controls.options |= VORLO_AUTO_CALLOUT;
    } else if (std::strcmp(arg, "-b") == 0) {
      default_pattern_controls.control |= ctl_fullbincode;
    } else if (std::strcmp(arg, "-d") == 0) {
      default_pattern_controls.control |= ctl_debug;
    } else if (std::strcmp(arg, "-dfa") == 0) {
      default_subject_controls.control |= ctl_dfa;
    } else if (std::strcmp(arg, "-i") == 0) {
      default_pattern_controls.control |= ctl_info;
    } else if (is_one_of(arg, {"-jit", "-jitverify", "-jitfast"})) {
      default_pattern_controls.jit = 7;
      // Index 4 is the character after "-jit": 'v', 'f', or the terminator for plain -jit, which
      // sets neither control.
      if (arg[4] == 'v') default_pattern_controls.control |= ctl_jitverify;
      if (arg[4] == 'f') default_pattern_controls.control |= ctl_jitfast;
    } else if (is_one_of(arg, {"-t", "-tm", "-T", "-TM"})) {
      // One less than the arguments used, because the loop's own increment counts the option: "-t
      // 50" moves i by 1 here and by 1 below.
      i += take_timing_option(argc, argv, i) - 1;
    } else if (is_one_of(arg, {"-help", "--help"})) {
      print_usage();
      *exit_status = 0;
      return -1;
    } else if (is_one_of(arg, {"-version", "--version"})) {
      version_option();
      *exit_status = 0;
      return -1;
    } else if (is_one_of(arg, {"-error", "-subject", "-pattern"})) {
      if (!has_next) {
        std::fprintf(stderr, "** Missing value for %s\n", arg);
        *exit_status = 1;
        return -1;
      }
      // The next argument is taken whatever it looks like, even with a leading hyphen, unlike the
      // item of -C. The second letter of the option then tells the three apart, and a repeated
      // option replaces the earlier value.
      const char* value = argv[++i];
      if (arg[1] == 'e') settings->error_list = value;
      if (arg[1] == 's') settings->subject_list = value;
      if (arg[1] == 'p') settings->pattern_list = value;
    } else {
      // The complaint goes to stderr, while the usage text after it goes to stdout.
      std::fprintf(stderr, "** Unknown or malformed option '%s'\n", arg);
      print_usage();
      *exit_status = 1;
      return -1;
    }
    i++;
  }
  return i;
}

void print_usage() {
  static const char* const lines[] = {
      "Usage:     vorlotest [options] [<input file> [<output file>]]\n",
      "Input and output default to stdin and stdout.",
      "If input is a terminal, readline() is used to read from it.",
      "\nOptions:",
      "  -8            use the 8-bit library",
      "  -16           use the 16-bit library",
      "  -32           use the 32-bit library",
      "  -ac           set default pattern modifier VORLO_AUTO_CALLOUT",
      "  -AC           as -ac, but also set subject 'callout_extra' modifier",
      "  -b            set default pattern modifier 'fullbincode'",
      "  -C            show VORLO compile-time options and exit",
      "  -C arg        show a specific compile-time option and exit with its",
      "                  value if numeric (else 0). The arg can be:",
      "     backslash-C    use of \\C is enabled [0, 1]",
      "     bsr            \\R type [ANYCRLF, ANY]",
      "     ebcdic         compiled for EBCDIC character code [0,1]",
      "     ebcdic-nl      NL code if compiled for EBCDIC",
      "     jit            just-in-time compiler supported [0, 1]",
      "     linksize       internal link size [2, 3, 4]",
      "     newline        newline type [CR, LF, CRLF, ANYCRLF, ANY, NUL]",
      "     vorlo-8        8 bit library support enabled [0, 1]",
      "     vorlo-16       16 bit library support enabled [0, 1]",
      "     vorlo-32       32 bit library support enabled [0, 1]",
      "     unicode        Unicode and UTF support enabled [0, 1]",
      "  -d            set default pattern modifier 'debug'",
      "  -dfa          set default subject modifier 'dfa'",
      "  -error <n,m,..>  show messages for error numbers, then exit",
      "  -help         show usage information",
      "  -i            set default pattern modifier 'info'",
      "  -jit          set default pattern modifier 'jit'",
      "  -jitfast      set default pattern modifier 'jitfast'",
      "  -jitverify    set default pattern modifier 'jitverify'",
      "  -LM           list pattern and subject modifiers, then exit",
      "  -LP           list non-script properties, then exit",
      "  -LS           list supported scripts, then exit",
      "  -q            quiet: do not output VORLO version number at start",
      "  -pattern <s>  set default pattern modifier fields",
      "  -subject <s>  set default subject modifier fields",
      "  -S <n>        set stack size to <n> mebibytes",
      "  -t [<n>]      time compilation and execution, repeating <n> times",
      "  -tm [<n>]     time execution (matching) only, repeating <n> times",
      "  -T            same as -t, but show total times at the end",
      "  -TM           same as -tm, but show total time at the end",
      "  -version      show VORLO version and exit",
  };
  // A newline is added to each entry, so one that holds its own "\n" yields a blank line there.
  // Printing through %s keeps the text from being read as a format.
  for (const char* line : lines) std::printf("%s\n", line);
}
