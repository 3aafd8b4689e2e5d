// Fuzz target: a whole vorlotest run, in-process, on a random script.
//
// Input layout: byte 0 chooses the width (bits 0-1: 0 is 8, 1 is 16, else
// 32) and one extra command-line option (bits 2-4, see extra_options); the
// rest is the script.
//
// The script is made safe to run before it is written to a private
// temporary folder:
//   - zero bytes are dropped: the line reader ends the process on one, by
//     design, which would stop the fuzzer rather than tell it anything;
//   - the file arguments of #save, #load and #loadtables are replaced by one
//     of three files in the private folder (chosen by the first character of
//     the argument), so that a script can round-trip patterns through a file
//     but never touch anything else; the third starts as a valid set of
//     character tables;
//   - repeat counts written after "]{" keep at most three digits, and the
//     copies they make on one line stay within a budget of units: the line
//     buffers and the subject buffer grow to whatever a count asks for, a
//     count of many digits only measures the machine's memory, and a callout
//     shows the whole subject at every start, so the output grows with the
//     square of a long subject.
// The run gets "-subject match_limit=..." as its default, so that a pattern
// that backtracks for ever gives up in milliseconds rather than after the
// library's default of ten million calls per subject line.
// Every callout shows a line as wide as the subject, and a backtracking
// pattern with automatic callouts makes one at nearly every step, so the
// output can reach the match limit times the subject's width. The driver's
// callout handler is therefore relayed through one that charges each
// callout that width against a budget per input; once the budget is spent,
// callouts abandon the match (error -37) without being shown.
// find_limits searches with no limit at all, by design, and a backtracking
// pattern that never settles keeps it going for hours. The matchers the
// driver calls are therefore wrapped: while a subject line asks for the
// search, every run has its limits lowered to small ceilings (so the search
// reports that it cannot find a minimum, or gives the minimum below them),
// and once an input has used up its runs, a run reports no match at once.
// That answer keeps the search's bounds consistent (every limit it tries
// lies above the last one that failed), so it bisects down and stops; an
// answer of failure could contradict an earlier success and leave the
// search trying one value for ever.
// The output goes to /dev/null, or to the file VORLO_FUZZ_OUTPUT names (to
// look at what a reproducer does). The files are laid out afresh for every
// input, so that an input always does the same thing however many came
// before it.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "driver/run.h"
#include "fuzz_support.h"
#include "modifiers/controls.h"
#include "subject/match_loop.h"

namespace {

constexpr const char* extra_options[8] = {nullptr, "-i", "-d", "-dfa", "-jit", "-ac", "-AC", "-b"};

// Most digits a repeat count keeps.
constexpr size_t max_count_digits = 3;

// Most units the repeat counts of one line may add, counting a group as the
// text written between its brackets.
constexpr size_t line_copy_budget = 4096;

constexpr char default_subject_modifiers[] = "match_limit=100000";

// Ceilings of the limit search's runs, and the runs one input may make.
constexpr uint32_t search_match_ceiling = 1000;
constexpr uint32_t search_depth_ceiling = 1000;
constexpr uint32_t search_heap_ceiling = 1024;  // kibibytes
constexpr int search_runs_per_input = 2000;

int search_runs_left = 0;

// Code units of callout display one input may cause.
constexpr size_t callout_display_budget = 2000000;
size_t callout_display_left = 0;

// The handler and data the driver installed, for the relay to call.
template <int W>
struct callout_relay {
  typename lib<W>::callout_fn callout = nullptr;
  void* data = nullptr;
};
template <int W>
callout_relay<W> driver_callout;

template <int W>
int relayed_callout(typename lib<W>::callout_block* block, void*) {
  size_t width = block->cb_subject_length + block->cb_item_length + block->cb_string_length + 16;
  if (width > callout_display_left) {
    callout_display_left = 0;
    return VORLO_ERROR_CALLOUT;
  }
  callout_display_left -= width;
  return driver_callout<W>.callout(block, driver_callout<W>.data);
}

// Puts the relay between the matcher and the driver's handler for one run.
template <int W>
class relayed_callouts {
 public:
  explicit relayed_callouts(typename lib<W>::match_context* context) : context_(context) {
    if (context->callout == nullptr) return;
    driver_callout<W> = {context->callout, context->callout_data};
    lib<W>::set_callout(context, relayed_callout<W>, nullptr);
  }
  ~relayed_callouts() {
    if (driver_callout<W>.callout == nullptr) return;
    lib<W>::set_callout(context_, driver_callout<W>.callout, driver_callout<W>.data);
    driver_callout<W> = {};
  }
  relayed_callouts(const relayed_callouts&) = delete;
  relayed_callouts& operator=(const relayed_callouts&) = delete;

