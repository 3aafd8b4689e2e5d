// Property name lookup and property tests for \p and \P.
// Tests: tests/unit/unicode_properties_test.cc, unicode_report_test.cc.
#include <cstring>

#include "unicode/tables/ucd_names.h"
#include "unicode/ucd.h"

namespace vorlo::ucd {

const record beyond_unicode_record = {gc_cn, sc_unknown, bidi_l, gb_other, 0, 0, 0, 0, 0};

namespace {

// Longest name in the table is well below this; longer input cannot match.
constexpr std::size_t max_loose_name = 64;

const char* entry_name(int i) {
  return property_names + property_name_entries[i].name_offset;
}

// Binary search of the sorted table; returns the entry index or -1.
int find_entry(std::string_view name) {
  int lo = 0, hi = property_name_count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    const char* n = entry_name(mid);
    std::size_t nl = std::strlen(n);
    int cmp = std::memcmp(n, name.data(), nl < name.size() ? nl : name.size());
    if (cmp == 0) cmp = nl < name.size() ? -1 : nl > name.size() ? 1 : 0;
    if (cmp == 0) return mid;
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

bool is_script_type(int t) {
  return t == pt_script || t == pt_script_ext;
}
bool is_category_type(int t) {
  return t == pt_cased_letter || t == pt_gc_group || t == pt_gc;
}

// The long names of the general categories and their groups, which Perl
// accepts besides the short ones, and Perl's own names for properties the
// table holds under other names (XPosixAlpha is Alphabetic, Word is Xwd,
// Title is Lt, ...). They stay out of the name table because the listings
// of the driver show that table's names as they are.
struct name_alias {
  const char* long_name;  // loose form: lower case, no separators
  const char* short_name;
};
constexpr name_alias name_aliases[] = {
    {"casedletter", "lc"},
    {"closepunctuation", "pe"},
    {"cntrl", "cc"},
    {"combiningmark", "m"},
    {"connectorpunctuation", "pc"},
    {"control", "cc"},
    {"currencysymbol", "sc"},
    {"dashpunctuation", "pd"},
    {"decimalnumber", "nd"},
    {"digit", "nd"},
    {"enclosingmark", "me"},
    {"finalpunctuation", "pf"},
    {"format", "cf"},
    {"initialpunctuation", "pi"},
    {"letter", "l"},
    {"letternumber", "nl"},
    {"lineseparator", "zl"},
    {"lowercaseletter", "ll"},
    {"mark", "m"},
    {"mathsymbol", "sm"},
    {"modifierletter", "lm"},
    {"modifiersymbol", "sk"},
    {"nonspacingmark", "mn"},
    {"number", "n"},
    {"openpunctuation", "ps"},
    {"other", "c"},
    {"otherletter", "lo"},
    {"othernumber", "no"},
    {"otherpunctuation", "po"},
    {"othersymbol", "so"},
    {"paragraphseparator", "zp"},
    {"privateuse", "co"},
    {"punct", "p"},
    {"punctuation", "p"},
    {"separator", "z"},
    {"spaceseparator", "zs"},
    {"spacingmark", "mc"},
    {"surrogate", "cs"},
    {"symbol", "s"},
    {"titlecaseletter", "lt"},
    {"unassigned", "cn"},
    {"uppercaseletter", "lu"},
    {"alnum", "xan"},
    {"spaceperl", "whitespace"},
    {"title", "lt"},
    {"titlecase", "lt"},
    {"word", "xwd"},
    {"xdigit", "hexdigit"},
    {"xperlspace", "whitespace"},
    {"xposixalnum", "xan"},
    {"xposixalpha", "alphabetic"},
    {"xposixcntrl", "cc"},
    {"xposixdigit", "nd"},
    {"xposixlower", "lowercase"},
    {"xposixspace", "whitespace"},
    {"xposixupper", "uppercase"},
    {"xposixword", "xwd"},
    {"xposixxdigit", "hexdigit"},
};

// A table entry, or the entry an alias stands for.
int find_name(std::string_view name) {
  int i = find_entry(name);
  if (i >= 0) return i;
  for (const name_alias& a : name_aliases)
    if (name == a.long_name) return find_entry(a.short_name);
  return -1;
}

// A bare name, or the same after an "is" prefix.
int find_plain(std::string_view name) {
  int i = find_name(name);
  if (i < 0 && name.size() > 2 && name.substr(0, 2) == "is") i = find_name(name.substr(2));
  return i;
}

}  // namespace

bool find_property(std::string_view name, property_ref& out) {
  char buffer[max_loose_name];
  std::size_t n = 0;
  constexpr std::size_t no_equals = static_cast<std::size_t>(-1);
  std::size_t equals = no_equals;  // where the value starts after "key=" or "key:"
  for (char ch : name) {
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    if ((ch == '=' || ch == ':') && equals == no_equals) {
      equals = n;
      continue;
    }
    if (n == max_loose_name) return false;
    buffer[n++] = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
  }
  std::string_view all(buffer, n);
  if (equals == no_equals) {
    int i = find_plain(all);
    if (i < 0) return false;
    out = {property_name_entries[i].type, property_name_entries[i].value};
    return true;
  }
  std::string_view key = all.substr(0, equals);
  std::string_view value = all.substr(equals);
  if (key == "sc" || key == "script" || key == "scx" || key == "scriptextensions") {
    int i = find_entry(value);
    if (i < 0 || !is_script_type(property_name_entries[i].type)) return false;
    // Under scx= a script that extension lists name takes their test; the
    // others match by Script alone, which is the same set, except Common and
    // Inherited: their characters with an extension list (U+0640 is Common
    // by Script, Arabic, Syriac and others by extension) are left out.
    int value = property_name_entries[i].value;
    bool by_extension = key == "scx" || key == "scriptextensions";
    int type = !by_extension                                 ? static_cast<int>(pt_script)
               : value == sc_common || value == sc_inherited ? static_cast<int>(pt_script_ext)
                                                             : property_name_entries[i].type;
    out = {type, value};
    return true;
  }
  if (key == "gc" || key == "generalcategory") {
    int i = find_name(value);
    if (i < 0 || !is_category_type(property_name_entries[i].type)) return false;
    out = {property_name_entries[i].type, property_name_entries[i].value};
    return true;
  }
  if (key == "bc" || key == "bidiclass") {
    char bidi[max_loose_name + 4] = "bidi";
    std::memcpy(bidi + 4, value.data(), value.size());
    int i = find_entry(std::string_view(bidi, value.size() + 4));
    if (i < 0 || property_name_entries[i].type != pt_bidi) return false;
    out = {pt_bidi, property_name_entries[i].value};
    return true;
  }
  return false;
}

namespace {

bool is_white_space(std::uint32_t c) {
  return has_binary_property(c, bp_whitespace);
}

bool is_word(std::uint32_t c, const record& r) {
  int g = gc_group_of[r.general_category];
  return has_binary_property(c, bp_alphabetic) || g == gcg_m || r.general_category == gc_nd ||
         r.general_category == gc_pc || has_binary_property(c, bp_joincontrol);
}

bool is_graph(std::uint32_t c, const record& r) {
  int g = r.general_category;
  return !is_white_space(c) && g != gc_cc && g != gc_cs && g != gc_cn;
}

}  // namespace

bool has_property(std::uint32_t c, int type, int value) {
  const record& r = lookup(c);
  switch (type) {
    case pt_any:
      return true;
    case pt_cased_letter:
      return r.general_category == gc_lu || r.general_category == gc_ll ||
             r.general_category == gc_lt;
    case pt_gc_group:
      return gc_group_of[r.general_category] == value;
    case pt_gc:
      return r.general_category == value;
    case pt_script:
      return r.script == value;
    case pt_script_ext:
      return value >= 0 && value < script_count && in_script_extensions(c, value);
    case pt_alnum:
      return has_binary_property(c, bp_alphabetic) || r.general_category == gc_nd;
    case pt_space:
    case pt_posix_space:
      return is_white_space(c);
    case pt_word:
      return is_word(c, r);
    case pt_caseless_set:
      return value != 0 && r.caseless_set == value;
    case pt_ucn:
      return c == '$' || c == '@' || c == '`' ||
             (c >= 0xA0 && c <= max_code_point && (c < 0xD800 || c > 0xDFFF));
    case pt_bidi:
      return r.bidi_class == value;
    case pt_binary:
      return value >= 0 && value < binary_property_count && has_binary_property(c, value);
    case pt_graph:
      return is_graph(c, r);
    case pt_print:
      // Graph plus the horizontal spaces that are not controls.
      return is_graph(c, r) || (r.general_category == gc_zs);
    case pt_punct:
      return gc_group_of[r.general_category] == gcg_p ||
             (c < 0x80 && gc_group_of[r.general_category] == gcg_s);
    default:
      return false;
  }
}

}  // namespace vorlo::ucd
