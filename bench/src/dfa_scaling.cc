// vorlo_dfa_scaling: how the cost of the DFA matcher and of the backtracking
// matcher grows with the subject. Two patterns, each on subjects of 1, 4 and
// 16 MB that hold no match, so that every call reads the whole subject:
//
//   exponential  ^(?:a|aa)*(?C1)$ on a run of "a" and a "c", with a callout
//                function that lets every path go on: the backtracking
//                matcher tries every way to split the run (their number grows
//                as the Fibonacci numbers; the callout keeps its failure memo
//                off), the DFA matcher keeps two states a position
//   plain        \w+@\w+\.com on lower-case words and spaces, with an
//                address ending in ".org" every forty words
//
// and prints, per matcher and size, the time per MB (best of --runs calls)
// or the error that stopped the call. The DFA matcher runs without limits
// (match and depth limits at their largest, heap limit 4 GB), so that only
// its work shows; the backtracking matcher keeps the default limits, which
// end the exponential case. A flat row of times per MB is linear cost.
//
// Three more patterns show vorlo_match's own search, which hands a search
// whose attempts backtrack over to its automaton (a lazy DFA), against the
// backtracking matcher alone (a match limit one below the default keeps the
// automaton out):
//
//   redos        .*.*=.* on one line "x=xxx...": one match, the whole
//                subject, quadratic for the backtracking matcher
//   coword       Holmes(?:\s*.+\s*){0,10}Watson|Watson(...){0,10}Holmes on
//                words with "Holmes" every twenty and no "Watson"
//   bibleref     the Bible-reference pattern of the benchmark suite, in UTF
//                mode, on words without digits
//
// Usage: vorlo_dfa_scaling [--runs N] [--max-mb M]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vorlo.h"

