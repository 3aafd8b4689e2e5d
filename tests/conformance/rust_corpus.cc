// The Rust regex crate's TOML test corpus (rust-regex-testdata/) through
// vorlo_match, twice: as the matcher searches, and with every search of the
// regular part through the automaton (the hand-over allowance at 0). The two
// runs must give the same matches in every test. Against the corpus the
// leftmost-first tests are compared match by match, with Perl's //g
// iteration (a Perl-compatible library's semantics, which Perl 5.36 decides
// where the crate differs); the tests whose answers differ are listed in
// DIFFERENCES with the reason, and the list is a ratchet: a test that
// differs and is not listed, or is listed and agrees, fails the run.
//
// Left out and counted: regex sets (several patterns), searches other than
// leftmost-first (earliest, overlapping, all or leftmost-longest matches),
// bounds, haystacks written with escapes (unescape), line terminators,
// tests of what does not compile, and UTF-8 off with Unicode on.
//
// The TOML read here is the corpus's subset: [[test]] tables of key =
// value, strings in all four quotings, integers, booleans, arrays (nested,
// over several lines), inline tables, and comments.
//
// With --jit first, every pattern's matches in both runs go through its
// generated code.
//
// Usage: conformance_rust [--jit] DIFFERENCES FILE.toml...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_run.h"
#include "match/search_handover.h"

namespace {

// One parsed TOML value. `kind` says which of the other members holds it; the rest keep their
// defaults. Arrays and inline tables nest through `items` and `fields`.
struct value {
  enum kind_t { none, string, integer, boolean, array, table } kind = none;
  std::string text;
  int64_t number = 0;
  bool flag = false;
  std::vector<value> items;
  std::map<std::string, value> fields;
};

// A recursive reader that goes once through the text. Every method works at the shared cursor
// `at_` and leaves it just past what it took, so the calls must follow the order of the text. On
// failure the cursor stays near the fault, which gives the offset in the error message.
class toml_reader {
 public:
  explicit toml_reader(const std::string& s) : s_(s) {}

  // The [[test]] tables in order; false on text it cannot read.
  bool tests(std::vector<std::map<std::string, value>>& out, std::string& error) {
    // The comma operator skips blanks and comments before each end test, so trailing blank lines
    // end the loop instead of reading as a bad line.
    while (skip_blank_lines(), at_ < s_.size()) {
      if (s_.compare(at_, 8, "[[test]]") == 0) {
        out.emplace_back();
        at_ += 8;
        continue;
      }
      std::string key;
      while (at_ < s_.size() && (isalnum(static_cast<unsigned char>(s_[at_])) || s_[at_] == '-' ||
                                 s_[at_] == '_'))
        key += s_[at_++];
      skip_spaces();
      // An empty `out` means that a key came before the first [[test]] header, so there is no
      // table to put it in. Any other header also ends here, since '[' gives an empty key.
      if (key.empty() || at_ >= s_.size() || s_[at_] != '=' || out.empty()) {
        error = "bad line at offset " + std::to_string(at_);
        return false;
      }
      at_++;
      value v;
      if (!read_value(v)) {
        error = "bad value for " + key + " at offset " + std::to_string(at_);
        return false;
      }
      // A key repeated in one table overwrites the earlier value.
      out.back()[key] = v;
    }
    return true;
  }

 private:
  // Held by reference, so the text must outlive the reader.
  const std::string& s_;
  size_t at_ = 0;

  // Stops at a newline, unlike skip_blank_lines(), so a key, its '=' and the start of its value
  // must share a line.
  void skip_spaces() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t')) at_++;
  }
  // Spaces, newlines and comments.
  void skip_blank_lines() {
    for (;;) {
      while (at_ < s_.size() && isspace(static_cast<unsigned char>(s_[at_]))) at_++;
      if (at_ < s_.size() && s_[at_] == '#') {
        while (at_ < s_.size() && s_[at_] != '\n') at_++;
        // Goes round again because the newline ending the comment, further blanks and another
        // comment may follow.
        continue;
      }
      return;
    }
  }

