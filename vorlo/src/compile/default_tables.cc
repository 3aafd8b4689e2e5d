/*
 * Builds the compiler's C locale character tables in a constexpr constructor, so they are constant
 * data that needs no setup at run time. One pass over the 256 byte values fills the two case maps,
 * the class bitmaps and the type bytes from a few ASCII range tests. default_tables then returns
 * the address of that one shared array, which callers must not free.
 */
#include "compile/default_tables.h"

#include "compile/chars.h"

namespace vorlo::compile {

namespace {

struct c_tables {
  uint8_t t[tab_length];
  constexpr c_tables() : t{} {
    auto upper = [](int c) { return c >= 'A' && c <= 'Z'; };
    auto lower = [](int c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](int c) { return c >= '0' && c <= '9'; };
    auto xdigit = [&](int c) { return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    auto space = [](int c) { return (c >= 0x09 && c <= 0x0d) || c == 0x20; };
    auto graph = [](int c) { return c > 0x20 && c < 0x7f; };
    auto print = [](int c) { return c >= 0x20 && c < 0x7f; };
    auto cntrl = [](int c) { return c < 0x20 || c == 0x7f; };
    auto word = [&](int c) { return upper(c) || lower(c) || digit(c) || c == '_'; };
    auto punct = [&](int c) { return graph(c) && !upper(c) && !lower(c) && !digit(c); };
    // `part` is the byte offset of a class's bitmap. For 'A' (65) this sets bit 1 of byte 8 in it.
    auto bit = [&](size_t part, int c) { t[tab_classes + part + c / 8] |= uint8_t(1u << (c % 8)); };
    for (int c = 0; c < 256; c++) {
      // ASCII cases lie 32 apart: 'A' (65) becomes 97 in both maps, while 'a' (97) stays 97 here
      // and becomes 65 in the flip map. Values above 127 map to themselves.
      t[tab_lower + c] = uint8_t(upper(c) ? c + 32 : c);
      t[tab_flip + c] = uint8_t(upper(c) ? c + 32 : lower(c) ? c - 32 : c);
      if (space(c)) bit(cbit_space, c);
      if (xdigit(c)) bit(cbit_xdigit, c);
      if (digit(c)) bit(cbit_digit, c);
      if (upper(c)) bit(cbit_upper, c);
      if (lower(c)) bit(cbit_lower, c);
      if (word(c)) bit(cbit_word, c);
      if (graph(c)) bit(cbit_graph, c);
      if (print(c)) bit(cbit_print, c);
      if (punct(c)) bit(cbit_punct, c);
      if (cntrl(c)) bit(cbit_cntrl, c);
      uint8_t type = 0;
      if (space(c)) type |= ctype_space;
      if (upper(c) || lower(c)) type |= ctype_letter;
      if (digit(c)) type |= ctype_digit;
      if (xdigit(c)) type |= ctype_xdigit;
      if (word(c)) type |= ctype_word;
      // Zero is excluded because strchr finds the string's terminator and would mark it as a
      // metacharacter.
      if (c != 0 && c < 128 && __builtin_strchr("\\*+?{^.$|()[", c)) type |= ctype_meta;
      t[tab_ctypes + c] = type;
    }
  }
};

constexpr c_tables tables{};

}  // namespace

const uint8_t* default_tables() { return tables.t; }

}  // namespace vorlo::compile
