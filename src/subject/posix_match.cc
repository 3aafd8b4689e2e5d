// POSIX match path; see posix_match.h.
#include "subject/posix_match.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "modifiers/names.h"
#include "output/char_print.h"

namespace {

// The match options a POSIX match cannot take, in the order they are
// named; notbol, noteol and notempty become execute flags instead.
struct option_name {
  uint32_t bit;
  const char* name;
};
constexpr option_name ignored_options[] = {
    {VORLO_ANCHORED, " anchored"},
    {VORLO_COPY_MATCHED_SUBJECT, " copy_matched_subject"},
    {VORLO_DFA_RESTART, " dfa_restart"},
    {VORLO_DFA_SHORTEST, " dfa_shortest"},
    {VORLO_ENDANCHORED, " endanchored"},
    {VORLO_NO_JIT, " no_jit"},
    {VORLO_NO_UTF_CHECK, " no_utf_check"},
    {VORLO_NOTEMPTY_ATSTART, " notempty_atstart"},
    {VORLO_PARTIAL_HARD, " partial_hard"},
    {VORLO_PARTIAL_SOFT, " partial_soft"},
};
constexpr uint32_t execute_options = VORLO_NOTBOL | VORLO_NOTEOL | VORLO_NOTEMPTY;
static_assert(execute_options == 7);

bool pair_set(const uint32_t pair[2]) {
  return pair[0] != controls_unset || pair[1] != controls_unset;
}

void list_ignored_settings() {
  const auto& sc = subject_controls;
  const char* lead = "** Ignored with POSIX interface:";
  bool written = false;
  auto item = [&](bool set, const char* name) {
    if (!set) return;
    std::fprintf(output_file, "%s %s", lead, name);
    lead = "";
    written = true;
  };
  item(pair_set(sc.callout_error), "callout_error");
  item(pair_set(sc.callout_fail), "callout_fail");
  item(sc.copy_numbers[0] >= 0 || sc.copy_names[0] != 0, "copy");
  item(sc.get_numbers[0] >= 0 || sc.get_names[0] != 0, "get");
  item(sc.jitstack != 0, "jitstack");
  item(sc.start_offset != 0, "offset");
  if ((sc.options & ~execute_options) != 0) {
    std::fputs(lead, output_file);
    for (const auto& option : ignored_options)
      if (sc.options & option.bit) std::fputs(option.name, output_file);
    lead = "";
    written = true;
  }
  const uint32_t c = sc.control & ~(ctl_aftertext | ctl_allaftertext);
  const uint32_t c2 = sc.control2 & ~ctl2_null_subject;
  if (c != 0 || c2 != 0) {
    print_controls(c, c2, lead);
    std::fputc('\n', output_file);
  } else if (written) {
    std::fputc('\n', output_file);
  }
}

void print_part(const char* subject, size_t from, size_t to) {
  print_chars_8(reinterpret_cast<const uint8_t*>(subject) + from,
                static_cast<ptrdiff_t>(to - from), utf_mode, output_file);
}

}  // namespace

int run_posix_match(const char* subject, size_t length) {
  const auto& sc = subject_controls;
  list_ignored_settings();

  // A start and end need an entry to travel in even when no groups are
  // asked for; the wrapper is then still told of none. Entries beyond the
  // pattern's groups can only come back unset, and unset entries after the
  // last set one are never listed, so the array stops at the last group:
  // the output is the same, and a huge ovector count costs nothing.
  const bool startend = sc.posix_startend[0] != controls_unset;
  const size_t count =
      std::min<size_t>(sc.ovector_count, posix_regex.regex_group_count + 1);
  const size_t entries = count == 0 && startend ? 1 : count;
  vorlo_regmatch_t* match = nullptr;
  if (entries != 0) {
    match = static_cast<vorlo_regmatch_t*>(std::malloc(entries * sizeof *match));
    if (match == nullptr) {
      // The count is unsigned; as a signed number a large one would show
      // as negative.
      std::fprintf(output_file,
                   "** Failed to get memory for recording matching information (size set = %uu)\n",
                   static_cast<unsigned>(sc.ovector_count));
      return 0;
    }
  }

  int flags = 0;
  if (startend) {
    match[0].rm_so = static_cast<vorlo_regoff_t>(sc.posix_startend[0]);
    match[0].rm_eo = static_cast<vorlo_regoff_t>(
        sc.posix_startend[1] != 0 ? sc.posix_startend[1] : length);
    flags |= VORLO_REG_STARTEND;
  }
  if (sc.options & VORLO_NOTBOL) flags |= VORLO_REG_NOTBOL;
  if (sc.options & VORLO_NOTEOL) flags |= VORLO_REG_NOTEOL;
  if (sc.options & VORLO_NOTEMPTY) flags |= VORLO_REG_NOTEMPTY;

  const int rc = vorlo_regexec(&posix_regex, subject, count, match, flags);
  if (rc != 0) {
    auto* text = reinterpret_cast<char*>(pattern_buffer8);
    vorlo_regerror(rc, &posix_regex, text, input_buffer_size);
    std::fprintf(output_file, "No match: POSIX code %d: %s\n", rc, text);
  } else if (pattern_controls.control & ctl_posix_nosub) {
    std::fputs("Matched with REG_NOSUB\n", output_file);
  } else if (count == 0) {
    std::fputs("Matched without capture\n", output_file);
  } else {
    size_t next = 0;  // the first entry not yet listed
    bool listed = false;
    for (size_t i = 0; i < count; i++) {
      if (match[i].rm_so < 0) continue;
      if (listed)
        for (size_t k = next; k < i; k++)
          std::fprintf(output_file, "%2d: <unset>\n", static_cast<int>(k));
      size_t start = static_cast<size_t>(match[i].rm_so);
      size_t end = static_cast<size_t>(match[i].rm_eo < 0 ? 0 : match[i].rm_eo);
      if (end < start) {
        std::fputs("Start of matched string is beyond its end - displaying from end to start.\n",
                   output_file);
        const size_t t = start;
        start = end;
        end = t;
      }
      // The wrapper's offsets are checked before the subject is read.
      if (subject == nullptr || end > length) end = start = 0;
      std::fprintf(output_file, "%2d: ", static_cast<int>(i));
      print_part(subject, start, end);
      std::fputc('\n', output_file);
      if ((sc.control & ctl_allaftertext) || (i == 0 && (sc.control & ctl_aftertext))) {
        std::fprintf(output_file, "%2d+ ", static_cast<int>(i));
        print_part(subject, end, length);
        std::fputc('\n', output_file);
      }
      listed = true;
      next = i + 1;
    }
  }
  std::free(match);
  return 0;
}
