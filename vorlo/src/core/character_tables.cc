// The built-in character tables and vorlo_maketables.
//
// Both built-in sets are computed at compile time from a description of the
// character set (which bytes are upper case with which partner, which are
// lower case, digits, white space), so that the four views of a character
// (case maps, class bitmaps, type bytes) cannot disagree. vorlo_maketables
// derives the same views from <cctype> in the current locale; in the C
// locale it reproduces c_locale_tables exactly (a unit test checks this).
#include "core/character_tables.h"

#include <array>
#include <cctype>
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"

namespace vorlo {
namespace {

using table_set = character_table_set;

// What one byte is, in one character set.
struct char_class {
  bool upper, lower, digit, xdigit, space, space_type, graph, control;
  uint8_t other_case;  // the partner of a cased letter, else the byte itself
};

constexpr bool is_meta(unsigned c) {
  for (char m : {'\\', '^', '$', '.', '[', '|', '(', ')', '?', '*', '+', '{'})
    if (static_cast<unsigned>(m) == c) return true;
  return false;
}

constexpr char_class classify(unsigned c, bool latin1) {
  char_class k{};
  k.other_case = static_cast<uint8_t>(c);
  if (c >= 'A' && c <= 'Z') {
    k.upper = true;
    k.other_case = static_cast<uint8_t>(c + 32);
  } else if (c >= 'a' && c <= 'z') {
    k.lower = true;
    k.other_case = static_cast<uint8_t>(c - 32);
  }
  k.digit = c >= '0' && c <= '9';
  k.xdigit = k.digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  k.space = (c >= 0x09 && c <= 0x0D) || c == 0x20;
  k.space_type = k.space;
  k.graph = c >= 0x21 && c <= 0x7E;
  k.control = c < 0x20 || c == 0x7F;
  if (!latin1) return k;

  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDE)) {
    k.upper = true;
    k.other_case = static_cast<uint8_t>(c + 32);
  } else if ((c >= 0xE0 && c <= 0xF6) || (c >= 0xF8 && c <= 0xFE)) {
    k.lower = true;
    k.other_case = static_cast<uint8_t>(c - 32);
  } else if (c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xDF || c == 0xFF) {
    k.lower = true;  // no partner within the set
  }
  if (c == 0xB2 || c == 0xB3 || c == 0xB9) k.digit = true;
  if (c == 0x85 || c == 0xA0) k.space = k.space_type = true;
  // In this set vertical tab is white space for \s but not for the type byte.
  if (c == 0x0B) k.space_type = false;
  if (c >= 0xA1) k.graph = true;
  if (c >= 0x80 && c <= 0x9F) k.control = true;
  return k;
}

constexpr void set_bit(table_set& t, class_bitmap which, unsigned c) {
  t[class_bitmaps_offset + which * class_bitmap_bytes + c / 8] |=
      static_cast<uint8_t>(1u << (c % 8));
}

constexpr table_set build(bool latin1) {
  table_set t{};
  for (unsigned c = 0; c < 256; c++) {
    char_class k = classify(c, latin1);
    bool letter = k.upper || k.lower;
    bool word = letter || k.digit || c == '_';
    bool print = k.graph || c == 0x20 || (latin1 && c == 0xA0);
    bool punct = k.graph && !letter && !k.digit;
    t[lower_case_offset + c] = k.upper ? k.other_case : static_cast<uint8_t>(c);
    t[case_flip_offset + c] = k.other_case;
    if (k.space) set_bit(t, class_space, c);
    if (k.xdigit) set_bit(t, class_xdigit, c);
    if (k.digit) set_bit(t, class_digit, c);
    if (k.upper) set_bit(t, class_upper, c);
    if (k.lower) set_bit(t, class_lower, c);
    if (word) set_bit(t, class_word, c);
    if (k.graph) set_bit(t, class_graph, c);
    if (print) set_bit(t, class_print, c);
    if (punct) set_bit(t, class_punct, c);
    if (k.control) set_bit(t, class_cntrl, c);
    uint8_t type = 0;
    if (k.space_type) type |= ctype_space;
    if (letter) type |= ctype_letter;
    if (k.digit) type |= ctype_digit;
    if (k.xdigit) type |= ctype_xdigit;
    if (word) type |= ctype_word;
    if (is_meta(c)) type |= ctype_meta;
    t[ctypes_offset + c] = type;
  }
  return t;
}

