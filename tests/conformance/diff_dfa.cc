// The differential tester's DFA mode: patterns of the tester's grammar
// (diff_grammar.h) matched by the DFA matcher in all three widths and by
// Perl, which lists every match end at the leftmost start through
// (?:P)(?{ push @ends, pos() })(*FAIL) tried at each start from the offset
// (perl_oracle.pl's "ends" requests). Every end, in the width's units, must
// agree. A difference is shrunk and printed as a vorlotest stanza.
//
// Left out by design, and counted: items the DFA matcher refuses (back
// references, verbs, \K, conditions on groups, answered -43 or -44); atomic
// groups and possessive group repeats, after which the DFA matcher goes on
// from the longest match (dfa_match.cc), and a repeat that auto-possession made
// possessive at the end of an alternative beside a possessive repeat as
// written, which the code cannot tell apart (the difference goes away with
// no_auto_possess); \G, which Perl's loop over starts
// moves with each start; and recursion into the whole pattern, which would
// recurse into Perl's wrapper. No verdict when Perl reports an error, a
// warning or a timeout, for a repeated \R on a subject with a CR LF (Perl
// 5.36 backtracks into it, see known-differences), where Perl gives some of
// our ends in a shape where it is known to miss matches (perl_may_miss), or
// when the library stops at a limit.
//
// Usage: diff_dfa --oracle SCRIPT [--seed S] [--cases N] [--tier T]
//                 [--mode byte|utf|ucp|all] [--verbose]
// Exit status 1 on a difference, 77 when perl cannot be run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/layouts.h"
#include "diff_grammar.h"
#include "engine_run.h"
#include "format/code_walk.h"
#include "format/compiled_code.h"
#include "json_lite.h"
#include "oracle_client.h"
#include "vorlo.h"

namespace {

using namespace conformance;

constexpr size_t batch_size = 400;
constexpr int max_shrink_rounds = 40;
constexpr uint32_t match_limit = 2000000;

struct dfa_case {
  node root;
  std::u32string pattern, subject;
  std::string flags;
  text_mode mode = text_mode::byte;
  size_t offset = 0;  // characters
  uint32_t extra_options = 0;
};

uint32_t compile_options(const dfa_case& c) {
  uint32_t o = 0;
  for (char f : c.flags) {
    if (f == 'i') o |= VORLO_CASELESS;
    if (f == 'm') o |= VORLO_MULTILINE;
    if (f == 's') o |= VORLO_DOTALL;
    if (f == 'x') o |= VORLO_EXTENDED;
    if (f == 'n') o |= VORLO_NO_AUTO_CAPTURE;
  }
  if (c.mode != text_mode::byte) o |= VORLO_UTF;
  if (c.mode == text_mode::ucp) o |= VORLO_UCP;
  return o | c.extra_options;
}

std::string request_json(const dfa_case& c) {
  return "{\"pattern\":" + json_quote(c.pattern) + ",\"subject\":" + json_quote(c.subject) +
         ",\"flags\":\"" + c.flags +
         "\",\"utf\":" + (c.mode == text_mode::byte ? "false" : "true") +
         ",\"offset\":" + std::to_string(c.offset) + ",\"ends\":true}";
}

using pairs = std::vector<std::pair<size_t, size_t>>;

template <typename CU, typename Code, typename MD>
struct calls;
#define DIFF_DFA_CALLS(W, CU)                                                                \
  template <>                                                                                \
  struct calls<CU, vorlo_code_##W, vorlo_match_data_##W> {                                   \
    static vorlo_code_##W* compile(const CU* p, size_t n, uint32_t o, int* e, size_t* off) { \
      return vorlo_compile_##W(p, n, o, e, off, nullptr);                                    \
    }                                                                                        \
    static void free_code(vorlo_code_##W* c) { vorlo_code_free_##W(c); }                     \
    static int dfa(vorlo_code_##W* c, const CU* s, size_t n, size_t off, int* ws, size_t wn, \
                   pairs& out) {                                                             \
      vorlo_match_data_##W* md = vorlo_match_data_create_##W(1000, nullptr);                 \
      vorlo_match_context_##W* mc = vorlo_match_context_create_##W(nullptr);                 \
      vorlo_set_match_limit_##W(mc, match_limit);                                            \
      int rc = vorlo_dfa_match_##W(c, s, n, off, 0, md, mc, ws, wn);                         \
      size_t* ov = vorlo_get_ovector_pointer_##W(md);                                        \
      for (int i = 0; i < rc; i++) out.push_back({ov[2 * i], ov[2 * i + 1]});                \
      vorlo_match_context_free_##W(mc);                                                      \
      vorlo_match_data_free_##W(md);                                                         \
      return rc;                                                                             \
    }                                                                                        \
  };