 private:
  typename lib<W>::match_context* context_;
};

// Lowers the limits of a context to the ceilings for one run and puts the
// search's own values back afterwards.
template <int W>
class lowered_limits {
 public:
  using L = lib<W>;
  explicit lowered_limits(typename L::match_context* context)
      : context_(context),
        match_(L::get_match_limit(context)),
        depth_(L::get_depth_limit(context)),
        heap_(L::get_heap_limit(context)) {
    L::set_match_limit(context, std::min(match_, search_match_ceiling));
    L::set_depth_limit(context, std::min(depth_, search_depth_ceiling));
    L::set_heap_limit(context, std::min(heap_, search_heap_ceiling));
  }
  ~lowered_limits() {
    L::set_match_limit(context_, match_);
    L::set_depth_limit(context_, depth_);
    L::set_heap_limit(context_, heap_);
  }
  lowered_limits(const lowered_limits&) = delete;
  lowered_limits& operator=(const lowered_limits&) = delete;

 private:
  typename L::match_context* context_;
  uint32_t match_, depth_, heap_;
};

// Stands in for one of the library's matchers. The match context is the
// seventh argument of all three.
template <int W, auto matcher, typename... A>
int bounded_matcher(A... arguments) {
  auto* context = std::get<6>(std::tuple<A...>(arguments...));
  if (context == nullptr) return matcher(arguments...);
  relayed_callouts<W> relayed(context);
  if ((subject_controls.control & ctl_find_limits) == 0) return matcher(arguments...);
  if (search_runs_left == 0) return VORLO_ERROR_NOMATCH;
  search_runs_left--;
  lowered_limits<W> lowered(context);
  return matcher(arguments...);
}

template <int W>
void bound_matchers() {
  matchers<W>.match = &bounded_matcher<W, lib<W>::match>;
  matchers<W>.jit_match = &bounded_matcher<W, lib<W>::jit_match>;
  matchers<W>.dfa_match = &bounded_matcher<W, lib<W>::dfa_match>;
}

const char work_file_names[] = {'0', '1', '2', 's'};

// A plain array, not a std::string, so that it outlives the exit handler
// that removes the folder.
char work_folder_name[4096];

void remove_work_folder() {
  for (char which : work_file_names)
    std::remove((std::string(work_folder_name) + "/f" + which).c_str());
  rmdir(work_folder_name);
}

void make_work_folder() {
  if (work_folder_name[0] != 0) return;
  const char* base = std::getenv("TMPDIR");
  std::snprintf(work_folder_name, sizeof work_folder_name, "%s/vorlo_fuzz_script.XXXXXX",
                base != nullptr && *base != 0 ? base : "/tmp");
  if (mkdtemp(work_folder_name) == nullptr) fuzz_fail("cannot make a temporary folder");
  std::atexit(remove_work_folder);
}

std::string work_file(char which) {
  make_work_folder();
  return std::string(work_folder_name) + "/f" + which;
}

void write_file(const std::string& name, const void* bytes, size_t size) {
  FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) fuzz_fail("cannot write a work file");
  if (size > 0 && std::fwrite(bytes, 1, size, f) != size) fuzz_fail("short write of a work file");
  std::fclose(f);
}

