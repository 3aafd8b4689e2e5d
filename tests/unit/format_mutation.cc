// Damaged code never takes the listing or the structural check outside the
// block: compiled corpus patterns have bytes after their header flipped
// (fixed seed), then are checked and listed. Run under the sanitizers this
// catches any read past the block.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "format/compiled_code.h"
#include "format/verify.h"
#include "library/lib.h"
#include "report/listing.h"

namespace {

std::vector<std::string> some_patterns() {
  std::ifstream in(VORLO_SOURCE_DIR "/tests/conformance/perl-re_tests.txt");
  std::vector<std::string> patterns;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || n++ % 7 != 0) continue;
    patterns.push_back(line.substr(0, line.find('\t')));
  }
  return patterns;
}

template <int W>
void mutate_all(const std::vector<std::string>& patterns, std::mt19937& rng, FILE* sink) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  for (const std::string& p : patterns) {
    std::vector<CU> units;
    for (unsigned char c : p) units.push_back(c);
    int error = 0;
    size_t offset = 0;
    typename L::code* code = L::compile(units.data(), units.size(), 0, &error, &offset, nullptr);
    if (code == nullptr) continue;
    size_t size = 0;
    L::pattern_info(code, VORLO_INFO_SIZE, &size);
    // A private copy in a block of exactly the pattern's size.
    std::vector<uint8_t> original(size);
    std::memcpy(original.data(), code, size);
    L::code_free(code);
    const size_t header = vorlo::format::compiled_header_size;
    if (size <= header) continue;
    for (int round = 0; round < 20; round++) {
      auto* block = static_cast<uint8_t*>(std::malloc(size));
      std::memcpy(block, original.data(), size);
      int flips = 1 + static_cast<int>(rng() % 4);
      for (int i = 0; i < flips; i++)
        block[header + rng() % (size - header)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      vorlo::format::verify_compiled_code<CU>(block, size);
      list_compiled_code<CU>(reinterpret_cast<const vorlo::format::compiled_header*>(block), sink,
                             (round & 1) != 0);
      std::free(block);
    }
  }
}

}  // namespace

TEST(FormatMutation, DamagedCodeStaysInsideTheBlock) {
  std::vector<std::string> patterns = some_patterns();
  ASSERT_GT(patterns.size(), 100u);
  std::mt19937 rng(20261223);
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  mutate_all<8>(patterns, rng, sink);
  mutate_all<16>(patterns, rng, sink);
  mutate_all<32>(patterns, rng, sink);
  std::fclose(sink);
}