DIFF_DFA_CALLS(8, uint8_t)
DIFF_DFA_CALLS(16, uint16_t)
DIFF_DFA_CALLS(32, uint32_t)
#undef DIFF_DFA_CALLS

enum class ours { ran, refused, by_design, limit, no_compile };

// The DFA matcher's pairs in one width, in units.
template <typename CU, typename Code, typename MD>
ours run_ours(const dfa_case& c, int width, pairs& out) {
  using A = calls<CU, Code, MD>;
  bool utf = c.mode != text_mode::byte;
  std::vector<uint32_t> p32, s32, before;
  if (!encode_units(c.pattern, width, utf, &p32) || !encode_units(c.subject, width, utf, &s32) ||
      !encode_units(c.subject.substr(0, c.offset), width, utf, &before))
    return ours::no_compile;
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  int err = 0;
  size_t eo = 0;
  Code* code = A::compile(p.data(), p.size(), compile_options(c), &err, &eo);
  if (code == nullptr) return ours::no_compile;
  // Atomic groups and possessive group repeats go on from their longest
  // match here: the code's items say whether the pattern has one.
  const vorlo::format::compiled_header* h = code;
  const CU* q = vorlo::format::code_start<CU>(h);
  const CU* end = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  const bool utf_code = (h->compiled_options & VORLO_UTF) != 0;
  while (q < end && *q != vorlo::format::op_end) {
    using namespace vorlo::format;
    unsigned op = *q;
    if (op == op_atomic || op == op_bra_possessive || op == op_capture_possessive ||
        op == op_bra_possessive_maybe_empty || op == op_capture_possessive_maybe_empty) {
      A::free_code(code);
      return ours::by_design;
    }
    size_t n = item_length(q, utf_code);
    if (n == 0) break;
    q += n;
  }
  std::vector<int> ws(1000, -1);
  int rc = A::dfa(code, s.data(), s.size(), before.size(), ws.data(), ws.size(), out);
  A::free_code(code);
  if (rc == VORLO_ERROR_DFA_UITEM || rc == VORLO_ERROR_DFA_UCOND) return ours::refused;
  if (rc == VORLO_ERROR_MATCHLIMIT || rc == VORLO_ERROR_DEPTHLIMIT || rc == VORLO_ERROR_HEAPLIMIT ||
      rc == VORLO_ERROR_DFA_RECURSE)
    return ours::limit;
  if (rc < 0 && rc != VORLO_ERROR_NOMATCH) {
    out.clear();
    out.push_back({static_cast<size_t>(-rc), SIZE_MAX});  // an error shows as a difference
  }
  return ours::ran;
}

ours run_width(const dfa_case& c, int width, pairs& out) {
  if (width == 16) return run_ours<uint16_t, vorlo_code_16, vorlo_match_data_16>(c, 16, out);
  if (width == 32) return run_ours<uint32_t, vorlo_code_32, vorlo_match_data_32>(c, 32, out);
  return run_ours<uint8_t, vorlo_code_8, vorlo_match_data_8>(c, 8, out);
}

bool left_out_by_design(const dfa_case& c) {
  const std::u32string& p = c.pattern;
  return p.find(U"\\G") != std::u32string::npos || p.find(U"(?R") != std::u32string::npos ||
         p.find(U"(?0") != std::u32string::npos;
}

// Shapes where Perl 5.36 is known to miss matches (known-differences): a
// condition on an empty assertion or a lookahead condition with a branch
// that can match the empty string, a lookahead that can match the empty
// string, a counted repeat inside a repeat after an unbounded one.
bool perl_may_miss(const node& root) {
  return empty_condition(root) || lookahead_condition_with_empty_branch(root) ||
         nullable_lookahead(root) || nested_counted_repeat(root) || empty_negated_class(root);
}

bool subset(const pairs& small, const pairs& big) {
  for (const auto& p : small)
    if (std::find(big.begin(), big.end(), p) == big.end()) return false;
  return !big.empty() && (small.empty() || small[0].first == big[0].first);
}

