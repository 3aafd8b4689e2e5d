// Seeded differential tester: generated patterns and subjects, matched by
// the library (all three widths) and by the machine's Perl through
// perl_oracle.pl, with every difference shrunk and printed as a ready
// vorlotest stanza.
//
// Usage: diff_fuzz --oracle SCRIPT [--seed S] [--cases N] [--tier T]
//                  [--mode byte|utf|ucp|all] [--baseline FILE [--update]]
//                  [--verbose]
//
// One case is one (pattern, subject) pair, matched with Perl's //g rules,
// from the start or (one case in seven) from an offset.
// Compared: the compile verdict (both ways), the group count, every span of
// every match in the width's units, and the mark after a successful first
// match; and, without Perl, that the three widths give the same matches in
// characters and that a subject cut inside a match gives a partial match. No verdict when Perl
// reports an error, a timeout or a warning. A case where the library stops
// at a resource limit while Perl answers is our shortfall: it is counted and
// shrunk apart ("limit" shapes), and takes part in the baseline. A
// difference only in groups that stand inside a repeat is "soft": counted
// apart, it does not fail the run, as Perl's rules for captures of earlier
// iterations and of failed paths are version-dependent.
//
// With --baseline, the run fails on a difference or limit shape whose shrunk
// form is not listed in FILE, and on a listed form that no longer occurs;
// --update rewrites FILE. --verbose prints every case without a verdict that
// a known Perl fault excuses, with both answers, so that the excusals can be
// checked. Exit status 77 (a skip for ctest) when perl cannot be run.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/layouts.h"
#include "diff_grammar.h"
#include "engine_run.h"
#include "json_lite.h"
#include "match/search_handover.h"
#include "oracle_client.h"

