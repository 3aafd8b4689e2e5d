// Fuzz target: matching. A pattern is compiled and run over a subject by
// the backtracking matcher, the DFA matcher, the JIT (when it compiles the
// pattern) and the substitution function, under small limits so that every
// input ends quickly.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: pattern,
//               replacement and subject are raw little-endian code units,
//               else one byte per unit; bit 3: keep compile and match option
//               bits the API does not define; bit 4: the callout gives up
//               (returns 1) at every callout whose number is odd, and
//               abandons the match (a negative result) at number 255; bit 5:
//               the pattern is compiled with character tables from the input
//   bytes 1-4   compile options
//   bytes 5-8   match and substitution options
//   byte 9      start offset (modulo the subject length + 2, so that one
//               past the end is tried too)
//   byte 10     offset pairs of the match data block (0: as the pattern needs)
//   byte 11     substitution output buffer in code units
//   with bit 5  the character tables (VORLO_CONFIG_TABLES_LENGTH bytes), as
//               a file for #loadtables would hold them
//   byte        pattern length in code units, then the pattern
//   byte        replacement length in code units, then the replacement
//   the rest    the subject
//
// Invariants: every offset a matcher reports lies within the subject; the
// JIT agrees with the backtracking matcher on match, no match and the
// offsets whenever both ran to an answer. The optimisations change no
// answer: the same pattern compiled with no_start_optimize, no_auto_possess
// or no_dotstar_anchor gives the same result, ovector and mark (see
// compare_variants), and with one byte per unit so do the other two widths.
// A subject cut inside or at the end of a match gives a partial match with
// partial_hard, or at the end the same match (see check_cut).
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

// Small enough that a catastrophic pattern ends in milliseconds, large enough
// that ordinary ones finish.
constexpr uint32_t match_limit = 20000;
constexpr uint32_t depth_limit = 1000;
constexpr uint32_t heap_limit_kib = 2048;
constexpr size_t dfa_workspace_words = 1000;

constexpr uint32_t all_match_options =
    VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NO_UTF_CHECK | VORLO_NOTBOL | VORLO_NOTEOL |
    VORLO_NOTEMPTY | VORLO_NOTEMPTY_ATSTART | VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD |
    VORLO_DFA_SHORTEST | VORLO_NO_JIT | VORLO_COPY_MATCHED_SUBJECT;

constexpr uint32_t all_substitute_options =
    VORLO_SUBSTITUTE_GLOBAL | VORLO_SUBSTITUTE_EXTENDED | VORLO_SUBSTITUTE_UNSET_EMPTY |
    VORLO_SUBSTITUTE_UNKNOWN_UNSET | VORLO_SUBSTITUTE_OVERFLOW_LENGTH | VORLO_SUBSTITUTE_LITERAL |
    VORLO_SUBSTITUTE_MATCHED | VORLO_SUBSTITUTE_REPLACEMENT_ONLY;

template <int W>
struct callout_state {
  size_t subject_length;
  bool refuse;
  unsigned calls = 0;
};

template <int W>
int callout(typename lib<W>::callout_block* block, void* data) {
  using CU = typename lib<W>::code_unit;
  auto* state = static_cast<callout_state<W>*>(data);
  state->calls++;
  FUZZ_CHECK(block->cb_subject_length == state->subject_length);
  FUZZ_CHECK(block->cb_position <= state->subject_length);
  FUZZ_CHECK(block->cb_match_start <= state->subject_length);
  touch_bytes(block->cb_subject, block->cb_subject_length * sizeof(CU));
  for (uint32_t i = 0; i < block->cb_group_limit; i++) {
    size_t start = block->cb_offsets[2 * i], end = block->cb_offsets[2 * i + 1];
    if (start == VORLO_UNSET) continue;
    FUZZ_CHECK(start <= state->subject_length && end <= state->subject_length);
  }
  if (block->cb_mark != nullptr)
    touch_bytes(block->cb_mark - 1, (block->cb_mark[-1] + 1) * sizeof(CU));
  if (block->cb_string != nullptr)
    touch_bytes(block->cb_string - 1, (block->cb_string_length + 1) * sizeof(CU));
  if (!state->refuse) return 0;
  if (block->cb_number == 255) return VORLO_ERROR_CALLOUT;
  return block->cb_number & 1;
}

