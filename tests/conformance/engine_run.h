// The conformance runners' view of the library: compile a pattern given as
// code points, match it once or with Perl's //g rules, and report spans,
// group count, names and the mark, in all three widths through the C API.
//
// Text is held as code points (std::u32string) and converted to the width's
// code units here: UTF-8/16/32 in UTF mode, one unit per code point
// otherwise (the callers only pass code points below 256 then). Spans come
// back in the width's own units; unit_to_char() maps them to characters.
#ifndef VORLO_TESTS_CONFORMANCE_ENGINE_RUN_H
#define VORLO_TESTS_CONFORMANCE_ENGINE_RUN_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorlo.h"

namespace conformance {

// One capture group's span; start == VORLO_UNSET when the group is unset.
struct span {
  size_t start = VORLO_UNSET;
  size_t end = VORLO_UNSET;
  bool set() const { return start != VORLO_UNSET; }
  bool operator==(const span&) const = default;
};

using match_spans = std::vector<span>;  // groups 0..N of one match

struct run_result {
  int compile_error = 0;  // positive compile error number; 0 when compiled
  size_t error_offset = 0;
  uint32_t capture_count = 0;
  int match_rc = 0;  // last vorlo_match result: >0 matched, -1 no match, else error
  std::vector<match_spans> matches;
  std::optional<std::u32string> mark;                      // mark after the first match
  std::vector<std::pair<std::u32string, uint32_t>> names;  // name table, in its order
  std::vector<uint32_t> units;                             // the subject as code units
  bool jit_code = false;  // the JIT compile asked for made code for the pattern
  // With trace_callouts: each callout's number, pattern offset, position,
  // match start, flags, last group, group limit, then the capture offsets.
  std::vector<std::vector<size_t>> callouts;
};

struct run_request {
  std::u32string pattern;
  std::u32string subject;
  uint32_t compile_options = 0;
  bool utf = false;
  bool global = false;
  size_t start_offset = 0;  // in code units
  size_t max_matches = 50;
  uint32_t match_limit = 0;    // 0: the library's default
  uint32_t match_options = 0;  // added to every match call
  uint32_t jit_options = 0;    // non-zero: JIT-compile with these before matching
  bool trace_callouts = false;  // record every callout (they all go on)
};

// Encodes code points in the width's units; false when a code point cannot be
// expressed (a surrogate or a value above 0x10ffff in UTF mode, a value that
// does not fit a unit otherwise).
bool encode_units(const std::u32string& text, int width, bool utf, std::vector<uint32_t>* out);

// Runs one request in width 8, 16 or 32. The result's spans are in units.
run_result run_engine(const run_request& request, int width);

// Character index of a unit offset in an encoded subject (UTF-8/16 decoding;
// identity for 32-bit units and non-UTF text).
size_t unit_to_char(const std::vector<uint32_t>& units, int width, bool utf, size_t offset);

// True for a character whose full case fold is several characters (status F
// in CaseFolding.txt of Unicode 14.0.0): Perl's caseless matching applies
// those folds (U+00DF matches "ss"), the library folds one to one.
bool has_full_case_fold(char32_t c);

// UTF-8 text of code points, for messages.
std::string to_utf8(const std::u32string& text);

// The JIT way of a runner: with it on, every pattern compiled by run_engine
// (or handed to jit_for_way) also gets generated code for the complete and
// both partial modes, so that vorlo_match runs that code, and the answers
// are checked against the same expected data. A pattern the JIT refuses is
// matched by the interpreter and counted; it fails nothing.
void set_jit_way(bool on);
bool jit_way();
// JIT-compiles code in the JIT way (nothing when the way is off). `what`
// names the pattern in the count of refusals (its text and options).
void jit_for_way(vorlo_code_8* code, const std::string& what);
void jit_for_way(vorlo_code_16* code, const std::string& what);
void jit_for_way(vorlo_code_32* code, const std::string& what);
// Distinct patterns (per width) the JIT refused so far.
size_t jit_refused_count();
// One line on stdout with that count and up to `examples` of the patterns
// (the JIT way only).
void report_jit_refusals(const char* runner, size_t examples = 5);

}  // namespace conformance

#endif
