// The parser's class, shared by the files that implement its parts:
// parse.cc (main loop, groups, quantifiers, start settings), parse_escape.cc
// (backslash sequences), parse_class.cc (character classes), parse_paren.cc
// (the "(?" and "(*" forms) and parse_resolve.cc (references after the pass).
#ifndef VORLO_COMPILE_PARSE_INTERNAL_H
#define VORLO_COMPILE_PARSE_INTERNAL_H

#include "compile/options.h"
#include "compile/parse.h"

namespace vorlo::compile {

// Deepest group nesting the stages accept whatever the nesting limit says:
// the code generator and study recurse once per level, and this keeps their
// stack use to well under a megabyte.
constexpr size_t max_nesting = 1000;
// Largest repeat count. A count field of the code could hold 65535, but Perl
// refuses any count above 65534 (it keeps 65535 for "no limit"), and a
// pattern Perl refuses is refused here too.
constexpr uint32_t max_repeat = 65534;
// Longest group name and verb name.
constexpr size_t max_name_length = 32;
constexpr size_t max_verb_name_length = 255;
constexpr size_t max_names = 10000;
constexpr uint32_t name_slots = 32768;  // a power of two above 2 * max_names
constexpr uint32_t max_captures = 65535;

// What a backslash sequence stands for.
struct escape {
  enum kind_t {
    chr,
    single,
    prop,
    backref,
    named_backref,
    call,
    named_call,
    quote,
    end_quote,
    none
  } kind;
  uint32_t value = 0;  // character, group number
  uint16_t op = 0;     // opcode of a single item or prop/notprop
  uint8_t ptype = 0;
  uint16_t pvalue = 0;
  size_t name_start = 0, name_length = 0;
};

template <class CU>
class parser {
 public:
  parser(const parse_input<CU>& in, parsed<CU>& out);
  parse_error run();

 private:
  struct frame {
    int32_t group, alt, last;
    uint32_t saved_options;
    size_t start;
    uint32_t first_capture, branch_max;
    uint32_t alternatives;
    uint8_t assert_kind;  // 0 none, 1 lookahead, 2 lookbehind
    bool quantifiable, quantified;
    bool branch_reset, is_define, cond_needs_assertion;
    bool is_wrapper;  // closes together with the group inside it
  };

  // parse.cc
  uint32_t char_at(size_t at, size_t* len) const;
  uint32_t next_char();
  bool fail(cerr e, size_t offset);
  bool match_ascii(size_t at, const char* s) const;
  bool is_newline_at(size_t at, size_t* len) const;
  void skip_extended();
  void skip_blanks_and_comments();
  int32_t new_node(nk kind, size_t start);
  void append(int32_t idx, bool quantifiable);
  bool auto_callout(size_t start);
  bool add_single(uint16_t op, size_t start, bool quantifiable);
  bool add_literal(uint32_t c, size_t start);
  int32_t add_class_node(const class_set& s, size_t start);
  uint32_t other_case(uint32_t c) const;
  bool open_group(uint16_t op, uint32_t number, size_t start, uint8_t assert_kind);
  bool new_alternative();
  bool close_group();
  bool read_braces(size_t at, uint32_t* min, uint32_t* max, size_t* after);
  bool quantify(uint32_t min, uint32_t max, size_t qstart);
  bool item();
  size_t base_depth() const;
  bool start_settings();

  // parse_escape.cc
  bool read_escape(bool in_class, escape* e);
  bool escape_item();
  bool read_number_ref(size_t at, bool allow_sign, int64_t* value, bool* relative, size_t* after);
  bool read_name(size_t at, uint32_t terminator, size_t* name_start, size_t* name_len,
                 size_t* after);
  bool read_property(bool negated, escape* e);
  bool check_code_point(uint32_t c, size_t at);
  uint32_t max_code_point() const;
  size_t skip_blanks(size_t at) const;
  bool add_backref(const escape& e, size_t start);
  bool add_call(uint32_t number, size_t name_start, size_t name_len, bool by_name, size_t start);

  // parse_class.cc
  bool char_class();
  bool class_add_range(class_set& s, uint32_t lo, uint32_t hi);
  bool class_add_one(class_set& s, uint32_t lo, uint32_t hi);
  bool class_add_item(class_set& s, uint8_t kind, uint32_t x, uint32_t y);
  bool class_add_type(class_set& s, uint16_t op);
  bool class_add_posix(class_set& s, size_t name_at, size_t name_len, bool negated, size_t err_at);
  void class_add_bits(class_set& s, size_t cbit, bool negated);
  bool ascii_word_class(bool negated, size_t start);
  bool scoped_word_char(size_t start);
  bool scoped_word_boundary(bool negated, size_t start);
  bool word_boundary_class();

  // parse_paren.cc
  bool paren();
  bool query_paren();
  bool star_paren();
  bool option_setting(size_t start);
  bool named_group(size_t start, size_t name_at, uint32_t terminator);
  bool condition(size_t start);
  bool callout(size_t start);
  bool verb_name(size_t at, size_t* after, uint32_t* str_start, uint32_t* str_len);

  // parse_resolve.cc
  bool resolve();
  int32_t find_name(size_t at, size_t len) const;
  uint32_t name_hash(size_t at, size_t len) const;
  bool remember_name(size_t index);
  bool same_name(size_t a, size_t b, size_t len) const;

  const parse_input<CU>& in_;
  parsed<CU>& out_;
  const CU* p_;
  size_t n_;
  size_t pos_ = 0;
  uint32_t opts_ = 0;
  // utf_ and ucp_ are the whole pattern's modes. Inside the pattern, (?u)
  // and (?a) set and clear the ucp bit of opts_ for their scope, which
  // decides what \d, \s, \w, \b and the POSIX classes compile to, and
  // which case partners caseless characters have (Unicode's or the
  // character tables'). The matcher folds case by the whole pattern's mode,
  // so a caseless character whose partner differs from that mode's becomes
  // a class of both.
  bool utf_ = false, ucp_ = false;
  bool ucp_types() const { return (opts_ & opt::ucp) != 0; }
  bool unicode_case() const { return utf_ || ucp_ || ucp_types(); }
  uint32_t matcher_other_case(uint32_t c) const;
  bool in_quote_ = false;
  bool duplicate_names_ = false;  // some name belongs to more than one group
  uint32_t next_capture_ = 1;
  uint32_t lookaround_depth_ = 0;
  buffer<frame> stack_;
  buffer<int32_t> name_table_;  // first index + 1 of each distinct name, hashed
  parse_error err_;
};

}  // namespace vorlo::compile

#endif
