// The JIT's macro-assembler: the few machine operations the compiler
// (compiler.cc) emits, named by what they do for a matcher rather than by
// instruction. One implementation per CPU lives in a folder of its own
// (x86_64/masm.cc); the compiler never sees an instruction.
//
// Registers are the matcher's roles. Generated code keeps its state in the
// callee-saved roles (pos, end, bt, run, steps, frame) so that a helper call
// only clobbers the temporaries and the argument roles.
//
// Labels are numbers handed out by new_label(). Code must be position
// independent: code addresses are only ever formed relative to the
// instruction, so the finished bytes can be copied to any address.
#ifndef VORLO_JIT_MASM_H
#define VORLO_JIT_MASM_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "jit/exec_memory.h"

namespace vorlo::jit {

class masm {
 public:
  enum reg : uint8_t {
    pos,    // current subject position (a pointer)
    end,    // end of the subject
    bt,     // top of the backtrack stack (grows down, 8-byte words)
    run,    // the run_state block
    steps,  // what is left of the match limit
    frame,  // the attempt's frame of slots and capture words
    t0,     // temporaries; t0 is also a helper's result
    t1,
    t2,
    t3,
    arg0,  // a helper's arguments
    arg1,
    arg2,
  };
  enum cond : uint8_t { eq, ne, below, below_eq, above, above_eq };
  using label = uint32_t;

  // unit_bytes: 1, 2 or 4, the size of a subject code unit.
  // unit_bytes: 1, 2 or 4, the size of a subject code unit; capacity: the
  // most bytes of code this assembler may emit (ok() turns false beyond).
  masm(unsigned unit_bytes, size_t capacity);
  ~masm();
  masm(const masm&) = delete;
  masm& operator=(const masm&) = delete;

  label new_label();
  void bind(label l);
  // Binds l just after an 8-byte word emitted here, which code falling
  // through jumps over; the word is read at the label's address minus 8.
  void bind_after_word(label l, uint64_t word);
  // The same with a second word before the first (at the address minus 16).
  void bind_after_words(label l, uint64_t word, uint64_t second);
  void jump(label l);
  void jump_if(cond c, label l);  // on the flags of the last compare or test
  void jump_to_reg(reg r);        // to the code address in r

  void compare(reg a, reg b);
  void compare_imm(reg a, int32_t imm);             // the whole word, imm sign-extended
  void compare_unit(reg a, uint32_t c);             // the low 32 bits against c
  void compare_mem(reg a, reg base, int32_t disp);  // a against the word at base+disp
  // Sets eq when (a & mask) == 0.
  void test_imm(reg a, uint32_t mask);

  // dst = the code unit at base + index units, zero-extended.
  void load_unit(reg dst, reg base, int32_t index);
  // r += units code units (negative: back).
  void advance(reg r, int32_t units);
  // Compares v - lo with hi - lo (v clobbered): below_eq when lo <= v <= hi.
  void range_test(reg v, uint32_t lo, uint32_t hi);
  // Jumps to l when bit v of the 256-bit map at data label m is set (or
  // clear); v must be below 256. v is kept.
  void bitmap_jump(reg v, label m, bool when_set, label l);

  void load(reg dst, reg base, int32_t disp);
  void store(reg base, int32_t disp, reg src);
  void store_imm(reg base, int32_t disp, int32_t imm);
  void move(reg dst, reg src);
  void move_imm(reg dst, uint64_t imm);
  void add_imm(reg r, int32_t imm);
  void add(reg a, reg b);  // a += b
  void sub(reg a, reg b);  // a -= b
  void shift_right(reg r, unsigned n);
  // dst = the address of label l.
  void address_of(reg dst, label l);
  // Calls a C function of up to three word arguments (arg0..arg2); its
  // result is in t0. Every temporary and argument role is clobbered.
  void call_helper(const void* fn);
  // Whether any helper call was emitted.
  bool called_helper() const;

  // Entry of an attempt: saves the callee-saved registers, sets run from the
  // first argument and pos from the second, and records the machine stack
  // pointer in run_state::saved_sp.
  void enter(int32_t saved_sp_disp);
  // Moves the machine stack pointer down by `bytes` and puts its new value
  // in r (the default backtrack stack lives there during the attempt).
  void reserve_machine_stack(uint32_t bytes, reg r);
  // Returns t0 to the caller, restoring the machine stack from
  // run_state::saved_sp and the callee-saved registers.
  void leave(int32_t saved_sp_disp);

  // Sets `words` 8-byte words from base + disp on to zero. Clobbers t0.
  void zero_words(reg base, int32_t disp, uint32_t words);
  // Writes `pairs` capture pairs of pointers from src on (a null start:
  // unset) to dst as offsets in units from `subject`, both words of an
  // unset pair as all ones, and puts in t0 one more than the number of the
  // last set pair, counting the first as 1 (1 when none is set). Clobbers
  // every temporary and argument role; src, dst and subject must be t1, t2
  // and arg0.
  void capture_offsets(reg src, reg dst, reg subject, uint32_t pairs);

  // Data emitted at the current position (after the code that uses it).
  void data_bytes(label l, const uint8_t* bytes, size_t n);

  // False once any emission failed (the code is then unusable).
  bool ok() const;
  // Bytes emitted so far.
  size_t size() const;
  // Resolves the labels and appends the code to out; false on failure.
  // The code runs from any address that is a multiple of 16.
  bool finish(std::vector<uint8_t>& out);

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

}  // namespace vorlo::jit

#endif
