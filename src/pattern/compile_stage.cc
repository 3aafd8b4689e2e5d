// Compile stage; see compile_stage.h.
//
// The steps run in a fixed order, each returning the handler result on
// failure: tables and locale, stack guard, the POSIX hand-off, push checks,
// width conversion, pattern conversion, compile (timed when asked), JIT,
// the #forbid_utf check, pattern facts, reports, push. Only the library
// calls lie inside the timed intervals.
#include "pattern/compile_stage.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "driver/line_input.h"
#include "driver/run_state.h"
#include "format/compiled_code.h"
#include "library/lib.h"
#include "modifiers/controls.h"
#include "modifiers/names.h"
#include "output/char_print.h"
#include "output/library_error.h"
#include "pattern/convert_width.h"
#include "pattern/posix_compile.h"
#include "report/current_pattern.h"
#include "report/info.h"
#include "report/pattern_text.h"

#if __has_include("core/character_tables.h")
#include "core/character_tables.h"
// Defined only when the tables header can be found; otherwise builtin_tables returns null, and
// tables 1 and 2 then install a null table pointer just as tables 0 does.
#define VORLO_HAVE_BUILTIN_TABLES 1
#endif

namespace {

using vorlo::format::compiled_header;

// Controls that have no effect on a pattern that is pushed (it is not
// matched now), reported when given with push.
constexpr uint32_t push_ignored_controls =
    ctl_aftertext | ctl_allaftertext | ctl_allcaptures | ctl_allusedtext | ctl_altglobal |
    ctl_callout_capture | ctl_callout_none | ctl_dfa | ctl_expand | ctl_find_limits | ctl_getall |
    ctl_global | ctl_jitfast | ctl_mark | ctl_null_context | ctl_posix | ctl_posix_nosub |
    ctl_startchar | ctl_utf8_input | ctl_zero_terminate;
// Written as a complement, so a control newly added to the second word is reported with push
// unless it is also listed here. The two exceptions act at compile time and so still matter for a
// stacked pattern.
constexpr uint32_t push_ignored_controls2 = ~(ctl2_newline_set | ctl2_bsr_set);

// The caller passes only 1 or 2, so everything but 1 can fall through to the Latin-1 set.
const uint8_t* builtin_tables(uint32_t which) {
#ifdef VORLO_HAVE_BUILTIN_TABLES
  return which == 1 ? vorlo::c_locale_tables.data() : vorlo::latin1_tables.data();
#else
  (void)which;
  return nullptr;
#endif
}

// Reads the limit from pattern_controls at call time, so it follows the current pattern without
// being registered again. With stackguard 50, depth 50 gives 0 and depth 51 gives 1.
int stack_guard_callback(uint32_t depth, void*) {
  return depth > pattern_controls.stackguard ? 1 : 0;
}

// Average time per repeat, taking a clock tick as one microsecond, as POSIX systems do. A sum of
// 50000 ticks over 10 repeats gives 50000 * 1000 / 10 / 1000000 = 5 ms. The repeat count must not
// be zero; both callers test that it is positive first.
double milliseconds(clock_t ticks) {
  return static_cast<double>(ticks) * 1000.0 / compile_repeat_count / 1000000.0;
}

// Returns the global pointer as it stands now. Growing the buffer can move it, so call this again
// after reserve_pattern_buffer instead of keeping an earlier result.
template <int W>
typename lib<W>::code_unit* width_pattern_buffer() {
  if constexpr (W == 8)
    return pattern_buffer8;
  else if constexpr (W == 16)
    return pattern_buffer16;
  else
    return pattern_buffer32;
}

// Makes the width's pattern buffer hold at least `units` code units.
template <int W>
bool reserve_pattern_buffer(size_t units) {
  // In 8-bit mode the pattern buffer shares its size with the other input buffers, so they have to
  // grow together and not by a realloc of this one alone.
  if constexpr (W == 8) {
    while (input_buffer_size < units) grow_input_buffers();
    return true;
  } else {
    auto grow = [units](auto*& buffer, size_t& size) {
      size_t bytes = units * sizeof(*buffer);
      // The buffer can still be null here, in which case the realloc below acts as a plain malloc.
      if (buffer != nullptr && size >= bytes) return true;
      void* grown = std::realloc(buffer, bytes);
      // A failed realloc leaves the old block allocated, and neither buffer nor size has been
      // touched, so the two still agree.
      if (grown == nullptr) return false;
      buffer = static_cast<std::remove_reference_t<decltype(buffer)>>(grown);
      size = bytes;
      return true;
    };
    if constexpr (W == 16)
      return grow(pattern_buffer16, pattern_buffer16_size);
    else
      return grow(pattern_buffer32, pattern_buffer32_size);
  }
}

// Step 2: the character tables for this pattern. Returns 0 or 1.
template <int W>
int choose_tables() {
  using L = lib<W>;
  const uint8_t* tables = nullptr;
  if (pattern_controls.locale[0] != 0) {
    if (pattern_controls.tables != 0) {
      std::fputs("** 'Locale' and 'tables' must not both be set\n", output_file);
      return 1;
    }
    // Called even when the tables for this locale are already cached, because the character
    // printers use isprint, which follows the current locale.
    if (std::setlocale(LC_CTYPE, pattern_controls.locale) == nullptr) {
      std::fprintf(output_file, "** Failed to set locale '%s'\n", pattern_controls.locale);
      return 1;
    }
    // tables_locale_name records which locale tables_for_locale was built for, so consecutive
    // patterns with the same locale reuse one set.
    if (std::strcmp(pattern_controls.locale, tables_locale_name) != 0) {
      std::snprintf(tables_locale_name, sizeof tables_locale_name, "%s", pattern_controls.locale);
      // The run's clean-up releases tables_for_locale with free(), so it
      // holds a plain copy of the library's block, not the block itself.
      std::free(tables_for_locale);
      tables_for_locale = nullptr;
      uint32_t length = 0;
      L::config(VORLO_CONFIG_TABLES_LENGTH, &length);
      if (const uint8_t* made = L::maketables(nullptr)) {
        tables_for_locale = static_cast<uint8_t*>(std::malloc(length));
        if (tables_for_locale != nullptr) std::memcpy(tables_for_locale, made, length);
        L::maketables_free(nullptr, made);
      }
      // Catches both a failed maketables call and a failed malloc. Clearing the name makes the
      // next pattern with this locale try again; otherwise the name would match and null tables
      // would be used.
      if (tables_for_locale == nullptr) {
        tables_locale_name[0] = 0;
        std::fprintf(output_file, "** Failed to make character tables for locale '%s'\n",
                     pattern_controls.locale);
        return 1;
      }
    }
    tables = tables_for_locale;
  } else {
    switch (pattern_controls.tables) {
      case 0:
        break;
      case 1:
      case 2:
        tables = builtin_tables(pattern_controls.tables);
        break;
      case 3:
        if (loaded_tables == nullptr) {
          std::fputs("** 'Tables = 3' is invalid: binary tables have not been loaded\n",
                     output_file);
          return 1;
        }
        tables = loaded_tables;
        break;
      default:
        std::fputs("** 'Tables' must specify 0, 1, 2, or 3.\n", output_file);
        return 1;
    }
  }
  // Kept as well as installed in the context, because the push step compares this pointer with the
  // two replaceable table sets to decide whether a stacked pattern needs its own copy.
  current_tables = tables;
  L::set_character_tables(run_objects<W>().compile_context, tables);
  return 0;
}

// Step 7: glob or POSIX syntax converted into a pattern. Returns 0, 1 or 2.
template <int W>
int convert_pattern(bool utf) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  auto& objects = run_objects<W>();

