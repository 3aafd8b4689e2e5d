// Self-check of the matcher's optimisations, without Perl: generated
// patterns (the differential tester's grammar) and subjects are matched
// with Perl's //g rules in every width, once as compiled and once with each
// of no_start_optimize, no_auto_possess and no_dotstar_anchor. All runs of a
// case must give the same matches, spans, mark and end result; the widths
// must agree in characters. A subject cut inside or at the end of the first
// match must give a partial match with partial_hard, or at the end that
// same match.
//
// A disagreement is shrunk (the grammar's steps, then the subject one
// character at a time) and printed as a vorlotest stanza; the exit status
// is then 1.
//
// Usage: opt_selfcheck [--seed S] [--cases N] [--tier 0|1|2] [--verbose]
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "diff_grammar.h"
#include "engine_run.h"
#include "vorlo.h"

using namespace conformance;

namespace {

// Enough for every sound case; a case past it backtracks explosively and
// gets no verdict.
constexpr uint32_t case_match_limit = 200000;

struct check_case {
  node root;  // empty alt for a case read back from text
  std::u32string pattern;
  std::u32string subject;
  uint32_t options = 0;  // compile options, VORLO_UTF included
  text_mode mode = text_mode::byte;
  size_t offset = 0;      // where matching starts, in characters
  std::u32string prefix;  // start-of-pattern settings in front of the tree
};

bool utf(const check_case& c) {
  return c.mode != text_mode::byte;
}

bool contains(const std::u32string& text, const char32_t* what) {
  return text.find(what) != std::u32string::npos;
}

// (*COMMIT) and (*SKIP) act on the search over start positions, which the
// start optimisations choose (and choose differently in each width), so
// their answer may differ there.
bool start_dependent(const check_case& c) {
  return contains(c.pattern, U"COMMIT") || contains(c.pattern, U"SKIP");
}

// What one run gives, with spans in characters so that widths compare.
struct result {
  bool ran = false;  // compiled and answered without a limit or an error
  int rc = 0;        // the last match call's result: a match count or "no match"
  std::vector<match_spans> matches;
  std::optional<std::u32string> mark;
  bool operator==(const result&) const = default;
};

result run(const check_case& c, int width, uint32_t extra_compile, uint32_t match_options,
           bool global, const std::u32string& subject) {
  run_request rq;
  rq.pattern = c.pattern;
  rq.subject = subject;
  rq.compile_options = (c.options & ~VORLO_UTF) | extra_compile;
  rq.utf = utf(c);
  rq.global = global;
  rq.match_limit = case_match_limit;
  rq.match_options = match_options;
  std::vector<uint32_t> before;
  encode_units(subject.substr(0, std::min(c.offset, subject.size())), width, rq.utf, &before);
  rq.start_offset = before.size();
  run_result r = run_engine(rq, width);
  result out;
  if (r.compile_error) return out;
  if (r.match_rc < 0 && r.match_rc != VORLO_ERROR_NOMATCH && r.match_rc != VORLO_ERROR_PARTIAL)
    return out;
  out.ran = true;
  out.rc = r.match_rc;
  out.mark = r.mark;
  for (auto& m : r.matches) {
    for (auto& s : m)
      if (s.set()) {
        s.start = unit_to_char(r.units, width, rq.utf, s.start);
        s.end = unit_to_char(r.units, width, rq.utf, s.end);
      }
    out.matches.push_back(m);
  }
  // The count a match returns depends on the ovector, not on the width.
  if (out.rc > 0) out.rc = 1;
  return out;
}

std::string describe(const result& r) {
  if (!r.ran) return "no answer";
  std::string s = r.matches.empty() ? (r.rc == VORLO_ERROR_PARTIAL ? "partial" : "no match") : "";
  for (const auto& m : r.matches) {
    s += "(";
    for (size_t g = 0; g < m.size(); g++) {
      if (g) s += ",";
      s += m[g].set() ? std::to_string(m[g].start) + "-" + std::to_string(m[g].end) : "unset";
    }
    s += ")";
  }
  if (r.mark) s += " mark=" + to_utf8(*r.mark);
  return s;
}

struct finding {
  std::string what;  // empty: no disagreement
  std::string detail;
  bool judged = false;  // the case compiled and ran to an answer
  bool matched = false;
};

finding check(const check_case& c) {
  static const struct {
    uint32_t option;
    bool moves_starts;
    const char* name;
  } variants[] = {{VORLO_NO_START_OPTIMIZE, true, "no_start_optimize"},
                  {VORLO_NO_AUTO_POSSESS, false, "no_auto_possess"},
                  {VORLO_NO_DOTSTAR_ANCHOR, true, "no_dotstar_anchor"}};
  const bool verbs = start_dependent(c);
  result reference;
  for (int width : {32, 16, 8}) {
    result base = run(c, width, 0, 0, true, c.subject);
    if (!base.ran) return {};
    if (width == 32) {
      reference = base;
    } else if (base != reference && !verbs) {
      return {"widths " + std::to_string(width) + " and 32 disagree",
              describe(base) + " / " + describe(reference)};
    }
    for (const auto& v : variants) {
      if (v.moves_starts && verbs) continue;
      result other = run(c, width, v.option, 0, true, c.subject);
      if (other.ran && other != base)
        return {std::string(v.name) + " changed the answer in width " + std::to_string(width),
                describe(base) + " / " + describe(other)};
    }
  }
  finding none;
  none.judged = true;
  none.matched = !reference.matches.empty();
  // The cut check, in characters (32-bit units are characters). End
  // anchoring moves with the cut, so an earlier start may then complete.
  if (reference.matches.empty() || verbs || (c.options & VORLO_ENDANCHORED)) return none;
  const span whole = reference.matches[0][0];
  std::vector<size_t> cuts{whole.end};
  if (whole.end > whole.start + 1) cuts.push_back(whole.start + (whole.end - whole.start + 1) / 2);
  for (size_t cut : cuts) {
    if (cut <= whole.start || cut < c.offset) continue;
    char32_t before = c.subject[cut - 1];
    // ^ in multiline mode does not match after a newline that ends the
    // subject, and $ and \Z match before one; neither counts as reaching
    // the end, so a cut just after a newline can change their answer.
    bool newline = before == '\n' || before == '\r' || before == 0x0b || before == 0x0c ||
                   before == 0x85 || before == 0x2028 || before == 0x2029;
    if (newline &&
        (contains(c.pattern, U"^") || contains(c.pattern, U"$") || contains(c.pattern, U"\\Z")))
      continue;
    std::u32string shorter = c.subject.substr(0, cut);
    for (int width : {32, 8}) {
      result first = run(c, width, 0, 0, false, c.subject);
      result got = run(c, width, 0, VORLO_PARTIAL_HARD, false, shorter);
      if (!got.ran || got.rc == VORLO_ERROR_PARTIAL) continue;
      if (cut == whole.end && got == first) continue;
      return {"partial_hard on the subject cut after " + std::to_string(cut) +
                  " characters lost the match in width " + std::to_string(width),
              describe(first) + " / " + describe(got)};
    }
  }
  return none;
}

std::string option_letters(uint32_t o) {
  std::string s;
  if (o & VORLO_CASELESS) s += "i";
  if (o & VORLO_MULTILINE) s += "m";
  if (o & VORLO_DOTALL) s += "s";
  if (o & VORLO_EXTENDED) s += "x";
  return s;
}

// The case as input for vorlotest: the pattern line and one subject line,
// with characters outside printable ASCII escaped.
std::string stanza(const check_case& c) {
  auto escape = [&](const std::u32string& text, bool pattern) {
    std::string out;
    for (char32_t ch : text) {
      if (ch >= 0x20 && ch < 0x7f && !(pattern && ch == '/') && (pattern || ch != '\\')) {
        out.push_back(static_cast<char>(ch));
      } else {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(ch));
        out += buf;
      }
    }
    return out;
  };
  std::string mods = option_letters(c.options);
  std::string extra;
  if (c.options & VORLO_UTF) extra += ",utf";
  if (c.options & VORLO_UCP) extra += ",ucp";
  if (c.options & VORLO_ANCHORED) extra += ",anchored";
  if (c.options & VORLO_ENDANCHORED) extra += ",endanchored";
  if (c.options & VORLO_FIRSTLINE) extra += ",firstline";
  if (c.options & VORLO_UNGREEDY) extra += ",ungreedy";
  if (c.options & VORLO_DOLLAR_ENDONLY) extra += ",dollar_endonly";
  std::string offset = c.offset ? "\\=offset=" + std::to_string(c.offset) : "";
  return "/" + escape(c.pattern, true) + "/" + mods + "g" + extra + "\n    " +
         escape(c.subject, false) + offset + "\n";
}

