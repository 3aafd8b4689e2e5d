// The failure memo: which (group end, subject position) states of the
// current match are known to fail.
//
// A state is the end of a non-empty iteration of a group (its ket) at
// position P. When the pattern reads nothing but the subject and the
// position (no back references, recursion, group conditions, callouts,
// verbs or marks, (*ACCEPT), script runs), everything that happens after
// such a state depends on the ket and P alone:
//   - every enclosing frame started at or before the iteration's start, so
//     the empty-iteration tests of the enclosing kets all see a non-empty
//     iteration; kets inside a lookbehind or a non-atomic assertion compare
//     or restore the assertion's start, and are never keys;
//   - captures are written but never read;
//   - a repeat with a bounded maximum is compiled as copies, so a copy's
//     ket stands for the iteration count, and a loop ket is the unbounded
//     tail, where the count no longer matters.
// Reaching a state pushes an ek_memo entry. Popping it means that every way
// on from the state failed, and the state is recorded; a cut (an atomic
// ending, an assertion) that removes the entry records nothing, which is
// what keeps the rule sound around atomic groups and lookahead. Reaching a
// recorded state again fails at once, exactly as running on would have.
//
// The memo is set up only once an attempt has taken `threshold` steps, so
// ordinary matches never touch it. Its bits live in pages of page_span
// positions by keys, allocated on first use from the match's allocator and
// charged against the heap limit (the backtrack stack's byte limit shrinks
// by what the memo holds); past its budget the memo records nothing more.
//
// Records stay valid for the later attempts of the same match: nothing
// after a state reads where the attempt started (every key lies past it).
// Once the memo is on, later attempts use it from their first step. What
// an attempt reports besides its result stays as without the memo: an
// earlier attempt's state is answered only when this attempt has already
// inspected as far to the right as that state's exploration did (see
// page), and only where no lookbehind in its exploration can have read
// further left than this attempt has (see reach_).
// A soft partial match is found as before: a state whose exploration ran
// into the end of the subject made its own attempt, the earlier one, the
// partial one; a hard partial match ends the search there.
#ifndef VORLO_MATCH_FAILURE_MEMO_H
#define VORLO_MATCH_FAILURE_MEMO_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/code_walk.h"
#include "core/memory.h"
#include "format/compiled_code.h"
#include "format/opcodes.h"
#include "match/backtrack_stack.h"

namespace vorlo::match {

template <typename CU>
class failure_memo {
 public:
  static constexpr uint64_t threshold = 5000;        // attempt steps before the memo starts
  static constexpr size_t budget = size_t{8} << 20;  // bytes at most
  static constexpr size_t page_span = 256;           // positions per page
  static constexpr uint32_t max_keys = 4096;
  static constexpr int max_nesting = 250;

  enum class state : uint8_t { unknown, off, on };

  failure_memo() = default;
  failure_memo(const failure_memo&) = delete;
  failure_memo& operator=(const failure_memo&) = delete;
  ~failure_memo() { release_all(); }

  state status = state::unknown;
  uint64_t attempt_base = 0;  // match count when the attempt began

  // Reads the pattern once: which kets are keys, or whether the memo stays
  // off. `callouts`: a callout function is set; `notempty`: a notempty
  // option is in force, which makes \K (a match start that can equal P)
  // matter.
  void start(const CU* code, bool utf, bool callouts, bool notempty, size_t subject_units,
             backtrack_stack<CU>& stack);

  // The key index of the ket at p, or -1.
  int key_of(const CU* p) const { return static_cast<int>(keys_[p - code_]) - 1; }

  // lo, hi: the leftmost unit the attempt has inspected so far and one
  // past the rightmost.
  bool failed(uint32_t key, size_t pos, size_t lo, size_t hi) {
    const page* pg = table_[pos / page_span];
    if (pg == nullptr) return false;
    size_t bit = (pos % page_span) * nkeys_ + key;
    const uint64_t* w = words_of(pg);
    if ((w[bit / 64] >> (bit % 64)) & 1) return true;
    if (!((w[words_ + bit / 64] >> (bit % 64)) & 1) || pos < lo || pos - lo < reach_) return false;
    if (hi >= pg->old_hi) return true;
    if (exact_) return false;
    if (pg->old_hi > hidden_hi_) hidden_hi_ = pg->old_hi;
    return true;
  }

  // After a match: whether an answer may have hidden inspected text beyond
  // hi, the attempt's inspected end; the attempt is then run again with
  // begin_attempt(steps, true).
  bool hid_text(size_t hi) const { return hidden_hi_ > hi; }

  // Makes sure the state's page exists; false when the budget or the
  // allocator refuses it (the state is then not recorded).
  bool reserve(size_t pos, backtrack_stack<CU>& stack);

