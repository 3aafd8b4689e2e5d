// Shared helpers of the matcher tests: compile a pattern and match a subject
// through the C API in one width, and describe the result as a short text
// ("0:1-4 1:2-3 2:unset", "nomatch", "partial 2-5", "error -47", ...), so
// that a table row states the whole expected outcome on one line.
//
// Patterns and subjects are written as UTF-8; in 16- and 32-bit width they
// are converted character by character when the UTF option is given and
// byte by byte otherwise.
#ifndef VORLO_TESTS_MATCH_HELPERS_H
#define VORLO_TESTS_MATCH_HELPERS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/layouts.h"
#include "vorlo.h"

namespace match_test {

// The result of one run. When compilation fails only text is filled in, so rc stays 0, the value a
// too small ovector also gives; text is what tells the two apart.
struct outcome {
  std::string text;  // the ovector / result description
  std::string mark;  // the mark, "" when none
  size_t startchar = 0;
  size_t leftchar = 0, rightchar = 0;
  int rc = 0;
};

// Returns one element per code unit, held in 32 bits for any width, so the caller can narrow the
// list to its own unit type without losing bits.
inline std::vector<uint32_t> to_units(const std::string& s, bool utf, int width) {
  std::vector<uint32_t> out;
  if (width == 8 || !utf) {
    for (unsigned char c : s) out.push_back(c);
    return out;
  }
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The length is taken from the lead byte alone and continuation bytes are not checked, so a
    // UTF subject must be valid UTF-8 when the width is 16 or 32.
    int n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1f) : n == 3 ? (b & 0x0f) : (b & 0x07);
    // For c3 a9, n is 2 and c starts as 3; (3 << 6) | 0x29 gives 0xe9. The size test ends a
    // sequence cut off by the end of the string, and i then passes the end and stops the outer
    // loop.
    for (int k = 1; k < n && i + k < s.size(); k++)
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
    i += n;
    // Only 16-bit units need a surrogate pair: 0x1f600 less 0x10000 is 0xf600, which gives d83d
    // and de00.
    if (width == 16 && c >= 0x10000) {
      out.push_back(0xd800 + ((c - 0x10000) >> 10));
      out.push_back(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Everything one run needs. The defaults ask for an ordinary match from offset 0 under the
// library's own limits.
struct request {
  std::string pattern;
  std::string subject;
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
  size_t start_offset = 0;
  // A value smaller than the pattern's groups need can make the result "too small 0-3" instead of
  // the full list.
  uint32_t pairs = 0;                                         // 0: from the pattern
  // Zero is never passed to the library, so a limit of 0 cannot be requested here.
  uint32_t match_limit = 0, depth_limit = 0, heap_limit = 0;  // 0: default
  size_t offset_limit = SIZE_MAX;
  // Installed only in 8-bit width; the other widths ignore it and callout_data.
  int (*callout8)(vorlo_callout_block_8*, void*) = nullptr;
  void* callout_data = nullptr;
  // Through the DFA matcher, with this workspace (null: a fresh one of
  // 1000 words, its first word -1).
  bool dfa = false;
  // A caller's workspace is handed over as it stands, without resetting its first word.
  // workspace_words counts only when this is set.
  int* workspace = nullptr;
  size_t workspace_words = 1000;
};

// Left undefined, so a mix of unit, code, match data and context types from different widths fails
// to compile.
template <typename CU, typename Code, typename MD, typename MC>
struct width_api;

// Maps the suffixed C functions of one width to common names, so that run_width can be written
// once. A function added here becomes available in each width.
#define MATCH_TEST_API(W, CU)                                                                    \
  template <>                                                                                    \
  struct width_api<CU, vorlo_code_##W, vorlo_match_data_##W, vorlo_match_context_##W> {          \
    static vorlo_code_##W* compile(const CU* p, size_t n, uint32_t o, int* e, size_t* off) {     \
      return vorlo_compile_##W(p, n, o, e, off, nullptr);                                        \
    }                                                                                            \
    static void free_code(vorlo_code_##W* c) { vorlo_code_free_##W(c); }                         \
    static vorlo_match_data_##W* md_pattern(vorlo_code_##W* c) {                                 \
      return vorlo_match_data_create_from_pattern_##W(c, nullptr);                               \
    }                                                                                            \
    static vorlo_match_data_##W* md_pairs(uint32_t n) {                                          \
      return vorlo_match_data_create_##W(n, nullptr);                                            \
    }                                                                                            \
    static void free_md(vorlo_match_data_##W* m) { vorlo_match_data_free_##W(m); }               \
    static vorlo_match_context_##W* mc() { return vorlo_match_context_create_##W(nullptr); }     \
    static void free_mc(vorlo_match_context_##W* m) { vorlo_match_context_free_##W(m); }         \
    static void limits(vorlo_match_context_##W* m, const request& r) {                           \
      if (r.match_limit) vorlo_set_match_limit_##W(m, r.match_limit);                            \
      if (r.depth_limit) vorlo_set_depth_limit_##W(m, r.depth_limit);                            \
      if (r.heap_limit) vorlo_set_heap_limit_##W(m, r.heap_limit);                               \
      if (r.offset_limit != SIZE_MAX) vorlo_set_offset_limit_##W(m, r.offset_limit);             \
    }                                                                                            \
    static int match(vorlo_code_##W* c, const CU* s, size_t n, size_t off, uint32_t o,           \
                     vorlo_match_data_##W* md, vorlo_match_context_##W* mc) {                    \
      return vorlo_match_##W(c, s, n, off, o, md, mc);                                           \
    }                                                                                            \
    static int dfa_match(vorlo_code_##W* c, const CU* s, size_t n, size_t off, uint32_t o,       \
                         vorlo_match_data_##W* md, vorlo_match_context_##W* mc, int* ws,         \
                         size_t wn) {                                                            \
      return vorlo_dfa_match_##W(c, s, n, off, o, md, mc, ws, wn);                               \
    }                                                                                            \
    static size_t* ovector(vorlo_match_data_##W* m) { return vorlo_get_ovector_pointer_##W(m); } \
    static size_t startchar(vorlo_match_data_##W* m) { return vorlo_get_startchar_##W(m); }      \
    static const CU* mark(vorlo_match_data_##W* m) { return vorlo_get_mark_##W(m); }             \
  };
MATCH_TEST_API(8, uint8_t)
MATCH_TEST_API(16, uint16_t)
MATCH_TEST_API(32, uint32_t)
#undef MATCH_TEST_API

template <typename CU, typename Code, typename MD, typename MC>
outcome run_width(const request& rq, int width) {
  using A = width_api<CU, Code, MD, MC>;
  // Only the compile option decides the conversion; an option set inside the pattern text is not
  // noticed.
  bool utf = (rq.compile_options & VORLO_UTF) != 0;
  std::vector<uint32_t> p32 = to_units(rq.pattern, utf, width);
  std::vector<uint32_t> s32 = to_units(rq.subject, utf, width);
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  // The terminating zero is not part of the text: the calls below pass size() - 1. It also gives
  // data() a real element when the string is empty.
  p.push_back(0);
  s.push_back(0);
  outcome out;
  int err = 0;
  size_t erroff = 0;
  Code* code = A::compile(p.data(), p.size() - 1, rq.compile_options, &err, &erroff);
  // Match data and context do not exist yet, so there is nothing to free on this return.
  if (code == nullptr) {
    out.text = "compile error " + std::to_string(err);
    return out;
  }
  MD* md = rq.pairs ? A::md_pairs(rq.pairs) : A::md_pattern(code);
  MC* mc = A::mc();
  A::limits(mc, rq);
  // The setter accepts only the 8-bit context, so the call has to be discarded at compile time in
  // the other widths.
  if constexpr (sizeof(CU) == 1)
    if (rq.callout8) vorlo_set_callout_8(mc, rq.callout8, rq.callout_data);
  int rc;
  if (rq.dfa) {
    std::vector<int> own(1000, 0);
    own[0] = -1;
    int* ws = rq.workspace != nullptr ? rq.workspace : own.data();
    rc = A::dfa_match(code, s.data(), s.size() - 1, rq.start_offset, rq.match_options, md, mc, ws,
                      rq.workspace != nullptr ? rq.workspace_words : own.size());
  } else {
    rc = A::match(code, s.data(), s.size() - 1, rq.start_offset, rq.match_options, md, mc);
  }
  out.rc = rc;
  size_t* ov = A::ovector(md);
  auto pair = [&](int i) {
    if (ov[2 * i] == VORLO_UNSET) return std::string("unset");
    return std::to_string(ov[2 * i]) + "-" + std::to_string(ov[2 * i + 1]);
  };
  // Unset groups below rc are printed, as in "1:29-30 2:unset 3:30-31", but groups from rc upwards
  // are left out.
  if (rc > 0) {
    for (int i = 0; i < rc; i++) {
      if (i) out.text += " ";
      out.text += std::to_string(i) + ":" + pair(i);
    }
  } else if (rc == 0) {
    out.text = "too small " + pair(0);
  } else if (rc == VORLO_ERROR_NOMATCH) {
    out.text = "nomatch";
  } else if (rc == VORLO_ERROR_PARTIAL) {
    out.text = "partial " + pair(0);
  } else {
    out.text = "error " + std::to_string(rc);
  }
  // The unit before the mark holds its length, so a zero inside a mark does not cut it short.
  // Units are narrowed to char, which keeps just the low byte in the wide widths.
  const CU* m = A::mark(md);
  if (m != nullptr)
    for (size_t i = 0; i < static_cast<size_t>(m[-1]); i++) out.mark += static_cast<char>(m[i]);
  out.startchar = A::startchar(md);
  out.leftchar = md->match_data_leftchar;
  out.rightchar = md->match_data_rightchar;
  // Errors from matching come through here too. The frees must stay last, because ov points into
  // data owned by md.
  A::free_mc(mc);
  A::free_md(md);
  A::free_code(code);
  return out;
}

// A width other than 16 or 32 runs as 8.
inline outcome run(const request& rq, int width = 8) {
  if (width == 16)
    return run_width<uint16_t, vorlo_code_16, vorlo_match_data_16, vorlo_match_context_16>(rq, 16);
  if (width == 32)
    return run_width<uint32_t, vorlo_code_32, vorlo_match_data_32, vorlo_match_context_32>(rq, 32);
  return run_width<uint8_t, vorlo_code_8, vorlo_match_data_8, vorlo_match_context_8>(rq, 8);
}


// A table row with the ovector text and the mark expected.
struct mark_row {
  const char* pattern;
  const char* subject;
  // One text serves all three widths, so the offsets in it must not depend on the width.
  const char* expected;
  // A row that leaves this out still asserts that no mark, or an empty one, is reported.
  const char* mark = "";
  uint32_t compile_options = 0;
  uint32_t match_options = 0;
};

// Runs every row in the three widths and compares the ovector text and,
// where the row type has one, the mark. Rows name pattern, subject and
// expected; compile_options, match_options and mark are optional members.
template <typename Row>
void check_rows(const Row* rows, size_t n) {
  for (int width : {8, 16, 32}) {
    for (size_t i = 0; i < n; i++) {
      const Row& r = rows[i];
      request rq;
      rq.pattern = r.pattern;
      rq.subject = r.subject;
      // A row type without the member makes the requires test false instead of breaking the build,
      // and the request keeps its default.
      if constexpr (requires { r.compile_options; }) rq.compile_options = r.compile_options;
      if constexpr (requires { r.match_options; }) rq.match_options = r.match_options;
      outcome o = run(rq, width);
      // Compares contents, as o.text is a std::string, and a mismatch does not stop the remaining
      // rows.
      EXPECT_EQ(o.text, r.expected)
          << "width " << width << " /" << r.pattern << "/ on \"" << r.subject << "\"";
      if constexpr (requires { r.mark; }) {
        EXPECT_EQ(o.mark, r.mark)
            << "width " << width << " /" << r.pattern << "/ on \"" << r.subject << "\"";
      }
    }
  }
}

}  // namespace match_test

#endif
