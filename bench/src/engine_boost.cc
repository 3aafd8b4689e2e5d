// Boost.Regex with Perl syntax. Byte subjects go through boost::regex; in
// Unicode mode the ICU-backed u32regex reads the UTF-8 subject when the build
// has it, and the case is not expressible otherwise.
#include <boost/regex.hpp>
#ifdef VORLO_BENCH_BOOST_ICU
#include <boost/regex/icu.hpp>
#endif

#include <string>

#include "engines.h"
#include "rewrite.h"

namespace bench {

namespace {

using boost::regex_constants::match_flag_type;

// Perl's defaults: "." stops at a newline, "^" and "$" only at the ends.
constexpr auto syntax = boost::regex::perl | boost::regex::no_mod_s | boost::regex::no_mod_m;

// Adapts one compiled Boost pattern to the find and message calls of an engine; m is reused from
// call to call.
template <class Regex>
struct boost_engine {
  Regex re;
  boost::cmatch m;

  static std::string message(int) { return "boost error"; }

  int find(std::string_view s, size_t start, bool want_groups, bool retry, found& f) {
    match_flag_type flags = boost::match_default;
    // Past the start there is a real byte before the search position, so tests such as \b may look
    // at it; begin, passed last to the search, bounds how far back they go.
    if (start > 0) flags |= boost::match_prev_avail;
    // A retry accepts only a non-empty match that begins exactly at start.
    if (retry) flags |= boost::match_not_null | boost::match_continuous;
    const char* begin = s.data();
    bool hit;
    if constexpr (std::is_same_v<Regex, boost::regex>)
      hit = boost::regex_search(begin + start, begin + s.size(), m, re, flags, begin);
#ifdef VORLO_BENCH_BOOST_ICU
    else
      hit = boost::u32regex_search(begin + start, begin + s.size(), m, re, flags, begin);
#endif
    if (!hit) return 0;
    // Offsets count from the start of the subject, not of the search: a hit at byte 13 found from
    // 10 gives 13.
    f.begin = static_cast<size_t>(m[0].first - begin);
    f.end = static_cast<size_t>(m[0].second - begin);
    if (want_groups) {
      uint32_t n = 0;
      // Counts the groups that took part, the whole match included: (a)|(b) on "b" gives 2.
      for (size_t i = 0; i < m.size(); ++i)
        if (m[i].matched) ++n;
      f.groups = n;
    }
    return 1;
  }
};

template <class Engine>
void timed(Engine& e, const bench_case& c, std::string_view haystack, const run_limits& limits,
           int fd) {
  // Matching can throw as well as compiling; caught here, it is reported without the "compile:"
  // prefix and does not bring the child down.
  try {
    time_runs(e, c, haystack, limits, fd);
  } catch (const std::exception& x) {
    write_line(fd, std::string("error ") + x.what());
  }
}

}  // namespace

void run_boost(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd) {
  auto flags = syntax;
  std::string pattern = rewrite_named_groups(c.pattern, true);
  if (c.caseless) flags |= boost::regex::icase;
  try {
    if (!c.unicode) {
      boost_engine<boost::regex> e{boost::regex(pattern, flags), boost::cmatch()};
      timed(e, c, haystack, limits, fd);
      return;
    }
#ifdef VORLO_BENCH_BOOST_ICU
    boost_engine<boost::u32regex> e{boost::make_u32regex(pattern, flags), boost::cmatch()};
    timed(e, c, haystack, limits, fd);
#else
    write_line(fd, "na built without ICU");
#endif
  } catch (const std::exception& x) {
    write_line(fd, std::string("error compile: ") + x.what());
  }
}

}  // namespace bench
