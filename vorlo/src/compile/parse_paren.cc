// Everything that starts with a parenthesis: groups of every kind, option
// settings, comments, conditions, callouts, recursion, and the "(*" forms
// (backtracking verbs and the alphabetic assertion names).
#include <cstring>

#include "compile/options.h"
#include "compile/parse_internal.h"
#include "format/opcodes.h"
#include "vorlo.h"

namespace vorlo::compile {

using namespace vorlo::format;

namespace {
bool is_digit(uint32_t c) {
  return c >= '0' && c <= '9';
}
}  // namespace

// Entered with pos_ at the '('. The forms starting "(*" and "(?" are handed on; what is left is a
// plain group. A group is only opened here: on success pos_ is past its opening, its frame is on
// top of stack_, and its contents are parsed as later items.
template <class CU>
bool parser<CU>::paren() {
  size_t start = pos_;
  // The star must be followed by a letter or ':' to be a verb or assertion name. Otherwise, as in
  // "(*)", an ordinary group opens and the '*' is left as the first thing inside it.
  if (pos_ + 1 < n_ && p_[pos_ + 1] == '*' && pos_ + 2 < n_ &&
      ((p_[pos_ + 2] >= 'A' && p_[pos_ + 2] <= 'Z') ||
       (p_[pos_ + 2] >= 'a' && p_[pos_ + 2] <= 'z') || p_[pos_ + 2] == ':'))
    return star_paren();
  if (pos_ + 1 < n_ && p_[pos_ + 1] == '?') return query_paren();
  pos_++;
  // Under no_auto_capture a plain parenthesis groups without using up a number. named_group does
  // not look at this option, so named groups still capture.
  if (opts_ & opt::no_auto_capture) return open_group(op_bra, 0, start, 0);
  // Testing before the increment lets group 65535 through and stops the next one, so next_capture_
  // never passes 65536 here.
  if (next_capture_ > max_captures) return fail(cerr::too_many_capture_groups, pos_);
  uint32_t number = next_capture_++;
  if (!open_group(op_capture, number, start, 0)) return false;
  // Alternatives of a (?| group reuse capture numbers. The size test is then false, nothing is
  // pushed, and the first group with that number keeps the entry.
  if (out_.cap_nodes.size() <= number && !out_.cap_nodes.push(stack_.back().group))
    return fail(cerr::heap_failed, pos_);
  return true;
}

// Serves (?<n>, (?'n' and (?P<n>. name_at is the first character of the name, and read_name gives
// both its extent and the position after the terminator. The name is kept as an offset and length
// into the pattern, paired with the group's number.
template <class CU>
bool parser<CU>::named_group(size_t start, size_t name_at, uint32_t terminator) {
  size_t ns, nl, after;
  if (!read_name(name_at, terminator, &ns, &nl, &after)) return false;
  pos_ = after;
  if (next_capture_ > max_captures) return fail(cerr::too_many_capture_groups, pos_);
  uint32_t number = next_capture_;
  int32_t existing = find_name(ns, nl);
  bool add = true;
  // In (?|(?<a>x)|(?<a>y)) both groups are number 1, so the repeated name is no conflict and needs
  // no second entry. The same name on a different number is an error unless dupnames is in force
  // at this point.
  if (existing >= 0) {
    uint32_t other = out_.names[existing].number;
    if (other == number)
      add = false;
    else if (!(opts_ & opt::dupnames))
      return fail(cerr::duplicate_subpattern_name, pos_);
    else
      duplicate_names_ = true;
  }
  if (add) {
    if (out_.names.size() >= max_names) return fail(cerr::too_many_named_subpatterns, pos_);
    if (!out_.names.push(group_name{ns, nl, number})) return fail(cerr::heap_failed, pos_);
    // The table keeps the first group of each name; duplicates are found by
    // scanning in the few places that need all of them.
    if (existing < 0 && !remember_name(out_.names.size() - 1)) return fail(cerr::heap_failed, pos_);
  }
  // The number is taken only after the name has been accepted and before the group opens, so that
  // captures inside the group count on from it.
  next_capture_++;
  if (!open_group(op_capture, number, start, 0)) return false;
  if (out_.cap_nodes.size() <= number && !out_.cap_nodes.push(stack_.back().group))
    return fail(cerr::heap_failed, pos_);
  return true;
}

// (?imnsxJU-imnsxJU) and (?^...), alone or as (?...:group).
template <class CU>
bool parser<CU>::option_setting(size_t start) {
  // Letters before the hyphen collect in on, those after it in off, and nothing touches opts_
  // until the whole setting has been read. An error part way therefore leaves the options as they
  // were.
  uint32_t on = 0, off = 0;
  bool negate = false;
  size_t i = pos_;
  uint32_t base = opts_;
  // The caret starts from cleared options instead of the current ones, but ucp goes back to the
  // whole pattern's mode. dupnames and ungreedy are not in the mask, so they carry over.
  if (i < n_ && p_[i] == '^') {
    base &= ~(opt::caseless | opt::multiline | opt::no_auto_capture | opt::dotall | opt::extended |
              opt::extended_more | opt::ucp);
    if (ucp_) base |= opt::ucp;
    i++;
  }
  // The letters that stand for one option bit each; x, xx and the hyphen
  // are handled apart.
  static constexpr struct {
    char letter;
    uint32_t bit;
  } letters[] = {{'i', opt::caseless}, {'m', opt::multiline}, {'n', opt::no_auto_capture},
                 {'s', opt::dotall},   {'J', opt::dupnames},  {'U', opt::ungreedy}};
  while (i < n_ && p_[i] != ')' && p_[i] != ':') {
    uint32_t c = p_[i];
    uint32_t bit = 0;
    for (const auto& l : letters)
      if (c == static_cast<unsigned char>(l.letter)) bit = l.bit;
    if (bit != 0) {
      (negate ? off : on) |= bit;
      i++;
      continue;
    }
    switch (c) {
      // Perl's character-set modifiers: u gives \d, \s, \w, \b and the
      // POSIX classes Unicode rules (unless never_ucp forbids them), a ASCII
      // rules, d the pattern's own mode; l (locale) has no effect. After a
      // hyphen they have no effect either.
      case 'a':
      case 'u':
      case 'd':
        // Each letter also removes the bit from the opposite mask, so the last one wins. Without
        // that, (?au) would leave ucp in off, and off is applied last, so the u would be lost. A
        // forbidden u is accepted and ignored.
        if (!negate && (c != 'u' || !(in_.options & opt::never_ucp))) {
          bool set = c == 'u' || (c == 'd' && ucp_);
          on = set ? on | opt::ucp : on & ~opt::ucp;
          off = set ? off & ~opt::ucp : off | opt::ucp;
        }
        i++;
        continue;
      case 'l':
        i++;
        continue;
      case 'x':
        // For xx this step passes the first x and the shared increment after the switch passes the
        // second. A single x after the hyphen clears both bits, since extended_more would
        // otherwise stay set without extended.
        if (i + 1 < n_ && p_[i + 1] == 'x') {
          bit = opt::extended | opt::extended_more;
          i++;
        } else {
          bit = negate ? (opt::extended | opt::extended_more) : opt::extended;
        }
        break;
      case '-':
        // One hyphen at most, and none after a caret, which has already cleared the options. The
        // error offset is just past the offending hyphen.
        if (negate) return fail(cerr::invalid_hyphen_in_options, i + 1);
        if (i > pos_ && p_[pos_] == '^') return fail(cerr::invalid_hyphen_in_options, i + 1);
        negate = true;
        i++;
        continue;
      default:
        return fail(cerr::invalid_after_parens_query, i + 1);
    }
    (negate ? off : on) |= bit;
    i++;
  }
  if (i >= n_) return fail(cerr::missing_closing_parenthesis, n_);
  // off is applied after on, so a letter on both sides of the hyphen, as in (?i-i), ends up
  // cleared.
  uint32_t next = (base | on) & ~off;
  // Set whenever J appears on either side of the hyphen, even if the option already had that
  // value.
  if ((on | off) & opt::dupnames) out_.facts.dupnames_changed = true;
  if (p_[i] == ')') {
    // With no group of its own the setting changes opts_ for the rest of the enclosing group. No
    // node is made for it.
    pos_ = i + 1;
    opts_ = next;
    // A quantifier cannot apply across an option setting.
    stack_.back().quantifiable = false;
    return true;
  }
  // The group is opened while opts_ still holds the outer options; assigning the new ones first
  // would lose the values to go back to.
  pos_ = i + 1;
  if (!open_group(op_bra, 0, start, 0)) return false;
  // The group's own options; the ones before it come back at its end.
  opts_ = next;
  return true;
}

// Handles (?C), (?Cn) with n up to 255, and a delimited string. Each appends one node that cannot
// be quantified, and pos_ ends after the closing parenthesis.
template <class CU>
bool parser<CU>::callout(size_t start) {
  size_t i = pos_;  // after "(?C"
  if (i >= n_) return fail(cerr::missing_callout_closing, i);
  static const char starts[] = "`'\"^%#${";
  uint32_t c = p_[i];
  if (c == ')' || is_digit(c)) {
    // With no digits the loop does not run and the number is 0, so (?C) equals (?C0). Checking the
    // limit after each digit means v reaches 2559 at most, so a long run of digits cannot overflow
    // it.
    uint32_t v = 0;
    while (i < n_ && is_digit(p_[i])) {
      v = v * 10 + (p_[i] - '0');
      if (v > 255) return fail(cerr::callout_number_too_big, i + 1);
      i++;
    }
    if (i >= n_ || p_[i] != ')') return fail(cerr::missing_callout_closing, i);
    pos_ = i + 1;
    int32_t k = new_node(nk::callout, start);
    if (k < 0) return false;
    out_.nodes[k].a = v;
    append(k, false);
    return true;
  }
  // Units of 0x80 and above are kept from strchr, which converts its argument to char and could
  // match a wide unit by its low byte. A zero unit needs its own test because strchr finds the
  // string's terminator.
  const char* d = c < 0x80 ? std::strchr(starts, static_cast<int>(c)) : nullptr;
  if (!d || c == 0) return fail(cerr::callout_bad_string_delimiter, i + 1);
  uint32_t close = c == '{' ? '}' : c;
  size_t str_at = i + 1;
  size_t str_start = out_.strings.size();
  i++;
  while (true) {
    if (i >= n_) return fail(cerr::callout_no_string_delimiter, n_);
    // A doubled closing delimiter stands for one of itself: 'it''s' stores it's, and {a}}b} stores
    // a}b. A single one ends the string.
    if (p_[i] == close) {
      if (i + 1 < n_ && p_[i + 1] == close) {
        if (!out_.strings.push(p_[i])) return fail(cerr::heap_failed, i);
        i += 2;
        continue;
      }
      break;
    }
    if (!out_.strings.push(p_[i])) return fail(cerr::heap_failed, i);
    i++;
  }
  i++;
  // The limit of 65520 counts stored units, after doubled delimiters have been reduced to one.
  if (out_.strings.size() - str_start > 0xfff0) return fail(cerr::callout_string_too_long, i);
  if (i >= n_ || p_[i] != ')') return fail(cerr::missing_callout_closing, i);
  pos_ = i + 1;
  int32_t k = new_node(nk::callout_str, start);
  if (k < 0) return false;
  node& x = out_.nodes[k];
  // a and b locate the text in the strings pool, while extra is where it begins in the pattern.
  // The two differ in length when a delimiter was doubled, so neither can stand in for the other.
  // c is the opening delimiter.
  x.a = static_cast<uint32_t>(str_start);
  x.b = static_cast<uint32_t>(out_.strings.size() - str_start);
  x.c = c;
  x.extra = str_at;
  append(k, false);
  return true;
}

// (?(condition)yes|no). pos_ is at the '(' of the condition.
template <class CU>
bool parser<CU>::condition(size_t start) {
  // i is the first character inside the condition's parentheses. The conditional group is opened
  // first so that the condition becomes its first item. The fixed forms are tried before a bare
  // name, so words such as R are not read as names when their own syntax fits.
  size_t i = pos_ + 1;
  if (!open_group(op_conditional, 0, start, 0)) return false;
  frame& f = stack_.back();
  f.alternatives = 1;
  // Makes the condition's node and adds it to the group just opened. Callers fill in its fields
  // afterwards through the returned index; on -1 they just return false.
  auto add_cond = [&](nk kind) -> int32_t {
    int32_t k = new_node(kind, start);
    if (k < 0) return -1;
    append(k, false);
    return k;
  };
  // A callout may share the condition's parentheses, as in (?(?C1)(?=a)..):
  // it is the group's first item, taken just before the assertion that must
  // follow it.
  bool callout_first = i + 1 < n_ && p_[i] == '?' && p_[i + 1] == 'C';
  // In (?(?C1)(?=a)b) callout() takes pos_ from after the C to the '(' of the assertion. Setting i
  // one past that puts it where it would be with no callout, so the code below serves both cases.
  if (callout_first) {
    pos_ = i + 2;
    if (!callout(i - 1)) return false;
    if (pos_ + 1 >= n_ || p_[pos_] != '(' || (p_[pos_ + 1] != '?' && p_[pos_ + 1] != '*'))
      return fail(cerr::condition_assertion_expected, pos_);
    i = pos_ + 1;
  }
  if (i < n_ && (p_[i] == '?' || p_[i] == '*')) {
    // An assertion condition: the assertion is parsed as the group's first item.
    bool ok = false;
    // After '?' just the signs =, !, <= and <! are let through. Any '*' form passes for now,
    // because whether it is an assertion is known only once star_paren has looked up its name.
    if (p_[i] == '?' && i + 1 < n_)
      ok = p_[i + 1] == '=' || p_[i + 1] == '!' ||
           (p_[i + 1] == '<' && i + 2 < n_ && (p_[i + 2] == '=' || p_[i + 2] == '!'));
    if (p_[i] == '*') ok = true;
    if (!ok) return fail(cerr::condition_assertion_expected, i + 2);
    pos_ = i - 1;
    // Done before paren(), which pushes another frame: stack_ may move its storage then, and f
    // would no longer be valid.
    f.cond_needs_assertion = false;
    uint32_t depth = static_cast<uint32_t>(stack_.size());
    if (!paren()) return false;
    // The item made must be an assertion group.
    if (stack_.size() != depth + 1) return fail(cerr::condition_assertion_expected, pos_);
    uint16_t op = out_.nodes[stack_.back().group].op;
    if (op < op_assert_ahead || op > op_assert_behind_nonatomic)
      return fail(cerr::condition_assertion_expected, pos_);
    return true;
  }
  int64_t v;
  bool rel;
  size_t after;
  if (read_number_ref(i, true, &v, &rel, &after)) {
    if (after >= n_ || p_[after] != ')') return fail(cerr::missing_condition_closing, after);
    pos_ = after + 1;
    if (rel) {
      if (v == 0) return fail(cerr::zero_relative_reference, pos_);
      // With two groups opened so far next_capture_ is 3, so -1 means group 2, +1 means group 3,
      // which is yet to open, and -3 gives 0 and is refused.
      v = v < 0 ? static_cast<int64_t>(next_capture_) + v : next_capture_ - 1 + v;
      if (v <= 0) return fail(cerr::bad_relative_reference, pos_);
    }
    if (v == 0) return fail(cerr::bad_subpattern_reference, pos_);
    // Just the range is checked. The group may come later in the pattern, so whether it exists
    // cannot be told yet.
    if (v > max_captures) return fail(cerr::subpattern_number_too_big, pos_);
    int32_t k = add_cond(nk::cond_ref);
    if (k < 0) return false;
    out_.nodes[k].a = static_cast<uint32_t>(v);
    out_.nodes[k].end = pos_;
    return true;
  }
  // read_number_ref returns false both for text that is no number and for a bad number. Only the
  // second sets err_, and then the other forms must not be tried.
  if (err_.code != cerr::none) return false;
  if (i < n_ && (p_[i] == '<' || p_[i] == '\'')) {
    uint32_t term = p_[i] == '<' ? '>' : '\'';
    size_t ns, nl;
    if (!read_name(i + 1, term, &ns, &nl, &after)) return false;
    // The quote or angle bracket ended the name, so the condition's own parenthesis is still to be
    // checked. Where ')' is the terminator given to read_name, it has been consumed already.
    if (after >= n_ || p_[after] != ')') return fail(cerr::missing_condition_closing, after);
    pos_ = after + 1;
    int32_t k = add_cond(nk::cond_ref);
    if (k < 0) return false;
    // nf_named says that b and c hold the name's offset and length in the pattern, in place of a
    // number in a. The name is looked up later, as its group may not have been seen yet.
    out_.nodes[k].flags |= nf_named;
    out_.nodes[k].b = static_cast<uint32_t>(ns);
    out_.nodes[k].c = static_cast<uint32_t>(nl);
    out_.nodes[k].end = pos_;
    return true;
  }
  // "R)" tests for any recursion, "R&name)" and "R1)" for recursion into one group. Any other text
  // starting with R falls through to the bare name.
  if (match_ascii(i, "R")) {
    size_t j = i + 1;
    if (j < n_ && p_[j] == ')') {
      pos_ = j + 1;
      int32_t k = add_cond(nk::cond_rec);
      if (k < 0) return false;
      out_.nodes[k].flags |= nf_any_recursion;
      return true;
    }
    if (j < n_ && p_[j] == '&') {
      size_t ns, nl;
      if (!read_name(j + 1, ')', &ns, &nl, &after)) return false;
      pos_ = after;
      int32_t k = add_cond(nk::cond_rec);
      if (k < 0) return false;
      out_.nodes[k].flags |= nf_named;
      out_.nodes[k].b = static_cast<uint32_t>(ns);
      out_.nodes[k].c = static_cast<uint32_t>(nl);
      out_.nodes[k].end = pos_;
      return true;
    }
    // (R1) is taken as recursion into group 1 here, before names are considered; (<R1>) was read
    // above as a group name.
    if (read_number_ref(j, false, &v, &rel, &after)) {
      if (after >= n_ || p_[after] != ')') return fail(cerr::missing_condition_closing, after);
      pos_ = after + 1;
      if (v > max_captures) return fail(cerr::subpattern_number_too_big, pos_);
      int32_t k = add_cond(nk::cond_rec);
      if (k < 0) return false;
      out_.nodes[k].a = static_cast<uint32_t>(v);
      out_.nodes[k].end = pos_;
      return true;
    }
    if (err_.code != cerr::none) return false;
    // Otherwise "R..." is a group name.
  }
  // The closing parenthesis is part of the match, so a longer name such as DEFINED is left for the
  // bare name case. The seven units skipped are the word and that parenthesis.
  if (match_ascii(i, "DEFINE)")) {
    pos_ = i + 7;
    f.is_define = true;
    int32_t k = add_cond(nk::cond_bool);
    if (k < 0) return false;
    out_.nodes[k].op = op_define;
    return true;
  }
  if (match_ascii(i, "VERSION")) {
    size_t j = i + 7;
    bool ge = false;
    if (j < n_ && p_[j] == '>') {
      ge = true;
      j++;
    }
    // Only "=" and ">=" are accepted; a '>' without '=' is a syntax error.
    if (j >= n_ || p_[j] != '=') return fail(cerr::version_condition_syntax, j);
    j++;
    uint32_t major = 0, minor = 0;
    if (j >= n_ || !is_digit(p_[j])) return fail(cerr::version_condition_syntax, j);
    while (j < n_ && is_digit(p_[j])) {
      major = major * 10 + (p_[j] - '0');
      // Checked after each digit, so major stays small enough that neither this product nor the
      // one by 1000 below can overflow.
      if (major > 1000) return fail(cerr::version_condition_syntax, j);
      j++;
    }
    if (j < n_ && p_[j] == '.') {
      j++;
      if (j >= n_ || !is_digit(p_[j])) return fail(cerr::version_condition_syntax, j);
      int digits = 0;
      while (j < n_ && is_digit(p_[j])) {
        if (++digits > 2) return fail(cerr::version_condition_syntax, j);
        minor = minor * 10 + (p_[j] - '0');
        j++;
      }
    }
    if (j >= n_ || p_[j] != ')') return fail(cerr::version_condition_syntax, j);
    pos_ = j + 1;
    // Major and minor are joined into one number to compare, so 10.42 becomes 10042. Minor has at
    // most two digits and cannot spill into the major part. The answer is fixed at compile time,
    // and the node records just true or false.
    uint32_t ours = VORLO_MAJOR * 1000u + VORLO_MINOR, theirs = major * 1000u + minor;
    bool result = ge ? ours >= theirs : ours == theirs;
    int32_t k = add_cond(nk::cond_bool);
    if (k < 0) return false;
    out_.nodes[k].op = result ? op_cond_true : op_cond_false;
    return true;
  }
  // A bare group name.
  size_t ns, nl;
  // An empty condition, (?(), matches none of the forms and ends at the error below.
  if (i < n_ && p_[i] != ')' && !is_digit(p_[i])) {
    if (!read_name(i, ')', &ns, &nl, &after)) return false;
    pos_ = after;
    int32_t k = add_cond(nk::cond_ref);
    if (k < 0) return false;
    out_.nodes[k].flags |= nf_named;
    out_.nodes[k].b = static_cast<uint32_t>(ns);
    out_.nodes[k].c = static_cast<uint32_t>(nl);
    out_.nodes[k].end = pos_;
    return true;
  }
  return fail(cerr::condition_assertion_expected, i + 1);
}

// Entered with pos_ at the '(' of "(?", and i is the character that selects the form. A case opens
// a group, adds a finished item or, for comments and bare option settings, adds no node at all.
template <class CU>
bool parser<CU>::query_paren() {
  size_t start = pos_;
  size_t i = pos_ + 2;
  if (i >= n_) return fail(cerr::missing_closing_parenthesis, n_);
  uint32_t c = p_[i];
  // Moves pos_ past the introducing characters, counted from i, and opens an uncaptured group.
  // start stays at the '(' so the group's recorded position covers the whole construct.
  auto group = [&](size_t skip, uint16_t op, uint8_t assert_kind) {
    pos_ = i + skip;
    return open_group(op, 0, start, assert_kind);
  };
  switch (c) {
    // The first ')' ends the comment, with no nesting or escapes. The frame is left untouched, so
    // in a(?#x)+ the quantifier can still apply to the a.
    case '#': {
      size_t j = i + 1;
      while (j < n_ && p_[j] != ')') j++;
      if (j >= n_) return fail(cerr::comment_not_closed, n_);
      pos_ = j + 1;
      return true;
    }
    case ':':
      return group(1, op_bra, 0);
    case '|': {
      if (!group(1, op_bra, 0)) return false;
      frame& f = stack_.back();
      f.branch_reset = true;
      // branch_max begins at the first number inside the group, from which each alternative counts
      // again. In (?|(a)|(b)(c))(d) the groups are 1, then 1 and 2, and the one after is 3.
      f.branch_max = next_capture_;
      return true;
    }
    case '>':
      return group(1, op_atomic, 0);
    case '=':
      return group(1, op_assert_ahead, 1);
    case '!':
      return group(1, op_assert_ahead_not, 1);
    case '*':
      return group(1, op_assert_ahead_nonatomic, 1);
    case '<':
      // Lookbehinds are tested before a name is read; =, ! and * cannot begin a group name, so the
      // two never clash.
      if (i + 1 < n_ && p_[i + 1] == '=') return group(2, op_assert_behind, 2);
      if (i + 1 < n_ && p_[i + 1] == '!') return group(2, op_assert_behind_not, 2);
      if (i + 1 < n_ && p_[i + 1] == '*') return group(2, op_assert_behind_nonatomic, 2);
      return named_group(start, i + 1, '>');
    case '\'':
      return named_group(start, i + 1, '\'');
    case 'P': {
      if (i + 1 >= n_) return fail(cerr::unrecognized_after_query_p, i + 1);
      uint32_t d = p_[i + 1];
      if (d == '<') return named_group(start, i + 2, '>');
      // (?P=n) is a backreference and (?P>n) a call. The first is put into an escape so that
      // add_backref can treat it like a named reference written with a backslash.
      if (d == '=' || d == '>') {
        size_t ns, nl, after;
        if (!read_name(i + 2, ')', &ns, &nl, &after)) return false;
        pos_ = after;
        if (d == '>') return add_call(0, ns, nl, true, start);
        escape e{};
        e.kind = escape::named_backref;
        e.name_start = ns;
        e.name_length = nl;
        return add_backref(e, start);
      }
      return fail(cerr::unrecognized_after_query_p, i + 2);
    }
    case 'R':
      if (i + 1 >= n_ || p_[i + 1] != ')') return fail(cerr::recursion_missing_closing, i + 1);
      pos_ = i + 2;
      // Number 0 means the whole pattern. The numeric form below lets an unsigned 0 through for
      // the same reason, while a condition refuses it.
      return add_call(0, 0, 0, false, start);
    case '&': {
      size_t ns, nl, after;
      if (!read_name(i + 1, ')', &ns, &nl, &after)) return false;
      pos_ = after;
      return add_call(0, ns, nl, true, start);
    }
    case '(':
      pos_ = i;
      return condition(start);
    case 'C':
      // No automatic callout before an explicit one: it would stop at the
      // same point; the item after the explicit callout still gets its own.
      pos_ = i + 1;
      return callout(start);
    default:
      break;
  }
  // A sign counts as a relative call only with a digit after it: (?-1) calls a group, (?-i) clears
  // an option. As a digit is certain here, a false return from read_number_ref is a real error and
  // nothing else is tried.
  if (is_digit(c) || ((c == '+' || c == '-') && i + 1 < n_ && is_digit(p_[i + 1]))) {
    int64_t v;
    bool rel;
    size_t after;
    if (!read_number_ref(i, true, &v, &rel, &after)) return false;
    if (after >= n_ || p_[after] != ')') return fail(cerr::recursion_missing_closing, after);
    pos_ = after + 1;
    if (rel) {
      if (v == 0) return fail(cerr::zero_relative_reference, pos_);
      v = v < 0 ? static_cast<int64_t>(next_capture_) + v : next_capture_ - 1 + v;
      if (v <= 0) return fail(cerr::bad_relative_reference, pos_);
    }
    if (v > max_captures) return fail(cerr::subpattern_number_too_big, pos_);
    return add_call(static_cast<uint32_t>(v), 0, 0, false, start);
  }
  // What remains must be option letters, so an unknown character after "(?" gets its error from
  // option_setting.
  pos_ = i;
  return option_setting(start);
}

// A verb's name after ':' up to ')'. With alt_verbnames backslashes escape
// the next character (so ")" can be part of the name) and, in extended mode,
// white space is skipped.
template <class CU>
bool parser<CU>::verb_name(size_t at, size_t* after, uint32_t* str_start, uint32_t* str_len) {
  // The name is built in the strings pool, as escapes and skipped spaces can make it differ from
  // the pattern text. str_start and str_len locate it there, and after is set past the ')'.
  size_t i = at;
  *str_start = static_cast<uint32_t>(out_.strings.size());
  bool alt = (opts_ & opt::alt_verbnames) != 0;
  while (true) {
    if (i >= n_) return fail(cerr::missing_closing_parenthesis, n_);
    uint32_t c = p_[i];
    if (c == ')') break;
    if (alt && c == '\\') {
      // read_escape works from pos_, which has to be just after the backslash, so the caller's
      // value is lent out and put back. Escapes that do not give a single character, such as \d,
      // are refused.
      size_t save = pos_;
      pos_ = i + 1;
      escape e{};
      if (!read_escape(false, &e)) return false;
      if (e.kind != escape::chr) return fail(cerr::escape_invalid_in_verb, pos_);
      i = pos_;
      pos_ = save;
      CU units[4];
      size_t nu = 0;
      uint32_t v = e.value;
      // The escape yields a code point, but the pool holds code units, so it must be encoded like
      // the rest of the pattern. In UTF-8, U+00E9 becomes c3 a9.
      if (utf_ && sizeof(CU) == 1 && v >= 0x80) {
        if (v < 0x800) {
          units[0] = static_cast<CU>(0xc0 | (v >> 6));
          units[1] = static_cast<CU>(0x80 | (v & 0x3f));
          nu = 2;
        } else if (v < 0x10000) {
          units[0] = static_cast<CU>(0xe0 | (v >> 12));
          units[1] = static_cast<CU>(0x80 | ((v >> 6) & 0x3f));
          units[2] = static_cast<CU>(0x80 | (v & 0x3f));
          nu = 3;
        } else {
          units[0] = static_cast<CU>(0xf0 | (v >> 18));
          units[1] = static_cast<CU>(0x80 | ((v >> 12) & 0x3f));
          units[2] = static_cast<CU>(0x80 | ((v >> 6) & 0x3f));
          units[3] = static_cast<CU>(0x80 | (v & 0x3f));
          nu = 4;
        }
      } else if (utf_ && sizeof(CU) == 2 && v >= 0x10000) {
        units[0] = static_cast<CU>(0xd800 + ((v - 0x10000) >> 10));
        units[1] = static_cast<CU>(0xdc00 + ((v - 0x10000) & 0x3ff));
        nu = 2;
      } else {
        units[0] = static_cast<CU>(v);
        nu = 1;
      }
      if (!out_.strings.append(units, nu)) return fail(cerr::heap_failed, i);
      continue;
    }
    if (alt && (opts_ & opt::extended) &&
        (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0b || c == 0x0c)) {
      i++;
      continue;
    }
    if (!out_.strings.push(p_[i])) return fail(cerr::heap_failed, i);
    i++;
  }
  *str_len = static_cast<uint32_t>(out_.strings.size() - *str_start);
  // The limit applies to code units as stored, so an escaped character may count as several and
  // skipped white space as none.
  if (*str_len > max_verb_name_length) return fail(cerr::verb_name_too_long, i);
  *after = i + 1;
  return true;
}

// Reads the name after "(*" and looks it up first among the assertion and group names, which need
// a ':' and open a group, then among the verbs, which add finished items.
template <class CU>
bool parser<CU>::star_paren() {
  size_t start = pos_;
  size_t i = pos_ + 2;
  size_t name_end = i;
  while (name_end < n_ && ((p_[name_end] >= 'A' && p_[name_end] <= 'Z') ||
                           (p_[name_end] >= 'a' && p_[name_end] <= 'z') || p_[name_end] == '_'))
    name_end++;
  size_t nlen = name_end - i;
  // The length has to match too, since match_ascii alone would find F at the start of FAIL.
  auto is = [&](const char* s) { return std::strlen(s) == nlen && match_ascii(i, s); };
  // Alphabetic assertion names: (*pla:...) and friends.
  if (name_end < n_ && p_[name_end] == ':' && nlen > 0) {
    struct alpha {
      const char* name;
      uint16_t op;
      uint8_t assert_kind;
    };
    static const alpha alphas[] = {
        {"pla", op_assert_ahead, 1},
        {"positive_lookahead", op_assert_ahead, 1},
        {"nla", op_assert_ahead_not, 1},
        {"negative_lookahead", op_assert_ahead_not, 1},
        {"plb", op_assert_behind, 2},
        {"positive_lookbehind", op_assert_behind, 2},
        {"nlb", op_assert_behind_not, 2},
        {"negative_lookbehind", op_assert_behind_not, 2},
        {"napla", op_assert_ahead_nonatomic, 1},
        {"non_atomic_positive_lookahead", op_assert_ahead_nonatomic, 1},
        {"naplb", op_assert_behind_nonatomic, 2},
        {"non_atomic_positive_lookbehind", op_assert_behind_nonatomic, 2},
        {"atomic", op_atomic, 0},
        {"sr", op_script_run, 0},
        {"script_run", op_script_run, 0},
        {"asr", op_script_run, 3},
        {"atomic_script_run", op_script_run, 3},
    };
    for (const alpha& a : alphas)
      if (is(a.name)) {
        pos_ = name_end + 1;
        // Kind 3 is a mark used just in this table and never reaches a frame. Two frames are
        // opened for one ')', the atomic one outermost; is_wrapper must be set before the inner
        // group covers it on the stack.
        if (a.assert_kind == 3) {
          // An atomic script run is a script run inside an atomic group.
          if (!open_group(op_atomic, 0, start, 0)) return false;
          stack_.back().is_wrapper = true;
          return open_group(op_script_run, 0, start, 0);
        }
        return open_group(a.op, 0, start, a.assert_kind);
      }
  }
  struct verb {
    const char* name;
    uint16_t op, op_arg;
    bool needs_arg;
  };
  // op is used without a name and op_arg with one. The empty entry makes (*:NAME) the same as
  // (*MARK:NAME).
  static const verb verbs[] = {
      {"ACCEPT", op_accept, op_accept, false},
      {"FAIL", op_fail, op_fail, false},
      {"F", op_fail, op_fail, false},
      {"COMMIT", op_commit, op_commit_arg, false},
      {"PRUNE", op_prune, op_prune_arg, false},
      {"SKIP", op_skip, op_skip_arg, false},
      {"THEN", op_then, op_then_arg, false},
      {"MARK", op_mark, op_mark, true},
      {"", op_mark, op_mark, true},
  };
  const verb* found = nullptr;
  for (const verb& v : verbs)
    if (is(v.name)) found = &v;
  if (!found || name_end >= n_ || (p_[name_end] != ')' && p_[name_end] != ':')) {
    // A name followed by ':' could have been meant as an assertion, so it gets that error;
    // anything else is reported as an unknown verb.
    if (nlen > 0 && name_end < n_ && p_[name_end] == ':')
      return fail(cerr::alpha_assertion_unknown, name_end);
    return fail(cerr::verb_unknown, name_end);
  }
  uint32_t ss = 0, sl = 0;
  size_t after = name_end + 1;
  if (p_[name_end] == ':') {
    if (!verb_name(name_end + 1, &after, &ss, &sl)) return false;
  }
  // An empty name counts as none: (*MARK:) fails like (*MARK), while (*PRUNE:) is the same as
  // (*PRUNE).
  if (found->needs_arg && sl == 0) return fail(cerr::mark_missing_argument, after - 1);
  pos_ = after;
  if (found->op == op_prune || found->op == op_skip || found->op == op_then)
    out_.facts.has_attempt_verb = true;
  // Comes before any node of the verb is appended, so that an automatic callout precedes the verb,
  // and also the mark that may be split off below.
  if (!auto_callout(start)) return false;
  // (*ACCEPT:NAME) and (*FAIL:NAME) are (*MARK:NAME) and the verb.
  if (sl > 0 && (found->op == op_accept || found->op == op_fail)) {
    int32_t m = new_node(nk::verb, start);
    if (m < 0) return false;
    out_.nodes[m].op = op_mark;
    out_.nodes[m].a = ss;
    out_.nodes[m].b = sl;
    append(m, false);
    // The mark now carries the name, so clearing the length sends the verb down the path for verbs
    // without one. A quantifier that follows applies to the verb, not to the mark.
    sl = 0;
  }
  // Perl lets a verb carry a quantifier.
  if (found->op == op_accept) {
    int32_t k = new_node(nk::accept, start);
    if (k < 0) return false;
    out_.facts.has_accept = true;
    append(k, true);
    return true;
  }
  // A verb without a name is just an opcode and becomes a single item. The node made below is
  // therefore left for verbs with a name, whose place in the pool goes in a and b.
  if (sl == 0 && found->op != op_mark) {
    int32_t k = new_node(nk::single, start);
    if (k < 0) return false;
    out_.nodes[k].op = found->op;
    append(k, true);
    return true;
  }
  int32_t k = new_node(nk::verb, start);
  if (k < 0) return false;
  out_.nodes[k].op = sl ? found->op_arg : found->op;
  out_.nodes[k].a = ss;
  out_.nodes[k].b = sl;
  append(k, true);
  return true;
}

// The member templates are defined here and not in the header, so they must be instantiated here
// for the three code unit widths for other files to link to them.
template class parser<uint8_t>;
template class parser<uint16_t>;
template class parser<uint32_t>;

}  // namespace vorlo::compile
