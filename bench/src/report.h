// The result table and its summary lines.
#ifndef VORLO_BENCH_REPORT_H
#define VORLO_BENCH_REPORT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "child.h"
#include "suite.h"

namespace bench {

struct row_result {
  const bench_case* c = nullptr;
  size_t haystack_bytes = 0;
  bool check_count = true;     // false when the haystack was cut for a quick run
  std::vector<outcome> cells;  // one per engine, in the order of the engine names
};

// Baselines for a literal case: the same count by plain scans.
struct literal_baseline {
  std::string name;
  size_t bytes = 0;
  double memchr_seconds = 0;
  double memmem_seconds = 0;
  double vorlo_seconds = 0;  // 0 when vorlo gave no time
  int64_t memchr_count = 0;
  int64_t memmem_count = 0;
  int64_t expected = -1;  // -1: nothing to compare the scans' counts with
};

// Peer time / vorlo time for engine `engine` (an index into row.cells, 0 is
// vorlo) when both ran with the right count and a time; else false.
bool peer_ratio(const row_result& row, size_t engine, double& ratio);

// Prints the table; returns the number of count disagreements.
int print_report(std::FILE* out, const std::vector<std::string>& engines,
                 const std::vector<row_result>& rows, const std::vector<literal_baseline>& literals,
                 int runs);

}  // namespace bench

#endif
