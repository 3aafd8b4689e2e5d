/*
 * Reads one JSON text into a tree of json_value by recursive descent, and writes code points back
 * as a JSON string literal. json_parse sets up a reader whose one cursor is shared by its methods:
 * value() looks at the next character, hands over to string(), literal() or strtod, and calls
 * itself for members and elements. A method that succeeds leaves the cursor just past what it
 * read, and the caller relies on that to find the next separator. A false from value() ends the
 * whole parse.
 */
#include "json_lite.h"

#include <cstdio>
#include <cstdlib>

namespace conformance {
namespace {

// The outermost value has depth 0 and each enclosing array or object adds one; value() refuses
// anything beyond this.
constexpr int max_depth = 16;

struct reader {
  const std::string& s;
  size_t i = 0;

  void skip_space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
  }
  // Leaves the cursor where it was when the word does not match, so value() can try one word after
  // another.
  bool literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s.compare(i, n, word) != 0) return false;
    i += n;
    return true;
  }
  bool hex4(uint32_t* v) {
    if (i + 4 > s.size()) return false;
    *v = 0;
    for (int k = 0; k < 4; k++) {
      char c = s[i++];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) return false;
      *v = *v * 16 + d;
    }
    return true;
  }
  // Reads a string after its opening quote; raw bytes are UTF-8.
  bool string(std::u32string* out) {
    while (i < s.size()) {
      unsigned char c = s[i++];
      if (c == '"') return true;
      if (c == '\\') {
        if (i >= s.size()) return false;
        char e = s[i++];
        switch (e) {
          case 'n':
            out->push_back('\n');
            break;
          case 't':
            out->push_back('\t');
            break;
          case 'r':
            out->push_back('\r');
            break;
          case 'b':
            out->push_back('\b');
            break;
          case 'f':
            out->push_back('\f');
            break;
          case '/':
          case '\\':
          case '"':
            out->push_back(e);
            break;
          case 'u': {
            uint32_t v;
            if (!hex4(&v)) return false;
            if (v >= 0xd800 && v < 0xdc00 && s.compare(i, 2, "\\u") == 0) {
              size_t save = i;
              i += 2;
              uint32_t low;
              if (hex4(&low) && low >= 0xdc00 && low < 0xe000) {
                v = 0x10000 + ((v - 0xd800) << 10) + (low - 0xdc00);
              } else {
                // What follows is no low surrogate, so the cursor goes back and the next round
                // reads that escape on its own; the single high surrogate is kept as a code point.
                i = save;
              }
            }
            out->push_back(v);
            break;
          }
          default:
            return false;
        }
        continue;
      }
      if (c < 0x80) {
        out->push_back(c);
        continue;
      }
      int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : -1;
      if (extra < 0 || i + extra > s.size()) return false;
      // The mask keeps the lead byte's payload bits, and each further byte adds six: c3 a9 has
      // extra = 1, so 0xc3 & 0x1f = 3, then (3 << 6) | 0x29 = 0xe9.
      uint32_t v = c & (0x3f >> extra);
      for (int k = 0; k < extra; k++) v = (v << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
      out->push_back(v);
    }
    return false;
  }
  bool value(json_value* out, int depth) {
    if (depth > max_depth) return false;
    skip_space();
    if (i >= s.size()) return false;
    char c = s[i];
    if (c == '{') {
      i++;
      out->kind = json_value::type::object;
      skip_space();
      if (i < s.size() && s[i] == '}') return ++i, true;
      while (true) {
        skip_space();
        if (i >= s.size() || s[i] != '"') return false;
        i++;
        std::u32string key;
        if (!string(&key)) return false;
        skip_space();
        if (i >= s.size() || s[i] != ':') return false;
        i++;
        std::string narrow(key.begin(), key.end());
        if (!value(&out->fields[narrow], depth + 1)) return false;
        skip_space();
        if (i < s.size() && s[i] == ',') {
          i++;
          continue;
        }
        if (i < s.size() && s[i] == '}') return ++i, true;
        return false;
      }
    }
    if (c == '[') {
      i++;
      out->kind = json_value::type::array;
      skip_space();
      if (i < s.size() && s[i] == ']') return ++i, true;
      while (true) {
        out->items.emplace_back();
        if (!value(&out->items.back(), depth + 1)) return false;
        skip_space();
        if (i < s.size() && s[i] == ',') {
          i++;
          continue;
        }
        if (i < s.size() && s[i] == ']') return ++i, true;
        return false;
      }
    }
    if (c == '"') {
      i++;
      out->kind = json_value::type::string;
      return string(&out->text);
    }
    if (literal("true")) {
      out->kind = json_value::type::boolean;
      out->boolean = true;
      return true;
    }
    if (literal("false")) {
      out->kind = json_value::type::boolean;
      return true;
    }
    // A fresh json_value already has kind null, so there is nothing to store.
    if (literal("null")) return true;
    const char* begin = s.c_str() + i;
    char* end = nullptr;
    out->number = std::strtod(begin, &end);
    // strtod that consumed nothing means the text starts no JSON value at all.
    if (end == begin) return false;
    out->kind = json_value::type::number;
    i += end - begin;
    return true;
  }
};

}  // namespace

bool json_parse(const std::string& text, json_value* out) {
  reader r{text};
  *out = json_value{};
  if (!r.value(out, 0)) return false;
  r.skip_space();
  // Only white space may follow the value, so "1 2" is refused although its first number parses.
  return r.i == text.size();
}

std::string json_quote(const std::u32string& text) {
  std::string out = "\"";
  char buf[16];
  for (char32_t c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x10000) {
      // The reverse of the pairing in string(): 0x1f600 leaves v = 0xf600, whose upper bits give
      // 0xd83d and lower ten bits 0xde00. The twelve characters and the terminator fit in buf.
      uint32_t v = c - 0x10000;
      std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
      out += buf;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace conformance
