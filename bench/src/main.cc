// vorlo_bench: runs the standing suite through vorlo and the peer engines
// this build found, and prints one table of times, counts and ratios.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_commit.h"
#include "chart.h"
#include "child.h"
#include "engines.h"
#include "haystack.h"
#include "report.h"
#include "suite.h"

namespace bench {

std::vector<engine_entry> built_engines() {
  // bench_main keeps this order for the columns, and the chart and the literal baselines take the
  // first column as the reference, so vorlo has to stay at the front.
  std::vector<engine_entry> engines = {{"vorlo", run_vorlo}, {"vorlo-jit", run_vorlo_jit}};
#ifdef VORLO_BENCH_RE2
  engines.push_back({"re2", run_re2});
#endif
#ifdef VORLO_BENCH_ONIG
  engines.push_back({"onig", run_onig});
#endif
#ifdef VORLO_BENCH_BOOST
  engines.push_back({"boost", run_boost});
#endif
  engines.push_back({"std", run_std});
  engines.push_back({"perl", nullptr});
  return engines;
}

namespace {

// Filled by parse_options and not changed afterwards. The defaults point into the source tree
// through VORLO_BENCH_DIR, so the program can start from any working directory if that path is
// absolute.
struct options {
  run_limits limits;
  std::string suite = VORLO_BENCH_DIR "/suite.tsv";
  std::string haystacks = VORLO_BENCH_DIR "/haystacks";
  std::string perl_runner = VORLO_BENCH_DIR "/perl_runner.pl";
  std::vector<std::string> engines;  // empty: all built
  std::vector<std::string> only;     // empty: every benchmark
  size_t max_bytes = 0;              // 0: whole haystacks
  std::string markdown;              // also write the report here
  std::string svg;                   // and the chart of its ratios here
  bool list = false;
};

void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: vorlo_bench [options]\n"
               "  --runs N          timed runs per engine and benchmark, median shown (default 5)\n"
               "  --cap SECONDS     time cap per engine and benchmark (default 10)\n"
               "  --engines A,B     engines to run (default: all built; vorlo always first)\n"
               "  --only X,Y        benchmarks to run (default: the whole suite)\n"
               "  --max-bytes N     cut every haystack to its first N bytes, whole lines\n"
               "                    (a quick run: counts are then not checked)\n"
               "  --suite FILE      suite file (default: the copy in the source tree)\n"
               "  --haystacks DIR   haystack folder (default: the copy in the source tree)\n"
               "  --engine-limits   keep the engines' own backtracking limits (vorlo's match and\n"
               "                    depth limits, Oniguruma's retry limits); by default they are\n"
               "                    lifted and the time cap ends slow cases\n"
               "  --markdown FILE   also write the report to FILE\n"
               "  --svg FILE        also write a chart of peer time / vorlo time (log scale)\n"
               "  --list            list the engines built and the benchmarks, then exit\n");
}

// Empty items are dropped, so "re2,,perl" gives two names. An empty argument gives an empty list,
// which the callers treat like an option that was not given.
std::vector<std::string> split_list(const char* s) {
  std::vector<std::string> out;
  std::string item;
  for (const char* p = s;; ++p) {
    if (*p == ',' || *p == '\0') {
      if (!item.empty()) out.push_back(item);
      item.clear();
      if (*p == '\0') break;
    } else {
      item += *p;
    }
  }
  return out;
}

// The whole string has to be a number, so "5x" fails. The range test also turns away NaN, for
// which every comparison is false, and infinity, and it keeps the later casts to int and size_t in
// range.
bool parse_positive(const char* s, double& value) {
  char* end = nullptr;
  value = std::strtod(s, &end);
  return end != s && *end == '\0' && value > 0 && value < 1e9;
}

