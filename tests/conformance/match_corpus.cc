// Match run of Perl's regex test table (perl-re_tests.txt) through the
// library in all three widths: compile, match once from the start, evaluate
// the row's expression ($&, $1, $-[n], $+[n], $+{name}, @-, @+, pos, ...)
// the way Perl interpolates it after the match, and compare with the row's
// expected value.
//
// Usage: conformance_match CORPUS KNOWN-DIFFERENCES MATCH-KNOWN-DIFFERENCES
//                          OPEN-FAILURES [--update] [--verbose] [--automaton | --jit]
//
// Every row ends in one class: agrees; intended difference (its pattern is
// in KNOWN-DIFFERENCES, or the row is in MATCH-KNOWN-DIFFERENCES); open
// failure; or skipped with a counted reason (Perl code in the pattern or
// the expression, locale rules, another platform, ...). Rows where the file,
// written by a later Perl, disagrees with Perl 5.36 carry 5.36's answer in
// MATCH-KNOWN-DIFFERENCES, and that answer is the one compared.
//
// OPEN-FAILURES is a ratchet: the run fails when a row fails that is not
// listed, and when a listed row now passes, so the list only shrinks.
// --update rewrites the list from this run. Rows the matcher cannot run yet
// (it answers "unavailable") are skipped and counted, not listed.
//
// Perl's rules followed here: a bare pattern is read as m'...' (no
// interpolation) after ${name} variables and every "\n" are replaced; the
// subject, expression and expected value are double-quoted strings. Perl's
// "/d" rules become byte mode; a subject or pattern that needs Unicode rules
// (a character above 255, \p, \N{U+..}, /u) runs in UTF mode with Unicode
// properties, or without them under /a.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine_run.h"
#include "match/search_handover.h"

namespace {

using conformance::run_engine;
using conformance::run_request;
using conformance::run_result;
using conformance::to_utf8;

// Starts with one empty field, so a line with n tabs always gives n + 1 fields and empty ones keep
// their place; callers index the fields by position.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back().push_back(c);
  }
  return out;
}

// Each byte becomes the code point of the same value. The loop variable is unsigned so that bytes
// from 0x80 up do not turn into huge code points by sign extension.
std::u32string latin1(const std::string& s) {
  std::u32string out;
  for (unsigned char c : s) out.push_back(c);
  return out;
}

// The variables the corpus's own driver defines for rows to use.
bool corpus_variable(const std::string& name, std::u32string* value) {
  if (name == "nulnul")
    *value = U"\0\0";
  else if (name == "ffff")
    *value = U"\xff\xff";
  else if (name == "bang")
    *value = U"\\041";
  else
    return false;
  // Assigning a literal that begins with NUL leaves an empty string, so the resize is what gives
  // "nulnul" its two NULs. The other two values already have the length given here.
  value->resize(name == "bang" ? 4 : 2);
  return true;
}

// Matched state that a double-quoted expression can read.
struct match_view {
  const std::u32string* subject = nullptr;
  std::vector<conformance::span> groups;  // in characters
  std::vector<std::pair<std::u32string, uint32_t>> names;
  uint32_t capture_count = 0;
};

// A group that is unset, or has a number the match does not know, adds nothing, just as an
// undefined variable interpolates as empty text in Perl.
void append_group(const match_view& m, size_t g, std::u32string* out) {
  if (g < m.groups.size() && m.groups[g].set())
    *out += m.subject->substr(m.groups[g].start, m.groups[g].end - m.groups[g].start);
}

void append_number(size_t v, std::u32string* out) {
  for (char c : std::to_string(v)) out->push_back(static_cast<unsigned char>(c));
}

// Highest group number that is set, as Perl's $#- and $+ use it.
size_t last_set_group(const match_view& m) {
  // Walks down from the last group and stops before group 0. With groups 0 and 1 set and 2 unset
  // it tests 2, then 1, and returns 1; an empty vector ends the loop at once.
  for (size_t g = m.groups.size(); g-- > 1;)
    if (m.groups[g].set()) return g;
  return 0;
}

