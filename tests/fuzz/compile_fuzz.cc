// libFuzzer target for vorlo_compile. The first input byte chooses the
// width (bits 0-1) and a set of options (bits 2-7); the next four bytes are
// further option bits; the rest is the pattern, as bytes (8-bit) or as
// 16- or 32-bit units built from consecutive bytes. Every compiled pattern
// is also asked for all information items, enumerated and copied, so that
// the whole compiled form is read once under the sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vorlo.h"

namespace {

template <class CU, class Code, class Compile, class Info, class Enumerate, class Copy, class Free>
void run(const uint8_t* data, size_t size, uint32_t options, Compile compile, Info info,
         Enumerate enumerate, Copy copy, Free release) {
  std::vector<CU> pattern(size / sizeof(CU));
  if (!pattern.empty()) std::memcpy(pattern.data(), data, pattern.size() * sizeof(CU));
  int error = 0;
  size_t offset = 0;
  Code* code = compile(pattern.data(), pattern.size(), options, &error, &offset, nullptr);
  if (code == nullptr) {
    if (offset > pattern.size()) __builtin_trap();
    return;
  }
  for (uint32_t item = 0; item <= 26; item++) {
    union {
      uint32_t u;
      size_t s;
      const void* p;
    } where;
    info(code, item, &where);
  }
  enumerate(code);
  Code* c = copy(code);
  release(c);
  release(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint32_t extra_bits;
  std::memcpy(&extra_bits, data + 1, 4);
  // Bits that change the language: caseless, extended, dotall, multiline,
  // dupnames, ungreedy, utf, ucp, no_auto_capture, auto_callout, literal...
  uint32_t options =
      extra_bits & (VORLO_CASELESS | VORLO_EXTENDED | VORLO_EXTENDED_MORE | VORLO_DOTALL |
                    VORLO_MULTILINE | VORLO_DUPNAMES | VORLO_UNGREEDY | VORLO_UTF | VORLO_UCP |
                    VORLO_NO_AUTO_CAPTURE | VORLO_AUTO_CALLOUT | VORLO_LITERAL |
                    VORLO_ALLOW_EMPTY_CLASS | VORLO_ALT_BSUX | VORLO_NO_UTF_CHECK |
                    VORLO_NO_AUTO_POSSESS | VORLO_ALT_VERBNAMES | VORLO_MATCH_UNSET_BACKREF);
  if (options & VORLO_LITERAL) options &= VORLO_LITERAL | VORLO_CASELESS | VORLO_UTF;
  int width = data[0] & 3;
  data += 5;
  size -= 5;
  if (width == 0 || width == 3)
    run<uint8_t, vorlo_code_8>(
        data, size, options, vorlo_compile_8, vorlo_pattern_info_8,
        [](const vorlo_code_8* c) {
          vorlo_callout_enumerate_8(
              c, [](vorlo_callout_enumerate_block_8*, void*) { return 0; }, nullptr);
        },
        vorlo_code_copy_8, vorlo_code_free_8);
  else if (width == 1)
    run<uint16_t, vorlo_code_16>(
        data, size, options, vorlo_compile_16, vorlo_pattern_info_16,
        [](const vorlo_code_16* c) {
          vorlo_callout_enumerate_16(
              c, [](vorlo_callout_enumerate_block_16*, void*) { return 0; }, nullptr);
        },
        vorlo_code_copy_16, vorlo_code_free_16);
  else
    run<uint32_t, vorlo_code_32>(
        data, size, options, vorlo_compile_32, vorlo_pattern_info_32,
        [](const vorlo_code_32* c) {
          vorlo_callout_enumerate_32(
              c, [](vorlo_callout_enumerate_block_32*, void*) { return 0; }, nullptr);
        },
        vorlo_code_copy_32, vorlo_code_free_32);
  return 0;
}
