// Serialisation round trips, and decoding of corrupt, truncated, foreign and
// mixed inputs, on hand-built compiled blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/flags.h"
#include "format/opcodes.h"
#include "library/lib.h"
#include "core/character_tables.h"
#include "services/serialize.h"

namespace {

using vorlo::format::compiled_header;

// Allocation callbacks whose user-data pointer is the counter itself, so the object must outlive
// every context and code made with it. `live` counts blocks not yet released and `total` counts
// requests, refused ones included. `fail_at` is the zero-based number of the request to refuse; -1
// refuses none.
struct counting_allocator {
  int live = 0;
  int total = 0;
  int fail_at = -1;
  static void* allocate(size_t n, void* d) {
    auto* self = static_cast<counting_allocator*>(d);
    // The number is compared before it is raised: with fail_at 0 the first request fails and later
    // ones succeed again. A refused request leaves `live` unchanged, as no release will follow it.
    if (self->total++ == self->fail_at) return nullptr;
    self->live++;
    return std::malloc(n);
  }
  static void release(void* p, void* d) {
    static_cast<counting_allocator*>(d)->live--;
    std::free(p);
  }
};

// A compiled block of width CU with one named group ("ab", group 1) and the
// code "op_end"; `tag` makes blocks distinguishable.
template <typename CU>
typename vorlo::api<CU>::code* make_block(uint32_t tag, const uint8_t* tables) {
  const unsigned number = vorlo::format::name_number_units<CU>;
  const unsigned entry = number + 3;  // number, 'a', 'b', 0
  // After the header come the single name entry and one code unit. If the group number takes n
  // units, the entry takes n + 3 and the block holds n + 4 units.
  size_t bytes = sizeof(compiled_header) + (entry + 1) * sizeof(CU);
  // Zero filling does real work: it supplies the terminator of the name, the final op_end unit and
  // a null jit_code. Tests give these blocks back with std::free, which matches calloc.
  auto* c = static_cast<typename vorlo::api<CU>::code*>(std::calloc(1, bytes));
  c->malloc_fn = [](size_t n, void*) { return std::malloc(n); };
  c->free_fn = [](void* p, void*) { std::free(p); };
  c->tables = tables;
  c->blocksize = bytes;
  c->code_marker = vorlo::format::compiled_code_marker;
  // The flags record the unit width in bytes (1, 2 or 4), which lets the library refuse a block
  // handed to the functions of another width.
  c->compiled_flags = sizeof(CU);
  c->newline_convention = VORLO_NEWLINE_LF;
  c->bsr_convention = VORLO_BSR_UNICODE;
  c->first_code_unit = tag;
  c->highest_group_number = 1;
  c->name_table_entries = 1;
  c->name_table_entry_units = static_cast<uint16_t>(entry);
  CU* names = vorlo::format::name_table<CU>(static_cast<compiled_header*>(c));
  vorlo::format::put_number(names, 1);
  names[number] = 'a';
  names[number + 1] = 'b';
  return c;
}

// Checks which parts of a block survive as they are and which are set afresh by the decoder. The
// order of codes is followed through the tags 100, 101 and 102.
TEST(Serialize, RoundTripKeepsOrderAndContentAndRebuildsPointers) {
  counting_allocator counter;
  auto* general = vorlo_general_context_create_16(counting_allocator::allocate,
                                                  counting_allocator::release, &counter);
  vorlo_code_16* originals[3];
  for (uint32_t i = 0; i < 3; i++) originals[i] = make_block<uint16_t>(100 + i, nullptr);
  // Without a non-null value here, the null expected after decoding would not show that the
  // pointer is dropped rather than copied.
  originals[1]->jit_code = originals[1];  // any non-null address

  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(vorlo_serialize_encode_16(const_cast<const vorlo_code_16**>(originals), 3, &bytes,
                                      &size, general),
            3);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(vorlo_serialize_get_number_of_codes_16(bytes, size), 3);

  vorlo_code_16* decoded[3] = {};
  ASSERT_EQ(vorlo_serialize_decode_16(decoded, 3, bytes, size, general), 3);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(decoded[i], nullptr);
    EXPECT_EQ(decoded[i]->first_code_unit, 100u + i);
    EXPECT_EQ(decoded[i]->blocksize, originals[i]->blocksize);
    // The byte comparison starts after the header, since the header holds pointers that rightly
    // differ between the two blocks.
    size_t tail = originals[i]->blocksize - sizeof(compiled_header);
    EXPECT_EQ(std::memcmp(reinterpret_cast<uint8_t*>(decoded[i]) + sizeof(compiled_header),
                          reinterpret_cast<uint8_t*>(originals[i]) + sizeof(compiled_header), tail),
              0);
    EXPECT_EQ(decoded[i]->jit_code, nullptr);
    // The originals had null tables; decoding turns that into the address of the built-in C locale
    // set.
    EXPECT_EQ(decoded[i]->tables, vorlo::c_locale_tables.data());
    // Decoded codes take over the allocator data of the general context, so freeing them below is
    // counted.
    EXPECT_EQ(decoded[i]->memory_data, &counter);
  }
  // Decoded codes and the byte stream are released through the counter, the originals through
  // std::free as they never passed through it. The final zero therefore covers the codes, the
  // stream and the context.
  for (auto* c : decoded) vorlo_code_free_16(c);
  vorlo_serialize_free_16(bytes);
  for (auto* c : originals) std::free(c);
  vorlo_general_context_free_16(general);
  EXPECT_EQ(counter.live, 0);
}