// What every matcher's result must satisfy. All offsets of a match or
// partial match lie in the subject. A match starts at or after the start
// offset and does not end before it starts (\K may only move the start
// forward, since it is refused in lookarounds without the extra option),
// starts exactly at the start offset when anchored, and ends at the end of
// the subject when end-anchored. The DFA matcher's matches all share one
// start.
struct match_call {
  size_t length;
  size_t start;
  uint32_t options;  // compile and match options together
  bool dfa;
};

template <int W>
void check_result(int rc, typename lib<W>::match_data* md, const match_call& call) {
  using L = lib<W>;
  if (rc < 0 && rc != VORLO_ERROR_PARTIAL) return;
  uint32_t pairs = L::get_ovector_count(md);
  size_t* ovector = L::get_ovector_pointer(md);
  uint32_t used = rc == VORLO_ERROR_PARTIAL ? 1 : rc == 0 ? pairs : std::min<uint32_t>(rc, pairs);
  for (uint32_t i = 0; i < used; i++) {
    if (ovector[2 * i] == VORLO_UNSET) continue;
    FUZZ_CHECK(ovector[2 * i] <= call.length && ovector[2 * i + 1] <= call.length);
  }
  FUZZ_CHECK(L::get_startchar(md) <= call.length);
  if (auto mark = L::get_mark(md)) touch_bytes(mark - 1, (mark[-1] + 1) * sizeof(mark[0]));
  if (rc < 0) return;
  FUZZ_CHECK(ovector[0] >= call.start && ovector[0] <= ovector[1]);
  if (call.options & VORLO_ANCHORED) FUZZ_CHECK(L::get_startchar(md) == call.start);
  if (call.options & VORLO_ENDANCHORED) FUZZ_CHECK(ovector[1] == call.length);
  if (call.dfa)
    for (uint32_t i = 1; i < used; i++) FUZZ_CHECK(ovector[2 * i] == ovector[0]);
}

// One backtracking match of a pattern compiled afresh, as far as the
// optimisation checks compare it: the result, the ovector pairs it covers,
// the start character and the mark.
struct outcome {
  bool compiled = false;
  bool utf = false;
  int rc = 0;
  std::vector<size_t> ovector;
  size_t startchar = 0;
  bool has_mark = false;
  std::vector<uint32_t> mark;
  bool operator==(const outcome&) const = default;
};

// Results that end a search early: a limit, a callout's error, bad UTF.
// Only matches, partial matches and "no match" are compared.
bool answered(int rc) {
  return rc >= 0 || rc == VORLO_ERROR_NOMATCH || rc == VORLO_ERROR_PARTIAL;
}

struct run_setup {
  uint32_t compile_options;
  const uint8_t* tables;  // nullptr: the built-in tables
  size_t start;
  uint32_t match_options;
  uint32_t pairs;  // ovector pairs of the match data (never 0 here)
  bool refuse;
};

template <int W>
outcome run_variant(const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& subject,
                    const run_setup& setup) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  outcome out;
  std::vector<CU> p(pattern.begin(), pattern.end()), s(subject.begin(), subject.end());
  s.push_back(0);
  typename L::compile_context* compile_context = nullptr;
  if (setup.tables != nullptr) {
    compile_context = L::compile_context_create(nullptr);
    L::set_character_tables(compile_context, setup.tables);
  }
  int error_code = 0;
  size_t error_offset = 0;
  auto* code = L::compile(p.data(), p.size(), setup.compile_options, &error_code, &error_offset,
                          compile_context);
  L::compile_context_free(compile_context);
  if (code == nullptr) return out;
  out.compiled = true;
  uint32_t all_options = 0;
  L::pattern_info(code, VORLO_INFO_OVERALL_OPTIONS, &all_options);
  out.utf = (all_options & VORLO_UTF) != 0;
  auto* context = L::match_context_create(nullptr);
  L::set_match_limit(context, match_limit);
  L::set_depth_limit(context, depth_limit);
  L::set_heap_limit(context, heap_limit_kib);
  callout_state<W> state{subject.size(), setup.refuse};
  L::set_callout(context, callout<W>, &state);
  auto* md = L::match_data_create(setup.pairs, nullptr);
  if (md == nullptr) fuzz_fail("no match data");
  out.rc = L::match(code, s.data(), subject.size(), setup.start, setup.match_options, md, context);
  if (out.rc >= 0 || out.rc == VORLO_ERROR_PARTIAL) {
    size_t* ovector = L::get_ovector_pointer(md);
    uint32_t used = out.rc == VORLO_ERROR_PARTIAL ? 1
                    : out.rc == 0                 ? L::get_ovector_count(md)
                                                  : static_cast<uint32_t>(out.rc);
    out.ovector.assign(ovector, ovector + 2 * used);
    out.startchar = L::get_startchar(md);
  }
  if (out.rc >= 0) {
    if (const CU* mark = L::get_mark(md)) {
      out.has_mark = true;
      out.mark.assign(mark, mark + mark[-1]);
    }
  }
  L::match_data_free(md);
  L::match_context_free(context);
  L::code_free(code);
  return out;
}

