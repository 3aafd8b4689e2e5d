// vorlo.hpp: a C++20 layer over the C API of vorlo.h.
//
//   vorlo::regex re{R"((?<key>\w+)=(\d+))"};          // throws vorlo::compile_error
//   for (const auto& m : re.matches(line))            // every match, left to right
//     std::cout << m["key"] << " is " << m[2] << '\n';
//   std::string out = re.replace_all(line, "$2=$1");  // through vorlo_substitute
//
// The templates take the character type: basic_regex<char> works on the 8-bit
// library, basic_regex<char16_t> on the 16-bit one, basic_regex<char32_t> on
// the 32-bit one; regex, u16regex and u32regex name them. Subjects, patterns
// and results are std::basic_string_view of that character type.
//
// Costs: a match call is one call of vorlo_match; match data is made once per
// basic_match_data (or once per range of matches) and reused; results are views
// into the subject, which must therefore outlive them. A range of matches
// also refers to its pattern: in `for (auto& m : re.matches(s))` both `re`
// and `s` must be objects that live past the loop, not temporaries. Errors of compiling
// throw compile_error; other library errors throw vorlo::error. "No match" is
// not an error.
//
// Thread safety follows the C library: a compiled pattern may be shared by
// threads, match data and ranges of matches may not.
#ifndef VORLO_HPP
#define VORLO_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "vorlo.h"

