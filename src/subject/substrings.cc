// Substring extraction in its fixed order: copies by number, copies by name,
// gets by number, gets by name, then the whole list. One failing item is
// reported and the next is tried.
#include "subject/substrings.h"

#include <cstdio>
#include <cstring>

#include "driver/run_state.h"
#include "modifiers/controls.h"
#include "output/char_print.h"
#include "pattern/convert_width.h"
#include "subject/error_text.h"

namespace {

// The limit is in bytes for every width, giving 1024, 512 or 256 code units.
constexpr size_t copy_buffer_bytes = 1024;
// A name shared by several groups has no single number. This negative result is therefore not
// reported as a missing group, and group_suffix prints "(non-unique)" for it.
constexpr int error_non_unique_name = -50;

// The name in code units of the width in use, zero-terminated. In 16- and
// 32-bit mode it lives in the pattern buffer of that width, whose pattern
// text is no longer needed once the pattern is compiled.
template <typename CU>
const CU* name_in_width(const char* name) {
  auto* text = reinterpret_cast<const uint8_t*>(name);
  size_t length = std::strlen(name);
  if constexpr (sizeof(CU) == 1) {
    return text;
  } else if constexpr (sizeof(CU) == 2) {
    // A failed conversion gives null, which callers turn into VORLO_ERROR_NOSUBSTRING without
    // calling the library. The converted name lasts until the next conversion overwrites the
    // buffer, so each loop finishes with one name before fetching the next.
    if (convert_to_16(text, utf_mode, &length) != 0) return nullptr;
    return pattern_buffer16;
  } else {
    if (convert_to_32(text, utf_mode, &length) != 0) return nullptr;
    return pattern_buffer32;
  }
}

// The next name of a list of zero-terminated names ended by an empty one.
const char* next_name(const char* name) {
  // For a list holding "one", "two" and the empty end mark, the first step moves 4 bytes on to
  // "two" and the next 4 bytes on to the end mark, where the loops stop.
  return name + std::strlen(name) + 1;
}

bool error_text(int rc) {
  return print_subject_error(rc, "", "\n");
}

}  // namespace

