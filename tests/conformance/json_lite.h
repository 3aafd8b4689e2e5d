// A small JSON reader and writer for the oracle's line protocol: objects,
// arrays, strings, numbers, true, false and null. Strings are held as code
// points; \u escapes with surrogate pairs are decoded. Nesting is bounded
// (the oracle's answers are at most four levels deep), so a malformed or
// hostile line cannot exhaust the stack.
#ifndef VORLO_TESTS_CONFORMANCE_JSON_LITE_H
#define VORLO_TESTS_CONFORMANCE_JSON_LITE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace conformance {

struct json_value {
  enum class type { null, boolean, number, string, array, object };
  type kind = type::null;
  bool boolean = false;
  double number = 0;
  std::u32string text;
  std::vector<json_value> items;
  std::map<std::string, json_value> fields;  // keys are ASCII in the protocol

  const json_value* get(const std::string& key) const {
    auto it = fields.find(key);
    return it == fields.end() ? nullptr : &it->second;
  }
  bool is_null() const { return kind == type::null; }
};

// Parses one JSON text; false on a syntax error or nesting deeper than 16.
bool json_parse(const std::string& text, json_value* out);

// A JSON string literal of code points, every non-ASCII or control
// character written as \u escapes (surrogate pairs above U+FFFF).
std::string json_quote(const std::u32string& text);

}  // namespace conformance

#endif
