// The callout display. The pointer line lines up with the subject line
// above it: "--->" takes four columns, and every pointer line starts with a
// four-column prefix, so the pattern item starts in column 9 + the width of
// the whole subject on every pointer line.
#include "subject/callout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/char_print.h"
#include "report/info.h"
#include "report/pattern_text.h"

// While true, the next callout shows the subject line; callout_handler clears it after each
// display.
bool at_first_callout = false;
// Marks are compared by address, not by text.
const void* previous_callout_mark = nullptr;
// Counts callouts of every number, except those that return early with non-zero callout data.
uint32_t callouts_counted = 0;

namespace {

// A callout with this number shows its pattern offset instead of the number.
constexpr uint32_t automatic_callout_number = 255;
constexpr int callout_error_result = -37;

void spaces(int count) {
  for (int i = 0; i < count; i++) std::fputc(' ', output_file);
}

}  // namespace

// Prints the display first, then picks the result: non-zero callout data, else the error setting,
// else the fail setting, else 0 to carry on.
template <int W>
int callout_handler(typename lib<W>::callout_block* cb, void* data) {
  using CU = typename lib<W>::code_unit;
  const bool capture = (subject_controls.control & ctl_callout_capture) != 0;
  const bool no_where = (subject_controls.control2 & ctl2_callout_no_where) != 0;
  const bool extra = (subject_controls.control2 & ctl2_callout_extra) != 0;
  const bool string_callout = cb->cb_string != nullptr;
  const uint32_t flags = cb->cb_flags;
  const bool show_subject =
      at_first_callout || capture || string_callout || (extra && flags >= 1 && flags <= 3);
  FILE* out = output_file;

  if (extra) {
    if (flags == 1)
      std::fputs("New match attempt\n", out);
    else if (flags == 2)
      std::fputs("Backtrack\n", out);
    else if (flags == 3)
      std::fputs("Backtrack\nNo other matching paths\nNew match attempt\n", out);
  }

  if (string_callout) {
    // The unit just before the string is its opening delimiter, from which the closing one is
    // derived.
    const uint32_t open = cb->cb_string[-1];
    std::fprintf(out, "Callout (%zu): %c", cb->cb_string_offset, static_cast<int>(open));
    print_chars(cb->cb_string, static_cast<ptrdiff_t>(cb->cb_string_length), utf_mode, out);
    std::fprintf(out, "%c", static_cast<int>(callout_closing_delimiter(open)));
    // With capture on, the line stays open for the "last capture" text below.
    if (!capture) std::fputc('\n', out);
  } else if (capture) {
    std::fprintf(out, "Callout %d:", static_cast<int>(cb->cb_number));
  }

  const CU* subject = cb->cb_subject;
  const size_t length = cb->cb_subject_length;
  if (capture) {
    std::fprintf(out, " last capture = %d\n", static_cast<int>(cb->cb_last_group));
    // Group 0 is skipped and the limit is exclusive: a limit of 3 lists groups 1 and 2.
    for (uint32_t g = 1; g < cb->cb_group_limit; g++) {
      std::fprintf(out, "%2d: ", static_cast<int>(g));
      const size_t s = cb->cb_offsets[2 * g];
      const size_t e = cb->cb_offsets[2 * g + 1];
      if (s == VORLO_UNSET)
        std::fputs("<unset>", out);
      else if (s <= e && e <= length)
        print_chars(subject + s, static_cast<ptrdiff_t>(e - s), utf_mode, out);
      std::fputc('\n', out);
    }
  }

  if (!no_where) {
    // Both values end up with start <= position <= length, so no length below is negative. A
    // position before the match start, say 3 against 5, becomes 5 and gives a single caret.
    const size_t start = std::min(cb->cb_match_start, length);
    const size_t position = std::min(std::max(cb->cb_position, start), length);
    // The widths are needed for the carets even when the subject is not shown, so print_chars
    // still runs, with a null stream.
    FILE* shown = show_subject ? out : nullptr;
    if (show_subject) std::fputs("--->", out);
    const int pre = print_chars(subject, static_cast<ptrdiff_t>(start), utf_mode, shown);
    const int middle =
        print_chars(subject + start, static_cast<ptrdiff_t>(position - start), utf_mode, shown);
    if (show_subject) {
      print_chars(subject + position, static_cast<ptrdiff_t>(length - position), utf_mode, out);
      std::fputc('\n', out);
    }
    const int total = print_chars(subject, static_cast<ptrdiff_t>(length), utf_mode, nullptr);

    if (cb->cb_number == automatic_callout_number) {
      // Offsets up to 99 fill exactly four columns, as in "+99 ". From 100 on the text is wider,
      // so the pointers move to a new line with a blank prefix.
      std::fprintf(out, "%+3d ", static_cast<int>(cb->cb_pattern_offset));
      if (cb->cb_pattern_offset > 99) std::fputs("\n    ", out);
    } else if (capture || string_callout) {
      spaces(4);
    } else {
      std::fprintf(out, "%3d ", static_cast<int>(cb->cb_number));
    }
    spaces(pre);
    std::fputc('^', out);
    if (middle != 0) {
      spaces(middle - 1);
      std::fputc('^', out);
    }
    // With total 6, pre 2 and middle 3, ten columns are already used and five more make 15, which
    // is 9 + 6. With middle 0, seven are used and eight are added, again 15.
    spaces(4 + total - pre - middle);
    if (cb->cb_item_length != 0) {
      const pattern_text_span item = pattern_text_of(cb->cb_pattern_offset, cb->cb_item_length);
      std::fwrite(item.text, 1, item.length, out);
    } else {
      std::fputs("End of pattern", out);
    }
    std::fputc('\n', out);
  }

  at_first_callout = false;

  if (static_cast<const void*>(cb->cb_mark) != previous_callout_mark) {
    if (cb->cb_mark == nullptr) {
      std::fputs("Latest Mark: <unset>\n", out);
    } else {
      std::fputs("Latest Mark: ", out);
      // The length -1 goes with a pointer to the unit before the mark, not to its first character.
      print_chars(cb->cb_mark - 1, -1, utf_mode, out);
      std::fputc('\n', out);
    }
    previous_callout_mark = cb->cb_mark;
  }

  if (data != nullptr) {
    const int32_t value = *static_cast<const int32_t*>(data);
    if (value != 0) {
      std::fprintf(out, "Callout data = %d\n", static_cast<int>(value));
      return value;
    }
  }

  // Counting comes after the data check, and the two settings below rely on this callout being
  // included.
  callouts_counted++;
  const uint32_t number = cb->cb_number;
  // With callout_error 5 and 3, callout 5 gives the error once three callouts of whatever number
  // have been counted. Before that, control falls through to callout_fail, which may name the same
  // number.
  if (number == subject_controls.callout_error[0] &&
      callouts_counted >= subject_controls.callout_error[1])
    return callout_error_result;
  if (number == subject_controls.callout_fail[0])
    return callouts_counted >= subject_controls.callout_fail[1] ? 1 : 0;
  return 0;
}

// The template body is in this .cc file, so each width that other files link to needs an
// instantiation here.
template int callout_handler<8>(lib<8>::callout_block*, void*);
template int callout_handler<16>(lib<16>::callout_block*, void*);
template int callout_handler<32>(lib<32>::callout_block*, void*);
