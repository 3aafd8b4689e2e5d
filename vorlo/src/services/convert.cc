// Pattern conversion: glob patterns and POSIX basic and extended regular
// expressions rewritten as patterns of this library.
//
// Every conversion runs twice over the input, once to count the output and
// once to write it, so that the output needs exactly one allocation (or one
// check of the caller's buffer) and no growing.
//
// Glob (the escape and separator characters come from the convert context):
//   ?        one character other than the separator
//   *        any run of characters other than the separator
//   [...]    one character of a set, never the separator; [!...] or [^...]
//            negates; ] first is a member; [:name:] classes; an unclosed [
//            is an ordinary character
//   **       a run crossing separators; "**" followed by a separator at the
//            start of a segment is zero or more whole segments; with
//            glob_no_starstar (0x40) the same as *
//   escape   makes the next character ordinary; at the very end, an error
// With glob_no_wild_separator (0x20) the separator is nothing special to the
// wildcards: ?, * and sets match it as any other character. The result is
// anchored at both ends: (?s)\A...\z.
//
// POSIX basic: \( \) group, \{m,n\} interval, \1-\9 back references, * repeats
// (an ordinary character where nothing precedes it), ^ and $ anchor only at
// the start and end (of the expression or a group), every other character
// (+ ? { } | ( ) included) is ordinary. POSIX extended: ( ) | * + ? {m,n} ^ $
// as operators, a backslash makes the next character ordinary. In both, a
// backslash inside a set is an ordinary character, and [.c.] and [=c=] of a
// single character c stand for c (longer collating names are refused). A
// quantifier after a quantifier folds (a** is a*, a+? is a*) or, next to an
// interval, is refused. Results start with (?s), since a POSIX dot matches a
// newline.
//
// Errors: the result is VORLO_ERROR_CONVERT_SYNTAX (or a UTF error, or
// VORLO_ERROR_NOMEMORY for a caller's buffer that is too small) and the
// length argument holds the offset of the fault.
//
// Covered by tests/unit/services_convert.cc and the convert_* scripts.
#include <cstring>

#include "core/layouts.h"
#include "core/memory.h"
#include "unicode/ucd.h"

namespace vorlo {
namespace {

constexpr uint32_t type_bits =
    VORLO_CONVERT_POSIX_BASIC | VORLO_CONVERT_POSIX_EXTENDED | VORLO_CONVERT_GLOB;
constexpr uint32_t glob_no_wild_separator_bit = 0x20;
constexpr uint32_t glob_no_starstar_bit = 0x40;
// Longer than every class name ("alnum", "xdigit", ...).
constexpr size_t max_class_name = 10;
constexpr uint32_t valid_bits = type_bits | VORLO_CONVERT_UTF | VORLO_CONVERT_NO_UTF_CHECK |
                                glob_no_wild_separator_bit | glob_no_starstar_bit;

// Writes into out (when not null) up to capacity units; counts everything.
template <typename CU>
struct sink {
  CU* out = nullptr;
  size_t capacity = 0;
  size_t count = 0;