  void record(uint32_t key, size_t pos, size_t hi) {
    page* pg = table_[pos / page_span];
    if (pg == nullptr) return;
    size_t bit = (pos % page_span) * nkeys_ + key;
    words_of(pg)[bit / 64] |= uint64_t{1} << (bit % 64);
    if (hidden_hi_ > hi) hi = hidden_hi_;
    if (hi > pg->now_hi) pg->now_hi = hi;
  }

  // A new attempt: the previous one's records move to the old plane, or
  // are forgotten (their pages kept for reuse) when they cannot be kept.
  void begin_attempt(uint64_t steps, bool exact = false) {
    attempt_base = status == state::on && keep_records_ ? 0 : steps;
    exact_ = exact;
    hidden_hi_ = 0;
    while (used_ != nullptr) {
      page* pg = used_;
      used_ = pg->next_used;
      pg->used = false;
      uint64_t* w = words_of(pg);
      if (keep_records_) {
        for (size_t i = 0; i < words_; i++) w[words_ + i] |= w[i];
        if (pg->now_hi > pg->old_hi) pg->old_hi = pg->now_hi;
      } else {
        table_[pg->index] = nullptr;
        pg->next_used = spare_;
        spare_ = pg;
      }
      std::memset(w, 0, words_ * sizeof(uint64_t));
      pg->now_hi = 0;
    }
  }

 private:
  // A page's header; two planes of words_ words follow it: the states
  // recorded in this attempt, then those of earlier attempts. Skipping an
  // earlier attempt's state must not narrow what a matching attempt
  // reports as inspected: old_hi bounds how far the states of the old plane
  // would have inspected (the inspected end when each was recorded, or
  // further where answers hid text, hidden_hi_). An attempt answers them
  // freely and notes the text the answers may hide; an attempt that then
  // matches with hidden text beyond its inspected end is run again, exact_,
  // answering them only once it has inspected as far as old_hi.
  struct page {
    page* next_used;  // the pages recorded in during this attempt, or the spare ones
    page* next_all;   // every page allocated
    size_t index;
    size_t old_hi, now_hi;
    bool used;
  };
  static uint64_t* words_of(page* pg) { return reinterpret_cast<uint64_t*>(pg + 1); }
  static const uint64_t* words_of(const page* pg) {
    return reinterpret_cast<const uint64_t*>(pg + 1);
  }

  memory_control mem_{};
  bool have_mem_ = false;
  const CU* code_ = nullptr;
  uint16_t* keys_ = nullptr;  // by code offset: key index + 1 of a keyed ket, else 0
  uint32_t nkeys_ = 0;
  page** table_ = nullptr;
  size_t npages_ = 0;
  size_t words_ = 0;
  size_t held_ = 0;  // bytes allocated
  page* used_ = nullptr;
  page* spare_ = nullptr;
  page* all_ = nullptr;
  bool keep_records_ = true;  // records outlive their attempt
  // How far left of a key's position its exploration can read, in units:
  // the lookbehinds' lengths added up (as if all nested) and one character
  // that \b reads before its position. A key lies past the attempt's start,
  // so without lookbehind it never reads left of what the attempt has.
  size_t reach_ = 1;
  bool exact_ = false;
  size_t hidden_hi_ = 0;

  bool take(size_t bytes, backtrack_stack<CU>& stack) {
    size_t stack_bytes = stack.capacity * sizeof(entry<CU>);
    if (held_ + bytes > budget || stack.byte_limit < stack_bytes ||
        stack.byte_limit - stack_bytes < bytes)
      return false;
    held_ += bytes;
    stack.byte_limit -= bytes;
    return true;
  }

  void release_all() {
    if (!have_mem_) return;
    while (all_ != nullptr) {
      page* n = all_->next_all;
      release(mem_, all_);
      all_ = n;
    }
    used_ = spare_ = nullptr;
    release(mem_, table_);
    release(mem_, keys_);
    table_ = nullptr;
    keys_ = nullptr;
  }

