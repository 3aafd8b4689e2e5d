// The JIT against the interpreter on generated cases, without Perl:
// patterns of the differential tester's grammar and subjects for them are
// matched with Perl's //g rules in every width, once by the interpreter
// (no_jit) and once through the pattern's JIT code, widened by forms Perl
// has no say on (names on verbs, larger counts). Both must give the same
// matches, spans, mark and end result; a fifth of the patterns get
// automatic callouts, and both must then make the same callouts. A case
// whose pattern the JIT refuses counts as refused, not as agreeing; the
// closing line gives the counts.
// Results that hit the match limit get no verdict (the JIT counts its steps
// differently).
//
// A disagreement is shrunk (the grammar's steps, then the subject one
// character at a time) and printed as a vorlotest stanza; the exit status
// is then 1.
//
// Usage: jit_diff [--seed S] [--cases N] [--tier 0|1|2] [--verbose]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

constexpr uint32_t case_match_limit = 200000;
constexpr uint32_t jit_all_modes =
    VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD;

struct check_case {
  node root;
  std::u32string pattern;
  std::u32string subject;
  uint32_t options = 0;
  text_mode mode = text_mode::byte;
  size_t offset = 0;  // in characters
  uint32_t match_options = 0;
  std::u32string prefix;
};

struct result {
  bool ran = false;
  bool jit = false;
  int rc = 0;
  std::vector<match_spans> matches;
  std::optional<std::u32string> mark;
  std::vector<std::vector<size_t>> callouts;
  bool same_answer(const result& o) const {
    return rc == o.rc && matches == o.matches && mark == o.mark && callouts == o.callouts;
  }
};

result run(const check_case& c, int width, bool jit, bool global) {
  run_request rq;
  rq.pattern = c.pattern;
  rq.subject = c.subject;
  rq.compile_options = c.options & ~VORLO_UTF;
  rq.utf = c.mode != text_mode::byte;
  rq.global = global;
  rq.match_limit = case_match_limit;
  rq.match_options = c.match_options | (jit ? 0 : VORLO_NO_JIT);
  rq.jit_options = jit ? jit_all_modes : 0;
  rq.trace_callouts = (c.options & VORLO_AUTO_CALLOUT) != 0;
  std::vector<uint32_t> before;
  encode_units(c.subject.substr(0, std::min(c.offset, c.subject.size())), width, rq.utf, &before);
  rq.start_offset = before.size();
  run_result r = run_engine(rq, width);
  result out;
  out.jit = r.jit_code;
  if (r.compile_error) return out;
  if (r.match_rc == VORLO_ERROR_MATCHLIMIT || r.match_rc == VORLO_ERROR_JIT_STACKLIMIT ||
      r.match_rc == VORLO_ERROR_DEPTHLIMIT || r.match_rc == VORLO_ERROR_HEAPLIMIT)
    return out;
  out.ran = true;
  out.rc = r.match_rc;
  out.mark = r.mark;
  out.matches = r.matches;
  out.callouts = std::move(r.callouts);
  return out;
}

std::string describe(const result& r) {
  if (!r.ran) return "no answer";
  std::string s = r.matches.empty() ? "rc " + std::to_string(r.rc) : "";
  for (const auto& m : r.matches) {
    s += "(";
    for (size_t g = 0; g < m.size(); g++) {
      if (g) s += ",";
      s += m[g].set() ? std::to_string(m[g].start) + "-" + std::to_string(m[g].end) : "unset";
    }
    s += ")";
  }
  if (r.matches.size() > 0 && r.rc < 0 && r.rc != VORLO_ERROR_NOMATCH)
    s += " then rc " + std::to_string(r.rc);
  if (r.mark) s += " mark=" + to_utf8(*r.mark);
  if (!r.callouts.empty()) s += " " + std::to_string(r.callouts.size()) + " callouts";
  return s;
}

