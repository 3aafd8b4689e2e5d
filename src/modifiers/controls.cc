/*
 * Holds the four control records and gives them their start-of-run state, zeroing each default
 * record before overwriting the fields whose starting value is not zero.
 */
#include "modifiers/controls.h"

pattern_control_record default_pattern_controls;
pattern_control_record pattern_controls;
subject_control_record default_subject_controls;
subject_control_record subject_controls;

void set_default_controls() {
  default_pattern_controls = pattern_control_record{};
  default_pattern_controls.convert_type = controls_unset;

  subject_control_record& s = default_subject_controls;
  s = subject_control_record{};
  s.posix_startend[0] = s.posix_startend[1] = controls_unset;
  s.callout_error[0] = s.callout_error[1] = controls_unset;
  s.callout_fail[0] = s.callout_fail[1] = controls_unset;
  // A negative first slot means an empty list; a zero would count as a stored group number.
  s.copy_numbers[0] = -1;
  s.get_numbers[0] = -1;
  s.ovector_count = 15;

  pattern_controls = pattern_control_record{};
  subject_controls = subject_control_record{};
}
