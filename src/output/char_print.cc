// Character printers. print_chars is one template over the code-unit type;
// only the way a UTF character is assembled from units differs by width.
#include "output/char_print.h"

#include <cctype>
#include <type_traits>

#include "output/output_state.h"
#include "output/utf8.h"

int print_char(uint32_t c, bool utf, FILE* f) {
  bool printable = output_tables_in_force() ? (c <= 0xFF && std::isprint(static_cast<int>(c)))
                                            : (c >= 0x20 && c <= 0x7E);
  if (printable) {
    if (f != nullptr) std::fputc(static_cast<int>(c), f);
    return 1;
  }
  // Large enough for "\x{ffffffff}" and its terminator.
  char text[16];
  const char* format = (c <= 0xFF && !utf) ? "\\x%02x" : "\\x{%02x}";
  int n = std::snprintf(text, sizeof text, format, static_cast<unsigned>(c));
  if (n < 0 || static_cast<size_t>(n) >= sizeof text) return 0;
  if (f != nullptr) std::fputs(text, f);
  return n;
}

namespace {

// Decodes the UTF character at p[0] from at most `left` units. Returns the
// units it takes, or 0 when p[0] does not start a valid multi-unit character
// (it is then printed alone).
int utf_character(const uint8_t* p, size_t left, uint32_t* c) {
  int n = utf8_to_ord(p, left, c);
  return n > 0 ? n : 0;
}

int utf_character(const uint16_t* p, size_t left, uint32_t* c) {
  uint32_t u = p[0];
  if (u < 0xD800 || u > 0xDBFF || left < 2 || p[1] < 0xDC00 || p[1] > 0xDFFF) return 0;
  *c = (((u & 0x3FF) << 10) | (p[1] & 0x3FFu)) + 0x10000;
  return 2;
}

template <typename CU>
int print_units(const CU* p, ptrdiff_t length, bool utf, FILE* f) {
  if (length < 0) {
    length = static_cast<ptrdiff_t>(*p);
    p++;
  }
  int columns = 0;
  size_t left = static_cast<size_t>(length);
  while (left > 0) {
    uint32_t c = 0;
    int n = 0;
    if constexpr (!std::is_same_v<CU, uint32_t>) {
      if (utf) n = utf_character(p, left, &c);
    }
    if (n > 0) {
      columns += print_char(c, true, f);
    } else {
      n = 1;
      columns += print_char(p[0], utf, f);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return columns;
}

void print_unit_plain(FILE* f, uint32_t c) {
  if (c >= 0x20 && c <= 0x7E)
    std::fputc(static_cast<int>(c), f);
  else if (c < 0x80)
    std::fprintf(f, "\\x%02x", c);
  else
    std::fprintf(f, "\\x{%02x}", c);
}

}  // namespace

int print_chars_8(const uint8_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_units(p, length, utf, f);
}

int print_chars_16(const uint16_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_units(p, length, utf, f);
}

int print_chars_32(const uint32_t* p, ptrdiff_t length, bool utf, FILE* f) {
  return print_units(p, length, utf, f);
}

int print_code_unit_8(FILE* f, const uint8_t* p, bool utf, size_t available) {
  uint32_t c = p[0];
  if (!utf || c < 0x80) {
    print_unit_plain(f, c);
    return 0;
  }
  if (c < 0xC0) {
    std::fprintf(f, "\\X{%x}", c);
    return 0;
  }
  // Extra bytes by the lead byte's leading ones, capped at five (0xFC-0xFF).
  int extra = 0;
  for (uint32_t b = (c << 1) & 0xFF; (b & 0x80) && extra < 5; b = (b << 1) & 0xFF) extra++;
  static constexpr uint8_t mask[6] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
  c &= mask[extra];
  for (int j = 1; j <= extra; j++) {
    if (static_cast<size_t>(j) >= available || (p[j] & 0xC0) != 0x80) {
      std::fprintf(f, "\\X{%x}", c);
      return j - 1;
    }
    c = (c << 6) | (p[j] & 0x3Fu);
  }
  std::fprintf(f, "\\x{%x}", c);
  return extra;
}

int print_code_unit_16(FILE* f, const uint16_t* p, bool utf, size_t available) {
  uint32_t c = p[0];
  if (utf && c >= 0xD800 && c <= 0xDBFF) {
    if (available >= 2 && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      std::fprintf(f, "\\x{%x}", (((c & 0x3FF) << 10) | (p[1] & 0x3FFu)) + 0x10000);
      return 1;
    }
    std::fprintf(f, "\\X{%x}", c);
    return 0;
  }
  print_unit_plain(f, c);
  return 0;
}

int print_code_unit_32(FILE* f, uint32_t c, bool utf) {
  if (utf && c >= 0xD800 && c <= 0xDFFF)
    std::fprintf(f, "\\X{%x}", c);
  else
    print_unit_plain(f, c);
  return 0;
}
