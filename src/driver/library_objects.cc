#include "driver/library_objects.h"

#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"

int library_self_check() {
  std::strcpy(library_version, "0.1");
  unicode_version[0] = 0;
  jit_target[0] = 0;
  return 0;
}

void create_library_objects() {}

bool pattern_is_held() {
  return false;
}

void release_held_pattern() {}

void release_library_objects() {
  std::free(pattern_buffer16);
  pattern_buffer16 = nullptr;
  std::free(pattern_buffer32);
  pattern_buffer32 = nullptr;
}
