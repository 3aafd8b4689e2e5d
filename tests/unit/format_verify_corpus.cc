// Every pattern of the Perl corpus that the compiler accepts, in every width,
// caseful and caseless, with and without UTF, passes the structural check:
// the compiler and the format agree on every item it emits.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "format/verify.h"
#include "library/lib.h"

namespace {

std::vector<std::string> corpus_patterns() {
  std::ifstream in(VORLO_SOURCE_DIR "/tests/conformance/perl-re_tests.txt");
  std::vector<std::string> patterns;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string pattern = line.substr(0, line.find('\t'));
    if (!pattern.empty()) patterns.push_back(pattern);
  }
  return patterns;
}

template <int W>
void check_all(const std::vector<std::string>& patterns, uint32_t options, int* compiled) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  for (const std::string& p : patterns) {
    // Bytes widened unit by unit; in UTF mode only ASCII patterns are used.
    if ((options & VORLO_UTF) && std::any_of(p.begin(), p.end(), [](char c) { return c & 0x80; }))
      continue;
    std::vector<CU> units(p.begin(), p.end());
    for (auto& u : units) u = static_cast<CU>(static_cast<unsigned char>(u));
    int error = 0;
    size_t offset = 0;
    typename L::code* code =
        L::compile(units.data(), units.size(), options, &error, &offset, nullptr);
    if (code == nullptr) continue;
    (*compiled)++;
    size_t size = 0;
    ASSERT_EQ(L::pattern_info(code, VORLO_INFO_SIZE, &size), 0);
    const char* why = "";
    EXPECT_TRUE(vorlo::format::verify_compiled_code<CU>(code, size, &why))
        << W << "-bit, options " << std::hex << options << std::dec << ": /" << p << "/: " << why;
    L::code_free(code);
  }
}

}  // namespace

TEST(FormatVerifyCorpus, CompilerOutputPassesTheCheck) {
  std::vector<std::string> patterns = corpus_patterns();
  ASSERT_GT(patterns.size(), 1000u);
  int compiled = 0;
  for (uint32_t options : {0u, VORLO_UTF, VORLO_CASELESS, VORLO_UTF | VORLO_CASELESS | VORLO_UCP}) {
    check_all<8>(patterns, options, &compiled);
    check_all<16>(patterns, options, &compiled);
    check_all<32>(patterns, options, &compiled);
  }
  EXPECT_GT(compiled, 12000);
}
