// One iteration of the loop: fill the ovector with a marker, optionally time
// the match, run the match that is shown, check what the library returned,
// print, and advance for global matching.
//
// Global matching after an empty match retries at the same place with the
// anchored and notempty_atstart options; when that finds nothing the loop
// steps on by one character (two for a CRLF newline) as if that character had
// matched, without printing.
//
// Every offset the library hands back is checked against the subject before
// it is used to print, so a faulty result prints an error line instead of
// reading outside the subject.
#include "subject/match_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/char_print.h"
#include "subject/callout.h"
#include "subject/error_text.h"
#include "subject/match_limits.h"
#include "subject/substrings.h"

void ensure_dfa_work_area() {
  if (dfa_work_area == nullptr) {
    dfa_work_area = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * dfa_work_area_words));
    if (dfa_work_area == nullptr) {
      std::fprintf(stderr, "vorlotest: malloc(%zu) failed\n",
                   sizeof(int32_t) * dfa_work_area_words);
      std::exit(1);
    }
  }
}

namespace {

constexpr size_t marker = 0xDEADBEEF;
constexpr uint32_t retry_options = VORLO_ANCHORED | VORLO_NOTEMPTY_ATSTART;
static_assert(retry_options == 0x80000008u);

constexpr int error_partial = -2;
constexpr int error_bad_utf_offset = -36;
constexpr int error_utf_first = -28;
constexpr int error_utf_last = -3;

void jit_note() {
  if ((pattern_controls.control & ctl_jitverify) && jit_used_flag)
    std::fputs(" (JIT)", output_file);
}

void repeat_char(char c, int count) {
  for (int i = 0; i < count; i++) std::fputc(c, output_file);
}

// UTF-8 continuation bytes and low surrogates; 32-bit units never continue.
template <typename CU>
bool is_continuation_unit(CU c) {
  if constexpr (sizeof(CU) == 1) return (c & 0xC0) == 0x80;
  if constexpr (sizeof(CU) == 2) return (c & 0xFC00) == 0xDC00;
  return false;
}

template <int W>
class match_loop {
  using L = lib<W>;
  using CU = typename L::code_unit;

 public:
  explicit match_loop(const match_arguments<W>& a)
      : subject_(a.subject),
        subject_length_(a.subject_length),
        length_(a.length),
        context_(a.context) {}

  int run();

 private:
  int call_matcher(uint32_t options);
  int dfa_call(uint32_t options);
  bool time_matches(uint32_t options);
  void print_match(int pairs_shown);
  void print_pair0(size_t s, size_t e);
  bool advance(bool stepped);
  int no_match_or_error(int rc, bool* carry_on);

  // The subject for printing: an empty string stands in for a null one.
  const CU* text() const { return subject_ != nullptr ? subject_ : empty_; }
  size_t text_length() const { return subject_ != nullptr ? subject_length_ : 0; }
  int print(size_t from, size_t to, FILE* f) {
    return print_chars(text() + from, static_cast<ptrdiff_t>(to - from), utf_mode, f);
  }
  void print_mark(const CU* mark) { print_chars(mark - 1, -1, utf_mode, output_file); }
  // The units the library was given: a zero-terminated subject ends at its
  // first zero unit, which an escape can put before the decoded end, and a
  // copy of it holds no more than that.
  size_t matched_length() const {
    if (length_ != VORLO_ZERO_TERMINATED) return length_;
    size_t n = 0;
    while (n < subject_length_ && subject_[n] != 0) n++;
    return n;
  }