void lay_out_files() {
  std::remove(work_file('0').c_str());
  std::remove(work_file('1').c_str());
  const uint8_t* tables = vorlo_maketables_8(nullptr);
  uint32_t length = 0;
  vorlo_config_8(VORLO_CONFIG_TABLES_LENGTH, &length);
  if (tables == nullptr || length == 0) fuzz_fail("no character tables to lay out");
  write_file(work_file('2'), tables, length);
  vorlo_maketables_free_8(nullptr, tables);
}

bool is_blank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// One line (without its newline) as it goes into the script file.
void append_safe_line(std::string& out, const std::string& line) {
  static const char* const file_directives[] = {"#loadtables", "#load", "#save"};
  for (const char* name : file_directives) {
    size_t n = std::strlen(name);
    if (line.compare(0, n, name) != 0) continue;
    if (line.size() == n || !is_blank(line[n])) break;
    size_t arg = n + 1;
    while (arg < line.size() && is_blank(line[arg])) arg++;
    if (arg == line.size()) break;
    out.append(line, 0, n + 1);
    out += work_file(static_cast<char>('0' + static_cast<unsigned char>(line[arg]) % 3));
    return;
  }

  size_t budget = line_copy_budget;
  for (size_t i = 0; i < line.size();) {
    out += line[i];
    if (line[i] != ']' || i + 1 >= line.size() || line[i + 1] != '{') {
      i++;
      continue;
    }
    size_t open = line.rfind("\\[", i);
    size_t group = open == std::string::npos || i - open < 3 ? 1 : i - open - 2;
    out += '{';
    i += 2;
    while (i < line.size() && (is_blank(line[i]) || line[i] == '+' || line[i] == '-'))
      out += line[i++];
    size_t digits = 0, count = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); i++)
      if (digits++ < max_count_digits) count = count * 10 + static_cast<size_t>(line[i] - '0');
    if (digits == 0) continue;
    // A count of 0 keeps its meaning (an error); others shrink to the budget.
    if (count > 1) {
      count = std::max<size_t>(1, std::min(count, budget / group));
      budget -= std::min(budget, (count - 1) * group);
    }
    out += std::to_string(count);
  }
}

std::string safe_script(const uint8_t* data, size_t size) {
  std::string script;
  std::string line;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) continue;
    if (data[i] != '\n') {
      line += static_cast<char>(data[i]);
      continue;
    }
    append_safe_line(script, line);
    script += '\n';
    line.clear();
  }
  append_safe_line(script, line);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const bool bound = [] {
    bound_matchers<8>();
    bound_matchers<16>();
    bound_matchers<32>();
    return true;
  }();
  (void)bound;
  search_runs_left = search_runs_per_input;
  callout_display_left = callout_display_budget;
  uint8_t mode = data[0];
  std::string script = safe_script(data + 1, size - 1);
  lay_out_files();
  std::string input = work_file('s');
  write_file(input, script.data(), script.size());

  std::string width = (mode & 3) == 0 ? "-8" : (mode & 3) == 1 ? "-16" : "-32";
  const char* output = std::getenv("VORLO_FUZZ_OUTPUT");
  std::string arguments[] = {"vorlotest", "-q",
                             width,       "",
                             "-subject",  default_subject_modifiers,
                             input,       output != nullptr ? output : "/dev/null"};
  if (const char* option = extra_options[(mode >> 2) & 7]) arguments[3] = option;
  char* argv[9] = {};
  int argc = 0;
  for (auto& a : arguments)
    if (!a.empty()) argv[argc++] = a.data();

  // The run starts from the initial run state by itself; the character-type
  // locale is the process's, and a `locale` modifier may have left another.
  std::setlocale(LC_CTYPE, "C");
  int status = run_vorlotest(argc, argv);
  FUZZ_CHECK(status == 0 || status == 1);
  return 0;
}
