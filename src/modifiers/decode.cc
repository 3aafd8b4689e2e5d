// decode_modifier_list walks a list item by item. An item runs to the next
// comma (a value can never contain one); the last item loses its trailing
// white space. An item whose name is not in the table is, as long as no named
// modifier has been stored yet, a run of single-character modifiers.
//
// Numbers are stored in 32-bit fields, so a number is refused when it does
// not fit: for unsigned fields the all-ones value is refused as well (it is
// what an overflowing conversion yields on a 32-bit long, and it is the "not
// set" marker of the number pairs), for signed fields the two extreme values.
// Size values may use the whole unsigned long range except its largest value.
#include "modifiers/decode.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driver/run_state.h"

namespace {

// The option bits between which a repeated x letter moves: a second x clears the first bit and
// sets the other.
constexpr uint32_t option_extended = 0x00000080u;
constexpr uint32_t option_extended_more = 0x01000000u;

// Counted in bytes, without the terminating zero.
constexpr size_t max_group_name_length = 32;

// Controls that may not be set in a pop list. pop_record_acceptable tests them together with the
// options, tables and locale fields.
constexpr uint32_t pop_forbidden_controls = ctl_hex | ctl_posix | ctl_posix_nosub | ctl_push |
                                            ctl_pushcopy | ctl_pushtablescopy | ctl_use_length;

constexpr uint16_t bsr_unicode = 1;
constexpr uint16_t bsr_anycrlf = 2;
constexpr uint16_t newline_lf = 2;

// The position of a name is the number stored for it, so CRLF is stored as 3. The exception is
// DEFAULT at position 0, which is stored as newline_lf. The order must therefore stay as it is.
const char* const newline_names[] = {"DEFAULT", "CR", "LF", "CRLF", "ANY", "ANYCRLF", "NUL"};

struct convert_name {
  const char* name;
  uint32_t bits;
};
// Searched in this order for the first name that the given part begins.
const convert_name convert_names[] = {
    {"glob", 0x10},        {"glob_no_starstar", 0x50}, {"glob_no_wild_separator", 0x30},
    {"posix_basic", 0x04}, {"posix_extended", 0x08},   {"unset", 0xFFFFFFFFu},
};

// The cast matters: isspace and isdigit are undefined for negative values, which a plain char
// above 127 can have.
bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool is_digit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// The precision of a %.*s conversion must be an int, so a longer span is cut to INT_MAX.
int span_length(const char* from, const char* to) {
  ptrdiff_t n = to - from;
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The scopes that check_modifier_context accepts while perltest_mode is on.
bool perl_scope(modifier_scope s) {
  return s == scope_pattern_perl || s == scope_subject_perl || s == scope_both_perl ||
         s == scope_subject_also_pattern_perl;
}

// The address of a record field; null for context settings and for a field
// the target record does not have.
void* record_field(const modifier_target& t, modifier_field f) {
  shared_controls* shared = nullptr;
  if (t.where == modifier_target::place::subject_record)
    shared = t.subject;
  else if (t.where == modifier_target::place::pattern_record)
    shared = t.pattern;
  // A context target leaves shared null and stops here, so callers that can meet one must handle
  // null or go through store_number.
  if (shared == nullptr) return nullptr;
  switch (f) {
    case modifier_field::options:
      return &shared->options;
    case modifier_field::control:
      return &shared->control;
    case modifier_field::control2:
      return &shared->control2;
    case modifier_field::jitstack:
      return &shared->jitstack;
    case modifier_field::replacement:
      return shared->replacement;
    case modifier_field::substitute_skip:
      return &shared->substitute_skip;
    case modifier_field::substitute_stop:
      return &shared->substitute_stop;
    default:
      break;
  }
  // p is set only for a pattern target. A field that exists only in the subject record then gives
  // null from the inner default instead of falling through to the subject code.
  if (pattern_control_record* p =
          t.where == modifier_target::place::pattern_record ? t.pattern : nullptr) {
    switch (f) {
      case modifier_field::jit:
        return &p->jit;
      case modifier_field::stackguard:
        return &p->stackguard;
      case modifier_field::tables:
        return &p->tables;
      case modifier_field::convert_type:
        return &p->convert_type;
      case modifier_field::convert_length:
        return &p->convert_length;
      case modifier_field::convert_glob_escape:
        return &p->convert_glob_escape;
      case modifier_field::convert_glob_separator:
        return &p->convert_glob_separator;
      case modifier_field::regerror_buffsize:
        return &p->regerror_buffsize;
      case modifier_field::locale:
        return p->locale;
      default:
        return nullptr;
    }
  }
  // Only a subject target gets this far, and its pointer was already found to be non-null through
  // shared.
  subject_control_record* s = t.subject;
  switch (f) {
    case modifier_field::posix_startend:
      return s->posix_startend;
    case modifier_field::callout_error:
      return s->callout_error;
    case modifier_field::callout_fail:
      return s->callout_fail;
    case modifier_field::callout_data:
      return &s->callout_data;
    case modifier_field::copy_numbers:
      return s->copy_numbers;
    case modifier_field::get_numbers:
      return s->get_numbers;
    case modifier_field::ovector_count:
      return &s->ovector_count;
    case modifier_field::start_offset:
      return &s->start_offset;
    case modifier_field::copy_names:
      return s->copy_names;
    case modifier_field::get_names:
      return s->get_names;
    default:
      return nullptr;
  }
}

// Stores a number into a 32-bit record field or a context setting.
void store_number(const modifier_target& t, modifier_field f, uint64_t value) {
  // The value is narrowed only for record fields. A context setting receives all 64 bits, which
  // the size values need. A field the record lacks is skipped without a message.
  if (t.where == modifier_target::place::context) {
    set_context_setting(t.context, f, value);
  } else if (void* field = record_field(t, f)) {
    *static_cast<uint32_t*>(field) = static_cast<uint32_t>(value);
  }
}

// Sets or clears bits of a control word, an option word or the extra compile
// options of a context.
void store_bits(const modifier_target& t, modifier_field f, uint32_t bits, bool clear) {
  // The whole word is read, changed and written back, because store_number replaces a value and
  // knows nothing of single bits. With 0x05 stored and bits 0x04, clear leaves 0x01.
  uint32_t word;
  if (t.where == modifier_target::place::context) {
    word = static_cast<uint32_t>(get_context_setting(t.context, f));
  } else {
    void* field = record_field(t, f);
    if (field == nullptr) return;
    word = *static_cast<uint32_t*>(field);
  }
  word = clear ? word & ~bits : word | bits;
  store_number(t, f, word);
}

// Reads an unsigned decimal at s. Fails on overflow, and when the value is
// larger than max.
bool read_unsigned(char* s, unsigned long max, unsigned long* value, char** after) {
  // strtoul sets errno on overflow but does not reset it on success, so a stale ERANGE would
  // refuse a good number.
  errno = 0;
  unsigned long v = std::strtoul(s, after, 10);
  // With max 0xFFFFFFFE, 4294967294 passes and 4294967295 fails. On failure *value is left alone,
  // though *after has already been moved.
  if (errno == ERANGE || v == ULONG_MAX || v > max) return false;
  *value = v;
  return true;
}

// Reads a signed decimal at s; fails outside the open 32-bit range.
bool read_signed(char* s, long* value, char** after) {
  errno = 0;
  long v = std::strtol(s, after, 10);
  // Accepts -2147483647 to 2147483646. Where long has 32 bits, the refused limits are also the
  // values strtol returns on overflow.
  if (errno == ERANGE || v >= INT32_MAX || v <= INT32_MIN) return false;
  *value = v;
  return true;
}

// Judges the record as it stands, not the modifier just read, so it has to run after each store. A
// forbidden setting that was in the record beforehand is refused as well.
bool pop_record_acceptable(const pattern_control_record& r) {
  return r.options == 0 && r.tables == 0 && r.locale[0] == 0 &&
         (r.control & pop_forbidden_controls) == 0;
}

bool refuse_for_pop(const char* name) {
  std::fprintf(output_file, "** '%s' is not valid here\n", name);
  return false;
}

// Stores a group number or name for copy or get.
bool store_number_or_name(const modifier_row& row, const modifier_target& t, char* value, char* end,
                          char** after, char* item) {
  // The first character decides between the two lists, so a name cannot begin with a digit or a
  // minus sign. An empty value counts as a name.
  if (is_digit(*value) || *value == '-') {
    long n;
    if (!read_signed(value, &n, after)) {
      std::fprintf(output_file, "** Invalid value in '%.*s'\n", span_length(item, end), item);
      return false;
    }
    // Such a row describes two fields: row.field is the list of names and row.value holds the
    // modifier_field of the list of numbers.
    auto* list = static_cast<int32_t*>(record_field(t, static_cast<modifier_field>(row.value)));
    // A negative number is not appended but empties the list, since the first negative slot ends
    // it: 1, 2, -1 becomes -1, -1. Its own value stays readable in slot 0.
    if (n < 0) {
      list[0] = static_cast<int32_t>(n);
      list[1] = -1;
      return true;
    }
    int used = 0;
    while (used < group_numbers_size && list[used] >= 0) used++;
    // One slot is kept for the end marker. With ten slots, the ninth number goes into slot 8 and
    // -1 into slot 9, and a tenth is refused. An all-zero list has no negative slot and counts as
    // full, so the record must have been set from its defaults.
    if (used >= group_numbers_size - 1) {
      std::fprintf(output_file, "** Too many numeric '%s' modifiers\n", row.name);
      return false;
    }
    list[used] = static_cast<int32_t>(n);
    list[used + 1] = -1;
    return true;
  }

  *after = end;
  auto* names = static_cast<char*>(record_field(t, row.field));
  size_t len = static_cast<size_t>(end - value);
  // An empty value clears the names only; the numbers are cleared by a negative value.
  if (len == 0) {
    names[0] = 0;
    return true;
  }
  if (len > max_group_name_length) {
    std::fprintf(output_file, "** Group name in '%s' is too long\n", row.name);
    return false;
  }
  // Each step jumps over one name and its zero, stopping at the empty name that ends the list.
  // With "ab" and "cd" stored, used goes 0, 3, 6, and the new name is written at 6 over the old
  // end marker. strnlen keeps the walk inside the array.
  size_t used = 0;
  while (used < group_names_size && names[used] != 0)
    used += strnlen(names + used, group_names_size - used) + 1;
  // The new name, its zero and the empty name that ends the list.
  if (used >= group_names_size || group_names_size - used < len + 2) {
    std::fprintf(output_file, "** Too many characters in named '%s' modifiers\n", row.name);
    return false;
  }
  std::memcpy(names + used, value, len);
  names[used + len] = 0;
  names[used + len + 1] = 0;
  return true;
}

// Reads the value of a named modifier (the text from value to end, the end
// of the item) and stores it. Sets *after to the first character after the
// value. Returns false after a message.
bool store_value(const modifier_row& row, const modifier_target& t, char* value, char* end,
                 bool negated, char* item, char** after) {
  auto invalid = [&]() {
    std::fprintf(output_file, "** Invalid value in '%.*s'\n", span_length(item, end), item);
    return false;
  };
  *after = end;
  // *after already points to the end of the item, which suits the kinds that use all of the text.
  // The others move it to where their value stops, and decode_modifier_list refuses whatever is
  // left before the comma.
  switch (row.kind) {
    case kind_character: {
      uint32_t c = 0;
      // An empty value stores 0, which means "not set" for the glob characters. Only one byte is
      // taken, so a second one is reported as a missing comma.
      if (value < end) {
        c = static_cast<unsigned char>(*value);
        *after = value + 1;
      } else {
        *after = value;
      }
      store_number(t, row.field, c);
      return true;
    }

    case kind_convert_list: {
      auto* field = static_cast<uint32_t*>(record_field(t, row.field));
      char* part = value;
      for (;;) {
        char* part_end = part;
        while (part_end < end && *part_end != ':') part_end++;
        size_t len = static_cast<size_t>(part_end - part);
        const convert_name* found = nullptr;
        // A part may be any abbreviation in either letter case. "posix" fits two names and takes
        // posix_basic because that comes first; "posix_e" reaches posix_extended.
        for (const convert_name& n : convert_names) {
          if (len <= std::strlen(n.name) && strncasecmp(part, n.name, len) == 0) {
            found = &n;
            break;
          }
        }
        // The first real name must replace the unset marker, because adding bits to all ones would
        // change nothing. "glob:posix_basic" gives 0x10, then 0x14. Parts before an invalid one
        // have already been stored.
        if (found == nullptr) return invalid();
        *field = *field == controls_unset ? found->bits : (*field | found->bits);
        if (part_end >= end) break;
        part = part_end + 1;
      }
      return true;
    }

    case kind_control_bit:
    case kind_option_bit:
      *after = value;
      store_bits(t, row.field, row.value, negated);
      return true;

    case kind_bsr: {
      size_t len = static_cast<size_t>(end - value);
      uint16_t code;
      bool set;
      // "default" and "unicode" store the same code and differ only in the flag, which tells
      // whether a convention was chosen explicitly.
      if (len == 7 && strncasecmp(value, "default", 7) == 0) {
        code = bsr_unicode;
        set = false;
      } else if (len == 7 && strncasecmp(value, "anycrlf", 7) == 0) {
        code = bsr_anycrlf;
        set = true;
      } else if (len == 7 && strncasecmp(value, "unicode", 7) == 0) {
        code = bsr_unicode;
        set = true;
      } else {
        return invalid();
      }
      store_number(t, row.field, code);
      // The flag lives in the pattern's control2 even when the code itself goes to a context. That
      // is why check_modifier_context fills in the record pointers whatever the target is.
      if (t.pattern == nullptr) return true;
      if (set)
        t.pattern->control2 |= ctl2_bsr_set;
      else
        t.pattern->control2 &= ~ctl2_bsr_set;
      return true;
    }

    case kind_number_pair: {
      if (!is_digit(*value)) return invalid();
      unsigned long n, m = 0;
      if (!read_unsigned(value, 0xFFFFFFFEul, &n, after)) return invalid();
      // Only the first number must start with a digit: after the colon the
      // conversion takes what it can, so "1:" reads as 1 and 0, and "1:x"
      // leaves x to be refused as a missing comma.
      if (**after == ':' && !read_unsigned(*after + 1, 0xFFFFFFFEul, &m, after)) return invalid();
      // Written only once both numbers have been read, so a bad second number leaves the old pair
      // intact. A lone "5" is stored as 5 and 0.
      auto* pair = static_cast<uint32_t*>(record_field(t, row.field));
      pair[0] = static_cast<uint32_t>(n);
      pair[1] = static_cast<uint32_t>(m);
      return true;
    }

    case kind_signed: {
      if (!is_digit(*value) && *value != '-') return invalid();
      long n;
      if (!read_signed(value, &n, after)) return invalid();
      *static_cast<int32_t*>(record_field(t, row.field)) = static_cast<int32_t>(n);
      return true;
    }

    case kind_optional_unsigned:
      // True both without an equals sign and with nothing after it; the row then supplies the
      // number. Any other text is read like a plain unsigned value.
      if (value >= end) {
        *after = value;
        store_number(t, row.field, row.value);
        return true;
      }
      [[fallthrough]];
    case kind_unsigned:
    case kind_size: {
      if (!is_digit(*value)) return invalid();
      unsigned long n;
      // A size is held only to the limit inside read_unsigned, which still refuses ULONG_MAX
      // itself.
      unsigned long max = row.kind == kind_size ? ULONG_MAX : 0xFFFFFFFEul;
      if (!read_unsigned(value, max, &n, after)) return invalid();
      store_number(t, row.field, n);
      return true;
    }

    case kind_newline: {
      size_t len = static_cast<size_t>(end - value);
      int index = -1;
      // The bound is the number of entries in newline_names. Lengths are compared first, so a name
      // must be complete: "any" does not match ANYCRLF.
      for (int i = 0; i < 7; i++) {
        if (len == std::strlen(newline_names[i]) &&
            strncasecmp(value, newline_names[i], len) == 0) {
          index = i;
          break;
        }
      }
      if (index < 0) return invalid();
      // "LF" and "DEFAULT" both store 2, and only ctl2_newline_set tells them apart. Without a
      // pattern record there is no flag to update.
      if (t.pattern == nullptr) {
        store_number(t, row.field, index == 0 ? newline_lf : static_cast<uint32_t>(index));
      } else if (index == 0) {
        store_number(t, row.field, newline_lf);
        t.pattern->control2 &= ~ctl2_newline_set;
      } else {
        store_number(t, row.field, static_cast<uint32_t>(index));
        t.pattern->control2 |= ctl2_newline_set;
      }
      return true;
    }

    case kind_number_or_name:
      return store_number_or_name(row, t, value, end, after, item);

    case kind_string: {
      size_t len = static_cast<size_t>(end - value);
      // row.value is the buffer size with the terminating zero, so a size of 100 takes at most 99
      // characters. The value is not zero-terminated when a comma follows, hence the copy by
      // length.
      if (len + 1 > row.value) {
        std::fprintf(output_file, "** Overlong value for '%s' (max %d code units)\n", row.name,
                     static_cast<int>(row.value) - 1);
        return false;
      }
      auto* text = static_cast<char*>(record_field(t, row.field));
      std::memcpy(text, value, len);
      text[len] = 0;
      return true;
    }
  }
  return invalid();
}

// A run of single-character modifiers from item up to end (or a newline).
// Returns the position after the run, or null after a message.
char* decode_single_characters(char* item, char* end, list_context context,
                               pattern_control_record* pattern, subject_control_record* subject) {
  char* c = item;
  for (; c < end && *c != '\n'; c++) {
    single_char_modifier* entry = nullptr;
    for (single_char_modifier& e : single_char_modifier_table) {
      if (e.letter == *c) {
        entry = &e;
        break;
      }
    }
    if (entry == nullptr) {
      std::fprintf(output_file, "** Unrecognized modifier '%c' in '%.*s'\n", *c,
                   span_length(item, end), item);
      return nullptr;
    }
    // A negative index means the long name has not been looked up yet. The result is kept in the
    // table, so each letter is searched for once and the table cannot be const.
    if (entry->index < 0) {
      entry->index = find_modifier(entry->long_name, std::strlen(entry->long_name));
      if (entry->index < 0) {
        std::fprintf(output_file,
                     "** Internal error: single-character equivalent modifier '%s' not found\n",
                     entry->long_name);
        return nullptr;
      }
    }
    const modifier_row& row = modifier_table[entry->index];
    // Passing the letter makes a refusal name what the user typed and not the long modifier name.
    modifier_target t = check_modifier_context(row, context, pattern, subject, *c);
    if (!t) return nullptr;
    auto* field = static_cast<uint32_t*>(record_field(t, row.field));
    if (field == nullptr) return nullptr;
    // The stored word is tested, not the letters of this run, so an extended bit that is already
    // in the record lets a single x switch to option_extended_more.
    if (*c == 'x' && (*field & option_extended) != 0) {
      *field = (*field & ~option_extended) | option_extended_more;
    } else {
      *field |= row.value;
    }
    // Tested after each letter so that the message names the modifier that broke the rule. A pop
    // list needs a non-null pattern here.
    if (context == context_pop && !pop_record_acceptable(*pattern)) {
      refuse_for_pop(row.name);
      return nullptr;
    }
  }
  return c;
}

}  // namespace

// Finds where a modifier's value goes from its scope, the kind of list and the records supplied. A
// refusal prints its message here, so callers just test the result and stop.
modifier_target check_modifier_context(const modifier_row& row, list_context context,
                                       pattern_control_record* pattern,
                                       subject_control_record* subject, char letter) {
  if (perltest_mode && !perl_scope(row.scope)) {
    std::fprintf(output_file, "** '%s' is not allowed in a Perl-compatible test\n", row.name);
    return {};
  }

  // The pointers are copied for every scope; only an accepted case below sets where.
  modifier_target t;
  t.pattern = pattern;
  t.subject = subject;
  switch (row.scope) {
    // The kind of list chooses between default and working context. A context that does not exist
    // leaves the target unset, so the modifier is refused instead of being dropped by
    // set_context_setting.
    case scope_compile_context:
      if (context == context_pattern_default || context == context_pattern_line) {
        t.context =
            context == context_pattern_default ? context_id::default_compile : context_id::compile;
        if (context_available(t.context)) t.where = modifier_target::place::context;
      }
      break;
    case scope_match_context:
      if (context == context_subject_default || context == context_subject_line) {
        t.context =
            context == context_subject_default ? context_id::default_match : context_id::match;
        if (context_available(t.context)) t.where = modifier_target::place::context;
      }
      break;
    case scope_pattern:
    case scope_pattern_perl:
      if (pattern != nullptr) t.where = modifier_target::place::pattern_record;
      break;
    case scope_subject:
    case scope_subject_perl:
      if (subject != nullptr) t.where = modifier_target::place::subject_record;
      break;
    case scope_both:
    case scope_both_perl:
    case scope_subject_also_pattern:
    case scope_subject_also_pattern_perl:
      // The subject record wins when both are given. The scope comparison depends on the enum
      // order: the two subject-also-pattern scopes must come after the two both scopes, or those
      // would be refused among the pattern defaults too.
      if (subject != nullptr) {
        t.where = modifier_target::place::subject_record;
      } else if (pattern != nullptr &&
                 !(row.scope >= scope_subject_also_pattern && context == context_pattern_default)) {
        t.where = modifier_target::place::pattern_record;
      }
      break;
  }

  if (!t) {
    if (letter != 0)
      std::fprintf(output_file, "** /%c is not valid here\n", letter);
    else
      std::fprintf(output_file, "** '%s' is not valid here\n", row.name);
  }
  return t;
}

// The text must be writable, since a zero is put after the last item. Items are stored as they are
// read, so after a false return the earlier ones remain in the records.
bool decode_modifier_list(char* text, list_context context, pattern_control_record* pattern,
                          subject_control_record* subject) {
  bool first_item = true;
  char* p = text;
  for (;;) {
    while (*p != 0 && (is_space(*p) || *p == ',')) p++;
    if (*p == 0) return true;

    char* end = std::strchr(p, ',');
    if (end == nullptr) {
      end = p + std::strlen(p);
      while (end > p && is_space(end[-1])) end--;
      *end = 0;
    }

    // The sign is skipped before item is set, so the name lookup and the messages see the name
    // alone.
    bool negated = *p == '-';
    if (negated) p++;
    char* item = p;
    char* name_end = item;
    while (name_end < end && *name_end != '=') name_end++;
    int index = find_modifier(item, static_cast<size_t>(name_end - item));

    if (index < 0) {
      if (!first_item) {
        std::fprintf(output_file, "** Unrecognized modifier '%.*s'\n", span_length(item, end),
                     item);
        if (end - item == 1)
          std::fprintf(output_file, "** Single-character modifiers must come first\n");
        return false;
      }
      // Single-character modifiers only ever set bits, so a '-' before them
      // has no meaning.
      if (negated) {
        std::fprintf(output_file, "** '-' is not valid for '%.*s'\n", span_length(item, end), item);
        return false;
      }
      p = decode_single_characters(item, end, context, pattern, subject);
      if (p == nullptr) return false;
      // first_item stays true, so several runs of letters, separated by commas, may come before
      // the first named modifier.
      continue;
    }

    const modifier_row& row = modifier_table[index];
    char* value = name_end;
    switch (row.kind) {
      case kind_control_bit:
      case kind_option_bit:
        // A bit modifier takes no value, so an equals sign is an error. Past this check value
        // equals end, which is where store_value leaves *after for these kinds.
        if (name_end < end) {
          std::fprintf(output_file, "** Unrecognized modifier '%.*s'\n", span_length(item, end),
                       item);
          return false;
        }
        break;
      case kind_optional_unsigned:
        if (name_end < end) value = name_end + 1;
        if (negated) {
          std::fprintf(output_file, "** '-' is not valid for '%s'\n", row.name);
          return false;
        }
        break;
      default:
        // Only the equals sign is required here. Whether the text after it may be empty is left to
        // each kind in store_value.
        if (name_end >= end) {
          std::fprintf(output_file, "** '=' expected after '%s'\n", row.name);
          return false;
        }
        if (negated) {
          std::fprintf(output_file, "** '-' is not valid for '%s'\n", row.name);
          return false;
        }
        value = name_end + 1;
        break;
    }

    modifier_target t = check_modifier_context(row, context, pattern, subject, 0);
    if (!t) return false;

    char* after;
    if (!store_value(row, t, value, end, negated, item, &after)) return false;
    // Catches text left over after a value: "12abc" stops at the a, by which time 12 is stored. A
    // space is accepted, so a number may be followed by the next item without a comma.
    if (*after != ',' && *after != '\n' && *after != ' ' && *after != 0) {
      std::fprintf(output_file, "** Comma expected after modifier item '%s'\n", row.name);
      return false;
    }
    if (context == context_pop && !pop_record_acceptable(*pattern)) return refuse_for_pop(row.name);

    // From here on an unknown name is an error and no longer tried as a run of letters.
    first_item = false;
    p = after;
  }
}
