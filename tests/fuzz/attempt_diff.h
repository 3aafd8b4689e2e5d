// The backtracking matcher's attempt and the capture VM's
// (automaton/capture_vm.h) at every start of one subject, compared: match or
// not, the end, every group, and the inspected range. Shared by the unit
// test (tests/unit/capture_vm.cc) and the fuzz target fuzz_search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "automaton/capture_vm.h"
#include "automaton/pike_search.h"
#include "core/character_tables.h"
#include "core/memory.h"
#include "format/compiled_code.h"
#include "match/interpreter.h"
#include "unicode/ucd.h"

namespace attempt_diff {

struct answer {
  int rc = 0;  // 1: match, 0: none, other: stopped or out of memory
  size_t end = 0, lo = 0, hi = 0;
  std::vector<size_t> caps;
};

inline std::string describe(const answer& a) {
  if (a.rc != 1) return "rc " + std::to_string(a.rc);
  std::string s = "end " + std::to_string(a.end) + " lo " + std::to_string(a.lo) + " hi " +
                  std::to_string(a.hi) + " groups";
  for (size_t i = 2; i < a.caps.size(); i++)
    s += ' ' + (a.caps[i] == VORLO_UNSET ? std::string("-") : std::to_string(a.caps[i]));
  return s;
}

struct outcome {
  bool eligible = false;         // the automaton takes the pattern
  std::string first_difference;  // empty: every start agrees
  int attempts = 0;              // starts where the matcher finished
};

// The pattern h over subject[0, length) (subject never null) with the call's
// options mopts, at every character start from the first; the VM's memory
// is limited to vm_bytes. Starts where the matcher stops at its limits are
// left out, and so is a subject a UTF pattern could not be matched on.
template <typename CU>
outcome compare(const vorlo::format::compiled_header* h, const CU* subject, size_t length,
                uint32_t mopts, size_t vm_bytes = SIZE_MAX, uint32_t match_limit = 1000000) {
  outcome out;
  const uint32_t copts = h->compiled_options;
  const bool utf = (copts & VORLO_UTF) != 0;
  const CU* code = vorlo::format::code_start<CU>(h);
  bool words = false;
  size_t fault = 0;
  out.eligible = !(copts & VORLO_MATCH_INVALID_UTF) &&
                 (!utf || vorlo::ucd::validate_utf(subject, length, &fault) == 0) &&
                 vorlo::automaton::search_eligible(code, utf, words);
  if (!out.eligible) return out;
  const uint32_t ncaps = static_cast<uint32_t>(h->highest_group_number) + 1;
  std::vector<size_t> caps(2 * ncaps), vm_caps(2 * ncaps);

  vorlo::match::interpreter<CU> in;
  in.code_header = h;
  in.code = code;
  vorlo::match::subject_chars<CU>& sc = in.sc;
  sc.start = subject;
  sc.end = subject + length;
  sc.tables = h->tables != nullptr ? h->tables : vorlo::c_locale_tables.data();
  sc.newline = h->newline_convention;
  sc.bsr = h->bsr_convention;
  sc.utf = utf;
  sc.ucp = (copts & VORLO_UCP) != 0;
  in.start_offset_ptr = subject;
  in.options = mopts | (copts & VORLO_ENDANCHORED);
  in.ncaps = ncaps;
  in.caps = caps.data();
  in.match_limit = match_limit;
  in.depth_limit = 100000;
  in.st.mem = vorlo::default_memory_control;
  in.st.byte_limit = size_t{64} << 20;

  vorlo::automaton::capture_vm<CU> vm;
  vm.rd.sc = sc;
  vm.code = code;
  vm.start_offset_ptr = subject;
  vm.options = in.options;
  vm.ncaps = ncaps;
  vm.mem.mem = &vorlo::default_memory_control;
  vm.mem.limit = vm_bytes;
  if (vm.prepare([&](const CU* z) { return in.group_reset_by(z); }) != 0) {
    out.first_difference = "no memory to prepare";
    return out;
  }
  for (const CU* at = subject; at <= subject + length; at++) {
    if (utf && at < subject + length) {
      if (sizeof(CU) == 1 && (*at & 0xC0) == 0x80) continue;
      if (sizeof(CU) == 2 && *at >= 0xDC00 && *at <= 0xDFFF) continue;
    }
    in.match_count = 0;
    answer a, b;
    a.rc = in.attempt(at);
    if (a.rc != vorlo::match::ar_match && a.rc != vorlo::match::ar_nomatch) continue;
    out.attempts++;
    if (a.rc == vorlo::match::ar_match) {
      a.end = static_cast<size_t>(in.match_end - subject);
      a.lo = static_cast<size_t>(in.lo - subject);
      a.hi = static_cast<size_t>(in.hi - subject);
      a.caps = caps;
    }
    typename vorlo::automaton::capture_vm<CU>::result r;
    b.rc = vm.attempt(at, vm_caps.data(), r);
    if (b.rc == 1) {
      b.end = static_cast<size_t>(r.end - subject);
      b.lo = static_cast<size_t>(r.lo - subject);
      b.hi = static_cast<size_t>(r.hi - subject);
      b.caps = vm_caps;
    }
    if (describe(a) != describe(b)) {
      out.first_difference = "start " + std::to_string(at - subject) + ": matcher " +
                             describe(a) + ", vm " + describe(b);
      break;
    }
  }
  vorlo::release(in.st.mem, in.st.base);  // the frames a match data would keep
  return out;
}

}  // namespace attempt_diff
