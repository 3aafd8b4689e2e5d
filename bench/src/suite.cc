/*
 * Turns the tab-separated suite text into bench_case records, checking each row as it is read, and
 * answers whether a case leaves out a given engine. parse_suite splits the text into lines, cuts
 * eight fields off the front of each and passes model, line range and count to helpers that return
 * false on bad input; its local fail then adds the line number. Parsing stops at the first bad
 * row, and cases added before it stay in the caller's vector.
 */
#include "suite.h"

#include <charconv>

namespace bench {

namespace {

// Empty parts are kept: "a,,b" gives three parts and an empty input gives one. The parts are views
// into s, so its text must outlive them.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  for (;;) {
    size_t at = s.find(sep, from);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(from));
      return parts;
    }
    parts.push_back(s.substr(from, at - from));
    from = at + 1;
  }
}

// The whole field has to be digits: from_chars stops at the x of "1x", so end falls short and the
// field is refused. A value too large for 64 bits fails through ec.
bool parse_number(std::string_view s, uint64_t& value) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size();
}

bool parse_model(std::string_view s, model& m) {
  static constexpr struct {
    std::string_view name;
    model value;
  } models[] = {{"count", model::count},
                {"count-spans", model::count_spans},
                {"count-captures", model::count_captures},
                {"grep", model::grep},
                {"grep-captures", model::grep_captures}};
  for (const auto& entry : models) {
    if (entry.name == s) {
      m = entry.value;
      return true;
    }
  }
  return false;
}

// "A:B", ":B", "A:" or "-".
bool parse_lines(std::string_view s, bench_case& c) {
  if (s == "-") return true;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t value = 0;
  std::string_view begin = s.substr(0, colon), end = s.substr(colon + 1);
  if (!begin.empty()) {
    if (!parse_number(begin, value)) return false;
    c.line_begin = value;
  }
  if (!end.empty()) {
    if (!parse_number(end, value)) return false;
    c.line_end = value;
  }
  // A side left out keeps its default of 0 or npos, so this one test covers all forms: "9:2"
  // fails, while "3:3" passes as an empty range.
  return c.line_begin <= c.line_end;
}

}  // namespace

bool parse_suite(std::string_view text, std::vector<bench_case>& cases, std::string& error) {
  size_t line_number = 0;
  for (std::string_view line : split(text, '\n')) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    auto fail = [&](const std::string& what) {
      error = "suite line " + std::to_string(line_number) + ": " + what;
      return false;
    };
    // The pattern is the last field and may itself hold tabs.
    std::vector<std::string_view> fields;
    std::string_view rest = line;
    // Eight tabs are consumed here; whatever is left becomes the pattern untouched.
    for (int i = 0; i < 8; ++i) {
      size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return fail("expected 9 tab-separated fields");
      fields.push_back(rest.substr(0, tab));
      rest.remove_prefix(tab + 1);
    }
    bench_case c;
    c.name = fields[0];
    c.model_name = fields[1];
    if (c.name.empty()) return fail("empty name");
    if (!parse_model(fields[1], c.kind)) return fail("unknown model '" + c.model_name + "'");
    if (fields[2] != "-") {
      for (char f : fields[2]) {
        if (f == 'i')
          c.caseless = true;
        else if (f == 'u')
          c.unicode = true;
        else
          return fail(std::string("unknown flag '") + f + "'");
      }
    }
    c.haystack = fields[3];
    // Any ".." is refused, even inside a file name such as "a..b".
    if (c.haystack.empty() || c.haystack.front() == '/' ||
        c.haystack.find("..") != std::string::npos)
      return fail("haystack must be a path inside the haystack folder");
    if (!parse_lines(fields[4], c)) return fail("bad line range '" + std::string(fields[4]) + "'");
    if (fields[5] != "-") {
      if (!parse_number(fields[5], c.count)) return fail("bad count");
      c.has_count = true;
    }
    if (fields[7] != "-")
      for (std::string_view engine : split(fields[7], ',')) c.skip.emplace_back(engine);
    c.pattern = rest;
    // Cases already in the vector when parse_suite is called count as duplicates too.
    for (const bench_case& other : cases)
      if (other.name == c.name) return fail("duplicate name '" + c.name + "'");
    cases.push_back(std::move(c));
  }
  return true;
}

bool skips(const bench_case& c, std::string_view engine) {
  for (const std::string& s : c.skip)
    if (s == engine) return true;
  return false;
}

}  // namespace bench