struct finding {
  std::string what;  // empty: no disagreement
  std::string detail;
  bool jit = false;  // the JIT compiled the pattern
};

// Complete matching with Perl's //g rules, then one partial match of each
// kind on the subject and on its first half.
finding check(const check_case& c) {
  finding f;
  struct variant {
    uint32_t options;
    bool half;
    const char* name;
  } const variants[] = {{0, false, ""},
                        {VORLO_PARTIAL_SOFT, false, " (partial_soft)"},
                        {VORLO_PARTIAL_HARD, false, " (partial_hard)"},
                        {VORLO_PARTIAL_SOFT, true, " (partial_soft, first half)"},
                        {VORLO_PARTIAL_HARD, true, " (partial_hard, first half)"}};
  for (const variant& v : variants) {
    check_case k = c;
    k.match_options |= v.options;
    if (v.half) k.subject = c.subject.substr(0, c.subject.size() / 2);
    for (int width : {8, 16, 32}) {
      result interp = run(k, width, false, v.options == 0);
      result jit = run(k, width, true, v.options == 0);
      f.jit |= jit.jit;
      if (!interp.ran || !jit.ran || !jit.jit) continue;
      if (!interp.same_answer(jit)) {
        f.what = "JIT and interpreter disagree in width " + std::to_string(width) + v.name;
        f.detail = describe(interp) + " / " + describe(jit);
        return f;
      }
    }
  }
  return f;
}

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
  std::string mods;
  if (c.options & VORLO_CASELESS) mods += "i";
  if (c.options & VORLO_MULTILINE) mods += "m";
  if (c.options & VORLO_DOTALL) mods += "s";
  if (c.options & VORLO_EXTENDED) mods += "x";
  if (c.options & VORLO_UTF) mods += ",utf";
  if (c.options & VORLO_UCP) mods += ",ucp";
  if (c.options & VORLO_ANCHORED) mods += ",anchored";
  if (c.options & VORLO_ENDANCHORED) mods += ",endanchored";
  if (c.options & VORLO_FIRSTLINE) mods += ",firstline";
  if (c.options & VORLO_UNGREEDY) mods += ",ungreedy";
  if (c.options & VORLO_DOLLAR_ENDONLY) mods += ",dollar_endonly";
  if (c.options & VORLO_AUTO_CALLOUT) mods += ",auto_callout";
  std::string subject_mods;
  if (c.offset) subject_mods += ",offset=" + std::to_string(c.offset);
  if (c.match_options & VORLO_NOTBOL) subject_mods += ",notbol";
  if (c.match_options & VORLO_NOTEOL) subject_mods += ",noteol";
  if (c.match_options & VORLO_NOTEMPTY) subject_mods += ",notempty";
  if (c.match_options & VORLO_PARTIAL_SOFT) subject_mods += ",ps";
  if (c.match_options & VORLO_PARTIAL_HARD) subject_mods += ",ph";
  if (c.options & VORLO_AUTO_CALLOUT) subject_mods += ",callout_extra,callout_capture";
  if (!subject_mods.empty()) subject_mods = "\\=" + subject_mods.substr(1);
  return "/" + escape(c.pattern, true) + "/g" + mods + "\n    " + escape(c.subject, false) +
         subject_mods + "\n";
}

check_case shrink(check_case c) {
  for (bool progress = true; progress;) {
    progress = false;
    if (!c.root.kids.empty()) {
      for (auto& tree : shrink_variants(c.root)) {
        check_case smaller = c;
        smaller.root = tree;
        smaller.pattern = c.prefix + print_pattern(tree);
        if (!check(smaller).what.empty()) {
          c = smaller;
          progress = true;
          break;
        }
      }
      if (progress) continue;
    }
    for (size_t i = 0; i < c.subject.size(); i++) {
      check_case smaller = c;
      smaller.subject.erase(i, 1);
      if (!check(smaller).what.empty()) {
        c = smaller;
        progress = true;
        break;
      }
    }
  }
  return c;
}

