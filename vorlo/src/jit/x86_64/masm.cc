// The macro-assembler (masm.h) for x86-64, over xbyak. Roles map to
// registers as follows; the callee-saved ones hold the matcher's state
// across helper calls (System V calling convention):
//
//   pos rbx   end r12   bt r13   run r14   steps r15   frame rbp
//   t0 rax    t1 rcx    t2 r9    t3 r8     arg0 rdi    arg1 rsi   arg2 rdx
//
// r10 and r11 are scratch registers of this file alone. Code is emitted
// into a plain heap buffer (never executable) and copied into an
// executable block by finish().
#if VORLO_JIT

#define XBYAK_NO_EXCEPTION
#include "jit/masm.h"

#include <xbyak/xbyak.h>

#include <cstring>
#include <deque>
#include <vector>

namespace vorlo::jit {

struct masm::impl : Xbyak::CodeGenerator {
  impl(size_t capacity) : Xbyak::CodeGenerator(capacity, Xbyak::DontSetProtectRWE) {
    setDefaultJmpNEAR(true);
  }
  std::deque<Xbyak::Label> labels;
  unsigned unit_bytes = 1;
  bool failed = false;
  bool helper_calls = false;

  const Xbyak::Reg64& r(reg x) const {
    switch (x) {
      case masm::pos:
        return rbx;
      case masm::end:
        return r12;
      case masm::bt:
        return r13;
      case masm::run:
        return r14;
      case masm::steps:
        return r15;
      case masm::frame:
        return rbp;
      case masm::t0:
        return rax;
      case masm::t1:
        return rcx;
      case masm::t2:
        return r9;
      case masm::t3:
        return r8;
      case masm::arg0:
        return rdi;
      case masm::arg1:
        return rsi;
      case masm::arg2:
        return rdx;
    }
    return rax;
  }
  Xbyak::Reg32 r32(reg x) const { return r(x).cvt32(); }
};

masm::masm(unsigned unit_bytes, size_t capacity) {
  Xbyak::ClearError();
  p_ = std::make_unique<impl>(capacity);
  p_->unit_bytes = unit_bytes;
  if (Xbyak::GetError() != 0) p_->failed = true;
}

masm::~masm() = default;

masm::label masm::new_label() {
  p_->labels.emplace_back();
  return static_cast<label>(p_->labels.size() - 1);
}

void masm::bind(label l) {
  p_->L(p_->labels[l]);
}
void masm::bind_after_word(label l, uint64_t word) {
  p_->jmp(p_->labels[l]);
  p_->dq(word);
  p_->L(p_->labels[l]);
}

void masm::bind_after_words(label l, uint64_t word, uint64_t second) {
  p_->jmp(p_->labels[l]);
  p_->dq(second);
  p_->dq(word);
  p_->L(p_->labels[l]);
}

void masm::jump(label l) {
  p_->jmp(p_->labels[l]);
}

void masm::jump_if(cond c, label l) {
  auto& L = p_->labels[l];
  switch (c) {
    case eq:
      p_->je(L);
      break;
    case ne:
      p_->jne(L);
      break;
    case below:
      p_->jb(L);
      break;
    case below_eq:
      p_->jbe(L);
      break;
    case above:
      p_->ja(L);
      break;
    case above_eq:
      p_->jae(L);
      break;
  }
}

void masm::jump_to_reg(reg x) {
  p_->jmp(p_->r(x));
}

void masm::compare(reg a, reg b) {
  p_->cmp(p_->r(a), p_->r(b));
}
void masm::compare_imm(reg a, int32_t imm) {
  p_->cmp(p_->r(a), imm);
}
void masm::compare_unit(reg a, uint32_t c) {
  p_->cmp(p_->r32(a), c);
}
void masm::compare_mem(reg a, reg base, int32_t disp) {
  p_->cmp(p_->r(a), p_->qword[p_->r(base) + disp]);
}
void masm::test_imm(reg a, uint32_t mask) {
  p_->test(p_->r32(a), mask);
}

void masm::load_unit(reg dst, reg base, int32_t index) {
  const auto& b = p_->r(base);
  switch (p_->unit_bytes) {
    case 1:
      p_->movzx(p_->r32(dst), p_->byte[b + index]);
      break;
    case 2:
      p_->movzx(p_->r32(dst), p_->word[b + index * 2]);
      break;
    default:
      p_->mov(p_->r32(dst), p_->dword[b + index * 4]);
      break;
  }
}

void masm::advance(reg x, int32_t units) {
  p_->add(p_->r(x), units * static_cast<int32_t>(p_->unit_bytes));
}

void masm::range_test(reg v, uint32_t lo, uint32_t hi) {
  if (lo != 0) p_->sub(p_->r32(v), lo);
  p_->cmp(p_->r32(v), hi - lo);
}

void masm::bitmap_jump(reg v, label m, bool when_set, label l) {
  // The map's dword holding the bit, then a register bit test: the memory
  // form of the bit test with a register offset is many times slower.
  p_->lea(p_->r11, p_->ptr[p_->rip + p_->labels[m]]);
  p_->mov(p_->r10d, p_->r32(v));
  p_->shr(p_->r10d, 5);
  p_->mov(p_->r10d, p_->dword[p_->r11 + p_->r10 * 4]);
  p_->bt(p_->r10d, p_->r32(v));
  if (when_set)
    p_->jc(p_->labels[l]);
  else
    p_->jnc(p_->labels[l]);
}

void masm::load(reg dst, reg base, int32_t disp) {
  p_->mov(p_->r(dst), p_->qword[p_->r(base) + disp]);
}
void masm::store(reg base, int32_t disp, reg src) {
  p_->mov(p_->qword[p_->r(base) + disp], p_->r(src));
}
void masm::store_imm(reg base, int32_t disp, int32_t imm) {
  p_->mov(p_->qword[p_->r(base) + disp], imm);
}
void masm::move(reg dst, reg src) {
  if (dst != src) p_->mov(p_->r(dst), p_->r(src));
}
void masm::move_imm(reg dst, uint64_t imm) {
  p_->mov(p_->r(dst), imm);
}
void masm::add_imm(reg x, int32_t imm) {
  p_->add(p_->r(x), imm);
}
void masm::add(reg a, reg b) {
  p_->add(p_->r(a), p_->r(b));
}
void masm::sub(reg a, reg b) {
  p_->sub(p_->r(a), p_->r(b));
}
void masm::shift_right(reg x, unsigned n) {
  if (n != 0) p_->shr(p_->r(x), static_cast<int>(n));
}
void masm::address_of(reg dst, label l) {
  p_->lea(p_->r(dst), p_->ptr[p_->rip + p_->labels[l]]);
}

bool masm::called_helper() const {
  return p_->helper_calls;
}

void masm::call_helper(const void* fn) {
  p_->helper_calls = true;
  p_->mov(p_->r11, reinterpret_cast<uint64_t>(fn));
  p_->call(p_->r11);
}

void masm::enter(int32_t saved_sp_disp) {
  p_->push(p_->rbx);
  p_->push(p_->rbp);
  p_->push(p_->r12);
  p_->push(p_->r13);
  p_->push(p_->r14);
  p_->push(p_->r15);
  // Six pushes after the return address: 8 more bytes align the stack to
  // 16 for helper calls.
  p_->sub(p_->rsp, 8);
  p_->mov(p_->r14, p_->rdi);
  p_->mov(p_->rbx, p_->rsi);
  p_->mov(p_->qword[p_->r14 + saved_sp_disp], p_->rsp);
}

void masm::reserve_machine_stack(uint32_t bytes, reg x) {
  bytes = (bytes + 15) & ~15u;
  p_->sub(p_->rsp, bytes);
  p_->mov(p_->r(x), p_->rsp);
}

void masm::leave(int32_t saved_sp_disp) {
  p_->mov(p_->rsp, p_->qword[p_->r14 + saved_sp_disp]);
  p_->add(p_->rsp, 8);
  p_->pop(p_->r15);
  p_->pop(p_->r14);
  p_->pop(p_->r13);
  p_->pop(p_->r12);
  p_->pop(p_->rbp);
  p_->pop(p_->rbx);
  p_->ret();
}

void masm::zero_words(reg base, int32_t disp, uint32_t words) {
  const auto& b = p_->r(base);
  if (words >= 64) {
    // A loop of 16-byte stores, then the odd word.
    p_->xorps(p_->xmm0, p_->xmm0);
    p_->lea(p_->r10, p_->ptr[b + disp]);
    p_->mov(p_->r11d, words / 2);
    Xbyak::Label loop;
    p_->L(loop);
    p_->movups(p_->ptr[p_->r10], p_->xmm0);
    p_->add(p_->r10, 16);
    p_->sub(p_->r11d, 1);
    p_->jne(loop);
    if (words % 2) p_->mov(p_->qword[p_->r10], 0);
    return;
  }
  p_->xorps(p_->xmm0, p_->xmm0);
  uint32_t k = 0;
  for (; k + 2 <= words; k += 2) p_->movups(p_->ptr[b + disp + static_cast<int32_t>(8 * k)], p_->xmm0);
  if (k < words) p_->mov(p_->qword[b + disp + static_cast<int32_t>(8 * k)], 0);
}

void masm::capture_offsets(reg src, reg dst, reg subject, uint32_t pairs) {
  if (pairs == 0) return;
  const auto& s = p_->r(src);
  const auto& d = p_->r(dst);
  const auto& base = p_->r(subject);
  const int shift = p_->unit_bytes == 1 ? 0 : p_->unit_bytes == 2 ? 1 : 2;
  if (pairs <= 32) {
    // Few groups: every pair is first written unset with 16-byte stores,
    // then each set one (few are, in most matches) is converted out of line;
    // the last one converted gives the count.
    std::vector<Xbyak::Label> set(pairs), back(pairs);
    p_->pcmpeqd(p_->xmm0, p_->xmm0);
    for (uint32_t k = 0; k < pairs; k++)
      p_->movups(p_->ptr[d + static_cast<int32_t>(16 * k)], p_->xmm0);
    p_->mov(p_->eax, 1);
    for (uint32_t k = 0; k < pairs; k++) {
      p_->cmp(p_->qword[s + static_cast<int32_t>(16 * k)], 0);
      p_->jne(set[k], Xbyak::CodeGenerator::T_NEAR);
      p_->L(back[k]);
    }
    Xbyak::Label done;
    p_->jmp(done, Xbyak::CodeGenerator::T_NEAR);
    for (uint32_t k = 0; k < pairs; k++) {
      const int32_t o = static_cast<int32_t>(16 * k);
      p_->L(set[k]);
      for (int32_t w = 0; w < 16; w += 8) {
        p_->mov(p_->r10, p_->qword[s + o + w]);
        p_->sub(p_->r10, base);
        if (shift) p_->shr(p_->r10, shift);
        p_->mov(p_->qword[d + o + w], p_->r10);
      }
      p_->mov(p_->eax, k + 2);
      p_->jmp(back[k], Xbyak::CodeGenerator::T_NEAR);
    }
    p_->L(done);
    return;
  }
  // r11 is all ones for an unset pair and zero for a set one, so that an
  // offset or'ed with it is the unset value or itself, with no branch.
  // rsi: the count to return; rdx: that count if this pair is set.
  Xbyak::Label loop;
  p_->mov(p_->r10d, pairs);
  p_->mov(p_->esi, 1);
  p_->mov(p_->edx, 1);
  p_->L(loop);
  p_->add(p_->rdx, 1);
  p_->mov(p_->rax, p_->qword[s]);
  p_->test(p_->rax, p_->rax);
  p_->cmovne(p_->rsi, p_->rdx);
  p_->cmp(p_->rax, 1);
  p_->sbb(p_->r11, p_->r11);
  p_->sub(p_->rax, base);
  if (shift) p_->shr(p_->rax, shift);
  p_->or_(p_->rax, p_->r11);
  p_->mov(p_->qword[d], p_->rax);
  p_->mov(p_->rax, p_->qword[s + 8]);
  p_->sub(p_->rax, base);
  if (shift) p_->shr(p_->rax, shift);
  p_->or_(p_->rax, p_->r11);
  p_->mov(p_->qword[d + 8], p_->rax);
  p_->add(s, 16);
  p_->add(d, 16);
  p_->sub(p_->r10d, 1);
  p_->jne(loop);
  p_->mov(p_->rax, p_->rsi);
}

void masm::data_bytes(label l, const uint8_t* bytes, size_t n) {
  p_->align(8);
  p_->L(p_->labels[l]);
  for (size_t i = 0; i < n; i++) p_->db(bytes[i]);
}

bool masm::ok() const {
  return !p_->failed && Xbyak::GetError() == 0;
}
size_t masm::size() const {
  return p_->getSize();
}

bool masm::finish(std::vector<uint8_t>& out) {
  if (!ok() || p_->hasUndefinedLabel()) return false;
  const uint8_t* code = p_->getCode();
  out.insert(out.end(), code, code + p_->getSize());
  return true;
}

}  // namespace vorlo::jit

#endif
