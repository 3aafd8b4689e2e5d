// The standing benchmark suite: one tab-separated row per benchmark.
#ifndef VORLO_BENCH_SUITE_H
#define VORLO_BENCH_SUITE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

enum class model { count, count_spans, count_captures, grep, grep_captures };

struct bench_case {
  std::string name;
  model kind = model::count;
  std::string model_name;
  bool caseless = false;
  bool unicode = false;
  std::string haystack;  // relative to the haystack folder
  // Kept line range [line_begin, line_end), 0-based; line_end == npos keeps all.
  size_t line_begin = 0;
  size_t line_end = std::string::npos;
  bool has_count = false;
  uint64_t count = 0;
  std::vector<std::string> skip;  // engine names that cannot express the case
  std::string pattern;
};

// Parses the suite text; on failure returns false with a message naming the line.
bool parse_suite(std::string_view text, std::vector<bench_case>& cases, std::string& error);

bool skips(const bench_case& c, std::string_view engine);

}  // namespace bench

#endif
