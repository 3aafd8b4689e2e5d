// Compile-only conformance run over Perl's regex test table
// (perl-re_tests.txt, beside this file): every pattern that Perl compiles
// must compile, every pattern Perl rejects (result "c") must fail, except the
// patterns listed in known-differences with their reason. A listed pattern
// that no longer differs is reported too, so the list stays exact.
//
// Usage: conformance_compile CORPUS KNOWN-DIFFERENCES
//
// Patterns are compiled in 8-bit UTF mode (Perl strings are Unicode) unless
// their text is not valid UTF-8. A UTF pattern is also compiled in 16- and
// 32-bit UTF mode, where it must get the same verdict and error number. Perl's flags i m s x xx n
// map to options; the others (a u l d p g c o e r) have no compile-time effect here. Rows that
// embed Perl code, (?{ }) and (??{ }), or interpolate variables are skipped: they say nothing about
// the pattern language.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vorlo.h"

namespace {

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  out.push_back(cur);
  return out;
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80                  ? 0
            : (c >= 0xc2 && c < 0xe0) ? 1
            : (c >= 0xe0 && c < 0xf0) ? 2
            : (c >= 0xf0 && c < 0xf5) ? 3
                                      : -1;
    if (n < 0 || i + n >= s.size() + (n == 0 ? 1 : 0)) return false;
    for (int k = 1; k <= n; k++)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n + 1;
  }
  return true;
}

std::vector<uint32_t> code_points(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    uint32_t v = n == 0 ? c : c & (0x3f >> n);
    for (int k = 1; k <= n; k++) v = (v << 6) | (s[i + k] & 0x3f);
    out.push_back(v);
    i += n + 1;
  }
  return out;
}

// The error number of compiling in 16 and 32 bits (0 for success), or -1
// when the two disagree.
int wide_result(const std::string& pattern, uint32_t options) {
  std::vector<uint32_t> cps = code_points(pattern);
  std::vector<uint16_t> u16;
  for (uint32_t c : cps) {
    if (c >= 0x10000) {
      u16.push_back(static_cast<uint16_t>(0xd800 + ((c - 0x10000) >> 10)));
      u16.push_back(static_cast<uint16_t>(0xdc00 + ((c - 0x10000) & 0x3ff)));
    } else {
      u16.push_back(static_cast<uint16_t>(c));
    }
  }
  int e16 = 0, e32 = 0;
  size_t off;
  vorlo_code_16* c16 = vorlo_compile_16(u16.data(), u16.size(), options, &e16, &off, nullptr);
  vorlo_code_32* c32 = vorlo_compile_32(cps.data(), cps.size(), options, &e32, &off, nullptr);
  vorlo_code_free_16(c16);
  vorlo_code_free_32(c32);
  return e16 == e32 ? e16 : -1;
}

// Splits a row's pattern field into the pattern and its flags.
void pattern_and_flags(const std::string& field, std::string* pattern, std::string* flags) {
  *flags = "";
  if (!field.empty() && (field[0] == '\'' || field[0] == '/')) {
    char d = field[0];
    size_t end = field.rfind(d);
    if (end > 0) {
      *pattern = field.substr(1, end - 1);
      *flags = field.substr(end + 1);
      return;
    }
  }
  *pattern = field;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: conformance_compile CORPUS KNOWN-DIFFERENCES\n";
    return 2;
  }
  std::ifstream corpus(argv[1], std::ios::binary);
  std::ifstream known_file(argv[2], std::ios::binary);
  if (!corpus || !known_file) {
    std::cerr << "cannot open the corpus or the list of known differences\n";
    return 2;
  }
  std::map<std::string, std::string> known;
  for (std::string line; std::getline(known_file, line);) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      std::cerr << "known-differences: no tab in: " << line << "\n";
      return 2;
    }
    known[line.substr(0, tab)] = line.substr(tab + 1);
  }
  std::set<std::string> seen_known;
  bool in_table = false;
  int line_no = 0, checked = 0, failures = 0;
  for (std::string line; std::getline(corpus, line);) {
    line_no++;
    if (!in_table) {
      in_table = line == "__END__";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split_tabs(line);
    if (f.size() < 3) continue;
    std::string pattern, flags;
    pattern_and_flags(f[0], &pattern, &flags);
    if (pattern.find("(?{") != std::string::npos || pattern.find("(??{") != std::string::npos ||
        pattern.find("(*{") != std::string::npos || pattern.find("${") != std::string::npos)
      continue;
    // "c" is a compile error; with "s" only under `use re 'strict'`, which
    // is not the mode compared here.
    bool perl_rejects = f[2].find('c') != std::string::npos && f[2].find('s') == std::string::npos;
    uint32_t options = 0;
    for (size_t i = 0; i < flags.size(); i++) {
      switch (flags[i]) {
        case 'i':
          options |= VORLO_CASELESS;
          break;
        case 'm':
          options |= VORLO_MULTILINE;
          break;
        case 's':
          options |= VORLO_DOTALL;
          break;
        case 'n':
          options |= VORLO_NO_AUTO_CAPTURE;
          break;
        case 'x':
          options |= (options & VORLO_EXTENDED) ? VORLO_EXTENDED_MORE : VORLO_EXTENDED;
          break;
      }
    }
    if (valid_utf8(pattern)) options |= VORLO_UTF;
    int error = 0;
    size_t offset = 0;
    vorlo_code_8* code = vorlo_compile_8(reinterpret_cast<const uint8_t*>(pattern.data()),
                                         pattern.size(), options, &error, &offset, nullptr);
    bool we_reject = code == nullptr;
    vorlo_code_free_8(code);
    checked++;
    if (options & VORLO_UTF) {
      int wide = wide_result(pattern, options);
      if (wide != (we_reject ? error : 0)) {
        std::cout << "line " << line_no << ": " << f[0] << "  8-bit result " << error
                  << ", 16/32-bit result " << wide << "\n";
        failures++;
      }
    }
    bool differs = we_reject != perl_rejects;
    auto k = known.find(f[0]);
    if (k != known.end()) {
      seen_known.insert(f[0]);
      if (!differs) {
        std::cout << "line " << line_no << ": listed as a known difference but agrees: " << f[0]
                  << "\n";
        failures++;
      }
      continue;
    }
    if (differs) {
      failures++;
      std::cout << "line " << line_no << ": " << f[0] << "  Perl "
                << (perl_rejects ? "rejects" : "compiles") << ", we "
                << (we_reject ? "reject (error " + std::to_string(error) + " at " +
                                    std::to_string(offset) + ")"
                              : std::string("compile"))
                << "\n";
    }
  }
  for (const auto& [pattern, reason] : known)
    if (!seen_known.count(pattern)) {
      std::cout << "known difference not in the corpus: " << pattern << "\n";
      failures++;
    }
  std::cout << checked << " patterns compiled, " << failures << " unexpected results\n";
  return failures == 0 ? 0 : 1;
}