  // With convert_length zero, output goes in as null and the library supplies the block; otherwise
  // the driver's own block of that many units is used. The two need different release calls.
  CU* output = nullptr;
  size_t output_length = 0;
  bool driver_buffer = pattern_controls.convert_length != 0;
  if (driver_buffer) {
    output_length = pattern_controls.convert_length;
    output = static_cast<CU*>(std::malloc(output_length * sizeof(CU)));
    if (output == nullptr) {
      std::fputs("** Failed: malloc failed for converted pattern\n", output_file);
      return 1;
    }
  }
  // Captures by reference, so it frees whatever output points to when it runs, including a block
  // the library stored there. Each return after this point must call it exactly once.
  auto release = [&]() {
    if (driver_buffer)
      std::free(output);
    else
      L::converted_pattern_free(output);
  };

  uint32_t options = pattern_controls.convert_type;
  if (utf) options |= VORLO_CONVERT_UTF;
  if (pattern_controls.options & VORLO_NO_UTF_CHECK) options |= VORLO_CONVERT_NO_UTF_CHECK;

  // The old working context stays until its replacement exists, so that a
  // failed copy leaves a usable context behind.
  auto* fresh = L::convert_context_copy(objects.default_convert_context);
  if (fresh == nullptr) {
    std::fputs("** Failed: malloc failed for converted pattern\n", output_file);
    release();
    return 1;
  }
  L::convert_context_free(objects.convert_context);
  objects.convert_context = fresh;

