// The engines built into the benchmark. Each entry runs in a child process:
// it compiles the case's pattern and writes the run protocol of models.h to
// fd, or one line "na REASON" when the engine cannot express the case, or
// "error TEXT" when compiling fails.
#ifndef VORLO_BENCH_ENGINES_H
#define VORLO_BENCH_ENGINES_H

#include <string_view>
#include <vector>

#include "models.h"
#include "suite.h"

namespace bench {

using engine_run = void (*)(const bench_case& c, std::string_view haystack,
                            const run_limits& limits, int fd);

struct engine_entry {
  const char* name;
  engine_run run;  // null for the Perl engine, which is a separate process
};

// vorlo first, then the peers this build found, then Perl.
std::vector<engine_entry> built_engines();

void run_vorlo(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd);
void run_vorlo_jit(const bench_case& c, std::string_view haystack, const run_limits& limits,
                   int fd);
void run_std(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd);
#ifdef VORLO_BENCH_RE2
void run_re2(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd);
#endif
#ifdef VORLO_BENCH_ONIG
void run_onig(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd);
#endif
#ifdef VORLO_BENCH_BOOST
void run_boost(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd);
#endif

}  // namespace bench

#endif