// The same views from the C library's classification in the current locale.
void make_locale_tables(uint8_t* t) {
  std::memset(t, 0, character_tables_length);
  for (unsigned c = 0; c < 256; c++) {
    int i = static_cast<int>(c);
    bool upper = std::isupper(i) != 0;
    bool lower = std::islower(i) != 0;
    bool letter = std::isalpha(i) != 0;
    bool digit = std::isdigit(i) != 0;
    bool word = std::isalnum(i) != 0 || c == '_';
    t[lower_case_offset + c] = static_cast<uint8_t>(std::tolower(i));
    t[case_flip_offset + c] = static_cast<uint8_t>(upper   ? std::tolower(i)
                                                   : lower ? std::toupper(i)
                                                           : i);
    auto set = [&](class_bitmap which, bool on) {
      if (on) t[class_bitmaps_offset + which * class_bitmap_bytes + c / 8] |= 1u << (c % 8);
    };
    set(class_space, std::isspace(i) != 0);
    set(class_xdigit, std::isxdigit(i) != 0);
    set(class_digit, digit);
    set(class_upper, upper);
    set(class_lower, lower);
    set(class_word, word);
    set(class_graph, std::isgraph(i) != 0);
    set(class_print, std::isprint(i) != 0);
    set(class_punct, std::ispunct(i) != 0);
    set(class_cntrl, std::iscntrl(i) != 0);
    uint8_t type = 0;
    if (std::isspace(i)) type |= ctype_space;
    if (letter) type |= ctype_letter;
    if (digit) type |= ctype_digit;
    if (std::isxdigit(i)) type |= ctype_xdigit;
    if (word) type |= ctype_word;
    if (is_meta(c)) type |= ctype_meta;
    t[ctypes_offset + c] = type;
  }
}

// A set made by vorlo_maketables is preceded by the allocator that made it,
// so that vorlo_maketables_free needs no more than the pointer.
struct made_tables {
  memory_control memctl;
  alignas(std::max_align_t) uint8_t tables[character_tables_length];
};

const uint8_t* maketables(const general_context* general) {
  const memory_control& m = memory_of(general);
  auto* block = static_cast<made_tables*>(allocate(m, sizeof(made_tables)));
  if (block == nullptr) return nullptr;
  block->memctl = m;
  make_locale_tables(block->tables);
  return block->tables;
}

void maketables_free(const uint8_t* tables) {
  if (tables == nullptr) return;
  auto* block =
      reinterpret_cast<made_tables*>(const_cast<uint8_t*>(tables) - offsetof(made_tables, tables));
  memory_control m = block->memctl;
  release(m, block);
}

}  // namespace

constinit const character_table_set c_locale_tables = build(false);
constinit const character_table_set latin1_tables = build(true);

}  // namespace vorlo

#define VORLO_MAKETABLES_WRAPPERS(W)                                                  \
  extern "C" {                                                                        \
  const uint8_t* vorlo_maketables_##W(vorlo_general_context_##W* general) {           \
    return vorlo::maketables(general);                                                \
  }                                                                                   \
  void vorlo_maketables_free_##W(vorlo_general_context_##W*, const uint8_t* tables) { \
    vorlo::maketables_free(tables);                                                   \
  }                                                                                   \
  }

VORLO_MAKETABLES_WRAPPERS(8)
VORLO_MAKETABLES_WRAPPERS(16)
VORLO_MAKETABLES_WRAPPERS(32)