  // Zero means that the modifier was not given and the copied default stays. The digit '0' is
  // passed on as the value 0, so it cannot itself be chosen as the escape; the separator below
  // works the same way.
  if (pattern_controls.convert_glob_escape != 0) {
    uint32_t c = pattern_controls.convert_glob_escape;
    if (L::set_glob_escape(objects.convert_context, c == '0' ? 0 : c) != 0) {
      std::fprintf(output_file, "** Invalid glob escape '%c'\n", static_cast<int>(c));
      release();
      return 1;
    }
  }
  if (pattern_controls.convert_glob_separator != 0) {
    uint32_t c = pattern_controls.convert_glob_separator;
    if (L::set_glob_separator(objects.convert_context, c == '0' ? 0 : c) != 0) {
      std::fprintf(output_file, "** Invalid glob separator '%c'\n", static_cast<int>(c));
      release();
      return 1;
    }
  }

  // output_length changes meaning across this call: it holds the driver buffer's capacity before
  // (zero if there is none), the converted length after success, and the error offset after
  // failure.
  int rc = L::pattern_convert(width_pattern_buffer<W>(), pattern_length, options, &output,
                              &output_length, objects.convert_context);
  if (rc != 0) {
    std::fprintf(output_file, "** Pattern conversion error at offset %zu: ", output_length);
    bool printed = print_library_error(rc, "", "\n");
    release();
    return printed ? 1 : 2;
  }
  print_chars(output, static_cast<ptrdiff_t>(output_length), utf, output_file);
  std::fputc('\n', output_file);
  // One unit more than the text, for the terminating zero: 10 units of 16-bit text need 22 bytes.
  // The converted text lies in a separate block, so growing the pattern buffer cannot disturb it.
  if (!reserve_pattern_buffer<W>(output_length + 1)) {
    std::fputs("** Failed: malloc failed for converted pattern\n", output_file);
    release();
    return 1;
  }
  CU* buffer = width_pattern_buffer<W>();
  std::memcpy(buffer, output, output_length * sizeof(CU));
  // Needed because the compile step passes VORLO_ZERO_TERMINATED unless the pattern has an
  // explicit length.
  buffer[output_length] = 0;
  pattern_length = output_length;
  release();
  return 0;
}

