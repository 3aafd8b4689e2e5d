// Runs one engine on one case in a child process, so that a crash, a stack
// overflow or a run past the time cap costs only that cell of the table.
#ifndef VORLO_BENCH_CHILD_H
#define VORLO_BENCH_CHILD_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engines.h"

namespace bench {

enum class outcome_status { ok, not_applicable, skipped, error, timeout, crash };

struct outcome {
  outcome_status status = outcome_status::error;
  std::string text;  // reason for not_applicable, error and crash
  int64_t count = 0;
  std::vector<double> seconds;  // one per completed run
  bool cut_short = false;       // killed at the cap after some runs
  double median() const;
};

struct perl_setup {
  std::string runner;         // path of the Perl runner script
  std::string haystack_file;  // the prepared haystack, written for Perl to read
};

outcome run_in_child(const engine_entry& engine, const bench_case& c, std::string_view haystack,
                     const run_limits& limits, const perl_setup& perl);

}  // namespace bench

#endif
