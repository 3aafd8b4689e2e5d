// Oniguruma with its Perl syntax: UTF-8 in Unicode mode, ASCII otherwise.
#include <oniguruma.h>

#include <climits>
#include <string>

#include "engines.h"
#include "rewrite.h"

namespace bench {

namespace {

// The text is built from the returned length; info carries the details some compile errors insert,
// and is null for match errors.
std::string onig_text(int code, OnigErrorInfo* info) {
  OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN];
  int n = onig_error_code_to_str(buffer, code, info);
  return n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n))
               : "onig error " + std::to_string(code);
}

// Owns the pattern and the region. Both start as null so that the destructor also works when
// run_onig leaves before either exists.
struct onig_engine {
  regex_t* re = nullptr;
  OnigRegion* region = nullptr;

  ~onig_engine() {
    if (region) onig_region_free(region, 1);
    if (re) onig_free(re);
  }

  static std::string message(int code) { return onig_text(code, nullptr); }

  // Oniguruma's not-empty option belongs to the compiled pattern, so a retry
  // reports no match.
  int find(std::string_view s, size_t start, bool want_groups, bool retry, found& f) {
    if (retry) return 0;
    auto* begin = reinterpret_cast<const OnigUChar*>(s.data());
    auto* end = begin + s.size();
    // The search gets the whole subject and a separate start, so look-behind and anchors see the
    // bytes before start.
    int r = onig_search(re, begin, end, begin + start, end, region, ONIG_OPTION_NONE);
    if (r == ONIG_MISMATCH) return 0;
    // Negative results other than a mismatch go back as they are, and message turns the code into
    // text.
    if (r < 0) return r;
    f.begin = static_cast<size_t>(region->beg[0]);
    f.end = static_cast<size_t>(region->end[0]);
    if (want_groups) {
      uint32_t n = 0;
      for (int i = 0; i < region->num_regs; ++i)
        if (region->beg[i] != ONIG_REGION_NOTPOS) ++n;
      f.groups = n;
    }
    return 1;
  }
};

}  // namespace

void run_onig(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd) {
  OnigEncoding encodings[] = {ONIG_ENCODING_UTF8, ONIG_ENCODING_ASCII};
  onig_initialize(encodings, 2);
  if (!limits.engine_limits) {
    // In a search 0 means no limit; in a match it would mean none allowed.
    onig_set_retry_limit_in_match(ULONG_MAX);
    onig_set_retry_limit_in_search(0);
  }
  // Keeps plain parentheses capturing even when the pattern also has named groups, which would
  // otherwise change the group count.
  OnigOptionType options = ONIG_OPTION_CAPTURE_GROUP;
  if (c.caseless) options |= ONIG_OPTION_IGNORECASE;
  std::string pattern = brace_properties(rewrite_named_groups(c.pattern, true));
  onig_engine e;
  OnigErrorInfo info;
  auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
  int r =
      onig_new(&e.re, p, p + pattern.size(), options,
               c.unicode ? ONIG_ENCODING_UTF8 : ONIG_ENCODING_ASCII, ONIG_SYNTAX_PERL_NG, &info);
  if (r != ONIG_NORMAL) {
    // A failed compile leaves nothing for the destructor to free.
    e.re = nullptr;
    write_line(fd, "error compile: " + onig_text(r, &info));
    return;
  }
  e.region = onig_region_new();
  time_runs(e, c, haystack, limits, fd);
}

}  // namespace bench