  void put(uint32_t c) {
    if (out != nullptr && count < capacity) out[count] = static_cast<CU>(c);
    count++;
  }
  void replace_last(uint32_t c) {
    if (out != nullptr && count - 1 < capacity) out[count - 1] = static_cast<CU>(c);
  }
  void put(const char* s) {
    for (; *s; s++) put(static_cast<unsigned char>(*s));
  }
  void hex(uint32_t c) {
    char text[16];
    int n = 0;
    char digits[8];
    do {
      digits[n++] = "0123456789abcdef"[c & 15];
      c >>= 4;
    } while (c != 0);
    int k = 0;
    text[k++] = '\\';
    text[k++] = 'x';
    text[k++] = '{';
    while (n > 0) text[k++] = digits[--n];
    text[k++] = '}';
    text[k] = 0;
    put(text);
  }
  // A character that must match itself outside a set.
  void literal(uint32_t c) {
    if (c < 0x20 || c == 0x7F)
      hex(c);
    else if (c < 0x80 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z') || c == '_')) {
      put('\\');
      put(c);
    } else {
      put(c);
    }
  }
  // A character that must be a member of itself inside a set (a '-' that
  // forms a range is written directly).
  void set_member(uint32_t c) {
    if (c < 0x20 || c == 0x7F)
      hex(c);
    else if (c == '\\' || c == ']' || c == '[' || c == '^' || c == '-') {
      put('\\');
      put(c);
    } else {
      put(c);
    }
  }
};

template <typename CU>
struct converter {
  const CU* p;
  size_t n;
  uint32_t options;
  uint32_t escape;
  uint32_t separator;
  sink<CU> out;
  size_t error_offset = 0;
  uint32_t last_quantifier = 0;

  bool fail(size_t at) {
    error_offset = at;
    return false;
  }

  // The length of a class item at k (a '['): "[:name:]" with a short name of
  // letters and, in POSIX only, "[.c.]" and "[=c=]" for one character c
  // (collating symbols and equivalence classes of a single character are
  // that character). 0 when no item starts there. Bounded by the longest
  // name, so recognising an item never scans far.
  size_t class_item(size_t k, bool glob) const {
    if (k + 1 >= n || p[k] != '[') return 0;
    CU kind = p[k + 1];
    if (kind == ':') {
      size_t m = k + 2;
      while (m < n && m - (k + 2) < max_class_name &&
             ((p[m] >= 'a' && p[m] <= 'z') || (p[m] >= 'A' && p[m] <= 'Z')))
        m++;
      if (m == k + 2 || m + 1 >= n || p[m] != ':' || p[m + 1] != ']') return 0;
      return m + 2 - k;
    }
    if (glob || (kind != '.' && kind != '=')) return 0;
    if (k + 4 >= n || p[k + 3] != kind || p[k + 4] != ']') return 0;
    return 5;
  }

  // The end of a set starting at `open` (the '['), or n when it is not
  // closed (or, in POSIX, when it holds a "[:", "[." or "[=" that is not a
  // class item). A glob escape skips the character after it.
  size_t set_end(size_t open, bool glob) const {
    size_t k = open + 1;
    if (k < n && (p[k] == '^' || (glob && p[k] == '!'))) k++;
    if (k < n && p[k] == ']') k++;
    while (k < n && p[k] != ']') {
      size_t item = class_item(k, glob);
      if (item != 0) {
        k += item;
      } else if (!glob && p[k] == '[' && k + 1 < n &&
                 (p[k + 1] == ':' || p[k + 1] == '.' || p[k + 1] == '=')) {
        return n;
      } else if (glob && escape != 0 && p[k] == escape) {
        k += 2;
      } else {
        k++;
      }
    }
    return k < n ? k : n;
  }

  // Writes the set from `open` to `close` (the ']').
  void write_set(size_t open, size_t close, bool glob) {
    size_t k = open + 1;
    bool negated = false;
    if (k < close && (p[k] == '^' || (glob && p[k] == '!'))) {
      negated = true;
      k++;
    }
    bool keep_off_separator = glob && (options & glob_no_wild_separator_bit) == 0;
    if (keep_off_separator && !negated) {
      out.put("(?!");
      out.literal(separator);
      out.put(')');
    }
    out.put('[');
    if (negated) out.put('^');
    if (keep_off_separator && negated) out.set_member(separator);
    bool first = true;
    while (k < close) {
      CU c = p[k];
      size_t item = class_item(k, glob);
      if (item != 0 && p[k + 1] == ':') {
        for (size_t i = k; i < k + item; i++) out.put(p[i]);
        k += item;
      } else if (item != 0) {
        out.set_member(p[k + 2]);
        k += item;
      } else if (glob && escape != 0 && c == escape && k + 1 < close) {
        out.set_member(p[k + 1]);
        k += 2;
      } else if (c == '-' && !first && k + 1 < close) {
        out.put('-');
        k++;
      } else {
        out.set_member(c);
        k++;
      }
      first = false;
    }
    out.put(']');
  }