namespace {

using namespace conformance;

// A case that needs more steps than this backtracks explosively here. Perl
// usually answers such a case at once, since it remembers the positions
// where a repeat of a complex group has already failed; so a case stopped
// by this limit is a shortfall of ours, not a missing verdict of Perl's.
constexpr uint32_t fuzz_match_limit = 2000000;
constexpr size_t batch_size = 400;
constexpr int max_shrink_rounds = 60;
// Every variant of a case stopped at the match limit runs to that limit, so
// such cases are shrunk for fewer rounds, once per generated pattern, and
// only when asked.
constexpr int max_limit_shrink_rounds = 12;

struct fuzz_case {
  node root;
  std::u32string pattern;
  std::u32string subject;
  std::string flags;  // Perl's letters, the mode's "a" included
  text_mode mode = text_mode::byte;
  bool has_mark = false;
  size_t offset = 0;  // where matching starts, in characters
};

const char* mode_name(text_mode m) {
  return m == text_mode::byte ? "byte" : m == text_mode::utf ? "utf" : "ucp";
}

std::string request_json(const fuzz_case& c) {
  return "{\"pattern\":" + json_quote(c.pattern) + ",\"subject\":" + json_quote(c.subject) +
         ",\"flags\":\"" + c.flags +
         "\",\"utf\":" + (c.mode == text_mode::byte ? "false" : "true") +
         (c.offset ? ",\"offset\":" + std::to_string(c.offset) : std::string()) +
         ",\"global\":true}";
}

// The start offset in the width's code units.
size_t unit_offset(const fuzz_case& c, int width) {
  std::vector<uint32_t> units;
  encode_units(c.subject.substr(0, c.offset), width, c.mode != text_mode::byte, &units);
  return units.size();
}

uint32_t compile_options(const fuzz_case& c) {
  uint32_t o = 0;
  if (c.flags.find("xx") != std::string::npos) o |= VORLO_EXTENDED_MORE;
  for (char f : c.flags) {
    if (f == 'i') o |= VORLO_CASELESS;
    if (f == 'm') o |= VORLO_MULTILINE;
    if (f == 's') o |= VORLO_DOTALL;
    if (f == 'x') o |= VORLO_EXTENDED;
    if (f == 'n') o |= VORLO_NO_AUTO_CAPTURE;
  }
  if (c.mode == text_mode::ucp) o |= VORLO_UCP;
  return o;
}

enum class outcome { agree, no_verdict, mismatch, soft_mismatch, our_limit };

struct verdict {
  outcome result = outcome::agree;
  std::string category;  // compile, groups, error, count, span, mark
  std::string perl, ours;
};

std::string spans_text(const std::vector<match_spans>& list) {
  std::string out = "[";
  for (size_t m = 0; m < list.size(); m++) {
    if (m) out += ",";
    out += "[";
    for (size_t g = 0; g < list[m].size(); g++) {
      if (g) out += ",";
      out += list[m][g].set() ? "[" + std::to_string(list[m][g].start) + "," +
                                    std::to_string(list[m][g].end) + "]"
                              : "null";
    }
    out += "]";
  }
  return out + "]";
}

bool perl_spans(const json_value* v, std::vector<match_spans>* out) {
  out->clear();
  if (!v || v->kind != json_value::type::array) return false;
  for (const auto& m : v->items) {
    match_spans spans;
    for (const auto& g : m.items) {
      if (g.is_null())
        spans.push_back(span{});
      else if (g.items.size() == 2)
        spans.push_back(
            span{static_cast<size_t>(g.items[0].number), static_cast<size_t>(g.items[1].number)});
      else
        return false;
    }
    out->push_back(spans);
  }
  return true;
}

// Where the capture groups stand in the pattern's tree, for the capture
// excusals of compare_with and compare. Indexed by group number; a number
// that several groups share (branch reset) has a flag only when all of
// them have it. Probe cases have no tree, so nothing is excused for them.
struct group_sites {
  // Inside a repeat (any quantifier).
  std::vector<bool> in_repeat;
  // Inside a repeat, where a path through the group can fail after setting
  // it and another path go on: in a branch of an alternation that a later
  // branch follows, in an atomic group or a possessive repeat, quantified
  // itself, or holding a choice to backtrack into.
  std::vector<bool> failed_path;
  // Inside a negative assertion or a condition's assertion, with neither an
  // alternation of two or more branches nor a repeat other than a possessive
  // one between that assertion and the group (its own quantifier included):
  // where Perl 5.36 can leave the group at the value its failed body gave it.
  std::vector<bool> kept_by_assertion;
  // Inside a negative assertion: Perl 5.36 can keep what its body gave the
  // group when the body matched, after backtracking to before it.
  std::vector<bool> in_negative;
  // Read by a back reference or a condition.
  std::vector<bool> read;
  // Quantified itself, with no minimum, and holding a group that stands
  // under a quantifier of its own: Perl 5.36 unsets such a group when its
  // repeat takes no iteration or not, by what else the body holds.
  std::vector<bool> over_repeated_group;
};

bool holds_repeated_group(const node& n, bool repeated) {
  if (n.kind == node_kind::group && n.group > 0 && !n.lookaround && repeated) return true;
  for (const node& k : n.kids)
    if (holds_repeated_group(k, repeated || n.kind == node_kind::quant)) return true;
  return false;
}

// Whether backtracking can go back into n for another way to match it.
bool holds_choice(const node& n) {
  if (n.kind == node_kind::quant || n.kind == node_kind::cond) return true;
  if (n.kind == node_kind::alt && n.kids.size() > 1) return true;
  for (const node& k : n.kids)
    if (holds_choice(k)) return true;
  return false;
}

// What lies between the root and a node, for collect_sites.
struct site_context {
  bool repeat = false;
  bool assertion = false;
  bool undone = false;          // an alternation or a giving-back repeat since the assertion
  bool failable = false;        // inside a repeat, in a branch that a later one follows, or in
                                // an atomic group or a possessive repeat
  bool quantified = false;      // the node is the item of a quantifier
  bool sealed = false;          // inside the assertion, in a positive lookaround or an atomic
                                // group, which backtracking does not go back into once it matched
  bool condition_head = false;  // the node is a condition's assertion
  bool negative = false;        // inside a negative assertion
};

void collect_sites(const node& n, site_context x, group_sites* s, std::vector<bool>* seen) {
  auto grow = [&](int g) {
    if (static_cast<size_t>(g) >= seen->size()) {
      seen->resize(g + 1, false);
      s->in_repeat.resize(g + 1, true);
      s->failed_path.resize(g + 1, true);
      s->kept_by_assertion.resize(g + 1, true);
      s->in_negative.resize(g + 1, true);
      s->read.resize(g + 1, false);
      s->over_repeated_group.resize(g + 1, false);
    }
  };
  bool quantified = x.quantified, condition_head = x.condition_head;
  x.quantified = x.condition_head = false;
  switch (n.kind) {
    case node_kind::alt:
      for (size_t i = 0; i < n.kids.size(); i++) {
        site_context k = x;
        k.undone = x.undone || (n.kids.size() > 1 && !x.sealed);
        k.failable = x.failable || (x.repeat && i + 1 < n.kids.size());
        collect_sites(n.kids[i], k, s, seen);
      }
      return;
    case node_kind::quant: {
      bool possessive = n.text.size() > 1 && n.text.back() == '+';
      const node& body = n.kids[0];
      if (n.min == 0 && body.kind == node_kind::group && body.group > 0 && !body.lookaround &&
          holds_repeated_group(body.kids[0], false))
        grow(body.group), s->over_repeated_group[body.group] = true;
      site_context k = x;
      k.failable = x.failable || (x.repeat && possessive);
      k.repeat = true;
      k.undone = x.undone || (!possessive && !x.sealed);
      k.quantified = true;
      for (const node& kid : n.kids) collect_sites(kid, k, s, seen);
      return;
    }
    case node_kind::backref:
      if (n.group > 0) grow(n.group), s->read[n.group] = true;
      return;
    case node_kind::cond: {
      if (!n.cond_assert && n.group > 0) grow(n.group), s->read[n.group] = true;
      for (size_t i = 0; i < n.kids.size(); i++) {
        site_context k = x;
        if (n.cond_assert && i == 0) {
          // An assertion inside another one's body can be left whole as
          // well, so nothing in it counts as undoing there.
          k.sealed = x.assertion;
          k.assertion = k.condition_head = true;
          k.undone = false;
        }
        collect_sites(n.kids[i], k, s, seen);
      }
      return;
    }
    case node_kind::group: {
      bool negative = n.lookaround && (n.text == U"(?!" || n.text == U"(?<!");
      if (negative) {
        x.negative = true;
        x.sealed = x.assertion;
        x.assertion = true;
        x.undone = false;
      }
      if (x.assertion && !negative && !condition_head && (n.lookaround || n.text == U"(?>"))
        x.sealed = true;
      if (n.text == U"(?>" && x.repeat) x.failable = true;
      if (n.group > 0 && !n.lookaround) {
        grow(n.group);
        (*seen)[n.group] = true;
        s->in_repeat[n.group] = s->in_repeat[n.group] && x.repeat;
        s->failed_path[n.group] =
            s->failed_path[n.group] && x.repeat &&
            (x.failable || quantified || (!n.kids.empty() && holds_choice(n.kids[0])));
        s->kept_by_assertion[n.group] = s->kept_by_assertion[n.group] && x.assertion && !x.undone;
        s->in_negative[n.group] = s->in_negative[n.group] && x.negative;
      }
      for (const node& k : n.kids) collect_sites(k, x, s, seen);
      return;
    }
    default:
      for (const node& k : n.kids) collect_sites(k, x, s, seen);
  }
}

group_sites sites_of(const node& root) {
  group_sites s;
  std::vector<bool> seen;
  collect_sites(root, site_context{}, &s, &seen);
  for (size_t g = 0; g < seen.size(); g++)
    if (!seen[g])
      s.in_repeat[g] = s.failed_path[g] = s.kept_by_assertion[g] = s.in_negative[g] = false;
  return s;
}

// Whether Perl's matches and ours differ only in groups for which
// `excused(match start, group, perl's span, ours)` holds: the same number
// of matches, the same whole-match spans.
template <typename Pred>
bool differ_only_in(const std::vector<match_spans>& perl, const std::vector<match_spans>& ours,
                    Pred excused) {
  if (perl.size() != ours.size()) return false;
  for (size_t m = 0; m < perl.size(); m++) {
    if (perl[m].empty()) return false;
    size_t n = std::max(perl[m].size(), ours[m].size());
    for (size_t g = 0; g < n; g++) {
      span p = g < perl[m].size() ? perl[m][g] : span{};
      span o = g < ours[m].size() ? ours[m][g] : span{};
      if (p == o) continue;
      if (g == 0 || !excused(perl[m][0].start, g, p, o)) return false;
    }
  }
  return true;
}

bool site(const std::vector<bool>& flags, size_t g) {
  return g < flags.size() && flags[g];
}

// What the groups held during our own attempts (8 bits, where spans are
// bytes as in Perl's "matches"): read at every automatic callout, for each
// start position apart, with and without NOTEMPTY_ATSTART. A value that
// Perl reports and that shows here only on some path of the attempt at the
// match's start is a value a failed path gave the group.
struct attempt_values {
  std::vector<std::set<size_t>> starts, ends;  // by group
  std::vector<bool> reset;                     // set and then unset again
};

struct search_values {
  std::map<size_t, attempt_values> by_start;
  attempt_values* current = nullptr;
  std::vector<bool> set_in_attempt;
};

int record_values(vorlo_callout_block_8* b, void* data) {
  auto* v = static_cast<search_values*>(data);
  attempt_values& a = *v->current;
  if (b->cb_flags & vorlo::callout_flag_start_match)
    v->set_in_attempt.assign(v->set_in_attempt.size(), false);
  for (size_t g = 1; g < a.starts.size(); g++) {
    bool set = g < b->cb_group_limit && b->cb_offsets[2 * g] != VORLO_UNSET;
    if (set) {
      a.starts[g].insert(b->cb_offsets[2 * g]);
      a.ends[g].insert(b->cb_offsets[2 * g + 1]);
      v->set_in_attempt[g] = true;
    } else if (v->set_in_attempt[g]) {
      a.reset[g] = true;
    }
  }
  return 0;
}

// Compiles the pattern text in 8 bits with automatic callouts and runs an
// anchored attempt, with and without notempty_atstart, at every start our
// search can try, so that `callout` sees every item every path reaches.
// `at_start(at, groups)` runs before the attempts at each start and returns
// false to stop there. Returns false where the pattern does not compile or
// the blocks cannot be had.
template <typename AtStart>
bool run_each_start(const fuzz_case& c, const std::u32string& pattern_text,
                    int (*callout)(vorlo_callout_block_8*, void*), void* data,
                    std::vector<uint8_t>* pattern_units, AtStart at_start) {
  bool utf = c.mode != text_mode::byte;
  std::vector<uint32_t> p32, s32;
  if (!encode_units(pattern_text, 8, utf, &p32) || !encode_units(c.subject, 8, utf, &s32))
    return false;
  std::vector<uint8_t>& pattern = *pattern_units;
  pattern.assign(p32.begin(), p32.end());
  std::vector<uint8_t> subject(s32.begin(), s32.end());
  int error = 0;
  size_t error_offset = 0;
  vorlo_code_8* code =
      vorlo_compile_8(pattern.data(), pattern.size(),
                      compile_options(c) | VORLO_AUTO_CALLOUT | (utf ? VORLO_UTF : 0), &error,
                      &error_offset, nullptr);
  if (code == nullptr) return false;
  conformance::jit_for_way(code, "/" + to_utf8(pattern_text) + "/ with callouts");
  uint32_t groups = 0;
  vorlo_pattern_info_8(code, VORLO_INFO_CAPTURE_COUNT, &groups);
  vorlo_match_data_8* md = vorlo_match_data_create_from_pattern_8(code, nullptr);
  vorlo_match_context_8* mc = vorlo_match_context_create_8(nullptr);
  bool ran = md && mc;
  if (ran) {
    vorlo_set_callout_8(mc, callout, data);
    vorlo_set_match_limit_8(mc, fuzz_match_limit);
    for (size_t at = unit_offset(c, 8); at <= subject.size(); at++) {
      if (utf && at < subject.size() && (subject[at] & 0xc0) == 0x80) continue;
      if (!at_start(at, groups)) break;
      for (uint32_t o : {0u, static_cast<uint32_t>(VORLO_NOTEMPTY_ATSTART)})
        vorlo_match_8(code, subject.data(), subject.size(), at, o | VORLO_ANCHORED, md, mc);
    }
  }
  vorlo_match_context_free_8(mc);
  vorlo_match_data_free_8(md);
  vorlo_code_free_8(code);
  return ran;
}

void add_values(const fuzz_case& c, const std::u32string& pattern_text, search_values* out) {
  search_values& v = *out;
  std::vector<uint8_t> pattern;
  bool first = true;
  run_each_start(c, pattern_text, record_values, &v, &pattern, [&](size_t at, uint32_t groups) {
    if (first) v.set_in_attempt.assign(groups + 1, false), first = false;
    attempt_values& a = v.by_start[at];
    if (a.starts.size() < groups + 1) {
      a.starts.resize(groups + 1);
      a.ends.resize(groups + 1);
      a.reset.resize(groups + 1, false);
    }
    v.current = &a;
    return true;
  });
}

// Whether our search, at some start the search tries, reaches a backtracking
// verb ((*COMMIT), (*SKIP), (*PRUNE) or (*THEN), named or not): the
// automatic callout before it fires. Excusals for verb faults of Perl need
// this, so that a verb standing where no path goes excuses nothing.
struct verb_watch {
  const std::vector<uint8_t>* pattern;
  bool reached = false;
};

int watch_verbs(vorlo_callout_block_8* b, void* data) {
  auto* w = static_cast<verb_watch*>(data);
  static const char* const verbs[] = {"(*COMMIT", "(*SKIP", "(*PRUNE", "(*THEN"};
  const std::vector<uint8_t>& p = *w->pattern;
  size_t at = b->cb_pattern_offset;
  for (const char* verb : verbs) {
    size_t n = std::strlen(verb);
    if (at + n < p.size() && std::memcmp(p.data() + at, verb, n) == 0 &&
        (p[at + n] == ')' || p[at + n] == ':'))
      w->reached = true;
  }
  return 0;
}

bool verb_reached(const fuzz_case& c) {
  std::vector<uint8_t> pattern;
  verb_watch w{&pattern};
  if (!run_each_start(c, c.pattern, watch_verbs, &w, &pattern,
                      [&](size_t, uint32_t) { return !w.reached; }))
    return true;
  return w.reached;
}

// An (*ACCEPT) inside an assertion, an atomic group or a possessive repeat.
bool accept_enclosed(const node& n, bool inside) {
  if (n.kind == node_kind::leaf) return inside && n.text == U"(*ACCEPT)";
  bool in = inside || (n.kind == node_kind::group && (n.lookaround || n.text == U"(?>")) ||
            (n.kind == node_kind::quant && n.text.size() > 1 && n.text.back() == U'+');
  for (const node& k : n.kids)
    if (accept_enclosed(k, in)) return true;
  return false;
}

// A (*MARK) or \K inside a possessive repeat.
bool mark_or_keep_in_possessive(const node& n, bool inside) {
  if (n.kind == node_kind::leaf)
    return inside && (n.text == U"\\K" || n.text.rfind(U"(*MARK", 0) == 0 ||
                      n.text.rfind(U"(*:", 0) == 0);
  bool in = inside || (n.kind == node_kind::quant && n.text.size() > 1 && n.text.back() == U'+');
  for (const node& k : n.kids)
    if (mark_or_keep_in_possessive(k, in)) return true;
  return false;
}

bool holds_group(const node& n) {
  if (n.kind == node_kind::group && n.group > 0 && !n.lookaround) return true;
  for (const node& k : n.kids)
    if (holds_group(k)) return true;
  return false;
}

// The negative lookarounds that hold a capture group, in preorder.
void negative_with_groups(node* n, std::vector<node*>* out) {
  if (n->kind == node_kind::group && (n->text == U"(?!" || n->text == U"(?<!") && holds_group(*n))
    out->push_back(n);
  for (node& k : n->kids) negative_with_groups(&k, out);
}

// What the groups of each negative assertion's body held when the body
// matched, wherever matching tried it: from the pattern with that one
// assertion made positive and failing after it, (?:(?=...)(*FAIL)), so that
// a callout shows its groups and backtracking goes on to every other place.
// Perl 5.36 can keep those values after backtracking to before the
// assertion.
search_values values_of_matched_bodies(const fuzz_case& c) {
  search_values v;
  for (size_t i = 0; i < 4; i++) {
    node variant = c.root;
    std::vector<node*> negatives;
    negative_with_groups(&variant, &negatives);
    if (i >= negatives.size()) break;
    node positive = *negatives[i];
    positive.text = positive.text == U"(?!" ? U"(?=" : U"(?<=";
    node fail;
    fail.kind = node_kind::leaf;
    fail.text = U"(*FAIL)";
    node body;
    body.kind = node_kind::seq;
    body.kids = {positive, fail};
    node branches;
    branches.kind = node_kind::alt;
    branches.kids = {body};
    node wrapper;
    wrapper.kind = node_kind::group;
    wrapper.text = U"(?:";
    wrapper.kids = {branches};
    *negatives[i] = std::move(wrapper);
    add_values(c, print_pattern(variant), &v);
  }
  return v;
}

search_values values_in_search(const fuzz_case& c) {
  search_values v;
  add_values(c, c.pattern, &v);
  return v;
}

// Whether our attempt at `start` gave group g Perl's value p on some path:
// its start and its end (Perl can keep an end after backtracking into the
// group); an unset value counts where the group was unset again after being
// set.
bool seen_in_search(const search_values& v, size_t start, size_t g, span p) {
  auto a = v.by_start.find(start);
  if (a == v.by_start.end() || g >= a->second.starts.size()) return false;
  if (!p.set()) return a->second.reset[g];
  return a->second.starts[g].count(p.start) && a->second.ends[g].count(p.end);
}

// Warnings about what a pattern does to no purpose leave Perl's answer as
// it is; any other warning may mean that Perl read the pattern otherwise.
bool harmless_warnings(const json_value& list) {
  static const char* const harmless[] = {"Useless use of greediness modifier",
                                         "matches null string many times",
                                         "Quantifier unexpected on zero-length expression"};
  if (list.kind != json_value::type::array) return false;
  for (const auto& w : list.items) {
    std::string text = to_utf8(w.text);
    bool known = false;
    for (const char* h : harmless) known = known || text.find(h) != std::string::npos;
    if (!known) return false;
  }
  return true;
}

// The reply's field that holds the spans in the width's units.
const char* field_of(const fuzz_case& c, int width) {
  return c.mode == text_mode::byte ? "matches"
         : width == 8              ? "matches"
         : width == 16             ? "matches_u16"
                                   : "matches_cp";
}

verdict compare_with(const fuzz_case& c, const std::string& reply, uint32_t extra_options) {
  verdict v;
  json_value perl;
  std::vector<match_spans> expected_limit;
  auto skip = [&](const char* reason) {
    v.result = outcome::no_verdict;
    v.category = reason;
    return v;
  };
  if (!json_parse(reply, &perl)) return skip("unreadable reply");
  if (perl.get("timeout")) return skip("perl timeout");
  if (perl.get("error")) return skip("perl error");
  if (const json_value* w = perl.get("warnings"); w && !harmless_warnings(*w))
    return skip("perl warning");
  if (perl.get("truncated")) return skip("too many matches");
  const json_value* compile_error = perl.get("compile_error");
  bool perl_compiles = !compile_error || compile_error->is_null();
  for (int width : {8, 16, 32}) {
    run_request rq;
    rq.pattern = c.pattern;
    rq.subject = c.subject;
    rq.start_offset = unit_offset(c, width);
    rq.compile_options = compile_options(c) | extra_options;
    rq.utf = c.mode != text_mode::byte;
    rq.global = true;
    rq.max_matches = 100000;
    rq.match_limit = fuzz_match_limit;
    run_result r = run_engine(rq, width);
    std::string w = " (" + std::to_string(width) + "-bit)";
    if ((r.compile_error == 0) != perl_compiles) {
      v.result = outcome::mismatch;
      v.category = "compile";
      v.perl = perl_compiles ? "compiles" : "compile error: " + to_utf8(compile_error->text);
      v.ours = r.compile_error ? "compile error " + std::to_string(r.compile_error) + " at " +
                                     std::to_string(r.error_offset)
                               : "compiles";
      v.ours += w;
      return v;
    }
    if (!perl_compiles) return v;
    const json_value* groups = perl.get("groups");
    if (groups && static_cast<uint32_t>(groups->number) != r.capture_count) {
      v.result = outcome::mismatch;
      v.category = "groups";
      v.perl = std::to_string(static_cast<uint32_t>(groups->number)) + " groups";
      v.ours = std::to_string(r.capture_count) + " groups" + w;
      return v;
    }
    if (r.match_rc == VORLO_ERROR_MATCHLIMIT || r.match_rc == VORLO_ERROR_DEPTHLIMIT ||
        r.match_rc == VORLO_ERROR_HEAPLIMIT) {
      v.result = outcome::our_limit;
      v.category = "limit";
      v.perl = perl_spans(perl.get(field_of(c, width)), &expected_limit)
                   ? spans_text(expected_limit)
                   : "answers";
      v.ours = "match error " + std::to_string(r.match_rc) + w;
      return v;
    }
    if (r.match_rc == VORLO_ERROR_RECURSELOOP) return skip("our recursion loop");
    if (r.match_rc < 0 && r.match_rc != VORLO_ERROR_NOMATCH) {
      v.result = outcome::mismatch;
      v.category = "error";
      v.perl = "answers";
      v.ours = "match error " + std::to_string(r.match_rc) + w;
      return v;
    }
    std::vector<match_spans> expected;
    if (!perl_spans(perl.get(field_of(c, width)), &expected)) return skip("unreadable spans");
    if (expected != r.matches) {
      bool only_inner = expected.size() == r.matches.size();
      for (size_t m = 0; only_inner && m < expected.size(); m++)
        only_inner =
            !expected[m].empty() && !r.matches[m].empty() && expected[m][0] == r.matches[m][0];
      // Perl 5.36 keeps what a negative assertion (or a condition's
      // assertion that fails) captured before failing: "(?!(a)x)" on "a"
      // leaves group 1 at 0-1 there; here it is unset.
      // Such a group must hold Perl's value on some path of our own attempt at
      // the match's start.
      group_sites sites = sites_of(c.root);
      search_values seen = width == 8 ? values_in_search(c) : search_values{};
      search_values matched = width == 8 ? values_of_matched_bodies(c) : search_values{};
      auto kept = [&](size_t at, size_t g, span p, span o) {
        if (!p.set() || o.set()) return false;
        return (site(sites.kept_by_assertion, g) && seen_in_search(seen, at, g, p)) ||
               (site(sites.in_negative, g) && seen_in_search(matched, at, g, p));
      };
      if (differ_only_in(expected, r.matches, kept)) return skip("captures of a failed assertion");
      // Inner groups of repeats differ where Perl keeps what a failed path
      // (an alternative, an iteration) gave them, or, for a quantified group
      // holding a repeated group, unsets it after an empty repeat. Both
      // values are then ones our own attempt gave the group.
      bool soft = differ_only_in(expected, r.matches, [&](size_t at, size_t g, span p, span o) {
        if (kept(at, g, p, o)) return true;
        if (!seen_in_search(seen, at, g, o)) return false;
        if (site(sites.failed_path, g) && seen_in_search(seen, at, g, p)) return true;
        return site(sites.in_repeat, g) && !p.set() && o.set() &&
               site(sites.over_repeated_group, g);
      });
      v.result = soft ? outcome::soft_mismatch : outcome::mismatch;
      v.category = expected.size() != r.matches.size() ? "count" : only_inner ? "captures" : "span";
      v.perl = spans_text(expected);
      v.ours = spans_text(r.matches) + w;
      return v;
    }
    if (!expected.empty()) {
      const json_value* mark = perl.get("mark");
      bool perl_named = mark && mark->kind == json_value::type::string;
      bool perl_unnamed = mark && mark->kind == json_value::type::boolean;
      if (!perl_unnamed &&
          (perl_named != r.mark.has_value() || (perl_named && mark->text != *r.mark))) {
        v.result = outcome::mismatch;
        v.category = "mark";
        v.perl = perl_named ? "mark " + to_utf8(mark->text) : "no mark";
        v.ours = (r.mark ? "mark " + to_utf8(*r.mark) : std::string("no mark")) + w;
        return v;
      }
    }
  }
  return v;
}

bool has_backtracking_verb(const std::u32string& p) {
  for (const char32_t* verb : {U"(*COMMIT)", U"(*SKIP)", U"(*PRUNE)", U"(*THEN)"})
    if (p.find(verb) != std::u32string::npos) return true;
  return false;
}

// Whether the start positions a search tries can change the answer of the
// widths: (*COMMIT) and (*SKIP) act on the starts after a failed attempt
// ((*PRUNE) and (*THEN) only end the current one), and the start-up checks
// differ by width only for characters of several code units in 8 bits
// (which test their first unit) and those above 255 in 16 and 32 bits (which
// all test the start bitmap's last bit).
bool start_dependent_widths(const fuzz_case& c) {
  if (c.mode == text_mode::byte) return false;
  if (c.pattern.find(U"(*COMMIT)") == std::u32string::npos &&
      c.pattern.find(U"(*SKIP)") == std::u32string::npos)
    return false;
  for (size_t i = c.offset; i < c.subject.size(); i++)
    if (c.subject[i] > 0x7f) return true;
  return false;
}

// The three widths must give one answer, in characters, whatever Perl says
// (and also where it gives no verdict). With only_wide, the 8-bit answer is
// left out: 16 and 32 bits are compared with each other.
verdict compare_widths(const fuzz_case& c, uint32_t extra_options, bool only_wide = false) {
  verdict v;
  std::string texts[3];
  std::vector<match_spans> answers[3];
  int errors[3] = {0, 0, 0};
  const int widths[3] = {8, 16, 32};
  for (int w = 0; w < 3; w++) {
    int width = widths[w];
    run_request rq;
    rq.pattern = c.pattern;
    rq.subject = c.subject;
    rq.start_offset = unit_offset(c, width);
    rq.compile_options = compile_options(c) | extra_options;
    rq.utf = c.mode != text_mode::byte;
    rq.global = true;
    rq.max_matches = 100000;
    rq.match_limit = fuzz_match_limit;
    run_result r = run_engine(rq, width);
    if (r.match_rc == VORLO_ERROR_MATCHLIMIT || r.match_rc == VORLO_ERROR_DEPTHLIMIT ||
        r.match_rc == VORLO_ERROR_HEAPLIMIT)
      return v;
    for (auto& m : r.matches)
      for (auto& g : m)
        if (g.set())
          g = span{unit_to_char(r.units, width, rq.utf, g.start),
                   unit_to_char(r.units, width, rq.utf, g.end)};
    errors[w] = r.compile_error                                       ? 1
                : r.match_rc < 0 && r.match_rc != VORLO_ERROR_NOMATCH ? r.match_rc
                                                                      : 0;
    texts[w] =
        (errors[w] ? "error " + std::to_string(errors[w]) + " " : "") + spans_text(r.matches);
    answers[w] = std::move(r.matches);
  }
  int base = only_wide ? 1 : 0;
  for (int w = base + 1; w < 3; w++)
    if (answers[w] != answers[base] || errors[w] != errors[base]) {
      v.result = outcome::mismatch;
      v.category = "widths";
      v.perl = std::to_string(widths[base]) + "-bit: " + texts[base] + " (in characters)";
      v.ours = std::to_string(widths[w]) + "-bit: " + texts[w];
      return v;
    }
  return v;
}

// Partial matching, checked without Perl: when the subject holds a match
// [s, e) with e > s + 1, the subject cut inside it, after s, must give a
// partial or complete match with VORLO_PARTIAL_HARD, never "no match".
// Items that look at the end of the subject or around it (assertions,
// boundaries, anchors, verbs, conditions) are left out, since a cut can
// change their answer.
verdict check_partial(const fuzz_case& c) {
  verdict v;
  if (c.offset) return v;
  // In multiline mode ^ does not match after a newline that ends the
  // subject, so a cut just after a newline can remove a match.
  // (A '^' after '[' negates a class.)
  if (c.flags.find('m') != std::string::npos || c.pattern.find(U"(?m") != std::u32string::npos)
    for (size_t i = 0; i < c.pattern.size(); i++)
      if (c.pattern[i] == '^' && (i == 0 || c.pattern[i - 1] != '[')) return v;
  for (const char32_t* item : {U"(?=", U"(?!", U"(?<", U"(*", U"\\K", U"(?(", U"\\G", U"\\b",
                               U"\\B", U"$", U"\\Z", U"\\z", U"(?R", U"(?1", U"(?2", U"(?3"})
    if (c.pattern.find(item) != std::u32string::npos) return v;
  run_request rq;
  rq.pattern = c.pattern;
  rq.subject = c.subject;
  rq.compile_options = compile_options(c);
  rq.utf = c.mode != text_mode::byte;
  rq.match_limit = fuzz_match_limit;
  run_result full = run_engine(rq, 32);
  if (full.compile_error || full.matches.empty()) return v;
  const span whole = full.matches[0][0];
  if (!whole.set() || whole.end < whole.start + 2) return v;
  rq.subject = c.subject.substr(
      0, whole.start + (whole.end - whole.start) / 2 + (whole.end - whole.start) % 2);
  rq.match_options = VORLO_PARTIAL_HARD;
  run_result cut = run_engine(rq, 32);
  if (cut.match_rc == VORLO_ERROR_NOMATCH) {
    v.result = outcome::mismatch;
    v.category = "partial";
    v.perl = "match " + spans_text({full.matches[0]}) + " on the whole subject";
    v.ours = "no match with partial_hard on the first " + std::to_string(rq.subject.size()) +
             " characters";
  }
  return v;
}

// Our matches of a pattern in 8-bit units, with the case's options.
run_result run_ours(const fuzz_case& c, const std::u32string& pattern) {
  run_request rq;
  rq.pattern = pattern;
  rq.subject = c.subject;
  rq.start_offset = unit_offset(c, 8);
  rq.compile_options = compile_options(c);
  rq.utf = c.mode != text_mode::byte;
  rq.global = true;
  rq.max_matches = 100000;
  rq.match_limit = fuzz_match_limit;
  return run_engine(rq, 8);
}

// Perl's matches in 8-bit units.
bool perl_matches(const std::string& reply, std::vector<match_spans>* out) {
  json_value perl;
  return json_parse(reply, &perl) && perl_spans(perl.get("matches"), out);
}

// Whether Perl's matches are ours with some left out, every group of the
// kept ones alike; our run goes to `ours`, and the indexes of our matches
// that Perl lacks to `missing`.
bool perl_lost_matches(const fuzz_case& c, const std::string& reply,
                       std::vector<size_t>* missing = nullptr, run_result* ours = nullptr) {
  std::vector<match_spans> expected;
  if (!perl_matches(reply, &expected)) return false;
  run_result r = run_ours(c, c.pattern);
  if (r.match_rc < 0 && r.match_rc != VORLO_ERROR_NOMATCH) return false;
  size_t k = 0;
  for (size_t m = 0; m < r.matches.size(); m++) {
    if (k < expected.size() && r.matches[m] == expected[k])
      k++;
    else if (missing)
      missing->push_back(m);
  }
  bool lost = k == expected.size() && expected.size() < r.matches.size();
  if (ours) *ours = std::move(r);
  return lost;
}

// Whether a match of Perl's global loop starts before the end of the match
// before it, which a search from the previous end, as ours, never gives.
bool perl_starts_before_previous_end(const std::string& reply) {
  std::vector<match_spans> expected;
  if (!perl_matches(reply, &expected)) return false;
  for (size_t m = 1; m < expected.size(); m++)
    if (!expected[m].empty() && !expected[m - 1].empty() &&
        expected[m][0].start < expected[m - 1][0].end)
      return true;
  return false;
}

// Whether our answer for a model of the pattern (the tree as Perl reads
// it) is Perl's answer, every group alike.
bool model_agrees(const fuzz_case& c, const std::string& reply, const node& model) {
  std::vector<match_spans> expected;
  if (!perl_matches(reply, &expected)) return false;
  run_result r = run_ours(c, print_pattern(model));
  return r.compile_error == 0 && (r.match_rc >= 0 || r.match_rc == VORLO_ERROR_NOMATCH) &&
         r.matches == expected;
}

// Whether Perl's matches are ours with only the starts moved forward inside
// the match, as a \K kept after backtracking out of it moves them.
bool only_kept_starts_differ(const fuzz_case& c, const std::string& reply) {
  std::vector<match_spans> expected;
  if (!perl_matches(reply, &expected)) return false;
  run_result r = run_ours(c, c.pattern);
  if (r.matches.size() != expected.size()) return false;
  for (size_t m = 0; m < expected.size(); m++) {
    const match_spans &p = expected[m], &o = r.matches[m];
    if (p.size() != o.size() || p.empty() || p[0].end != o[0].end || p[0].start < o[0].start ||
        !std::equal(p.begin() + 1, p.end(), o.begin() + 1))
      return false;
  }
  return true;
}

// The first UTF-8 byte of c.
unsigned lead_byte(char32_t c) {
  return c < 0x80      ? c
         : c < 0x800   ? 0xc0 | (c >> 6)
         : c < 0x10000 ? 0xe0 | (c >> 12)
                       : 0xf0 | (c >> 18);
}

// Whether every match of ours that Perl lacks starts just after a failed
// attempt could have skipped it: the character there and the one before
// begin with the UTF-8 byte of a repeated literal of the pattern, and the
// two differ.
bool lost_after_lead_byte(const fuzz_case& c, const std::string& reply) {
  std::vector<size_t> missing;
  run_result r;
  if (!perl_lost_matches(c, reply, &missing, &r)) return false;
  std::u32string wide = repeated_wide_literals(c.root);
  for (size_t m : missing) {
    size_t i = unit_to_char(r.units, 8, true, r.matches[m][0].start);
    if (i == 0 || i >= c.subject.size()) return false;
    char32_t here = c.subject[i], before = c.subject[i - 1];
    bool shared = false;
    for (char32_t x : wide)
      shared = shared || (here > 0x7f && before > 0x7f && lead_byte(here) == lead_byte(x) &&
                          lead_byte(before) == lead_byte(x) && here != before);
    if (!shared) return false;
  }
  return true;
}

// Whether the first match where Perl and we part touches a \r\n of the
// subject.
bool parts_at_crlf(const fuzz_case& c, const std::string& reply) {
  std::vector<match_spans> expected;
  if (!perl_matches(reply, &expected)) return false;
  run_result r = run_ours(c, c.pattern);
  size_t m = 0;
  while (m < expected.size() && m < r.matches.size() && expected[m] == r.matches[m]) m++;
  size_t lo = SIZE_MAX, hi = 0;
  for (const auto* list : {&expected, &r.matches})
    if (m < list->size() && !(*list)[m].empty()) {
      lo = std::min(lo, (*list)[m][0].start);
      hi = std::max(hi, (*list)[m][0].end);
    }
  if (lo == SIZE_MAX) return false;
  lo = unit_to_char(r.units, 8, c.mode != text_mode::byte, lo);
  hi = unit_to_char(r.units, 8, c.mode != text_mode::byte, hi);
  for (size_t i = lo == 0 ? 0 : lo - 1; i + 1 < c.subject.size() && i <= hi; i++)
    if (c.subject[i] == '\r' && c.subject[i + 1] == '\n') return true;
  return false;
}

// Verb shapes where Perl 5.36 parts from its own rules (see
// known-differences). Each names the smallest tree shape and, where the
// shape alone is not enough, how Perl's list of matches differs from ours.

bool is_verb_leaf(const node& n) {
  return n.kind == node_kind::leaf && n.text.rfind(U"(*", 0) == 0 && n.text != U"(*FAIL)";
}

// Characters every match of n takes, or -1 when that varies (references,
// calls and conditions count as varying, and so do \R and \X).
long fixed_width(const node& n) {
  switch (n.kind) {
    case node_kind::leaf:
      if (n.zero_width) return 0;
      return n.text == U"\\R" || n.text == U"\\X" ? -1 : 1;
    case node_kind::seq: {
      long sum = 0;
      for (const auto& k : n.kids) {
        long w = fixed_width(k);
        if (w < 0) return -1;
        sum += w;
      }
      return sum;
    }
    case node_kind::alt: {
      long w = n.kids.empty() ? 0 : fixed_width(n.kids[0]);
      for (const auto& k : n.kids)
        if (fixed_width(k) != w) return -1;
      return w;
    }
    case node_kind::group:
      return n.lookaround ? 0 : n.kids.empty() ? 0 : fixed_width(n.kids[0]);
    case node_kind::quant: {
      long w = fixed_width(n.kids[0]);
      if (w == 0) return 0;
      return w < 0 || n.min != n.max ? -1 : w * n.min;
    }
    default:
      return -1;
  }
}

bool holds_capture(const node& n) {
  if (n.kind == node_kind::group && n.group > 0) return true;
  for (const auto& k : n.kids)
    if (holds_capture(k)) return true;
  return false;
}

// Whether n holds a verb or mark that Perl's separate run of a repeat's
// iteration confines (an (*ACCEPT) only inside an assertion, which there
// ends the whole match).
bool holds_confined_verb(const node& n, bool in_assertion) {
  if (is_verb_leaf(n)) return n.text != U"(*ACCEPT)" || in_assertion;
  if (n.kind == node_kind::group && n.lookaround) in_assertion = true;
  if (n.kind == node_kind::cond && n.cond_assert) in_assertion = true;
  for (const auto& k : n.kids)
    if (holds_confined_verb(k, in_assertion)) return true;
  return false;
}

// A repeat, not possessive, of a group whose body takes one fixed number of
// characters (at least one), holds no capture group, and holds a verb or
// mark: Perl 5.36 runs each iteration on its own ("(?:a(*PRUNE)x)?a" on
// "ab" gives 0-1 there, "(?:a(*PRUNE)x|)a" no match).
bool verb_in_fixed_repeat(const node& n) {
  if (n.kind == node_kind::quant && !(n.text.size() > 1 && n.text.back() == '+')) {
    const node& g = n.kids[0];
    if (g.kind == node_kind::group && !g.lookaround && !g.kids.empty() &&
        fixed_width(g.kids[0]) > 0 && !holds_capture(g.kids[0]) &&
        holds_confined_verb(g.kids[0], false))
      return true;
  }
  for (const auto& k : n.kids)
    if (verb_in_fixed_repeat(k)) return true;
  return false;
}

// Whether a branch starts with a literal character, as Perl 5.36 merges
// such branches of an alternation into one test.
bool starts_literal(const node& seq) {
  if (seq.kids.empty()) return false;
  const node& first = seq.kids[0];
  if (first.kind == node_kind::group && !first.lookaround && first.group == 0 &&
      !first.kids.empty() && first.kids[0].kids.size() == 1)
    return starts_literal(first.kids[0].kids[0]);
  if (first.kind != node_kind::leaf || first.zero_width) return false;
  const std::u32string& t = first.text;
  if (t.size() == 1) return t != U".";
  if (t.size() == 3 && t[0] == '[' && t[1] != '^' && t[2] == ']') return true;
  if (t[0] != '\\') return false;
  return t.size() == 2 ? std::u32string(U".*([\\tr").find(t[1]) != std::u32string::npos
                       : t[1] == 'x' || t[1] == 'o' || t.rfind(U"\\N{", 0) == 0;
}

// Whether a (*THEN) in n goes to the alternation around n: one not inside a
// nested alternation or a condition.
bool then_reaches_out(const node& n) {
  if (n.kind == node_kind::leaf) return n.text == U"(*THEN)";
  if (n.kind == node_kind::cond) return false;
  if (n.kind == node_kind::alt && n.kids.size() > 1) return false;
  for (const auto& k : n.kids)
    if (then_reaches_out(k)) return true;
  return false;
}

// Whether a branch holds only option settings, comments and blanks.
bool matches_nothing_but_empty(const node& seq) {
  for (const auto& k : seq.kids)
    if (k.kind != node_kind::leaf || !k.zero_width ||
        !(k.text.rfind(U"(?", 0) == 0 || k.text == U" " || k.text == U"#c\n"))
      return false;
  return true;
}

// An alternation with a (*THEN) in a branch that starts with a literal, and
// another branch that starts with one or is empty: Perl 5.36 skips all such
// branches when the verb fires ("a(*THEN)b|ac" on "ac" does not match there).
bool then_in_merged_branches(const node& n) {
  if (n.kind == node_kind::alt && n.kids.size() > 1) {
    bool then_branch = false, other = false;
    for (size_t i = 0; i < n.kids.size(); i++) {
      const node& b = n.kids[i];
      bool lit = starts_literal(b);
      if (lit && then_reaches_out(b) && !then_branch)
        then_branch = true;
      else if (lit || matches_nothing_but_empty(b))
        other = true;
    }
    if (then_branch && other) return true;
  }
  for (const auto& k : n.kids)
    if (then_in_merged_branches(k)) return true;
  return false;
}

bool holds_leaf(const node& n, const std::u32string& text) {
  if (n.kind == node_kind::leaf) return n.text == text;
  for (const auto& k : n.kids)
    if (holds_leaf(k, text)) return true;
  return false;
}

// An assertion, or a condition on a lookahead or lookbehind, that holds a
// (*THEN) going out of it, inside an alternation that is repeated or in a
// pattern with another alternation: Perl 5.36 takes the verb's failure as
// the assertion's, goes on after the assertion and lets the verb act at a
// later alternation, so that its answer depends on how those are written
// ("x|(?(?=(*THEN)\V)|(?:\d|c)?\s)" matches "\n" there,
// "x|(?(?=(*THEN)\V)|(?:d|c)?\s)" does not; "(?:.(?!(*THEN)k)|)+" gives
// 0-2 on "cd" there, "(?:.(?!(*THEN)k)|)" 0-0).
bool then_assertion(const node& n) {
  if (n.kind == node_kind::group && n.lookaround) return then_reaches_out(n);
  if (n.kind != node_kind::cond || !n.cond_assert || n.kids.empty()) return false;
  const node& a = n.kids[0];
  return (a.text == U"(?=" || a.text == U"(?<=") && then_reaches_out(a);
}
bool is_alternation(const node& n) {
  return n.kind == node_kind::alt && n.kids.size() > 1;
}
size_t count_alternations(const node& n) {
  size_t sum = is_alternation(n) ? 1 : 0;
  for (const auto& k : n.kids) sum += count_alternations(k);
  return sum;
}
// Whether such an assertion stands below n with `around` alternations on
// the way down to it, and either fewer than `total` alternations in the
// pattern enclose it or one that does stands in a repeat.
bool then_assertion_below(const node& n, size_t around, size_t total, bool quant_above,
                          bool repeated_alt) {
  if (is_alternation(n)) {
    around++;
    repeated_alt = repeated_alt || quant_above;
  }
  if (then_assertion(n)) return around > 0 && (around < total || repeated_alt);
  quant_above = quant_above || n.kind == node_kind::quant;
  for (const auto& k : n.kids)
    if (then_assertion_below(k, around, total, quant_above, repeated_alt)) return true;
  return false;
}
bool then_in_assertion(const node& root) {
  return then_assertion_below(root, 0, count_alternations(root), false, false);
}

// Whether a (*PRUNE), (*SKIP), (*COMMIT) or (*THEN) stands where a negative
// assertion or a condition's assertion absorbs it: that assertion is the
// outermost of the assertions, atomic groups and possessive repeats around
// it (and, for a (*THEN), no alternation encloses it at all). Perl 5.36 lets such
// a verb act again later ("(?(?!(*SKIP)b)a??b|)" on "Ab" gives 1-1 there,
// with a?b 0-2; "(?:(?!(*SKIP)\t)){2}" does not match "" there, the two
// assertions written out do).
enum class outer_bound { none, absorbing, passing };
bool absorbed_verb(const node& n, outer_bound outer, bool alt_above) {
  if (n.kind == node_kind::leaf)
    return outer == outer_bound::absorbing &&
           (n.text == U"(*PRUNE)" || n.text == U"(*SKIP)" || n.text == U"(*COMMIT)" ||
            (n.text == U"(*THEN)" && !alt_above));
  if (n.kind == node_kind::alt && n.kids.size() > 1) alt_above = true;
  if (outer == outer_bound::none) {
    if (n.kind == node_kind::group && n.lookaround) {
      bool negative = n.text == U"(?!" || n.text == U"(?<!";
      outer = negative ? outer_bound::absorbing : outer_bound::passing;
    } else if (n.kind == node_kind::group && n.text == U"(?>") {
      outer = outer_bound::passing;
    } else if (n.kind == node_kind::quant && n.text.size() > 1 && n.text.back() == '+') {
      outer = outer_bound::passing;
    }
  }
  for (size_t i = 0; i < n.kids.size(); i++) {
    // A condition's assertion absorbs whatever its kind.
    bool cond_assertion = n.kind == node_kind::cond && n.cond_assert && i == 0;
    if (cond_assertion && outer == outer_bound::none) {
      for (const auto& k : n.kids[0].kids)
        if (absorbed_verb(k, outer_bound::absorbing, alt_above)) return true;
      continue;
    }
    if (absorbed_verb(n.kids[i], outer, alt_above)) return true;
  }
  return false;
}

// A (*THEN) after a group holding an alternation, in the same branch: Perl
// 5.36 goes back into that closed alternation when the verb fires, rather
// than to the next branch of the one around the verb, or acting as
// (*PRUNE) ("(?:|k)(*THEN)(?<=k)" on "k" gives 0-1 there, with (*PRUNE)
// 1-1). A (*PRUNE) after a repeat of such a group is not kept either
// ("(?:s|sb)+(*PRUNE)s" gives 2-4 on "ssss" there, "s+(*PRUNE)s" nothing).
bool verb_after_alternation(const node& n) {
  if (n.kind == node_kind::seq) {
    bool seen = false, repeated = false;
    for (const auto& k : n.kids) {
      if (seen && then_reaches_out(k)) return true;
      if (repeated && holds_leaf(k, U"(*PRUNE)")) return true;
      if (!(k.kind == node_kind::group && k.lookaround) && count_alternations(k) > 0) {
        seen = true;
        if (k.kind == node_kind::quant) repeated = true;
      }
    }
  }
  for (const auto& k : n.kids)
    if (verb_after_alternation(k)) return true;
  return false;
}

// An (*ACCEPT) inside an atomic group or a possessive repeat inside a group
// that a call or recursion runs: Perl 5.36 then fails the call
// ("^(?:(?1)a|x)(?(DEFINE)((?>(*ACCEPT))))" does not match "a" there).
bool accept_in_atomic(const node& n, bool atomic) {
  if (n.kind == node_kind::leaf) return atomic && n.text == U"(*ACCEPT)";
  if ((n.kind == node_kind::group && n.text == U"(?>") ||
      (n.kind == node_kind::quant && n.text.size() > 1 && n.text.back() == '+'))
    atomic = true;
  for (const auto& k : n.kids)
    if (accept_in_atomic(k, atomic)) return true;
  return false;
}
void called_groups(const node& n, std::set<int>* out) {
  if (n.kind == node_kind::call) out->insert(n.group);
  for (const auto& k : n.kids) called_groups(k, out);
}
bool called_accept_in_atomic(const node& n, const std::set<int>& called) {
  if (n.kind == node_kind::group && n.group > 0 && called.count(n.group) &&
      accept_in_atomic(n, false))
    return true;
  for (const auto& k : n.kids)
    if (called_accept_in_atomic(k, called)) return true;
  return false;
}
bool accept_in_called_atomic(const node& root) {
  std::set<int> called;
  called_groups(root, &called);
  if (called.empty()) return false;
  if (called.count(0) && accept_in_atomic(root, false)) return true;
  return called_accept_in_atomic(root, called);
}

// Perl's whole-match spans and ours, in 8-bit units.
bool both_match_lists(const fuzz_case& c, const std::string& reply, std::vector<span>* perl,
                      std::vector<span>* ours, size_t* end) {
  json_value j;
  std::vector<match_spans> expected;
  if (!json_parse(reply, &j) || !perl_spans(j.get("matches"), &expected)) return false;
  run_result r = run_ours(c, c.pattern);
  for (const auto& m : expected) perl->push_back(m.empty() ? span{} : m[0]);
  for (const auto& m : r.matches) ours->push_back(m.empty() ? span{} : m[0]);
  *end = r.units.size();
  return true;
}

// Our whole-match spans, in 8-bit units, searching from `start` (8-bit units).
std::vector<span> ours_from(const fuzz_case& c, size_t start) {
  run_request rq;
  rq.pattern = c.pattern;
  rq.subject = c.subject;
  rq.start_offset = start;
  rq.compile_options = compile_options(c);
  rq.utf = c.mode != text_mode::byte;
  rq.global = true;
  rq.max_matches = 100000;
  rq.match_limit = fuzz_match_limit;
  std::vector<span> out;
  for (const auto& m : run_engine(rq, 8).matches) out.push_back(m.empty() ? span{} : m[0]);
  return out;
}

// The reason Perl 5.36's answer to a verb shape is no verdict, or null.
const char* perl_verb_fault(const fuzz_case& c, const std::string& reply) {
  if (verb_in_fixed_repeat(c.root)) return "verb in a fixed-length repeat";
  if (then_in_merged_branches(c.root)) return "(*THEN) in merged literal branches";
  if (then_in_assertion(c.root)) return "(*THEN) in an assertion";
  if (absorbed_verb(c.root, outer_bound::none, false) && verb_reached(c))
    return "verb absorbed by an assertion";
  if (verb_after_alternation(c.root)) return "verb after an alternation";
  if (accept_in_called_atomic(c.root)) return "(*ACCEPT) in an atomic group of a called group";
  bool commit_boundary = c.mode != text_mode::byte && holds_leaf(c.root, U"(*COMMIT)") &&
                         (holds_leaf(c.root, U"\\b") || holds_leaf(c.root, U"\\B"));
  bool accept = accept_enclosed(c.root, false) ||
                (holds_leaf(c.root, U"(*ACCEPT)") && mark_or_keep_in_possessive(c.root, false));
  bool keep_then = holds_leaf(c.root, U"\\K") && holds_leaf(c.root, U"(*THEN)");
  bool ending_verb = holds_leaf(c.root, U"(*COMMIT)") || holds_leaf(c.root, U"(*SKIP)");
  if (!commit_boundary && !accept && !keep_then && !ending_verb) return nullptr;
  std::vector<span> perl, ours;
  size_t end = 0;
  if (!both_match_lists(c, reply, &perl, &ours, &end)) return nullptr;
  // Perl 5.36 begins past starts where a literal it requires cannot stand,
  // also where a verb at such a start would end the search or move it on
  // ("(?:(*COMMIT)|$)\\" on "e\" gives 1-2 there), also in a later search
  // of the global loop ("[[:alpha:]]{2}(*SKIP)b" on "ssbsKsb" gives 4-7
  // there): our search from where Perl's matches first part from ours gives
  // Perl's answer.
  if (ending_verb && perl != ours && verb_reached(c)) {
    // Each time the two part (not just after an empty match), our search
    // goes on from where Perl's next match starts.
    std::vector<span> model = ours;
    for (size_t round = 0; round <= perl.size() && model != perl; round++) {
      size_t k = 0;
      while (k < perl.size() && k < model.size() && perl[k] == model[k]) k++;
      size_t from = k == 0 ? unit_offset(c, 8) : perl[k - 1].end;
      bool after_empty = k > 0 && perl[k - 1].start == perl[k - 1].end;
      if (k >= perl.size() || !perl[k].set() || perl[k].start <= from || after_empty) break;
      model.resize(k);
      for (const span& m : ours_from(c, perl[k].start)) model.push_back(m);
    }
    if (model == perl) return "verb and Perl's start-up skip";
  }
  // The alternative a (*THEN) resumes keeps the \K start the verb saw, as in
  // Perl, which can put the start beyond the end ("(?:ab\K(*THEN)c|.)" on
  // "abd" gives 2-1 in both). Just after an empty match, Perl 5.36 refuses
  // a match that ends at the same place whatever its start; here only an
  // empty one is refused.
  if (keep_then)
    for (size_t k = 1; k < ours.size(); k++)
      if (ours[k - 1].start == ours[k - 1].end && ours[k].start > ours[k].end &&
          ours[k].end == ours[k - 1].end)
        return "\\K start beyond the end after (*THEN)";
  // With a UTF-8 subject and a pattern that starts at a word boundary, Perl
  // 5.36 still tries the end of the subject after a (*COMMIT) ended the
  // search ("\B(*COMMIT)" on "-" gives 0-0 and 1-1 there, only 0-0 for the
  // same string in bytes): its one extra match is there.
  if (commit_boundary && perl.size() == ours.size() + 1 &&
      std::equal(ours.begin(), ours.end(), perl.begin()) && perl.back().start == end)
    return "(*COMMIT) and a boundary in UTF-8";
  // After an empty match, Perl 5.36 mishandles (*ACCEPT): one inside an
  // assertion, atomic group or possessive repeat, reached with nothing
  // matched since the start, fails it ("(?=(*ACCEPT))\(??" on "(" gives 0-0
  // 1-1 there, "(?=a?)\(??" 0-0 0-1 1-1), and a mark or \K inside a
  // possessive repeat changes what follows one at the top
  // ("(*ACCEPT)|(?:b(*MARK:m2)){2}+" on "b" gives 0-0 0-1 1-1 there, 0-0 1-1
  // without the mark): the answers first part just after an empty match.
  if (accept) {
    size_t k = 0;
    while (k < perl.size() && k < ours.size() && perl[k] == ours[k]) k++;
    if (k > 0 && k < std::max(perl.size(), ours.size()) && perl[k - 1].start == perl[k - 1].end)
      return "(*ACCEPT) after an empty match";
  }
  return nullptr;
}

// Where a backtracking verb decides, the answer depends on which start
// positions a matcher tries at all, and Perl's start-up checks skip other
// positions than ours. A difference that goes away with our start-up
// optimisations off is therefore no verdict.
verdict compare(const fuzz_case& c, const std::string& reply) {
  // The widths' start-up checks try different starts where a character
  // has several code units in 8 bits or is above 255; where that can change
  // the answer, 16 and 32 bits must still agree, and all three must agree
  // with the checks off.
  verdict widths = compare_widths(c, 0);
  if (widths.result != outcome::agree && start_dependent_widths(c)) {
    widths = compare_widths(c, 0, true);
    if (widths.result == outcome::agree) widths = compare_widths(c, VORLO_NO_START_OPTIMIZE);
  }
  if (widths.result != outcome::agree) return widths;
  verdict partial = check_partial(c);
  if (partial.result != outcome::agree) return partial;
  verdict v = compare_with(c, reply, 0);
  if (v.result != outcome::mismatch && v.result != outcome::soft_mismatch) return v;
  // The shapes below are excused only where a difference is found; where
  // Perl and we agree, the case counts as agreeing.
  bool matching = v.category != "compile" && v.category != "groups";
  auto skip = [&](const char* reason) {
    v.result = outcome::no_verdict;
    v.category = reason;
    return v;
  };
  if (matching && has_backtracking_verb(c.pattern) &&
      compare_with(c, reply, VORLO_NO_START_OPTIMIZE).result == outcome::agree && verb_reached(c))
    return skip("verb and start-up checks");
  if (const char* reason = perl_verb_fault(c, reply)) return skip(reason);
  if (v.result != outcome::mismatch) return v;
  // Perl 5.36 takes an empty assertion as a condition for false: its answer
  // to "(?(?=)a|b)" on "a" is no match; and after such a condition it may
  // skip items, also in a later alternative ("(?(?!)|)(?<=\.)" matches the
  // empty string anywhere, "(?(?=)|).|(?<=c)" matches at the end of "a").
  // Excused where our answer for one of those readings is Perl's, and where
  // the condition is reached through a call (its answer to
  // "c(?R)k|[a-s]*(?>.[0-9](?(?=)|))" on "ck9s" is 0-2).
  for (const node& model : empty_condition_models(c.root))
    if (model_agrees(c, reply, model)) return skip("empty condition assertion");
  if (empty_condition(c.root) && recursion(c.root)) return skip("empty condition assertion");
  // Perl 5.36 fails \G together with recursion even where the recursion is
  // never reached ("\G(?:|a(?R))" does not match the empty string), and a
  // later search of its global loop may begin before the previous match's
  // end when the recursion reaches \G ("\G.|b{1,2}(?R)" on "bd" gives 0-1
  // then 0-2, but "\G.|b(?R)" gives 0-1 then 1-2).
  if (anchored_recursion(c.root) &&
      (perl_lost_matches(c, reply) || perl_starts_before_previous_end(reply)))
    return skip("\\G with recursion");
  // Perl 5.36 keeps the start that a \K inside an atomic group or a repeat
  // set, even after backtracking out of it: its answer to "(?>e\K)y|ex" on
  // "ex" is 1-2, and to "(?:a\K)+a" on "aa" 2-2.
  if (matching && keep_in_atomic_or_repeat(c.root) && only_kept_starts_differ(c, reply))
    return skip("\\K in an atomic group or a repeat");
  // A repeat of \R gives back whole iterations here; Perl 5.36 gives back one
  // character per iteration, which can split a \r\n ("\R*\n" on "\r\n":
  // 0-2 there, 1-2 here).
  if (matching && repeated_leaf(c.root, U"\\R") && parts_at_crlf(c, reply))
    return skip("repeated \\R on \\r\\n");
  // Perl 5.36 never matches a lookahead condition with a branch that can
  // match the empty string when more pattern follows ("(?(?=c)k|a?)a" fails
  // on "a"); where Perl finds only some of our matches for such a pattern,
  // its answer is no verdict.
  if (lookahead_condition_with_empty_branch(c.root) && perl_lost_matches(c, reply))
    return skip("lookahead condition");
  // Perl 5.36 joins what a lookahead that can match the empty string starts
  // with to what follows it, and skips starts that the rest could match
  // ("(?=b*)[sx]" does not match "s").
  if (matching && nullable_lookahead(c.root) && perl_lost_matches(c, reply))
    return skip("empty lookahead");
  // Perl 5.36 computes a wrong required substring for a repeat that holds a
  // counted repeat when an unbounded repeat comes first, and misses the
  // match ("k+(?:a{2}){2}" does not match "kaaaa").
  if (matching && nested_counted_repeat(c.root) && perl_lost_matches(c, reply))
    return skip("nested counted repeat");
  // Perl 5.36 takes a repeat of an exact count of a class that can match
  // nothing as matching the empty string ("[^\d\D]{1}b" matches "b").
  if (matching && empty_negated_class(c.root) && model_agrees(c, reply, empty_class_model(c.root)))
    return skip("empty class");
  // After a failed attempt at a repeated character, Perl 5.36 in UTF-8 skips
  // the starts whose character begins with the same byte ("\x{212b}+b"
  // does not match "\x{212b}\x{24b6}\x{212b}b": both start with E2).
  if (matching && c.mode != text_mode::byte && lost_after_lead_byte(c, reply))
    return skip("repeated character's lead byte");
  // What Perl 5.36 keeps from a failed negative assertion also reaches back
  // references and conditions after it ("(?!()7)\g{-1}" matches "" there).
  // The group must have been set somewhere in our own search.
  if (matching) {
    group_sites sites = sites_of(c.root);
    std::optional<search_values> seen, matched;
    auto set_in = [](const search_values& v, size_t g) {
      for (const auto& [start, a] : v.by_start)
        if (g < a.starts.size() && !a.starts[g].empty()) return true;
      return false;
    };
    for (size_t g = 0; g < sites.read.size(); g++) {
      if (!sites.read[g]) continue;
      if (site(sites.kept_by_assertion, g)) {
        if (!seen) seen = values_in_search(c);
        if (set_in(*seen, g)) return skip("failed assertion's capture read later");
      }
      if (site(sites.in_negative, g)) {
        if (!matched) matched = values_of_matched_bodies(c);
        if (set_in(*matched, g)) return skip("failed assertion's capture read later");
      }
    }
  }
  return v;
}

// A vorlotest stanza that reproduces the case.
std::string stanza(const fuzz_case& c) {
  std::u32string delimiters = U"/!\"'%&=~";
  char32_t d = '/';
  for (char32_t x : delimiters)
    if (c.pattern.find(x) == std::u32string::npos) {
      d = x;
      break;
    }
  std::string mods;
  for (char f : c.flags)
    if (f != 'a') mods.push_back(f);
  auto add = [&](const char* m) { mods += (mods.empty() ? "" : ",") + std::string(m); };
  if (c.mode != text_mode::byte) add("utf");
  if (c.mode == text_mode::ucp) add("ucp");
  add("global");
  if (c.has_mark) add("mark");
  std::string out = to_utf8(std::u32string(1, d)) + to_utf8(c.pattern) +
                    to_utf8(std::u32string(1, d)) + mods + "\n    ";
  char buf[16];
  for (size_t i = 0; i < c.subject.size(); i++) {
    char32_t ch = c.subject[i];
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '\n') {
      out += "\\n";
    } else if (ch > 0x20 && ch < 0x7f) {
      out.push_back(static_cast<char>(ch));
    } else {
      std::snprintf(buf, sizeof buf, "\\x{%x}", static_cast<unsigned>(ch));
      out += buf;
    }
  }
  if (c.offset) out += "\\=offset=" + std::to_string(unit_offset(c, 8));
  return out + "\n";
}