namespace vorlo {

// ---- Width selection ----------------------------------------------------------
// width_traits<C> maps a character type to the C family of its width, one
// thin forwarding function per C call used here.
template <class C>
struct width_traits;

#define VORLO_HPP_WIDTH_TRAITS(W, CHAR)                                                          \
  template <>                                                                                    \
  struct width_traits<CHAR> {                                                                    \
    using unit = vorlo_uchar_##W;                                                                \
    using code = vorlo_code_##W;                                                                 \
    using match_data = vorlo_match_data_##W;                                                     \
    using compile_context = vorlo_compile_context_##W;                                           \
    using match_context = vorlo_match_context_##W;                                               \
    static constexpr int width = W;                                                              \
    static const unit* units(const CHAR* p) noexcept { return reinterpret_cast<const unit*>(p); } \
    static unit* units(CHAR* p) noexcept { return reinterpret_cast<unit*>(p); }                  \
    static const CHAR* chars(const unit* p) noexcept { return reinterpret_cast<const CHAR*>(p); } \
    static code* compile(const CHAR* p, size_t n, uint32_t o, int* e, size_t* off,              \
                         compile_context* c) noexcept {                                          \
      return vorlo_compile_##W(units(p), n, o, e, off, c);                                       \
    }                                                                                            \
    static void free_code(code* c) noexcept { vorlo_code_free_##W(c); }                          \
    static code* copy_code(const code* c) noexcept { return vorlo_code_copy_##W(c); }            \
    static int info(const code* c, uint32_t what, void* where) noexcept {                        \
      return vorlo_pattern_info_##W(c, what, where);                                             \
    }                                                                                            \
    static int jit_compile(code* c, uint32_t o) noexcept { return vorlo_jit_compile_##W(c, o); } \
    static match_data* create_match_data(const code* c) noexcept {                               \
      return vorlo_match_data_create_from_pattern_##W(c, nullptr);                               \
    }                                                                                            \
    static void free_match_data(match_data* m) noexcept { vorlo_match_data_free_##W(m); }        \
    static int match(const code* c, const CHAR* s, size_t n, size_t start, uint32_t o,          \
                     match_data* m, match_context* x) noexcept {                                 \
      return vorlo_match_##W(c, units(s), n, start, o, m, x);                                    \
    }                                                                                            \
    static size_t* ovector(match_data* m) noexcept { return vorlo_get_ovector_pointer_##W(m); }  \
    static uint32_t ovector_count(const match_data* m) noexcept {                                \
      return vorlo_get_ovector_count_##W(m);                                                     \
    }                                                                                            \
    static const unit* mark(const match_data* m) noexcept { return vorlo_get_mark_##W(m); }      \
    static int substitute(const code* c, const CHAR* s, size_t n, size_t start, uint32_t o,     \
                          match_data* m, match_context* x, const CHAR* r, size_t rn, CHAR* out, \
                          size_t* out_n) noexcept {                                              \
      return vorlo_substitute_##W(c, units(s), n, start, o, m, x, units(r), rn, units(out),      \
                                  out_n);                                                        \
    }                                                                                            \
    static int scan_names(const code* c, const unit* name, const unit** first,                  \
                          const unit** last) noexcept {                                          \
      return vorlo_substring_nametable_scan_##W(c, name, first, last);                           \
    }                                                                                            \
  };

VORLO_HPP_WIDTH_TRAITS(8, char)
VORLO_HPP_WIDTH_TRAITS(16, char16_t)
VORLO_HPP_WIDTH_TRAITS(32, char32_t)
#undef VORLO_HPP_WIDTH_TRAITS

// ---- Errors -----------------------------------------------------------------
// The library's text for an error number (8-bit family: the texts are ASCII).
inline std::string error_message(int number) {
  char buffer[256];
  int n = vorlo_get_error_message_8(number, reinterpret_cast<uint8_t*>(buffer), sizeof buffer);
  if (n < 0) return "unknown error " + std::to_string(number);
  return std::string(buffer, static_cast<size_t>(n));
}

// A library error: code() is the library's number (negative for match-time
// errors), what() its text.
class error : public std::runtime_error {
 public:
  explicit error(int code) : std::runtime_error(error_message(code)), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A pattern that does not compile: code() is the positive compile error
// number, offset() the code-unit offset in the pattern where it was found.
class compile_error : public error {
 public:
  compile_error(int code, size_t offset) : error(code), offset_(offset) {}
  size_t offset() const noexcept { return offset_; }

 private:
  size_t offset_;
};

template <class C>
class basic_regex;

// ---- Match data ---------------------------------------------------------------
// Owns a match data block sized for one pattern; reusable for any number of
// matches of that pattern (or of one with no more groups).
template <class C>
class basic_match_data {
  using T = width_traits<C>;

 public:
  explicit basic_match_data(const basic_regex<C>& re) : data_(T::create_match_data(re.get())) {
    if (!data_) throw error(VORLO_ERROR_NOMEMORY);
  }
  typename T::match_data* get() const noexcept { return data_.get(); }
  // Offset pairs: 2 * pairs() entries, VORLO_UNSET for a group that is not set.
  const size_t* ovector() const noexcept { return T::ovector(data_.get()); }
  uint32_t pairs() const noexcept { return T::ovector_count(data_.get()); }

 private:
  struct deleter {
    void operator()(typename T::match_data* m) const noexcept { T::free_match_data(m); }
  };
  std::unique_ptr<typename T::match_data, deleter> data_;
};

// ---- One match ------------------------------------------------------------------
// A view of the last result held by a match data block: groups by number
// and by name as views into the subject. Valid while both the match data and
// the subject are, and until the next match with that match data.
template <class C>
class basic_match {
  using T = width_traits<C>;

 public:
  using string_view = std::basic_string_view<C>;

  basic_match(const basic_regex<C>& re, const basic_match_data<C>& md, string_view subject,
              int result) noexcept
      : re_(&re), md_(&md), subject_(subject), result_(result) {}

  // Number of offset pairs the library filled (1 + the highest group set,
  // or the size of the match data if it was too small).
  size_t size() const noexcept { return result_ > 0 ? static_cast<size_t>(result_) : md_->pairs(); }
  // Whether group n took part; group 0 is the whole match.
  bool matched(size_t n = 0) const noexcept {
    return n < md_->pairs() && md_->ovector()[2 * n] != VORLO_UNSET;
  }
  // Offsets of group n in code units (VORLO_UNSET when it is not set). With
  // \K in a lookahead the start of group 0 may lie after its end.
  size_t start(size_t n = 0) const noexcept {
    return n < md_->pairs() ? md_->ovector()[2 * n] : VORLO_UNSET;
  }
  size_t end(size_t n = 0) const noexcept {
    return n < md_->pairs() ? md_->ovector()[2 * n + 1] : VORLO_UNSET;
  }
  // Group n's text; empty when it is not set (matched() tells the two apart).
  string_view group(size_t n = 0) const noexcept {
    if (!matched(n)) return {};
    size_t s = start(n), e = end(n);
    if (e < s || e > subject_.size()) return {};
    return subject_.substr(s, e - s);
  }
  string_view operator[](size_t n) const noexcept { return group(n); }
  // By name: with duplicate names, the first group of that name that is set.
  // Unknown names give nullopt, a known one that is not set an empty view.
  std::optional<string_view> named(string_view name) const {
    int n = re_->group_number(name, this);
    if (n < 0) return std::nullopt;
    return group(static_cast<size_t>(n));
  }
  string_view operator[](string_view name) const { return named(name).value_or(string_view{}); }
  template <size_t N>
  string_view operator[](const C (&name)[N]) const {
    return (*this)[string_view(name, N - 1)];
  }
  // The name of the last (*MARK) passed, when there is one.
  std::optional<string_view> mark() const noexcept {
    const typename T::unit* m = T::mark(md_->get());
    if (m == nullptr) return std::nullopt;
    return string_view(T::chars(m));
  }
  string_view prefix() const noexcept { return subject_.substr(0, std::min(start(), end())); }
  string_view suffix() const noexcept { return subject_.substr(std::min(end(), subject_.size())); }
  const basic_match_data<C>& data() const noexcept { return *md_; }

 private:
  const basic_regex<C>* re_;
  const basic_match_data<C>* md_;
  string_view subject_;
  int result_;
};

// ---- All matches ------------------------------------------------------------------
// A range over the successive non-overlapping matches in a subject, as
// Perl's //g finds them: after an empty match the next attempt at the same
// place must not be empty, and failing that the search moves on by one
// character (a whole UTF character in UTF mode, CR LF as one where the
// newline convention counts it as one). The range owns its match data; its
// iterators are input iterators over basic_match values.
template <class C>
class basic_match_range {
  using T = width_traits<C>;

 public:
  using string_view = std::basic_string_view<C>;

  basic_match_range(const basic_regex<C>& re, string_view subject, uint32_t options)
      : re_(&re), md_(re), subject_(subject), options_(options) {}
  basic_match_range(const basic_match_range&) = delete;
  basic_match_range& operator=(const basic_match_range&) = delete;

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = basic_match<C>;
    using difference_type = std::ptrdiff_t;
    using pointer = const basic_match<C>*;
    using reference = const basic_match<C>&;

    iterator() = default;
    const basic_match<C>& operator*() const noexcept { return *range_->current_; }
    const basic_match<C>* operator->() const noexcept { return &*range_->current_; }
    iterator& operator++() {
      if (!range_->advance()) range_ = nullptr;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) noexcept {
      return a.range_ == b.range_;
    }

   private:
    friend class basic_match_range;
    explicit iterator(basic_match_range* r) noexcept : range_(r) {}
    basic_match_range* range_ = nullptr;
  };

  // Starts the search; call once.
  iterator begin() { return iterator(search(0, 0) ? this : nullptr); }
  iterator end() noexcept { return iterator(); }

 private:
  // One attempt at `from`; on an error other than no match, throws.
  bool search(size_t from, uint32_t extra) {
    int rc = T::match(re_->get(), subject_.data(), subject_.size(), from, options_ | extra,
                      md_.get(), nullptr);
    if (rc == VORLO_ERROR_NOMATCH) return false;
    if (rc < 0) throw error(rc);
    current_.emplace(*re_, md_, subject_, rc);
    return true;
  }

  bool advance() {
    size_t from = current_->end();
    // After an empty match (or one whose start lies past its end, from \K
    // in a lookahead) the next match at the same place must be non-empty
    // and reach further, else the search moves on; so every step advances.
    if (from <= current_->start()) {
      if (from >= subject_.size()) return false;
      if (search(from, VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED) && current_->end() > from)
        return true;
      return search(re_->next_character(subject_, from), 0);
    }
    return search(from, 0);
  }

  const basic_regex<C>* re_;
  basic_match_data<C> md_;
  string_view subject_;
  uint32_t options_;
  std::optional<basic_match<C>> current_;
};

// ---- The compiled pattern ----------------------------------------------------------
template <class C>
class basic_regex {
  using T = width_traits<C>;

 public:
  using string_view = std::basic_string_view<C>;
  using string = std::basic_string<C>;
  using match_data = basic_match_data<C>;
  using match_result = basic_match<C>;

  // Compiles; `options` are VORLO_* compile options, `context` an optional
  // compile context. Throws compile_error.
  explicit basic_regex(string_view pattern, uint32_t options = 0,
                       typename T::compile_context* context = nullptr) {
    int code = 0;
    size_t offset = 0;
    // An empty view may have a null data pointer; the library wants a real
    // one for a zero length too.
    static constexpr C empty[1] = {};
    const C* text = pattern.data() != nullptr ? pattern.data() : empty;
    code_.reset(T::compile(text, pattern.size(), options, &code, &offset, context));
    if (!code_) throw compile_error(code, offset);
    uint32_t all = 0, newline = 0;
    T::info(code_.get(), VORLO_INFO_OVERALL_OPTIONS, &all);
    T::info(code_.get(), VORLO_INFO_NEWLINE, &newline);
    utf_ = (all & VORLO_UTF) != 0;
    crlf_is_newline_ = newline == VORLO_NEWLINE_CRLF || newline == VORLO_NEWLINE_ANY ||
                       newline == VORLO_NEWLINE_ANYCRLF;
  }
  basic_regex(const basic_regex& other)
      : code_(T::copy_code(other.code_.get())),
        utf_(other.utf_),
        crlf_is_newline_(other.crlf_is_newline_) {
    if (!code_) throw error(VORLO_ERROR_NOMEMORY);
  }
  basic_regex(basic_regex&&) noexcept = default;
  basic_regex& operator=(basic_regex other) noexcept {
    std::swap(code_, other.code_);
    utf_ = other.utf_;
    crlf_is_newline_ = other.crlf_is_newline_;
    return *this;
  }

  typename T::code* get() const noexcept { return code_.get(); }

  // Compiles the pattern to native code as well, which match() then uses;
  // false when the build has no JIT or the JIT does not take this pattern
  // (matching then stays with the interpreter).
  bool jit_compile(uint32_t options = VORLO_JIT_COMPLETE) noexcept {
    return T::jit_compile(code_.get(), options) == 0;
  }

  uint32_t capture_count() const noexcept { return info_u32(VORLO_INFO_CAPTURE_COUNT); }
  uint32_t name_count() const noexcept { return info_u32(VORLO_INFO_NAME_COUNT); }

  // The number of the group called `name` (with duplicate names: the first
  // of them set in `m` when a match is given, else the lowest), or -1.
  int group_number(string_view name, const basic_match<C>* m = nullptr) const {
    // Names are at most 32 code units; anything longer names no group.
    typename T::unit buffer[64];
    if (name.size() >= std::size(buffer)) return -1;
    for (size_t i = 0; i < name.size(); i++) buffer[i] = static_cast<typename T::unit>(name[i]);
    buffer[name.size()] = 0;
    const typename T::unit* first = nullptr;
    const typename T::unit* last = nullptr;
    int entry = T::scan_names(code_.get(), buffer, &first, &last);
    if (entry <= 0) return -1;
    int lowest = -1;
    for (const typename T::unit* e = first; e <= last; e += entry) {
      int n = T::width == 8 ? (e[0] << 8 | e[1]) : static_cast<int>(e[0]);
      if (m == nullptr || m->matched(static_cast<size_t>(n))) return n;
      if (lowest < 0) lowest = n;
    }
    return lowest;
  }

  // One match attempt into `md`: the result's size when it matched, 0 for no
  // match; other errors throw. No allocation.
  int match(string_view subject, match_data& md, size_t start = 0, uint32_t options = 0,
            typename T::match_context* context = nullptr) const {
    int rc = T::match(code_.get(), subject.data(), subject.size(), start, options, md.get(),
                      context);
    if (rc == VORLO_ERROR_NOMATCH) return 0;
    if (rc < 0) throw error(rc);
    return rc == 0 ? static_cast<int>(md.pairs()) : rc;
  }
  // Whether the pattern matches anywhere in `subject` at or after `start`.
  bool search(string_view subject, size_t start = 0, uint32_t options = 0) const {
    match_data md(*this);
    return match(subject, md, start, options) > 0;
  }
  // Whether the whole subject matches.
  bool full_match(string_view subject, uint32_t options = 0) const {
    return search(subject, 0, options | VORLO_ANCHORED | VORLO_ENDANCHORED);
  }

  basic_match_range<C> matches(string_view subject, uint32_t options = 0) const& {
    return basic_match_range<C>(*this, subject, options);
  }
  // The range would outlive a temporary pattern.
  basic_match_range<C> matches(string_view subject, uint32_t options = 0) const&& = delete;

  // Replaces the first match (or, with VORLO_SUBSTITUTE_GLOBAL in `options`,
  // every match) by `replacement`, whose syntax is vorlo_substitute's: $n,
  // ${n}, ${name}, $$, and with VORLO_SUBSTITUTE_EXTENDED the escapes and
  // ${n:+set:unset} forms. `count`, when given, receives the number of
  // replacements. Errors throw.
  string replace(string_view subject, string_view replacement, uint32_t options = 0,
                 int* count = nullptr) const {
    match_data md(*this);
    string out(subject.size() + replacement.size() + 16, C{});
    static constexpr C empty[1] = {};
    const C* s = subject.data() != nullptr ? subject.data() : empty;
    const C* r = replacement.data() != nullptr ? replacement.data() : empty;
    for (int attempt = 0; attempt < 2; attempt++) {
      // The size counts the terminating zero the library also writes.
      size_t length = out.size();
      int rc = T::substitute(code_.get(), s, subject.size(), 0,
                             options | VORLO_SUBSTITUTE_OVERFLOW_LENGTH, md.get(), nullptr, r,
                             replacement.size(), out.data(), &length);
      if (rc >= 0) {
        out.resize(length);
        if (count != nullptr) *count = rc;
        return out;
      }
      if (rc != VORLO_ERROR_NOMEMORY || attempt > 0) throw error(rc);
      out.assign(length, C{});
    }
    throw error(VORLO_ERROR_INTERNAL);
  }
  string replace_all(string_view subject, string_view replacement, uint32_t options = 0,
                     int* count = nullptr) const {
    return replace(subject, replacement, options | VORLO_SUBSTITUTE_GLOBAL, count);
  }

  // The offset of the character after the one at `at`: one code unit, a
  // whole UTF character in UTF mode, and CR LF as one where it is a newline.
  size_t next_character(string_view subject, size_t at) const noexcept {
    if (at >= subject.size()) return at + 1;
    if (crlf_is_newline_ && subject[at] == C('\r') && at + 1 < subject.size() &&
        subject[at + 1] == C('\n'))
      return at + 2;
    size_t next = at + 1;
    if (utf_) {
      if constexpr (T::width == 8) {
        while (next < subject.size() && (static_cast<unsigned char>(subject[next]) & 0xc0) == 0x80)
          next++;
      } else if constexpr (T::width == 16) {
        if (next < subject.size() && (subject[next] & 0xfc00) == 0xdc00) next++;
      }
    }
    return next;
  }

 private:
  uint32_t info_u32(uint32_t what) const noexcept {
    uint32_t value = 0;
    T::info(code_.get(), what, &value);
    return value;
  }

  struct deleter {
    void operator()(typename T::code* c) const noexcept { T::free_code(c); }
  };
  std::unique_ptr<typename T::code, deleter> code_;
  bool utf_ = false;
  bool crlf_is_newline_ = false;
};

using regex = basic_regex<char>;
using u16regex = basic_regex<char16_t>;
using u32regex = basic_regex<char32_t>;

}  // namespace vorlo

#endif