// The result is the smaller of the room offered and the number stored: 1 of 2 with one slot, 2
// with five slots.
TEST(Serialize, DecodingFewerThanStoredAndMoreThanStored) {
  vorlo_code_8* originals[2] = {make_block<uint8_t>(1, nullptr), make_block<uint8_t>(2, nullptr)};
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(vorlo_serialize_encode_8(const_cast<const vorlo_code_8**>(originals), 2, &bytes, &size,
                                     nullptr),
            2);
  vorlo_code_8* one[1] = {};
  EXPECT_EQ(vorlo_serialize_decode_8(one, 1, bytes, size, nullptr), 1);
  EXPECT_EQ(one[0]->first_code_unit, 1u);
  vorlo_code_free_8(one[0]);
  vorlo_code_8* five[5] = {};
  EXPECT_EQ(vorlo_serialize_decode_8(five, 5, bytes, size, nullptr), 2);
  vorlo_code_free_8(five[0]);
  vorlo_code_free_8(five[1]);
  // Slots past the last stored code keep the null they were initialised with.
  EXPECT_EQ(five[2], nullptr);
  vorlo_serialize_free_8(bytes);
  for (auto* c : originals) std::free(c);
}

TEST(Serialize, TablesBuiltInOrCarriedAlong) {
  static uint8_t custom[1088];
  std::memcpy(custom, vorlo::latin1_tables.data(), sizeof custom);
  // The copy has the built-in content except for this byte, so it can't be replaced by a reference
  // to a built-in set and has to travel with the codes.
  custom[5] = 'Q';
  struct {
    const uint8_t* tables;
    bool private_copy;
    const uint8_t* expected;
  } const cases[] = {
      {vorlo::latin1_tables.data(), false, vorlo::latin1_tables.data()},
      {vorlo::c_locale_tables.data(), false, vorlo::c_locale_tables.data()},
      {custom, true, nullptr},
  };
  for (const auto& k : cases) {
    // Both codes share one tables pointer, because encoding refuses a list whose tables differ.
    vorlo_code_32* codes[2] = {make_block<uint32_t>(1, k.tables),
                               make_block<uint32_t>(2, k.tables)};
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(vorlo_serialize_encode_32(const_cast<const vorlo_code_32**>(codes), 2, &bytes, &size,
                                        nullptr),
              2);
    vorlo_code_32* decoded[2] = {};
    ASSERT_EQ(vorlo_serialize_decode_32(decoded, 2, bytes, size, nullptr), 2);
    for (auto* d : decoded) {
      EXPECT_EQ((d->compiled_flags & vorlo::format::flag_own_tables) != 0, k.private_copy);
      if (k.private_copy) {
        // A carried set must be a new copy: equal in content, but not at the caller's address. For
        // the built-in sets the test asks for the very address instead.
        EXPECT_NE(d->tables, custom);
        EXPECT_EQ(std::memcmp(d->tables, custom, sizeof custom), 0);
      } else {
        EXPECT_EQ(d->tables, k.expected);
      }
      vorlo_code_free_32(d);
    }
    vorlo_serialize_free_32(bytes);
    for (auto* c : codes) std::free(c);
  }
}

