// The match loop's checks on what the library hands back that a sound
// library never triggers: the copy_matched_subject checks, and a match data
// block that cannot be had. A stand-in matcher plays the faulty library; the
// allocator of the general context refuses blocks on request.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "subject/match_loop.h"
#include "subject/subject_line.h"
#include "subject_helpers.h"

namespace {

using L = lib<8>;

// How the stand-in matcher treats the subject under copy_matched_subject.
enum class copy_kind { none, flag_only, wrong_copy, right_copy };
copy_kind copy_behaviour = copy_kind::none;
uint8_t copied[16];

bool refuse_blocks = false;
bool refuse_after_match = false;

int copying_match(const vorlo_code_8* code, const uint8_t* subject, size_t length, size_t, uint32_t,
                  vorlo_match_data_8* md, vorlo_match_context_8*) {
  md->code = code;
  md->subject_length = length;
  md->match_data_subject = subject;
  md->match_data_flags = 0;
  if (copy_behaviour != copy_kind::none) {
    md->match_data_flags = 1;
    std::memcpy(copied, subject, length);
    if (copy_behaviour == copy_kind::wrong_copy) copied[0] ^= 1;
    if (copy_behaviour != copy_kind::flag_only) md->match_data_subject = copied;
  }
  md->match_data_ovector[0] = 0;
  md->match_data_ovector[1] = length;
  md->rc = 1;
  if (refuse_after_match) refuse_blocks = true;
  return 1;
}

void* refusing_malloc(size_t size, void*) {
  return refuse_blocks ? nullptr : std::malloc(size);
}

void plain_free(void* block, void*) {
  std::free(block);
}

class SubjectLibraryChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_output = output_file;
    saved_input = input_buffer;
    output_file = std::tmpfile();
    ASSERT_NE(output_file, nullptr);
    subject_test::start_8bit_objects(refusing_malloc, plain_free);
    auto& o = objects<8>;
    int error;
    size_t offset;
    o.compiled_code =
        L::compile(reinterpret_cast<const uint8_t*>("a+"), 2, 0, &error, &offset, nullptr);
    ASSERT_NE(o.compiled_code, nullptr);
    capture_count = 0;
    copy_behaviour = copy_kind::none;
    refuse_blocks = false;
    refuse_after_match = false;
  }

  void TearDown() override {
    std::fclose(output_file);
    output_file = saved_output;
    input_buffer = saved_input;
    matchers<8> = matcher_entry_points<8>{};
    refuse_blocks = false;
    refuse_after_match = false;
    objects<8>.release();
    match_data_capacity = 0;
    std::free(subject_buffer);
    subject_buffer = nullptr;
    subject_buffer_size = 0;
    clear_pattern_controls();
    set_default_controls();
  }

  std::string line(const char* text) {
    return subject_test::run_line(line_text, text, 0);
  }

  FILE* saved_output = nullptr;
  uint8_t* saved_input = nullptr;
  std::vector<uint8_t> line_text;
};

TEST_F(SubjectLibraryChecks, CopyMatchedSubjectIsChecked) {
  matchers<8>.match = copying_match;
  struct row {
    copy_kind behaviour;
    const char* lines;
  };
  const row rows[] = {
      {copy_kind::none,
       "** VORLO error: flag not set after copy_matched_subject\n"
       "** VORLO error: copy_matched_subject has not copied\n"},
      {copy_kind::flag_only, "** VORLO error: copy_matched_subject has not copied\n"},
      {copy_kind::wrong_copy, "** VORLO error: copy_matched_subject mismatch\n"},
      {copy_kind::right_copy, ""},
  };
  for (const row& r : rows) {
    copy_behaviour = r.behaviour;
    EXPECT_EQ(line("aa\\=copy_matched_subject"), std::string(r.lines) + " 0: aa\n");
  }
  // Without the option nothing is checked.
  copy_behaviour = copy_kind::none;
  EXPECT_EQ(line("aa"), " 0: aa\n");
}

TEST_F(SubjectLibraryChecks, MatchDataThatCannotBeHad) {
  refuse_blocks = true;
  EXPECT_EQ(line("a\\=ovector=20"),
            "** Failed to get memory for recording matching information (size requested: 20)\n");
  EXPECT_EQ(match_data_capacity, 0u);
  // The next line asks again, and gets a block once memory is there.
  EXPECT_EQ(line("a\\=ovector=2"),
            "** Failed to get memory for recording matching information (size requested: 2)\n");
  refuse_blocks = false;
  EXPECT_EQ(line("a\\=ovector=2"), " 0: a\n");
  EXPECT_EQ(match_data_capacity, 2u);
}

TEST_F(SubjectLibraryChecks, SubstringsWithoutMemoryFailOneByOne) {
  matchers<8>.match = copying_match;
  refuse_after_match = true;
  // Copies need no memory of the library's; gets and the list do, and each
  // failure is reported on its own line.
  EXPECT_EQ(line("aa\\=copy=0,get=0,getall"),
            " 0: aa\n"
            " 0C aa (2)\n"
            "Get substring 0 failed (-48): memory could not be obtained, or a buffer is too small\n"
            "get substring list failed (-48): memory could not be obtained, or a buffer is too "
            "small\n");
}

}  // namespace