namespace {

enum class mode { dfa, backtracking, search, alone };

struct subject_kind {
  const char* name;
  const char* pattern;
  std::string (*make)(size_t bytes);
  uint32_t options;
  bool search;  // rows of vorlo_match's search, else the DFA matcher's
};

std::string run_of_a_then_c(size_t bytes) {
  return std::string(bytes - 1, 'a') + "c";
}

int go_on(vorlo_callout_block_8*, void*) {
  return 0;
}

std::string words(size_t bytes) {
  std::string s;
  s.reserve(bytes);
  uint32_t x = 12345;
  for (size_t n = 0; s.size() < bytes; n++) {
    // Every fortieth word an address that is not ".com", so that the
    // pattern's literals are all in the text and no search can skip it.
    if (n % 40 == 39) s += "user@host.org ";
    x = x * 1103515245u + 12345u;
    size_t len = 2 + (x >> 16) % 10;
    for (size_t i = 0; i < len && s.size() < bytes; i++) {
      x = x * 1103515245u + 12345u;
      s.push_back(static_cast<char>('a' + (x >> 16) % 26));
    }
    if (s.size() < bytes) s.push_back(' ');
  }
  return s;
}

std::string one_line(size_t bytes) {
  return "x=" + std::string(bytes - 2, 'x');
}

std::string words_with_holmes(size_t bytes) {
  std::string s = words(bytes);
  for (size_t at = 0, n = 0; at < s.size(); n++) {
    size_t next = s.find(' ', at);
    if (next == std::string::npos || next + 8 > s.size()) break;
    if (n % 20 == 19) s.replace(next + 1, 6, "Holmes");
    if (n % 12 == 11) s[next] = '\n';
    at = next + 1;
  }
  return s;
}

double seconds_now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

// Best time of `runs` calls in seconds, or the call's error (rc < -1) in rc.
double time_call(mode m, vorlo_code_8* code, const std::string& s, int runs, int& rc) {
  const bool dfa = m == mode::dfa;
  vorlo_match_data_8* md = vorlo_match_data_create_8(20, nullptr);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
  if (dfa) {
    vorlo_set_match_limit_8(mc, UINT32_MAX);
    vorlo_set_depth_limit_8(mc, UINT32_MAX);
    vorlo_set_heap_limit_8(mc, 4u * 1024 * 1024);
  }
  if (m == mode::alone) vorlo_set_match_limit_8(mc, 9999999);
  vorlo_set_callout_8(mc, go_on, nullptr);
  std::vector<int> ws(1000, -1);
  double best = 1e30;
  const auto* subject = reinterpret_cast<const uint8_t*>(s.data());
  for (int i = 0; i < runs; i++) {
    double t = seconds_now();
    rc = dfa ? vorlo_dfa_match_8(code, subject, s.size(), 0, VORLO_NO_UTF_CHECK, md, mc,
                                 ws.data(), ws.size())
             : vorlo_match_8(code, subject, s.size(), 0, VORLO_NO_UTF_CHECK, md, mc);
    best = std::min(best, seconds_now() - t);
    if (rc < -1) break;
  }
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  size_t max_mb = 16;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (!std::strcmp(argv[i], "--max-mb") && i + 1 < argc) {
      max_mb = static_cast<size_t>(std::max(1, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--max-mb M]\n", argv[0]);
      return 2;
    }
  }
  const subject_kind kinds[] = {
      {"exponential", "^(?:a|aa)*(?C1)$", run_of_a_then_c, 0, false},
      {"plain", "\\w+@\\w+\\.com", words, 0, false},
      {"redos", ".*.*=.*", one_line, 0, true},
      {"coword", "Holmes(?:\\s*.+\\s*){0,10}Watson|Watson(?:\\s*.+\\s*){0,10}Holmes",
       words_with_holmes, 0, true},
      {"bibleref",
       "(?P<Book>(([1234]|I{1,4})[\\t\\f\\pZ]*)?\\pL+\\.?)[\\t\\f\\pZ]+"
       "(?P<Locations>((?P<Chapter>1?[0-9]?[0-9])(-(?P<ChapterEnd>\\d+)|,\\s*(?P<ChapterNext>\\\\d+))*"
       "(:\\s*(?P<Verse>\\d+))?(-(?P<VerseEnd>\\d+)|,\\s*(?P<VerseNext>\\d+))*\\s?)+)",
       words, VORLO_UTF | VORLO_UCP, true},
  };
  std::vector<size_t> sizes;
  for (size_t mb : {1, 4, 16})
    if (mb <= max_mb) sizes.push_back(mb);
  std::printf("| pattern | matcher |");
  for (size_t mb : sizes) std::printf(" %zu MB |", mb);
  std::printf("\n|---|---|");
  for (size_t i = 0; i < sizes.size(); i++) std::printf("---|");
  std::printf("\n");
  for (const subject_kind& k : kinds) {
    int err = 0;
    size_t off = 0;
    vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(k.pattern),
                                         std::strlen(k.pattern), k.options, &err, &off, nullptr);
    if (code == nullptr) {
      std::fprintf(stderr, "cannot compile %s\n", k.pattern);
      return 1;
    }
    const mode dfa_modes[] = {mode::dfa, mode::backtracking};
    const mode search_modes[] = {mode::search, mode::alone};
    for (mode m : k.search ? search_modes : dfa_modes) {
      std::string shown;
      for (const char* c = k.pattern; *c; c++)
        shown += *c == '|' ? std::string("\\|") : std::string(1, *c);
      const char* matcher = m == mode::dfa            ? "DFA"
                            : m == mode::backtracking ? "backtracking"
                            : m == mode::search       ? "vorlo_match"
                                                      : "backtracking alone";
      std::printf("| %s `%s` | %s |", k.name, shown.c_str(), matcher);
      for (size_t mb : sizes) {
        std::string s = k.make(mb << 20);
        int rc = 0;
        double t = time_call(m, code, s, runs, rc);
        if (rc < -1)
          std::printf(" error %d |", rc);
        else
          std::printf(" %.1f ms/MB |", t * 1000.0 / static_cast<double>(mb));
        std::fflush(stdout);
      }
      std::printf("\n");
    }
    vorlo_code_free_8(code);
  }
  return 0;
}
