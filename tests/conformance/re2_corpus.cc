// RE2's search corpus (re2-search.txt) through the DFA matcher: its third and
// fourth answer columns are leftmost-longest matches, anchored at both ends
// and unanchored, and the DFA matcher's first (longest) match must equal them
// in 8, 16 and 32 bits. RE2's $ is the end of the text, so patterns are
// compiled with dollar_endonly.
//
// The file: "strings" and a list of quoted subjects, "regexps" and, for each
// quoted pattern, one answer line per subject with four ';'-separated columns
// (first match anchored, first match, longest anchored, longest), each "-"
// or the spans of the whole match and its groups. Patterns this library does
// not compile, and those listed in the skip file with their reason, are
// counted apart.
//
// With --first, the first two columns instead (leftmost-first matches, the
// semantics of vorlo_match) are checked through vorlo_match with every group's
// span, against a skip file of their own; --automaton sends every search the
// automaton can answer through it.
//
// Usage: conformance_re2 re2-search.txt SKIPS [--first [--automaton | --jit]]
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine_run.h"
#include "match/search_handover.h"
#include "vorlo.h"

namespace {

// A Go-quoted string: "..." with \n, \t, \r, \\, \", \xHH and octal escapes.
bool unquote(const std::string& line, std::string& out) {
  out.clear();
  if (line.size() < 2 || line.front() != '"' || line.back() != '"') return false;
  for (size_t i = 1; i + 1 < line.size(); i++) {
    char c = line[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i + 1 > line.size() - 1) return false;
    char e = line[i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'f': out += '\f'; break;
      case 'v': out += '\v'; break;
      case 'a': out += '\a'; break;
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 'x': {
        if (i + 2 >= line.size()) return false;
        out += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
        i += 2;
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          int v = 0, k = 0;
          while (k < 3 && i < line.size() - 1 && line[i] >= '0' && line[i] <= '7')
            v = v * 8 + (line[i++] - '0'), k++;
          i--;
          out += static_cast<char>(v);
        } else {
          return false;
        }
    }
  }
  return true;
}

// The whole-match span of one answer column, or "-".
std::string whole_span(const std::string& column) {
  if (column == "-") return "-";
  size_t sp = column.find(' ');
  return sp == std::string::npos ? column : column.substr(0, sp);
}

// UTF-8 text as code units of a width, with the byte offset of every unit
// boundary (bytes[i] is where unit i starts; bytes[n] the length). False for
// text that is not valid UTF-8.
bool to_units(const std::string& text, int width, std::vector<uint32_t>& units,
              std::vector<size_t>& bytes) {
  units.clear();
  bytes.clear();
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; k++) {
      unsigned char x = static_cast<unsigned char>(text[i + k]);
      if ((x & 0xC0) != 0x80) return false;
      c = (c << 6) | (x & 0x3F);
    }
    if (width == 8) {
      for (int k = 0; k < n; k++) {
        units.push_back(static_cast<unsigned char>(text[i + k]));
        bytes.push_back(i + k);
      }
    } else if (width == 16 && c >= 0x10000) {
      units.push_back(0xD800 + ((c - 0x10000) >> 10));
      units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
      bytes.push_back(i);
      bytes.push_back(i);
    } else {
      units.push_back(c);
      bytes.push_back(i);
    }
    i += n;
  }
  bytes.push_back(text.size());
  return true;
}

template <typename CU, typename Code, typename MD>
struct width_calls;