// Steps 8-17 for the width W.
template <int W>
int compile_and_report() {
  using L = lib<W>;
  auto& objects = run_objects<W>();
  const uint32_t control = pattern_controls.control;
  const bool utf = (pattern_controls.options & (VORLO_UTF | VORLO_MATCH_INVALID_UTF)) != 0;

  // Has to come before length is worked out below, since conversion replaces both the pattern text
  // and pattern_length.
  if (pattern_controls.convert_type != controls_unset) {
    int rc = convert_pattern<W>(utf);
    if (rc != 0) return rc;
  }

  const size_t length =
      (control & (ctl_use_length | ctl_hex)) ? pattern_length : VORLO_ZERO_TERMINATED;
  // A newline setting in the pattern itself wins over the run's default; index 0 means that there
  // is no default to apply.
  if ((pattern_controls.control2 & ctl2_newline_set) == 0 && newline_default_index != 0)
    L::set_newline(objects.compile_context, static_cast<uint32_t>(newline_default_index));
  // With a null context, the tables, stack guard and newline set on compile_context play no part
  // in this compile.
  typename L::compile_context* context =
      (control & ctl_null_context) ? nullptr : objects.compile_context;
  uint32_t options = pattern_controls.options;
  if ((options & VORLO_LITERAL) == 0) options |= forbid_utf_options;

  int error_code = 0;
  size_t error_offset = 0;
  // Shared by the timing loop, the real compile and the JIT loop, so that all of them use
  // identical arguments and report into the same error variables.
  auto compile = [&]() {
    return L::compile(width_pattern_buffer<W>(), length, options, &error_code, &error_offset,
                      context);
  };

  // These compiles are only measured and then freed, outside the timed interval. Errors are left
  // to the compile after the loop, whose result is the one kept.
  if (compile_repeat_count > 0) {
    clock_t sum = 0;
    for (int i = 0; i < compile_repeat_count; i++) {
      clock_t start = std::clock();
      typename L::code* code = compile();
      sum += std::clock() - start;
      L::code_free(code);
    }
    compile_ticks_total += sum;
    std::fprintf(output_file, "Compile time %.4f milliseconds\n", milliseconds(sum));
  }

  objects.compiled_code = compile();
  if (objects.compiled_code == nullptr) {
    std::fprintf(output_file, "Failed: error %d at offset %d: ", error_code,
                 static_cast<int>(error_offset));
    return print_library_error(error_code, "", "\n") ? 1 : 2;
  }

  if (pattern_controls.jit != 0) {
    if (compile_repeat_count <= 0) {
      jit_compile_result = L::jit_compile(objects.compiled_code, pattern_controls.jit);
    } else {
      clock_t sum = 0;
      for (int i = 0; i < compile_repeat_count; i++) {
        // Frees the code from the compile above on the first round and from the previous round
        // after that, so each timed JIT call starts on freshly compiled code. The last round's
        // code stays held.
        L::code_free(objects.compiled_code);
        objects.compiled_code = compile();
        if (objects.compiled_code == nullptr) {
          std::fprintf(output_file, "Failed: error %d at offset %d: ", error_code,
                       static_cast<int>(error_offset));
          return print_library_error(error_code, "", "\n") ? 1 : 2;
        }
        clock_t start = std::clock();
        jit_compile_result = L::jit_compile(objects.compiled_code, pattern_controls.jit);
        sum += std::clock() - start;
      }
      jit_compile_ticks_total += sum;
      std::fprintf(output_file, "JIT compile  %.4f milliseconds\n", milliseconds(sum));
    }
  }

  auto* header = reinterpret_cast<compiled_header*>(objects.compiled_code);
  // Taken from the compiled pattern's own options and not from the requested ones.
  utf_mode = (header->compiled_options & VORLO_UTF) != 0;

  // Tested after compiling because the use of properties is recorded in the compiled header's
  // flags.
  if (forbid_utf_options != 0 && (header->compiled_flags & vorlo::format::flag_uses_properties)) {
    std::fputs("** \\P, \\p, and \\X are not allowed after the #forbid_utf command\n", output_file);
    return 1;
  }

  if (get_pattern_info(VORLO_INFO_MAX_LOOKBEHIND, false, &max_lookbehind) != 0) return 2;
  if (get_pattern_info(VORLO_INFO_CAPTURE_COUNT, false, &capture_count) != 0) return 2;

  // Set before the reports and the push, so that both work on code that already carries the mark.
  if (pattern_controls.control2 & ctl2_newline_set)
    header->compiled_flags |= vorlo::format::flag_newline_set;

  // Must precede the push, which can leave compiled_code null.
  int report = print_pattern_reports();
  if (report != 0) return report;

  if (control & (ctl_push | ctl_pushcopy | ctl_pushtablescopy)) {
    if (pattern_stack_count >= pattern_stack_size) {
      std::fprintf(output_file, "** Too many pushed patterns (max %d)\n", pattern_stack_size);
      return 2;
    }
    // A stacked pattern can outlive the driver's changing table sets: the
    // next locale frees tables_for_locale and the next #loadtables rewrites
    // loaded_tables. So it gets its own copy of either.
    bool own_tables = (control & ctl_pushtablescopy) ||
                      (current_tables != nullptr &&
                       (current_tables == tables_for_locale || current_tables == loaded_tables));
    typename L::code* pushed;
    // Plain push without table copying hands the code itself to the stack; clearing compiled_code
    // leaves the stack as its only owner. The other cases stack a copy, and push then frees the
    // original while the copying forms keep it held.
    if ((control & ctl_push) && !own_tables) {
      pushed = objects.compiled_code;
      objects.compiled_code = nullptr;
    } else {
      pushed = own_tables ? L::code_copy_with_tables(objects.compiled_code)
                          : L::code_copy(objects.compiled_code);
      if (pushed == nullptr) {
        std::fputs("** Failed: could not copy the pattern for pushing\n", output_file);
        return 1;
      }
      if (control & ctl_push) {
        L::code_free(objects.compiled_code);
        objects.compiled_code = nullptr;
      }
    }
    // Stores the text under the index that the next line fills, so it has to run before the count
    // goes up.
    keep_stacked_pattern_text(pattern_stack_count);
    pattern_stack_slots<W>()[pattern_stack_count++] = pushed;
  }
  return 0;
}

}  // namespace

