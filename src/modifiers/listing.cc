/*
 * Writes a two-section reference of modifiers, the pattern section first and then the subject
 * section. For each section the modifier table is filtered by scope into a local array, which is
 * then printed in two columns that read downwards, so table order is kept. The padding between
 * columns relies on abbreviation_width agreeing with what print_modifier_entry writes.
 */
#include "modifiers/listing.h"

#include <cstring>

namespace {

// Compile-context scopes count as pattern modifiers and match-context scopes as subject ones; the
// two scope_both values appear in both sections.
bool in_section(modifier_scope scope, bool pattern_section) {
  switch (scope) {
    case scope_compile_context:
    case scope_pattern:
    case scope_pattern_perl:
      return pattern_section;
    case scope_match_context:
    case scope_subject:
    case scope_subject_perl:
    case scope_subject_also_pattern:
    case scope_subject_also_pattern_perl:
      return !pattern_section;
    case scope_both:
    case scope_both_perl:
      return true;
  }
  return true;  // an unknown scope is reported and still listed
}

// Relies on the scope values running without gaps from 0 and on the enum being unsigned, so one
// upper bound is enough.
bool known_scope(modifier_scope scope) {
  return scope <= scope_subject_also_pattern_perl;
}

// Room taken by " (c)" after a name that has an abbreviation.
int abbreviation_width(const modifier_row& row) {
  for (const single_char_modifier& s : single_char_modifier_table)
    if (std::strcmp(s.long_name, row.name) == 0) return 4;
  return 0;
}

}  // namespace

void print_modifier_entry(FILE* out, const modifier_row& row, bool pattern_section) {
  bool star = !pattern_section && (row.scope == scope_subject_also_pattern ||
                                   row.scope == scope_subject_also_pattern_perl);
  std::fprintf(out, "%c%s", star ? '*' : ' ', row.name);
  for (const single_char_modifier& s : single_char_modifier_table)
    if (std::strcmp(s.long_name, row.name) == 0) std::fprintf(out, " (%c)", s.letter);
}

void print_modifier_listing(FILE* out, bool pattern_section, const char* title) {
  const modifier_row* rows[modifier_table_size];
  int extra[modifier_table_size];
  int n = 0;
  // Messages about unknown scopes come out before the section title, because the title is printed
  // only after this loop.
  for (const modifier_row& row : modifier_table) {
    if (!known_scope(row.scope))
      std::fprintf(out, "** Unknown type for modifier '%s'\n", row.name);
    else if (!in_section(row.scope, pattern_section))
      continue;
    rows[n] = &row;
    extra[n] = abbreviation_width(row);
    n++;
  }

  std::fprintf(out, "-------------- %s MODIFIERS --------------\n", title);
  // Rounding up gives the left column the odd entry: with n = 5, r is 3, so entries 0 to 2 go
  // left, 3 and 4 go right, and the last line has no right half.
  int r = (n + 1) / 2;
  for (int i = 0; i < r; i++) {
    print_modifier_entry(out, *rows[i], pattern_section);
    if (i + r < n) {
      // With the marker, the left entry fills 28 columns: an 8-letter name with an abbreviation
      // gets 27 - 4 - 8 = 15 spaces. A negative width would make printf pad by its absolute value,
      // hence the clamp to 0.
      int pad = 27 - extra[i] - static_cast<int>(std::strlen(rows[i]->name));
      std::fprintf(out, "%*s", pad > 0 ? pad : 0, "");
      print_modifier_entry(out, *rows[i + r], pattern_section);
    }
    std::fputc('\n', out);
  }
}

void list_modifiers(FILE* out) {
  std::fprintf(out,
               "An asterisk on a subject modifier means that it may be given on a pattern\n"
               "line, in order to apply to all subjects matched by that pattern. Modifiers\n"
               "that are listed for both patterns and subjects have different effects in\n"
               "each case.\n\n");
  print_modifier_listing(out, true, "PATTERN");
  std::fputc('\n', out);
  print_modifier_listing(out, false, "SUBJECT");
}
