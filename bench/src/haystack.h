// Haystack files: loading, line slicing, and the per-line view the grep models use.
#ifndef VORLO_BENCH_HAYSTACK_H
#define VORLO_BENCH_HAYSTACK_H

#include <string>
#include <string_view>
#include <vector>

namespace bench {

// Reads a whole file; a missing or unreadable file, or one over max_bytes, is an error.
bool load_file(const std::string& path, std::string& text, std::string& error,
               size_t max_bytes = size_t(1) << 30);

// Lines [begin, end) of text, 0-based, terminators kept.
std::string slice_lines(std::string_view text, size_t begin, size_t end);

// Calls f(line) for every line with its "\n" and a "\r" before it removed; a
// last line without terminator counts when it is not empty.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    size_t stop = end;
    if (stop > from && text[stop - 1] == '\r') --stop;
    f(text.substr(from, stop - from));
    if (nl == std::string_view::npos) break;
    from = nl + 1;
  }
}

}  // namespace bench

#endif
