// UTF-8 in the six-byte form. The lead byte's count of leading one bits gives
// the number of extra bytes (two ones: one extra, ..., six or seven ones: five
// extra, with 0xFE/0xFF excluded), and each extra byte carries six bits.
#include "output/utf8.h"

namespace {

// Indexed by the number of extra bytes.
constexpr uint8_t lead_mask[utf8_max_bytes] = {0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
constexpr uint32_t largest_value[utf8_max_bytes] = {0x7F,     0x7FF,     0xFFFF,
                                                    0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
constexpr uint8_t lead_bits[utf8_max_bytes] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};

// Extra bytes a sequence needs for c, by the smallest length that holds it.
int extra_bytes_for(uint32_t c) {
  int n = 0;
  while (n < utf8_max_bytes - 1 && c > largest_value[n]) n++;
  return n;
}

}  // namespace

int utf8_to_ord(const uint8_t* p, size_t available, uint32_t* value) {
  if (available == 0) return 0;
  uint8_t lead = p[0];
  if (lead < 0x80) {
    *value = lead;
    return 1;
  }
  if (lead < 0xC0 || lead >= 0xFE) return 0;

  int extra = 0;
  for (uint8_t b = static_cast<uint8_t>(lead << 1); b & 0x80; b = static_cast<uint8_t>(b << 1))
    extra++;

  int shift = 6 * extra;
  uint32_t c = static_cast<uint32_t>(lead & lead_mask[extra]) << shift;
  for (int j = 0; j < extra; j++) {
    if (static_cast<size_t>(j) + 1 >= available || (p[j + 1] & 0xC0) != 0x80) return -(j + 1);
    shift -= 6;
    c |= static_cast<uint32_t>(p[j + 1] & 0x3F) << shift;
  }

  if (extra_bytes_for(c) != extra) return -(extra + 1);
  *value = c;
  return extra + 1;
}

int ord_to_utf8(uint32_t c, uint8_t* buffer) {
  if (c > largest_value[utf8_max_bytes - 1]) return 0;
  int extra = extra_bytes_for(c);
  for (int j = extra; j > 0; j--) {
    buffer[j] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  buffer[0] = static_cast<uint8_t>(lead_bits[extra] | c);
  return extra + 1;
}