// Does the steps that need no compiled code, then passes on to compile_and_report. with_width
// turns the run-time code unit width into the template argument W. A non-zero result from any step
// is returned at once, its message already printed.
int compile_stage() {
  int rc = with_width(code_unit_width, [&]<int W>() { return choose_tables<W>(); });
  if (rc != 0) return rc;

  if (pattern_controls.stackguard != 0) {
    with_width(code_unit_width, [&]<int W>() {
      lib<W>::set_compile_recursion_guard(run_objects<W>().compile_context, stack_guard_callback,
                                          nullptr);
    });
  }

  const uint32_t control = pattern_controls.control;
  // The tables are already chosen at this point, so a locale or tables error is reported for POSIX
  // patterns too.
  if (control & ctl_posix) return compile_posix_pattern();

  if (control & (ctl_push | ctl_pushcopy | ctl_pushtablescopy)) {
    if (pattern_controls.replacement[0] != 0) {
      std::fputs("** Replacement text is not supported with 'push'.\n", output_file);
      return 0;
    }
    uint32_t ignored = control & push_ignored_controls;
    uint32_t ignored2 = pattern_controls.control2 & push_ignored_controls2;
    if (ignored != 0 || ignored2 != 0) {
      print_controls(ignored, ignored2, "** Ignored when compiled pattern is stacked with 'push':");
      std::fputc('\n', output_file);
    }
    // Reported apart from the ignored controls because it still has an effect when the pattern is
    // compiled.
    if (control & ctl_jitverify) {
      print_controls(ctl_jitverify, 0,
                     "** Applies only to compile when pattern is stacked with 'push':");
      std::fputc('\n', output_file);
    }
  }

  const bool utf = (pattern_controls.options & (VORLO_UTF | VORLO_MATCH_INVALID_UTF)) != 0;
  // Leaves 8-bit text as it is; for the other widths it fills that width's buffer and sets
  // pattern_length in units, which the later steps rely on.
  if (convert_pattern_to_width(utf) != 0) return 1;

  return with_width(code_unit_width, [&]<int W>() { return compile_and_report<W>(); });
}