#define RE2_CORPUS_CALLS(W, CU)                                                                 \
  template <>                                                                                   \
  struct width_calls<CU, vorlo_code_##W, vorlo_match_data_##W> {                                \
    static vorlo_code_##W* compile(const CU* p, size_t n, uint32_t o, int* e, size_t* off) {    \
      return vorlo_compile_##W(p, n, o, e, off, nullptr);                                       \
    }                                                                                           \
    static void free_code(vorlo_code_##W* c) { vorlo_code_free_##W(c); }                        \
    static vorlo_match_data_##W* md(uint32_t n) { return vorlo_match_data_create_##W(n, nullptr); } \
    static void free_md(vorlo_match_data_##W* m) { vorlo_match_data_free_##W(m); }              \
    static int dfa(vorlo_code_##W* c, const CU* s, size_t n, uint32_t o, vorlo_match_data_##W* m, \
                   int* ws, size_t wn) {                                                        \
      return vorlo_dfa_match_##W(c, s, n, 0, o, m, nullptr, ws, wn);                            \
    }                                                                                           \
    static size_t* ovector(vorlo_match_data_##W* m) { return vorlo_get_ovector_pointer_##W(m); } \
    static int match(vorlo_code_##W* c, const CU* s, size_t n, uint32_t o, vorlo_match_data_##W* m) { \
      return vorlo_match_##W(c, s, n, 0, o, m, nullptr);                                        \
    }                                                                                           \
  };
RE2_CORPUS_CALLS(8, uint8_t)
RE2_CORPUS_CALLS(16, uint16_t)
RE2_CORPUS_CALLS(32, uint32_t)
#undef RE2_CORPUS_CALLS

struct totals {
  int checked = 0, failed = 0, uncompiled = 0, skipped = 0;
};

// The two longest-match columns of one pattern over all subjects in one
// width; false when the pattern does not compile.
// Leftmost-first columns: every group's span, "-1--1" for an unset group.
bool first_columns = false;

template <typename CU, typename Code, typename MD>
bool check_pattern(const std::string& pattern, const std::vector<std::string>& subjects,
                   const std::vector<std::string>& answers, int width, totals& t) {
  using A = width_calls<CU, Code, MD>;
  std::vector<uint32_t> u;
  std::vector<size_t> at;
  if (!to_units(pattern, width, u, at)) return false;
  std::vector<CU> p(u.begin(), u.end());
  int err = 0;
  size_t off = 0;
  Code* code = A::compile(p.data(), p.size(), VORLO_DOLLAR_ENDONLY | VORLO_UTF, &err, &off);
  if (code == nullptr) return false;
  if (first_columns) conformance::jit_for_way(code, "/" + pattern + "/");
  MD* md = A::md(200);
  std::vector<int> ws(1000, -1);
  for (size_t k = 0; k < subjects.size(); k++) {
    if (!to_units(subjects[k], width, u, at)) {
      std::printf("subject \"%s\" is not UTF-8\n", subjects[k].c_str());
      t.failed++;
      continue;
    }
    std::vector<CU> s(u.begin(), u.end());
    std::vector<std::string> cols;
    size_t from = 0;
    for (;;) {
      size_t semi = answers[k].find(';', from);
      cols.push_back(answers[k].substr(from, semi - from));
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    if (cols.size() != 4) {
      std::printf("bad answer line for /%s/: %s\n", pattern.c_str(), answers[k].c_str());
      t.failed++;
      continue;
    }
    const uint32_t opts[2] = {VORLO_ANCHORED | VORLO_ENDANCHORED, 0};
    for (int c = 0; c < 2; c++) {
      int rc = first_columns ? A::match(code, s.data(), s.size(), opts[c], md)
                             : A::dfa(code, s.data(), s.size(), opts[c], md, ws.data(), ws.size());
      std::string got = "-";
      if (rc > 0 && first_columns) {
        size_t* ov = A::ovector(md);
        got.clear();
        for (int g = 0; g < rc; g++) {
          if (g > 0) got += ' ';
          got += ov[2 * g] == VORLO_UNSET
                     ? std::string("-1--1")
                     : std::to_string(at[ov[2 * g]]) + "-" + std::to_string(at[ov[2 * g + 1]]);
        }
      } else if (rc >= 0) {
        // Offsets in bytes of the UTF-8 text, as the corpus gives them.
        size_t* ov = A::ovector(md);
        got = std::to_string(at[ov[0]]) + "-" + std::to_string(at[ov[1]]);
      } else if (rc != VORLO_ERROR_NOMATCH) {
        got = "error " + std::to_string(rc);
      }
      std::string want = first_columns ? cols[c] : whole_span(cols[2 + c]);
      if (first_columns) {
        // Trailing unset groups are not reported by a match.
        while (want.size() >= 6 && want.compare(want.size() - 6, 6, " -1--1") == 0)
          want.resize(want.size() - 6);
      }
      t.checked++;
      if (got != want) {
        t.failed++;
        std::printf("%d-bit /%s/ on \"%s\" (%s): %s %s, corpus %s\n", width, pattern.c_str(),
                    subjects[k].c_str(), c == 0 ? "anchored" : "unanchored",
                    first_columns ? "match" : "DFA", got.c_str(),
                    want.c_str());
      }
    }
  }
  A::free_md(md);
  A::free_code(code);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s re2-search.txt SKIPS [--first [--automaton | --jit]]\n", argv[0]);
    return 2;
  }
  for (int i = 3; i < argc; i++) {
    if (std::strcmp(argv[i], "--first") == 0) {
      first_columns = true;
    } else if (std::strcmp(argv[i], "--automaton") == 0) {
      vorlo::match::set_handover_allowance(0);
    } else if (std::strcmp(argv[i], "--jit") == 0) {
      conformance::set_jit_way(true);
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  std::set<std::string> skips;
  {
    std::ifstream in(argv[2]);
    std::string line;
    // One quoted pattern per line, then its reason after a tab.
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::string q = line.substr(0, line.find('\t')), p;
      if (unquote(q, p)) skips.insert(p);
    }
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  totals t;
  std::vector<std::string> subjects;
  for (size_t i = 0; i < lines.size(); i++) {
    if (lines[i] == "strings") {
      subjects.clear();
      std::string s;
      while (i + 1 < lines.size() && unquote(lines[i + 1], s)) {
        subjects.push_back(s);
        i++;
      }
      continue;
    }
    if (lines[i] != "regexps") continue;
    std::string pattern;
    while (i + 1 < lines.size() && unquote(lines[i + 1], pattern)) {
      i++;
      std::vector<std::string> answers;
      for (size_t k = 0; k < subjects.size() && i + 1 < lines.size(); k++) answers.push_back(lines[++i]);
      if (answers.size() != subjects.size()) {
        std::printf("truncated answers for /%s/\n", pattern.c_str());
        return 1;
      }
      if (skips.count(pattern)) {
        t.skipped++;
        continue;
      }
      bool ok = check_pattern<uint8_t, vorlo_code_8, vorlo_match_data_8>(pattern, subjects, answers,
                                                                        8, t);
      if (!ok) {
        t.uncompiled++;
        continue;
      }
      check_pattern<uint16_t, vorlo_code_16, vorlo_match_data_16>(pattern, subjects, answers, 16, t);
      check_pattern<uint32_t, vorlo_code_32, vorlo_match_data_32>(pattern, subjects, answers, 32, t);
    }
  }
  std::printf("%d %s answers checked, %d differ; %d patterns skipped, %d not compiled\n",
              t.checked, first_columns ? "leftmost-first" : "longest-match", t.failed, t.skipped,
              t.uncompiled);
  conformance::report_jit_refusals("re2 corpus");
  return t.failed == 0 ? 0 : 1;
}