// Each call breaks one rule and expects its own error code. The calls with count 1 look at the
// first entry alone, so the differing tables of b do not get in the way.
TEST(Serialize, EncodeRefusesBadInput) {
  static uint8_t other[1088];
  vorlo_code_8* a = make_block<uint8_t>(1, nullptr);
  vorlo_code_8* b = make_block<uint8_t>(2, other);
  // The cast hides the width from the type system, leaving the width stored in compiled_flags as
  // the sign that this is a 16-bit block.
  vorlo_code_8* wide = reinterpret_cast<vorlo_code_8*>(make_block<uint16_t>(3, nullptr));
  const vorlo_code_8* mixed[2] = {a, b};
  const vorlo_code_8* null_entry[2] = {a, nullptr};
  const vorlo_code_8* wrong_width[1] = {wide};
  // Both outputs start with values a failed call must not leave behind, so the null and 0 checked
  // below show that the encoder resets them.
  uint8_t* bytes = reinterpret_cast<uint8_t*>(1);
  size_t size = 7;
  EXPECT_EQ(vorlo_serialize_encode_8(mixed, 2, &bytes, &size, nullptr), VORLO_ERROR_MIXEDTABLES);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(vorlo_serialize_encode_8(null_entry, 2, &bytes, &size, nullptr),
            VORLO_ERROR_NULL_ARGUMENT);
  EXPECT_EQ(vorlo_serialize_encode_8(wrong_width, 1, &bytes, &size, nullptr), VORLO_ERROR_BADMODE);
  EXPECT_EQ(vorlo_serialize_encode_8(mixed, 0, &bytes, &size, nullptr), VORLO_ERROR_BADDATA);
  a->code_marker = 0;
  EXPECT_EQ(vorlo_serialize_encode_8(mixed, 1, &bytes, &size, nullptr), VORLO_ERROR_BADMAGIC);
  EXPECT_EQ(vorlo_serialize_encode_8(mixed, 1, nullptr, &size, nullptr), VORLO_ERROR_NULL_ARGUMENT);
  std::free(a);
  std::free(b);
  std::free(wide);
  // Freeing a null stream must be accepted.
  vorlo_serialize_free_8(nullptr);
}

// Real compiled patterns survive the round trip byte for byte (apart from the
// pointers in the header) and answer information queries alike.
template <int W>
void round_trip_compiled() {
  using L = lib<W>;
  using CU = typename L::code_unit;
  const char* sources[] = {"(?<first>a)(?<second>b+)c", "x|y", "[a-z]{2,5}"};
  const typename L::code* codes[3];
  for (int i = 0; i < 3; i++) {
    CU pattern[64];
    size_t n = 0;
    // The sources are plain ASCII, so widening each char gives the right code unit at every width.
    // No terminator is added, as the length n is passed to compile.
    for (const char* p = sources[i]; *p; p++) pattern[n++] = static_cast<CU>(*p);
    int error = 0;
    size_t offset = 0;
    codes[i] = L::compile(pattern, n, 0, &error, &offset, nullptr);
    ASSERT_NE(codes[i], nullptr) << sources[i] << " error " << error;
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(L::serialize_encode(codes, 3, &bytes, &size, nullptr), 3);
  typename L::code* decoded[3] = {};
  ASSERT_EQ(L::serialize_decode(decoded, 3, bytes, size, nullptr), 3);
  for (int i = 0; i < 3; i++) {
    // This must be a fatal check: the tail length comes from the original, and with a smaller
    // decoded block the memcmp would read past its end.
    ASSERT_EQ(decoded[i]->blocksize, codes[i]->blocksize);
    size_t tail = codes[i]->blocksize - sizeof(compiled_header);
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const uint8_t*>(decoded[i]) + sizeof(compiled_header),
                    reinterpret_cast<const uint8_t*>(codes[i]) + sizeof(compiled_header), tail),
        0);
    for (uint32_t item : {VORLO_INFO_CAPTURE_COUNT, VORLO_INFO_NAME_COUNT, VORLO_INFO_MIN_LENGTH,
                          VORLO_INFO_OVERALL_OPTIONS}) {
      // The start values differ on purpose. If a query returned without writing its result, a and
      // b would stay 1 and 2 and the comparison would fail.
      uint32_t a = 1, b = 2;
      EXPECT_EQ(L::pattern_info(codes[i], item, &a), L::pattern_info(decoded[i], item, &b));
      EXPECT_EQ(a, b) << sources[i] << " item " << item;
    }
    L::code_free(decoded[i]);
    L::code_free(const_cast<typename L::code*>(codes[i]));
  }
  L::serialize_free(bytes);
}

