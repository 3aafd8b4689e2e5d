// Fuzz target: vorlo_serialize_decode of every width on bytes from outside,
// and round trips of freshly compiled patterns through encode and decode,
// with bytes flipped on the way.
//
// Input layout (missing bytes read as zero):
//   byte 0      bits 0-1 width (0: 8, 1: 16, else 32); bit 2: round trip,
//               else the rest is handed to the decoder as it is; bit 3: after
//               the flips, store a checksum that agrees with the bytes, so
//               that the decoder's structural checks are reached; bit 4:
//               decode into a general context whose allocator fails
//   byte 1      patterns to ask the decoder for (0 is passed through)
//   byte 2      the allocation to refuse (with bit 4)
// Round trip only:
//   byte 3      number of flips (low 4 bits), then per flip a 16-bit position
//               (taken modulo the encoded length) and a byte to XOR in
//   byte        bytes to cut off the end of the encoded data before decoding
//   the rest    up to four patterns separated by newlines; the first byte of
//               each selects options (see option_choices), one byte per unit
//
// With no flips and nothing cut, every decoded pattern must answer exactly
// like the pattern it was made from.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr uint32_t option_choices[8] = {
    VORLO_UTF,      VORLO_CASELESS,     VORLO_EXTENDED, VORLO_MULTILINE,
    VORLO_DUPNAMES, VORLO_AUTO_CALLOUT, VORLO_UCP,      VORLO_NO_AUTO_POSSESS,
};

constexpr size_t max_round_trip_patterns = 4;

// The serialised header as the library lays it out: where the total length
// and the checksum sit, and how far the header reaches.
constexpr size_t total_bytes_offset = 8;
constexpr size_t checksum_offset = 16;
constexpr size_t header_bytes = 40;

// FNV-1a over the data with its checksum field taken as zero, which is the
// sum the decoder compares with the stored one.
void store_matching_checksum(std::vector<uint8_t>& bytes) {
  if (bytes.size() < header_bytes) return;
  uint64_t total = 0;
  std::memcpy(&total, bytes.data() + total_bytes_offset, sizeof total);
  if (total < header_bytes || total > bytes.size()) return;
  std::memset(bytes.data() + checksum_offset, 0, sizeof(uint64_t));
  uint64_t h = 0xcbf29ce484222325u;
  for (size_t i = 0; i < total; i++) {
    h ^= bytes[i];
    h *= 0x100000001b3u;
  }
  std::memcpy(bytes.data() + checksum_offset, &h, sizeof h);
}

// Decodes what it is given and exercises every pattern that comes back.
// `expected` holds the answers of the patterns the bytes were made from when
// the bytes are intact; decoding them may then fail only for want of memory.
template <int W>
void decode_and_exercise(const std::vector<uint8_t>& bytes, int32_t ask,
                         typename lib<W>::general_context* general, bool allocator_fails,
                         const std::vector<std::vector<uint64_t>>* expected) {
  using L = lib<W>;
  int32_t available = L::serialize_get_number_of_codes(bytes.data(), bytes.size());
  // The count is read from the data: every pattern takes at least its size
  // word, so a count the bytes cannot hold is a fault, and the array below
  // is never sized by more than the bytes allow.
  const size_t most = bytes.size() / 8;
  FUZZ_CHECK(available <= 0 || static_cast<size_t>(available) <= most);
  if (ask == 0 && available > 0) ask = static_cast<int32_t>(std::min<size_t>(available, most));
  std::vector<typename L::code*> codes(static_cast<size_t>(ask) + 1, nullptr);
  int32_t got = L::serialize_decode(codes.data(), ask, bytes.data(), bytes.size(), general);
  if (got < 0) {
    for (auto* c : codes) FUZZ_CHECK(c == nullptr);
    FUZZ_CHECK(expected == nullptr || (allocator_fails && got == VORLO_ERROR_NOMEMORY));
    return;
  }
  FUZZ_CHECK(available > 0 && got <= available && got <= ask);
  if (expected != nullptr) FUZZ_CHECK(got == std::min<int32_t>(ask, available));
  for (int32_t i = 0; i < got; i++) {
    FUZZ_CHECK(codes[i] != nullptr);
    if (expected != nullptr) FUZZ_CHECK(stable_info<W>(codes[i]) == (*expected)[i]);
    exercise_code<W>(codes[i], VORLO_ZERO_TERMINATED, expected != nullptr, general);
    L::code_free(codes[i]);
  }
  FUZZ_CHECK(codes[got] == nullptr);
}

