// Fuzz target: the automaton search behind vorlo_match against the
// backtracking matcher. A pattern is matched over a subject twice: by the
// matcher alone (its usual hand-over rule, which small limits keep from
// handing over), and with the hand-over allowance at 0, so that every search
// of a pattern the automaton takes goes through it (after a search from the
// subject's start that leaves its cache with the pattern). Whenever the matcher
// answers within its limits, the two answers must be the same: result,
// offsets, start character, inspected range and mark. Then the capture VM
// that gives the automaton's groups is compared with the matcher's attempt
// directly, at every start of the subject (attempt_diff.h).
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32)
//   bytes 1-4   compile options (the bits the API defines)
//   bytes 5-8   match options (anchoring, not-empty, not-bol/eol)
//   byte 9      start offset (modulo the subject length + 1)
//   byte        pattern length in bytes, then the pattern (one byte a unit)
//   the rest    the subject (one byte a unit)
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "attempt_diff.h"
#include "core/layouts.h"
#include "fuzz_support.h"
#include "match/search_handover.h"

namespace {

constexpr uint32_t match_limit = 20000;
constexpr uint32_t depth_limit = 1000;

constexpr uint32_t search_match_options = VORLO_ANCHORED | VORLO_ENDANCHORED | VORLO_NOTBOL |
                                          VORLO_NOTEOL | VORLO_NOTEMPTY |
                                          VORLO_NOTEMPTY_ATSTART;

struct answer {
  int rc;
  std::vector<size_t> ovector;
  size_t startchar, leftchar, rightchar;
  const void* mark;
};

template <int W>
answer run(const typename lib<W>::code* code, const std::vector<typename lib<W>::code_unit>& subject,
           size_t start, uint32_t options) {
  using F = lib<W>;
  auto* md = F::match_data_create_from_pattern(code, nullptr);
  auto* mc = F::match_context_create(nullptr);
  FUZZ_CHECK(md != nullptr && mc != nullptr);
  F::set_match_limit(mc, match_limit);
  F::set_depth_limit(mc, depth_limit);
  answer a{};
  a.rc = F::match(code, subject.data(), subject.size(), start, options, md, mc);
  const auto* d = reinterpret_cast<const vorlo::match_data<typename F::code_unit>*>(md);
  a.ovector.assign(d->match_data_ovector, d->match_data_ovector + 2 * d->match_data_oveccount);
  a.startchar = d->startchar;
  a.leftchar = d->match_data_leftchar;
  a.rightchar = d->match_data_rightchar;
  a.mark = d->match_data_mark;
  F::match_context_free(mc);
  F::match_data_free(md);
  return a;
}

template <int W>
void one(fuzz_reader& in) {
  using F = lib<W>;
  using CU = typename F::code_unit;
  uint32_t copts = in.u32() & all_compile_options;
  uint32_t mopts = in.u32() & search_match_options;
  uint8_t offset_byte = in.byte();
  size_t plen = in.byte();
  std::vector<CU> pattern;
  for (size_t i = 0; i < plen; i++) pattern.push_back(in.byte());
  std::vector<CU> subject(in.rest(), in.rest() + in.rest_size());
  int error = 0;
  size_t erroff = 0;
  auto* code = F::compile(pattern.data(), pattern.size(), copts, &error, &erroff, nullptr);
  if (code == nullptr) return;
  size_t start = offset_byte % (subject.size() + 1);
  answer matcher = run<W>(code, subject, start, mopts);
  vorlo::match::set_handover_allowance(0);
  // A search from the start first, so that the one compared starts from the
  // lazy DFA's cache another search left with the pattern.
  run<W>(code, subject, 0, 0);
  answer automaton = run<W>(code, subject, start, mopts);
  vorlo::match::set_handover_allowance(UINT32_MAX);
  // A subject is never null, not even an empty one.
  std::vector<CU> padded(subject);
  padded.push_back(0);
  attempt_diff::outcome direct = attempt_diff::compare<CU>(
      reinterpret_cast<const vorlo::format::compiled_header*>(code), padded.data(),
      subject.size(), mopts & ~VORLO_ANCHORED, SIZE_MAX, match_limit);
  F::code_free(code);
  if (!direct.first_difference.empty()) {
    std::fprintf(stderr, "%s\n", direct.first_difference.c_str());
    fuzz_fail("the capture VM and the matcher's attempt differ");
  }
  if (matcher.rc < VORLO_ERROR_NOMATCH) return;  // the matcher stopped: any answer stands
  FUZZ_CHECK(automaton.rc == matcher.rc);
  FUZZ_CHECK(automaton.mark == matcher.mark);
  if (matcher.rc == VORLO_ERROR_NOMATCH) return;
  FUZZ_CHECK(automaton.ovector == matcher.ovector);
  FUZZ_CHECK(automaton.startchar == matcher.startchar);
  FUZZ_CHECK(automaton.leftchar == matcher.leftchar);
  FUZZ_CHECK(automaton.rightchar == matcher.rightchar);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  switch (in.byte() & 3) {
    case 0:
      one<8>(in);
      break;
    case 1:
      one<16>(in);
      break;
    default:
      one<32>(in);
      break;
  }
  return 0;
}
