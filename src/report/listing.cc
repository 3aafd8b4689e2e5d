// The compiled-code listing, written once over the code-unit type.
//
// Each item is printed from its opcode and operands as opcodes.h lays them
// out. Most lines are "<offset column><body>", where the offset column is
// "%3d " with fullbincode and four spaces with bincode; brackets add a link
// column of the same width. A run of literal characters with the same
// opcode shares one line; a class or back reference prints the repeat that
// follows it on its own line.
//
// Bounds: `remaining` is the number of code units between the current item
// and the end of the block. Every operand read is checked against it first,
// so a damaged or truncated block ends the listing early rather than being
// read past its end.
#include "report/listing.h"

#include <cctype>
#include <cstddef>
#include <cstring>

#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "output/char_print.h"
#include "report/info.h"

#if __has_include("report/properties.h")
#include "report/properties.h"
// Defined only if the property header was found, so that property_name below can choose between
// the real lookup and a fixed text and still compile without it.
#define VORLO_HAVE_PROPERTY_NAMES 1
#endif

using namespace vorlo::format;

namespace {

// The UTF bit of the overall options.
constexpr uint32_t option_utf = 0x00080000u;

// Callers read the first character of the result straight away, so it must not be null.
const char* property_name(unsigned type, unsigned value) {
#ifdef VORLO_HAVE_PROPERTY_NAMES
  return find_property_name(type, value);
#else
  (void)type;
  (void)value;
  return "??";
#endif
}

// run() checks an item's own opcode, but the type operand of a repeated type arrives here
// unchecked. The range test keeps such a value from indexing past the name table.
const char* opcode_name(uint32_t op) {
  return op < opcode_count ? opcode_names[op] : "??";
}

// One character operand through the width's code-unit printer; returns the
// units used beyond the first.
int print_code_char(FILE* f, const uint8_t* p, bool utf, size_t available) {
  return print_code_unit_8(f, p, utf, available);
}
int print_code_char(FILE* f, const uint16_t* p, bool utf, size_t available) {
  return print_code_unit_16(f, p, utf, available);
}
// A 32-bit unit holds a whole character, so the number of units left does not matter here.
int print_code_char(FILE* f, const uint32_t* p, bool utf, size_t) {
  return print_code_unit_32(f, *p, utf);
}

// Works on single units and joins no UTF sequences: in an 8-bit name, a character stored as C3 A9
// comes out as \x{c3}\x{a9}.
void print_unit_plain(FILE* f, uint32_t c) {
  if (c >= 32 && c <= 126)
    std::fprintf(f, "%c", static_cast<int>(c));
  else
    std::fprintf(f, "\\x{%x}", c);
}

template <typename Unit>
void print_units_plain(FILE* f, const Unit* p, size_t n) {
  for (size_t i = 0; i < n; i++) print_unit_plain(f, p[i]);
}

// A member of a class map.
void print_map_value(FILE* f, unsigned c) {
  // These two have a meaning inside the printed brackets, so as plain members they get a
  // backslash.
  if (c == '-' || c == ']')
    std::fprintf(f, "\\%c", c);
  else if (c >= 32 && c <= 126)
    std::fprintf(f, "%c", c);
  else
    std::fprintf(f, "\\x%02x", c);
}

// Prints the map's members with neighbours drawn together: a, b and c become `a-c`, while a and b
// alone become `ab`, since a hyphen would save nothing. With `complement` each bit is flipped
// before it is tested, so the units absent from the map are listed.
void print_class_map(FILE* f, const uint8_t* map, bool complement) {
  auto member = [&](unsigned c) { return (((map[c / 8] >> (c % 8)) & 1) != 0) != complement; };
  for (unsigned c = 0; c < 256; c++) {
    if (!member(c)) continue;
    unsigned e = c;
    while (e < 255 && member(e + 1)) e++;
    print_map_value(f, c);
    if (e > c) {
      if (e > c + 1) std::fputc('-', f);
      print_map_value(f, e);
    }
    // Everything up to e has been dealt with; the loop's own increment goes on from the unit after
    // it.
    c = e;
  }
}

// Reads three units at p: opcode, property type and value. Nothing is checked here, so the caller
// must know that all three can be read.
template <typename Unit>
void print_property(FILE* f, const Unit* p, const char* before, const char* after) {
  uint32_t op = p[0], type = p[1], value = p[2];
  // For this type the value is an index into caseless_sets, where a set runs up to a negative
  // entry. The count test also ends the loop for an index outside the table.
  if (type == prop_caseless_set) {
    std::fprintf(f, "%s%sclist", before, op == op_property ? "" : "not ");
    for (uint32_t i = value; i < caseless_sets_count && caseless_sets[i] >= 0; i++)
      std::fprintf(f, " %04x", static_cast<unsigned>(caseless_sets[i]));
    std::fputs(after, f);
    return;
  }
  // The first letter is raised to upper case, so a script named `greek` prints as `script:Greek`.
  // Testing name[0] avoids stepping past the end of an empty name.
  const char* name = property_name(type, value);
  std::fprintf(f, "%s%s %s%c%s%s", before, opcode_name(op), type == prop_script ? "script:" : "",
               std::toupper(static_cast<unsigned char>(name[0])), name[0] ? name + 1 : "", after);
}

// Walks one compiled block and prints it item by item. The object only borrows the block and the
// stream, so both must outlive it.
template <typename Unit>
class lister {
 public:
  lister(const compiled_header* h, FILE* f, bool show_offsets)
      : h_(h), f_(f), offsets_(show_offsets), utf_((h->compiled_options & option_utf) != 0) {}

