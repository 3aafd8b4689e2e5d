// Captured substrings of the last match: by number and by name, copied into
// the caller's buffer or handed out in memory of the library's, their
// lengths, the whole list, and name lookup in the pattern's name table.
//
// These read only what a matcher leaves in the match data block: the result
// (rc), the offset vector, the subject and the pattern. A group's substring
// is available when the match succeeded (or was partial, for group 0 only),
// the group fits the offset vector and it took part in the match.
//
// For a name that several groups share, the first of them (in group-number
// order) that is set is used, which is how Perl's %+ behaves.
//
// Covered by tests/unit/services_substrings.cc.
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo {
namespace {

using format::compiled_header;

template <typename CU>
size_t unit_length(const CU* s) {
  size_t n = 0;
  while (s[n] != 0) n++;
  return n;
}

// The terminating zero takes part in the comparison, so a prefix sorts first: "ab" against "abc"
// ends at 0 against 'c' and gives -1. find_entries needs the name table sorted in this order.
template <typename CU>
int compare_names(const CU* a, const CU* b) {
  for (;; a++, b++) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

// Blocks handed to the caller carry the allocator in front of them.
struct handed_out {
  memory_control memctl;
};
// Rounded up to a multiple of 16 so that the memory after the header keeps the block's alignment:
// 24 bytes would become (24 + 15) & ~15 = 32.
constexpr size_t handed_out_header = (sizeof(handed_out) + 15) & ~size_t{15};

// Returns the address just past the header, or null when allocation fails. The allocator is copied
// into the header so that take_back can release the block from the pointer alone, without the
// match data.
void* hand_out(const memory_control& m, size_t bytes) {
  auto* block = static_cast<uint8_t*>(allocate(m, handed_out_header + bytes));
  if (block == nullptr) return nullptr;
  reinterpret_cast<handed_out*>(block)->memctl = m;
  return block + handed_out_header;
}

// The pointer must be one that hand_out returned, since the header is found by stepping back a
// fixed distance; null does nothing.
void take_back(void* p) {
  if (p == nullptr) return;
  auto* block = static_cast<uint8_t*>(p) - handed_out_header;
  // Copied out first because the header lies inside the block being released.
  memory_control m = reinterpret_cast<handed_out*>(block)->memctl;
  release(m, block);
}

// Stateless functions for one code unit width. Offsets are read only through locate, so copying,
// lengths and the list agree on which groups are set. Lookups by name settle on a number with
// number_for_match and then go the same way.
template <typename CU>
struct substrings {
  using md_type = match_data<CU>;

  // Start and end of group `number`, or a negative error.
  static int locate(const md_type* md, uint32_t number, size_t* start, size_t* end) {
    if (md->code == nullptr) return md->rc < 0 ? md->rc : VORLO_ERROR_UNSET;
    // Tested before the match result, so a number the pattern lacks gives NOSUBSTRING even after a
    // failed match.
    if (number > md->code->highest_group_number) return VORLO_ERROR_NOSUBSTRING;
    int rc = md->rc;
    if (rc == VORLO_ERROR_PARTIAL) {
      if (number != 0) return VORLO_ERROR_UNSET;
    } else if (rc < 0) {
      return rc;
    }
    // A positive rc is the number of leading pairs to read; 0 opens the whole vector. With 10
    // pairs and rc 3, group 4 is unset; with 2 pairs and rc 0, group 3 is unavailable.
    uint32_t pairs =
        rc == 0 || rc == VORLO_ERROR_PARTIAL ? md->match_data_oveccount : static_cast<uint32_t>(rc);
    if (number >= md->match_data_oveccount) return VORLO_ERROR_UNAVAILABLE;
    if (number >= pairs) return VORLO_ERROR_UNSET;
    size_t s = md->match_data_ovector[2 * number];
    size_t e = md->match_data_ovector[2 * number + 1];
    // A group below the highest set one can still be unset: (a)|(b) matching "b" sets group 2 but
    // not group 1.
    if (s == VORLO_UNSET) return VORLO_ERROR_UNSET;
    // Callers size buffers and copies by e - s, so a reversed pair or one past the subject must
    // stop here.
    if (e < s || e > md->subject_length) return VORLO_ERROR_INTERNAL;
    *start = s;
    *end = e;
    return 0;
  }

  // On entry *length is the room in the buffer in code units, terminator included; on success it
  // becomes the length without it. "abc" needs 4 and gives 3. On an error the buffer and *length
  // stay as they were.
  static int copy_bynumber(const md_type* md, uint32_t number, CU* buffer, size_t* length) {
    size_t s = 0, e = 0;
    int rc = locate(md, number, &s, &e);
    if (rc < 0) return rc;
    size_t n = e - s;
    if (n + 1 > *length) return VORLO_ERROR_NOMEMORY;
    std::memcpy(buffer, md->match_data_subject + s, n * sizeof(CU));
    buffer[n] = 0;
    *length = n;
    // Capped so that a huge length cannot turn into a negative error code; *length has the exact
    // value.
    return n > INT32_MAX ? INT32_MAX : static_cast<int>(n);
  }

  // The caller owns the zero-terminated copy and gives it back through vorlo_substring_free_*. A
  // group that matched an empty string still gets a block, holding just the zero. The outputs are
  // written only on success.
  static int get_bynumber(const md_type* md, uint32_t number, CU** substring, size_t* length) {
    size_t s = 0, e = 0;
    int rc = locate(md, number, &s, &e);
    if (rc < 0) return rc;
    size_t n = e - s;
    CU* out = static_cast<CU*>(hand_out(md->memctl, (n + 1) * sizeof(CU)));
    if (out == nullptr) return VORLO_ERROR_NOMEMORY;
    std::memcpy(out, md->match_data_subject + s, n * sizeof(CU));
    out[n] = 0;
    *substring = out;
    if (length != nullptr) *length = n;
    return 0;
  }

  // With a null length this just tests the group: 0 when it is set, even to an empty string, else
  // the error from locate.
  static int length_bynumber(const md_type* md, uint32_t number, size_t* length) {
    size_t s = 0, e = 0;
    int rc = locate(md, number, &s, &e);
    if (rc < 0) return rc;
    if (length != nullptr) *length = e - s;
    return 0;
  }

  // The run of name-table entries equal to `name`: [first, last] by index.
  static bool find_entries(const compiled_header* h, const CU* name, uint32_t* first,
                           uint32_t* last) {
    // Binary search over [low, high). An empty table skips the loop and leaves *first and *last
    // unwritten.
    uint32_t low = 0, high = h->name_table_entries;
    while (low < high) {
      uint32_t mid = low + (high - low) / 2;
      int c = compare_names(name, format::name_entry_name<CU>(h, mid));
      if (c == 0) {
        // The hit may be anywhere in a run of equal names, so it is widened both ways. With names
        // a, n, n, n, z, mid is 2, then a drops to 1 and b rises to 3. The index tests come first
        // to keep the reads inside the table.
        uint32_t a = mid, b = mid;
        while (a > 0 && compare_names(name, format::name_entry_name<CU>(h, a - 1)) == 0) a--;
        while (b + 1 < h->name_table_entries &&
               compare_names(name, format::name_entry_name<CU>(h, b + 1)) == 0)
          b++;
        *first = a;
        *last = b;
        return true;
      }
      if (c < 0)
        high = mid;
      else
        low = mid + 1;
    }
    return false;
  }

  // Has no match to consult, so it cannot choose between groups that share a name and reports an
  // error for them, unlike number_for_match.
  static int number_from_name(const compiled_header* h, const CU* name) {
    if (h == nullptr || name == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
    uint32_t first = 0, last = 0;
    if (!find_entries(h, name, &first, &last)) return VORLO_ERROR_NOSUBSTRING;
    if (first != last) return VORLO_ERROR_NOUNIQUESUBSTRING;
    return static_cast<int>(format::name_entry_group<CU>(h, first));
  }

  // Returns the size of one entry in code units, the step for walking from *first_entry to
  // *last_entry inclusive. With 8-unit entries at indexes 1 to 3 the pointers are table + 8 and
  // table + 24.
  static int nametable_scan(const compiled_header* h, const CU* name, const CU** first_entry,
                            const CU** last_entry) {
    if (h == nullptr || name == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
    uint32_t first = 0, last = 0;
    if (!find_entries(h, name, &first, &last)) return VORLO_ERROR_NOSUBSTRING;
    // Without both outputs the range cannot be handed back, so the result is the group number, as
    // in number_from_name.
    if (first_entry == nullptr || last_entry == nullptr) {
      if (first != last) return VORLO_ERROR_NOUNIQUESUBSTRING;
      return static_cast<int>(format::name_entry_group<CU>(h, first));
    }
    const CU* table = format::name_table<CU>(h);
    *first_entry = table + static_cast<size_t>(first) * h->name_table_entry_units;
    *last_entry = table + static_cast<size_t>(last) * h->name_table_entry_units;
    return h->name_table_entry_units;
  }

  // The group a name stands for in this match: the first set one of the
  // groups with that name, else the first of them (whose substring is then
  // unset).
  static int number_for_match(const md_type* md, const CU* name, uint32_t* number) {
    if (md->code == nullptr) return md->rc < 0 ? md->rc : VORLO_ERROR_UNSET;
    if (name == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
    uint32_t first = 0, last = 0;
    if (!find_entries(md->code, name, &first, &last)) return VORLO_ERROR_NOSUBSTRING;
    // Taking minimums makes the result independent of the order of groups within the run. If 2 and
    // 5 share the name and only 5 is set, the result is 5; if neither is, 2. After a failed match
    // locate fails for both, so 2 is returned and the caller's own locate reports the error.
    uint32_t lowest_set = UINT32_MAX, lowest = UINT32_MAX;
    for (uint32_t i = first; i <= last; i++) {
      uint32_t g = format::name_entry_group<CU>(md->code, i);
      size_t s = 0, e = 0;
      if (g < lowest) lowest = g;
      if (g < lowest_set && locate(md, g, &s, &e) == 0) lowest_set = g;
    }
    *number = lowest_set != UINT32_MAX ? lowest_set : lowest;
    return 0;
  }

  // A single vorlo_substring_list_free_* call releases pointers, lengths and text together; the
  // strings must not be freed one by one. An unset group becomes an empty string of length 0, just
  // like a group that matched nothing.
  static int list_get(const md_type* md, CU*** list, size_t** lengths) {
    if (md->code == nullptr) return md->rc < 0 ? md->rc : VORLO_ERROR_UNSET;
    int rc = md->rc;
    if (rc < 0 && rc != VORLO_ERROR_PARTIAL) return rc;
    uint32_t count = rc == 0                     ? md->match_data_oveccount
                     : rc == VORLO_ERROR_PARTIAL ? 1
                                                 : static_cast<uint32_t>(rc);
    // One block: count + 1 pointers, count lengths, then the strings.
    size_t text_units = 0;
    // Sizes the text that the second loop fills; both ask locate about the same groups, so they
    // agree. "ab", an unset group and an empty one take 3 + 1 + 1 = 5 units.
    for (uint32_t i = 0; i < count; i++) {
      size_t s = 0, e = 0;
      if (locate(md, i, &s, &e) == 0) text_units += e - s;
      text_units += 1;
    }
    // Pointers and lengths go ahead of the text, whose odd sizes would leave them misaligned. The
    // extra pointer is for the closing null.
    size_t pointer_bytes = (count + 1) * sizeof(CU*);
    size_t length_bytes = lengths != nullptr ? count * sizeof(size_t) : 0;
    auto* block = static_cast<uint8_t*>(
        hand_out(md->memctl, pointer_bytes + length_bytes + text_units * sizeof(CU)));
    if (block == nullptr) return VORLO_ERROR_NOMEMORY;
    CU** pointers = reinterpret_cast<CU**>(block);
    // Without lengths this is the same address as text, so the loop must not write through it.
    size_t* lens = reinterpret_cast<size_t*>(block + pointer_bytes);
    CU* text = reinterpret_cast<CU*>(block + pointer_bytes + length_bytes);
    for (uint32_t i = 0; i < count; i++) {
      size_t s = 0, e = 0, n = 0;
      if (locate(md, i, &s, &e) == 0) {
        n = e - s;
        std::memcpy(text, md->match_data_subject + s, n * sizeof(CU));
      }
      text[n] = 0;
      pointers[i] = text;
      if (lengths != nullptr) lens[i] = n;
      text += n + 1;
    }
    // Marks the end for a caller that asked for no lengths and so has no count.
    pointers[count] = nullptr;
    *list = pointers;
    if (lengths != nullptr) *lengths = lens;
    return 0;
  }
};

}  // namespace
}  // namespace vorlo

// The exported functions check most pointers here; a null name or pattern is caught inside the
// templates. The byname functions resolve the name and then run the bynumber code, so an unset
// group gives the same error either way. A null length is refused for copying, which needs the
// buffer size, but allowed where it only receives a result.
#define VORLO_SUBSTRING_WRAPPERS(W, CU)                                                            \
  extern "C" {                                                                                     \
  int vorlo_substring_copy_bynumber_##W(vorlo_match_data_##W* md, uint32_t number, CU* buffer,     \
                                        size_t* length) {                                          \
    if (md == nullptr || buffer == nullptr || length == nullptr) return VORLO_ERROR_NULL_ARGUMENT; \
    return vorlo::substrings<CU>::copy_bynumber(md, number, buffer, length);                       \
  }                                                                                                \
  int vorlo_substring_copy_byname_##W(vorlo_match_data_##W* md, vorlo_sptr_##W name, CU* buffer,   \
                                      size_t* length) {                                            \
    if (md == nullptr || buffer == nullptr || length == nullptr) return VORLO_ERROR_NULL_ARGUMENT; \
    uint32_t number = 0;                                                                           \
    int rc = vorlo::substrings<CU>::number_for_match(md, name, &number);                           \
    if (rc < 0) return rc;                                                                         \
    return vorlo::substrings<CU>::copy_bynumber(md, number, buffer, length);                       \
  }                                                                                                \
  int vorlo_substring_get_bynumber_##W(vorlo_match_data_##W* md, uint32_t number, CU** substring,  \
                                       size_t* length) {                                           \
    if (md == nullptr || substring == nullptr) return VORLO_ERROR_NULL_ARGUMENT;                   \
    return vorlo::substrings<CU>::get_bynumber(md, number, substring, length);                     \
  }                                                                                                \
  int vorlo_substring_get_byname_##W(vorlo_match_data_##W* md, vorlo_sptr_##W name,                \
                                     CU** substring, size_t* length) {                             \
    if (md == nullptr || substring == nullptr) return VORLO_ERROR_NULL_ARGUMENT;                   \
    uint32_t number = 0;                                                                           \
    int rc = vorlo::substrings<CU>::number_for_match(md, name, &number);                           \
    if (rc < 0) return rc;                                                                         \
    return vorlo::substrings<CU>::get_bynumber(md, number, substring, length);                     \
  }                                                                                                \
  int vorlo_substring_length_bynumber_##W(vorlo_match_data_##W* md, uint32_t number,               \
                                          size_t* length) {                                        \
    if (md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;                                           \
    return vorlo::substrings<CU>::length_bynumber(md, number, length);                             \
  }                                                                                                \
  int vorlo_substring_length_byname_##W(vorlo_match_data_##W* md, vorlo_sptr_##W name,             \
                                        size_t* length) {                                          \
    if (md == nullptr) return VORLO_ERROR_NULL_ARGUMENT;                                           \
    uint32_t number = 0;                                                                           \
    int rc = vorlo::substrings<CU>::number_for_match(md, name, &number);                           \
    if (rc < 0) return rc;                                                                         \
    return vorlo::substrings<CU>::length_bynumber(md, number, length);                             \
  }                                                                                                \
  void vorlo_substring_free_##W(CU* substring) {                                                   \
    vorlo::take_back(substring);                                                                   \
  }                                                                                                \
  int vorlo_substring_list_get_##W(vorlo_match_data_##W* md, CU*** list, size_t** lengths) {       \
    if (md == nullptr || list == nullptr) return VORLO_ERROR_NULL_ARGUMENT;                        \
    return vorlo::substrings<CU>::list_get(md, list, lengths);                                     \
  }                                                                                                \
  void vorlo_substring_list_free_##W(CU** list) {                                                  \
    vorlo::take_back(list);                                                                        \
  }                                                                                                \
  int vorlo_substring_number_from_name_##W(const vorlo_code_##W* code, vorlo_sptr_##W name) {      \
    return vorlo::substrings<CU>::number_from_name(code, name);                                    \
  }                                                                                                \
  int vorlo_substring_nametable_scan_##W(const vorlo_code_##W* code, vorlo_sptr_##W name,          \
                                         vorlo_sptr_##W* first, vorlo_sptr_##W* last) {            \
    return vorlo::substrings<CU>::nametable_scan(code, name, first, last);                         \
  }                                                                                                \
  }

// CU must be the unit type behind the public types that W selects, as pointers pass between them
// without casts.
VORLO_SUBSTRING_WRAPPERS(8, uint8_t)
VORLO_SUBSTRING_WRAPPERS(16, uint16_t)
VORLO_SUBSTRING_WRAPPERS(32, uint32_t)