template <int W>
void round_trip(fuzz_reader& in, uint8_t mode, int32_t ask,
                typename lib<W>::general_context* decode_general) {
  using L = lib<W>;
  using CU = typename L::code_unit;

  struct flip {
    uint32_t position;
    uint8_t mask;
  };
  std::vector<flip> flips(in.byte() & 0x0F);
  for (auto& f : flips) {
    f.position = in.u16();
    f.mask = in.byte();
  }
  size_t cut = in.byte();

  auto* general = L::general_context_create(nullptr, nullptr, nullptr);
  std::vector<typename L::code*> codes;
  const uint8_t* p = in.rest();
  const uint8_t* end = p + in.rest_size();
  while (p < end && codes.size() < max_round_trip_patterns) {
    const uint8_t* line_end = p;
    while (line_end < end && *line_end != '\n') line_end++;
    if (line_end > p) {
      uint32_t options = 0;
      for (unsigned bit = 0; bit < 8; bit++)
        if (*p & (1u << bit)) options |= option_choices[bit];
      std::vector<CU> pattern(p + 1, line_end);
      int error_code = 0;
      size_t error_offset = 0;
      auto* code =
          L::compile(pattern.data(), pattern.size(), options, &error_code, &error_offset, nullptr);
      if (code != nullptr) codes.push_back(code);
    }
    p = line_end + 1;
  }

  if (!codes.empty()) {
    std::vector<std::vector<uint64_t>> expected;
    for (auto* c : codes) expected.push_back(stable_info<W>(c));
    uint8_t* encoded = nullptr;
    size_t encoded_size = 0;
    std::vector<const typename L::code*> list(codes.begin(), codes.end());
    int32_t rc = L::serialize_encode(list.data(), static_cast<int32_t>(list.size()), &encoded,
                                     &encoded_size, general);
    FUZZ_CHECK(rc == static_cast<int32_t>(codes.size()));
    std::vector<uint8_t> bytes(encoded, encoded + encoded_size);
    L::serialize_free(encoded);
    FUZZ_CHECK(L::serialize_get_number_of_codes(bytes.data(), bytes.size()) == rc);

    bool pristine = true;
    for (const auto& f : flips) {
      if (f.mask == 0) continue;
      bytes[f.position % bytes.size()] ^= f.mask;
      pristine = false;
    }
    if (cut > 0) {
      bytes.resize(cut < bytes.size() ? bytes.size() - cut : 0);
      pristine = false;
    }
    if (mode & 0x08) store_matching_checksum(bytes);
    decode_and_exercise<W>(bytes, ask, decode_general != nullptr ? decode_general : general,
                           decode_general != nullptr, pristine ? &expected : nullptr);
  }
  for (auto* c : codes) L::code_free(c);
  L::general_context_free(general);
}

template <int W>
void fuzz_one(fuzz_reader& in, uint8_t mode) {
  using L = lib<W>;
  int32_t ask = in.byte();
  failing_allocator allocator;
  allocator.fail_at = in.byte();
  typename L::general_context* failing = nullptr;
  if (mode & 0x10) {
    failing = L::general_context_create(failing_allocator::allocate, failing_allocator::release,
                                        &allocator);
    if (failing == nullptr) return;
  }
  if (mode & 0x04) {
    round_trip<W>(in, mode, ask, failing);
  } else {
    std::vector<uint8_t> bytes(in.rest(), in.rest() + in.rest_size());
    if (mode & 0x08) store_matching_checksum(bytes);
    decode_and_exercise<W>(bytes, ask, failing, failing != nullptr, nullptr);
  }
  L::general_context_free(failing);
  FUZZ_CHECK(allocator.live == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_reader in(data, size);
  uint8_t mode = in.byte();
  with_width(width_of_mode(mode), [&]<int W>() { fuzz_one<W>(in, mode); });
  return 0;
}
