// The match loop of an ordinary subject line: timed matches, the limit
// search, the callout, the normal, JIT or DFA matcher, global and altglobal
// iteration with the retries after an empty match, and the printing of
// every result. Covered by the match_* script tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "library/lib.h"

// The three matchers the loop and the limit search call. They are the
// library's; unit tests of the loop put scripted matchers here.
template <int W>
struct matcher_entry_points {
  std::remove_const_t<decltype(lib<W>::match)> match = lib<W>::match;
  std::remove_const_t<decltype(lib<W>::jit_match)> jit_match = lib<W>::jit_match;
  std::remove_const_t<decltype(lib<W>::dfa_match)> dfa_match = lib<W>::dfa_match;
};

template <int W>
inline matcher_entry_points<W> matchers{};

// What the set-up hands to the loop.
template <int W>
struct match_arguments {
  const typename lib<W>::code_unit* subject = nullptr;  // null with null_subject
  size_t subject_length = 0;                            // code units
  size_t length = 0;  // passed to the library: subject_length or VORLO_ZERO_TERMINATED
  typename lib<W>::match_context* context = nullptr;  // null with null_context
};

// Returns 0 to go on with the next line, 2 to abandon the run.
template <int W>
int run_match_loop(const match_arguments<W>& arguments);

// Allocates the run's DFA work area on first use; a failed allocation ends
// the run.
void ensure_dfa_work_area();

// Writes one line per offset pair: "<unset>", "<unchanged>" or the offsets.
void print_ovector(const size_t* ovector, uint32_t pairs);
