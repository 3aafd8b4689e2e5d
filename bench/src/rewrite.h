// Small, meaning-preserving pattern rewrites for peers whose syntax differs.
#ifndef VORLO_BENCH_REWRITE_H
#define VORLO_BENCH_REWRITE_H

#include <string>
#include <string_view>

namespace bench {

// "(?P<name>" becomes "(?<name>" (keep_names) or a plain "(".
inline std::string rewrite_named_groups(std::string_view p, bool keep_names) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\' && i + 1 < p.size()) {
      out += p[i];
      out += p[++i];
      continue;
    }
    if (p.substr(i, 4) == "(?P<") {
      size_t close = p.find('>', i + 4);
      if (close != std::string_view::npos) {
        out += keep_names ? std::string(p.substr(i, close + 1 - i)).erase(2, 1) : "(";
        i = close;
        continue;
      }
    }
    out += p[i];
  }
  return out;
}

// "\pL" becomes "\p{L}" (and so for \P), for peers that know only the braced form.
inline std::string brace_properties(std::string_view p) {
  std::string out;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\' && i + 1 < p.size()) {
      char next = p[i + 1];
      if ((next == 'p' || next == 'P') && i + 2 < p.size() && p[i + 2] != '{') {
        out += '\\';
        out += next;
        out += '{';
        out += p[i + 2];
        out += '}';
        i += 2;
        continue;
      }
      out += p[i];
      out += p[++i];
      continue;
    }
    out += p[i];
  }
  return out;
}

// True when the pattern uses a \p or \P property escape.
inline bool has_property_escape(std::string_view p) {
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    if (p[i] != '\\') continue;
    if (p[i + 1] == 'p' || p[i + 1] == 'P') return true;
    ++i;
  }
  return false;
}

}  // namespace bench

#endif