// Interpolates a Perl double-quoted string. With no match view, only the
// corpus's own variables may appear. Returns false (with *why) when the text
// needs Perl itself (code, other variables, case-changing escapes).
bool interpolate(const std::string& text, const match_view* m, std::u32string* out,
                 bool* unicode_string, std::string* why) {
  out->clear();
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  // The loop header does not advance i, so every branch that goes round again must move it past
  // what it consumed.
  for (size_t i = 0; i < text.size();) {
    unsigned char c = text[i];
    // A backslash that ends the text fails this test and is copied literally further down.
    if (c == '\\' && i + 1 < text.size()) {
      char e = text[i + 1];
      i += 2;
      switch (e) {
        case 'n':
          out->push_back('\n');
          break;
        case 't':
          out->push_back('\t');
          break;
        case 'r':
          out->push_back('\r');
          break;
        case 'f':
          out->push_back('\f');
          break;
        case 'a':
          out->push_back('\a');
          break;
        case 'e':
          out->push_back(0x1b);
          break;
        case 'b':
          out->push_back('\b');
          break;
        case 'x': {
          uint32_t v = 0;
          if (i < text.size() && text[i] == '{') {
            size_t close = text.find('}', i);
            if (close == std::string::npos) {
              *why = "malformed \\x{";
              return false;
            }
            for (size_t k = i + 1; k < close; k++)
              if (hex(text[k])) v = v * 16 + std::stoul(std::string(1, text[k]), nullptr, 16);
            i = close + 1;
          } else {
            // Without braces at most two hex digits belong to the escape, so "\x41B" is the
            // character 0x41 followed by a plain B.
            for (int k = 0; k < 2 && i < text.size() && hex(text[i]); k++, i++)
              v = v * 16 + std::stoul(std::string(1, text[i]), nullptr, 16);
          }
          out->push_back(v);
          break;
        }
        case 'o': {
          size_t close = text.find('}', i);
          if (i >= text.size() || text[i] != '{' || close == std::string::npos) {
            *why = "malformed \\o{";
            return false;
          }
          uint32_t v = 0;
          // Octal digits accumulate from the left: \o{101} goes 1, 8, 65 and yields "A".
          for (size_t k = i + 1; k < close; k++) v = v * 8 + (text[k] - '0');
          out->push_back(v);
          i = close + 1;
          break;
        }
        case 'c':
          if (i >= text.size()) {
            *why = "malformed \\c";
            return false;
          }
          // A control character is the upper-case letter with bit 0x40 flipped: \ca becomes 0x41 ^
          // 0x40 = 1, and \c? becomes 0x3f ^ 0x40 = 0x7f.
          out->push_back(std::toupper(static_cast<unsigned char>(text[i])) ^ 0x40);
          i++;
          break;
        case 'N': {
          if (text.compare(i, 3, "{U+") != 0) {
            *why = "\\N{NAME} in a string";
            return false;
          }
          size_t close = text.find('}', i);
          if (close == std::string::npos) {
            *why = "malformed \\N{";
            return false;
          }
          out->push_back(std::stoul(text.substr(i + 3, close - i - 3), nullptr, 16));
          // Perl's \N{U+..} makes the string a Unicode string.
          *unicode_string = true;
          i = close + 1;
          break;
        }
        // These change the text that follows them up to a later point in the string, which this
        // one-pass reading does not model, so the row is given up instead of compared wrongly.
        case 'l':
        case 'u':
        case 'L':
        case 'U':
        case 'Q':
        case 'E':
        case 'F':
          *why = "case-changing escape in a string";
          return false;
        default:
          // Up to three octal digits in all, the first already in e: "\101" is 65, while in
          // "\1012" the 2 stays a separate character.
          if (e >= '0' && e <= '7') {
            uint32_t v = e - '0';
            for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; k++, i++)
              v = v * 8 + (text[i] - '0');
            out->push_back(v);
          } else {
            // Any other escaped character stands for itself. This is also how "\$", "\@" and "\\"
            // get into the text without starting a variable or an escape.
            out->push_back(static_cast<unsigned char>(e));
          }
      }
      continue;
    }
    if (c == '@') {
      if (i + 1 < text.size() && (text[i + 1] == '-' || text[i + 1] == '+') && m) {
        // "@-" / "@+": the array joined with spaces; @- runs to the last set
        // group, @+ to the last group of the pattern; unset entries are empty.
        bool starts = text[i + 1] == '-';
        // For (a)|(b) matched on "a", "@-" stops at group 1 and gives "0 0", while "@+" goes on to
        // group 2 and gives "1 1 " with an empty last entry after the space.
        size_t last = starts ? last_set_group(*m) : m->capture_count;
        for (size_t g = 0; g <= last; g++) {
          if (g) out->push_back(' ');
          if (g < m->groups.size() && m->groups[g].set())
            append_number(starts ? m->groups[g].start : m->groups[g].end, out);
        }
        i += 2;
        continue;
      }
      // An "@" before a name, a brace, "$" or ":" would be an array in Perl. Before anything else
      // it is literal text, and so are "@-" and "@+" when there is no match view.
      if (i + 1 < text.size() &&
          (std::isalnum(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '_' ||
           text[i + 1] == '{' || text[i + 1] == '$' || text[i + 1] == ':')) {
        *why = "array interpolation";
        return false;
      }
      out->push_back('@');
      i++;
      continue;
    }
    if (c != '$' || i + 1 >= text.size()) {
      out->push_back(c);
      i++;
      continue;
    }
    char n = text[i + 1];
    if (n == '{' || std::isalpha(static_cast<unsigned char>(n)) || n == '_') {
      size_t begin = n == '{' ? i + 2 : i + 1;
      size_t end = begin;
      while (end < text.size() &&
             (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
        end++;
      std::string name = text.substr(begin, end - begin);
      if (n == '{') {
        // Only a plain name or number may stand between the braces; any other character there
        // means an expression that Perl would have to evaluate.
        if (end >= text.size() || text[end] != '}') {
          *why = "code in a string";
          return false;
        }
        end++;
      }
      std::u32string value;
      // A name that begins with a digit can only come from the braced form, since the bare form
      // was let in by a letter or underscore. "${1}" therefore reads a group and needs a match
      // view.
      if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) {
        if (!m || name.empty()) {
          *why = "code in a string";
          return false;
        }
        append_group(*m, std::stoul(name), out);
        i = end;
        continue;
      }
      if (!corpus_variable(name, &value)) {
        *why = "Perl variable $" + name;
        return false;
      }
      *out += value;
      i = end;
      continue;
    }
    // Subjects and expected values are read without a match view, so from here on their "$" is
    // literal; the forms below all read match state.
    if (!m) {
      out->push_back('$');
      i++;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(n))) {
      size_t end = i + 1;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) end++;
      // In Perl "$1[" or "$1{" would start a subscript on an array or hash, so reading it as group
      // 1 plus literal text would give a wrong value.
      if (end < text.size() && (text[end] == '[' || text[end] == '{')) {
        *why = "element of an array in a string";
        return false;
      }
      append_group(*m, std::stoul(text.substr(i + 1, end - i - 1)), out);
      i = end;
      continue;
    }
    if (n == '&') {
      append_group(*m, 0, out);
      i += 2;
      continue;
    }
    if (n == '`' || n == '\'') {
      if (m->groups[0].set())
        *out += n == '`' ? m->subject->substr(0, m->groups[0].start)
                         : m->subject->substr(m->groups[0].end);
      i += 2;
      continue;
    }
    if ((n == '-' || n == '+') && i + 2 < text.size() && text[i + 2] == '[') {
      size_t close = text.find(']', i + 3);
      if (close == std::string::npos) {
        *why = "malformed subscript";
        return false;
      }
      std::string index = text.substr(i + 3, close - i - 3);
      // Only a plain decimal index is handled. Something like "$-[$n]" would have to be evaluated
      // first, so the row is refused.
      if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) {
        *why = "computed subscript";
        return false;
      }
      size_t g = std::stoul(index);
      if (g < m->groups.size() && m->groups[g].set())
        append_number(n == '-' ? m->groups[g].start : m->groups[g].end, out);
      i = close + 1;
      continue;
    }
    if (n == '+' && i + 2 < text.size() && text[i + 2] == '{') {
      size_t close = text.find('}', i + 3);
      if (close == std::string::npos) {
        *why = "malformed subscript";
        return false;
      }
      std::u32string name = latin1(text.substr(i + 3, close - i - 3));
      // $+{name}: the leftmost set group of that name.
      for (const auto& [entry_name, number] : m->names)
        if (entry_name == name && number < m->groups.size() && m->groups[number].set()) {
          append_group(*m, number, out);
          break;
        }
      i = close + 1;
      continue;
    }
    // Must stay below the "$+[" and "$+{" cases: tested earlier, it would take "$+{a}" as "$+"
    // followed by the literal text "{a}".
    if (n == '+') {
      append_group(*m, last_set_group(*m), out);
      i += 2;
      continue;
    }
    if (n == '^' || n == ':' || n == '~' || n == '#' || n == '$') {
      *why = "Perl variable in the expression";
      return false;
    }
    // A "$" before any other character is literal, and that character is read on its own in the
    // next round.
    out->push_back('$');
    i++;
  }
  return true;
}