template <int W>
bool extract_substrings(bool utf, int pairs) {
  using L = lib<W>;
  using CU = typename L::code_unit;
  auto* md = objects<W>.match_data;
  auto* code = objects<W>.compiled_code;
  FILE* out = output_file;
  CU copy_buffer[copy_buffer_bytes / sizeof(CU)];
  const auto& controls = subject_controls;

  // A negative entry ends the list early. The index is tested first, so a completely filled array
  // is not read past its end.
  for (int i = 0; i < group_numbers_size && controls.copy_numbers[i] >= 0; i++) {
    const int n = controls.copy_numbers[i];
    // Goes in as the room in the buffer and comes back as the substring's length, so it must be
    // set again for each item.
    size_t length = copy_buffer_bytes / sizeof(CU);
    int rc = L::substring_copy_bynumber(md, static_cast<uint32_t>(n), copy_buffer, &length);
    if (rc < 0) {
      std::fprintf(out, "Copy substring %d failed (%d): ", n, rc);
      if (!error_text(rc)) return false;
      continue;
    }
    size_t asked;
    // Asks for the length by a second route to check the copy against it. A mismatch or a failure
    // here is reported, but the copied text is still printed.
    rc = L::substring_length_bynumber(md, static_cast<uint32_t>(n), &asked);
    if (rc < 0) {
      std::fprintf(out, "Get substring %d length failed (%d): ", n, rc);
      if (!error_text(rc)) return false;
    } else if (asked != length) {
      std::fprintf(out, "Mismatched substring lengths: %zu %zu\n", length, asked);
    }
    std::fprintf(out, "%2dC ", n);
    print_chars(copy_buffer, static_cast<ptrdiff_t>(length), utf, out);
    std::fprintf(out, " (%zu)\n", length);
  }

  auto group_of = [&](const char* name, const CU* unit_name) {
    int number =
        unit_name ? L::substring_number_from_name(code, unit_name) : VORLO_ERROR_NOSUBSTRING;
    if (number < 0 && number != error_non_unique_name)
      std::fprintf(out, "Number not found for group '%s'\n", name);
    return number;
  };
  auto group_suffix = [&](int number) {
    if (number < 0)
      std::fputs(" (non-unique)\n", out);
    else
      std::fprintf(out, " (group %d)\n", number);
  };

  for (const char* name = controls.copy_names; *name != 0; name = next_name(name)) {
    const CU* unit_name = name_in_width<CU>(name);
    // The number serves the messages only, since the copy itself goes by name. An unknown name
    // thus prints "Number not found" before the copy's own failure line.
    const int number = group_of(name, unit_name);
    size_t length = copy_buffer_bytes / sizeof(CU);
    int rc = unit_name ? L::substring_copy_byname(md, unit_name, copy_buffer, &length)
                       : VORLO_ERROR_NOSUBSTRING;
    if (rc < 0) {
      std::fprintf(out, "Copy substring '%s' failed (%d): ", name, rc);
      if (!error_text(rc)) return false;
      continue;
    }
    size_t asked;
    rc = L::substring_length_byname(md, unit_name, &asked);
    if (rc < 0) {
      std::fprintf(out, "Get substring '%s' length failed (%d): ", name, rc);
      if (!error_text(rc)) return false;
    } else if (asked != length) {
      std::fprintf(out, "Mismatched substring lengths: %zu %zu\n", length, asked);
    }
    std::fputs("  C ", out);
    print_chars(copy_buffer, static_cast<ptrdiff_t>(length), utf, out);
    std::fprintf(out, " (%zu) %s", length, name);
    group_suffix(number);
  }

  for (int i = 0; i < group_numbers_size && controls.get_numbers[i] >= 0; i++) {
    const int n = controls.get_numbers[i];
    CU* substring = nullptr;
    size_t length = 0;
    // On success the library hands over a block that must be released after printing; the failure
    // path leaves without freeing.
    int rc = L::substring_get_bynumber(md, static_cast<uint32_t>(n), &substring, &length);
    if (rc < 0) {
      std::fprintf(out, "Get substring %d failed (%d): ", n, rc);
      if (!error_text(rc)) return false;
      continue;
    }
    std::fprintf(out, "%2dG ", n);
    print_chars(substring, static_cast<ptrdiff_t>(length), utf, out);
    std::fprintf(out, " (%zu)\n", length);
    L::substring_free(substring);
  }

  for (const char* name = controls.get_names; *name != 0; name = next_name(name)) {
    const CU* unit_name = name_in_width<CU>(name);
    const int number = group_of(name, unit_name);
    CU* substring = nullptr;
    size_t length = 0;
    int rc = unit_name ? L::substring_get_byname(md, unit_name, &substring, &length)
                       : VORLO_ERROR_NOSUBSTRING;
    if (rc < 0) {
      std::fprintf(out, "Get substring '%s' failed (%d): ", name, rc);
      if (!error_text(rc)) return false;
      continue;
    }
    std::fputs("  G ", out);
    print_chars(substring, static_cast<ptrdiff_t>(length), utf, out);
    std::fprintf(out, " (%zu) %s", length, name);
    group_suffix(number);
    L::substring_free(substring);
  }

  if (controls.control & ctl_getall) {
    CU** list = nullptr;
    size_t* lengths = nullptr;
    int rc = L::substring_list_get(md, &list, &lengths);
    if (rc < 0) {
      std::fprintf(out, "get substring list failed (%d): ", rc);
      // The list is the last item, so the result can be returned directly: false if the error text
      // could not be had, otherwise true.
      return error_text(rc);
    }
    // The list holds one entry per pair of the match result and a null;
    // more pairs may have been shown (allcaptures, allvector), and no entry
    // past the null may be read.
    int i = 0;
    for (; i < pairs && list[i] != nullptr; i++) {
      std::fprintf(out, "%2dL ", i);
      print_chars(list[i], static_cast<ptrdiff_t>(lengths[i]), utf, out);
      std::fputc('\n', out);
    }
    // Reaching pairs means that no null was met on the way, so the next entry must be it. With 2
    // pairs, entries 0 and 1 are printed and entry 2 is checked; an earlier null leaves i below
    // pairs and skips the read.
    if (i == pairs && list[pairs > 0 ? pairs : 0] != nullptr)
      std::fputs("string list not terminated by NULL\n", out);
    L::substring_list_free(list);
  }
  return true;
}

// The template body is visible in this source file alone, so each width that callers use needs its
// instantiation here or the link fails.
template bool extract_substrings<8>(bool, int);
template bool extract_substrings<16>(bool, int);
template bool extract_substrings<32>(bool, int);