// Whether the pattern text holds a possessive quantifier.
bool written_possessive(const std::u32string& p) {
  for (size_t i = 1; i < p.size(); i++) {
    if (p[i] != '+' || (p[i - 1] != '*' && p[i - 1] != '+' && p[i - 1] != '?' && p[i - 1] != '}'))
      continue;
    // The quantifier is not itself escaped by an odd run of backslashes.
    size_t slashes = 0;
    while (slashes + 2 <= i && p[i - 2 - slashes] == '\\') slashes++;
    if (slashes % 2 == 0) return true;
  }
  return false;
}

pairs perl_pairs(const json_value* ends) {
  pairs out;
  if (ends == nullptr) return out;
  for (const json_value& pr : ends->items)
    if (pr.items.size() == 2)
      out.push_back(
          {static_cast<size_t>(pr.items[0].number), static_cast<size_t>(pr.items[1].number)});
  return out;
}

enum class judged { agree, differ, no_verdict, refused, by_design, limit };

struct judgement {
  judged result = judged::agree;
  int width = 0;
  pairs perl, mine;
};

judgement only(judged result) {
  judgement j;
  j.result = result;
  return j;
}

judgement judge(const dfa_case& c, const std::string& reply) {
  judgement j;
  if (left_out_by_design(c)) {
    j.result = judged::by_design;
    return j;
  }
  json_value v;
  if (!json_parse(reply, &v) || v.get("error") || v.get("warnings") ||
      (v.get("compile_error") && !v.get("compile_error")->is_null())) {
    j.result = judged::no_verdict;
    return j;
  }
  for (int width : {8, 16, 32}) {
    pairs mine;
    ours o = run_width(c, width, mine);
    if (o == ours::refused) return only(judged::refused);
    if (o == ours::by_design) return only(judged::by_design);
    if (o == ours::limit) return only(judged::limit);
    if (o == ours::no_compile) return only(judged::no_verdict);
    const char* key = c.mode == text_mode::byte || width == 8 ? "ends"
                      : width == 16                           ? "ends_u16"
                                                              : "ends_cp";
    pairs perl = perl_pairs(v.get(key));
    if (perl != mine && c.pattern.find(U"\\R") != std::u32string::npos &&
        c.subject.find(U"\r\n") != std::u32string::npos)
      return only(judged::no_verdict);  // Perl backtracks into a repeated \R (known-differences)
    if (perl != mine && written_possessive(c.pattern) &&
        !(c.extra_options & VORLO_NO_AUTO_POSSESS)) {
      // Beside a possessive repeat as written, one that auto-possession
      // made possessive at the end of an alternative cannot be told from it
      // and gives up the shorter ends.
      dfa_case plain = c;
      plain.extra_options |= VORLO_NO_AUTO_POSSESS;
      pairs again;
      if (run_width(plain, width, again) == ours::ran && again == perl)
        return only(judged::by_design);
    }
    if (perl != mine && perl_may_miss(c.root) && subset(perl, mine))
      return only(judged::no_verdict);
    if (perl != mine) {
      j.result = judged::differ;
      j.width = width;
      j.perl = perl;
      j.mine = mine;
      return j;
    }
  }
  return j;
}

std::string show(const pairs& p) {
  if (p.empty()) return "no match";
  std::string s;
  for (auto& [a, b] : p) s += (s.empty() ? "" : " ") + std::to_string(a) + "-" + std::to_string(b);
  return s;
}

std::string modifiers(const dfa_case& c) {
  std::string m;
  auto add = [&](const char* x) { m += (m.empty() ? "" : ",") + std::string(x); };
  for (char f : c.flags) {
    if (f == 'i') add("i");
    if (f == 'm') add("m");
    if (f == 's') add("s");
    if (f == 'x') add("x");
    if (f == 'n') add("no_auto_capture");
  }
  if (c.mode != text_mode::byte) add("utf");
  if (c.mode == text_mode::ucp) add("ucp");
  return m;
}