TEST(Serialize, CompiledPatternsRoundTripWidth8) {
  round_trip_compiled<8>();
}
TEST(Serialize, CompiledPatternsRoundTripWidth16) {
  round_trip_compiled<16>();
}
TEST(Serialize, CompiledPatternsRoundTripWidth32) {
  round_trip_compiled<32>();
}

// Data that is intact (right checksum) but holds code no compiler made is
// refused by the structural check.
TEST(Serialize, DecodeVerifiesTheCode) {
  vorlo_code_8* bad = make_block<uint8_t>(1, nullptr);
  // The last byte of the block is where op_end stands; at this width one byte is one code unit.
  uint8_t* code = reinterpret_cast<uint8_t*>(bad) + bad->blocksize - 1;
  *code = 250;  // not an opcode, and no op_end
  const vorlo_code_8* codes[1] = {bad};
  uint8_t* bytes = nullptr;
  size_t size = 0;
  // Encoding and counting both succeed on this block, which places the check of the code itself in
  // decoding.
  ASSERT_EQ(vorlo_serialize_encode_8(codes, 1, &bytes, &size, nullptr), 1);
  EXPECT_EQ(vorlo_serialize_get_number_of_codes_8(bytes, size), 1);
  vorlo_code_8* decoded[1] = {};
  EXPECT_EQ(vorlo_serialize_decode_8(decoded, 1, bytes, size, nullptr),
            VORLO_ERROR_BADSERIALIZEDDATA);
  EXPECT_EQ(decoded[0], nullptr);
  vorlo_serialize_free_8(bytes);
  std::free(bad);
}

