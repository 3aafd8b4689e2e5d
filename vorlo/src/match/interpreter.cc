// The backtracking interpreter's main loop (interpreter.h), with the rest of
// its members from interpreter_items.h and interpreter_control.h, instantiated
// for the three code-unit widths at the end.
#include "match/interpreter.h"

#include "format/code_walk.h"
#include "match/interpreter_control.h"
#include "match/interpreter_items.h"

namespace vorlo::match {

// ---------------------------------------------------------------------------
// Zero-repeat items (Brazero, Braminzero, Braposzero, Skip zero).
//
// A counted repeat of a group is compiled as copies: G{1,3} is
// G Brazero Bra G Brazero G Ket, G{0,2} is Brazero Bra G Brazero G Ket. Two
// rules need to know whether a zero-repeat item starts a repeat or offers
// one more copy after a copy that has just matched:
// - after an iteration that matched the empty string the repeat takes no
//   further optional iteration (as loops do at their Ket);
// - a repeat of a capture group whose body always matches the same number
//   of characters and holds no other group leaves the group unset when it
//   matches no iteration at all, even if an earlier iteration of an
//   enclosing repeat set it: ^(a(b)?)+$ on "aba" ends with group 2 unset.
//   Groups whose body varies keep their old value.

template <typename CU>
typename interpreter<CU>::zero_note& interpreter<CU>::note_for(const CU* z) {
  if (!zero_notes_ready_) {
    for (zero_note& x : zero_notes_) x.at = nullptr;
    zero_notes_ready_ = true;
  }
  zero_note& n = zero_notes_[(reinterpret_cast<uintptr_t>(z) / sizeof(CU)) % zero_note_slots];
  if (n.at != z) n = zero_note{z, 0, 0};
  return n;
}

template <typename CU>
bool interpreter<CU>::follows_copy(const CU* z) {
  if (link_after_ != z) return false;
  zero_note& n = note_for(z);
  if (!(n.known & zn_copy)) n.known |= zn_copy | (continues_copies(link_bra_, z) ? zn_copy_yes : 0);
  return (n.known & zn_copy_yes) != 0;
}

// The group a repeat starting at the zero-repeat item z unsets, or 0. The
// repeated item is a capture group, possibly inside non-capturing brackets
// that hold nothing else (or the group's next optional copy).
template <typename CU>
uint32_t interpreter<CU>::reset_group(const CU* z) {
  zero_note& n = note_for(z);
  if (n.known & zn_reset) return n.reset;
  n.known |= zn_reset;
  const CU* x = z + 1;
  for (int depth = 0; depth < 8; depth++) {
    unsigned op = *x;
    if (is_capture_op(op)) {
      if (fixed_capture_free(x)) n.reset = num(x + 1 + L);
      return n.reset;
    }
    if (op != op_bra && op != op_bra_maybe_empty && op != op_bra_possessive &&
        op != op_bra_possessive_maybe_empty)
      return 0;
    const CU* ket = x + num(x + 1);
    if (*ket == op_alt) return 0;
    const CU* b = bracket_body(x);
    if (!is_capture_op(*b) && *b != op_bra) return 0;
    const CU* e = find_ket(b) + 1 + L;
    if (e != ket && !(is_zero_op(*e) && continues_copies(b, e))) return 0;
    x = b;
  }
  return 0;
}

// The repeat starting at the zero-repeat item z took no iteration: unsets
// its group if it has one and it is set. The group's number is read first
// when the bracket after z is the group itself, so that the body is only
// examined for a group that is set. False when no undo entry can be pushed.
template <typename CU>
bool interpreter<CU>::unset_skipped_group(const CU* z) {
  const CU* x = z + 1;
  if (is_capture_op(*x) && !group_is_set(num(x + 1 + L))) return true;
  uint32_t g = reset_group(z);
  return g == 0 || !group_is_set(g) || set_capture(g, VORLO_UNSET, VORLO_UNSET);
}

// True when every way through the capture bracket at g matches the same
// number of characters and no other capture group lies inside it; groups
// behind Skip zero are never used and do not count. Lookaround is zero
// width; a loop or an optional bracket only keeps the length fixed when its
// body is empty. Back references, recursion, conditions, \R, \X, \C in UTF
// mode, (*ACCEPT) and nesting deeper than the level table answer false.
template <typename CU>
bool interpreter<CU>::fixed_capture_free(const CU* g) const {
  struct level {
    uint64_t len;    // characters of the current alternative
    uint64_t first;  // characters of the first alternative; `open` until it ends
    bool zero_width;
    bool optional;  // guarded by a zero-repeat item
  };
  constexpr uint64_t open = UINT64_MAX;
  constexpr uint64_t too_long = UINT32_MAX;
  constexpr int max_levels = 32;
  level lv[max_levels];
  int depth = 0;
  lv[0] = {0, open, false, false};
  bool optional_next = false;
  const CU* p = bracket_body(g);
  for (;;) {
    unsigned op = *p;
    level& cur = lv[depth];
    uint64_t add = 0;
    switch (op) {
      case op_alt:
      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_ket_possessive: {
        if (!cur.zero_width) {
          if (cur.first == open)
            cur.first = cur.len;
          else if (cur.first != cur.len)
            return false;
        }
        p += 1 + L;
        if (op == op_alt) {
          cur.len = 0;
          continue;
        }
        if (depth == 0) return true;
        uint64_t l = cur.zero_width ? 0 : cur.first;
        if ((cur.optional || op != op_ket) && l != 0) return false;
        depth--;
        lv[depth].len += l;
        if (lv[depth].len > too_long) return false;
        continue;
      }
      case op_bra:
      case op_bra_maybe_empty:
      case op_bra_possessive:
      case op_bra_possessive_maybe_empty:
      case op_atomic:
      case op_script_run:
      case op_assert_ahead:
      case op_assert_ahead_not:
      case op_assert_behind:
      case op_assert_behind_not:
      case op_assert_ahead_nonatomic:
      case op_assert_behind_nonatomic:
        if (depth + 1 >= max_levels) return false;
        lv[depth + 1] = {0, open, cur.zero_width || is_assert_op(op), optional_next};
        depth++;
        optional_next = false;
        p = bracket_body(p);
        continue;
      case op_skip_zero:
        p = find_ket(p + 1) + 1 + L;
        continue;
      case op_zero_or_bracket:
      case op_zero_or_bracket_lazy:
      case op_zero_or_bracket_possessive:
        optional_next = true;
        p++;
        continue;
      case op_capture:
      case op_capture_possessive:
      case op_capture_maybe_empty:
      case op_capture_possessive_maybe_empty:
      case op_conditional:
      case op_conditional_maybe_empty:
      case op_end:
        return false;
      case op_recurse:
      case op_backref:
      case op_backref_caseless:
      case op_named_backref:
      case op_named_backref_caseless:
      case op_accept:
      case op_assert_accept:
      case op_close_group:
      case op_any_newline:
      case op_grapheme_cluster:
        if (!cur.zero_width) return false;
        break;
      case op_any_code_unit:
        if (sc.utf && !cur.zero_width) return false;
        add = 1;
        break;
      case op_chr:
      case op_chr_caseless:
      case op_not_chr:
      case op_not_chr_caseless:
      case op_property:
      case op_not_property:
      case op_not_digit:
      case op_digit:
      case op_not_space:
      case op_space:
      case op_not_word_char:
      case op_word_char:
      case op_any_but_newline:
      case op_any_char:
      case op_not_hspace:
      case op_hspace:
      case op_not_vspace:
      case op_vspace:
        add = 1;
        break;
      case op_cls:
      case op_negated_cls:
      case op_wide_cls: {
        add = 1;
        const CU* q = p + format::item_length(p, sc.utf);
        unsigned rop = *q;
        if (rop >= op_rep_star && rop <= op_rep_poss_range) {
          bool range = rop == op_rep_range || rop == op_rep_lazy_range || rop == op_rep_poss_range;
          if (range && num(q + 1) == num(q + 1 + I))
            add = num(q + 1);
          else if (!cur.zero_width)
            return false;
          p = q;  // the repeat is passed over below
        }
        break;
      }
      default:
        if (op >= op_chr_star && op <= op_type_poss_upto) {
          // Four character families of 13 forms, then the types; the count of
          // the exact form comes first.
          unsigned form = (op - op_chr_star) % (op_chri_star - op_chr_star);
          bool exact = form == op_chr_exact - op_chr_star;
          if (op >= op_type_star) {
            bool counted = exact || form == op_chr_upto - op_chr_star ||
                           form == op_chr_lazy_upto - op_chr_star ||
                           form == op_chr_poss_upto - op_chr_star;
            unsigned type = p[1 + (counted ? I : 0)];
            if (type == op_any_newline || type == op_grapheme_cluster ||
                (type == op_any_code_unit && sc.utf))
              exact = false;
          }
          if (exact)
            add = num(p + 1);
          else if (!cur.zero_width)
            return false;
        }
        // Everything else matches no characters: anchors, \b, \K, verbs,
        // callouts, (*FAIL).
        break;
    }
    if (!cur.zero_width) {
      cur.len += add;
      if (cur.len > too_long) return false;
    }
    size_t n = format::item_length(p, sc.utf);
    if (n == 0) return false;  // not an opcode: the verifier lets none through
    p += n;
  }
}

// ---------------------------------------------------------------------------
// The main loop.

template <typename CU>
void interpreter<CU>::find_lead_item() {
  lead_checked_ = true;
  if (partial || (code_header->compiled_options & VORLO_NO_START_OPTIMIZE)) return;
  if (*code != op_bra || *(code + num(code + 1)) == op_alt) return;
  const CU* item = code + 1 + L;
  unsigned op = *item;
  if (!(op >= op_chr_star && op <= op_type_poss_upto) && op != op_cls && op != op_negated_cls &&
      op != op_wide_cls)
    return;
  repeat_info<CU> ri;
  if (!decode_repeat(item, ri)) return;
  uint8_t k = step_kind_of(ri.item);
  if (k != sk_unit && k != sk_char) return;
  lead_whole_run_ = ri.mode == 2 && ri.max == unbounded;
  // A minimum of one fails only on an empty run, which gives no range.
  if (!lead_whole_run_ && ri.min < 2) return;
  lead_item_ = item;
}

template <typename CU>
int interpreter<CU>::attempt(const CU* start) {
  attempt_start_ = start;
  first_callout_ = true;
  hit_partial = false;
  lo = start;
  hi = start;
  if (start > skip_from_ && start < skip_until_) {
    if (skip_steps_ > match_limit - match_count) {
      match_count = static_cast<uint64_t>(match_limit) + 1;
      return VORLO_ERROR_MATCHLIMIT;
    }
    match_count += skip_steps_;
    return ar_nomatch;
  }
  uint64_t steps_before = match_count;
  int rc;
  // A match found with answers that may hide inspected text is found again
  // answering only what hides nothing, for the inspected range it reports.
  for (bool exact = false;; exact = true) {
    st.top = 0;
    memo_.begin_attempt(match_count, exact);
    lo = start;
    hi = start;
    hit_partial = false;
    first_callout_ = true;
    link_after_ = nullptr;
    for (uint32_t i = 0; i < 2 * ncaps; i++) caps[i] = VORLO_UNSET;
    commit_passed_ = false;
    mark_top_ = SIZE_MAX;
    cur_mark_ = nullptr;
    keep_override_ = nullptr;
    accepting_ = false;
    registers<CU> r{start, nullptr, start, -1, 0};
    lead_end_ = nullptr;
    callout_called_ = false;
    rc = run_from(code, r);
    if (rc != ar_match || exact || !memo_.hid_text(static_cast<size_t>(hi - sc.start))) break;
  }
  if (rc == ar_nomatch) {
    if (lead_end_ != nullptr && !callout_called_) {
      skip_from_ = start;
      skip_until_ = lead_end_;
      skip_steps_ = match_count - steps_before;
    } else if (!lead_checked_) {
      // Looked for only once an attempt fails, so that a search whose
      // first attempt matches pays nothing for it.
      find_lead_item();
    }
  }
  // A (*SKIP) that moves the start on still wins over a passed (*COMMIT).
  if (commit_passed_ && (rc == ar_nomatch || rc == ar_prune || (rc == ar_skip && skip_to <= start)))
    return ar_commit;
  return rc;
}

template <typename CU>
int interpreter<CU>::run_from(const CU* pc, registers<CU>& r) {
  const CU* const end = sc.end;
  int rc;
  for (;;) {
    unsigned op = *pc;
    switch (op) {
      case op_end:
        if (r.pos == r.keep && ((options & VORLO_NOTEMPTY) ||
                                ((options & VORLO_NOTEMPTY_ATSTART) && r.keep == start_offset_ptr)))
          goto fail;
        if ((options & VORLO_ENDANCHORED) && r.pos != end) goto fail;
        match_start = r.keep;
        match_end = r.pos;
        result_mark = r.mark;
        note_hi(r.pos);
        return ar_match;

      case op_start_of_subject:
        if (r.pos != sc.start) goto fail;
        pc++;
        continue;
      case op_start_of_match:
        if (r.pos != start_offset_ptr) goto fail;
        pc++;
        continue;
      case op_keep_out:
        r.keep = r.pos;
        pc++;
        continue;
      case op_not_word_boundary:
      case op_word_boundary: {
        // Each of the two characters is decoded once (as word_before and
        // word_at would judge them).
        bool before = false, after = false;
        uint32_t c;
        if (r.pos > sc.start) {
          const CU* b = sc.previous(r.pos);
          if (b < lo) lo = b;
          int n = sc.read(b, c);
          before = n != 0 && (!sc.check_invalid || b + n == r.pos) && sc.is_word(c);
        }
        if (r.pos < end) {
          int n = sc.read(r.pos, c);
          after = n != 0 && sc.is_word(c);
          note_hi(r.pos + (n == 0 ? 1 : n));
        } else if (hit_end(r.pos)) {
          return ar_partial;
        }
        if ((before != after) != (op == op_word_boundary)) goto fail;
        pc++;
        continue;
      }
      case op_circumflex:
        if (r.pos != sc.start || (options & VORLO_NOTBOL)) goto fail;
        pc++;
        continue;
      case op_circumflex_multiline:
        if (r.pos == sc.start) {
          if (options & VORLO_NOTBOL) goto fail;
        } else if (r.pos >= end || !sc.newline_before(r.pos)) {
          goto fail;
        }
        pc++;
        continue;
      case op_end_of_subject:
        if (r.pos < end) goto fail;
        if (hit_end(r.pos)) return ar_partial;
        pc++;
        continue;
      case op_dollar:
      case op_end_before_newline:
        if (op == op_dollar && (options & VORLO_NOTEOL)) goto fail;
        if (r.pos < end) {
          int n = sc.newline_at(r.pos);
          if (n == 0 || r.pos + n != end) goto fail;
        } else if (hit_end(r.pos)) {
          return ar_partial;
        }
        pc++;
        continue;
      case op_dollar_multiline:
        if (r.pos < end) {
          if (sc.newline_at(r.pos) == 0) goto fail;
        } else {
          if (options & VORLO_NOTEOL) goto fail;
          if (hit_end(r.pos)) return ar_partial;
        }
        pc++;
        continue;

      case op_chr:
      case op_chr_caseless:
        if (r.pos >= end) {
          if (hit_end(r.pos)) return ar_partial;
          goto fail;
        }
        // One unit against one unit when the literal and its other case are
        // single units: an ASCII unit of UTF text is always a whole character.
        if (!sc.utf || pc[1] < 0x80) {
          uint32_t u = static_cast<uint32_t>(*r.pos), c = static_cast<uint32_t>(pc[1]);
          uint32_t oc = op == op_chr ? c : sc.other_case(c);
          if (!sc.utf || oc < 0x80) {
            if (u != c && u != oc) goto fail;
            r.pos++;
            note_hi(r.pos);
            pc += 2;
            continue;
          }
        }
        [[fallthrough]];
      case op_not_chr:
      case op_not_chr_caseless:
      case op_property:
      case op_not_property:
      case op_cls:
      case op_negated_cls:
      case op_wide_cls:
      case op_not_digit:
      case op_digit:
      case op_not_space:
      case op_space:
      case op_not_word_char:
      case op_word_char:
      case op_any_but_newline:
      case op_any_char:
      case op_any_code_unit:
      case op_any_newline:
      case op_not_hspace:
      case op_hspace:
      case op_not_vspace:
      case op_vspace:
      case op_grapheme_cluster:
      case op_backref:
      case op_backref_caseless:
      case op_named_backref:
      case op_named_backref_caseless: {
        if (op == op_cls || op == op_negated_cls || op == op_wide_cls || op == op_backref ||
            op == op_backref_caseless || op == op_named_backref ||
            op == op_named_backref_caseless) {
          rc = repeat(pc, r);
          if (rc == ar_match) continue;
          if (rc == ar_nomatch) goto fail;
          return rc;
        }
        if (r.pos >= end) {
          if (hit_end(r.pos)) return ar_partial;
          goto fail;
        }
        single_item<CU> it;
        const CU* after = pc;
        decode_single(pc, it, after);
        const CU* q = step(it, r.pos, r);
        if (q == nullptr) goto fail;
        if (open_at_end(it, r.pos, q) && hit_end(q)) return ar_partial;
        r.pos = q;
        note_hi(q);
        pc = after;
        continue;
      }

      default:
        if (op >= op_chr_star && op <= op_type_poss_upto) {
          rc = repeat(pc, r);
          if (rc == ar_match) continue;
          if (rc == ar_nomatch) goto fail;
          return rc;
        }
        return VORLO_ERROR_INTERNAL;

      case op_rep_star:
      case op_rep_lazy_star:
      case op_rep_plus:
      case op_rep_lazy_plus:
      case op_rep_query:
      case op_rep_lazy_query:
      case op_rep_range:
      case op_rep_lazy_range:
      case op_rep_poss_star:
      case op_rep_poss_plus:
      case op_rep_poss_query:
      case op_rep_poss_range:
        return VORLO_ERROR_INTERNAL;  // consumed with the item before it

      case op_recurse: {
        const CU* target = code + num(pc + 1);
        uint32_t group = is_capture_op(*target) ? num(target + 1 + L) : 0;
        // Calling a group again at the position of its innermost active
        // call could loop for ever.
        for (int32_t g = r.frame; g >= 0; g = st.base[g].r.frame) {
          const entry<CU>& x = st.base[g];
          if (x.kind != ek_recursion || x.y != reinterpret_cast<size_t>(target)) continue;
          if (x.r.pos == r.pos) return VORLO_ERROR_RECURSELOOP;
          break;
        }
        if (!count_step()) return VORLO_ERROR_MATCHLIMIT;
        size_t index = st.top;
        entry<CU>* e = push(ek_recursion, pc + 1 + L, r);
        if (e == nullptr) return stack_error();
        e->num = group;
        e->y = reinterpret_cast<size_t>(target);
        for (uint32_t i = 1; i < ncaps; i++) {
          entry<CU>* s = push(ek_snapshot, nullptr, r);
          if (s == nullptr) return stack_error();
          s->x = caps[2 * i];
          s->y = caps[2 * i + 1];
        }
        r.frame = static_cast<int32_t>(index);
        pc = target;
        continue;
      }

      case op_callout:
      case op_callout_string: {
        rc = do_callout(pc, r);
        if (rc < 0) return rc;
        if (rc > 0) goto fail;
        pc += op == op_callout ? 2 + 2 * L : num(pc + 1 + 2 * L);
        continue;
      }

      case op_alt:
        pc = find_ket(pc);
        continue;

      case op_ket:
      case op_ket_greedy:
      case op_ket_lazy:
      case op_ket_possessive:
        rc = ket(pc, r);
        if (rc == ar_match) continue;
        if (rc == ar_nomatch) goto fail;
        return rc;

      case op_lookbehind_length: {
        uint32_t n = num(pc + 1);
        const CU* p = r.pos;
        // A branch that (*ACCEPT) can end early matches fewer characters
        // than its length, at least `least`: as in Perl, it is tried from
        // its full length back (or the subject's start) and then from every
        // later start that leaves room for `least` characters.
        uint32_t least = n;
        bool early = (code_header->compiled_flags & flag_has_accept) && r.frame >= 0 &&
                     branch_accepts(st.base[r.frame].pc, pc, least);
        const CU* last = r.pos;
        for (uint32_t i = 0; i < n; i++) {
          const CU* q = p <= sc.start ? nullptr : sc.utf ? sc.previous_checked(p) : p - 1;
          if (q == nullptr) {
            if (!early || i < least) goto fail;
            break;
          }
          p = q;
          if (i + 1 == least) last = p;
        }
        pc += 1 + L;
        if (early) {
          // The later starts, the nearest to p on top.
          for (const CU* q = last; q > p; q = sc.utf ? sc.previous_checked(q) : q - 1) {
            registers<CU> later = r;
            later.pos = q;
            if (push(ek_resume, pc, later) == nullptr) return stack_error();
          }
        }
        if (p < lo) lo = p;
        r.pos = p;
        continue;
      }

      case op_assert_ahead:
      case op_assert_ahead_not:
      case op_assert_behind:
      case op_assert_behind_not: {
        bool negative = op == op_assert_ahead_not || op == op_assert_behind_not;
        size_t base = st.top;
        entry<CU>* a = push(ek_assert_fail, negative ? find_ket(pc) + 1 + L : nullptr, r);
        if (a == nullptr) return stack_error();
        rc = enter_bracket(pc, r, base, 0, pc);
        if (rc != ar_match) return rc;
        continue;
      }
      case op_assert_ahead_nonatomic:
      case op_assert_behind_nonatomic:
      case op_atomic:
      case op_script_run:
      case op_bra:
      case op_capture:
      case op_bra_maybe_empty:
      case op_capture_maybe_empty:
      case op_bra_possessive:
      case op_capture_possessive:
      case op_bra_possessive_maybe_empty:
      case op_capture_possessive_maybe_empty:
        rc = enter_bracket(pc, r, SIZE_MAX, 0, pc);
        if (rc != ar_match) return rc;
        continue;

      case op_conditional:
      case op_conditional_maybe_empty: {
        const CU* unused;
        rc = enter_bracket(pc, r, SIZE_MAX, 0, unused);
        if (rc != ar_match) return rc;
        const CU* alt = pc + num(pc + 1);
        const CU* no = *alt == op_alt ? alt + 1 + L : alt;
        const CU* c = pc + 1 + L;
        while (*c == op_callout || *c == op_callout_string) {
          rc = do_callout(c, r);
          if (rc < 0) return rc;
          if (rc > 0) goto fail;
          c += *c == op_callout ? 2 + 2 * L : num(c + 1 + 2 * L);
        }
        unsigned cop = *c;
        bool yes;
        const CU* yes_pc;
        switch (cop) {
          case op_cond_group:
            yes = group_is_set(num(c + 1));
            yes_pc = c + 1 + I;
            break;
          case op_cond_named_group: {
            yes = false;
            uint32_t first = num(c + 1), count = num(c + 1 + I);
            for (uint32_t k = 0; k < count && !yes; k++)
              yes = group_is_set(name_entry_group<CU>(code_header, first + k));
            yes_pc = c + 1 + 2 * I;
            break;
          }
          case op_cond_recursion: {
            uint32_t n = num(c + 1);
            int32_t rec = innermost_recursion(r.frame);
            yes = rec >= 0 && (n == cond_recursion_any || st.base[rec].num == n);
            yes_pc = c + 1 + I;
            break;
          }
          case op_cond_named_recursion: {
            int32_t rec = innermost_recursion(r.frame);
            yes = false;
            uint32_t first = num(c + 1), count = num(c + 1 + I);
            for (uint32_t k = 0; k < count && !yes && rec >= 0; k++)
              yes = st.base[rec].num == name_entry_group<CU>(code_header, first + k);
            yes_pc = c + 1 + 2 * I;
            break;
          }
          case op_cond_true:
            yes = true;
            yes_pc = c + 1;
            break;
          case op_cond_false:
          case op_define:
            yes = false;
            yes_pc = c + 1;
            break;
          default: {
            if (!is_assert_op(cop)) return VORLO_ERROR_INTERNAL;
            bool negative = cop == op_assert_ahead_not || cop == op_assert_behind_not;
            const CU* after_assert = find_ket(c) + 1 + L;
            if (cop == op_assert_ahead_nonatomic || cop == op_assert_behind_nonatomic) {
              rc = enter_bracket(c, r, SIZE_MAX, 0, pc);
              if (rc != ar_match) return rc;
              continue;
            }
            size_t base = st.top;
            entry<CU>* a = push(ek_assert_fail, negative ? after_assert : no, r);
            if (a == nullptr) return stack_error();
            a->sub = 1;
            rc = enter_bracket(c, r, base, ff_condition, pc);
            if (rc != ar_match) return rc;
            st.base[r.frame].y = reinterpret_cast<size_t>(no);
            continue;
          }
        }
        pc = yes ? yes_pc : no;
        continue;
      }

      case op_cond_group:
      case op_cond_named_group:
      case op_cond_recursion:
      case op_cond_named_recursion:
      case op_cond_false:
      case op_cond_true:
      case op_define:
        return VORLO_ERROR_INTERNAL;  // read by the conditional before it

      case op_zero_or_bracket:
      case op_zero_or_bracket_lazy:
      case op_zero_or_bracket_possessive:
      case op_skip_zero: {
        // A repeat that starts here may have a group to unset when it takes
        // no iteration: on the way past the bracket, or when the resume
        // entry of that way is taken.
        bool starts = true;
        if (follows_copy(pc)) {
          if (link_empty_) {
            pc = find_ket(pc + 1) + 1 + L;
            continue;
          }
          starts = false;
        }
        if (op == op_zero_or_bracket || op == op_zero_or_bracket_possessive) {
          size_t base = st.top;
          entry<CU>* e = push(ek_resume, find_ket(pc + 1) + 1 + L, r);
          if (e == nullptr) return stack_error();
          if (starts) {
            e->sub = rf_unset_group;
            e->x = reinterpret_cast<size_t>(pc);
          }
          pc++;
          if (op == op_zero_or_bracket_possessive) {
            rc = enter_bracket(pc, r, base, 0, pc);
            if (rc != ar_match) return rc;
          }
          continue;
        }
        if (op == op_zero_or_bracket_lazy) {
          entry<CU>* e = push(ek_resume, pc + 1, r);
          if (e == nullptr) return stack_error();
        }
        if (starts && !unset_skipped_group(pc)) return stack_error();
        pc = find_ket(pc + 1) + 1 + L;
        continue;
      }
      case op_mark: {
        r.mark = pc + 2;
        last_seen_mark = r.mark;
        size_t index = st.top;
        entry<CU>* e = push(ek_mark_seen, pc + 2, r);
        if (e == nullptr) return stack_error();
        e->x = mark_top_;
        mark_top_ = index;
        pc += 3 + pc[1];
        continue;
      }
      case op_prune:
      case op_prune_arg:
      case op_skip:
      case op_skip_arg:
      case op_then:
      case op_then_arg:
      case op_commit:
      case op_commit_arg: {
        bool arg =
            op == op_prune_arg || op == op_skip_arg || op == op_then_arg || op == op_commit_arg;
        if (arg && op != op_skip_arg) {
          r.mark = pc + 2;
          last_seen_mark = r.mark;
        }
        if (op == op_commit || op == op_commit_arg) commit_passed_ = true;
        entry<CU>* e = push(ek_verb, arg ? pc + 2 : nullptr, r);
        if (e == nullptr) return stack_error();
        e->sub = op == op_prune || op == op_prune_arg ? vk_prune
                 : op == op_skip                      ? vk_skip
                 : op == op_skip_arg                  ? vk_skip_name
                 : op == op_then || op == op_then_arg ? vk_then
                                                      : vk_commit;
        pc += arg ? 3 + pc[1] : 1;
        continue;
      }
      case op_fail:
        goto fail;
      case op_accept:
      case op_assert_accept: {
        rc = accept(pc, r);
        if (rc == ar_match) continue;
        if (rc != ar_nomatch) return rc;
        if (r.pos == r.keep && ((options & VORLO_NOTEMPTY) ||
                                ((options & VORLO_NOTEMPTY_ATSTART) && r.keep == start_offset_ptr)))
          goto fail;
        if ((options & VORLO_ENDANCHORED) && r.pos != end) goto fail;
        match_start = r.keep;
        match_end = r.pos;
        result_mark = r.mark;
        note_hi(r.pos);
        return ar_match;
      }
      case op_close_group: {
        uint32_t n = num(pc + 1);
        for (int32_t g = r.frame; g >= 0; g = st.base[g].r.frame) {
          const entry<CU>& x = st.base[g];
          if (x.kind == ek_frame && x.num == n && is_capture_op(*x.pc)) {
            if (!set_capture(n, static_cast<size_t>(x.r.pos - sc.start),
                             static_cast<size_t>(r.pos - sc.start)))
              return stack_error();
            r.last_group = n;
            break;
          }
        }
        pc += 1 + I;
        continue;
      }
    }
  fail:
    link_after_ = nullptr;
    rc = backtrack(pc, r);
    if (rc != ar_match) return rc;
  }
}

template <typename CU>
const CU* interpreter<CU>::run_end(const single_item<CU>& it, const CU* p, uint32_t cap,
                                   uint32_t& count) {
  const CU* q = fast_scan(it, p, unbounded, count);
  if (q != nullptr) {
    if (count > cap) count = cap;
    return q;
  }
  registers<CU> none{};
  count = 0;
  while (p < sc.end) {
    q = step(it, p, none);
    if (q == nullptr) break;
    p = q;
    if (count < cap) count++;
  }
  return p;
}

template <typename CU>
const CU* interpreter<CU>::run_upto(const single_item<CU>& it, const CU* p, uint32_t room,
                                    uint32_t& count) {
  count = 0;
  if (room == 0) return p;
  const CU* q = fast_scan(it, p, room, count);
  if (q != nullptr) return q;
  registers<CU> none{};
  count = 0;
  while (p < sc.end && count < room) {
    q = step(it, p, none);
    if (q == nullptr) break;
    p = q;
    count++;
  }
  return p;
}

template class interpreter<uint8_t>;
template class interpreter<uint16_t>;
template class interpreter<uint32_t>;

}  // namespace vorlo::match
