// Fuzz target: the DFA matcher. A pattern is compiled and matched by
// vorlo_dfa_match under small limits, with a restart after a partial match
// and a call with a workspace too small; every match it reports is then
// confirmed by the backtracking matcher.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2 UTF; bit 3
//               caseless; bit 4 multiline; bit 5 dotall; bit 6 extended;
//               bit 7 ucp
//   byte 1      match options: bit 0 anchored, 1 notbol, 2 noteol, 3
//               notempty, 4 notempty_atstart, 5 partial_soft, 6 partial_hard,
//               7 dfa_shortest
//   byte 2      bit 0 endanchored; bit 1 no_auto_possess
//   byte 3      start offset (modulo the subject length + 1)
//   byte 4      pattern length in bytes, then the pattern (one byte a unit)
//   the rest    the subject (one byte a unit)
//
// Invariants: offsets lie within the subject, pairs share one start and
// their ends fall strictly from the first; and each reported pair (s, e) is
// a match of the backtracking matcher: the pattern followed by a callout
// that fails every path that is not at s and e matches from the same start
// offset. The confirmation is left out where the two matchers part by
// design: atomic groups and possessive group repeats (the DFA matcher goes on
// from their longest match), recursion (the added callout would run inside
// it), and when the backtracking matcher stops at a limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/code_walk.h"
#include "format/compiled_code.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t match_limit = 20000;
constexpr uint32_t depth_limit = 200;
constexpr uint32_t heap_limit_kib = 2048;
constexpr size_t workspace_words = 1000;
constexpr uint32_t confirm_number = 211;

struct confirm_target {
  size_t start, end;
};

template <int W>
int confirm_callout(typename lib<W>::callout_block* cb, void* data) {
  const auto* t = static_cast<const confirm_target*>(data);
  if (cb->cb_number != confirm_number) return 0;
  return cb->cb_match_start == t->start && cb->cb_position == t->end ? 0 : 1;
}

// Whether the code holds an item whose DFA answer is not the backtracking
// one by design.
template <int W>
bool parts_by_design(const typename lib<W>::code* code) {
  using CU = typename lib<W>::code_unit;
  using namespace vorlo::format;
  const compiled_header* h = code;
  if (h->compiled_flags & flag_has_recursion) return true;
  const CU* p = code_start<CU>(h);
  const CU* end = reinterpret_cast<const CU*>(reinterpret_cast<const uint8_t*>(h) + h->blocksize);
  const bool utf = (h->compiled_options & VORLO_UTF) != 0;
  while (p < end && *p != op_end) {
    unsigned op = *p;
    if (op == op_atomic || op == op_bra_possessive || op == op_capture_possessive ||
        op == op_bra_possessive_maybe_empty || op == op_capture_possessive_maybe_empty)
      return true;
    size_t n = item_length(p, utf);
    if (n == 0) return true;
    p += n;
  }
  return false;
}

