// The JIT's entry points: vorlo_jit_compile, the JIT stacks, releasing
// unused executable memory, and what the rest of the engine asks of a
// pattern's program (jit.h). vorlo_jit_match lives with vorlo_match in
// match/match.cc, which runs the generated attempts.
#if VORLO_JIT

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "format/flags.h"
#include "core/jit_support.h"
#include "core/layouts.h"
#include "core/memory.h"
#include "jit/compiler.h"
#include "jit/exec_memory.h"
#include "core/jit_interface.h"

namespace vorlo::jit {

namespace {

// What a pattern's jit_code points to: one entry per mode, in the blocks of
// the compiles that made them (each compile puts its modes in one block).
struct program {
  // A copy of the pattern's own allocator functions, so that free_program can release this struct
  // without any context being passed in.
  memory_control memctl;
  // Null for a mode that has not been compiled; jit_compile reads that as "still to do" and
  // entry_for hands it on as "no program".
  attempt_fn entries[mode_count];
  // Filled from the front, one slot for each compile call that produced code. A stored block
  // brings at least one mode that was still missing, so mode_count slots are enough.
  exec_block blocks[mode_count];
  bool self_contained[mode_count];
};

// The position in this array is the mode number that indexes entries and self_contained, so the
// order must agree with the mode_ constants entry_for picks from.
constexpr uint32_t mode_bits[mode_count] = {VORLO_JIT_COMPLETE, VORLO_JIT_PARTIAL_SOFT,
                                            VORLO_JIT_PARTIAL_HARD};
// VORLO_JIT_INVALID_UTF is accepted here but selects no mode: given alone, it still ends in
// VORLO_ERROR_BADOPTION.
constexpr uint32_t allowed_jit_options =
    VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD | VORLO_JIT_INVALID_UTF;

// Adds the requested modes to the pattern's program, creating the program on first use. Modes
// already present are kept, so repeating a call returns 0 without generating anything. An error
// return does not mean nothing was installed: when one mode fails, the others that compiled are
// still put in place.
template <typename CU>
int jit_compile(format::compiled_header* h, uint32_t options) {
  if (h == nullptr) return VORLO_ERROR_NULL_ARGUMENT;
  if (h->code_marker != format::compiled_code_marker) return VORLO_ERROR_BADMAGIC;
  if (format::code_unit_bytes_of(h) != sizeof(CU)) return VORLO_ERROR_BADMODE;
  if ((options & ~allowed_jit_options) != 0 ||
      (options & (VORLO_JIT_COMPLETE | VORLO_JIT_PARTIAL_SOFT | VORLO_JIT_PARTIAL_HARD)) == 0)
    return VORLO_ERROR_BADOPTION;
  // (*NO_JIT): nothing is compiled, and that is no error.
  if (h->compiled_flags & format::flag_no_jit) return 0;
  auto* prog = static_cast<program*>(h->jit_code);
  bool made = false;
  if (prog == nullptr) {
    memory_control m{h->malloc_fn, h->free_fn, h->memory_data};
    prog = static_cast<program*>(allocate(m, sizeof(program)));
    if (prog == nullptr) return VORLO_ERROR_NOMEMORY;
    *prog = program{m, {}, {}, {}};
    made = true;
  }
  int rc = 0;
  std::vector<uint8_t> code;
  size_t starts[mode_count];
  bool made_mode[mode_count] = {};
  bool alone[mode_count] = {};
  for (unsigned mode = 0; mode < mode_count; mode++) {
    if (!(options & mode_bits[mode]) || prog->entries[mode] != nullptr) continue;
    // Each mode starts on a 16-byte boundary of the shared buffer: 37 bytes of earlier code are
    // padded to 48. The filler 0xcc is the x86 breakpoint instruction, so running into the gap
    // traps.
    code.resize((code.size() + 15) & ~size_t{15}, 0xcc);
    // An offset, not a pointer: the vector may move as it grows, and the code is later copied into
    // the executable block.
    starts[mode] = code.size();
    if (!compile_mode<CU>(h, mode, code, &alone[mode])) {
      // Drops whatever the failed mode had appended, so the buffer stays empty if no mode succeeds
      // and no block is then requested.
      code.resize(starts[mode]);
      rc = VORLO_ERROR_UNAVAILABLE;
      continue;
    }
    made_mode[mode] = true;
  }
  if (!code.empty()) {
    exec_block b = take_writable(code.size());
    if (b.base != nullptr) std::memcpy(b.base, code.data(), code.size());
    if (b.base == nullptr || !seal(b)) {
      rc = VORLO_ERROR_NOMEMORY;
    } else {
      for (exec_block& slot : prog->blocks)
        if (slot.base == nullptr) {
          slot = b;
          break;
        }
      // Entries are set only once the block is sealed, so a failure above leaves the modes of
      // earlier calls as they were.
      for (unsigned mode = 0; mode < mode_count; mode++)
        if (made_mode[mode]) {
          prog->entries[mode] =
              reinterpret_cast<attempt_fn>(static_cast<uint8_t*>(b.base) + starts[mode]);
          prog->self_contained[mode] = alone[mode];
        }
    }
  }
  bool any = false;
  for (attempt_fn f : prog->entries) any |= f != nullptr;
  // Only a program made by this call can be without entries, since one is attached to the pattern
  // only when it has some. It is released here and jit_code stays null.
  if (!any) {
    if (made) release(prog->memctl, prog);
    return rc;
  }
  h->jit_code = prog;
  return rc;
}

size_t page_size() {
  long p = sysconf(_SC_PAGESIZE);
  return p > 0 ? static_cast<size_t>(p) : size_t{4096};
}

template <typename S>
S* stack_create(size_t start_size, size_t max_size, const general_context* general) {
  if (start_size == 0 || max_size == 0 || start_size > max_size) return nullptr;
  const size_t page = page_size();
  // Keeps the rounding up and the added guard page below from overflowing size_t.
  if (max_size > (SIZE_MAX >> 2)) return nullptr;
  // Rounded up to whole pages: with 4096-byte pages, a max_size of 100000 becomes 25 pages, 102400
  // bytes. All of it is mapped at once; start_size matters only to the check above.
  const size_t usable = (max_size + page - 1) / page * page;
  const memory_control& m = memory_of(general);
  auto* s = static_cast<S*>(allocate(m, sizeof(S)));
  if (s == nullptr) return nullptr;
  void* map =
      mmap(nullptr, usable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) {
    release(m, s);
    return nullptr;
  }
  // The stack grows down: its guard page is the lowest one.
  if (mprotect(map, page, PROT_NONE) != 0) {
    munmap(map, usable + page);
    release(m, s);
    return nullptr;
  }
  // The allocator is copied because stack_free is given only the stack.
  s->malloc_fn = m.malloc_fn;
  s->free_fn = m.free_fn;
  s->memory_data = m.memory_data;
  s->mapping = map;
  s->mapping_size = usable + page;
  // The usable range runs from base, just above the guard page, up to but not including top, where
  // a downward-growing stack begins.
  s->base = reinterpret_cast<uintptr_t>(map) + page;
  s->top = s->base + usable;
  return s;
}

void stack_free(stack* s) {
  if (s == nullptr) return;
  munmap(s->mapping, s->mapping_size);
  memory_control m{s->malloc_fn, s->free_fn, s->memory_data};
  release(m, s);
}

}  // namespace

// Hard partial matching wins when both partial options are set. There is no falling back to
// another mode: if the chosen one was not compiled, the result is null even when others exist.
attempt_fn entry_for(const format::compiled_header* h, uint32_t match_options,
                     bool* self_contained) {
  const auto* prog = static_cast<const program*>(h->jit_code);
  // Set before the early return, so the caller gets a defined value when there is no program.
  if (self_contained != nullptr) *self_contained = false;
  if (prog == nullptr) return nullptr;
  unsigned mode = (match_options & VORLO_PARTIAL_HARD)   ? mode_partial_hard
                  : (match_options & VORLO_PARTIAL_SOFT) ? mode_partial_soft
                                                         : mode_complete;
  if (self_contained != nullptr) *self_contained = prog->self_contained[mode];
  return prog->entries[mode];
}

// Entries obtained from entry_for are invalid afterwards, so no match may still be running them.
// Clearing jit_code makes a second call do nothing.
void free_program(format::compiled_header* h) {
  auto* prog = static_cast<program*>(h->jit_code);
  if (prog == nullptr) return;
  for (exec_block& b : prog->blocks) give_back(b);
  release(prog->memctl, prog);
  h->jit_code = nullptr;
}

size_t code_size(const format::compiled_header* h) {
  const auto* prog = static_cast<const program*>(h->jit_code);
  if (prog == nullptr) return 0;
  size_t n = 0;
  for (const exec_block& b : prog->blocks) n += b.size;
  return n;
}

}  // namespace vorlo::jit

