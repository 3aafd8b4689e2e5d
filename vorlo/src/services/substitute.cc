// vorlo_substitute_* over the library's matcher; the work is in substitute.h.
//
// The matching needs a block with room for every group of the pattern, or a
// group beyond the caller's block could not be inserted. A caller's block
// that is too small (or none) is replaced by one of the call's own for the
// work; what fits of the last match is then copied into the caller's block,
// as a match into it would have left it. With VORLO_SUBSTITUTE_MATCHED the
// caller's block holds the match and is used as it is.
#include "services/substitute.h"

#include "core/call_common.h"

namespace {

// False when the copy of the subject that `from` holds cannot be made for
// `to`. A copy that `to` held of an earlier subject is given back.
template <typename CU>
bool copy_last_match(vorlo::match_data<CU>* to, const vorlo::match_data<CU>* from) {
  const uint32_t pairs = to->match_data_oveccount < from->match_data_oveccount
                             ? to->match_data_oveccount
                             : from->match_data_oveccount;
  for (uint32_t i = 0; i < 2 * pairs; i++) to->match_data_ovector[i] = from->match_data_ovector[i];
  to->code = from->code;
  bool copied = true;
  if (from->match_data_flags & vorlo::match_data_flag_own_subject) {
    // from's copy goes with from: to gets one of its own.
    copied = vorlo::match::copy_subject<CU>(static_cast<typename vorlo::api<CU>::match_data*>(to),
                                            from->match_data_subject, from->subject_length);
  } else {
    if (to->match_data_flags & vorlo::match_data_flag_own_subject) {
      vorlo::release(to->memctl, const_cast<CU*>(to->match_data_subject));
      to->match_data_flags &= static_cast<uint8_t>(~vorlo::match_data_flag_own_subject);
    }
    to->match_data_subject = from->match_data_subject;
  }
  to->match_data_mark = from->match_data_mark;
  to->match_data_leftchar = from->match_data_leftchar;
  to->match_data_rightchar = from->match_data_rightchar;
  to->startchar = from->startchar;
  to->subject_length = from->subject_length;
  to->matched_by = from->matched_by;
  // A result above the pairs offered means "the vector was too small".
  to->rc = from->rc > 0 && static_cast<uint32_t>(from->rc) > pairs ? 0 : from->rc;
  return copied;
}

template <typename CU, typename Code, typename MatchData, typename Context, typename Api>
int substitute_entry(const Code* code, const CU* subject, size_t length, size_t start_offset,
                     uint32_t options, MatchData* match_data, Context* context,
                     const CU* replacement, size_t replacement_length, CU* output,
                     size_t* output_length, Api api) {
  MatchData* own = nullptr;
  const bool matched = (options & VORLO_SUBSTITUTE_MATCHED) != 0;
  if (code != nullptr && !matched &&
      (match_data == nullptr ||
       match_data->match_data_oveccount < uint32_t{code->highest_group_number} + 1)) {
    own = api.create(code);
    if (own == nullptr) {
      // Failures before the work starts report no offset, as later ones do.
      if (output_length != nullptr) *output_length = VORLO_UNSET;
      return VORLO_ERROR_NOMEMORY;
    }
  } else if (code != nullptr && match_data == nullptr) {
    if (output_length != nullptr) *output_length = VORLO_UNSET;
    return VORLO_ERROR_NULL_ARGUMENT;
  }
  // The caller's vector goes into the call's block first, so that pairs no
  // match sets come back as they were.
  if (own != nullptr && match_data != nullptr) {
    const uint32_t pairs = match_data->match_data_oveccount;
    for (uint32_t i = 0; i < 2 * pairs; i++)
      own->match_data_ovector[i] = match_data->match_data_ovector[i];
  }
  MatchData* work = own != nullptr ? own : match_data;
  int rc = vorlo::substitution::substitute<CU>(api.match, code, subject, length, start_offset,
                                               options, work, context, replacement,
                                               replacement_length, output, output_length);
  if (own != nullptr && match_data != nullptr && !copy_last_match<CU>(match_data, own))
    rc = VORLO_ERROR_NOMEMORY;
  api.free(own);
  return rc;
}

}  // namespace

#define VORLO_SUBSTITUTE_WRAPPERS(W, CU)                                                          \
  extern "C" int vorlo_substitute_##W(                                                            \
      const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, size_t start_offset,     \
      uint32_t options, vorlo_match_data_##W* match_data, vorlo_match_context_##W* context,       \
      vorlo_sptr_##W replacement, size_t replacement_length, CU* output, size_t* output_length) { \
    struct {                                                                                      \
      static int match(const vorlo_code_##W* c, const CU* s, size_t n, size_t at, uint32_t o,     \
                       vorlo::match_data<CU>* md, vorlo_match_context_##W* mc) {                  \
        return vorlo_match_##W(c, s, n, at, o, static_cast<vorlo_match_data_##W*>(md), mc);       \
      }                                                                                           \
      static vorlo_match_data_##W* create(const vorlo_code_##W* c) {                              \
        return vorlo_match_data_create_from_pattern_##W(c, nullptr);                              \
      }                                                                                           \
      static void free(vorlo_match_data_##W* md) { vorlo_match_data_free_##W(md); }               \
    } api;                                                                                        \
    return substitute_entry<CU>(code, subject, length, start_offset, options, match_data,         \
                                context, replacement, replacement_length, output, output_length,  \
                                api);                                                             \
  }

// W picks the public types and functions and CU the template's unit, so the two must name the same
// width.
VORLO_SUBSTITUTE_WRAPPERS(8, uint8_t)
VORLO_SUBSTITUTE_WRAPPERS(16, uint16_t)
VORLO_SUBSTITUTE_WRAPPERS(32, uint32_t)