// Forms the shared grammar leaves out for Perl's sake, on which the two
// matchers must agree all the same: names on the verbs (of marks the
// pattern has, or of none) and counted repeats beyond 3.
void widen(prng& r, node& n, int marks) {
  for (node& k : n.kids) widen(r, k, marks);
  if (n.kind == node_kind::leaf && r.percent(50) &&
      (n.text == U"(*PRUNE)" || n.text == U"(*THEN)" || n.text == U"(*SKIP)" ||
       n.text == U"(*COMMIT)")) {
    std::string name = "n";
    if (marks > 0 && r.percent(70))
      name = "m" + std::to_string(1 + r.below(static_cast<uint32_t>(marks)));
    n.text.insert(n.text.size() - 1, U":" + std::u32string(name.begin(), name.end()));
  }
  if (n.kind == node_kind::quant && !n.text.empty() && n.text[0] == '{' && r.percent(30)) {
    const size_t close = n.text.find('}');
    if (close == std::u32string::npos) return;
    const std::u32string suffix = n.text.substr(close + 1);
    n.min = static_cast<int>(r.below(3));
    n.max = n.min + 2 + static_cast<int>(r.below(6));
    std::string counts = "{" + std::to_string(n.min) + "," + std::to_string(n.max) + "}";
    n.text.assign(counts.begin(), counts.end());
    n.text += suffix;
  }
}

int count_marks(const node& n) {
  int k = n.kind == node_kind::leaf && n.text.rfind(U"(*MARK:", 0) == 0 ? 1 : 0;
  for (const node& c : n.kids) k += count_marks(c);
  return k;
}

int usage() {
  std::cerr << "usage: jit_diff [--seed S] [--cases N] [--tier 0|1|2] [--verbose]\n";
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
  std::cout << "jit_diff: seed " << seed << "\n";
  prng r(seed);
  long done = 0, found = 0, compiled = 0;
  static const text_mode modes[] = {text_mode::byte, text_mode::utf, text_mode::ucp};
  for (long n = 0; done < cases; n++) {
    text_mode mode = modes[n % 3];
    generated_pattern g = generate_pattern(r, static_cast<int>(r.below(tier + 1)), mode);
    widen(r, g.root, count_marks(g.root));
    check_case c;
    c.root = g.root;
    static const char32_t* const newlines[] = {U"(*CR)", U"(*CRLF)", U"(*ANY)", U"(*ANYCRLF)",
                                               U"(*NUL)"};
    if (r.percent(10)) c.prefix = newlines[r.below(5)];
    c.pattern = c.prefix + print_pattern(g.root);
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
    if (r.percent(20)) c.options |= VORLO_AUTO_CALLOUT;
    for (int s = 0; s < 4 && done < cases; s++, done++) {
      c.subject = varied_subject(r, g, mode, s % 2 == 0);
      c.offset = r.percent(15) ? r.below(static_cast<uint32_t>(c.subject.size()) + 1) : 0;
      c.match_options = 0;
      static const uint32_t match_rarer[] = {VORLO_NOTBOL, VORLO_NOTEOL, VORLO_NOTEMPTY};
      for (uint32_t o : match_rarer)
        if (r.percent(5)) c.match_options |= o;
      finding f = check(c);
      compiled += f.jit;
      if (f.what.empty()) continue;
      found++;
      check_case small = shrink(c);
      finding g2 = check(small);
      std::cout << "disagreement: " << g2.what << ": " << g2.detail << "\n" << stanza(small);
      if (verbose) std::cout << "  (before shrinking)\n" << stanza(c);
      break;
    }
    if (found >= 20) break;
  }
  std::cout << "jit_diff: " << done << " cases, " << compiled << " JIT-compiled, " << found
            << " disagreements\n";
  return found ? 1 : 0;
}
