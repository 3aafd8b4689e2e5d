// Definitions of the run state, with the initial values a run starts from.
#include "driver/run_state.h"

// Holds the single definition of the driver's shared variables and the routine that prepares them
// for another run in the same process. reset_run_state() repeats the initial values given here, so
// a changed default has to be changed in both places. The buffers start out null: run_vorlotest()
// resets first, and set_initial_state() then allocates the two line buffers at the size recorded
// here.
int code_unit_width = 8;
int code_unit_bytes = 1;

uint8_t* input_buffer = nullptr;
uint8_t* pattern_buffer8 = nullptr;
size_t input_buffer_size = initial_input_buffer_size;

uint16_t* pattern_buffer16 = nullptr;
size_t pattern_buffer16_size = 0;
uint32_t* pattern_buffer32 = nullptr;
size_t pattern_buffer32_size = 0;

uint8_t* subject_buffer = nullptr;
size_t subject_buffer_size = 0;
size_t subject_length = 0;

size_t pattern_length = 0;

FILE* input_file = nullptr;
FILE* output_file = nullptr;
bool input_is_terminal = false;

char library_version[version_string_size];
char unicode_version[version_string_size];
char jit_target[version_string_size];

int compile_repeat_count = 0;
int match_repeat_count = 0;
clock_t compile_ticks_total = 0;
clock_t jit_compile_ticks_total = 0;
clock_t match_ticks_total = 0;
bool show_total_times = false;

bool perltest_mode = false;
uint32_t forbid_utf_options = 0;
int newline_default_index = 0;
uint8_t* loaded_tables = nullptr;
size_t tables_length = 0;

const uint8_t* current_tables = nullptr;
uint8_t* tables_for_locale = nullptr;
char tables_locale_name[32];

uint32_t capture_count = 0;
uint32_t max_lookbehind = 0;
bool utf_mode = false;
int pattern_stack_count = 0;

// Has to be false whenever output_file is null, because the tracked allocator prints to that
// stream without testing it.
bool memory_trace_on = false;
bool jit_used_flag = false;
int jit_compile_result = 0;
size_t current_jit_stack_kib = 0;
int32_t* dfa_work_area = nullptr;
int dfa_match_count = 0;
uint32_t default_ovector_count = initial_ovector_count;
uint32_t match_data_capacity = 0;

bool skip_state = false;
vorlo_regex_t posix_regex = {};

// Overwrites pointers without freeing them, so blocks that the previous clean-up did not release
// would be lost. The per-width templates objects, pattern_stack and current_jit_stack are not
// touched here.
void reset_run_state() {
  code_unit_width = 8;
  code_unit_bytes = 1;
  input_buffer = pattern_buffer8 = nullptr;
  input_buffer_size = initial_input_buffer_size;
  pattern_buffer16 = nullptr;
  pattern_buffer16_size = 0;
  pattern_buffer32 = nullptr;
  pattern_buffer32_size = 0;
  subject_buffer = nullptr;
  subject_buffer_size = subject_length = 0;
  pattern_length = 0;
  input_file = output_file = nullptr;
  input_is_terminal = false;
  library_version[0] = unicode_version[0] = jit_target[0] = 0;
  compile_repeat_count = match_repeat_count = 0;
  compile_ticks_total = jit_compile_ticks_total = match_ticks_total = 0;
  show_total_times = false;
  perltest_mode = false;
  forbid_utf_options = 0;
  newline_default_index = 0;
  loaded_tables = nullptr;
  tables_length = 0;
  current_tables = nullptr;
  tables_for_locale = nullptr;
  // One zero byte is enough to make the name empty; the remaining 31 bytes keep their old text.
  tables_locale_name[0] = 0;
  capture_count = max_lookbehind = 0;
  utf_mode = false;
  pattern_stack_count = 0;
  memory_trace_on = false;
  jit_used_flag = false;
  jit_compile_result = 0;
  current_jit_stack_kib = 0;
  dfa_work_area = nullptr;
  dfa_match_count = 0;
  default_ovector_count = initial_ovector_count;
  match_data_capacity = 0;
  skip_state = false;
  posix_regex = {};
}
