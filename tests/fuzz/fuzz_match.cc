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
// offsets whenever both ran to an answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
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

template <typename CU>
std::vector<CU> take_units(fuzz_reader& in, size_t count, bool raw) {
  std::vector<CU> units;
  for (size_t i = 0; i < count; i++) {
    if (raw) {
      uint32_t unit = 0;
      for (size_t b = 0; b < sizeof(CU); b++) unit |= uint32_t{in.byte()} << (8 * b);
      units.push_back(static_cast<CU>(unit));
    } else {
      units.push_back(in.byte());
    }
  }
  return units;
}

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

  L::match_data_free(md);
  L::match_context_free(context);
  L::general_context_free(general);
  L::code_free(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  switch (mode & 0x03) {
    case 0:
      fuzz_one<8>(in, mode);
      break;
    case 1:
      fuzz_one<16>(in, mode);
      break;
    default:
      fuzz_one<32>(in, mode);
      break;
  }
  return 0;
}