  void run();

 private:
  // Sizes of a link, a count and a class map in code units. They depend on the unit type, so
  // operand positions are written in terms of them: p + 1 + L is what follows a link.
  static constexpr unsigned L = link_size<Unit>, I = count_size<Unit>, B = class_map_units<Unit>;

  const compiled_header* h_;
  FILE* f_;
  bool offsets_;
  // Taken from the options stored in the block, so characters are decoded as the pattern itself
  // was compiled.
  bool utf_;
  const Unit* code_ = nullptr;

  // Shows the link stored right after the opcode. Without offsets the column is left blank at the
  // same width, which keeps the opcode names aligned.
  void link_column(const Unit* p) {
    if (offsets_)
      std::fprintf(f_, "%3d ", static_cast<int>(get_link(p + 1)));
    else
      std::fputs("    ", f_);
  }

  // Name of name-table entry `index`, unit by unit up to its zero.
  void print_table_name(uint32_t index) {
    // A bad index, or entries too small to hold a name, print nothing; the caller's angle brackets
    // then stay empty.
    if (index >= h_->name_table_entries || h_->name_table_entry_units <= name_number_units<Unit>)
      return;
    const Unit* name = name_entry_name<Unit>(h_, index);
    // The entry's size bounds the scan as well, so a name without a zero cannot run on into the
    // next entry.
    size_t max = h_->name_table_entry_units - name_number_units<Unit>;
    size_t n = 0;
    while (n < max && name[n] != 0) n++;
    print_units_plain(f_, name, n);
  }

  // The repeat that may follow a class or back reference at q; returns the
  // units it used (0 when the next item is not a repeat or does not fit).
  size_t repeat_suffix(const Unit* q, size_t remaining) {
    if (remaining == 0) return 0;
    uint32_t op = q[0];
    if ((op >= op_rep_star && op <= op_rep_lazy_query) ||
        (op >= op_rep_poss_star && op <= op_rep_poss_query)) {
      std::fputs(opcode_names[op], f_);
      return opcode_lengths<Unit>()[op];
    }
    if (op == op_rep_range || op == op_rep_lazy_range || op == op_rep_poss_range) {
      size_t len = opcode_lengths<Unit>()[op];
      // A range that is cut off is not read. run() meets the same opcode next, finds that it does
      // not fit and ends the listing there.
      if (len > remaining) return 0;
      // A maximum of 0 means no upper limit: 2 and 0 print as {2,}, 2 and 5 as {2,5}.
      uint32_t min = get_count(q + 1), max = get_count(q + 1 + I);
      if (max == 0)
        std::fprintf(f_, "{%u,}", min);
      else
        std::fprintf(f_, "{%u,%u}", min, max);
      if (op == op_rep_lazy_range) std::fputc('?', f_);
      if (op == op_rep_poss_range) std::fputc('+', f_);
      return len;
    }
    return 0;
  }

