// Helpers of the compiler's unit tests: compile a pattern in one width and
// return its listing, or its error number and offset.
#ifndef VORLO_TESTS_COMPILE_HELPERS_H
#define VORLO_TESTS_COMPILE_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "library/lib.h"
#include "report/listing.h"
#include "vorlo.h"

namespace compile_test {

template <int W>
using cu = typename lib<W>::code_unit;

// UTF-8 text to code points.
inline std::vector<uint32_t> decode(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 0 : c < 0xe0 ? 1 : c < 0xf0 ? 2 : 3;
    uint32_t v = n == 0 ? c : c & (0x3f >> n);
    for (int k = 1; k <= n && i + k < s.size(); k++) v = (v << 6) | (s[i + k] & 0x3f);
    out.push_back(v);
    i += n + 1;
  }
  return out;
}

// The pattern as code units of the width (bytes are copied unit by unit;
// in UTF mode for 16 and 32 bits the UTF-8 text is decoded first).
template <int W>
std::vector<cu<W>> units(const std::string& s, bool utf) {
  std::vector<cu<W>> out;
  if (W == 8 || !utf) {
    for (unsigned char c : s) out.push_back(c);
    return out;
  }
  for (uint32_t c : decode(s)) {
    if (W == 16 && c >= 0x10000) {
      out.push_back(static_cast<cu<W>>(0xd800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<cu<W>>(0xdc00 + ((c - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<cu<W>>(c));
    }
  }
  return out;
}

struct result {
  int error = 0;
  size_t offset = 0;
  std::string listing;
};

template <int W>
result compile(const std::string& pattern, uint32_t options = 0, uint32_t extra = 0,
               bool offsets = false) {
  using L = lib<W>;
  auto u = units<W>(pattern, (options & VORLO_UTF) != 0);
  typename L::compile_context* c = nullptr;
  if (extra) {
    c = L::compile_context_create(nullptr);
    L::set_compile_extra_options(c, extra);
  }
  result r;
  typename L::code* code = L::compile(u.data(), u.size(), options, &r.error, &r.offset, c);
  L::compile_context_free(c);
  if (code == nullptr) return r;
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  list_compiled_code<cu<W>>(code, f, offsets);
  std::fclose(f);
  r.listing.assign(buf, len);
  std::free(buf);
  L::code_free(code);
  return r;
}

}  // namespace compile_test

#endif
