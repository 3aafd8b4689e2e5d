// The opcodes of vorlo's compiled code, defined once.
//
// The compiler emits these items, the matchers execute them and the driver's
// code listing reads them, so the numbering, the listing names and the item
// lengths below are the whole contract between them. Every item starts with
// one code unit holding its opcode. Operands follow in the order given by the
// comments on each group. Field sizes depend on the code-unit width:
//
//   width   link (L)   count (I)   class map (B)   multi-unit numbers
//   8-bit   2 units    2 units     32 units        most significant byte first
//   16-bit  1 unit     1 unit      16 units        -
//   32-bit  1 unit     1 unit      8 units         -
//
// A class map is always 256 bits (bit c is bit c % 8 of byte c / 8). A
// "character" operand is one code unit, or in UTF mode the units of one
// UTF-8/UTF-16 character; its extra units are not counted in the fixed length.
//
// Covered by tests/unit/format_opcodes.cc and the listing_* script tests.
#ifndef VORLO_FORMAT_OPCODES_H
#define VORLO_FORMAT_OPCODES_H

#include <cstddef>
#include <cstdint>

namespace vorlo::format {

// X(number, name, listing text, fixed length as base + l*L + i*I + b*B).
// A fixed length of 0 means the item stores its own total length right after
// the opcode (xclass, callout_string).
#define VORLO_OPCODE_LIST(X)                                                     \
  /* Items without operands. */                                                  \
  X(0, end, "End", 1, 0, 0, 0)                                                   \
  X(1, start_of_subject, "\\A", 1, 0, 0, 0)                                      \
  X(2, start_of_match, "\\G", 1, 0, 0, 0)                                        \
  X(3, keep_out, "\\K", 1, 0, 0, 0)                                              \
  X(4, not_word_boundary, "\\B", 1, 0, 0, 0)                                     \
  X(5, word_boundary, "\\b", 1, 0, 0, 0)                                         \
  X(6, not_digit, "\\D", 1, 0, 0, 0)                                             \
  X(7, digit, "\\d", 1, 0, 0, 0)                                                 \
  X(8, not_space, "\\S", 1, 0, 0, 0)                                             \
  X(9, space, "\\s", 1, 0, 0, 0)                                                 \
  X(10, not_word_char, "\\W", 1, 0, 0, 0)                                        \
  X(11, word_char, "\\w", 1, 0, 0, 0)                                            \
  X(12, any_but_newline, "Any", 1, 0, 0, 0)                                      \
  X(13, any_char, "AllAny", 1, 0, 0, 0)                                          \
  X(14, any_code_unit, "Anybyte", 1, 0, 0, 0)                                    \
  /* Property tests: property type (1 unit), property value (1 unit). */         \
  X(15, not_property, "notprop", 3, 0, 0, 0)                                     \
  X(16, property, "prop", 3, 0, 0, 0)                                            \
  X(17, any_newline, "\\R", 1, 0, 0, 0)                                          \
  X(18, not_hspace, "\\H", 1, 0, 0, 0)                                           \
  X(19, hspace, "\\h", 1, 0, 0, 0)                                               \
  X(20, not_vspace, "\\V", 1, 0, 0, 0)                                           \
  X(21, vspace, "\\v", 1, 0, 0, 0)                                               \
  X(22, grapheme_cluster, "extuni", 1, 0, 0, 0)                                  \
  X(23, end_before_newline, "\\Z", 1, 0, 0, 0)                                   \
  X(24, end_of_subject, "\\z", 1, 0, 0, 0)                                       \
  X(25, dollar, "$", 1, 0, 0, 0)                                                 \
  X(26, dollar_multiline, "$", 1, 0, 0, 0)                                       \
  X(27, circumflex, "^", 1, 0, 0, 0)                                             \
  X(28, circumflex_multiline, "^", 1, 0, 0, 0)                                   \
  /* Single characters: a character. */                                          \
  X(29, chr, "char", 2, 0, 0, 0)                                                 \
  X(30, chr_caseless, "chari", 2, 0, 0, 0)                                       \
  X(31, not_chr, "not", 2, 0, 0, 0)                                              \
  X(32, not_chr_caseless, "noti", 2, 0, 0, 0)                                    \
  /* Repeated character: a character; the counted forms (upto, exact) put a */   \
  /* count (I units) before it. Same layout for the four character families. */  \
  X(33, chr_star, "*", 2, 0, 0, 0)                                               \
  X(34, chr_lazy_star, "*?", 2, 0, 0, 0)                                         \
  X(35, chr_plus, "+", 2, 0, 0, 0)                                               \
  X(36, chr_lazy_plus, "+?", 2, 0, 0, 0)                                         \
  X(37, chr_query, "?", 2, 0, 0, 0)                                              \
  X(38, chr_lazy_query, "??", 2, 0, 0, 0)                                        \
  X(39, chr_upto, "{", 2, 0, 1, 0)                                               \
  X(40, chr_lazy_upto, "{", 2, 0, 1, 0)                                          \
  X(41, chr_exact, "{", 2, 0, 1, 0)                                              \
  X(42, chr_poss_star, "*+", 2, 0, 0, 0)                                         \
  X(43, chr_poss_plus, "++", 2, 0, 0, 0)                                         \
  X(44, chr_poss_query, "?+", 2, 0, 0, 0)                                        \
  X(45, chr_poss_upto, "{", 2, 0, 1, 0)                                          \
  X(46, chri_star, "*", 2, 0, 0, 0)                                              \
  X(47, chri_lazy_star, "*?", 2, 0, 0, 0)                                        \
  X(48, chri_plus, "+", 2, 0, 0, 0)                                              \
  X(49, chri_lazy_plus, "+?", 2, 0, 0, 0)                                        \
  X(50, chri_query, "?", 2, 0, 0, 0)                                             \
  X(51, chri_lazy_query, "??", 2, 0, 0, 0)                                       \
  X(52, chri_upto, "{", 2, 0, 1, 0)                                              \
  X(53, chri_lazy_upto, "{", 2, 0, 1, 0)                                         \
  X(54, chri_exact, "{", 2, 0, 1, 0)                                             \
  X(55, chri_poss_star, "*+", 2, 0, 0, 0)                                        \
  X(56, chri_poss_plus, "++", 2, 0, 0, 0)                                        \
  X(57, chri_poss_query, "?+", 2, 0, 0, 0)                                       \
  X(58, chri_poss_upto, "{", 2, 0, 1, 0)                                         \
  X(59, notchr_star, "*", 2, 0, 0, 0)                                            \
  X(60, notchr_lazy_star, "*?", 2, 0, 0, 0)                                      \
  X(61, notchr_plus, "+", 2, 0, 0, 0)                                            \
  X(62, notchr_lazy_plus, "+?", 2, 0, 0, 0)                                      \
  X(63, notchr_query, "?", 2, 0, 0, 0)                                           \
  X(64, notchr_lazy_query, "??", 2, 0, 0, 0)                                     \
  X(65, notchr_upto, "{", 2, 0, 1, 0)                                            \
  X(66, notchr_lazy_upto, "{", 2, 0, 1, 0)                                       \
  X(67, notchr_exact, "{", 2, 0, 1, 0)                                           \
  X(68, notchr_poss_star, "*+", 2, 0, 0, 0)                                      \
  X(69, notchr_poss_plus, "++", 2, 0, 0, 0)                                      \
  X(70, notchr_poss_query, "?+", 2, 0, 0, 0)                                     \
  X(71, notchr_poss_upto, "{", 2, 0, 1, 0)                                       \
  X(72, notchri_star, "*", 2, 0, 0, 0)                                           \
  X(73, notchri_lazy_star, "*?", 2, 0, 0, 0)                                     \
  X(74, notchri_plus, "+", 2, 0, 0, 0)                                           \
  X(75, notchri_lazy_plus, "+?", 2, 0, 0, 0)                                     \
  X(76, notchri_query, "?", 2, 0, 0, 0)                                          \
  X(77, notchri_lazy_query, "??", 2, 0, 0, 0)                                    \
  X(78, notchri_upto, "{", 2, 0, 1, 0)                                           \
  X(79, notchri_lazy_upto, "{", 2, 0, 1, 0)                                      \
  X(80, notchri_exact, "{", 2, 0, 1, 0)                                          \
  X(81, notchri_poss_star, "*+", 2, 0, 0, 0)                                     \
  X(82, notchri_poss_plus, "++", 2, 0, 0, 0)                                     \
  X(83, notchri_poss_query, "?+", 2, 0, 0, 0)                                    \
  X(84, notchri_poss_upto, "{", 2, 0, 1, 0)                                      \
  /* Repeated character type: the type's opcode (1 unit, one of 6-22); when */   \
  /* it is not_property or property, property type and value follow (2 units */  \
  /* beyond the fixed length). Counted forms put a count (I) before the type. */ \
  X(85, type_star, "*", 2, 0, 0, 0)                                              \
  X(86, type_lazy_star, "*?", 2, 0, 0, 0)                                        \
  X(87, type_plus, "+", 2, 0, 0, 0)                                              \
  X(88, type_lazy_plus, "+?", 2, 0, 0, 0)                                        \
  X(89, type_query, "?", 2, 0, 0, 0)                                             \
  X(90, type_lazy_query, "??", 2, 0, 0, 0)                                       \
  X(91, type_upto, "{", 2, 0, 1, 0)                                              \
  X(92, type_lazy_upto, "{", 2, 0, 1, 0)                                         \
  X(93, type_exact, "{", 2, 0, 1, 0)                                             \
  X(94, type_poss_star, "*+", 2, 0, 0, 0)                                        \
  X(95, type_poss_plus, "++", 2, 0, 0, 0)                                        \
  X(96, type_poss_query, "?+", 2, 0, 0, 0)                                       \
  X(97, type_poss_upto, "{", 2, 0, 1, 0)                                         \
  /* Repeats of the class or back reference just before them. The range */       \
  /* forms carry minimum and maximum (I units each; maximum 0 = unbounded). */   \
  X(98, rep_star, "*", 1, 0, 0, 0)                                               \
  X(99, rep_lazy_star, "*?", 1, 0, 0, 0)                                         \
  X(100, rep_plus, "+", 1, 0, 0, 0)                                              \
  X(101, rep_lazy_plus, "+?", 1, 0, 0, 0)                                        \
  X(102, rep_query, "?", 1, 0, 0, 0)                                             \
  X(103, rep_lazy_query, "??", 1, 0, 0, 0)                                       \
  X(104, rep_range, "{", 1, 0, 2, 0)                                             \
  X(105, rep_lazy_range, "{", 1, 0, 2, 0)                                        \
  X(106, rep_poss_star, "*+", 1, 0, 0, 0)                                        \
  X(107, rep_poss_plus, "++", 1, 0, 0, 0)                                        \
  X(108, rep_poss_query, "?+", 1, 0, 0, 0)                                       \
  X(109, rep_poss_range, "{", 1, 0, 2, 0)                                        \
  /* Classes: a 256-bit map (B units). wide_class: total length (L), flags */    \
  /* (1 unit, class_flag_*), the map when class_flag_map is set, then class */   \
  /* entries (class_entry_*) ending with class_entry_end. */                     \
  X(110, cls, "class", 1, 0, 0, 1)                                               \
  X(111, negated_cls, "nclass", 1, 0, 0, 1)                                      \
  X(112, wide_cls, "xclass", 0, 0, 0, 0)                                         \
  /* Back references: group number (I). By name: index of the first */           \
  /* name-table entry (I), number of entries with that name (I). */              \
  X(113, backref, "Ref", 1, 0, 1, 0)                                             \
  X(114, backref_caseless, "Refi", 1, 0, 1, 0)                                   \
  X(115, named_backref, "DnRef", 1, 0, 2, 0)                                     \
  X(116, named_backref_caseless, "DnRefi", 1, 0, 2, 0)                           \
  /* Recursion: offset of the called group from the code start (L). */           \
  X(117, recurse, "Recurse", 1, 1, 0, 0)                                         \
  /* Numbered callout: pattern offset (L), length of the next item (L), */       \
  /* callout number (1 unit). */                                                 \
  X(118, callout, "Callout", 2, 2, 0, 0)                                         \
  /* String callout: pattern offset (L), next-item length (L), total length */   \
  /* (L), string offset (L), opening delimiter (1 unit), the string, a zero. */  \
  X(119, callout_string, "CalloutStr", 0, 0, 0, 0)                               \
  /* Brackets and their ends: a link (L) to the next alternative or the */       \
  /* ket; a ket's link points back to the start of its bracket. */               \
  X(120, alt, "Alt", 1, 1, 0, 0)                                                 \
  X(121, ket, "Ket", 1, 1, 0, 0)                                                 \
  X(122, ket_greedy, "KetRmax", 1, 1, 0, 0)                                      \
  X(123, ket_lazy, "KetRmin", 1, 1, 0, 0)                                        \
  X(124, ket_possessive, "KetRpos", 1, 1, 0, 0)                                  \
  X(125, lookbehind_length, "Reverse", 1, 1, 0, 0)                               \
  X(126, assert_ahead, "Assert", 1, 1, 0, 0)                                     \
  X(127, assert_ahead_not, "Assert not", 1, 1, 0, 0)                             \
  X(128, assert_behind, "Assert back", 1, 1, 0, 0)                               \
  X(129, assert_behind_not, "Assert back not", 1, 1, 0, 0)                       \
  X(130, assert_ahead_nonatomic, "Non-atomic assert", 1, 1, 0, 0)                \
  X(131, assert_behind_nonatomic, "Non-atomic assert back", 1, 1, 0, 0)          \
  X(132, atomic, "Once", 1, 1, 0, 0)                                             \
  X(133, script_run, "Script run", 1, 1, 0, 0)                                   \
  X(134, bra, "Bra", 1, 1, 0, 0)                                                 \
  X(135, bra_possessive, "BraPos", 1, 1, 0, 0)                                   \
  /* Capturing brackets: link (L), group number (I). */                          \
  X(136, capture, "CBra", 1, 1, 1, 0)                                            \
  X(137, capture_possessive, "CBraPos", 1, 1, 1, 0)                              \
  X(138, conditional, "Cond", 1, 1, 0, 0)                                        \
  /* The "maybe empty" forms of brackets that are repeated without limit. */     \
  X(139, bra_maybe_empty, "SBra", 1, 1, 0, 0)                                    \
  X(140, bra_possessive_maybe_empty, "SBraPos", 1, 1, 0, 0)                      \
  X(141, capture_maybe_empty, "SCBra", 1, 1, 1, 0)                               \
  X(142, capture_possessive_maybe_empty, "SCBraPos", 1, 1, 1, 0)                 \
  X(143, conditional_maybe_empty, "SCond", 1, 1, 0, 0)                           \
  /* Conditions. By number: group number (I); recursion number 0xFFFF = any. */  \
  /* By name: first name-table entry (I), number of entries (I). */              \
  X(144, cond_group, "Cond ref", 1, 0, 1, 0)                                     \
  X(145, cond_named_group, "Cond dnref", 1, 0, 2, 0)                             \
  X(146, cond_recursion, "Cond rec", 1, 0, 1, 0)                                 \
  X(147, cond_named_recursion, "Cond dnrec", 1, 0, 2, 0)                         \
  X(148, cond_false, "Cond false", 1, 0, 0, 0)                                   \
  X(149, cond_true, "Cond true", 1, 0, 0, 0)                                     \
  /* Prefixes of an optional bracket (greedy, lazy, possessive). */              \
  X(150, zero_or_bracket, "Brazero", 1, 0, 0, 0)                                 \
  X(151, zero_or_bracket_lazy, "Braminzero", 1, 0, 0, 0)                         \
  X(152, zero_or_bracket_possessive, "Braposzero", 1, 0, 0, 0)                   \
  /* Backtracking verbs; the _arg forms carry name length (1 unit), the name, */ \
  /* and a zero unit (name length units beyond the fixed length). */             \
  X(153, mark, "*MARK", 3, 0, 0, 0)                                              \
  X(154, prune, "*PRUNE", 1, 0, 0, 0)                                            \
  X(155, prune_arg, "*PRUNE", 3, 0, 0, 0)                                        \
  X(156, skip, "*SKIP", 1, 0, 0, 0)                                              \
  X(157, skip_arg, "*SKIP", 3, 0, 0, 0)                                          \
  X(158, then, "*THEN", 1, 0, 0, 0)                                              \
  X(159, then_arg, "*THEN", 3, 0, 0, 0)                                          \
  X(160, commit, "*COMMIT", 1, 0, 0, 0)                                          \
  X(161, commit_arg, "*COMMIT", 3, 0, 0, 0)                                      \
  X(162, fail, "*FAIL", 1, 0, 0, 0)                                              \
  X(163, accept, "*ACCEPT", 1, 0, 0, 0)                                          \
  X(164, assert_accept, "*ASSERT_ACCEPT", 1, 0, 0, 0)                            \
  /* Closes a capture group before *ACCEPT: group number (I). */                 \
  X(165, close_group, "Close", 1, 0, 1, 0)                                       \
  X(166, skip_zero, "Skip zero", 1, 0, 0, 0)                                     \
  X(167, define, "Define", 1, 0, 0, 0)

enum opcode : uint8_t {
#define VORLO_OPCODE_ENUM(num, name, text, base, l, i, b) op_##name = num,
  VORLO_OPCODE_LIST(VORLO_OPCODE_ENUM)
#undef VORLO_OPCODE_ENUM
};

inline constexpr std::size_t opcode_count = 0
#define VORLO_OPCODE_COUNT(num, name, text, base, l, i, b) +1
    VORLO_OPCODE_LIST(VORLO_OPCODE_COUNT)
#undef VORLO_OPCODE_COUNT
    ;

inline constexpr const char* opcode_names[] = {
#define VORLO_OPCODE_NAME(num, name, text, base, l, i, b) text,
    VORLO_OPCODE_LIST(VORLO_OPCODE_NAME)
#undef VORLO_OPCODE_NAME
};

// Field sizes of one code-unit width, in code units.
template <typename Unit>
struct width_sizes;
template <>
struct width_sizes<uint8_t> {
  static constexpr unsigned link = 2, count = 2, map = 32;
};
template <>
struct width_sizes<uint16_t> {
  static constexpr unsigned link = 1, count = 1, map = 16;
};
template <>
struct width_sizes<uint32_t> {
  static constexpr unsigned link = 1, count = 1, map = 8;
};

// Largest item lengths: a callout is 2 + 2L = 6 units and a class 1 + B = 33
// in 8-bit code, so every fixed length fits a byte.
template <typename Unit>
struct opcode_length_table {
  uint8_t length[opcode_count];
  constexpr opcode_length_table() : length{} {
    constexpr unsigned L = width_sizes<Unit>::link, I = width_sizes<Unit>::count,
                       B = width_sizes<Unit>::map;
    std::size_t k = 0;
#define VORLO_OPCODE_LENGTH(num, name, text, base, l, i, b) \
  length[k++] = (base) == 0 ? 0 : static_cast<uint8_t>((base) + (l)*L + (i)*I + (b)*B);
    VORLO_OPCODE_LIST(VORLO_OPCODE_LENGTH)
#undef VORLO_OPCODE_LENGTH
  }
  constexpr uint8_t operator[](std::size_t op) const {
    return length[op];
  }
};

inline constexpr opcode_length_table<uint8_t> opcode_lengths_8{};
inline constexpr opcode_length_table<uint16_t> opcode_lengths_16{};
inline constexpr opcode_length_table<uint32_t> opcode_lengths_32{};

template <typename Unit>
constexpr const opcode_length_table<Unit>& opcode_lengths() {
  if constexpr (sizeof(Unit) == 1)
    return opcode_lengths_8;
  else if constexpr (sizeof(Unit) == 2)
    return opcode_lengths_16;
  else
    return opcode_lengths_32;
}

// The numbering is bound outside the library (saved patterns, the listing's
// expected outputs): pin it.
namespace detail {
constexpr bool opcodes_numbered_in_order() {
  unsigned expected = 0;
#define VORLO_OPCODE_ORDER(num, name, text, base, l, i, b) \
  if ((num) != expected++) return false;
  VORLO_OPCODE_LIST(VORLO_OPCODE_ORDER)
#undef VORLO_OPCODE_ORDER
  return true;
}
}  // namespace detail
static_assert(detail::opcodes_numbered_in_order(), "opcode list must be numbered 0, 1, 2, ...");
static_assert(opcode_count == 168);
static_assert(sizeof(opcode_names) / sizeof(opcode_names[0]) == opcode_count);
static_assert(op_end == 0 && op_chr == 29 && op_type_star == 85 && op_rep_star == 98 &&
              op_cls == 110 && op_wide_cls == 112 && op_callout_string == 119 && op_alt == 120 &&
              op_capture == 136 && op_cond_group == 144 && op_mark == 153 && op_define == 167);
static_assert(opcode_lengths_8[op_capture] == 5 && opcode_lengths_16[op_capture] == 3 &&
              opcode_lengths_32[op_capture] == 3);
static_assert(opcode_lengths_8[op_cls] == 33 && opcode_lengths_16[op_cls] == 17 &&
              opcode_lengths_32[op_cls] == 9);
static_assert(opcode_lengths_8[op_callout] == 6 && opcode_lengths_8[op_rep_range] == 5 &&
              opcode_lengths_8[op_chr_upto] == 4 && opcode_lengths_32[op_chr_upto] == 3);
static_assert(opcode_lengths_8[op_wide_cls] == 0 && opcode_lengths_8[op_callout_string] == 0);

// Offsets into a repeat family: family base + one of these gives the opcode.
// The four character families (chr, chri, notchr, notchri) and the type
// family start at op_chr_star, op_chri_star, op_notchr_star, op_notchri_star
// and op_type_star. Class and back-reference repeats (op_rep_*) have no
// upto/exact forms and so a shorter order of their own.
inline constexpr unsigned rep_off_star = 0, rep_off_lazy_star = 1, rep_off_plus = 2,
                          rep_off_lazy_plus = 3, rep_off_query = 4, rep_off_lazy_query = 5,
                          rep_off_upto = 6, rep_off_lazy_upto = 7, rep_off_exact = 8,
                          rep_off_poss_star = 9, rep_off_poss_plus = 10, rep_off_poss_query = 11,
                          rep_off_poss_upto = 12;
static_assert(op_chri_star - op_chr_star == 13 && op_notchr_star - op_chri_star == 13 &&
              op_notchri_star - op_notchr_star == 13 && op_type_star - op_notchri_star == 13);
static_assert(op_chr_star + rep_off_poss_upto == op_chr_poss_upto &&
              op_type_star + rep_off_exact == op_type_exact);

// ---------------------------------------------------------------------------
// Property items: op_property / op_not_property (and character-type repeats
// of them, and wide-class property entries) carry a property type and a value.
enum property_type : uint8_t {
  prop_any = 0,            // any character; value 0
  prop_cased_letter = 1,   // L& (Lu, Ll, Lt); value 0
  prop_category = 2,       // general category group (C L M N P S Z = 0..6)
  prop_subcategory = 3,    // two-letter general category, values 0..29
  prop_script = 4,         // script; value = library script number
  prop_script_ext = 5,     // script extension; same numbering as prop_script
  prop_alnum = 6,          // Xan
  prop_perl_space = 7,     // Xsp
  prop_posix_space = 8,    // Xps
  prop_word = 9,           // Xwd
  prop_caseless_set = 10,  // value = index into caseless_sets
  prop_ucn = 11,           // Xuc: characters writable as universal character names
  prop_bidi_class = 12,    // value 0..22
  prop_binary = 13,        // binary property; value = library's numbering
  prop_posix_graph = 14,   // [:graph:] under UCP
  prop_posix_print = 15,   // [:print:] under UCP
  prop_posix_punct = 16,   // [:punct:] under UCP
};

// Wide-class flags unit.
enum class_flag : uint8_t {
  class_flag_negated = 1,  // [^...]
  class_flag_map = 2,      // a 256-bit map of the characters below 256 follows
  // Only meaningful with class_flag_negated: set when the map holds the
  // members as written; when clear the map already holds what the negated
  // class matches below 256 (the complement of the written members), and the
  // listing complements it back.
  class_flag_map_as_written = 4,
};

// Wide-class entries after the flags (and map); each is one unit followed by
// its operands; the list ends with class_entry_end.
enum class_entry : uint8_t {
  class_entry_end = 0,
  class_entry_char = 1,      // one character
  class_entry_range = 2,     // two characters, first <= second
  class_entry_property = 3,  // property type, value (1 unit each)
  class_entry_not_property = 4,
};

// Condition on a recursion into "any" group (op_cond_recursion operand).
inline constexpr uint32_t cond_recursion_any = 0xFFFF;

// ---------------------------------------------------------------------------
// Caseless sets: characters that fold together in groups of more than two.
// A prop_caseless_set item's value is the index of the first member; the set
// runs up to the next -1. Index 0 is an empty set. The compiler, the matchers
// and the listing all read this one table.
inline constexpr int32_t caseless_sets[] = {
    -1,                                  // 0
    0x53,   0x73,   0x17f,  -1,          // 1
    0x1c4,  0x1c5,  0x1c6,  -1,          // 5
    0x1c7,  0x1c8,  0x1c9,  -1,          // 9
    0x1ca,  0x1cb,  0x1cc,  -1,          // 13
    0x1f1,  0x1f2,  0x1f3,  -1,          // 17
    0x345,  0x399,  0x3b9,  0x1fbe, -1,  // 21
    0xb5,   0x39c,  0x3bc,  -1,          // 26
    0x3a3,  0x3c2,  0x3c3,  -1,          // 30
    0x392,  0x3b2,  0x3d0,  -1,          // 34
    0x398,  0x3b8,  0x3d1,  0x3f4,  -1,  // 38
    0x3a6,  0x3c6,  0x3d5,  -1,          // 43
    0x3a0,  0x3c0,  0x3d6,  -1,          // 47
    0x39a,  0x3ba,  0x3f0,  -1,          // 51
    0x3a1,  0x3c1,  0x3f1,  -1,          // 55
    0x395,  0x3b5,  0x3f5,  -1,          // 59
    0x412,  0x432,  0x1c80, -1,          // 63
    0x414,  0x434,  0x1c81, -1,          // 67
    0x41e,  0x43e,  0x1c82, -1,          // 71
    0x421,  0x441,  0x1c83, -1,          // 75
    0x422,  0x442,  0x1c84, 0x1c85, -1,  // 79
    0x42a,  0x44a,  0x1c86, -1,          // 84
    0x462,  0x463,  0x1c87, -1,          // 88
    0x1e60, 0x1e61, 0x1e9b, -1,          // 92
    0x3a9,  0x3c9,  0x2126, -1,          // 96
    0x4b,   0x6b,   0x212a, -1,          // 100
    0xc5,   0xe5,   0x212b, -1,          // 104
    0x1c88, 0xa64a, 0xa64b, -1,          // 108
};
inline constexpr std::size_t caseless_sets_count = sizeof(caseless_sets) / sizeof(caseless_sets[0]);
static_assert(caseless_sets_count == 112 && caseless_sets[111] == -1 &&
              caseless_sets[108] == 0x1c88);

}  // namespace vorlo::format

#endif