// Returns 0 to go on, otherwise the exit status.
int parse_options(int argc, char** argv, options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves i on to the argument it returns, so the loop does not read an option's value as the
    // next option. It returns null when the option is the last argument.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    double number = 0;
    if (a == "--help" || a == "-h") {
      usage(stdout);
      // Negative means stop with success; bench_main turns it into exit status 0, so that help is
      // told apart from a usage error.
      return -1;
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--engine-limits") {
      o.limits.engine_limits = true;
    } else if (a == "--runs" || a == "--cap" || a == "--max-bytes") {
      const char* v = value();
      if (!v || !parse_positive(v, number)) {
        std::fprintf(stderr, "vorlo_bench: %s needs a positive number\n", a.c_str());
        return 2;
      }
      if (a == "--runs") {
        // Fractions are accepted by parse_positive, so 0.5 would become 0 runs in the cast; the
        // lower bound lifts it to 1. The median in median_seconds needs at least one run.
        if (number > 1000) number = 1000;
        o.limits.runs = static_cast<int>(number);
        if (o.limits.runs < 1) o.limits.runs = 1;
      } else if (a == "--cap") {
        o.limits.cap_seconds = number;
      } else {
        o.max_bytes = static_cast<size_t>(number);
      }
    } else if (a == "--engines" || a == "--only" || a == "--suite" || a == "--haystacks" ||
               a == "--markdown" || a == "--svg") {
      const char* v = value();
      if (!v) {
        std::fprintf(stderr, "vorlo_bench: %s needs a value\n", a.c_str());
        return 2;
      }
      if (a == "--engines")
        o.engines = split_list(v);
      else if (a == "--only")
        o.only = split_list(v);
      else if (a == "--suite")
        o.suite = v;
      else if (a == "--markdown")
        o.markdown = v;
      else if (a == "--svg")
        o.svg = v;
      else
        o.haystacks = v;
    } else {
      std::fprintf(stderr, "vorlo_bench: unknown option %s\n", a.c_str());
      usage(stderr);
      return 2;
    }
  }
  return 0;
}

// The first max_bytes bytes cut back to a line end (or, for one long line, to
// a UTF-8 character boundary).
std::string cut(std::string text, size_t max_bytes) {
  if (max_bytes == 0 || text.size() <= max_bytes) return text;
  // Searching from max_bytes - 1 means the newline itself still fits in the limit. For
  // "ab\ncd\nef" and a limit of 5, the last newline found is at index 2, and "ab\n" is kept.
  size_t nl = text.rfind('\n', max_bytes - 1);
  size_t keep = max_bytes;
  if (nl != std::string::npos) {
    // In the other branch text[keep] is the first byte to be dropped. While that is a UTF-8
    // continuation byte, the cut would split a character, so it moves back to the character's lead
    // byte. The early return above guarantees that text[keep] exists.
    keep = nl + 1;
  } else {
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xc0) == 0x80) --keep;
  }
  text.resize(keep);
  return text;
}

// Says whether a plain byte search finds the same matches as the pattern. Any metacharacter rules
// the pattern out, even an escaped one, because the backslash is in the set as well. The test for
// an empty pattern matters to measure_literal, which reads needle[0] and moves on by the needle's
// length.
bool is_literal(const bench_case& c) {
  if (c.caseless || c.unicode || c.kind != model::count || c.pattern.empty()) return false;
  return c.pattern.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
}

// Needs runs >= 1, as an empty vector has no middle element. An even number of runs averages the
// two middle times: 1, 2, 4 and 9 seconds give 3.
template <class F>
double median_seconds(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  size_t n = t.size();
  return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

// Plain scans that count the literal's non-overlapping occurrences; the
// report compares their counts with the row's expected one.
literal_baseline measure_literal(const bench_case& c, const std::string& hay, int runs) {
  // Both scans set their count anew in each run, so the stored value is that of one pass and not a
  // sum over the runs. After a hit they skip the whole needle, which makes "aa" count twice in
  // "aaaa".
  literal_baseline b;
  b.name = c.name;
  b.bytes = hay.size();
  const std::string& needle = c.pattern;
  b.memchr_seconds = median_seconds(runs, [&] {
    size_t n = 0;
    const char* p = hay.data();
    const char* end = p + hay.size();
    while (static_cast<size_t>(end - p) >= needle.size()) {
      // Looks only at positions where a full needle still fits: with 10 bytes left and a needle of
      // 3, it searches the first 8. That keeps the memcmp below inside the text, and the loop
      // condition keeps the subtraction from wrapping.
      const void* hit = std::memchr(p, needle[0], static_cast<size_t>(end - p) - needle.size() + 1);
      if (!hit) break;
      p = static_cast<const char*>(hit);
      if (std::memcmp(p, needle.data(), needle.size()) == 0) {
        ++n;
        p += needle.size();
      } else {
        ++p;
      }
    }
    b.memchr_count = static_cast<int64_t>(n);
  });
  b.memmem_seconds = median_seconds(runs, [&] {
    size_t n = 0;
    const char* p = hay.data();
    const char* end = p + hay.size();
    while (const void* hit =
               memmem(p, static_cast<size_t>(end - p), needle.data(), needle.size())) {
      ++n;
      p = static_cast<const char*>(hit) + needle.size();
    }
    b.memmem_count = static_cast<int64_t>(n);
  });
  return b;
}

// Writes the prepared haystack where the Perl runner can read it.
bool write_temp(const std::string& text, std::string& path) {
  // mkstemp overwrites the X characters with a unique name, so this has to be a writable array. On
  // success the file belongs to the caller, who must unlink it; on a failed write it is removed
  // here.
  char name[] = "/tmp/vorlo_bench_XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) return false;
  path = name;
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked for, so the loop goes on from where the last call
    // stopped.
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      close(fd);
      unlink(name);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return true;
}

}  // namespace

