// Study: facts about a parsed pattern that let the matcher skip hopeless
// start positions, and that the information report shows.
//
//   first code unit  every match starts with this unit (maybe caseless)
//   line start       every match starts at the subject start or after a newline
//   anchored         every match starts at the start position
//   start bitmap     otherwise, the set of units below 256 a match can start
//                    with; in 16- and 32-bit code a unit above 255 is always
//                    a possible start (the map cannot say)
//   last code unit   a unit every match contains after its first
//   minimum length   no shorter subject can match
//
// Covered by tests/unit/compile_study.cc.
#ifndef VORLO_COMPILE_STUDY_H
#define VORLO_COMPILE_STUDY_H

#include "compile/parse.h"

namespace vorlo::compile {

struct study_result {
  bool first_set = false, first_caseless = false, line_start = false, anchored = false;
  uint32_t first_unit = 0;
  bool bitmap_set = false;
  uint8_t bitmap[32] = {};
  bool last_set = false, last_caseless = false;
  uint32_t last_unit = 0;
  uint32_t min_length = 0;
  bool match_empty = false;
};

struct study_input {
  const uint8_t* tables;
  bool utf, ucp;
  uint32_t options;  // overall options
};

template <class CU>
void study(const parsed<CU>& t, const study_input& in, study_result* out);

}  // namespace vorlo::compile

#endif