check_case shrink(check_case c, const finding& first) {
  finding f = first;
  for (bool progress = true; progress;) {
    progress = false;
    if (!c.root.kids.empty()) {
      for (auto& tree : shrink_variants(c.root)) {
        check_case smaller = c;
        smaller.root = tree;
        smaller.pattern = c.prefix + print_pattern(tree);
        finding g = check(smaller);
        if (!g.what.empty()) {
          c = smaller;
          f = g;
          progress = true;
          break;
        }
      }
      if (progress) continue;
    }
    for (size_t i = 0; i < c.subject.size(); i++) {
      check_case smaller = c;
      smaller.subject.erase(i, 1);
      finding g = check(smaller);
      if (!g.what.empty()) {
        c = smaller;
        f = g;
        progress = true;
        break;
      }
    }
  }
  return c;
}

int usage() {
  std::cerr << "usage: opt_selfcheck [--seed S] [--cases N] [--tier 0|1|2] [--verbose]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = static_cast<uint64_t>(std::time(nullptr));
  long cases = 2000;
  int tier = 2;
  bool verbose = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--seed" && (v = value())) {
      seed = std::strtoull(v, nullptr, 10);
    } else if (a == "--cases" && (v = value())) {
      cases = std::strtol(v, nullptr, 10);
    } else if (a == "--tier" && (v = value())) {
      tier = std::atoi(v);
      if (tier < 0 || tier > 2) return usage();
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      return usage();
    }
  }
  std::cout << "opt_selfcheck: seed " << seed << "\n";
  prng r(seed);
  long done = 0, found = 0, judged = 0, matched = 0;
  static const text_mode modes[] = {text_mode::byte, text_mode::utf, text_mode::ucp};
  for (long n = 0; done < cases; n++) {
    text_mode mode = modes[n % 3];
    generated_pattern g = generate_pattern(r, static_cast<int>(r.below(tier + 1)), mode);
    check_case c;
    c.root = g.root;
    c.pattern = print_pattern(g.root);
    // A newline convention other than LF now and then (the prefix stays
    // out of the tree, so shrinking keeps it).
    static const char32_t* const newlines[] = {U"(*CR)", U"(*CRLF)", U"(*ANY)", U"(*ANYCRLF)",
                                               U"(*NUL)"};
    if (r.percent(10)) c.prefix = newlines[r.below(5)];
    c.pattern = c.prefix + c.pattern;
    c.mode = mode;
    if (mode != text_mode::byte) c.options |= VORLO_UTF;
    if (mode == text_mode::ucp) c.options |= VORLO_UCP;
    if (r.percent(25)) c.options |= VORLO_CASELESS;
    if (r.percent(12)) c.options |= VORLO_MULTILINE;
    if (r.percent(12)) c.options |= VORLO_DOTALL;
    static const uint32_t rarer[] = {VORLO_ANCHORED, VORLO_ENDANCHORED, VORLO_FIRSTLINE,
                                     VORLO_UNGREEDY, VORLO_DOLLAR_ENDONLY};
    for (uint32_t o : rarer)
      if (r.percent(4)) c.options |= o;
    for (int s = 0; s < 4 && done < cases; s++, done++) {
      c.subject = varied_subject(r, g, mode, s % 2 == 0);
      c.offset = r.percent(15) ? r.below(static_cast<uint32_t>(c.subject.size()) + 1) : 0;
      finding f = check(c);
      judged += f.judged;
      matched += f.matched;
      if (f.what.empty()) continue;
      found++;
      check_case small = shrink(c, f);
      finding g2 = check(small);
      std::cout << "disagreement: " << g2.what << ": " << g2.detail << "\n" << stanza(small);
      if (verbose) std::cout << "  (before shrinking)\n" << stanza(c);
      break;
    }
    if (found >= 20) break;
  }
  std::cout << "opt_selfcheck: " << done << " cases, " << judged << " answered (" << matched
            << " with a match), " << found << " disagreements\n";
  return found ? 1 : 0;
}
