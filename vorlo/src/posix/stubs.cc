// Stand-ins for the POSIX-style wrapper until it is built: compiling reports
// an unsupported feature. Delete this file when the real wrapper exists.
#include <cstring>

#include "vorlo_posix.h"

extern "C" {
int vorlo_regcomp(vorlo_regex_t* regex, const char*, int flags) {
  if (regex != nullptr) {
    std::memset(regex, 0, sizeof *regex);
    regex->regex_flags = flags;
  }
  return VORLO_REG_UNSUP;
}

int vorlo_regexec(const vorlo_regex_t*, const char*, size_t, vorlo_regmatch_t*, int) {
  return VORLO_REG_UNSUP;
}

size_t vorlo_regerror(int, const vorlo_regex_t*, char* buffer, size_t buffer_size) {
  const char* text = "the POSIX interface is not available in this build";
  size_t needed = std::strlen(text) + 1;
  if (buffer != nullptr && buffer_size > 0) {
    size_t n = needed < buffer_size ? needed - 1 : buffer_size - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  return needed;
}

void vorlo_regfree(vorlo_regex_t* regex) {
  if (regex == nullptr) return;
  vorlo_match_data_free_8(regex->regex_match_data);
  vorlo_code_free_8(regex->regex_code);
  regex->regex_code = nullptr;
  regex->regex_match_data = nullptr;
}
}