// Rows are short; a row that needs more steps than this is backtracking
// without end (Perl's start-up checks refuse such rows before matching), and
// the library's default limit would make each one cost a second.
constexpr uint32_t corpus_match_limit = 200000;

struct parsed_pattern {
  std::string text;
  std::string flags;
};

// Splits a quoted field at its last delimiter, so the same character may occur inside the pattern:
// 'a'b'i gives the text a'b and the flag i. A field without a leading delimiter, or with just that
// one, is taken whole and has no flags.
parsed_pattern split_pattern(const std::string& field) {
  parsed_pattern p{field, ""};
  if (!field.empty() && (field[0] == '\'' || field[0] == '/')) {
    size_t end = field.rfind(field[0]);
    if (end > 0) {
      p.text = field.substr(1, end - 1);
      p.flags = field.substr(end + 1);
    }
  }
  return p;
}

// Identifies a row in the lists and in the results. Rows that share all three fields share one
// entry, and the ordering also fixes the order in which the open failures are written.
struct row_key {
  std::string pattern, subject, expr;
  bool operator<(const row_key& o) const {
    return std::tie(pattern, subject, expr) < std::tie(o.pattern, o.subject, o.expr);
  }
};

// Writes the key in the form the list files use. The parts come from split_tabs, so they hold no
// tabs themselves and split back into the same three fields.
std::string key_text(const row_key& k) {
  return k.pattern + "\t" + k.subject + "\t" + k.expr;
}