  // Prints a class and the repeat after it; extra receives the units used
  // beyond the fixed length. Returns false, having printed nothing, when the
  // class does not fit in `remaining`.
  bool list_class(const Unit* p, size_t remaining, size_t& extra);
};

// There are two layouts. A plain class is the opcode and a map, with a fixed length. A wide one
// stores its own length, then flags, an optional map and a list of entries. `extra` must come in
// as 0: a plain class adds only its repeat, a wide one puts its whole stored length there as well,
// because run() then counts the fixed length as 0.
template <typename Unit>
bool lister<Unit>::list_class(const Unit* p, size_t remaining, size_t& extra) {
  uint32_t op = p[0];
  uint8_t map[32];
  bool have_map = false, complement = false;
  size_t item_length;
  const Unit* q;  // first unit after the map (or flags)
  if (op != op_wide_cls) {
    item_length = 1 + B;
    if (item_length > remaining) return false;
    // Copied into bytes because the map is addressed by byte whatever the unit width; 32 bytes
    // give one bit for each value below 256.
    std::memcpy(map, p + 1, 32);
    have_map = true;
    q = p + 1 + B;
    std::fputs("    [", f_);
  } else {
    if (1 + L + 1 > remaining) return false;
    item_length = get_link(p + 1);
    // The length must cover at least opcode, link and flags and must stay within the block; `end`
    // and the entry loop below rely on it.
    if (item_length < 1 + L + 1 || item_length > remaining) return false;
    uint32_t flags = p[1 + L];
    q = p + 2 + L;
    if (flags & class_flag_map) {
      // A map that reached beyond the class would put q behind `end`.
      if (2 + L + B > item_length) return false;
      std::memcpy(map, q, 32);
      have_map = true;
      // The `^` is printed separately, so what follows it must be the characters as written. For
      // [^a] with an inverted map, each bit but that of `a` is set, and flipping brings back the
      // single `a`. The flag marks maps that need no flipping.
      complement = (flags & class_flag_negated) && !(flags & class_flag_map_as_written);
      q += B;
    }
    std::fputs("    [", f_);
    if (flags & class_flag_negated) std::fputc('^', f_);
    extra = item_length;
  }
  if (have_map) print_class_map(f_, map, complement);
  if (op != op_wide_cls) {
    std::fprintf(f_, "]%s", op == op_negated_cls ? " (neg)" : "");
    extra += repeat_suffix(p + item_length, remaining - item_length);
    return true;
  }
  const Unit* end = p + item_length;
  // Entries run to the end mark or to the stored length, whichever comes first. A break on a
  // cut-off or unknown entry keeps what was printed and still closes the bracket.
  while (q < end && *q != class_entry_end) {
    uint32_t kind = *q++;
    if (kind == class_entry_char || kind == class_entry_range) {
      if (q >= end) break;
      // print_code_char returns the units used beyond the first, hence the 1: a two-byte UTF-8
      // character moves q by 2.
      q += 1 + print_code_char(f_, q, utf_, static_cast<size_t>(end - q));
      if (kind == class_entry_range) {
        if (q >= end) break;
        std::fputc('-', f_);
        q += 1 + print_code_char(f_, q, utf_, static_cast<size_t>(end - q));
      }
    } else if (kind == class_entry_property || kind == class_entry_not_property) {
      if (end - q < 2) break;
      uint32_t type = q[0], value = q[1];
      q += 2;
      const char* neg = kind == class_entry_not_property ? "^" : "";
      // These three types are shown in the POSIX bracket form, with `^` inside for a negated
      // entry, and need no value. The others become \p{...} or \P{...}.
      if (type == prop_posix_graph)
        std::fprintf(f_, "[:%sgraph:]", neg);
      else if (type == prop_posix_print)
        std::fprintf(f_, "[:%sprint:]", neg);
      else if (type == prop_posix_punct)
        std::fprintf(f_, "[:%spunct:]", neg);
      else {
        const char* name = property_name(type, value);
        std::fprintf(f_, "\\%c{%c%s}", kind == class_entry_property ? 'p' : 'P',
                     std::toupper(static_cast<unsigned char>(name[0])), name[0] ? name + 1 : "");
      }
    } else {
      break;  // not an entry kind: the rest of the class is not readable
    }
  }
  std::fputc(']', f_);
  // The loop may have stopped early, so the repeat is looked for at the class's stored end and not
  // at q.
  extra += repeat_suffix(end, remaining - item_length);
  return true;
}

// Moves `at` from item to item by the table length plus whatever the item's case puts in `extra`.
// The walk ends at op_end, at an unknown opcode, at an item that does not fit, or when the units
// run out.
template <typename Unit>
void lister<Unit>::run() {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(h_);
  code_ = code_start<Unit>(h_);
  size_t code_offset = static_cast<size_t>(reinterpret_cast<const uint8_t*>(code_) - block);
  // Without this test the subtraction below would wrap and give a huge unit count for a block
  // smaller than its own header part.
  if (h_->blocksize < code_offset) return;
  const size_t total = (h_->blocksize - code_offset) / sizeof(Unit);
  const auto& lengths = opcode_lengths<Unit>();

  size_t at = 0;
  while (at < total) {
    const Unit* p = code_ + at;
    const size_t remaining = total - at;
    const uint32_t op = p[0];
    // Has to come before the lookups below, because both the length and the name tables are
    // indexed by op.
    if (op >= opcode_count) return;
    size_t length = lengths[op];
    if (length > remaining) return;
    size_t extra = 0;
    if (length == 0) {
      // Stored length: the class's length follows the opcode, a string
      // callout's follows its two offsets.
      size_t at_length = op == op_wide_cls ? 1 : 1 + 2 * L;
      if (at_length + L > remaining) return;
      size_t stored = get_link(p + at_length);
      // The lower bound covers everything up to the length field and one more unit. If L is 2, a
      // string callout's length is read at p + 5 and must be at least 8. It also rules out a
      // stored 0, which would leave `at` where it is.
      if (stored < at_length + L + 1 || stored > remaining) return;
    }

    if (offsets_)
      std::fprintf(f_, "%3d ", static_cast<int>(at));
    else
      std::fputs("    ", f_);

    const char* flag = "  ";
    // The range tests depend on the numbering of the opcodes: each caseless family has to stay in
    // one unbroken run.
    if ((op >= op_chri_star && op <= op_chri_poss_upto) ||
        (op >= op_notchri_star && op <= op_notchri_poss_upto) || op == op_chr_caseless ||
        op == op_not_chr_caseless || op == op_backref_caseless || op == op_named_backref_caseless)
      flag = "/i";

    switch (op) {
      case op_end:
        std::fprintf(f_, "    %s\n%s\n", opcode_names[op], listing_rule);
        return;

      case op_dollar_multiline:
      case op_circumflex_multiline:
        std::fprintf(f_, " /m %s", opcode_names[op]);
        break;

      case op_not_property:
      case op_property:
        print_property(f_, p, "    ", "");
        break;

      case op_chr:
      case op_chr_caseless: {
        std::fputs(op == op_chr ? "    " : " /i ", f_);
        // Items for a, b and c share the line `abc`. The loop moves `at` itself, which is why this
        // case ends in `continue`: the step at the bottom would skip a further item.
        while (at < total && code_[at] == op && total - at >= 2) {
          size_t avail = total - at - 1;
          size_t used = 1 + static_cast<size_t>(print_code_char(f_, code_ + at + 1, utf_, avail));
          at += 1 + used;
        }
        std::fputc('\n', f_);
        continue;
      }

      case op_not_chr:
      case op_not_chr_caseless:
        std::fprintf(f_, " %s [^", flag);
        // Only the units beyond the character's first go into extra; the first is part of the
        // table length.
        extra = print_code_char(f_, p + 1, utf_, remaining - 1);
        std::fputc(']', f_);
        break;

      case op_cls:
      case op_negated_cls:
      case op_wide_cls:
        if (!list_class(p, remaining, extra)) {
          // The offset column is already out, so the line is finished before the listing stops.
          std::fputc('\n', f_);
          return;
        }
        if (op == op_wide_cls) length = 0;  // extra holds the stored length
        break;

      case op_backref:
      case op_backref_caseless:
        std::fprintf(f_, " %s \\%d", flag, static_cast<int>(get_count(p + 1)));
        // The check at the top made sure that `length` fits, so this difference cannot wrap.
        extra = repeat_suffix(p + length, remaining - length);
        break;

      case op_named_backref:
      case op_named_backref_caseless:
        std::fprintf(f_, " %s \\k<", flag);
        print_table_name(get_count(p + 1));
        std::fprintf(f_, ">%d", static_cast<int>(get_count(p + 1 + I)));
        extra = repeat_suffix(p + length, remaining - length);
        break;

      case op_capture:
      case op_capture_possessive:
      case op_capture_maybe_empty:
      case op_capture_possessive_maybe_empty:
        link_column(p);
        std::fprintf(f_, "%s %d", opcode_names[op], static_cast<int>(get_count(p + 1 + L)));
        break;

      case op_callout:
        // The number is stored behind the two links but printed ahead of them.
        std::fprintf(f_, "    %s %d %d %d", opcode_names[op], static_cast<int>(p[1 + 2 * L]),
                     static_cast<int>(get_link(p + 1)), static_cast<int>(get_link(p + 1 + L)));
        break;

      case op_callout_string: {
        // If L is 2 this comes to 11, so a stored length of 14 leaves 3 units for the string
        // itself.
        constexpr size_t fixed = 3 + 4 * L;  // opcode, four numbers, delimiter, final zero
        if (remaining < 1 + 3 * L) return;
        size_t total_length = get_link(p + 1 + 2 * L);
        // Once the length is at least `fixed` and within the block, the delimiter, the string and
        // the fourth number can all be read.
        if (total_length < fixed || total_length > remaining) return;
        uint32_t open = p[1 + 4 * L];
        std::fprintf(f_, "    %s %c", opcode_names[op], static_cast<int>(open));
        print_units_plain(f_, p + 2 + 4 * L, total_length - fixed);
        uint32_t close = callout_closing_delimiter(open);
        std::fprintf(f_, "%c %d %d %d", static_cast<int>(close),
                     static_cast<int>(get_link(p + 1 + 3 * L)), static_cast<int>(get_link(p + 1)),
                     static_cast<int>(get_link(p + 1 + L)));
        extra = total_length;
        break;
      }

      case op_cond_group:
        // The group number stands in the column where brackets show their link, and it is printed
        // with or without offsets.
        std::fprintf(f_, "%3d %s", static_cast<int>(get_count(p + 1)), opcode_names[op]);
        break;

      case op_cond_named_group:
        std::fputs("    Cond ref <", f_);
        print_table_name(get_count(p + 1));
        std::fprintf(f_, ">%d", static_cast<int>(get_count(p + 1 + I)));
        break;

      case op_cond_recursion: {
        uint32_t n = get_count(p + 1);
        if (n == cond_recursion_any)
          std::fputs("    Cond recurse any", f_);
        else
          std::fprintf(f_, "    Cond recurse %d", static_cast<int>(n));
        break;
      }

      case op_cond_named_recursion:
        std::fputs("    Cond recurse <", f_);
        print_table_name(get_count(p + 1));
        std::fprintf(f_, ">%d", static_cast<int>(get_count(p + 1 + I)));
        break;

      case op_cond_false:
        std::fputs("    Cond false", f_);
        break;
      case op_cond_true:
        std::fputs("    Cond true", f_);
        break;

      case op_mark:
      case op_prune_arg:
      case op_skip_arg:
      case op_then_arg:
      case op_commit_arg: {
        size_t n = p[1];
        // The argument's length comes from the code itself, so it is checked before the text is
        // read and before it is added to the step.
        if (length + n > remaining) return;
        std::fprintf(f_, "    %s ", opcode_names[op]);
        print_units_plain(f_, p + 2, n);
        extra = n;
        break;
      }

      case op_close_group:
        std::fprintf(f_, "    %s %d", opcode_names[op], static_cast<int>(get_count(p + 1)));
        break;

      default:
        // The caseless family must follow the caseful one directly, with 13 repeat kinds in the
        // same order in both. The remainder then gives the kind for either: 15 past op_chr_star is
        // kind 2 of the caseless family.
        if (op >= op_chr_star && op <= op_chri_poss_upto) {
          // Repeated character (caseful family, then caseless family).
          uint32_t rel = (op - op_chr_star) % 13;
          const Unit* c = p + 1;
          uint32_t count = 0;
          bool counted = rel == rep_off_upto || rel == rep_off_lazy_upto || rel == rep_off_exact ||
                         rel == rep_off_poss_upto;
          // A counted repeat stores its count ahead of the character, so c has to move past it.
          if (counted) {
            count = get_count(p + 1);
            c += I;
          }
          std::fprintf(f_, " %s ", flag);
          extra = print_code_char(f_, c, utf_, remaining - static_cast<size_t>(c - p));
          if (counted) {
            // An exact count of 3 prints as {3}, the others as {0,3}, followed by `?` when lazy or
            // `+` when possessive.
            std::fprintf(f_, "{%s%d}", rel == rep_off_exact ? "" : "0,", static_cast<int>(count));
            if (rel == rep_off_lazy_upto) std::fputc('?', f_);
            if (rel == rep_off_poss_upto) std::fputc('+', f_);
          } else {
            std::fputs(opcode_names[op], f_);
          }
        } else if (op >= op_notchr_star && op <= op_notchri_poss_upto) {
          // The kinds are numbered as for plain characters, from this family's own start. The
          // bracket is closed before the repeat, as in [^a]{0,3}.
          uint32_t rel = (op - op_notchr_star) % 13;
          const Unit* c = p + 1;
          uint32_t count = 0;
          bool counted = rel == rep_off_upto || rel == rep_off_lazy_upto || rel == rep_off_exact ||
                         rel == rep_off_poss_upto;
          if (counted) {
            count = get_count(p + 1);
            c += I;
          }
          std::fprintf(f_, " %s [^", flag);
          extra = print_code_char(f_, c, utf_, remaining - static_cast<size_t>(c - p));
          if (counted) {
            std::fprintf(f_, "]{%s%d}", rel == rep_off_exact ? "" : "0,", static_cast<int>(count));
            if (rel == rep_off_lazy_upto) std::fputc('?', f_);
            if (rel == rep_off_poss_upto) std::fputc('+', f_);
          } else {
            std::fprintf(f_, "]%s", opcode_names[op]);
          }
        } else if (op >= op_type_star && op <= op_type_poss_upto) {
          uint32_t rel = op - op_type_star;
          bool counted = rel == rep_off_upto || rel == rep_off_lazy_upto || rel == rep_off_exact ||
                         rel == rep_off_poss_upto;
          // The repeated type is itself an opcode, stored behind the count when there is one.
          const Unit* t = p + 1 + (counted ? I : 0);
          bool is_prop = *t == op_property || *t == op_not_property;
          if (is_prop) {
            // A property needs two units more than the table length allows for, its type and
            // value. print_property checks nothing, so the test belongs here.
            if (length + 2 > remaining) return;
            print_property(f_, t, "    ", " ");
            extra = 2;
          } else {
            std::fprintf(f_, "    %s", opcode_name(*t));
          }
          if (counted) {
            std::fprintf(f_, "{%s%d}", rel == rep_off_exact ? "" : "0,",
                         static_cast<int>(get_count(p + 1)));
            if (rel == rep_off_lazy_upto) std::fputc('?', f_);
            if (rel == rep_off_poss_upto) std::fputc('+', f_);
          } else {
            std::fputs(opcode_names[op], f_);
          }
        } else if (op == op_recurse || (op >= op_alt && op <= op_bra_possessive) ||
                   (op >= op_conditional && op <= op_bra_possessive_maybe_empty) ||
                   op == op_conditional_maybe_empty) {
          // In these items a link follows the opcode directly, so it can go into the link column.
          link_column(p);
          std::fputs(opcode_names[op], f_);
        } else {
          // Items without operands, and repeats that follow nothing.
          std::fprintf(f_, "    %s", opcode_names[op]);
        }
        break;
    }

    std::fputc('\n', f_);
    // For a wide class or a string callout the length is 0 at this point and extra holds the whole
    // item.
    at += length + extra;
  }
}

}  // namespace

