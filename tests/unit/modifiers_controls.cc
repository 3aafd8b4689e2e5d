/*
 * Checks the values that set_default_controls gives the default subject and pattern records, and
 * how the working pattern record is filled from them by reset_pattern_controls or zeroed by
 * clear_pattern_controls.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "modifiers/controls.h"

TEST(ModifiersControls, DefaultSubjectControls) {
  set_default_controls();
  const subject_control_record& s = default_subject_controls;
  EXPECT_EQ(s.copy_numbers[0], -1);
  EXPECT_EQ(s.get_numbers[0], -1);
  EXPECT_EQ(s.copy_names[0], 0);
  EXPECT_EQ(s.get_names[0], 0);
  EXPECT_EQ(s.ovector_count, 15u);
  for (const uint32_t* pair : {s.posix_startend, s.callout_error, s.callout_fail}) {
    EXPECT_EQ(pair[0], 0xFFFFFFFFu);
    EXPECT_EQ(pair[1], 0xFFFFFFFFu);
  }
  EXPECT_EQ(s.options | s.control | s.control2 | s.jitstack | s.start_offset, 0u);
  EXPECT_EQ(s.callout_data, 0);
}

TEST(ModifiersControls, DefaultPatternControls) {
  set_default_controls();
  pattern_control_record expected{};
  expected.convert_type = 0xFFFFFFFFu;
  EXPECT_EQ(std::memcmp(&default_pattern_controls, &expected, sizeof expected), 0);
  default_pattern_controls.control = ctl_info;
  reset_pattern_controls();
  EXPECT_EQ(pattern_controls.control, ctl_info);
  EXPECT_EQ(pattern_controls.convert_type, 0xFFFFFFFFu);
  clear_pattern_controls();
  EXPECT_EQ(pattern_controls.convert_type, 0u);
  // Takes ctl_info back out of the global default record, which would otherwise carry it into
  // whatever runs next.
  set_default_controls();
}
