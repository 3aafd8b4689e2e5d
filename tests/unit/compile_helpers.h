// Helpers of the compiler's unit tests: compile a pattern in one width and
// return its listing, or its error number and offset.
#ifndef VORLO_TESTS_COMPILE_HELPERS_H
#define VORLO_TESTS_COMPILE_HELPERS_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "report/listing.h"
#include "vorlo.h"

namespace compile_test {

// The pattern as code units of the width (bytes are copied unit by unit;
// in UTF mode for 16 and 32 bits the UTF-8 text is decoded first).
template <int W>
struct width;
template <>
struct width<8> {
  using cu = uint8_t;
  using code = vorlo_code_8;
  using ctx = vorlo_compile_context_8;
  static code* compile(const cu* p, size_t n, uint32_t o, int* e, size_t* off, ctx* c) {
    return vorlo_compile_8(p, n, o, e, off, c);
  }
  static void free(code* c) { vorlo_code_free_8(c); }
  static int info(const code* c, uint32_t w, void* r) { return vorlo_pattern_info_8(c, w, r); }
  static void list(const code* c, FILE* f, bool o) { list_compiled_code_8(c, f, o); }
  static ctx* context() { return vorlo_compile_context_create_8(nullptr); }
  static void free_context(ctx* c) { vorlo_compile_context_free_8(c); }
};
template <>
struct width<16> {
  using cu = uint16_t;
  using code = vorlo_code_16;
  using ctx = vorlo_compile_context_16;
  static code* compile(const cu* p, size_t n, uint32_t o, int* e, size_t* off, ctx* c) {
    return vorlo_compile_16(p, n, o, e, off, c);
  }
  static void free(code* c) { vorlo_code_free_16(c); }
  static int info(const code* c, uint32_t w, void* r) { return vorlo_pattern_info_16(c, w, r); }
  static void list(const code* c, FILE* f, bool o) { list_compiled_code_16(c, f, o); }
  static ctx* context() { return vorlo_compile_context_create_16(nullptr); }
  static void free_context(ctx* c) { vorlo_compile_context_free_16(c); }
};
template <>
struct width<32> {
  using cu = uint32_t;
  using code = vorlo_code_32;
  using ctx = vorlo_compile_context_32;
  static code* compile(const cu* p, size_t n, uint32_t o, int* e, size_t* off, ctx* c) {
    return vorlo_compile_32(p, n, o, e, off, c);
  }
  static void free(code* c) { vorlo_code_free_32(c); }
  static int info(const code* c, uint32_t w, void* r) { return vorlo_pattern_info_32(c, w, r); }
  static void list(const code* c, FILE* f, bool o) { list_compiled_code_32(c, f, o); }
  static ctx* context() { return vorlo_compile_context_create_32(nullptr); }
  static void free_context(ctx* c) { vorlo_compile_context_free_32(c); }
};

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

template <int W>
std::vector<typename width<W>::cu> units(const std::string& s, bool utf) {
  std::vector<typename width<W>::cu> out;
  if (W == 8 || !utf) {
    for (unsigned char c : s) out.push_back(c);
    return out;
  }
  for (uint32_t c : decode(s)) {
    if (W == 16 && c >= 0x10000) {
      out.push_back(static_cast<typename width<W>::cu>(0xd800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<typename width<W>::cu>(0xdc00 + ((c - 0x10000) & 0x3ff)));
    } else {
      out.push_back(static_cast<typename width<W>::cu>(c));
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
  using w = width<W>;
  auto u = units<W>(pattern, (options & VORLO_UTF) != 0);
  typename w::ctx* c = nullptr;
  if (extra) {
    c = w::context();
    if constexpr (W == 8) vorlo_set_compile_extra_options_8(c, extra);
    if constexpr (W == 16) vorlo_set_compile_extra_options_16(c, extra);
    if constexpr (W == 32) vorlo_set_compile_extra_options_32(c, extra);
  }
  result r;
  typename w::code* code = w::compile(u.data(), u.size(), options, &r.error, &r.offset, c);
  if (c) w::free_context(c);
  if (code == nullptr) return r;
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  w::list(code, f, offsets);
  std::fclose(f);
  r.listing.assign(buf, len);
  std::free(buf);
  w::free(code);
  return r;
}

}  // namespace compile_test

#endif