  // Appends one code point as one to four UTF-8 bytes. For U+00E9 the second branch gives 0xC0 | 3
  // = 0xC3, then 0x80 | 0x29 = 0xA9.
  static void append_utf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Reads a string whose opening quote is at `at_`, in any of the four quotings. The text is
  // appended to `v.text`, so `v` must come in fresh.
  bool read_string(value& v) {
    v.kind = value::string;
    const char q = s_[at_];
    // Three equal quotes open a multi-line string. An empty string has only two in a row, so it
    // takes the single-quote path and closes at once.
    const bool multi = s_.compare(at_, 3, std::string(3, q)) == 0;
    at_ += multi ? 3 : 1;
    // A newline right after the opening quotes of a multi-line string is
    // not part of it.
    if (multi && at_ < s_.size() && s_[at_] == '\n') at_++;
    for (;;) {
      if (at_ >= s_.size()) return false;
      // Tested before the backslash is looked at. An escaped quote never gets here, because the
      // switch below consumes it together with its backslash.
      if (multi ? s_.compare(at_, 3, std::string(3, q)) == 0 : s_[at_] == q) {
        at_ += multi ? 3 : 1;
        return true;
      }
      char c = s_[at_++];
      // In single-quoted strings a backslash is an ordinary character, so a regex such as '\d+'
      // arrives unchanged.
      if (c != '\\' || q == '\'') {
        // A raw newline is allowed only in the multi-line forms.
        if (c == '\n' && !multi) return false;
        v.text += c;
        continue;
      }
      if (at_ >= s_.size()) return false;
      char e = s_[at_++];
      switch (e) {
        case 'n': v.text += '\n'; break;
        case 't': v.text += '\t'; break;
        case 'r': v.text += '\r'; break;
        case 'b': v.text += '\b'; break;
        case 'f': v.text += '\f'; break;
        case '"': v.text += '"'; break;
        case '\\': v.text += '\\'; break;
        case 'u':
        case 'U': {
          int n = e == 'u' ? 4 : 8;
          if (at_ + n > s_.size()) return false;
          uint32_t c32 = static_cast<uint32_t>(std::stoul(s_.substr(at_, n), nullptr, 16));
          at_ += n;
          append_utf8(v.text, c32);
          break;
        }
        case '\n':
          // A line-ending backslash joins the lines.
          while (at_ < s_.size() && isspace(static_cast<unsigned char>(s_[at_]))) at_++;
          break;
        // An unknown escape fails the read, so a regex's \d has to be written \\d between double
        // quotes.
        default:
          return false;
      }
    }
  }

  // Chooses the form by the first character and calls itself for the elements of arrays and
  // tables. `v` must be a fresh value, because items and text are added to what it holds.
  bool read_value(value& v) {
    skip_spaces();
    if (at_ >= s_.size()) return false;
    char c = s_[at_];
    if (c == '"' || c == '\'') return read_string(v);
    if (c == '[') {
      v.kind = value::array;
      at_++;
      for (;;) {
        skip_blank_lines();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == ']') {
          at_++;
          return true;
        }
        value item;
        if (!read_value(item)) return false;
        v.items.push_back(item);
        skip_blank_lines();
        // The comma is taken if present and the loop then looks for ']', so a trailing comma as in
        // [[0, 1], [2, 3],] is accepted.
        if (at_ < s_.size() && s_[at_] == ',') at_++;
      }
    }
    if (c == '{') {
      v.kind = value::table;
      at_++;
      for (;;) {
        // Only spaces and tabs are skipped between the fields, so an inline table's own separators
        // stay on one line, while arrays may run over several.
        skip_spaces();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == '}') {
          at_++;
          return true;
        }
        std::string key;
        while (at_ < s_.size() && s_[at_] != '=' && s_[at_] != ' ') key += s_[at_++];
        skip_spaces();
        if (at_ >= s_.size() || s_[at_] != '=') return false;
        at_++;
        value item;
        if (!read_value(item)) return false;
        v.fields[key] = item;
        skip_spaces();
        if (at_ < s_.size() && s_[at_] == ',') at_++;
      }
    }
    if (s_.compare(at_, 4, "true") == 0 || s_.compare(at_, 5, "false") == 0) {
      v.kind = value::boolean;
      // The first letter is enough here, since the condition above has matched one of the two
      // words.
      v.flag = s_[at_] == 't';
      at_ += v.flag ? 4 : 5;
      return true;
    }
    if (c == '-' || isdigit(static_cast<unsigned char>(c))) {
      v.kind = value::integer;
      size_t used = 0;
      // stoll stops at the first character that is not part of the number and reports the count in
      // `used`: for "12, 15]" it is 2. The 24 characters have room for any int64_t with its sign
      // and spare the copy of the remaining text.
      v.number = std::stoll(s_.substr(at_, 24), &used);
      at_ += used;
      return true;
    }
    return false;
  }
};

// Decodes UTF-8 into code points. `ok` becomes false at a byte that cannot lead a sequence or at a
// sequence cut off by the end; the result then holds only what came before.
std::u32string to_code_points(const std::string& s, bool& ok) {
  std::u32string out;
  ok = true;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ok = false;
      return out;
    }
    // Keeps the payload bits of the lead byte; each following byte adds six. For 0xC3 0xA9 that is
    // 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < n; k++) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += static_cast<char32_t>(c);
    i += n;
  }
  return out;
}