  // What the walk in start() makes of one opcode.
  enum class role : uint8_t { plain, bars_memo, bracket };
  static role role_of(unsigned op, bool callouts, bool notempty) {
    using namespace format;
    if ((op >= op_backref && op <= op_recurse) ||
        (op >= op_cond_group && op <= op_cond_named_recursion) ||
        (op >= op_mark && op <= op_commit_arg) || op == op_accept || op == op_assert_accept ||
        op == op_close_group || op == op_script_run ||
        ((op == op_callout || op == op_callout_string) && callouts) ||
        (op == op_keep_out && notempty))
      return role::bars_memo;
    if (op >= op_assert_ahead && op <= op_conditional_maybe_empty) return role::bracket;
    return role::plain;
  }
};

template <typename CU>
void failure_memo<CU>::start(const CU* code, bool utf, bool callouts, bool notempty,
                             size_t subject_units, backtrack_stack<CU>& stack) {
  using namespace format;
  status = state::off;
  code_ = code;
  mem_ = stack.mem;
  have_mem_ = true;
  // One walk counts the keys and looks for anything that bars the memo,
  // the second stores the keys. An open bracket is remembered by its ket;
  // `shut` marks brackets inside which no ket can be a key.
  struct open_bracket {
    const CU* ket;
    bool keyable, shut;
  };
  open_bracket open[max_nesting];
  uint32_t count = 0;
  size_t code_units = 0;
  uint64_t behind = 0;  // characters
  for (int pass = 0; pass < 2; pass++) {
    int depth = 0;
    count = 0;
    for (const CU* p = code;;) {
      unsigned op = *p;
      if (op == op_end) {
        code_units = static_cast<size_t>(p - code) + 1;
        break;
      }
      size_t n = format::item_length(p, utf);
      if (n == 0) return;
      if (depth > 0 && p == open[depth - 1].ket) {
        const open_bracket& b = open[--depth];
        if (b.keyable && !b.shut && (op == op_ket || op == op_ket_greedy || op == op_ket_lazy)) {
          if (++count > max_keys) return;
          if (pass == 1) keys_[p - code] = static_cast<uint16_t>(count);
        }
        p += n;
        continue;
      }
      switch (role_of(op, callouts, notempty)) {
        case role::bars_memo:
          return;
        case role::bracket: {
          if (depth == max_nesting) return;
          const CU* k = p + get_link(p + 1);
          while (*k == op_alt) k += get_link(k + 1);
          bool outer_shut = depth > 0 && open[depth - 1].shut;
          bool shuts = op == op_assert_behind || op == op_assert_behind_not ||
                       op == op_assert_ahead_nonatomic || op == op_assert_behind_nonatomic;
          bool keyable = op == op_bra || op == op_capture || op == op_bra_maybe_empty ||
                         op == op_capture_maybe_empty;
          open[depth++] = {k, keyable, outer_shut || shuts};
          break;
        }
        case role::plain:
          if (op == op_lookbehind_length && pass == 0) behind += get_number(p + 1);
          break;
      }
      p += n;
    }
    if (count == 0) return;
    if (pass == 0) {
      size_t bytes = code_units * sizeof(uint16_t);
      if (code_units > budget / sizeof(uint16_t) || !take(bytes, stack)) return;
      keys_ = static_cast<uint16_t*>(allocate(mem_, bytes));
      if (keys_ == nullptr) return;
      std::memset(keys_, 0, bytes);
    }
  }
  nkeys_ = count;
  const uint64_t units_per_char = !utf ? 1 : sizeof(CU) == 1 ? 4 : sizeof(CU) == 2 ? 2 : 1;
  if (behind > (uint64_t{1} << 30)) keep_records_ = false;
  reach_ = static_cast<size_t>((behind + 1) * units_per_char);
  npages_ = (subject_units + 1 + page_span - 1) / page_span;
  size_t table_bytes = npages_ * sizeof(page*);
  if (npages_ > budget / sizeof(page*) || !take(table_bytes, stack)) return;
  table_ = static_cast<page**>(allocate(mem_, table_bytes));
  if (table_ == nullptr) return;
  std::memset(static_cast<void*>(table_), 0, table_bytes);
  words_ = (page_span * nkeys_ + 63) / 64;
  status = state::on;
}

template <typename CU>
bool failure_memo<CU>::reserve(size_t pos, backtrack_stack<CU>& stack) {
  size_t index = pos / page_span;
  page* pg = table_[index];
  if (pg == nullptr) {
    pg = spare_;
    if (pg != nullptr) {
      spare_ = pg->next_used;
    } else {
      size_t bytes = sizeof(page) + 2 * words_ * sizeof(uint64_t);
      if (!take(bytes, stack)) return false;
      pg = static_cast<page*>(allocate(mem_, bytes));
      if (pg == nullptr) {
        held_ -= bytes;
        stack.byte_limit += bytes;
        return false;
      }
      pg->next_all = all_;
      all_ = pg;
    }
    std::memset(words_of(pg), 0, 2 * words_ * sizeof(uint64_t));
    pg->index = index;
    pg->old_hi = pg->now_hi = 0;
    pg->used = false;
    table_[index] = pg;
  }
  if (!pg->used) {
    pg->used = true;
    pg->next_used = used_;
    used_ = pg;
  }
  return true;
}

}  // namespace vorlo::match

#endif
