// A subject line from start to hand-off: the line's settings (defaults, what
// the pattern carries for its subjects, then the line's own list), decoding,
// the checks on incompatible settings, placing the subject at the very end
// of subject_buffer (so that a read past the subject leaves the block at
// once), and the match context, JIT stack and match data the matchers use.
#include "subject/subject_line.h"

#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "modifiers/names.h"
#include "subject/match_loop.h"
#include "subject/posix_match.h"
#include "subject/subject_decode.h"
#include "subject/substitute.h"

namespace {

// Bits of a pattern's control words that its subject lines inherit.
constexpr uint32_t inherited_control = ctl_aftertext | ctl_allaftertext | ctl_allcaptures |
                                       ctl_allusedtext | ctl_altglobal | ctl_global | ctl_mark |
                                       ctl_startchar | ctl_utf8_input;
// Pins the mask to its literal value, so renumbering one of these bits or adding one to the set
// stops the build until the literal is changed with it.
static_assert(inherited_control == 0x5010801Fu);
constexpr uint32_t inherited_control2 =
    ctl2_substitute_callout | ctl2_substitute_extended | ctl2_substitute_literal |
    ctl2_substitute_matched | ctl2_substitute_overflow_length | ctl2_substitute_replacement_only |
    ctl2_substitute_unknown_unset | ctl2_substitute_unset_empty | ctl2_allvector;
static_assert(inherited_control2 == 0x000008FFu);

// Must run before decode_subject_line, which applies the line's own modifier list on top of what
// is set here. The match context is restored by copying the default over it, so nothing an earlier
// line stored in it, such as its JIT stack assignment or substitute callout, carries over.
template <int W>
void initialise_subject_settings() {
  auto& objects = ::objects<W>;
  *objects.match_context = *objects.default_match_context;
  reset_subject_controls();
  // Bits are added with OR, so the reset has to come first. Pattern bits outside the two masks
  // stay with the pattern.
  subject_controls.control |= pattern_controls.control & inherited_control;
  subject_controls.control2 |= pattern_controls.control2 & inherited_control2;
  std::memcpy(subject_controls.replacement, pattern_controls.replacement,
              sizeof subject_controls.replacement);
  // Zero counts as "not set" for these three numbers, so the pattern's value fills in only where
  // the reset left none.
  if (subject_controls.jitstack == 0) subject_controls.jitstack = pattern_controls.jitstack;
  if (subject_controls.substitute_skip == 0)
    subject_controls.substitute_skip = pattern_controls.substitute_skip;
  if (subject_controls.substitute_stop == 0)
    subject_controls.substitute_stop = pattern_controls.substitute_stop;
}

// Being called is itself the signal: jit_used_flag is set here whether or not there is a stack to
// hand over. `data` is the pointer given to jit_stack_assign, which is null when only jitverify
// asked for the callback.
template <int W>
typename lib<W>::jit_stack* jit_stack_callback(void* data) {
  jit_used_flag = true;
  return static_cast<typename lib<W>::jit_stack*>(data);
}

// Keeps one stack per width between lines. For lines asking for 64, 64 and then nothing, the first
// creates a stack of at most 65536 bytes, the second reuses it and the third frees it.
template <int W>
void prepare_jit_stack() {
  using L = lib<W>;
  auto* context = objects<W>.match_context;
  const uint32_t kib = subject_controls.jitstack;
  if (kib != 0 && kib != current_jit_stack_kib) {
    L::jit_stack_free(current_jit_stack<W>);
    current_jit_stack<W> =
        L::jit_stack_create(1, static_cast<size_t>(kib) * 1024, objects<W>.general_context);
    current_jit_stack_kib = kib;
  }
  if (kib != 0) {
    // Needed even when the stack is reused, because initialise_subject_settings has overwritten
    // the context since the last assignment.
    L::jit_stack_assign(context, jit_stack_callback<W>, current_jit_stack<W>);
  } else if (current_jit_stack<W> != nullptr) {
    // The context lets go of the stack before it is freed, so it never holds a dangling pointer.
    L::jit_stack_assign(context, nullptr, nullptr);
    L::jit_stack_free(current_jit_stack<W>);
    current_jit_stack<W> = nullptr;
    current_jit_stack_kib = 0;
  }
  // With no stack of our own the callback is still installed, with null data, so that
  // jit_used_flag can be set.
  if ((pattern_controls.control & ctl_jitverify) && current_jit_stack<W> == nullptr)
    L::jit_stack_assign(context, jit_stack_callback<W>, nullptr);
}

// Returns false after the message when no block could be had.
template <int W>
bool prepare_match_data() {
  using L = lib<W>;
  auto& objects = ::objects<W>;
  const uint32_t wanted = subject_controls.ovector_count;
  // Zero leaves the number of pairs to the pattern, so the block is rebuilt for each such line.
  if (wanted == 0) {
    L::match_data_free(objects.match_data);
    objects.match_data =
        L::match_data_create_from_pattern(objects.compiled_code, objects.general_context);
    match_data_capacity = objects.match_data ? L::get_ovector_count(objects.match_data) : 0;
  } else if (objects.match_data != nullptr && match_data_capacity >= wanted) {
    // Lowers the count in place and leaves match_data_capacity alone. With a capacity of 10, a
    // line wanting 4 sets the count to 4, and a later line wanting 8 can still use the same block.
    objects.match_data->match_data_oveccount = static_cast<uint16_t>(wanted);
  } else {
    // The block may offer fewer pairs than asked for (its count is a 16-bit
    // field); the capacity is what it really holds, so that lowering the
    // count in place later never goes beyond it.
    L::match_data_free(objects.match_data);
    objects.match_data = L::match_data_create(wanted, objects.general_context);
    match_data_capacity = objects.match_data ? L::get_ovector_count(objects.match_data) : 0;
  }
  if (objects.match_data == nullptr) {
    std::fprintf(output_file,
                 "** Failed to get memory for recording matching information (size requested: "
                 "%d)\n",
                 static_cast<int>(wanted));
    match_data_capacity = 0;
    return false;
  }
  return true;
}

template <int W>
int set_up_and_match() {
  using CU = typename lib<W>::code_unit;
  auto& objects = ::objects<W>;
  // These are snapshots. The callout bit set below and the allusedtext bit cleared later are
  // visible only through subject_controls, so tests that depend on them must read it there.
  const uint32_t control = subject_controls.control;
  const uint32_t control2 = subject_controls.control2;
  const bool posix = (pattern_controls.control & ctl_posix) != 0;

  // Skipping and stopping are done by the callout handler's return value, so either setting
  // switches the callout on.
  if (subject_controls.substitute_skip != 0 || subject_controls.substitute_stop != 0)
    subject_controls.control2 |= ctl2_substitute_callout;

  constexpr uint32_t clashes[][2] = {{ctl_startchar, ctl_allusedtext},
                                     {ctl_null_context, ctl_find_limits}};
  for (const auto& pair : clashes) {
    if ((control & pair[0]) && (control & pair[1])) {
      print_controls(pair[0] | pair[1], 0, "** Not allowed together:");
      std::fputc('\n', output_file);
      return 0;
    }
  }

  if (pattern_controls.replacement[0] != 0) {
    if ((subject_controls.control2 & ctl2_substitute_callout) && (control & ctl_null_context)) {
      std::fputs("** Replacement callouts are not supported with null_context.\n", output_file);
      return 0;
    }
    if (control & ctl_allcaptures)
      std::fputs("** Ignored with replacement text: allcaptures\n", output_file);
  }
  if ((control & ctl_dfa) && (control & ctl_allcaptures))
    std::fputs("** Ignored after DFA matching: allcaptures\n", output_file);

  // A zero unit is kept only for a matcher that looks for it. In 16-bit mode a subject of 3 units
  // takes 6 bytes, or 8 with zero_terminate; without it, the block ends right after the last unit.
  const bool keep_zero = posix || (control & ctl_zero_terminate);
  const size_t bytes = (subject_length + (keep_zero ? 1 : 0)) * sizeof(CU);
  uint8_t* placed = subject_buffer + subject_buffer_size - bytes;
  // The regions overlap when the subject fills more than half of the buffer, hence memmove.
  std::memmove(placed, subject_buffer, bytes);

  match_arguments<W> args;
  // null_subject replaces only the pointer; the length still goes through as decoded.
  args.subject = (control2 & ctl2_null_subject) ? nullptr : reinterpret_cast<const CU*>(placed);
  args.subject_length = subject_length;

  // Leaves before the JIT stack and match data are touched, so both stay as an earlier line left
  // them.
  if (posix) {
    // POSIX patterns exist in the 8-bit width only.
    if constexpr (W == 8)
      return run_posix_match(reinterpret_cast<const char*>(args.subject), subject_length);
    return 0;
  }
  if (subject_controls.posix_startend[0] != controls_unset)
    std::fputs("** \\=posix_startend ignored for non-POSIX matching\n", output_file);

  if ((subject_controls.control & ctl_allusedtext) && !(control & ctl_dfa) &&
      objects.compiled_code->jit_code != nullptr) {
    std::fputs("** Showing all consulted text is not supported by JIT: ignored\n", output_file);
    subject_controls.control &= ~ctl_allusedtext;
  }

  // `length` is what the library is told and may be the zero-terminated marker; `subject_length`
  // keeps the real count of units.
  args.length = (control & ctl_zero_terminate) ? VORLO_ZERO_TERMINATED : subject_length;
  args.context = (control & ctl_null_context) ? nullptr : objects.match_context;

  if (control & ctl_memory) {
    memory_trace_on = true;
    if ((control & ctl_null_context) && (pattern_controls.control & ctl_null_context))
      std::fputs("** \\=memory requires either a pattern or a subject context: ignored\n",
                 output_file);
  }

  prepare_jit_stack<W>();
  if (!prepare_match_data<W>()) return 0;

  if (subject_controls.replacement[0] != 0) return run_substitution<W>(args);
  return run_match_loop<W>(args);
}

}  // namespace

int process_subject_line() {
  with_width(code_unit_width, []<int W>() { initialise_subject_settings<W>(); });
  if (!decode_subject_line(input_buffer)) return 0;
  // Every return inside set_up_and_match comes back here, so tracing is switched off in one place,
  // even after an early exit.
  int result = with_width(code_unit_width, []<int W>() { return set_up_and_match<W>(); });
  memory_trace_on = false;
  return result;
}
