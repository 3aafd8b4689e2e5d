// The search halves the limit towards the last failing value while the match
// still succeeds and doubles it while no upper bound is known; once both
// bounds are known it bisects. A limit that reaches 2^31 without success
// means the pattern itself restricts the limit.
#include "subject/match_limits.h"

#include <cstdio>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "subject/match_loop.h"

namespace {

constexpr uint32_t no_limit = 0xFFFFFFFFu;

template <int W>
void set_limit(typename lib<W>::match_context* context, int error_number, uint32_t value) {
  using L = lib<W>;
  // Error -63 selects the heap limit and -47 the match limit; any other number falls to the depth
  // limit, for which call_matcher passes -53.
  if (error_number == -63)
    L::set_heap_limit(context, value);
  else if (error_number == -47)
    L::set_match_limit(context, value);
  else
    L::set_depth_limit(context, value);
}

}  // namespace

template <int W>
int search_match_limits(const typename lib<W>::code_unit* subject, size_t length, uint32_t options,
                        int error_number, const char* name) {
  using L = lib<W>;
  auto& objects = ::objects<W>;
  auto* context = objects.match_context;
  // call_matcher runs several searches in a row on this one context, and each leaves its last
  // tried value set. Opening all three first keeps an earlier search's limit from stopping this
  // one.
  L::set_match_limit(context, no_limit);
  L::set_depth_limit(context, no_limit);
  L::set_heap_limit(context, no_limit);

  uint32_t mid = 64, low = 0, high = no_limit;
  const size_t start = subject_controls.start_offset;
  for (;;) {
    set_limit<W>(context, error_number, mid);
    int rc;
    uint32_t threshold;
    if (subject_controls.control & ctl_dfa) {
      ensure_dfa_work_area();
      // Shares dfa_match_count with call_matcher, so whichever makes the first DFA call sets word
      // 0.
      if (dfa_match_count == 0) dfa_work_area[0] = -1;
      dfa_match_count++;
      rc = matchers<W>.dfa_match(objects.compiled_code, subject, length, start, options,
                                 objects.match_data, context, reinterpret_cast<int*>(dfa_work_area),
                                 dfa_work_area_words);
      threshold = 30;
    } else if (pattern_controls.control & ctl_jitfast) {
      rc = matchers<W>.jit_match(objects.compiled_code, subject, length, start, options,
                                 objects.match_data, context);
      threshold = 0;
    } else {
      rc = matchers<W>.match(objects.compiled_code, subject, length, start, options,
                             objects.match_data, context);
      threshold = 20;
    }

    if (rc == error_number) {
      // Doubling from 64 reaches this bit exactly; another doubling would wrap mid to 0.
      if (mid & 0x80000000u) {
        std::fprintf(output_file, "Can't find minimum %s limit: check pattern for restriction\n",
                     name);
        return rc;
      }
      // The known good value is run once more, so that the result returned and the match data come
      // from a run within the limit. For a minimum of 100, mid goes 64, 128, 96, 112, 104, 100,
      // 98, 99, then 100 again.
      if (high == mid + 1) {
        low = mid;
        mid = high;
      } else {
        low = mid;
        mid = high == no_limit ? mid * 2 : static_cast<uint32_t>((uint64_t{mid} + high) / 2);
      }
    } else {
      // A partial match (-2) still counts as staying within the limit; lower results end the
      // search with no minimum printed.
      if (rc < -2) return rc;
      // Heap only: success at 64, 32 and 16 reports 0 for the ordinary matcher, as 16 is below 20.
      // With a threshold of 0 the unsigned test never holds.
      if (error_number == -63 && mid < threshold) {
        std::fprintf(output_file, "Minimum %s limit = 0\n", name);
        return rc;
      }
      // low has failed or is still 0, so no smaller nonzero value is left to try.
      if (mid == low + 1) {
        std::fprintf(output_file, "Minimum %s limit = %d\n", name, static_cast<int>(mid));
        return rc;
      }
      high = mid;
      mid = (mid + low) / 2;
    }
  }
}

// The template body is visible only here, so each width match_loop.cc calls needs its
// instantiation.
template int search_match_limits<8>(const uint8_t*, size_t, uint32_t, int, const char*);
template int search_match_limits<16>(const uint16_t*, size_t, uint32_t, int, const char*);
template int search_match_limits<32>(const uint32_t*, size_t, uint32_t, int, const char*);
