// Serialisation of compiled patterns: several patterns of one width in one
// block of bytes that a later run (same build, same machine kind) can decode.
//
// Layout (every number in the writer's byte order, which the header records):
//
//   serial_header                    fixed size, below
//   character tables                 1088 bytes, only when tables_kind is 2
//   for each pattern:
//     uint64 block_bytes             the compiled block's size
//     the compiled block             header with its pointers cleared, name table, code
//     zero padding to a multiple of 8
//
// Decoding trusts nothing: the magic, format version, byte order, code-unit,
// pointer and size widths and the compiled-header size must match this
// build; the total length must lie within the bytes given; a checksum over
// all of it must agree; and every block must pass the structural check of
// format/verify.h before it is handed out.
// A decoded pattern's pointers are rebuilt: the allocator comes from the
// general context, the JIT code is gone, and the tables are a built-in set or
// a private copy that the pattern owns (flag_own_tables), freed with it.
//
// Covered by tests/unit/services_serialize.cc.
#include "services/serialize.h"

#include <cstring>

#include "format/flags.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "format/verify.h"
#include "format/plan_slot.h"
#include "core/character_tables.h"

namespace vorlo {
namespace {

using format::compiled_header;

constexpr uint8_t serial_magic[8] = {'v', 'o', 'r', 'l', 'o', 's', 'e', 'r'};
constexpr uint32_t byte_order_mark = 0x01020304;
constexpr uint16_t serial_version = 1;

enum tables_kind : uint8_t {
  tables_builtin_c = 0,
  tables_builtin_latin1 = 1,
  tables_included = 2,
};

struct serial_header {
  uint8_t magic[8];
  uint64_t total_bytes;  // the whole serialised data, this header included
  uint64_t checksum;     // over everything, this field taken as 0
  uint32_t byte_order;
  uint32_t count;
  uint16_t compiled_header_bytes;
  uint16_t version;
  uint8_t code_unit_bytes;
  uint8_t pointer_bytes;
  uint8_t size_bytes;
  uint8_t tables;
};
// No padding, so that the bytes of a header are exactly its fields.
static_assert(sizeof(serial_header) == 40);

constexpr size_t pad8(size_t n) {
  return (n + 7) & ~size_t{7};
}

// FNV-1a over the header with its checksum field cleared, then the rest.
uint64_t checksum(const serial_header& header, const uint8_t* rest, size_t n) {
  serial_header cleared;
  std::memcpy(&cleared, &header, sizeof cleared);
  cleared.checksum = 0;
  uint64_t h = 0xcbf29ce484222325u;
  auto add = [&h](const uint8_t* p, size_t k) {
    for (size_t i = 0; i < k; i++) {
      h ^= p[i];
      h *= 0x100000001b3u;
    }
  };
  add(reinterpret_cast<const uint8_t*>(&cleared), sizeof cleared);
  add(rest, n);
  return h;
}

// Returned blocks carry their allocator in front of them, so that
// vorlo_serialize_free needs nothing else.
struct owned_bytes {
  memory_control memctl;
  alignas(8) uint8_t data[8];
};
constexpr size_t owned_offset = offsetof(owned_bytes, data);

const uint8_t* tables_of(const compiled_header* h) {
  return h->tables != nullptr ? h->tables : c_locale_tables.data();
}

// Checks a header read from outside; on success the count is returned.
template <typename CU>
int32_t check_header(const uint8_t* bytes, size_t length, serial_header* out) {
  if (bytes == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if (length < sizeof(serial_header)) return VORLO_ERROR_BADSERIALIZEDDATA;
  serial_header h;
  std::memcpy(&h, bytes, sizeof h);
  if (std::memcmp(h.magic, serial_magic, sizeof serial_magic) != 0) return VORLO_ERROR_BADMAGIC;
  if (h.byte_order != byte_order_mark || h.version != serial_version ||
      h.pointer_bytes != sizeof(void*) || h.size_bytes != sizeof(size_t) ||
      h.compiled_header_bytes != sizeof(compiled_header) || h.tables > tables_included)
    return VORLO_ERROR_BADSERIALIZEDDATA;
  if (h.code_unit_bytes != sizeof(CU)) return VORLO_ERROR_BADMODE;
  if (h.total_bytes < sizeof h || h.total_bytes > length || h.count == 0 || h.count > INT32_MAX)
    return VORLO_ERROR_BADSERIALIZEDDATA;
  if (checksum(h, bytes + sizeof h, static_cast<size_t>(h.total_bytes) - sizeof h) != h.checksum)
    return VORLO_ERROR_BADSERIALIZEDDATA;
  // The count comes from outside too, and callers size arrays by it: the
  // blocks it announces must be there, one after another, filling the data
  // exactly. Each takes at least 8 + sizeof(compiled_header) bytes, so the
  // walk is bounded by the length, whatever the count says.
  const size_t end = static_cast<size_t>(h.total_bytes);
  size_t at = sizeof h + (h.tables == tables_included ? character_tables_length : 0);
  if (at > end) return VORLO_ERROR_BADSERIALIZEDDATA;
  for (uint32_t i = 0; i < h.count; i++) {
    uint64_t size = 0;
    if (end - at < 8) return VORLO_ERROR_BADSERIALIZEDDATA;
    std::memcpy(&size, bytes + at, 8);
    at += 8;
    if (size < sizeof(compiled_header) || size > end - at || pad8(size) > end - at)
      return VORLO_ERROR_BADSERIALIZEDDATA;
    at += pad8(static_cast<size_t>(size));
  }
  if (at != end) return VORLO_ERROR_BADSERIALIZEDDATA;
  *out = h;
  return static_cast<int32_t>(h.count);
}

template <typename CU>
void vorlo_code_free_for(typename api<CU>::code* c) {
  if constexpr (sizeof(CU) == 1)
    vorlo_code_free_8(c);
  else if constexpr (sizeof(CU) == 2)
    vorlo_code_free_16(c);
  else
    vorlo_code_free_32(c);
}

template <typename CU>
struct serializer {
  using code = typename api<CU>::code;

  static int32_t encode(const code** codes, int32_t count, uint8_t** bytes, size_t* byte_count,
                        const general_context* general) {
    if (bytes == nullptr || byte_count == nullptr || codes == nullptr)
      return VORLO_ERROR_NULL_ARGUMENT;
    *bytes = nullptr;
    *byte_count = 0;
    if (count <= 0) return VORLO_ERROR_BADDATA;

    size_t total = sizeof(serial_header);
    const uint8_t* tables = nullptr;
    for (int32_t i = 0; i < count; i++) {
      const code* c = codes[i];
      if (c == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
      if (c->code_marker != format::compiled_code_marker) return VORLO_ERROR_BADMAGIC;
      if (format::code_unit_bytes_of(c) != sizeof(CU)) return VORLO_ERROR_BADMODE;
      if (c->blocksize < sizeof(compiled_header)) return VORLO_ERROR_BADMAGIC;
      const uint8_t* t = tables_of(c);
      if (tables == nullptr)
        tables = t;
      else if (t != tables && std::memcmp(t, tables, character_tables_length) != 0)
        return VORLO_ERROR_MIXEDTABLES;
      total += 8 + pad8(c->blocksize);
    }
    uint8_t kind = tables_included;
    if (std::memcmp(tables, c_locale_tables.data(), character_tables_length) == 0)
      kind = tables_builtin_c;
    else if (std::memcmp(tables, latin1_tables.data(), character_tables_length) == 0)
      kind = tables_builtin_latin1;
    if (kind == tables_included) total += character_tables_length;

    const memory_control& m = memory_of(general);
    auto* owned = static_cast<owned_bytes*>(allocate(m, owned_offset + total));
    if (owned == nullptr) return VORLO_ERROR_NOMEMORY;
    owned->memctl = m;
    uint8_t* out = owned->data;
    std::memset(out, 0, total);

    size_t at = sizeof(serial_header);
    if (kind == tables_included) {
      std::memcpy(out + at, tables, character_tables_length);
      at += character_tables_length;
    }
    for (int32_t i = 0; i < count; i++) {
      const code* c = codes[i];
      uint64_t size = c->blocksize;
      std::memcpy(out + at, &size, 8);
      at += 8;
      std::memcpy(out + at, c, c->blocksize);
      // Addresses mean nothing in another process.
      compiled_header cleared;
      std::memcpy(&cleared, out + at, sizeof cleared);
      cleared.malloc_fn = nullptr;
      cleared.free_fn = nullptr;
      cleared.memory_data = nullptr;
      cleared.tables = nullptr;
      cleared.jit_code = nullptr;
      std::memcpy(out + at, &cleared, sizeof cleared);
      at += pad8(c->blocksize);
    }

    serial_header h;
    std::memset(&h, 0, sizeof h);
    std::memcpy(h.magic, serial_magic, sizeof serial_magic);
    h.byte_order = byte_order_mark;
    h.version = serial_version;
    h.code_unit_bytes = sizeof(CU);
    h.pointer_bytes = sizeof(void*);
    h.size_bytes = sizeof(size_t);
    h.tables = kind;
    h.compiled_header_bytes = sizeof(compiled_header);
    h.count = static_cast<uint32_t>(count);
    h.total_bytes = total;
    h.checksum = checksum(h, out + sizeof h, total - sizeof h);
    std::memcpy(out, &h, sizeof h);

    *bytes = out;
    *byte_count = total;
    return count;
  }

  static int32_t decode(code** codes, int32_t count, const uint8_t* bytes, size_t length,
                        const general_context* general) {
    if (codes == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
    if (count <= 0) return VORLO_ERROR_BADDATA;
    serial_header h;
    int32_t available = check_header<CU>(bytes, length, &h);
    if (available < 0) return available;
    if (count > available) count = available;

    const size_t end = static_cast<size_t>(h.total_bytes);
    size_t at = sizeof(serial_header);
    const uint8_t* included_tables = nullptr;
    if (h.tables == tables_included) {
      if (end - at < character_tables_length) return VORLO_ERROR_BADSERIALIZEDDATA;
      included_tables = bytes + at;
      at += character_tables_length;
    }
    const uint8_t* builtin =
        h.tables == tables_builtin_latin1 ? latin1_tables.data() : c_locale_tables.data();

    const memory_control& m = memory_of(general);
    int32_t done = 0;
    int32_t result = 0;
    for (; done < count; done++) {
      uint64_t size = 0;
      if (end - at < 8) {
        result = VORLO_ERROR_BADSERIALIZEDDATA;
        break;
      }
      std::memcpy(&size, bytes + at, 8);
      at += 8;
      if (size < sizeof(compiled_header) || size > end - at || pad8(size) > end - at) {
        result = VORLO_ERROR_BADSERIALIZEDDATA;
        break;
      }
      size_t block = static_cast<size_t>(size);
      auto* c = static_cast<code*>(allocate(m, format::code_allocation_size(block, sizeof(CU))));
      if (c == nullptr) {
        result = VORLO_ERROR_NOMEMORY;
        break;
      }
      std::memcpy(static_cast<void*>(c), bytes + at, block);
      if (!format::verify_compiled_code<CU>(c, block)) {
        release(m, c);
        result = VORLO_ERROR_BADSERIALIZEDDATA;
        break;
      }
      // After the check: the slot lies after the block's own size.
      format::reset_plan_slot(c);
      c->malloc_fn = m.malloc_fn;
      c->free_fn = m.free_fn;
      c->memory_data = m.memory_data;
      c->jit_code = nullptr;
      c->tables = builtin;
      c->compiled_flags &= ~format::flag_own_tables;
      if (included_tables != nullptr) {
        auto* own = static_cast<uint8_t*>(allocate(m, character_tables_length));
        if (own == nullptr) {
          release(m, c);
          result = VORLO_ERROR_NOMEMORY;
          break;
        }
        std::memcpy(own, included_tables, character_tables_length);
        c->tables = own;
        c->compiled_flags |= format::flag_own_tables;
      }
      codes[done] = c;
      at += pad8(block);
    }
    if (result < 0) {
      for (int32_t i = 0; i < done; i++) {
        vorlo_code_free_for<CU>(codes[i]);
        codes[i] = nullptr;
      }
      return result;
    }
    return done;
  }

  static int32_t number_of_codes(const uint8_t* bytes, size_t length) {
    serial_header h;
    return check_header<CU>(bytes, length, &h);
  }
};

void serialize_free(uint8_t* bytes) {
  if (bytes == nullptr) return;
  auto* owned = reinterpret_cast<owned_bytes*>(bytes - owned_offset);
  memory_control m = owned->memctl;
  release(m, owned);
}

}  // namespace

bool reseal_serialized(uint8_t* bytes, size_t length) {
  serial_header h;
  if (length < sizeof h) return false;
  std::memcpy(&h, bytes, sizeof h);
  if (h.total_bytes < sizeof h || h.total_bytes > length) return false;
  h.checksum = checksum(h, bytes + sizeof h, static_cast<size_t>(h.total_bytes) - sizeof h);
  std::memcpy(bytes, &h, sizeof h);
  return true;
}

}  // namespace vorlo

#define VORLO_SERIALIZE_WRAPPERS(W, CU)                                                            \
  extern "C" {                                                                                     \
  int32_t vorlo_serialize_encode_##W(const vorlo_code_##W** codes, int32_t count, uint8_t** bytes, \
                                     size_t* byte_count, vorlo_general_context_##W* general) {     \
    return vorlo::serializer<CU>::encode(codes, count, bytes, byte_count, general);                \
  }                                                                                                \
  int32_t vorlo_serialize_decode_##W(vorlo_code_##W** codes, int32_t count, const uint8_t* bytes,  \
                                     size_t byte_count, vorlo_general_context_##W* general) {      \
    return vorlo::serializer<CU>::decode(codes, count, bytes, byte_count, general);                \
  }                                                                                                \
  int32_t vorlo_serialize_get_number_of_codes_##W(const uint8_t* bytes, size_t byte_count) {       \
    return vorlo::serializer<CU>::number_of_codes(bytes, byte_count);                              \
  }                                                                                                \
  void vorlo_serialize_free_##W(uint8_t* bytes) {                                                  \
    vorlo::serialize_free(bytes);                                                                  \
  }                                                                                                \
  }

VORLO_SERIALIZE_WRAPPERS(8, uint8_t)
VORLO_SERIALIZE_WRAPPERS(16, uint16_t)
VORLO_SERIALIZE_WRAPPERS(32, uint32_t)