template <typename Unit>
void list_compiled_code(const compiled_header* code, FILE* f, bool show_offsets) {
  lister<Unit>(code, f, show_offsets).run();
}
// Instantiated here because the template's body is not visible to other source files.
template void list_compiled_code<uint8_t>(const compiled_header*, FILE*, bool);
template void list_compiled_code<uint16_t>(const compiled_header*, FILE*, bool);
template void list_compiled_code<uint32_t>(const compiled_header*, FILE*, bool);

// Entry points for callers that hold the code as an untyped pointer. The width is not compared
// with the header, so the caller must pick the function that matches the block.
void list_compiled_code_8(const void* code, FILE* f, bool show_offsets) {
  list_compiled_code<uint8_t>(static_cast<const compiled_header*>(code), f, show_offsets);
}
void list_compiled_code_16(const void* code, FILE* f, bool show_offsets) {
  list_compiled_code<uint16_t>(static_cast<const compiled_header*>(code), f, show_offsets);
}
void list_compiled_code_32(const void* code, FILE* f, bool show_offsets) {
  list_compiled_code<uint32_t>(static_cast<const compiled_header*>(code), f, show_offsets);
}

// These give other source files access to print_property, which is local to this one. Three units
// must be readable at p.
void print_property_item_8(FILE* f, const uint8_t* p, const char* before, const char* after) {
  print_property(f, p, before, after);
}
void print_property_item_16(FILE* f, const uint16_t* p, const char* before, const char* after) {
  print_property(f, p, before, after);
}
void print_property_item_32(FILE* f, const uint32_t* p, const char* before, const char* after) {
  print_property(f, p, before, after);
}