outcome run_in_width(int width, const std::vector<uint32_t>& pattern,
                     const std::vector<uint32_t>& subject, const run_setup& setup) {
  if (width == 8) return run_variant<8>(pattern, subject, setup);
  if (width == 16) return run_variant<16>(pattern, subject, setup);
  return run_variant<32>(pattern, subject, setup);
}

// Verbs whose effect depends on the start positions tried, which the start
// optimisations choose: with them a different answer is allowed. (*PRUNE)
// and (*THEN) only fail the attempt they are in, so skipping a start that
// cannot match changes nothing for them.
bool has_start_dependent_verb(const std::vector<uint32_t>& pattern) {
  static const char* const verbs[] = {"COMMIT", "SKIP"};
  for (const char* verb : verbs) {
    size_t n = std::strlen(verb);
    for (size_t i = 0; i + n <= pattern.size(); i++) {
      size_t k = 0;
      while (k < n && pattern[i + k] == static_cast<unsigned char>(verb[k])) k++;
      if (k == n) return true;
    }
  }
  return false;
}

// A unit that ends a line under some newline convention.
bool is_newline_unit(uint32_t unit) {
  return unit == 0 || (unit >= 0x0a && unit <= 0x0d) || unit == 0x85 || unit == 0x2028 ||
         unit == 0x2029;
}

// Invalid UTF passed unchecked has no defined answer to compare.
bool unchecked_utf(const outcome& base, const run_setup& setup) {
  return base.utf && ((setup.compile_options | setup.match_options) & VORLO_NO_UTF_CHECK) != 0;
}

void report_difference(const char* what, const outcome& a, const outcome& b) {
  std::fprintf(stderr, "%s: rc %d / %d, ovector", what, a.rc, b.rc);
  for (size_t v : a.ovector) std::fprintf(stderr, " %zd", static_cast<ssize_t>(v));
  std::fprintf(stderr, " /");
  for (size_t v : b.ovector) std::fprintf(stderr, " %zd", static_cast<ssize_t>(v));
  std::fprintf(stderr, ", mark %zu units / %zu units\n", a.mark.size(), b.mark.size());
}

// Same answer as the base run, field by field. A start character is only
// compared for a partial match, the mark only for a match.
void expect_same(const char* what, const outcome& base, const outcome& other) {
  if (!other.compiled || !answered(base.rc) || !answered(other.rc)) return;
  if (base.rc == other.rc && base.ovector == other.ovector && base.has_mark == other.has_mark &&
      base.mark == other.mark &&
      (base.rc != VORLO_ERROR_PARTIAL || base.startchar == other.startchar))
    return;
  report_difference(what, base, other);
  fuzz_fail(what);
}

template <int W>
void compare_variants(const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& subject,
                      const run_setup& setup, bool one_byte_units) {
  if (setup.refuse) return;
  const outcome base = run_variant<W>(pattern, subject, setup);
  if (!base.compiled || !answered(base.rc) || unchecked_utf(base, setup)) return;
  // Auto-possession changes no start position, so verbs do not matter.
  static const struct {
    uint32_t option;
    bool moves_starts;
    const char* what;
  } variants[] = {
      {VORLO_NO_START_OPTIMIZE, true, "no_start_optimize changed the answer"},
      {VORLO_NO_AUTO_POSSESS, false, "no_auto_possess changed the answer"},
      {VORLO_NO_DOTSTAR_ANCHOR, true, "no_dotstar_anchor changed the answer"},
  };
  // A partial match is a prefix of a possible match; a start that the
  // optimisations rule out for every extension of the subject may still
  // give one to the plain search when an item looks ahead into the end, so
  // the partial answers may differ there.
  const bool starts_may_differ =
      has_start_dependent_verb(pattern) ||
      (setup.match_options & (VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD)) != 0;
  for (const auto& variant : variants) {
    if ((setup.compile_options & variant.option) || (variant.moves_starts && starts_may_differ))
      continue;
    run_setup changed = setup;
    changed.compile_options |= variant.option;
    expect_same(variant.what, base, run_variant<W>(pattern, subject, changed));
  }
  // Each width has its own start-up data (UTF-8 lead bytes, bitmap bit 255).
  if (!one_byte_units || starts_may_differ) return;
  // Bytes are the same characters in every width unless they are UTF-8.
  bool ascii = std::all_of(pattern.begin(), pattern.end(), [](uint32_t u) { return u < 0x80; }) &&
               std::all_of(subject.begin(), subject.end(), [](uint32_t u) { return u < 0x80; });
  if (base.utf && !ascii) return;
  for (int width : {8, 16, 32}) {
    if (width == W) continue;
    expect_same("the widths disagree", base, run_in_width(width, pattern, subject, setup));
  }
}