// Forged data: bytes of real compiled patterns changed at random and the
// data resealed. Decoding either refuses the data or gives patterns that
// answer information queries; it never reads outside what it was given
// (the sanitizer build checks that).
TEST(Serialize, ForgedBlocksAreRefusedOrSound) {
  const char* sources[] = {"(?<n>a|bc)+d*[x-z]", "^(?:a(?=b)|\\d{2,4})$", "(a)(?1)\\1"};
  const vorlo_code_8* codes[3];
  for (int i = 0; i < 3; i++) {
    int error = 0;
    size_t offset = 0;
    codes[i] = vorlo_compile_8(reinterpret_cast<const uint8_t*>(sources[i]), VORLO_ZERO_TERMINATED,
                               0, &error, &offset, nullptr);
    ASSERT_NE(codes[i], nullptr) << sources[i];
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  ASSERT_EQ(vorlo_serialize_encode_8(codes, 3, &bytes, &size, nullptr), 3);
  // Keeps a private copy so that the library's buffer and the codes can go at once; each round
  // starts from these unchanged bytes.
  std::vector<uint8_t> original(bytes, bytes + size);
  vorlo_serialize_free_8(bytes);
  for (auto* c : codes) vorlo_code_free_8(const_cast<vorlo_code_8*>(c));

  // A fixed seed makes each run forge the same data, so a failure can be repeated. The generator
  // relies on unsigned wraparound, and the shift drops the low bits, which repeat soonest in this
  // kind of generator.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int refused = 0, accepted = 0;
  for (int round = 0; round < 3000; round++) {
    std::vector<uint8_t> forged = original;
    // One to three changes. They may hit the same byte twice or write the value already there, so
    // a round can end with the original data and be accepted.
    int changes = 1 + static_cast<int>(next() % 3);
    for (int k = 0; k < changes; k++) {
      // Past the 40-byte header, so that its own checks do not hide the rest.
      size_t at = 40 + next() % (forged.size() - 40);
      forged[at] = static_cast<uint8_t>(next());
    }
    // Without a fresh checksum nearly every round would stop at the checksum test and the checks
    // behind it would go unused.
    ASSERT_TRUE(vorlo::reseal_serialized(forged.data(), forged.size()));
    vorlo_code_8* decoded[3] = {};
    int32_t rc = vorlo_serialize_decode_8(decoded, 3, forged.data(), forged.size(), nullptr);
    if (rc < 0) {
      refused++;
      // A refusal must leave no slot filled, even when blocks ahead of the bad one were sound, so
      // there is nothing to free here.
      for (auto* d : decoded) EXPECT_EQ(d, nullptr);
      continue;
    }
    accepted++;
    for (int i = 0; i < rc; i++) {
      uint32_t value = 0;
      EXPECT_GE(vorlo_pattern_info_8(decoded[i], VORLO_INFO_CAPTURE_COUNT, &value), 0);
      vorlo_code_free_8(decoded[i]);
    }
  }
  EXPECT_GT(refused, 0);
}

// Encodes two small blocks afresh for each test and keeps the stream in `data`. Tests alter copies
// of it and hand them to `decode`, which returns the library's result and frees whatever was
// decoded.
class SerializeDecode : public testing::Test {
 protected:
  void SetUp() override {
    originals[0] = make_block<uint8_t>(7, nullptr);
    originals[1] = make_block<uint8_t>(8, nullptr);
    uint8_t* out = nullptr;
    size_t size = 0;
    ASSERT_EQ(vorlo_serialize_encode_8(const_cast<const vorlo_code_8**>(originals), 2, &out, &size,
                                       nullptr),
              2);
    data.assign(out, out + size);
    vorlo_serialize_free_8(out);
  }
  void TearDown() override {
    for (auto* c : originals) std::free(c);
  }
  // The length is separate from the vector so that a test can claim fewer bytes than it holds. The
  // slots start null and are freed whatever the result, so after a refusal the free function is
  // given nulls.
  int32_t decode(const std::vector<uint8_t>& bytes, size_t length) {
    vorlo_code_8* codes[2] = {};
    int32_t rc = vorlo_serialize_decode_8(codes, 2, bytes.data(), length, nullptr);
    for (auto* c : codes) vorlo_code_free_8(c);
    return rc;
  }
  vorlo_code_8* originals[2];
  std::vector<uint8_t> data;
};

TEST_F(SerializeDecode, EveryFlippedByteIsRejected) {
  // The untouched stream must decode first; otherwise the refusals below would prove nothing.
  ASSERT_EQ(decode(data, data.size()), 2);
  for (size_t i = 0; i < data.size(); i++) {
    std::vector<uint8_t> bad = data;
    // Toggling a bit changes the byte whatever its value: 0x00 becomes 0x40 and 0x41 becomes 0x01.
    // Writing a constant could leave some byte as it was.
    bad[i] ^= 0x40;
    int32_t rc = decode(bad, bad.size());
    // Any error will do, since which check notices the change depends on the field the byte
    // belongs to.
    EXPECT_LT(rc, 0) << "byte " << i;
    EXPECT_LT(vorlo_serialize_get_number_of_codes_8(bad.data(), bad.size()), 0) << "byte " << i;
  }
}

// The pattern count is data from outside: a count that the blocks present
// do not bear out is refused even when the checksum agrees with it.
TEST_F(SerializeDecode, CountNotBorneOutByTheBlocksIsRejected) {
  constexpr size_t count_offset = 28, checksum_offset = 16, total_offset = 8;
  // The true count is 2. The values tried are one below it, one above it, and large ones up to the
  // greatest int32_t.
  for (uint32_t count : {1u, 3u, 671088640u, 0x7fffffffu}) {
    std::vector<uint8_t> bad = data;
    std::memcpy(bad.data() + count_offset, &count, sizeof count);
    uint64_t total = 0;
    std::memcpy(&total, bad.data() + total_offset, sizeof total);
    // The checksum field lies inside the hashed range, so it is zeroed before hashing and filled
    // in afterwards.
    std::memset(bad.data() + checksum_offset, 0, 8);
    // This is 64-bit FNV-1a, xor before multiply, with wraparound modulo 2^64. It has to match the
    // library's checksum, or the data would be refused for its checksum and the count would go
    // untested.
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < total; i++) {
      h ^= bad[i];
      h *= 0x100000001b3u;
    }
    std::memcpy(bad.data() + checksum_offset, &h, sizeof h);
    EXPECT_EQ(vorlo_serialize_get_number_of_codes_8(bad.data(), bad.size()),
              VORLO_ERROR_BADSERIALIZEDDATA)
        << count;
    EXPECT_EQ(decode(bad, bad.size()), VORLO_ERROR_BADSERIALIZEDDATA) << count;
  }
}