  bool glob() {
    bool keep_off_separator = (options & glob_no_wild_separator_bit) == 0;
    bool starstar = (options & glob_no_starstar_bit) == 0;
    bool unclosed_set_seen = false;
    out.put("(?s)\\A");
    size_t i = 0;
    while (i < n) {
      CU c = p[i];
      if (escape != 0 && c == escape) {
        if (i + 1 >= n) return fail(i);
        out.literal(p[i + 1]);
        i += 2;
      } else if (c == '?') {
        if (keep_off_separator) {
          out.put("[^");
          out.set_member(separator);
          out.put(']');
        } else {
          out.put('.');
        }
        i++;
      } else if (c == '*') {
        size_t j = i;
        while (j < n && p[j] == '*') j++;
        if (j - i >= 2 && starstar) {
          bool segment_start = i == 0 || p[i - 1] == separator;
          if (segment_start && j < n && p[j] == separator) {
            out.put("(?:.*");
            out.literal(separator);
            out.put(")?");
            j++;
          } else {
            out.put(".*");
          }
        } else if (keep_off_separator) {
          out.put("[^");
          out.set_member(separator);
          out.put("]*");
        } else {
          out.put(".*");
        }
        i = j;
      } else if (c == '[') {
        // Once a set fails to close, no later one can close either, except
        // one that begins with a class item: so the search runs once.
        size_t close = n;
        if (!unclosed_set_seen || class_item(i, true) != 0) close = set_end(i, true);
        if (close >= n) {
          unclosed_set_seen = true;
          out.literal('[');
          i++;
        } else {
          write_set(i, close, true);
          i = close + 1;
        }
      } else {
        out.literal(c);
        i++;
      }
    }
    out.put("\\z");
    return true;
  }

  // Copies an interval "m", "m," or "m,n" ending before `end`; false when it
  // is not one.
  bool interval_body(size_t from, size_t end) const {
    size_t k = from;
    size_t digits = 0;
    while (k < end && p[k] >= '0' && p[k] <= '9') k++, digits++;
    if (digits == 0) return false;
    if (k == end) return true;
    if (p[k] != ',') return false;
    k++;
    while (k < end && p[k] >= '0' && p[k] <= '9') k++;
    return k == end;
  }

  // What a POSIX quantifier would apply to: nothing (start of the
  // expression, of a group or of an alternative, or after an anchor), an
  // item, or a quantifier. A quantifier after a quantifier is undefined in
  // POSIX; runs of *, + and ? fold into the one quantifier they amount to
  // (a** is a*, a+? is a*), and an interval next to another quantifier is
  // refused rather than handed on as a possessive or lazy one.
  enum class repeatable { nothing, item, simple_quantifier, interval };

  bool simple_quantifier(repeatable& last, uint32_t q, size_t at) {
    switch (last) {
      case repeatable::nothing:
        out.literal(q);
        last = repeatable::item;
        return true;
      case repeatable::item:
        out.put(q);
        last_quantifier = q;
        last = repeatable::simple_quantifier;
        return true;
      case repeatable::simple_quantifier:
        if (q != last_quantifier) last_quantifier = '*';
        out.replace_last(last_quantifier);
        return true;
      case repeatable::interval:
        break;
    }
    return fail(at);
  }

