// vorlo through its 8-bit C API: the backtracking matcher (vorlo), and the
// same model through the pattern's JIT code and vorlo_jit_match (vorlo-jit).
#include <cstdint>
#include <string>
#include <vector>

#include "engines.h"
#include "vorlo.h"

namespace bench {

namespace {

std::string error_text(int code) {
  vorlo_uchar_8 buffer[256];
  int n = vorlo_get_error_message_8(code, buffer, sizeof buffer);
  std::string text = n > 0 ? std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(n))
                           : "error " + std::to_string(code);
  return text + " (" + std::to_string(code) + ")";
}

struct vorlo_engine {
  vorlo_code_8* code = nullptr;
  vorlo_match_data_8* data = nullptr;
  vorlo_match_context_8* context = nullptr;
  // Set once the whole haystack has been checked as UTF-8 (untimed): every
  // subject is it or one of its lines, so no call needs to check again.
  uint32_t check_option = 0;
  bool jit = false;

  ~vorlo_engine() {
    vorlo_match_context_free_8(context);
    vorlo_match_data_free_8(data);
    vorlo_code_free_8(code);
  }

  static std::string message(int code) { return error_text(code); }

  int find(std::string_view s, size_t start, bool want_groups, bool retry, found& f) {
    uint32_t options = retry ? VORLO_NOTEMPTY_ATSTART | VORLO_ANCHORED : 0;
    options |= check_option;
    int rc = (jit ? vorlo_jit_match_8 : vorlo_match_8)(
        code, reinterpret_cast<vorlo_sptr_8>(s.data()), s.size(), start, options, data, context);
    if (rc == VORLO_ERROR_NOMATCH) return 0;
    if (rc < 0) return rc;
    const size_t* ov = vorlo_get_ovector_pointer_8(data);
    f.begin = ov[0];
    f.end = ov[1];
    if (want_groups) {
      uint32_t pairs = vorlo_get_ovector_count_8(data);
      uint32_t n = 0;
      for (uint32_t i = 0; i < pairs; ++i)
        if (ov[2 * i] != VORLO_UNSET) ++n;
      f.groups = n;
    }
    // A \K past the end would make the iteration go backwards.
    if (f.end < f.begin) f.end = f.begin;
    return 1;
  }
};

}  // namespace

namespace {

void run_vorlo_engine(const bench_case& c, std::string_view haystack, const run_limits& limits,
                      int fd, bool jit) {
  vorlo_engine e;
  e.jit = jit;
  uint32_t options = 0;
  if (c.caseless) options |= VORLO_CASELESS;
  if (c.unicode) options |= VORLO_UTF | VORLO_UCP;
  int error = 0;
  size_t offset = 0;
  e.code = vorlo_compile_8(reinterpret_cast<vorlo_sptr_8>(c.pattern.data()), c.pattern.size(),
                           options, &error, &offset, nullptr);
  if (!e.code) {
    write_line(fd, "error compile: " + error_text(error) + " at offset " + std::to_string(offset));
    return;
  }
  if (jit && vorlo_jit_compile_8(e.code, VORLO_JIT_COMPLETE) != 0) {
    write_line(fd, "na the JIT does not compile this pattern yet");
    return;
  }
  e.data = vorlo_match_data_create_from_pattern_8(e.code, nullptr);
  if (!e.data) {
    write_line(fd, "error cannot create match data");
    return;
  }
  if (!limits.engine_limits) {
    e.context = vorlo_match_context_create_8(nullptr);
    if (!e.context) {
      write_line(fd, "error cannot create a match context");
      return;
    }
    vorlo_set_match_limit_8(e.context, UINT32_MAX);
    vorlo_set_depth_limit_8(e.context, UINT32_MAX);
  }
  if (c.unicode) {
    // The library checks the subject before it matches, so one anchored call
    // is enough; only a UTF-8 error (-3 to -23) matters here.
    int rc = vorlo_match_8(e.code, reinterpret_cast<vorlo_sptr_8>(haystack.data()), haystack.size(),
                           0, VORLO_ANCHORED, e.data, e.context);
    if (rc <= -3 && rc >= -23) {
      write_line(fd, "error haystack: " + error_text(rc));
      return;
    }
    e.check_option = VORLO_NO_UTF_CHECK;
  }
  time_runs(e, c, haystack, limits, fd);
}

}  // namespace

void run_vorlo(const bench_case& c, std::string_view haystack, const run_limits& limits, int fd) {
  run_vorlo_engine(c, haystack, limits, fd, false);
}

void run_vorlo_jit(const bench_case& c, std::string_view haystack, const run_limits& limits,
                   int fd) {
  run_vorlo_engine(c, haystack, limits, fd, true);
}

}  // namespace bench