// A row of the table, made ready for the engine.
struct prepared_row {
  std::u32string pattern;
  std::u32string subject;
  uint32_t options = 0;
  bool utf = false;
};

bool contains(const std::string& s, const char* what) {
  return s.find(what) != std::string::npos;
}

// Decides whether Perl applies Unicode rules to this row: a character above
// 255 in the subject, a Unicode string, or a pattern item that asks for them.
bool pattern_wants_unicode(const std::string& p) {
  if (contains(p, "\\p") || contains(p, "\\P") || contains(p, "\\N{") || contains(p, "(?u"))
    return true;
  for (size_t i = p.find("\\x{"); i != std::string::npos; i = p.find("\\x{", i + 1)) {
    size_t close = p.find('}', i);
    if (close == std::string::npos) break;
    std::string digits;
    for (size_t k = i + 3; k < close; k++)
      if (std::isxdigit(static_cast<unsigned char>(p[k]))) digits.push_back(p[k]);
    // \x{e9} stays below the limit and \x{100} passes it. More than six digits count as wide
    // without being converted, which keeps stoul from throwing on a very long run.
    if (!digits.empty() && (digits.size() > 6 || std::stoul(digits, nullptr, 16) > 0xff))
      return true;
  }
  return false;
}

// The characters a pattern names: its literal characters and the values of
// its \x, \o and \N{U+..} escapes (a rough reading, enough to spot
// characters with multi-character case folds).
std::u32string pattern_characters(const std::string& p) {
  std::u32string out;
  for (size_t i = 0; i < p.size(); i++) {
    unsigned char c = p[i];
    if (c != '\\' || i + 1 >= p.size()) {
      out.push_back(c);
      continue;
    }
    size_t begin = std::string::npos, end = 0;
    int base = 16;
    if (p[i + 1] == 'x' && i + 2 < p.size() && p[i + 2] == '{') {
      begin = i + 3;
    } else if (p[i + 1] == 'o' && i + 2 < p.size() && p[i + 2] == '{') {
      begin = i + 3;
      base = 8;
    } else if (p.compare(i + 1, 4, "N{U+") == 0) {
      begin = i + 5;
    } else if (p[i + 1] == 'x') {
      size_t k = i + 2;
      while (k < p.size() && k < i + 4 && std::isxdigit(static_cast<unsigned char>(p[k]))) k++;
      if (k > i + 2) out.push_back(std::stoul(p.substr(i + 2, k - i - 2), nullptr, 16));
      // Puts i on the last character consumed, because the loop's own increment then moves to the
      // next one. A \x without digits adds no character.
      i = k - 1;
      continue;
    }
    if (begin == std::string::npos) {
      // Other escapes are passed over whole, so the "s" of \s is not mistaken for a literal s.
      i++;
      continue;
    }
    end = p.find('}', begin);
    if (end == std::string::npos) break;
    std::string digits;
    for (size_t k = begin; k < end; k++)
      if (std::isxdigit(static_cast<unsigned char>(p[k]))) digits.push_back(p[k]);
    // Eight digits at most keep the value within 32 bits, so stoul cannot overflow; longer runs
    // are left out.
    if (!digits.empty() && digits.size() <= 8) out.push_back(std::stoul(digits, nullptr, base));
    i = end;
  }
  return out;
}