// Checks the options and the suite first, then runs the cases one after another, and writes the
// reports only when all rows are complete. The exit status is 2 for a bad option or an unknown
// name, and 1 for a file that cannot be read or written.
int bench_main(int argc, char** argv) {
  options o;
  int status = parse_options(argc, argv, o);
  if (status != 0) return status < 0 ? 0 : status;

  std::string text, error;
  std::vector<bench_case> cases;
  // parse_suite runs only if the file was loaded, so error holds the message of whichever step
  // failed.
  if (!load_file(o.suite, text, error, size_t(1) << 20) || !parse_suite(text, cases, error)) {
    std::fprintf(stderr, "vorlo_bench: %s\n", error.c_str());
    return 1;
  }

  std::vector<engine_entry> all = built_engines(), engines;
  for (const engine_entry& e : all) {
    // vorlo is kept even when --engines leaves it out, since every ratio needs its time. Selection
    // goes through the built list, so the order of names on the command line does not change the
    // columns.
    bool wanted = o.engines.empty() || e.run == run_vorlo;
    for (const std::string& n : o.engines) wanted = wanted || n == e.name;
    if (wanted) engines.push_back(e);
  }
  // A misspelt name stops the program here, before any benchmark has run, and is not silently
  // ignored.
  for (const std::string& n : o.engines) {
    bool known = false;
    for (const engine_entry& e : all) known = known || n == e.name;
    if (!known) {
      std::fprintf(stderr, "vorlo_bench: engine '%s' is not in this build\n", n.c_str());
      return 2;
    }
  }
  for (const std::string& n : o.only) {
    bool known = false;
    for (const bench_case& c : cases) known = known || n == c.name;
    if (!known) {
      std::fprintf(stderr, "vorlo_bench: no benchmark '%s' in the suite\n", n.c_str());
      return 2;
    }
  }
  if (o.list) {
    std::printf("engines:");
    for (const engine_entry& e : all) std::printf(" %s", e.name);
    std::printf("\nbenchmarks:");
    for (const bench_case& c : cases) std::printf(" %s", c.name.c_str());
    std::printf("\n");
    return 0;
  }

  std::vector<std::string> names;
  for (const engine_entry& e : engines) names.push_back(e.name);
  // Each row points into cases, so that vector must not grow or be reordered from here until the
  // reports are written.
  std::vector<row_result> rows;
  std::vector<literal_baseline> literals;
  // Keeps each haystack file in memory after its first use, so cases that share a file read it
  // from disk once.
  std::map<std::string, std::string> files;
  for (const bench_case& c : cases) {
    if (!o.only.empty() && std::find(o.only.begin(), o.only.end(), c.name) == o.only.end())
      continue;
    auto cached = files.find(c.haystack);
    if (cached == files.end()) {
      std::string content;
      if (!load_file(o.haystacks + "/" + c.haystack, content, error)) {
        std::fprintf(stderr, "vorlo_bench: %s\n", error.c_str());
        return 1;
      }
      cached = files.emplace(c.haystack, std::move(content)).first;
    }
    // Lines are selected before the byte limit applies, so the limit counts from the case's first
    // line and not from the start of the file.
    std::string hay = cut(slice_lines(cached->second, c.line_begin, c.line_end), o.max_bytes);
    perl_setup perl{o.perl_runner, ""};
    if (!write_temp(hay, perl.haystack_file)) {
      std::fprintf(stderr, "vorlo_bench: cannot write a temporary file\n");
      return 1;
    }
    row_result row;
    row.c = &c;
    row.haystack_bytes = hay.size();
    // With a byte limit set, the suite's expected count is used only if the prepared text is as
    // long as the whole file.
    row.check_count = o.max_bytes == 0 || hay.size() == cached->second.size();
    std::fprintf(stderr, "%-20s", c.name.c_str());
    for (const engine_entry& e : engines) {
      std::fprintf(stderr, " %s", e.name);
      std::fflush(stderr);
      outcome out;
      // A skipped engine still gets a cell, because cells are matched to engines by index; leaving
      // one out would shift the later results into the wrong columns.
      if (skips(c, e.name)) {
        out.status = outcome_status::skipped;
      } else {
        out = run_in_child(e, c, hay, o.limits, perl);
      }
      row.cells.push_back(std::move(out));
    }
    std::fprintf(stderr, "\n");
    // Must wait until every engine has run, since the Perl child reads this file.
    unlink(perl.haystack_file.c_str());
    if (is_literal(c)) {
      literal_baseline b = measure_literal(c, hay, o.limits.runs);
      // The front cell is vorlo's, by the selection above. If it has no result, vorlo_seconds
      // keeps its default.
      const outcome& v = row.cells.front();
      if (v.status == outcome_status::ok) b.vorlo_seconds = v.median();
      // The suite's own count comes first, if it applies to this text; then the count vorlo found;
      // -1 stands for no count to compare with.
      b.expected = row.check_count && c.has_count   ? static_cast<int64_t>(c.count)
                   : v.status == outcome_status::ok ? v.count
                                                    : -1;
      literals.push_back(b);
    }
    rows.push_back(std::move(row));
  }

  char date[64];
  std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
  char heading[512];
  std::snprintf(heading, sizeof heading,
                "vorlo_bench %s, commit %s; %d run(s) per cell, median; cap %g s per cell; %s%s",
                date, VORLO_BENCH_COMMIT, o.limits.runs, o.limits.cap_seconds,
                o.limits.engine_limits ? "engine limits kept" : "engine limits lifted",
                o.max_bytes ? "; haystacks cut short, counts checked against the first engine"
                            : "");
  // Other work on the machine shows in the times; the load says how much.
  std::string load, machine = std::to_string(std::thread::hardware_concurrency()) + " cores";
  // The load is read after the last benchmark, so it includes the work of this program. Where
  // /proc/loadavg cannot be read or parsed, the report drops the line and the chart caption names
  // only the cores.
  double l1, l5, l15;
  if (load_file("/proc/loadavg", load, error, 4096) &&
      std::sscanf(load.c_str(), "%lf %lf %lf", &l1, &l5, &l15) == 3) {
    char text[128];
    std::snprintf(text, sizeof text, "load average at the end: %.2f %.2f %.2f (1, 5, 15 min)", l1,
                  l5, l15);
    load = text;
    std::snprintf(text, sizeof text, ", load %.2f", l1);
    machine += text;
  } else {
    load.clear();
  }
  // Shared by the terminal and the Markdown file, so both get the same text.
  auto emit = [&](std::FILE* out) {
    std::fprintf(out, "%s\n", heading);
    if (!load.empty()) std::fprintf(out, "%s\n", load.c_str());
    std::fprintf(out, "\n");
    print_report(out, names, rows, literals, o.limits.runs);
  };
  emit(stdout);
  status = 0;
  if (!o.markdown.empty()) {
    std::FILE* f = std::fopen(o.markdown.c_str(), "w");
    if (f != nullptr) emit(f);
    // Buffered output may reach the disk only at fclose, so a full disk can show up there first. A
    // failure sets the status but does not stop the chart from being written.
    if (f == nullptr || std::fclose(f) != 0) {
      std::fprintf(stderr, "vorlo_bench: cannot write %s\n", o.markdown.c_str());
      status = 1;
    }
  }
  if (!o.svg.empty()) {
    std::string caption = std::string(date) + ", commit " + VORLO_BENCH_COMMIT + ", " +
                          std::to_string(o.limits.runs) + " run(s) per cell" +
                          (o.max_bytes ? ", haystacks cut to " + std::to_string(o.max_bytes) +
                                             " bytes"
                                       : std::string()) +
                          "; " + machine;
    std::string svg = ratio_chart_svg(names, rows, caption);
    std::FILE* f = std::fopen(o.svg.c_str(), "w");
    bool ok = f != nullptr && std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
    // fclose stands before the test of ok so that the file is closed even after a short write.
    if (f == nullptr || std::fclose(f) != 0 || !ok) {
      std::fprintf(stderr, "vorlo_bench: cannot write %s\n", o.svg.c_str());
      status = 1;
    }
  }
  return status;
}

}  // namespace bench

int main(int argc, char** argv) {
  return bench::bench_main(argc, argv);
}
