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
//   - repeat counts written after "]{" keep at most three digits: the line
//     buffers and the subject buffer grow to whatever a count asks for, and
//     a count of many digits only measures the machine's memory;
//   - the modifier find_limits is renamed, so that it is refused: it searches
//     with no limit at all, by design, and a backtracking pattern that never
//     settles keeps it going for hours.
// The run gets "-subject match_limit=..." as its default, so that a pattern
// that backtracks for ever gives up in milliseconds rather than after the
// library's default of ten million calls per subject line.
// The output goes to /dev/null, or to the file VORLO_FUZZ_OUTPUT names (to
// look at what a reproducer does). The files are laid out afresh for every
// input, so that an input always does the same thing however many came
// before it.
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/run.h"
#include "fuzz_support.h"

namespace {

constexpr const char* extra_options[8] = {nullptr, "-i", "-d", "-dfa", "-jit", "-ac", "-AC", "-b"};

// Most digits a repeat count keeps.
constexpr size_t max_count_digits = 3;

constexpr char default_subject_modifiers[] = "match_limit=100000";

constexpr char unlimited_search[] = "find_limits";
constexpr char refused_search[] = "find_limits_refused";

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

  for (size_t i = 0; i < line.size();) {
    out += line[i];
    if (line[i] != ']' || i + 1 >= line.size() || line[i + 1] != '{') {
      i++;
      continue;
    }
    out += '{';
    i += 2;
    while (i < line.size() && (is_blank(line[i]) || line[i] == '+' || line[i] == '-'))
      out += line[i++];
    size_t digits = 0;
    for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); i++)
      if (digits++ < max_count_digits) out += line[i];
  }
}

void rename_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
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
  rename_all(script, unlimited_search, refused_search);
  return script;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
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
