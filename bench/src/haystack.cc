/*
 * Reads a file into a string under a size limit, and cuts a range of lines out of a text.
 */
#include "haystack.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bench {

bool load_file(const std::string& path, std::string& text, std::string& error, size_t max_bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  text.clear();
  char buffer[1 << 16];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Checked before appending, so text never grows past max_bytes; a file of exactly that size
    // passes.
    if (text.size() + got > max_bytes) {
      std::fclose(f);
      error = path + " is larger than " + std::to_string(max_bytes) + " bytes";
      return false;
    }
    text.append(buffer, got);
  }
  // fread returns 0 at the end and on an error alike, and the flag must be read before the file is
  // closed.
  bool failed = std::ferror(f);
  std::fclose(f);
  if (failed) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

std::string slice_lines(std::string_view text, size_t begin, size_t end) {
  if (end == 0 || begin >= end) return std::string();
  size_t line = 0, from = 0, start = text.size(), stop = text.size();
  if (begin == 0) start = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    ++line;
    if (line == begin) start = next;
    if (line == end) {
      stop = next;
      break;
    }
    from = next;
  }
  if (start >= stop) return std::string();
  return std::string(text.substr(start, stop - start));
}

}  // namespace bench
