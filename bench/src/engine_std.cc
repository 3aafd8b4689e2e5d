// std::regex (ECMAScript grammar). It works on bytes and knows no Unicode
// properties, so Unicode-mode cases are not expressible.
#include <regex>
#include <string>

#include "engines.h"
#include "rewrite.h"

namespace bench {

namespace {

// The pattern and the reusable match results behind one find; 0 means no match and 1 a match,
// while failures arrive as exceptions.
struct std_engine {
  std::regex re;
  std::cmatch m;

  static std::string message(int) { return "std::regex error"; }

  int find(std::string_view s, size_t start, bool want_groups, bool retry, found& f) {
    auto flags = std::regex_constants::match_default;
    // Tells the library that the byte before start may be read, so \b there is judged against it.
    if (start > 0) flags |= std::regex_constants::match_prev_avail;
    if (retry)
      flags |= std::regex_constants::match_not_null | std::regex_constants::match_continuous;
    const char* begin = s.data();
    if (!std::regex_search(begin + start, begin + s.size(), m, re, flags)) return 0;
    f.begin = static_cast<size_t>(m[0].first - begin);
    f.end = static_cast<size_t>(m[0].second - begin);
    if (want_groups) {
      uint32_t n = 0;
      for (size_t i = 0; i < m.size(); ++i)
        if (m[i].matched) ++n;
      f.groups = n;
    }
    return 1;
  }
};

}  // namespace

void run_std(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd) {
  // Property escapes are turned away before compiling, even in byte mode, so the cell reads as not
  // applicable instead of as a compile error.
  if (c.unicode || has_property_escape(c.pattern)) {
    write_line(fd, "na no Unicode mode");
    return;
  }
  std_engine e;
  auto flags = std::regex::ECMAScript;
  if (c.caseless) flags |= std::regex::icase;
  try {
    e.re.assign(rewrite_named_groups(c.pattern, false), flags);
  } catch (const std::regex_error& x) {
    write_line(fd, std::string("error compile: ") + x.what());
    return;
  }
  // The matcher may throw when it runs out of its own resources; uncaught, that would end the
  // child by a signal and be shown as a crash.
  try {
    time_runs(e, c, haystack, limits, fd);
  } catch (const std::exception& x) {
    write_line(fd, std::string("error ") + x.what());
  }
}

}  // namespace bench