// The identity of a difference for the report and the baseline: mode,
// flags, category and the shrunk pattern.
std::string shape_key(const fuzz_case& c, const verdict& v) {
  return std::string(mode_name(c.mode)) + "\t" + c.flags + "\t" + v.category + "\t" +
         to_utf8(c.pattern);
}

struct fuzzer {
  oracle_client& oracle;
  bool failed_oracle = false;

  // Asks Perl about a batch of cases and compares each.
  std::vector<verdict> judge(const std::vector<fuzz_case>& cases) {
    std::vector<std::string> requests, replies;
    for (const auto& c : cases) requests.push_back(request_json(c));
    std::vector<verdict> out;
    if (!oracle.ask(requests, &replies)) {
      failed_oracle = true;
      out.resize(cases.size(), verdict{outcome::no_verdict, "", "", ""});
      return out;
    }
    for (size_t i = 0; i < cases.size(); i++) out.push_back(compare(cases[i], replies[i]));
    return out;
  }

  // Greedy shrinking: the first smaller variant (pattern, flags or subject)
  // that still differs in the same way replaces the case.
  void shrink(fuzz_case* c, verdict* v, int rounds = max_shrink_rounds) {
    for (int round = 0; round < rounds && !failed_oracle; round++) {
      std::vector<fuzz_case> variants;
      for (auto& tree : shrink_variants(c->root)) {
        fuzz_case x = *c;
        x.root = std::move(tree);
        x.pattern = print_pattern(x.root);
        variants.push_back(std::move(x));
      }
      for (size_t i = 0; i < c->flags.size(); i++) {
        if (c->flags[i] == 'a') continue;
        fuzz_case x = *c;
        x.flags.erase(i, 1);
        variants.push_back(std::move(x));
      }
      if (c->offset) {
        fuzz_case x = *c;
        x.offset = 0;
        variants.push_back(std::move(x));
      }
      for (size_t i = 0; i < c->subject.size(); i++) {
        fuzz_case x = *c;
        x.subject.erase(i, 1);
        if (i < x.offset) x.offset--;
        variants.push_back(std::move(x));
      }
      if (c->subject.size() > 8) {
        fuzz_case x = *c;
        x.subject.resize(c->subject.size() / 2);
        x.offset = std::min(x.offset, x.subject.size());
        variants.insert(variants.begin(), std::move(x));
      }
      bool progressed = false;
      for (size_t start = 0; start < variants.size() && !progressed; start += batch_size) {
        std::vector<fuzz_case> part(
            variants.begin() + start,
            variants.begin() + std::min(variants.size(), start + batch_size));
        auto verdicts = judge(part);
        for (size_t i = 0; i < part.size(); i++)
          if (verdicts[i].result == v->result && verdicts[i].category == v->category) {
            *c = part[i];
            *v = verdicts[i];
            progressed = true;
            break;
          }
      }
      if (!progressed) return;
    }
  }
};

