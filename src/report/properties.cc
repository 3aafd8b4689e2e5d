// Property-name lookup for the pattern reports and the -LP / -LS listings.
//
// The listings print synonym groups in two columns. A group collects every
// table entry with the same (type, value); since the table is sorted by name,
// groups appear in the order of their alphabetically first name.
#include "report/properties.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "report/property_names.h"

namespace {

constexpr unsigned type_script = 4;
constexpr unsigned type_script_ext = 5;
constexpr unsigned type_binary = 13;

// The listings have fixed sizes; half of each goes in the left column.
constexpr int script_group_count = 162;
constexpr int property_group_count = 52;
// A group holds at most this many names; more are reported and left out.
constexpr int max_synonyms = 5;
constexpr std::size_t column_width = 40;

bool is_script_type(unsigned t) {
  return t == type_script || t == type_script_ext;
}

}  // namespace

const char* find_property_name(unsigned type, unsigned value) {
  const char* longest = nullptr;
  std::size_t longest_length = 0;
  int found = 0;
  for (int i = property_name_table_size - 1; i >= 0; i--) {
    const property_name_entry& e = property_name_table[i];
    // Scripts of both kinds share one numbering. A script query finds either
    // kind; an extension query finds scripts of the first kind too, since
    // Common and Inherited have no entry of the second kind but compile to it
    // as scx=Common and scx=Inherited.
    bool accepted = e.type == type || (is_script_type(type) && is_script_type(e.type));
    if (!accepted || e.value != value) continue;
    const char* name = property_name_text(e);
    std::size_t length = std::strlen(name);
    if (length == 3 && is_script_type(e.type)) return name;
    if (length > longest_length) {
      longest = name;
      longest_length = length;
    }
    if (++found == 2) break;
  }
  return longest != nullptr ? longest : "??";
}

void format_property_group(const int* group, std::string& out, bool scripts) {
  out.clear();
  if (group[0] < 0) return;
  int main_index = -1;
  if (scripts) {
    for (int k = 0; group[k] >= 0; k++) {
      if (std::strlen(property_name_block + group[k]) == 3) {
        main_index = k;
        break;
      }
    }
  }
  if (main_index < 0) {
    std::size_t longest = 0;
    for (int k = 0; group[k] >= 0; k++) {
      std::size_t length = std::strlen(property_name_block + group[k]);
      if (length > longest) {
        longest = length;
        main_index = k;
      }
    }
  }
  out = property_name_block + group[main_index];
  const char* separator = " (";
  for (int k = 0; group[k] >= 0; k++) {
    if (k == main_index) continue;
    out += separator;
    out += property_name_block + group[k];
    separator = ", ";
  }
  if (separator[0] == ',') out += ")";
}

int list_properties(bool scripts_only) {
  struct group {
    unsigned type, value;
    int names[max_synonyms + 1];
    int count;
  };
  std::vector<group> groups;
  for (int i = 0; i < property_name_table_size; i++) {
    const property_name_entry& e = property_name_table[i];
    if (scripts_only ? !is_script_type(e.type) : e.type != type_binary) continue;
    group* g = nullptr;
    for (group& candidate : groups)
      if (candidate.type == e.type && candidate.value == e.value) g = &candidate;
    if (g == nullptr) {
      groups.push_back(group{e.type, e.value, {-1}, 0});
      g = &groups.back();
    }
    if (g->count == max_synonyms) {
      std::printf("** Too many synonyms: %s ignored\n", property_name_text(e));
      continue;
    }
    g->names[g->count++] = e.name_offset;
    g->names[g->count] = -1;
  }

  std::printf("-------------------------- SUPPORTED %s --------------------------\n\n",
              scripts_only ? "SCRIPTS" : "PROPERTIES");
  if (!scripts_only) {
    std::printf(
        "This release of VORLO supports Unicode's general category properties such\n"
        "as Lu (upper case letter), bi-directional properties such as Bidi_Class,\n"
        "and the following binary (yes/no) properties:\n\n");
  }
  const int fixed = scripts_only ? script_group_count : property_group_count;
  const int half = fixed / 2;
  const int none[] = {-1};
  auto names_of = [&](int index) -> const int* {
    return index < fixed && index < static_cast<int>(groups.size()) ? groups[index].names : none;
  };
  std::string left, right;
  for (int r = 0; r < half; r++) {
    format_property_group(names_of(r), left, scripts_only);
    format_property_group(names_of(r + half), right, scripts_only);
    std::fputs(left.c_str(), stdout);
    for (std::size_t k = left.size(); k < column_width; k++) std::fputc(' ', stdout);
    std::printf("%s\n", right.c_str());
  }
  return 0;
}