const char* vorlo::jit_target_description() {
  return "x86-64 little-endian";
}

// The stack struct of each width adds nothing to the common one, which lets stack_create build it
// and a single stack_free serve all widths.
#define VORLO_JIT_ENTRIES(W, CU)                                                         \
  struct vorlo_jit_stack_##W : vorlo::jit::stack {};                                     \
  extern "C" {                                                                           \
  int vorlo_jit_compile_##W(vorlo_code_##W* code, uint32_t options) {                    \
    return vorlo::jit::jit_compile<CU>(code, options);                                   \
  }                                                                                      \
  void vorlo_jit_free_unused_memory_##W(vorlo_general_context_##W*) {                    \
    vorlo::jit::release_unused();                                                        \
  }                                                                                      \
  vorlo_jit_stack_##W* vorlo_jit_stack_create_##W(size_t start_size, size_t max_size,    \
                                                  vorlo_general_context_##W* general) {  \
    return vorlo::jit::stack_create<vorlo_jit_stack_##W>(start_size, max_size, general); \
  }                                                                                      \
  void vorlo_jit_stack_assign_##W(vorlo_match_context_##W* context,                      \
                                  vorlo_jit_callback_##W callback, void* data) {         \
    if (context == nullptr) return;                                                      \
    context->jit_callback = callback;                                                    \
    context->jit_callback_data = data;                                                   \
  }                                                                                      \
  void vorlo_jit_stack_free_##W(vorlo_jit_stack_##W* stack) {                            \
    vorlo::jit::stack_free(stack);                                                       \
  }                                                                                      \
  }

VORLO_JIT_ENTRIES(8, uint8_t)
VORLO_JIT_ENTRIES(16, uint16_t)
VORLO_JIT_ENTRIES(32, uint32_t)

#endif