fuzz_case make_case(prng& r, const generated_pattern& g, text_mode mode) {
  fuzz_case c;
  c.root = g.root;
  c.pattern = print_pattern(g.root);
  c.mode = mode;
  c.has_mark = g.has_mark;
  static const char letters[] = "imsxn";
  for (char f : std::string(letters)) {
    if (f == 'n' && g.numbered_refs) continue;
    if (r.percent(f == 'i' ? 25 : 12)) c.flags.push_back(f);
  }
  if (mode == text_mode::utf) c.flags.push_back('a');
  return c;
}

std::u32string make_subject(prng& r, const generated_pattern& g, text_mode mode, bool matching,
                            bool long_one) {
  std::u32string alphabet = g.literals;
  const std::u32string& pool = subject_pool(mode);
  alphabet.push_back(pool[r.below(pool.size())]);
  alphabet.push_back(pool[r.below(pool.size())]);
  alphabet.push_back('\n');
  if (r.percent(30)) alphabet.push_back('\r');
  std::u32string s;
  if (matching) {
    s = matching_subject(r, g.root, mode);
    if (long_one) {
      std::u32string unit = s.empty() ? std::u32string(1, alphabet[0]) : s;
      size_t target = 40 + r.below(161);
      while (s.size() < target) s += unit;
      s.resize(target);
    }
    switch (r.below(6)) {
      case 0:
        if (!s.empty()) s.erase(r.below(s.size()), 1);
        break;
      case 1:
        if (!s.empty()) {
          size_t i = r.below(s.size());
          s.insert(s.begin() + i, s[i]);
        }
        break;
      case 2:
        if (!s.empty()) s[r.below(s.size())] = alphabet[r.below(alphabet.size())];
        break;
      case 3:
        if (!s.empty()) s.resize(r.below(s.size() + 1));
        break;
      default:
        break;
    }
    if (r.percent(30)) s.insert(s.begin(), alphabet[r.below(alphabet.size())]);
    if (r.percent(30)) s.push_back(alphabet[r.below(alphabet.size())]);
  } else {
    size_t n = long_one ? 40 + r.below(161) : r.below(13);
    for (size_t i = 0; i < n; i++) s.push_back(alphabet[r.below(alphabet.size())]);
  }
  return s;
}

