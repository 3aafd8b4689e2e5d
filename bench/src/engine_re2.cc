// RE2: Latin-1 for byte subjects, UTF-8 in Unicode mode; leftmost-first.
#include <re2/re2.h>

#include <memory>
#include <string>
#include <vector>

#include "engines.h"

namespace bench {

namespace {

// Holds the compiled pattern and one slot per group; groups must have at least one element before
// find runs, because slot 0 receives the match.
struct re2_engine {
  std::unique_ptr<RE2> re;
  std::vector<re2::StringPiece> groups;

  static std::string message(int) { return "re2 error"; }

  // RE2 has no "non-empty at this place" mode, so a retry reports no match.
  int find(std::string_view s, size_t start, bool want_groups, bool retry, found& f) {
    if (retry) return 0;
    re2::StringPiece text(s.data(), s.size());
    // Asking for the whole match alone spares RE2 the work of locating the inner groups.
    int n = want_groups ? static_cast<int>(groups.size()) : 1;
    if (!re->Match(text, start, s.size(), RE2::UNANCHORED, groups.data(), n)) return 0;
    f.begin = static_cast<size_t>(groups[0].data() - s.data());
    f.end = f.begin + groups[0].size();
    if (want_groups) {
      uint32_t count = 0;
      for (int i = 0; i < n; ++i)
        if (groups[i].data() != nullptr) ++count;
      f.groups = count;
    }
    return 1;
  }
};

}  // namespace

void run_re2(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd) {
  RE2::Options options;
  options.set_encoding(c.unicode ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  options.set_case_sensitive(!c.caseless);
  // The compile error goes to the parent through fd, so RE2 need not log it too.
  options.set_log_errors(false);
  options.set_max_mem(int64_t(1) << 30);
  re2_engine e;
  e.re = std::make_unique<RE2>(c.pattern, options);
  if (!e.re->ok()) {
    write_line(fd, "error compile: " + e.re->error());
    return;
  }
  // One more than the parentheses, for the whole match: two groups need three slots.
  e.groups.resize(static_cast<size_t>(e.re->NumberOfCapturingGroups()) + 1);
  time_runs(e, c, haystack, limits, fd);
}

}  // namespace bench
