// POSIX compile path; see posix_compile.h.
#include "pattern/posix_compile.h"

#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "format/compiled_code.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "modifiers/names.h"

namespace {

// Compile options and controls that the wrapper's flags or the POSIX
// subject path carry; any other set bit is listed as ignored.
constexpr uint32_t posix_options = VORLO_CASELESS | VORLO_DOTALL | VORLO_MULTILINE | VORLO_UCP |
                                   VORLO_UNGREEDY | VORLO_UTF | VORLO_LITERAL;
static_assert(~posix_options == 0xFDF1FBD7u);
constexpr uint32_t posix_controls = ctl_aftertext | ctl_allaftertext | ctl_expand | ctl_hex |
                                    ctl_posix | ctl_posix_nosub | ctl_use_length;
static_assert(~posix_controls == 0xDE7EFBFCu);

constexpr uint32_t default_parens_nest_limit = 220;
constexpr char regerror_guard[] = "DEADBEEF";
constexpr size_t regerror_guard_size = sizeof regerror_guard - 1;

// Writes the "ignored" items in their fixed order; the leading text goes
// before the first one only.
void list_ignored_settings() {
  const auto& pc = pattern_controls;
  auto* context = objects<8>.compile_context;
  const char* lead = "** Ignored with POSIX interface:";
  bool written = false;
  auto item = [&](bool set, const char* name) {
    if (!set) return;
    std::fprintf(output_file, "%s %s", lead, name);
    lead = "";
    written = true;
  };
  item(pc.locale[0] != 0, "locale");
  item(pc.replacement[0] != 0, "replace");
  item(pc.tables != 0, "tables");
  item(pc.stackguard != 0, "stackguard");
  item(compile_repeat_count > 0, "timing");
  item(pc.jit != 0, "JIT");
  if ((pc.options & ~posix_options) != 0) {
    print_compile_options(pc.options & ~posix_options, lead, "");
    lead = "";
    written = true;
  }
  const uint32_t extra = lib<8>::get_compile_extra_options(context);
  if (extra != 0) {
    print_extra_options(extra, lead, "");
    lead = "";
    written = true;
  }
  if ((pc.control & ~posix_controls) != 0 || pc.control2 != 0) {
    print_controls(pc.control & ~posix_controls, pc.control2, lead);
    lead = "";
    written = true;
  }
  item(newline_default_index != 0, "#newline_default");
  item(lib<8>::get_max_pattern_length(context) != ~size_t{0}, "max_pattern_length");
  item(lib<8>::get_parens_nest_limit(context) != default_parens_nest_limit, "parens_nest_limit");
  if (written) std::fputc('\n', output_file);
}

int posix_flags() {
  const auto& pc = pattern_controls;
  int flags = 0;
  if (pc.options & VORLO_CASELESS) flags |= VORLO_REG_ICASE;
  if (pc.options & VORLO_MULTILINE) flags |= VORLO_REG_NEWLINE;
  if (pc.options & VORLO_DOTALL) flags |= VORLO_REG_DOTALL;
  if (pc.control & ctl_posix_nosub) flags |= VORLO_REG_NOSUB;
  if (pc.options & (VORLO_UTF | VORLO_MATCH_INVALID_UTF)) flags |= VORLO_REG_UTF;
  if (pc.options & VORLO_UNGREEDY) flags |= VORLO_REG_UNGREEDY;
  if (pc.options & VORLO_UCP) flags |= VORLO_REG_UCP;
  if (pc.control & (ctl_use_length | ctl_hex)) {
    flags |= VORLO_REG_PEND;
    posix_regex.regex_end = reinterpret_cast<const char*>(pattern_buffer8) + pattern_length;
  }
  if (pc.options & VORLO_LITERAL) flags |= VORLO_REG_NOSPEC;
  return flags;
}

// The record is this library's when its pattern carries the library's
// marker and its fields agree with what was asked.
bool record_is_valid(int flags) {
  const auto* header = reinterpret_cast<const vorlo::format::compiled_header*>(
      posix_regex.regex_code);
  return header != nullptr && header->code_marker == vorlo::format::compiled_code_marker &&
         header->highest_group_number == posix_regex.regex_group_count &&
         posix_regex.regex_match_data != nullptr && posix_regex.regex_flags == flags;
}

}  // namespace

int compile_posix_pattern() {
  if (code_unit_width != 8) {
    std::fputs("** The POSIX interface is available only in 8-bit mode\n", output_file);
    return 1;
  }
  list_ignored_settings();
  posix_regex.regex_end = nullptr;
  const int flags = posix_flags();
  const int rc =
      vorlo_regcomp(&posix_regex, reinterpret_cast<const char*>(pattern_buffer8), flags);
  if (rc == 0) {
    if (record_is_valid(flags)) {
      const auto* header =
          reinterpret_cast<const vorlo::format::compiled_header*>(posix_regex.regex_code);
      utf_mode = (header->compiled_options & VORLO_UTF) != 0;
      return 0;
    }
    std::fputs(
        "** The regcomp() function returned zero (success), but the values set\n"
        "** in the preg block are not valid for VORLO. Check that vorlotest is\n"
        "** linked with VORLO's vorloposix module (-lvorlo-posix) and not with\n"
        "** some other POSIX regex library.\n**\n",
        output_file);
    // The record is not ours to free.
    posix_regex.regex_code = nullptr;
    return 2;
  }

  posix_regex.regex_code = nullptr;
  posix_regex.regex_match_data = nullptr;
  const size_t size =
      pattern_controls.regerror_buffsize != 0 ? pattern_controls.regerror_buffsize
                                              : input_buffer_size;
  // The buffer is pattern_buffer8 itself, so a size above its length is
  // clipped; the guard goes after the buffer when there is room for it.
  const size_t usable = size < input_buffer_size ? size : input_buffer_size;
  const bool guarded = size + regerror_guard_size < input_buffer_size;
  if (guarded) std::memcpy(pattern_buffer8 + size, regerror_guard, regerror_guard_size);
  const size_t needed =
      vorlo_regerror(rc, &posix_regex, reinterpret_cast<char*>(pattern_buffer8), usable);
  std::fprintf(output_file, "Failed: POSIX code %d: %.*s\n", rc, static_cast<int>(usable - 1),
               reinterpret_cast<const char*>(pattern_buffer8));
  if (size < needed) {
    std::fputs("** regerror() message truncated\n", output_file);
    if (guarded && std::memcmp(pattern_buffer8 + size, regerror_guard, regerror_guard_size) != 0)
      std::fputs("** regerror() buffer overflow\n", output_file);
  }
  return 1;
}
