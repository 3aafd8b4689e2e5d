/*
 * Checks the printers that turn option words and modifier table rows into lists of names. Each
 * case wraps a print call in a lambda, lets it write to a temporary file put in place of
 * output_file, and reads that file back as a string. The printers lead each name with a space, so
 * with an empty heading the number of spaces is the number of names printed. The last test takes
 * its rows from the modifier table through find_modifier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "modifiers/listing.h"
#include "modifiers/modifier_table.h"
#include "modifiers/names.h"

namespace {

// What a printer writes to the output file.
std::string printed(const std::function<void()>& print) {
  // The printers share the global output_file, so the caller's stream is put back before
  // returning; otherwise later output would go to a closed file.
  FILE* saved = output_file;
  output_file = std::tmpfile();
  print();
  // The temporary file is open for update, and the C library requires a flush or reposition
  // between writing and reading the same stream.
  std::fflush(output_file);
  std::rewind(output_file);
  std::string all;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, output_file)) > 0) all.append(buf, n);
  std::fclose(output_file);
  output_file = saved;
  return all;
}

TEST(ModifiersNames, PrintControls) {
  EXPECT_EQ(printed([] { print_controls(0, 0, "Lead:"); }), "Lead:");
  EXPECT_EQ(printed([] { print_controls(ctl_posix | ctl_posix_nosub, 0, ""); }),
            " posix posix_nosub");
  EXPECT_EQ(printed([] { print_controls(ctl_hex | ctl_expand, 0, "**"); }), "** expand hex");
  EXPECT_EQ(printed([] { print_controls(ctl_push | ctl_pushcopy, 0, "**"); }), "** push pushcopy");
  // The two words interleave in name order; subject_literal is never named.
  EXPECT_EQ(printed([] {
              print_controls(ctl_aftertext | ctl_zero_terminate | ctl_dfa,
                             ctl2_allvector | ctl2_bsr_set | ctl2_newline_set |
                                 ctl2_subject_literal | ctl2_substitute_unset_empty,
                             "x");
            }),
            "x aftertext allvector bsr dfa newline substitute_unset_empty zero_terminate");
  // With all bits set in both words, 47 names come out; a bit without a name adds nothing, not
  // even a space.
  std::string all = printed([] { print_controls(0xFFFFFFFFu, 0xFFFFFFFFu, ""); });
  EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 47);
  EXPECT_EQ(all.find("subject_literal"), std::string::npos);
}

TEST(ModifiersNames, PrintCompileOptions) {
  EXPECT_EQ(printed([] { print_compile_options(0, "Options:", "\n"); }), "Options:\n");
  // no_utf_check before no_start_optimize, the alt_ names before allow_empty_class.
  EXPECT_EQ(printed([] { print_compile_options(0x40000000u | 0x00010000u, "O:", "|"); }),
            "O: no_utf_check no_start_optimize|");
  EXPECT_EQ(printed([] { print_compile_options(0x1u | 0x2u | 0x00200000u | 0x00400000u, "", ""); }),
            " alt_bsux alt_circumflex alt_verbnames allow_empty_class");
  EXPECT_EQ(printed([] { print_compile_options(0x00080000u | 0x8u | 0x80000000u, "", ""); }),
            " anchored caseless utf");
  std::string all = printed([] { print_compile_options(0xFFFFFFFFu, "", ""); });
  EXPECT_EQ(std::count(all.begin(), all.end(), ' '), 30);
}

TEST(ModifiersNames, PrintExtraOptions) {
  EXPECT_EQ(printed([] { print_extra_options(0, "Extra options:", "\n"); }),
            "Extra options: <none>\n");
  EXPECT_EQ(printed([] { print_extra_options(0x40, "Extra options:", "\n"); }), "Extra options:\n");
  EXPECT_EQ(printed([] { print_extra_options(0x3F, "E:", "."); }),
            "E: allow_surrogate_escapes bad_escape_is_literal extra_alt_bsux match_word match_line "
            "escaped_cr_is_lf.");
}

TEST(ModifiersNames, ModifierEntries) {
  auto entry = [](const char* name, bool pattern_section) {
    // The index goes straight into modifier_table, so the names passed to this lambda must exist
    // there.
    int i = find_modifier(name, std::strlen(name));
    std::string out =
        printed([&] { print_modifier_entry(output_file, modifier_table[i], pattern_section); });
    return out;
  };
  // The star appears for the two rows with an also-pattern scope, replace and global; anchored has
  // scope_both and gets a space instead.
  EXPECT_EQ(entry("replace", false), "*replace");
  EXPECT_EQ(entry("global", false), "*global (g)");
  EXPECT_EQ(entry("extended", true), " extended (x)");
  EXPECT_EQ(entry("anchored", false), " anchored");
  EXPECT_EQ(entry("caseless", true), " caseless (i)");
}

}  // namespace