// True when an inline option group of the pattern turns on the option
// letter (as in "(?i)" or "(?xi:"); letters after "-" turn options off.
bool inline_option(const std::string& p, char letter, int times = 1) {
  // Letters are counted within one group and never added up across groups: with times = 2, "(?aa)"
  // qualifies but "(?a)(?a)" does not. The scan of a group ends at its first non-letter, which is
  // how the letters after "-" drop out.
  for (size_t i = p.find("(?"); i != std::string::npos; i = p.find("(?", i + 1)) {
    int seen = 0;
    for (size_t k = i + 2; k < p.size() && std::isalpha(static_cast<unsigned char>(p[k])); k++)
      if (p[k] == letter) seen++;
    if (seen >= times) return true;
  }
  return false;
}

// The lists read at start-up. compile_known is looked up by the raw pattern field, delimiters and
// flags included, so it covers each row with that pattern; the other two name single rows.
struct corpus_files {
  std::map<std::string, std::string> compile_known;                    // pattern field -> reason
  std::map<row_key, std::pair<std::string, std::string>> match_known;  // -> (answer, reason)
  std::map<row_key, std::string> open_failures;                        // -> widths
};

// Fails only when the file cannot be opened; an empty file succeeds and adds no lines.
bool read_lines(const char* path, std::vector<std::string>* lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) lines->push_back(line);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  bool update = false, verbose = false;
  std::vector<std::string> paths;
  for (const auto& a : args) {
    if (a == "--update")
      update = true;
    else if (a == "--verbose")
      verbose = true;
    else if (a == "--automaton")
      vorlo::match::set_handover_allowance(0);  // every search it can answer goes through it
    else if (a == "--jit")
      conformance::set_jit_way(true);  // every pattern's matches through its generated code
    else
      paths.push_back(a);
  }
  if (paths.size() != 4) {
    std::cerr << "usage: conformance_match CORPUS KNOWN-DIFFERENCES MATCH-KNOWN-DIFFERENCES "
                 "OPEN-FAILURES [--update] [--verbose] [--automaton | --jit]\n";
    return 2;
  }
  std::vector<std::string> corpus, known_lines, match_known_lines, open_lines;
  if (!read_lines(paths[0].c_str(), &corpus) || !read_lines(paths[1].c_str(), &known_lines) ||
      !read_lines(paths[2].c_str(), &match_known_lines)) {
    std::cerr << "cannot read the corpus or a list of differences\n";
    return 2;
  }
  read_lines(paths[3].c_str(), &open_lines);
  corpus_files files;
  for (const auto& line : known_lines) {
    if (line.empty() || line[0] == '#') continue;
    size_t tab = line.find('\t');
    if (tab != std::string::npos) files.compile_known[line.substr(0, tab)] = line.substr(tab + 1);
  }
  for (const auto& line : match_known_lines) {
    if (line.empty() || line[0] == '#') continue;
    auto f = split_tabs(line);
    if (f.size() != 5) {
      std::cerr << "match known differences: want 5 fields: " << line << "\n";
      return 2;
    }
    files.match_known[{f[0], f[1], f[2]}] = {f[3], f[4]};
  }
  for (const auto& line : open_lines) {
    if (line.empty() || line[0] == '#') continue;
    auto f = split_tabs(line);
    if (f.size() < 4) {
      std::cerr << "open failures: want at least 4 fields: " << line << "\n";
      return 2;
    }
    files.open_failures[{f[0], f[1], f[2]}] = f[3];
  }

  std::map<std::string, int> skipped;
  std::map<row_key, std::pair<std::string, std::string>> failing;  // -> (widths, reason)
  std::set<row_key> seen_match_known;
  int rows = 0, agree = 0, intended = 0, drift = 0, unavailable = 0;
  bool in_table = false;
  for (size_t line_no = 1; line_no <= corpus.size(); line_no++) {
    const std::string& line = corpus[line_no - 1];
    if (!in_table) {
      in_table = line == "__END__";
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    auto f = split_tabs(line);
    if (f.size() < 3) continue;
    f.resize(std::max<size_t>(f.size(), 5));
    rows++;
    row_key key{f[0], f[1], f[3]};
    std::string result = f[2];
    auto skip = [&](const std::string& why) { skipped[why]++; };
    if (contains(result, "s")) {
      skip("only under regex-sets rules");
      continue;
    }
    if (contains(result, "e")) {
      skip("another platform's character set");
      continue;
    }
    parsed_pattern pp = split_pattern(f[0]);
    if (contains(pp.text, "(?{") || contains(pp.text, "(??{") || contains(pp.text, "(*{")) {
      skip("Perl code in the pattern");
      continue;
    }
    // The expected answer: the file's, or Perl 5.36's where they part.
    std::string expect_kind = result.find('c') != std::string::npos   ? "c"
                              : result.find('n') != std::string::npos ? "n"
                                                                      : "y";
    std::string expect_text = f[4];
    auto mk = files.match_known.find(key);
    bool is_drift = false;
    if (mk != files.match_known.end()) {
      seen_match_known.insert(key);
      const std::string& answer = mk->second.first;
      if (answer == "skip") {
        skip("Perl 5.36 gives no answer (" + mk->second.second + ")");
        continue;
      }
      if (answer.rfind("intended", 0) == 0) {
        intended++;
        continue;
      }
      expect_kind = answer.substr(0, 1);
      expect_text = answer.size() > 2 ? answer.substr(2) : "";
      is_drift = true;
    }
    // Pattern text: ${var} replaced, every \n made a newline, as Perl's driver does.
    std::string pattern_text;
    bool bad = false;
    for (size_t i = 0; i < pp.text.size();) {
      if (pp.text.compare(i, 2, "${") == 0) {
        size_t close = pp.text.find('}', i);
        std::u32string v;
        if (close == std::string::npos ||
            !corpus_variable(pp.text.substr(i + 2, close - i - 2), &v)) {
          bad = true;
          break;
        }
        pattern_text += to_utf8(v);
        i = close + 1;
      } else if (pp.text.compare(i, 2, "\\n") == 0) {
        pattern_text.push_back('\n');
        i += 2;
      } else {
        pattern_text.push_back(pp.text[i++]);
      }
    }
    if (bad) {
      skip("Perl variable in the pattern");
      continue;
    }
    uint32_t options = 0;
    bool want_unicode = pattern_wants_unicode(pattern_text), ascii_rules = false;
    std::string why;
    for (size_t i = 0; i < pp.flags.size() && why.empty(); i++) {
      switch (pp.flags[i]) {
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
        case 'u':
          want_unicode = true;
          break;
        case 'a':
          if (ascii_rules) why = "/aa rules";
          ascii_rules = true;
          break;
        case 'l':
          why = "locale rules (/l)";
          break;
        case 'd':
        case 'p':
        case 'o':
        case 'g':
        case 'c':
          break;
        default:
          why = std::string("flag ") + pp.flags[i];
      }
    }
    if (!why.empty()) {
      skip(why);
      continue;
    }
    if (contains(pattern_text, "\\b{") || contains(pattern_text, "\\B{")) {
      skip("Unicode boundary types (\\b{..})");
      continue;
    }
    if (inline_option(pattern_text, 'a', 2)) {
      skip("/aa rules");
      continue;
    }
    bool unicode_string = false;
    std::u32string subject;
    if (!interpolate(f[1], nullptr, &subject, &unicode_string, &why)) {
      skip("subject: " + why);
      continue;
    }
    std::u32string expected;
    bool ignored = false;
    if (expect_kind == "y" && !interpolate(expect_text, nullptr, &expected, &ignored, &why)) {
      skip("expected value: " + why);
      continue;
    }
    for (char32_t c : subject)
      if (c > 0xff) unicode_string = true;
    if ((options & VORLO_CASELESS) || inline_option(pattern_text, 'i')) {
      bool multi = false;
      for (char32_t c : subject + pattern_characters(pattern_text))
        multi = multi || conformance::has_full_case_fold(c);
      if (multi) {
        skip("caseless with a multi-character fold");
        continue;
      }
    }
    prepared_row row;
    row.utf = want_unicode || unicode_string;
    row.pattern = latin1(pattern_text);
    row.subject = subject;
    row.options = options | (row.utf && !ascii_rules ? VORLO_UCP : 0);
    bool expr_is_pos = f[3] == "pos";
    if (expect_kind == "y" && !expr_is_pos) {
      // A dry run finds expressions that need Perl before any matching.
      match_view probe;
      probe.subject = &subject;
      std::u32string ignored_out;
      if (!interpolate(f[3], &probe, &ignored_out, &ignored, &why)) {
        skip("expression: " + why);
        continue;
      }
    }
    std::vector<uint32_t> units;
    if (!conformance::encode_units(row.subject, 32, row.utf, &units)) {
      skip("subject holds a surrogate or a value above 0x10ffff");
      continue;
    }

    std::string failed_widths, failure;
    bool any_unavailable = false;
    for (int width : {8, 16, 32}) {
      run_request rq;
      rq.pattern = row.pattern;
      rq.subject = row.subject;
      rq.compile_options = row.options;
      rq.utf = row.utf;
      rq.match_limit = corpus_match_limit;
      run_result r = run_engine(rq, width);
      std::string got;
      bool ok;
      if (r.compile_error) {
        ok = expect_kind == "c";
        got = "compile error " + std::to_string(r.compile_error) + " at " +
              std::to_string(r.error_offset);
      } else if (expect_kind == "c") {
        ok = false;
        got = "compiles";
      } else if (r.match_rc == VORLO_ERROR_UNAVAILABLE) {
        any_unavailable = true;
        continue;
      } else if (r.match_rc == VORLO_ERROR_NOMATCH) {
        ok = expect_kind == "n";
        got = "no match";
      } else if (r.match_rc < 0) {
        ok = false;
        got = "match error " + std::to_string(r.match_rc);
      } else if (expect_kind == "n") {
        ok = false;
        got = "matched";
      } else {
        match_view m;
        m.subject = &row.subject;
        m.capture_count = r.capture_count;
        m.names = r.names;
        for (const auto& s : r.matches[0]) {
          conformance::span c;
          if (s.set())
            c = {conformance::unit_to_char(r.units, width, row.utf, s.start),
                 conformance::unit_to_char(r.units, width, row.utf, s.end)};
          m.groups.push_back(c);
        }
        std::u32string value;
        if (expr_is_pos) {
          append_number(m.groups[0].end, &value);
        } else {
          interpolate(f[3], &m, &value, &ignored, &why);
        }
        ok = value == expected;
        got = "got \"" + to_utf8(value) + "\", want \"" + to_utf8(expected) + "\"";
      }
      if (!ok) {
        failed_widths += (failed_widths.empty() ? "" : ",") + std::to_string(width);
        if (failure.empty()) failure = got;
      }
    }
    if (!failed_widths.empty()) {
      auto ck = files.compile_known.find(f[0]);
      if (ck != files.compile_known.end()) {
        intended++;
        continue;
      }
      failing[key] = {failed_widths, failure};
      if (verbose)
        std::cout << "line " << line_no << ": " << key_text(key) << "  [" << failed_widths << "] "
                  << failure << "\n";
      continue;
    }
    if (any_unavailable) {
      unavailable++;
      continue;
    }
    agree++;
    if (is_drift) drift++;
  }

  int problems = 0;
  for (const auto& [key, entry] : files.match_known)
    if (!seen_match_known.count(key)) {
      std::cout << "match known difference not in the corpus: " << key_text(key) << "\n";
      problems++;
    }
  if (update) {
    std::ofstream out(paths[3], std::ios::binary);
    out << "# Rows of perl-re_tests.txt that fail today, one per line: pattern, subject,\n"
           "# expression (the row's first, second and fourth fields), the widths that\n"
           "# fail, and what happened. Read by match_corpus.cc: a failing row not listed\n"
           "# here, or a listed row that passes, fails the run. Rewrite with --update.\n";
    for (const auto& [key, entry] : failing)
      out << key_text(key) << "\t" << entry.first << "\t" << entry.second << "\n";
  } else {
    for (const auto& [key, entry] : failing) {
      auto it = files.open_failures.find(key);
      if (it == files.open_failures.end() || it->second != entry.first) {
        std::cout << "new failure: " << key_text(key) << "  [" << entry.first << "] "
                  << entry.second << "\n";
        problems++;
      }
    }
    for (const auto& [key, widths] : files.open_failures)
      if (!failing.count(key)) {
        std::cout << "listed open failure now passes (remove it): " << key_text(key) << "\n";
        problems++;
      }
  }
  int skipped_total = 0;
  for (const auto& [why, count] : skipped) skipped_total += count;
  std::cout << "perl-re_tests: " << rows << " rows: " << agree << " agree (" << drift
            << " with Perl 5.36's answer where the file's Perl differs), " << intended
            << " intended differences, " << failing.size() << " open failures, " << unavailable
            << " not run (matcher unavailable), " << skipped_total << " skipped\n";
  for (const auto& [why, count] : skipped)
    std::cout << "  skipped " << count << ": " << why << "\n";
  std::cout.flush();
  conformance::report_jit_refusals("perl-re_tests");
  std::fflush(stdout);
  if (problems)
    std::cout << problems
              << " unexpected results; if the change is intended, rerun with --update and review "
                 "the list's diff\n";
  return problems == 0 ? 0 : 1;
}