  bool posix_basic() {
    out.put("(?s)");
    size_t i = 0;
    unsigned depth = 0;
    repeatable last = repeatable::nothing;
    while (i < n) {
      CU c = p[i];
      if (c == '\\') {
        if (i + 1 >= n) return fail(i);
        CU d = p[i + 1];
        if (d == '(') {
          out.put('(');
          depth++;
          last = repeatable::nothing;
          i += 2;
          continue;
        }
        if (d == ')') {
          if (depth == 0) return fail(i);
          out.put(')');
          depth--;
          last = repeatable::item;
          i += 2;
          continue;
        }
        if (d == '{') {
          size_t k = i + 2;
          while (k < n && ((p[k] >= '0' && p[k] <= '9') || p[k] == ',')) k++;
          if (k + 1 >= n || p[k] != '\\' || p[k + 1] != '}' || last != repeatable::item ||
              !interval_body(i + 2, k))
            return fail(i);
          out.put('{');
          for (size_t m = i + 2; m < k; m++) out.put(p[m]);
          out.put('}');
          last = repeatable::interval;
          i = k + 2;
          continue;
        }
        if (d >= '1' && d <= '9') {
          out.put('\\');
          out.put(d);
        } else {
          out.literal(d);
        }
        last = repeatable::item;
        i += 2;
      } else if (c == '[') {
        size_t close = set_end(i, false);
        if (close >= n) return fail(i);
        write_set(i, close, false);
        last = repeatable::item;
        i = close + 1;
      } else if (c == '*') {
        if (!simple_quantifier(last, '*', i)) return false;
        i++;
      } else if (c == '^' && last == repeatable::nothing && (i == 0 || p[i - 1] != '^')) {
        out.put('^');
        i++;
      } else if (c == '$' && (i + 1 == n || (i + 2 < n && p[i + 1] == '\\' && p[i + 2] == ')'))) {
        out.put('$');
        last = repeatable::nothing;
        i++;
      } else {
        if (c == '.')
          out.put('.');
        else
          out.literal(c);
        last = repeatable::item;
        i++;
      }
    }
    if (depth != 0) return fail(n);
    return true;
  }

  bool posix_extended() {
    out.put("(?s)");
    size_t i = 0;
    unsigned depth = 0;
    repeatable last = repeatable::nothing;
    while (i < n) {
      CU c = p[i];
      switch (c) {
        case '\\':
          if (i + 1 >= n) return fail(i);
          out.literal(p[i + 1]);
          last = repeatable::item;
          i += 2;
          continue;
        case '[': {
          size_t close = set_end(i, false);
          if (close >= n) return fail(i);
          write_set(i, close, false);
          last = repeatable::item;
          i = close + 1;
          continue;
        }
        case '(':
          out.put('(');
          depth++;
          last = repeatable::nothing;
          break;
        case ')':
          if (depth == 0) return fail(i);
          out.put(')');
          depth--;
          last = repeatable::item;
          break;
        case '|':
          out.put('|');
          last = repeatable::nothing;
          break;
        case '*':
        case '+':
        case '?':
          if (!simple_quantifier(last, c, i)) return false;
          break;
        case '{': {
          // An interval holds only digits and a comma, so the look-ahead
          // for its '}' is short.
          size_t k = i + 1;
          while (k < n && ((p[k] >= '0' && p[k] <= '9') || p[k] == ',')) k++;
          if (k < n && p[k] == '}' && interval_body(i + 1, k) && last != repeatable::nothing) {
            if (last != repeatable::item) return fail(i);
            for (size_t m = i; m <= k; m++) out.put(p[m]);
            last = repeatable::interval;
            i = k + 1;
            continue;
          }
          out.literal('{');
          last = repeatable::item;
          break;
        }
        case '^':
        case '$':
          out.put(c);
          last = repeatable::nothing;
          break;
        case '.':
          out.put('.');
          last = repeatable::item;
          break;
        default:
          out.literal(c);
          last = repeatable::item;
          break;
      }
      i++;
    }
    if (depth != 0) return fail(n);
    return true;
  }

