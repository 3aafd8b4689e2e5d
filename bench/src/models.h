// The benchmark models, written once over an engine's "find the next match"
// step, and the timing loop a child process runs.
//
// An engine type E offers
//   int find(std::string_view subject, size_t start, bool want_groups, bool retry, found& f);
// returning 1 for a match (span in f, and with want_groups the number of
// participating groups, group 0 included), 0 for none, and a negative engine
// error otherwise; E::message(code) describes such an error. With retry set the
// match must start at `start` and be non-empty; an engine that cannot say so
// answers 0, and the iteration then steps one character on (which gives the
// same counts for every pattern that cannot match the empty string).
// The subject passed to find is always the whole text being iterated, so
// assertions see the characters before `start`.
#ifndef VORLO_BENCH_MODELS_H
#define VORLO_BENCH_MODELS_H

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "haystack.h"
#include "suite.h"

namespace bench {

struct found {
  size_t begin = 0;
  size_t end = 0;
  uint32_t groups = 0;
};

struct run_limits {
  int runs = 5;
  double cap_seconds = 10;
  // Off: the engines' own backtracking limits are lifted where they have a
  // setting for it, so that the time cap, not a step count, ends a slow case.
  bool engine_limits = false;
};

inline size_t next_character(std::string_view s, size_t at, bool utf) {
  ++at;
  if (utf)
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) ++at;
  return at;
}

// Perl's //g iteration: leftmost-first, non-overlapping; after an empty match
// the next one may not be empty at the same place.
template <class E>
int64_t iterate(E& e, std::string_view s, model m, bool utf) {
  bool want_groups = m == model::count_captures || m == model::grep_captures;
  int64_t total = 0;
  size_t pos = 0;
  bool retry = false;
  found f;
  while (pos <= s.size()) {
    int rc = e.find(s, pos, want_groups, retry, f);
    if (rc < 0) return rc;
    if (rc == 0) {
      if (!retry) break;
      retry = false;
      pos = next_character(s, pos, utf);
      continue;
    }
    switch (m) {
      case model::count:
      case model::grep:
        ++total;
        break;
      case model::count_spans:
        total += static_cast<int64_t>(f.end - f.begin);
        break;
      case model::count_captures:
      case model::grep_captures:
        total += f.groups;
        break;
    }
    if (m == model::grep) break;
    retry = f.end == f.begin;
    pos = f.end;
  }
  return total;
}

template <class E>
int64_t run_model(E& e, const bench_case& c, std::string_view haystack) {
  if (c.kind != model::grep && c.kind != model::grep_captures)
    return iterate(e, haystack, c.kind, c.unicode);
  int64_t total = 0;
  bool failed = false;
  for_each_line(haystack, [&](std::string_view line) {
    if (failed) return;
    int64_t n = iterate(e, line, c.kind, c.unicode);
    if (n < 0) {
      total = n;
      failed = true;
    } else {
      total += n;
    }
  });
  return total;
}

inline void write_line(int fd, const std::string& text) {
  std::string line = text + "\n";
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// Child side of the protocol the parent reads: "run COUNT SECONDS" per run,
// or one "error TEXT". Runs stop early when the next one would pass the cap.
template <class E>
void time_runs(E& e, const bench_case& c, std::string_view haystack, const run_limits& limits,
               int fd) {
  double spent = 0;
  for (int i = 0; i < limits.runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    int64_t n = run_model(e, c, haystack);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (n < 0) {
      write_line(fd, "error " + E::message(static_cast<int>(n)));
      return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "run %lld %.9g", static_cast<long long>(n), seconds);
    write_line(fd, text);
    spent += seconds;
    if (spent + seconds > limits.cap_seconds) return;
  }
}

}  // namespace bench

#endif