// The corpus's answer as text: "[s,e]" per match, groups joined by spaces
// ("-" for an unset group).
std::string expected_text(const value& matches, bool& ok) {
  // The layout must stay the same as in got_text(), since the two results are compared as strings.
  // Matches [[0, 1], [2, 3]] give "0-1; 2-3", and no matches give an empty string.
  std::string out;
  ok = true;
  auto pair = [&](const value& p) -> std::string {
    if (p.kind != value::array) {
      ok = false;
      return "";
    }
    // The corpus writes a group that took no part as an empty array.
    if (p.items.empty()) return "-";
    if (p.items.size() != 2) {
      ok = false;
      return "";
    }
    return std::to_string(p.items[0].number) + "-" + std::to_string(p.items[1].number);
  };
  for (const value& m : matches.items) {
    if (!out.empty()) out += "; ";
    const value* spans = &m;
    if (m.kind == value::table) {
      // A table carries either one "span" or a list of "spans"; without both the answer is
      // unreadable.
      auto it = m.fields.find("span");
      if (it == m.fields.end()) it = m.fields.find("spans");
      if (it == m.fields.end()) {
        ok = false;
        return out;
      }
      spans = &it->second;
    }
    // An array whose first item is an array lists the groups: [[0, 3], [0, 1]] becomes "0-3 0-1".
    // A flat [0, 3] is the whole match alone and goes to pair() directly.
    if (spans->kind == value::array && !spans->items.empty() &&
        spans->items[0].kind == value::array) {
      std::string groups;
      for (size_t g = 0; g < spans->items.size(); g++) {
        if (g) groups += ' ';
        groups += pair(spans->items[g]);
      }
      // Trailing unset groups are not reported.
      while (groups.size() >= 2 && groups.compare(groups.size() - 2, 2, " -") == 0)
        groups.resize(groups.size() - 2);
      out += groups;
    } else {
      out += pair(*spans);
    }
  }
  return out;
}

// Writes a run's result in the layout of expected_text(). A compile or match error becomes words
// that no expected text can equal, while a run without matches gives the empty string.
std::string got_text(const conformance::run_result& r, bool groups) {
  if (r.compile_error != 0) return "compile error " + std::to_string(r.compile_error);
  if (r.match_rc < -1 && r.matches.empty()) return "error " + std::to_string(r.match_rc);
  std::string out;
  for (const auto& m : r.matches) {
    if (!out.empty()) out += "; ";
    // Without `groups` only the whole match is shown. With them, unset groups at the end are
    // dropped as expected_text() drops them, but one between set groups stays as "-".
    size_t shown = groups ? m.size() : 1;
    while (shown > 1 && !m[shown - 1].set()) shown--;
    for (size_t g = 0; g < shown; g++) {
      if (g) out += ' ';
      out += m[g].set() ? std::to_string(m[g].start) + "-" + std::to_string(m[g].end) : "-";
    }
  }
  return out;
}

// Leaves `out` untouched when the key is missing or not a string, so callers can set a default
// beforehand.
bool text_of(const std::map<std::string, value>& t, const char* key, std::string& out) {
  auto it = t.find(key);
  if (it == t.end() || it->second.kind != value::string) return false;
  out = it->second.text;
  return true;
}

