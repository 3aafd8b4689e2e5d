// The capture VM against the backtracking matcher's attempt on generated
// cases, without Perl: patterns of the differential tester's grammar that the
// automaton takes, and subjects for them, in every width and text mode. At
// every start of the subject the VM's attempt must give the matcher's: match
// or not, the end, every group and the inspected range (attempt_diff.h).
// Starts where the matcher stops at its limits get no verdict.
//
// A disagreement is printed with the pattern, options and subject; the exit
// status is then 1. The closing line counts the cases the automaton took.
//
// Usage: vm_diff [--seed S] [--cases N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "../fuzz/attempt_diff.h"
#include "diff_grammar.h"
#include "engine_run.h"
#include "vorlo.h"

using namespace conformance;

namespace {

template <typename CU, typename Code>
attempt_diff::outcome compare_in(Code* (*compile)(const CU*, size_t, uint32_t, int*, size_t*,
                                                  void*),
                                 void (*code_free)(Code*), const std::u32string& pattern,
                                 const std::u32string& subject, bool utf, uint32_t options,
                                 uint32_t match_options) {
  std::vector<uint32_t> p32, s32;
  if (!encode_units(pattern, sizeof(CU) * 8, utf, &p32) ||
      !encode_units(subject, sizeof(CU) * 8, utf, &s32))
    return {};
  std::vector<CU> p(p32.begin(), p32.end()), s(s32.begin(), s32.end());
  const size_t length = s.size();
  s.push_back(0);  // a subject is never null
  int error = 0;
  size_t offset = 0;
  Code* code = compile(p.data(), p.size(), options, &error, &offset, nullptr);
  if (code == nullptr) return {};
  attempt_diff::outcome out = attempt_diff::compare<CU>(
      reinterpret_cast<const vorlo::format::compiled_header*>(code), s.data(), length,
      match_options, SIZE_MAX, 200000);
  code_free(code);
  return out;
}

attempt_diff::outcome compare(int width, const std::u32string& pattern,
                              const std::u32string& subject, bool utf, uint32_t options,
                              uint32_t match_options) {
  if (width == 8)
    return compare_in<uint8_t, vorlo_code_8>(
        [](const uint8_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
          return vorlo_compile_8(p, n, o, e, off, nullptr);
        },
        vorlo_code_free_8, pattern, subject, utf, options, match_options);
  if (width == 16)
    return compare_in<uint16_t, vorlo_code_16>(
        [](const uint16_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
          return vorlo_compile_16(p, n, o, e, off, nullptr);
        },
        vorlo_code_free_16, pattern, subject, utf, options, match_options);
  return compare_in<uint32_t, vorlo_code_32>(
      [](const uint32_t* p, size_t n, uint32_t o, int* e, size_t* off, void*) {
        return vorlo_compile_32(p, n, o, e, off, nullptr);
      },
      vorlo_code_free_32, pattern, subject, utf, options, match_options);
}

int usage() {
  std::cerr << "usage: vm_diff [--seed S] [--cases N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = static_cast<uint64_t>(std::time(nullptr));
  long cases = 2000;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--seed" && v != nullptr) {
      seed = std::strtoull(v, nullptr, 10);
      i++;
    } else if (a == "--cases" && v != nullptr) {
      cases = std::strtol(v, nullptr, 10);
      i++;
    } else {
      return usage();
    }
  }
  std::cout << "vm_diff: seed " << seed << "\n";
  prng r(seed);
  long done = 0, taken = 0, attempts = 0;
  static const text_mode modes[] = {text_mode::byte, text_mode::utf, text_mode::ucp};
  for (long n = 0; done < cases; n++) {
    const text_mode mode = modes[n % 3];
    // Tier 1 adds possessive repeats, which the automaton takes, to what
    // it refuses.
    generated_pattern g = generate_pattern(r, static_cast<int>(r.below(2)), mode);
    std::u32string pattern = print_pattern(g.root);
    static const char32_t* const newlines[] = {U"(*CR)", U"(*CRLF)", U"(*ANY)", U"(*ANYCRLF)",
                                               U"(*NUL)"};
    if (r.percent(10)) pattern = newlines[r.below(5)] + pattern;
    const bool utf = mode != text_mode::byte;
    uint32_t options = utf ? VORLO_UTF : 0;
    if (mode == text_mode::ucp) options |= VORLO_UCP;
    if (r.percent(25)) options |= VORLO_CASELESS;
    if (r.percent(12)) options |= VORLO_MULTILINE;
    if (r.percent(12)) options |= VORLO_DOTALL;
    static const uint32_t rarer[] = {VORLO_ENDANCHORED, VORLO_UNGREEDY, VORLO_DOLLAR_ENDONLY};
    for (uint32_t o : rarer)
      if (r.percent(4)) options |= o;
    for (int k = 0; k < 4 && done < cases; k++, done++) {
      std::u32string subject = varied_subject(r, g, mode, k % 2 == 0);
      uint32_t match_options = 0;
      static const uint32_t match_rarer[] = {VORLO_NOTBOL, VORLO_NOTEOL, VORLO_NOTEMPTY,
                                             VORLO_NOTEMPTY_ATSTART};
      for (uint32_t o : match_rarer)
        if (r.percent(5)) match_options |= o;
      bool counted = false;
      for (int width : {8, 16, 32}) {
        attempt_diff::outcome o = compare(width, pattern, subject, utf, options, match_options);
        if (!o.eligible) continue;
        if (!counted) taken++;
        counted = true;
        attempts += o.attempts;
        if (o.first_difference.empty()) continue;
        std::cout << "disagreement in width " << width << ": " << o.first_difference << "\n"
                  << "  pattern /" << to_utf8(pattern) << "/ options " << options
                  << " match options " << match_options << "\n  subject \"" << to_utf8(subject)
                  << "\"\n";
        std::cout << "vm_diff: stopped after " << done + 1 << " cases\n";
        return 1;
      }
    }
  }
  std::cout << "vm_diff: " << done << " cases, " << taken << " taken by the automaton, "
            << attempts << " attempts compared, no disagreement\n";
  return 0;
}