  bool run() {
    if (options & VORLO_CONVERT_GLOB) return glob();
    if (options & VORLO_CONVERT_POSIX_BASIC) return posix_basic();
    return posix_extended();
  }
};

// Output allocated by the library carries its allocator in front.
struct converted_block {
  memory_control memctl;
};
constexpr size_t converted_header = (sizeof(converted_block) + 15) & ~size_t{15};

template <typename CU>
int pattern_convert(const CU* pattern, size_t length, uint32_t options, CU** buffer,
                    size_t* buffer_length, const convert_context* context) {
  if (buffer == nullptr || buffer_length == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  bool caller_buffer = *buffer != nullptr;
  size_t capacity = *buffer_length;
  *buffer_length = 0;
  if (pattern == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  uint32_t type = options & type_bits;
  if ((options & ~valid_bits) != 0 || (type & (type - 1)) != 0 || type == 0 ||
      ((options & (glob_no_wild_separator_bit | glob_no_starstar_bit)) != 0 &&
       type != VORLO_CONVERT_GLOB))
    return VORLO_ERROR_BADOPTION;
  if (length == VORLO_ZERO_TERMINATED) {
    length = 0;
    while (pattern[length] != 0) length++;
  }
  if ((options & VORLO_CONVERT_UTF) != 0 && (options & VORLO_CONVERT_NO_UTF_CHECK) == 0) {
    size_t fault = 0;
    int rc = ucd::validate_utf(pattern, length, &fault);
    if (rc != 0) {
      *buffer_length = fault;
      return rc;
    }
  }

  converter<CU> conv{pattern,
                     length,
                     options,
                     context != nullptr ? context->glob_escape : uint32_t{'\\'},
                     context != nullptr ? context->glob_separator : uint32_t{'/'},
                     {}};
  if (!conv.run()) {
    *buffer_length = conv.error_offset;
    return VORLO_ERROR_CONVERT_SYNTAX;
  }
  size_t needed = conv.out.count;

  CU* target = nullptr;
  if (caller_buffer) {
    if (needed + 1 > capacity) {
      *buffer_length = needed + 1;
      return VORLO_ERROR_NOMEMORY;
    }
    target = *buffer;
  } else {
    const memory_control& m = context != nullptr ? context->memctl : default_memory_control;
    auto* block = static_cast<uint8_t*>(allocate(m, converted_header + (needed + 1) * sizeof(CU)));
    if (block == nullptr) return VORLO_ERROR_NOMEMORY;
    reinterpret_cast<converted_block*>(block)->memctl = m;
    target = reinterpret_cast<CU*>(block + converted_header);
  }
  converter<CU> writer{pattern, length, options, conv.escape, conv.separator, {target, needed, 0}};
  writer.run();
  target[needed] = 0;
  *buffer = target;
  *buffer_length = needed;
  return 0;
}

template <typename CU>
void converted_pattern_free(CU* converted) {
  if (converted == nullptr) return;
  auto* block = reinterpret_cast<uint8_t*>(converted) - converted_header;
  memory_control m = reinterpret_cast<converted_block*>(block)->memctl;
  release(m, block);
}

}  // namespace
}  // namespace vorlo

#define VORLO_CONVERT_WRAPPERS(W, CU)                                                            \
  extern "C" {                                                                                   \
  int vorlo_pattern_convert_##W(vorlo_sptr_##W pattern, size_t length, uint32_t options,         \
                                CU** buffer, size_t* buffer_length,                              \
                                vorlo_convert_context_##W* context) {                            \
    return vorlo::pattern_convert<CU>(pattern, length, options, buffer, buffer_length, context); \
  }                                                                                              \
  void vorlo_converted_pattern_free_##W(CU* converted) {                                         \
    vorlo::converted_pattern_free(converted);                                                    \
  }                                                                                              \
  }

VORLO_CONVERT_WRAPPERS(8, uint8_t)
VORLO_CONVERT_WRAPPERS(16, uint16_t)
VORLO_CONVERT_WRAPPERS(32, uint32_t)