// The fallback covers a missing key and a value of another type alike.
bool flag_of(const std::map<std::string, value>& t, const char* key, bool fallback) {
  auto it = t.find(key);
  return it == t.end() || it->second.kind != value::boolean ? fallback : it->second.flag;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--jit") {
    // Shifting the arguments by one lets the rest of main find DIFFERENCES at argv[1] with or
    // without the option.
    conformance::set_jit_way(true);
    argv++;
    argc--;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: conformance_rust [--jit] DIFFERENCES FILE.toml...\n");
    return 2;
  }
  std::set<std::string> listed;
  {
    std::ifstream in(argv[1]);
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      // The test's id ends at the first tab and the reason follows. Without a tab, find gives npos
      // and the whole line is the id.
      listed.insert(line.substr(0, line.find('\t')));
    }
  }
  // A listed test that agrees counts in both `agree` and `failed`, so the results can add up to
  // more than `checked`.
  int checked = 0, agree = 0, known = 0, failed = 0;
  std::map<std::string, int> skipped;
  std::set<std::string> seen_listed;
  for (int f = 2; f < argc; f++) {
    std::ifstream in(argv[f]);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::map<std::string, value>> tests;
    std::string error;
    if (!toml_reader(text).tests(tests, error)) {
      std::printf("%s: %s\n", argv[f], error.c_str());
      // Unreadable TOML ends the whole run with status 2, apart from the 1 of failed tests.
      return 2;
    }
    std::string file = argv[f];
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept. The ids thus do not depend
    // on the directory the corpus is read from.
    file = file.substr(file.find_last_of('/') + 1);
    for (const auto& t : tests) {
      std::string name, pattern, haystack;
      text_of(t, "name", name);
      const std::string id = file + ":" + name;
      auto skip = [&](const char* why) { skipped[why]++; };
      auto rx = t.find("regex");
      if (rx == t.end() || rx->second.kind != value::string) {
        skip("regex sets");
        continue;
      }
      pattern = rx->second.text;
      std::string kind;
      if (text_of(t, "search-kind", kind) && kind != "leftmost") {
        skip("earliest or overlapping searches");
        continue;
      }
      // `kind` may still hold the search kind, but it is compared only after text_of() has
      // replaced it.
      if (text_of(t, "match-kind", kind) && kind != "leftmost-first") {
        skip("all or leftmost-longest matches");
        continue;
      }
      if (t.count("bounds")) {
        skip("bounds");
        continue;
      }
      if (flag_of(t, "unescape", false)) {
        skip("haystacks with escapes");
        continue;
      }
      if (t.count("line-terminator")) {
        skip("line terminators");
        continue;
      }
      if (!flag_of(t, "compiles", true)) {
        skip("tests of what does not compile");
        continue;
      }
      const bool utf8 = flag_of(t, "utf8", true);
      if (flag_of(t, "unicode", true) && !utf8) {
        skip("UTF-8 off with Unicode on");
        continue;
      }
      text_of(t, "haystack", haystack);
      bool ok_p = true, ok_s = true, ok_e = true;
      conformance::run_request rq;
      const bool unicode = flag_of(t, "unicode", true);
      // The haystack "é" becomes the single code point 0xE9 here, and the two units 0xC3 0xA9 with
      // Unicode off.
      if (unicode) {
        rq.pattern = to_code_points(pattern, ok_p);
        rq.subject = to_code_points(haystack, ok_s);
      } else {
        // Bytes: the UTF-8 text unit by unit, as the crate reads it there.
        for (unsigned char c : pattern) rq.pattern += static_cast<char32_t>(c);
        for (unsigned char c : haystack) rq.subject += static_cast<char32_t>(c);
      }
      auto mt = t.find("matches");
      // A test without "matches" expects none.
      std::string want = mt == t.end() ? "" : expected_text(mt->second, ok_e);
      if (!ok_p || !ok_s || !ok_e) {
        skip("text or answers this runner cannot read");
        continue;
      }
      rq.utf = unicode;
      if (unicode) rq.compile_options |= VORLO_UCP;
      if (flag_of(t, "case-insensitive", false)) rq.compile_options |= VORLO_CASELESS;
      if (flag_of(t, "anchored", false)) rq.match_options |= VORLO_ANCHORED;
      rq.global = true;
      auto lim = t.find("match-limit");
      rq.max_matches = lim != t.end() && lim->second.kind == value::integer
                           ? static_cast<size_t>(lim->second.number)
                           : 200;
      // Both runs use the same request, so the allowance alone separates them. It is set outside
      // the request and stays in force until the next call, hence the reset after the second run.
      vorlo::match::set_handover_allowance(UINT32_MAX);
      conformance::run_result plain = conformance::run_engine(rq, 8);
      vorlo::match::set_handover_allowance(0);
      conformance::run_result automaton = conformance::run_engine(rq, 8);
      vorlo::match::set_handover_allowance(UINT32_MAX);
      const bool groups = want.find(' ') != std::string::npos;
      // The two runs are compared with all their groups, even where the corpus gives only whole
      // matches.
      std::string got = got_text(plain, true);
      std::string got_automaton = got_text(automaton, true);
      checked++;
      // Checked before the corpus and the list, so being listed does not excuse a test whose two
      // runs disagree.
      if (got != got_automaton) {
        failed++;
        std::printf("%s /%s/: the automaton gives %s, the matcher %s\n", id.c_str(),
                    pattern.c_str(), got_automaton.c_str(), got.c_str());
        continue;
      }
      std::string compared = groups ? got : got_text(plain, false);
      if (compared == want) {
        agree++;
        // The stale entry must fail the run, or the list would go on covering a test that could
        // later break unnoticed.
        if (listed.count(id)) {
          failed++;
          std::printf("%s: listed as a difference but agrees now\n", id.c_str());
        }
        continue;
      }
      if (listed.count(id)) {
        known++;
        seen_listed.insert(id);
        continue;
      }
      failed++;
      std::printf("%s /%s/ on \"%s\": %s, corpus %s\n", id.c_str(), pattern.c_str(),
                  haystack.c_str(), compared.c_str(), want.c_str());
    }
  }
  // Skipped tests are not in the total; they follow below, counted by reason.
  std::printf("rust corpus: %d tests: %d agree, %d listed differences, %d fail\n", checked, agree,
              known, failed);
  for (const auto& [why, n] : skipped) std::printf("  skipped %d: %s\n", n, why.c_str());
  conformance::report_jit_refusals("rust corpus");
  return failed == 0 ? 0 : 1;
}
