// A builder of compiled-pattern blocks for the format tests: code units,
// links and counts in the width's layout, class maps, a name table, and the
// header fields the readers check.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "report/listing.h"
#include "vorlo.h"

// Tests append items with u, n, map and str, which return the builder so that calls can be
// chained, and then call list or build. Set names, utf and groups before that, since build copies
// them into the header. Nothing checks that the items make sense, so damaged code can be built
// too.
template <typename U>
struct code_builder {
  std::vector<U> code;
  // Pairs of group number and name. They go into the table in this order, and code refers to them
  // by position from 0.
  std::vector<std::pair<uint32_t, std::string>> names;
  bool utf = false;
  uint16_t groups = 0;
  // Owns the block that build returns, in 64-bit words so that the header is aligned. Another
  // build, or the end of the builder, makes the earlier pointer invalid.
  std::vector<uint64_t> storage;

  code_builder& u(uint32_t v) {
    code.push_back(static_cast<U>(v));
    return *this;
  }
  code_builder& n(uint32_t v) {  // a link or count
    // Two units are enough for every width: 8-bit code spreads a link over two units and the wider
    // layouts use one.
    U tmp[2];
    vorlo::format::put_number(tmp, v);
    for (unsigned i = 0; i < vorlo::format::link_size<U>; i++) code.push_back(tmp[i]);
    return *this;
  }
  code_builder& map(std::initializer_list<int> members, bool complement = false) {
    uint8_t bytes[32] = {};
    // Bit c % 8 of byte c / 8 stands for character c: 'a' is 97, so it sets bit 1 of byte 12.
    // Members must lie in 0 to 255 to stay inside the 32 bytes.
    for (int c : members) bytes[c / 8] |= static_cast<uint8_t>(1u << (c % 8));
    if (complement)
      for (auto& b : bytes) b = static_cast<uint8_t>(~b);
    U units[vorlo::format::class_map_units<U>];
    // The map is copied as raw bytes, so it takes 32, 16 or 8 units depending on the width.
    std::memcpy(units, bytes, 32);
    for (U x : units) code.push_back(x);
    return *this;
  }
  size_t here() const { return code.size(); }
  // Overwrites the link or count at unit `at`.
  void patch(size_t at, uint32_t v) {
    // The units must have been appended already, for example with n(0) at a position taken from
    // here(), because patch does not grow the code.
    U tmp[2];
    vorlo::format::put_number(tmp, v);
    for (unsigned i = 0; i < vorlo::format::link_size<U>; i++) code[at + i] = tmp[i];
  }
  code_builder& str(const char* s) {
    // No terminator is added, so items that need one append u(0) themselves. The cast keeps
    // characters above 127 from being sign-extended.
    for (; *s; s++) code.push_back(static_cast<unsigned char>(*s));
    return *this;
  }

  // Lays out the block; blocksize is cut short by `cut_units` when asked.
  vorlo::format::compiled_header* build(size_t cut_units = 0) {
    using namespace vorlo::format;
    size_t entry = 0;
    for (auto& [num, name] : names) entry = std::max(entry, name.size());
    // An entry holds the group number, the longest name and a zero: with "a" and "bbb" in 8-bit
    // code that is 2 + 3 + 1 = 6 units. Without names the size is 0.
    entry = names.empty() ? 0 : entry + 1 + name_number_units<U>;
    size_t bytes = compiled_header_size + (names.size() * entry + code.size()) * sizeof(U);
    // Rounds up to whole words and adds a spare one. The zero fill also supplies the terminators
    // and padding of the names.
    storage.assign((bytes + 7) / 8 + 1, 0);
    auto* h = reinterpret_cast<compiled_header*>(storage.data());
    h->code_marker = compiled_code_marker;
    h->compiled_options = utf ? 0x00080000u : 0;
    h->compiled_flags = sizeof(U);
    h->newline_convention = VORLO_NEWLINE_LF;
    h->bsr_convention = VORLO_BSR_UNICODE;
    h->highest_group_number = groups;
    h->name_table_entries = static_cast<uint16_t>(names.size());
    h->name_table_entry_units = static_cast<uint16_t>(entry);
    U* nt = name_table<U>(h);
    for (auto& [num, name] : names) {
      put_number(nt, num);
      for (size_t i = 0; i < name.size(); i++) nt[name_number_units<U> + i] = name[i];
      nt += entry;
    }
    std::memcpy(code_start<U>(h), code.data(), code.size() * sizeof(U));
    // Just the recorded size shrinks. The cut units stay in storage, so a reader has to go by
    // blocksize to stop early.
    h->blocksize = bytes - cut_units * sizeof(U);
    return h;
  }

  std::string list(bool offsets, size_t cut_units = 0) {
    auto* h = build(cut_units);
    char* buf = nullptr;
    size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    list_compiled_code<U>(h, f, offsets);
    // The stream has to be closed before buf and len are used, since open_memstream brings them up
    // to date on a flush or close. The buffer is then ours to free.
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    return out;
  }
};