int usage() {
  std::cerr << "usage: diff_fuzz --oracle SCRIPT [--seed S] [--cases N] [--tier 0|1|2] "
               "[--mode byte|utf|ucp|all] [--baseline FILE [--update]] [--verbose] [--automaton | --jit]\n"
               "       diff_fuzz --oracle SCRIPT --probe FILE\n";
  return 2;
}

// Judges the cases of a file, one JSON object a line with "pattern",
// "subject" and optionally "flags" (Perl's letters), "mode" (byte, utf or
// ucp; utf adds Perl's a) and "offset" (in characters), and prints each
// verdict. Lines starting with '#' are comments. Returns 0, or 2 when a
// line cannot be read.
int run_probes(fuzzer& f, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "diff_fuzz: cannot read " << path << "\n";
    return 2;
  }
  std::vector<fuzz_case> cases;
  size_t line_no = 0;
  for (std::string line; std::getline(in, line);) {
    line_no++;
    if (line.empty() || line[0] == '#') continue;
    json_value j;
    const json_value *pattern = nullptr, *subject = nullptr;
    if (json_parse(line, &j)) pattern = j.get("pattern"), subject = j.get("subject");
    if (!pattern || !subject || pattern->kind != json_value::type::string ||
        subject->kind != json_value::type::string) {
      std::cerr << path << ":" << line_no << ": not a case\n";
      return 2;
    }
    fuzz_case c;
    c.root.kind = node_kind::alt;
    c.pattern = pattern->text;
    c.subject = subject->text;
    if (const json_value* v = j.get("flags")) c.flags = to_utf8(v->text);
    if (const json_value* v = j.get("mode")) {
      std::string m = to_utf8(v->text);
      c.mode = m == "utf" ? text_mode::utf : m == "ucp" ? text_mode::ucp : text_mode::byte;
    }
    if (c.mode == text_mode::utf && c.flags.find('a') == std::string::npos) c.flags += 'a';
    if (const json_value* v = j.get("offset"))
      c.offset = std::min(static_cast<size_t>(v->number), c.subject.size());
    c.has_mark = c.pattern.find(U"(*") != std::u32string::npos;
    cases.push_back(std::move(c));
  }
  auto verdicts = f.judge(cases);
  for (size_t i = 0; i < cases.size(); i++) {
    const verdict& v = verdicts[i];
    std::cout << request_json(cases[i]) << "\n  ";
    if (v.result == outcome::agree)
      std::cout << "agree\n";
    else if (v.result == outcome::no_verdict)
      std::cout << "no verdict: " << v.category
                << (v.perl.empty() ? "" : "\n  perl: " + v.perl + "\n  ours: " + v.ours) << "\n";
    else
      std::cout << (v.result == outcome::mismatch        ? "differ"
                    : v.result == outcome::soft_mismatch ? "differ in inner captures"
                                                         : "stopped at our limit")
                << " [" << v.category << "]\n  perl: " << v.perl << "\n  ours: " << v.ours
                << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed =
      static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
  size_t cases = 3000;
  int tier = 2;
  std::string mode_arg = "all", oracle_path, baseline_path, probe_path;
  bool update = false, verbose = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--update" || a == "--verbose") {
      (a == "--update" ? update : verbose) = true;
      continue;
    }
    if (a == "--automaton") {
      // Every search the automaton can answer goes through it.
      vorlo::match::set_handover_allowance(0);
      continue;
    }
    if (a == "--jit") {
      // Every pattern's matches through its generated code.
      conformance::set_jit_way(true);
      continue;
    }
    if (!(v = value())) return usage();
    if (a == "--seed")
      seed = std::strtoull(v, nullptr, 10);
    else if (a == "--cases")
      cases = std::strtoull(v, nullptr, 10);
    else if (a == "--tier")
      tier = std::atoi(v);
    else if (a == "--mode")
      mode_arg = v;
    else if (a == "--oracle")
      oracle_path = v;
    else if (a == "--baseline")
      baseline_path = v;
    else if (a == "--probe")
      probe_path = v;
    else
      return usage();
  }
  if (oracle_path.empty() || tier < 0 || tier > 2 ||
      (mode_arg != "all" && mode_arg != "byte" && mode_arg != "utf" && mode_arg != "ucp"))
    return usage();
  if (probe_path.empty())
    std::cout << "diff_fuzz: seed " << seed << ", " << cases << " cases, tiers 0-" << tier
              << ", mode " << mode_arg << std::endl;

  if (!std::ifstream(oracle_path)) {
    std::cerr << "diff_fuzz: cannot read " << oracle_path << "\n";
    return 2;
  }
  oracle_client oracle;
  if (!oracle.start(oracle_path)) {
    std::cout << "diff_fuzz: perl cannot be started; skipped\n";
    return 77;
  }
  fuzzer f{oracle};
  if (!probe_path.empty()) return run_probes(f, probe_path);
  prng r(seed);
  std::map<std::string, std::pair<fuzz_case, verdict>> shapes, soft_shapes, limit_shapes;
  size_t done = 0, agree = 0, no_verdict = 0, mismatches = 0, soft = 0, limits = 0;
  std::set<std::u32string> limit_patterns;  // generated patterns whose limit case was shrunk
  std::map<std::string, size_t> no_verdict_reasons;
  std::vector<std::pair<fuzz_case, size_t>> batch;
  auto flush = [&]() {
    std::vector<fuzz_case> list;
    for (auto& [c, index] : batch) list.push_back(c);
    auto verdicts = f.judge(list);
    if (!oracle.answered()) return;
    for (size_t i = 0; i < list.size(); i++) {
      verdict& v = verdicts[i];
      if (v.result == outcome::agree)
        agree++;
      else if (v.result == outcome::no_verdict) {
        no_verdict++;
        no_verdict_reasons[v.category.empty() ? "oracle failed" : v.category]++;
        // Only the excusals carry both answers: a difference was found.
        if (verbose && !v.perl.empty())
          std::cout << "excused [" << v.category << "] seed " << seed << " case "
                    << batch[i].second << " " << mode_name(list[i].mode) << ": "
                    << request_json(list[i]) << "\n  perl: " << v.perl << "\n  ours: " << v.ours
                    << "\n";
      } else {
        fuzz_case c = list[i];
        (v.result == outcome::mismatch ? mismatches
         : v.result == outcome::soft_mismatch ? soft
                                              : limits)++;
        if (v.result != outcome::our_limit)
          f.shrink(&c, &v);
        else if (verbose && limit_patterns.insert(c.pattern).second)
          f.shrink(&c, &v, max_limit_shrink_rounds);
        else if (verbose)
          continue;
        auto& table = v.result == outcome::mismatch        ? shapes
                      : v.result == outcome::soft_mismatch ? soft_shapes
                                                           : limit_shapes;
        std::string key = shape_key(c, v);
        if (!table.count(key)) {
          table.emplace(key, std::make_pair(c, v));
          std::cout << (v.result == outcome::mismatch        ? "mismatch"
                        : v.result == outcome::soft_mismatch ? "soft mismatch"
                                                             : "our limit")
                    << " ["
                    << v.category << "] seed " << seed << " case " << batch[i].second << " "
                    << mode_name(c.mode) << ": " << request_json(c) << "\n  perl: " << v.perl
                    << "\n  ours: " << v.ours << "\n"
                    << stanza(c);
        }
      }
    }
    batch.clear();
    std::cout.flush();
  };
  std::vector<text_mode> modes;
  if (mode_arg == "all" || mode_arg == "byte") modes.push_back(text_mode::byte);
  if (mode_arg == "all" || mode_arg == "utf") modes.push_back(text_mode::utf);
  if (mode_arg == "all" || mode_arg == "ucp") modes.push_back(text_mode::ucp);
  for (size_t pattern_no = 0; done < cases && !f.failed_oracle; pattern_no++) {
    text_mode mode = modes[pattern_no % modes.size()];
    generated_pattern g = generate_pattern(r, static_cast<int>(r.below(tier + 1)), mode);
    fuzz_case base = make_case(r, g, mode);
    int subjects = 4 + r.below(5);
    for (int s = 0; s < subjects && done < cases; s++) {
      fuzz_case c = base;
      c.subject = make_subject(r, g, mode, s % 2 == 0, s == subjects - 1 && r.percent(50));
      if (r.percent(15)) c.offset = r.below(c.subject.size() + 1);
      batch.push_back({c, done++});
    }
    if (batch.size() >= batch_size) flush();
  }
  if (!batch.empty() && !f.failed_oracle) flush();
  if (!oracle.answered()) {
    std::cout << "diff_fuzz: perl did not answer; skipped\n";
    return 77;
  }
  if (f.failed_oracle) {
    std::cout << "diff_fuzz: the oracle stopped answering\n";
    return 1;
  }
  std::cout << "diff_fuzz: " << done << " cases: " << agree << " agree, " << no_verdict
            << " without a verdict, " << mismatches << " differ (" << shapes.size() << " shapes), "
            << soft << " differ only in inner captures of repeats (" << soft_shapes.size()
            << " shapes)\n";
  std::cout << "diff_fuzz: " << limits << " stopped at our match limit where Perl answered ("
            << limit_shapes.size() << " shapes)\n";
  if (!no_verdict_reasons.empty()) {
    std::cout << "diff_fuzz: without a verdict:";
    const char* sep = " ";
    for (const auto& [reason, n] : no_verdict_reasons) {
      std::cout << sep << reason << " " << n;
      sep = ", ";
    }
    std::cout << "\n";
  }
  std::cout.flush();
  conformance::report_jit_refusals("diff_fuzz");
  std::fflush(stdout);
  if (baseline_path.empty()) return shapes.empty() ? 0 : 1;
  // Limit shapes are ratcheted with the differences: they are to be worked
  // off, and a new one is a regression.
  shapes.insert(limit_shapes.begin(), limit_shapes.end());

  if (update) {
    std::ofstream out(baseline_path, std::ios::binary);
    out << "# Shrunk differences the CI run of diff_fuzz finds today, one per line: mode,\n"
           "# Perl flags, category and the shrunk pattern, tab-separated. A difference\n"
           "# not listed, or a listed one that no longer occurs, fails the run.\n"
           "# Rewrite with diff_fuzz ... --baseline FILE --update.\n";
    for (const auto& [key, entry] : shapes) out << key << "\n";
    return 0;
  }
  std::set<std::string> listed;
  std::ifstream in(baseline_path, std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') listed.insert(line);
  int problems = 0;
  for (const auto& [key, entry] : shapes)
    if (!listed.count(key)) {
      std::cout << "new difference: " << key << "\n";
      problems++;
    }
  for (const auto& key : listed)
    if (!shapes.count(key)) {
      std::cout << "listed difference no longer occurs (remove it): " << key << "\n";
      problems++;
    }
  return problems ? 1 : 0;
}