// Greedy shrinking: the first smaller pattern that still differs.
dfa_case shrink(oracle_client& oracle, dfa_case c) {
  for (int round = 0; round < max_shrink_rounds; round++) {
    bool smaller = false;
    for (node& v : shrink_variants(c.root)) {
      dfa_case x = c;
      x.root = v;
      x.pattern = print_pattern(v);
      std::vector<std::string> replies;
      if (!oracle.ask({request_json(x)}, &replies) || replies.size() != 1) return c;
      if (judge(x, replies[0]).result == judged::differ) {
        c = x;
        smaller = true;
        break;
      }
    }
    if (!smaller) break;
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  std::string oracle_path, mode_arg = "all";
  uint64_t seed = 1;
  long cases = 2000;
  int tier = 2;
  bool verbose = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--oracle")
      oracle_path = value();
    else if (a == "--seed")
      seed = std::stoull(value());
    else if (a == "--cases")
      cases = std::stol(value());
    else if (a == "--tier")
      tier = std::stoi(value());
    else if (a == "--mode")
      mode_arg = value();
    else if (a == "--verbose")
      verbose = true;
    else {
      std::cerr << "usage: diff_dfa --oracle SCRIPT [--seed S] [--cases N] [--tier T] "
                   "[--mode byte|utf|ucp|all] [--verbose]\n";
      return 2;
    }
  }
  std::vector<text_mode> modes;
  if (mode_arg == "all" || mode_arg == "byte") modes.push_back(text_mode::byte);
  if (mode_arg == "all" || mode_arg == "utf") modes.push_back(text_mode::utf);
  if (mode_arg == "all" || mode_arg == "ucp") modes.push_back(text_mode::ucp);
  if (oracle_path.empty() || modes.empty()) return 2;
  oracle_client oracle;
  if (!oracle.start(oracle_path)) {
    std::cout << "diff_dfa: skipped: perl cannot be run\n";
    return 77;
  }
  prng r(seed);
  long counts[6] = {};
  int shown = 0;
  for (long done = 0; done < cases;) {
    std::vector<dfa_case> batch;
    std::vector<std::string> requests;
    for (size_t k = 0; k < batch_size && done < cases; k++, done++) {
      text_mode mode = modes[r.below(static_cast<uint32_t>(modes.size()))];
      generated_pattern g = generate_pattern(r, tier, mode);
      dfa_case c;
      c.root = g.root;
      c.pattern = print_pattern(g.root);
      c.mode = mode;
      for (char f : std::string("imsx"))
        if (r.percent(f == 'i' ? 25 : 12)) c.flags.push_back(f);
      if (mode == text_mode::utf) c.flags.push_back('a');
      std::u32string s = matching_subject(r, g.root, mode);
      const std::u32string& pool = subject_pool(mode);
      std::u32string alphabet = g.literals + pool[r.below(static_cast<uint32_t>(pool.size()))];
      alphabet.push_back('\n');
      if (r.percent(40))
        s.insert(s.begin(), alphabet[r.below(static_cast<uint32_t>(alphabet.size()))]);
      if (r.percent(40)) s.push_back(alphabet[r.below(static_cast<uint32_t>(alphabet.size()))]);
      if (!s.empty() && r.percent(20))
        s[r.below(static_cast<uint32_t>(s.size()))] =
            alphabet[r.below(static_cast<uint32_t>(alphabet.size()))];
      c.subject = s;
      if (!s.empty() && r.percent(14)) c.offset = r.below(static_cast<uint32_t>(s.size() + 1));
      requests.push_back(request_json(c));
      batch.push_back(std::move(c));
    }
    std::vector<std::string> replies;
    if (!oracle.ask(requests, &replies) || replies.size() != batch.size()) {
      if (!oracle.answered()) {
        std::cout << "diff_dfa: skipped: perl does not answer\n";
        return 77;
      }
      std::cerr << "diff_dfa: the oracle stopped\n";
      return 1;
    }
    for (size_t k = 0; k < batch.size(); k++) {
      judgement j = judge(batch[k], replies[k]);
      counts[static_cast<int>(j.result)]++;
      if (j.result != judged::differ || shown >= 20) continue;
      shown++;
      dfa_case c = shrink(oracle, batch[k]);
      std::vector<std::string> again;
      judgement js = oracle.ask({request_json(c)}, &again) ? judge(c, again[0]) : j;
      std::cout << "# generated as /" << to_utf8(batch[k].pattern) << "/ on \""
                << to_utf8(batch[k].subject) << "\"\n";
      std::cout << "# DFA difference (" << js.width << "-bit): Perl " << show(js.perl)
                << ", library " << show(js.mine) << "\n/" << to_utf8(c.pattern) << "/"
                << modifiers(c) << "\n    " << to_utf8(c.subject)
                << (c.offset ? "\\=dfa,offset=" + std::to_string(c.offset) : "\\=dfa") << "\n\n";
    }
    if (verbose) std::cerr << done << " cases\n";
  }
  std::printf(
      "diff_dfa: %ld cases: %ld agree, %ld differ; left out: %ld refused items, %ld by design, "
      "%ld without a verdict, %ld at a limit\n",
      cases, counts[0], counts[1], counts[3], counts[4], counts[2], counts[5]);
  return counts[1] == 0 ? 0 : 1;
}