// A match [s, e) found with the whole subject: cut the subject at e, or
// inside the match, and partial_hard must still find it or report a partial
// match; paths that reach the cut stop there with a partial match, and paths
// that do not behave as before. An attempt that inspected no character
// before it reached the end is no partial match, so an empty match (the cut
// at its own start) is left out.
template <int W>
void check_cut(const std::vector<uint32_t>& pattern, const std::vector<uint32_t>& subject,
               const run_setup& setup, uint8_t cut_choice) {
  if (setup.refuse || has_start_dependent_verb(pattern)) return;
  if (setup.match_options & (VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD)) return;
  // End anchoring moves with the cut: an earlier start may then complete.
  if ((setup.match_options | setup.compile_options) & VORLO_ENDANCHORED) return;
  const outcome base = run_variant<W>(pattern, subject, setup);
  if (!base.compiled || base.rc < 0 || unchecked_utf(base, setup)) return;
  const size_t s = base.ovector[0], e = base.ovector[1];
  // Cut points at the end of the match and at one chosen inside it; in UTF
  // mode only at character boundaries.
  auto boundary = [&](size_t at) {
    if (!base.utf || at >= subject.size()) return true;
    uint32_t unit = subject[at];
    if (W == 8) return (unit & 0xC0) != 0x80;
    if (W == 16) return unit < 0xDC00 || unit > 0xDFFF;
    return true;
  };
  // ^ in multiline mode does not match after a newline that ends the
  // subject, and $ and \Z match before one; neither counts as reaching the
  // end, so a cut just after a newline can change their answer.
  const bool line_items = std::any_of(pattern.begin(), pattern.end(),
                                      [](uint32_t u) { return u == '^' || u == '$' || u == 'Z'; });
  std::vector<size_t> cuts{e};
  if (e > s + 1) cuts.push_back(s + 1 + cut_choice % (e - s - 1));
  for (size_t cut : cuts) {
    if (!boundary(cut) || cut <= s || cut < setup.start) continue;
    if (is_newline_unit(subject[cut - 1]) && line_items) continue;
    std::vector<uint32_t> shorter(subject.begin(), subject.begin() + cut);
    run_setup hard = setup;
    hard.match_options |= VORLO_PARTIAL_HARD;
    outcome got = run_variant<W>(pattern, shorter, hard);
    if (!answered(got.rc)) continue;
    if (got.rc == VORLO_ERROR_PARTIAL) continue;
    if (cut == e && got.rc == base.rc && got.ovector == base.ovector) continue;
    report_difference("partial_hard on a cut subject", base, got);
    fuzz_fail("partial_hard on a subject cut at or inside a match lost it");
  }
}

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  const bool raw = (mode & 0x04) != 0;

  uint32_t compile_options = in.u32();
  uint32_t match_options = in.u32();
  if ((mode & 0x08) == 0) {
    compile_options &= all_compile_options;
    match_options &= all_match_options | all_substitute_options;
  }
  size_t start_choice = in.byte();
  uint32_t pairs = in.byte();
  size_t output_units = in.byte();
  std::vector<uint8_t> tables;
  if (mode & 0x20) {
    uint32_t tables_length = 0;
    L::config(VORLO_CONFIG_TABLES_LENGTH, &tables_length);
    for (uint32_t i = 0; i < tables_length; i++) tables.push_back(in.byte());
  }
  std::vector<CU> pattern = take_units<CU>(in, in.byte(), raw);
  std::vector<CU> replacement = take_units<CU>(in, in.byte(), raw);
  std::vector<CU> subject =
      take_units<CU>(in, raw ? in.rest_size() / sizeof(CU) : in.rest_size(), raw);
  const size_t length = subject.size();
  const size_t start = start_choice % (length + 2);
  // A valid pointer for an empty subject, as a caller would pass.
  subject.push_back(0);

  typename L::compile_context* compile_context = nullptr;
  if (!tables.empty()) {
    compile_context = L::compile_context_create(nullptr);
    L::set_character_tables(compile_context, tables.data());
  }
  int error_code = 0;
  size_t error_offset = 0;
  auto* code = L::compile(pattern.data(), pattern.size(), compile_options, &error_code,
                          &error_offset, compile_context);
  L::compile_context_free(compile_context);
  if (code == nullptr) return;

  auto* general = L::general_context_create(nullptr, nullptr, nullptr);
  auto* context = L::match_context_create(general);
  L::set_match_limit(context, match_limit);
  L::set_depth_limit(context, depth_limit);
  L::set_heap_limit(context, heap_limit_kib);
  callout_state<W> state{length, (mode & 0x10) != 0};
  L::set_callout(context, callout<W>, &state);
  auto* md = pairs == 0 ? L::match_data_create_from_pattern(code, general)
                        : L::match_data_create(pairs, general);
  if (md == nullptr) fuzz_fail("no match data");

  const uint32_t plain = match_options & all_match_options;
  const match_call call{length, start, plain | compile_options, false};
  int rc = L::match(code, subject.data(), length, start, plain, md, context);
  check_result<W>(rc, md, call);
  // Pairs a result covers: rc of them, or all when rc is 0 (too few pairs).
  auto covered = [&](int r) {
    return r == 0 ? L::get_ovector_count(md) : static_cast<uint32_t>(r);
  };
  std::vector<size_t> interpreted;
  if (rc >= 0) {
    size_t* ovector = L::get_ovector_pointer(md);
    interpreted.assign(ovector, ovector + 2 * covered(rc));
    CU** list = nullptr;
    size_t* lengths = nullptr;
    if (L::substring_list_get(md, &list, &lengths) == 0) {
      for (uint32_t i = 0; list[i] != nullptr; i++)
        touch_bytes(list[i], (lengths[i] + 1) * sizeof(CU));
      L::substring_list_free(list);
    }
  }

  if (L::jit_compile(code, VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD) ==
      0) {
    int jit_rc =
        L::jit_match(code, subject.data(), length, start, plain & ~VORLO_NO_JIT, md, context);
    check_result<W>(jit_rc, md, call);
    bool both_answered =
        (rc >= 0 || rc == VORLO_ERROR_NOMATCH) && (jit_rc >= 0 || jit_rc == VORLO_ERROR_NOMATCH);
    if (both_answered && state.calls == 0 &&
        (plain & (VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD)) == 0) {
      FUZZ_CHECK(rc == jit_rc);
      if (rc >= 0) {
        size_t* ovector = L::get_ovector_pointer(md);
        FUZZ_CHECK(std::equal(interpreted.begin(), interpreted.end(), ovector));
      }
    }
  }

  int workspace[dfa_workspace_words];
  rc = L::dfa_match(code, subject.data(), length, start, plain & ~VORLO_DFA_RESTART, md, context,
                    workspace, dfa_workspace_words);
  check_result<W>(rc, md, {length, start, call.options, true});

  std::vector<CU> output(output_units + 1);
  size_t output_length = output_units;
  rc =
      L::substitute(code, subject.data(), length, start, match_options & ~VORLO_NO_JIT, md, context,
                    replacement.data(), replacement.size(), output.data(), &output_length);
  if (rc >= 0) FUZZ_CHECK(output_length <= output_units);

  // Both checks recompile: only where the options word keeps to defined
  // bits, so that the added option bit means what it says.
  if ((mode & 0x08) == 0) {
    uint32_t units = L::get_ovector_count(md);
    std::vector<uint32_t> p32(pattern.begin(), pattern.end());
    std::vector<uint32_t> s32(subject.begin(), subject.begin() + length);
    const run_setup setup{compile_options, tables.empty() ? nullptr : tables.data(),
                          start,           plain,
                          units,           (mode & 0x10) != 0};
    compare_variants<W>(p32, s32, setup, !raw);
    check_cut<W>(p32, s32, setup, static_cast<uint8_t>(start_choice ^ output_units));
  }

  L::match_data_free(md);
  L::match_context_free(context);
  L::general_context_free(general);
  L::code_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  with_width(width_of_mode(mode), [&]<int W>() { fuzz_one<W>(in, mode); });
  return 0;
}