  typename L::code* code_ = objects<W>.compiled_code;
  typename L::match_data* match_data_ = objects<W>.match_data;
  size_t* ovector_ = L::get_ovector_pointer(match_data_);
  uint32_t pairs_ = L::get_ovector_count(match_data_);
  const CU* subject_;
  size_t subject_length_;
  size_t length_;
  typename L::match_context* context_;
  const CU empty_[1] = {0};
  uint32_t extra_options_ = 0;
  int iteration_ = 0;
  size_t previous_start_ = VORLO_UNSET;
  size_t previous_end_ = VORLO_UNSET;
  size_t previous_offset_ = VORLO_UNSET;
};

template <int W>
int match_loop<W>::dfa_call(uint32_t options) {
  ensure_dfa_work_area();
  return matchers<W>.dfa_match(code_, subject_, length_, subject_controls.start_offset, options,
                               match_data_, context_, reinterpret_cast<int*>(dfa_work_area),
                               dfa_work_area_words);
}

// The timing loop; false when the line must end.
template <int W>
bool match_loop<W>::time_matches(uint32_t options) {
  const uint32_t control = subject_controls.control;
  const int n = match_repeat_count;
  if ((control & ctl_dfa) && (subject_controls.options & VORLO_DFA_RESTART)) {
    std::fputs("Timing DFA restarts is not supported\n", output_file);
    return false;
  }
  // The timed calls never run a callout, on every iteration alike: the
  // handler an earlier iteration installed would print its display once per
  // timed call.
  L::set_callout(objects<W>.match_context, nullptr, nullptr);
  const size_t start = subject_controls.start_offset;
  clock_t begin = std::clock();
  for (int i = 0; i < n; i++) {
    if (control & ctl_dfa)
      dfa_call(options);
    else if (pattern_controls.control & ctl_jitfast)
      matchers<W>.jit_match(code_, subject_, length_, start, options, match_data_, context_);
    else
      matchers<W>.match(code_, subject_, length_, start, options, match_data_, context_);
  }
  clock_t elapsed = std::clock() - begin;
  match_ticks_total += elapsed;
  std::fprintf(output_file, "Match time %.4f milliseconds\n",
               static_cast<double>(elapsed) * 1000.0 / n / 1000000.0);
  return true;
}

template <int W>
int match_loop<W>::call_matcher(uint32_t options) {
  const uint32_t control = subject_controls.control;
  if (control & ctl_find_limits) {
    const bool no_jit = code_->jit_code == nullptr || (subject_controls.options & VORLO_NO_JIT);
    // The searches run with the retry options too: without them the retry
    // after an empty match would find that match again and look like a
    // repeat of it.
    int rc = 0;
    if (no_jit) rc = search_match_limits<W>(subject_, length_, options, -63, "heap");
    rc = search_match_limits<W>(subject_, length_, options, -47, "match");
    if (no_jit || (control & ctl_dfa))
      rc = search_match_limits<W>(subject_, length_, options, -53, "depth");
    return rc;
  }
  auto* working = objects<W>.match_context;
  if (control & ctl_callout_none) {
    L::set_callout(working, nullptr, nullptr);
  } else {
    L::set_callout(working, callout_handler<W>, &subject_controls.callout_data);
    at_first_callout = true;
    previous_callout_mark = nullptr;
    callouts_counted = 0;
  }
  const size_t start = subject_controls.start_offset;
  if (control & ctl_dfa) {
    ensure_dfa_work_area();
    if (dfa_match_count == 0) dfa_work_area[0] = -1;
    dfa_match_count++;
    return dfa_call(options);
  }
  if (pattern_controls.control & ctl_jitfast)
    return matchers<W>.jit_match(code_, subject_, length_, start, options, match_data_, context_);
  return matchers<W>.match(code_, subject_, length_, start, options, match_data_, context_);
}

template <int W>
void match_loop<W>::print_pair0(size_t s, size_t e) {
  const uint32_t control = subject_controls.control;
  auto* md = match_data_;
  if ((control & ctl_allusedtext) &&
      (md->match_data_leftchar < s || md->match_data_rightchar > e)) {
    const size_t left = std::min(md->match_data_leftchar, s);
    const size_t right = std::min(std::max(md->match_data_rightchar, e), text_length());
    int c1 = print(left, s, output_file);
    int c2 = print(s, e, output_file);
    int c3 = print(e, right, output_file);
    jit_note();
    std::fputs("\n    ", output_file);
    repeat_char('<', c1);
    repeat_char(' ', c2);
    repeat_char('>', c3);
    std::fputc('\n', output_file);
  } else if (control & ctl_startchar) {
    const size_t start_char = std::min(L::get_startchar(md), s);
    int c1 = print(start_char, s, output_file);
    print(s, e, output_file);
    jit_note();
    if (s != start_char) {
      std::fputs("\n    ", output_file);
      repeat_char('^', c1);
    }
    std::fputc('\n', output_file);
  } else {
    print(s, e, output_file);
    jit_note();
    std::fputc('\n', output_file);
  }
}

template <int W>
void match_loop<W>::print_match(int pairs_shown) {
  const uint32_t control = subject_controls.control;
  const bool dfa = (control & ctl_dfa) != 0;
  for (int i = 0; i < pairs_shown; i++) {
    size_t s = ovector_[2 * i];
    size_t e = ovector_[2 * i + 1];
    if (e < s) {
      std::fputs("Start of matched string is beyond its end - displaying from end to start.\n",
                 output_file);
      std::swap(s, e);
    }
    std::fprintf(output_file, "%2d: ", i);
    if (s == VORLO_UNSET && e == VORLO_UNSET) {
      std::fputs("<unset>\n", output_file);
    } else if (e > text_length()) {
      if ((static_cast<uint32_t>(i) <= capture_count && !dfa) || s != marker || e != marker)
        std::fprintf(output_file, "ERROR: bad value(s) for offset(s): 0x%lx 0x%lx\n",
                     static_cast<unsigned long>(s), static_cast<unsigned long>(e));
      else
        std::fputs("<unchanged>\n", output_file);
    } else if (i > 0) {
      print(s, e, output_file);
      std::fputc('\n', output_file);
      if (control & ctl_allaftertext) {
        std::fprintf(output_file, "%2d+ ", i);
        print(e, text_length(), output_file);
        std::fputc('\n', output_file);
      }
    } else {
      print_pair0(s, e);
      if (control & (ctl_aftertext | ctl_allaftertext)) {
        std::fprintf(output_file, "%2d+ ", 0);
        print(e, text_length(), output_file);
        std::fputc('\n', output_file);
      }
    }
  }
  const CU* mark = match_data_->match_data_mark;
  if ((control & ctl_mark) && mark != nullptr) {
    std::fputs("MK: ", output_file);
    print_mark(mark);
    std::fputc('\n', output_file);
  }
}

// Moves on after a match (or after stepping over one character when the
// retry after an empty match failed); false when the loop is over.
template <int W>
bool match_loop<W>::advance(bool stepped) {
  auto& controls = subject_controls;
  const bool global = (controls.control & ctl_global) != 0;
  const size_t s = ovector_[0];
  const size_t e = ovector_[1];
  size_t p;
  if (s == e) {
    if (e == subject_length_) return false;
    if (controls.start_offset >= e) extra_options_ = retry_options;
    p = e;
  } else if (global && !stepped) {
    const size_t start_char = L::get_startchar(match_data_);
    if (start_char < e) {
      p = e;
    } else {
      if (start_char >= subject_length_) return false;
      p = start_char + 1;
      if (utf_mode) {
        while (p < subject_length_ && is_continuation_unit(subject_[p])) p++;
      }
    }
    extra_options_ = 0;
  } else {
    p = e;
    extra_options_ = 0;
  }
  // A step never leaves the subject, whatever offsets the library returned.
  if (p > subject_length_) return false;
  if (global) {
    previous_start_ = s;
    previous_end_ = e;
    previous_offset_ = controls.start_offset;
    controls.start_offset = static_cast<uint32_t>(p);
  } else {
    if (subject_ != nullptr) subject_ += p;
    subject_length_ -= p;
    if (length_ != VORLO_ZERO_TERMINATED) length_ -= p;
    // Offsets of the moved subject cannot be compared with earlier ones; but
    // when it did not move (a match that ends before its start, from \K in
    // a lookahead), the next call repeats this one unless the repeat check
    // stops it.
    previous_start_ = p == 0 ? s : VORLO_UNSET;
    previous_end_ = p == 0 ? e : VORLO_UNSET;
    previous_offset_ = p == 0 ? controls.start_offset : VORLO_UNSET;
  }
  return true;
}

// A negative result. *carry_on is set when the loop goes on (the failed retry
// after an empty match); otherwise the result is that of the line.
template <int W>
int match_loop<W>::no_match_or_error(int rc, bool* carry_on) {
  *carry_on = false;
  const uint32_t control = subject_controls.control;
  const CU* mark = match_data_->match_data_mark;
  const bool show_mark = (control & ctl_mark) && mark != nullptr;

  if (rc == error_partial) {
    const size_t start = std::min(ovector_[0], text_length());
    const size_t left =
        (control & ctl_allusedtext) ? std::min(match_data_->match_data_leftchar, start) : start;
    int columns = 15;
    std::fputs("Partial match", output_file);
    if (show_mark) {
      std::fputs(", mark=", output_file);
      columns += 7 + print_chars(mark - 1, -1, utf_mode, output_file);
    }
    std::fputs(": ", output_file);
    int c1 = print(left, start, output_file);
    print(start, text_length(), output_file);
    jit_note();
    std::fputc('\n', output_file);
    if (c1 > 0) {
      repeat_char(' ', columns);
      repeat_char('<', c1);
      std::fputc('\n', output_file);
    }
    if (ovector_[1] != subject_length_)
      std::fprintf(output_file, "** ovector[1] is not equal to the subject length: %ld != %ld\n",
                   static_cast<long>(ovector_[1]), static_cast<long>(subject_length_));
    if (!extract_substrings<W>(utf_mode, 1)) return 2;
    if (subject_controls.control2 & ctl2_allvector) print_ovector(ovector_, pairs_);
    return 0;
  }

  if (extra_options_ != 0) {
    // Under altglobal the start offset counts from each new start, so the
    // failed retry can stand at the end of what is left: there is no
    // character to step over, and the loop is over.
    const size_t o = subject_controls.start_offset;
    if (o >= subject_length_) return 0;
    size_t p = o + 1;
    const uint16_t newline = code_->newline_convention;
    if ((newline == VORLO_NEWLINE_CRLF || newline == VORLO_NEWLINE_ANY ||
         newline == VORLO_NEWLINE_ANYCRLF) &&
        subject_ != nullptr && o + 1 < subject_length_ && subject_[o] == '\r' &&
        subject_[o + 1] == '\n') {
      p = o + 2;
    } else if (utf_mode && subject_ != nullptr) {
      while (p < subject_length_ && is_continuation_unit(subject_[p])) p++;
    }
    ovector_[0] = o;
    ovector_[1] = p;
    *carry_on = true;
    return 0;
  }

  if (rc == error_bad_utf_offset) {
    std::fprintf(output_file, "Error %d (bad UTF-%d offset)\n", rc, code_unit_width);
    return 0;
  }
  if (rc == VORLO_ERROR_NOMATCH) {
    if (iteration_ > 0) return 0;
    std::fputs("No match", output_file);
    if (show_mark) {
      std::fputs(", mark = ", output_file);
      print_mark(mark);
    }
    jit_note();
    std::fputc('\n', output_file);
    if (subject_controls.control2 & ctl2_allvector) print_ovector(ovector_, pairs_);
    return 0;
  }
  std::fprintf(output_file, "Failed: error %d: ", rc);
  if (!print_subject_error(rc, "", "")) return 2;
  if (rc >= error_utf_first && rc <= error_utf_last)
    std::fprintf(output_file, " at offset %zu", L::get_startchar(match_data_));
  std::fputc('\n', output_file);
  return 0;
}

template <int W>
int match_loop<W>::run() {
  auto& controls = subject_controls;
  for (;;) {
    std::fill(ovector_, ovector_ + 2 * static_cast<size_t>(pairs_), marker);
    jit_used_flag = (pattern_controls.control & ctl_jitfast) != 0;
    const uint32_t options = controls.options | extra_options_;
    if (match_repeat_count > 0 && !time_matches(options)) return 0;

    int rc = call_matcher(options);
    const uint32_t control = controls.control;
    bool stepped = false;

    if (rc == 0) {
      if (control & (ctl_dfa | ctl_find_limits))
        std::fputs("Matched, but offsets vector is too small to show all matches\n", output_file);
      else
        std::fputs("Matched, but too many substrings\n", output_file);
      rc = static_cast<int>(std::min(controls.ovector_count, pairs_));
    }

    if (rc < 0) {
      int result = no_match_or_error(rc, &stepped);
      if (!stepped) return result;
    } else {
      if (static_cast<uint32_t>(rc) > pairs_) {
        std::fprintf(output_file,
                     "** VORLO error: returned count %d is too big for ovector count %d\n", rc,
                     static_cast<int>(pairs_));
        if (control & (ctl_global | ctl_altglobal)) {
          std::fputs("** Global loop abandoned\n", output_file);
          controls.control &= ~(ctl_global | ctl_altglobal);
        }
        rc = static_cast<int>(pairs_);
      }

      if ((controls.options & VORLO_COPY_MATCHED_SUBJECT) &&
          !(pattern_controls.control & ctl_jitfast)) {
        const auto* md = match_data_;
        if (!(md->match_data_flags & 1))
          std::fputs("** VORLO error: flag not set after copy_matched_subject\n", output_file);
        if (md->match_data_subject == subject_)
          std::fputs("** VORLO error: copy_matched_subject has not copied\n", output_file);
        if (md->match_data_subject != nullptr && subject_ != nullptr &&
            std::memcmp(md->match_data_subject, subject_, matched_length() * sizeof(CU)) != 0)
          std::fputs("** VORLO error: copy_matched_subject mismatch\n", output_file);
      }

      if (iteration_ > 0 && ovector_[0] == previous_start_ && ovector_[1] == previous_end_) {
        if (previous_start_ != previous_end_ || controls.start_offset == previous_offset_) {
          std::fputs(
              "** VORLO error: global repeat returned the same string as previous\n"
              "** Global loop abandoned\n",
              output_file);
          controls.control &= ~(ctl_global | ctl_altglobal);
        } else {
          previous_offset_ = controls.start_offset;
          extra_options_ = retry_options;
          iteration_++;
          continue;
        }
      }

      int shown = rc;
      if ((controls.control & ctl_allcaptures) && !(controls.control & ctl_dfa))
        shown = static_cast<int>(std::min(capture_count + 1, pairs_));
      if (controls.control2 & ctl2_allvector) shown = static_cast<int>(pairs_);
      print_match(shown);
      if (!extract_substrings<W>(utf_mode, shown)) return 2;
    }

    if (!(controls.control & (ctl_global | ctl_altglobal))) return 0;
    if (!advance(stepped)) return 0;
    iteration_++;
  }
}

}  // namespace

template <int W>
int run_match_loop(const match_arguments<W>& arguments) {
  match_loop<W> loop(arguments);
  return loop.run();
}

template int run_match_loop<8>(const match_arguments<8>&);
template int run_match_loop<16>(const match_arguments<16>&);
template int run_match_loop<32>(const match_arguments<32>&);

void print_ovector(const size_t* ovector, uint32_t pairs) {
  for (uint32_t i = 0; i < pairs; i++) {
    const size_t s = ovector[2 * i];
    const size_t e = ovector[2 * i + 1];
    std::fprintf(output_file, "%2d: ", static_cast<int>(i));
    if (s == VORLO_UNSET && e == VORLO_UNSET)
      std::fputs("<unset>\n", output_file);
    else if (s == marker && e == marker)
      std::fputs("<unchanged>\n", output_file);
    else
      std::fprintf(output_file, "%ld %ld\n", static_cast<long>(s), static_cast<long>(e));
  }
}