template <int W>
void run(fuzz_reader& in) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  uint8_t mode = in.byte(), m1 = in.byte(), m2 = in.byte(), off = in.byte();
  uint32_t copts = 0;
  if (mode & 0x04) copts |= VORLO_UTF;
  if (mode & 0x08) copts |= VORLO_CASELESS;
  if (mode & 0x10) copts |= VORLO_MULTILINE;
  if (mode & 0x20) copts |= VORLO_DOTALL;
  if (mode & 0x40) copts |= VORLO_EXTENDED;
  if (mode & 0x80) copts |= VORLO_UCP;
  if (m2 & 0x02) copts |= VORLO_NO_AUTO_POSSESS;
  uint32_t mopts = 0;
  static const uint32_t bits[8] = {VORLO_ANCHORED,     VORLO_NOTBOL,           VORLO_NOTEOL,
                                   VORLO_NOTEMPTY,     VORLO_NOTEMPTY_ATSTART, VORLO_PARTIAL_SOFT,
                                   VORLO_PARTIAL_HARD, VORLO_DFA_SHORTEST};
  for (int i = 0; i < 8; i++)
    if (m1 & (1u << i)) mopts |= bits[i];
  if ((mopts & VORLO_PARTIAL_SOFT) && (mopts & VORLO_PARTIAL_HARD)) mopts &= ~VORLO_PARTIAL_SOFT;
  if (m2 & 0x01) mopts |= VORLO_ENDANCHORED;

  size_t plen = in.byte();
  std::vector<CU> pattern;
  for (size_t i = 0; i < plen; i++) pattern.push_back(in.byte());
  std::vector<CU> subject;
  while (in.rest_size() > 0) subject.push_back(in.byte());
  size_t start = off % (subject.size() + 1);

  int err = 0;
  size_t erroff = 0;
  auto* code = L::compile(pattern.data(), pattern.size(), copts, &err, &erroff, nullptr);
  if (code == nullptr) return;
  auto* mc = L::match_context_create(nullptr);
  L::set_match_limit(mc, match_limit);
  L::set_depth_limit(mc, depth_limit);
  L::set_heap_limit(mc, heap_limit_kib);
  auto* md = L::match_data_create(20, nullptr);
  std::vector<int> ws(workspace_words, 0);
  ws[0] = -1;
  int rc = L::dfa_match(code, subject.data(), subject.size(), start, mopts, md, mc, ws.data(),
                        ws.size());
  size_t* ov = L::get_ovector_pointer(md);
  if (rc >= 0 || rc == VORLO_ERROR_PARTIAL) {
    size_t pairs = rc > 0 ? static_cast<size_t>(rc) : rc == 0 ? 20 : 1;
    for (size_t i = 0; i < pairs; i++) {
      FUZZ_CHECK(ov[2 * i] <= ov[2 * i + 1] && ov[2 * i + 1] <= subject.size());
      FUZZ_CHECK(ov[2 * i] == ov[0]);
      if (i > 0) FUZZ_CHECK(ov[2 * i + 1] < ov[2 * i - 1]);
    }
  }
  std::vector<confirm_target> found;
  if (rc >= 0) {
    size_t pairs = rc > 0 ? static_cast<size_t>(rc) : 20;
    for (size_t i = 0; i < pairs; i++) found.push_back({ov[2 * i], ov[2 * i + 1]});
  }
  if (rc == VORLO_ERROR_PARTIAL) {
    // The rest of the subject again, as the text that follows.
    L::dfa_match(code, subject.data(), subject.size(), 0, mopts | VORLO_DFA_RESTART, md, mc,
                 ws.data(), ws.size());
  }
  int small =
      L::dfa_match(code, subject.data(), subject.size(), start, mopts, md, mc, ws.data(), 10);
  FUZZ_CHECK(small == VORLO_ERROR_DFA_WSSIZE);

  if (!found.empty() && !parts_by_design<W>(code)) {
    // The pattern with a confirming callout after it.
    std::vector<CU> wrapped;
    for (char c : std::string("(?:")) wrapped.push_back(static_cast<CU>(c));
    wrapped.insert(wrapped.end(), pattern.begin(), pattern.end());
    for (char c : std::string(")(?C211)")) wrapped.push_back(static_cast<CU>(c));
    auto* check = L::compile(wrapped.data(), wrapped.size(), copts, &err, &erroff, nullptr);
    if (check != nullptr && !(check->compiled_flags & vorlo::format::flag_has_recursion)) {
      uint32_t bopts = mopts & ~(VORLO_PARTIAL_SOFT | VORLO_PARTIAL_HARD | VORLO_DFA_SHORTEST |
                                 VORLO_ENDANCHORED);
      auto* bmd = L::match_data_create(1, nullptr);
      for (const confirm_target& t : found) {
        confirm_target target = t;
        L::set_callout(mc, confirm_callout<W>, &target);
        int brc = L::match(check, subject.data(), subject.size(), start, bopts, bmd, mc);
        if (brc == VORLO_ERROR_MATCHLIMIT || brc == VORLO_ERROR_DEPTHLIMIT ||
            brc == VORLO_ERROR_HEAPLIMIT)
          continue;
        if (brc != 1 && brc != 0) {
          std::fprintf(stderr, "DFA match %zu-%zu not confirmed (%d)\n", t.start, t.end, brc);
          fuzz_fail("the backtracking matcher confirms every DFA match");
        }
        size_t* b = L::get_ovector_pointer(bmd);
        FUZZ_CHECK(b[0] == t.start && b[1] == t.end);
      }
      L::set_callout(mc, nullptr, nullptr);
      L::match_data_free(bmd);
    }
    L::code_free(check);
  }
  L::match_data_free(md);
  L::match_context_free(mc);
  L::code_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t width = size > 0 ? data[0] & 3 : 0;
  if (width == 0)
    run<8>(in);
  else if (width == 1)
    run<16>(in);
  else
    run<32>(in);
  return 0;
}