TEST_F(SerializeDecode, TruncatedDataIsRejected) {
  // Tries every shorter length, from zero up to one byte less than the whole.
  for (size_t n = 0; n < data.size(); n++) {
    EXPECT_EQ(decode(data, n), n < 8 ? VORLO_ERROR_BADSERIALIZEDDATA : decode(data, n)) << n;
    EXPECT_LT(decode(data, n), 0) << n;
  }
  std::vector<uint8_t> longer = data;
  // Bytes after the end of the stream are ignored: the buffer may be longer than the stream, but
  // not shorter.
  longer.resize(data.size() + 100, 0xAA);
  EXPECT_EQ(decode(longer, longer.size()), 2);
}

TEST_F(SerializeDecode, ForeignDataIsNamedForWhatItIs) {
  // The stream is intact but holds 8-bit codes, so the functions of the other widths answer with
  // BADMODE rather than calling it corrupt.
  EXPECT_EQ(vorlo_serialize_get_number_of_codes_16(data.data(), data.size()), VORLO_ERROR_BADMODE);
  vorlo_code_32* wide[2] = {};
  EXPECT_EQ(vorlo_serialize_decode_32(wide, 2, data.data(), data.size(), nullptr),
            VORLO_ERROR_BADMODE);
  std::vector<uint8_t> other = data;
  other[0] = 'V';
  // The changed byte spoils the checksum as well, so this result also fixes the order: the magic
  // is judged before the checksum.
  EXPECT_EQ(decode(other, other.size()), VORLO_ERROR_BADMAGIC);
  other = data;
  std::swap(other[24], other[27]);  // the byte-order mark read the other way round
  EXPECT_EQ(decode(other, other.size()), VORLO_ERROR_BADSERIALIZEDDATA);
  EXPECT_EQ(vorlo_serialize_get_number_of_codes_8(nullptr, 100), VORLO_ERROR_NULL_ARGUMENT);
  vorlo_code_8* codes[1];
  EXPECT_EQ(vorlo_serialize_decode_8(codes, 0, data.data(), data.size(), nullptr),
            VORLO_ERROR_BADDATA);
  EXPECT_EQ(vorlo_serialize_decode_8(nullptr, 1, data.data(), data.size(), nullptr),
            VORLO_ERROR_NULL_ARGUMENT);
}

// Refuses the first allocation, then the second and so on, until a round finishes without reaching
// the refused one. No number of allocations is written down, so the test still holds if decoding
// comes to need more of them.
TEST_F(SerializeDecode, AllocationFailuresLeaveNothingBehind) {
  for (int fail = 0;; fail++) {
    counting_allocator counter;
    counter.fail_at = fail;
    auto* general = vorlo_general_context_create_8(counting_allocator::allocate,
                                                   counting_allocator::release, &counter);
    // In the earliest round it is the context's own allocation that fails, which leaves nothing to
    // decode with or to free.
    if (general == nullptr) continue;
    vorlo_code_8* codes[2] = {};
    int32_t rc = vorlo_serialize_decode_8(codes, 2, data.data(), data.size(), general);
    // Success means that fail_at lay beyond the last request, so every allocation has had its turn
    // and the loop can end.
    if (rc >= 0) {
      EXPECT_EQ(rc, 2);
      for (auto* c : codes) vorlo_code_free_8(c);
      vorlo_general_context_free_8(general);
      EXPECT_EQ(counter.live, 0);
      break;
    }
    // Any other failure would repeat for every later count.
    ASSERT_EQ(rc, VORLO_ERROR_NOMEMORY) << "failing allocation " << fail;
    // When a later allocation fails, a code already decoded must be released and its slot cleared.
    // The live count checked after the context is freed would show a leaked block.
    EXPECT_EQ(codes[0], nullptr);
    vorlo_general_context_free_8(general);
    EXPECT_EQ(counter.live, 0) << "failing allocation " << fail;
  }
}

}  // namespace
