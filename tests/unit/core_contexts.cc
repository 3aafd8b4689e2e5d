// Contexts and match data: allocation through the general context, defaults,
// setters and getters, copies, freeing null, and the match data layout.
#include <gtest/gtest.h>

#include <cstdlib>

#include "library/lib.h"

namespace {

// Counts the blocks handed out and given back through a general context.
struct counting_allocator {
  // Blocks handed out and not yet released; a test that ends with 0 here has leaked nothing. total
  // also counts requests that were refused.
  int live = 0;
  int total = 0;
  int fail_after = -1;  // fail the allocation with this index (0-based); -1 never

  // Both functions are static to fit the C callback type; the counter comes back as the data
  // pointer that was given when the general context was created.
  static void* allocate(size_t size, void* data) {
    auto* self = static_cast<counting_allocator*>(data);
    // The comparison uses the index of this request and then moves on, so a refused request also
    // uses up an index but leaves live unchanged.
    if (self->fail_after == self->total++) return nullptr;
    self->live++;
    return std::malloc(size);
  }
  static void release(void* block, void* data) {
    static_cast<counting_allocator*>(data)->live--;
    std::free(block);
  }
};

// Runs one width through the life of each kind of context: create from the counting general
// context, check the defaults, set, copy, free. The order matters at the end, where live must come
// down to the general context alone and then to 0.
template <int W>
void check_defaults_and_setters() {
  using L = lib<W>;
  counting_allocator counter;
  auto* general = L::general_context_create(counting_allocator::allocate,
                                            counting_allocator::release, &counter);
  ASSERT_NE(general, nullptr);
  // The general context is itself allocated through the functions it is given, so it is already
  // one live block.
  EXPECT_EQ(counter.live, 1);

  auto* compile = L::compile_context_create(general);
  ASSERT_NE(compile, nullptr);
  EXPECT_EQ(L::get_max_pattern_length(compile), SIZE_MAX);
  EXPECT_EQ(L::get_parens_nest_limit(compile), 250u);
  EXPECT_EQ(L::get_newline(compile), static_cast<uint32_t>(VORLO_NEWLINE_LF));
  EXPECT_EQ(L::get_bsr(compile), static_cast<uint32_t>(VORLO_BSR_UNICODE));
  EXPECT_EQ(L::get_compile_extra_options(compile), 0u);
  EXPECT_EQ(L::get_character_tables(compile), nullptr);

  // Every new value differs from its default, so the checks on the copy cannot pass by accident on
  // a freshly initialised context.
  EXPECT_EQ(L::set_parens_nest_limit(compile, 220), 0);
  EXPECT_EQ(L::set_max_pattern_length(compile, 77), 0);
  EXPECT_EQ(L::set_newline(compile, VORLO_NEWLINE_NUL), 0);
  EXPECT_EQ(L::set_bsr(compile, VORLO_BSR_ANYCRLF), 0);
  EXPECT_EQ(L::set_compile_extra_options(compile, VORLO_EXTRA_MATCH_WORD), 0);
  // Static because the context keeps the address and the copy is still asked for it after the
  // source is freed. The contents are not read here.
  static const uint8_t tables[1088] = {};
  EXPECT_EQ(L::set_character_tables(compile, tables), 0);
  // Out-of-range conventions are refused and leave the setting alone.
  EXPECT_EQ(L::set_newline(compile, 0), VORLO_ERROR_BADDATA);
  EXPECT_EQ(L::set_newline(compile, 7), VORLO_ERROR_BADDATA);
  EXPECT_EQ(L::set_bsr(compile, 3), VORLO_ERROR_BADDATA);
  EXPECT_EQ(L::get_newline(compile), static_cast<uint32_t>(VORLO_NEWLINE_NUL));
  EXPECT_EQ(L::get_bsr(compile), static_cast<uint32_t>(VORLO_BSR_ANYCRLF));

  // A copy is independent of its source and outlives it.
  auto* copy = L::compile_context_copy(compile);
  ASSERT_NE(copy, nullptr);
  L::compile_context_free(compile);
  EXPECT_EQ(L::get_parens_nest_limit(copy), 220u);
  EXPECT_EQ(L::get_max_pattern_length(copy), 77u);
  EXPECT_EQ(L::get_compile_extra_options(copy), static_cast<uint32_t>(VORLO_EXTRA_MATCH_WORD));
  // Compares addresses: copying a context shares the caller's tables and does not duplicate them.
  EXPECT_EQ(L::get_character_tables(copy), tables);
  L::compile_context_free(copy);

  auto* match = L::match_context_create(general);
  ASSERT_NE(match, nullptr);
  EXPECT_EQ(L::get_match_limit(match), 10000000u);
  EXPECT_EQ(L::get_depth_limit(match), 10000000u);
  EXPECT_EQ(L::get_heap_limit(match), 20000000u);
  EXPECT_EQ(L::get_offset_limit(match), SIZE_MAX);
  // Four different values, so a field that is swapped with another or left out of the assignment
  // below gives a wrong number.
  EXPECT_EQ(L::set_match_limit(match, 5), 0);
  EXPECT_EQ(L::set_depth_limit(match, 6), 0);
  EXPECT_EQ(L::set_heap_limit(match, 7), 0);
  EXPECT_EQ(L::set_offset_limit(match, 8), 0);
  // The driver resets a working context by copying the default over it.
  auto* working = L::match_context_create(general);
  ASSERT_NE(working, nullptr);
  *working = *match;
  EXPECT_EQ(L::get_match_limit(working), 5u);
  EXPECT_EQ(L::get_depth_limit(working), 6u);
  EXPECT_EQ(L::get_heap_limit(working), 7u);
  EXPECT_EQ(L::get_offset_limit(working), 8u);
  L::match_context_free(working);
  L::match_context_free(match);

  auto* convert = L::convert_context_create(general);
  ASSERT_NE(convert, nullptr);
  EXPECT_EQ(convert->glob_escape, static_cast<uint32_t>('\\'));
  EXPECT_EQ(convert->glob_separator, static_cast<uint32_t>('/'));
  // Zero is accepted as an escape as well; the next call replaces it.
  EXPECT_EQ(L::set_glob_escape(convert, 0), 0);
  EXPECT_EQ(L::set_glob_escape(convert, '#'), 0);
  // Letters, digits and the space are refused as escapes, and the check after them shows that the
  // earlier '#' survives the refusals.
  EXPECT_EQ(L::set_glob_escape(convert, 'a'), VORLO_ERROR_BADDATA);
  EXPECT_EQ(L::set_glob_escape(convert, '5'), VORLO_ERROR_BADDATA);
  EXPECT_EQ(L::set_glob_escape(convert, ' '), VORLO_ERROR_BADDATA);
  EXPECT_EQ(convert->glob_escape, static_cast<uint32_t>('#'));
  EXPECT_EQ(L::set_glob_separator(convert, '.'), 0);
  // The second accepted separator replaces the first, so the backslash is what must remain after
  // 'x' is refused.
  EXPECT_EQ(L::set_glob_separator(convert, '\\'), 0);
  EXPECT_EQ(L::set_glob_separator(convert, 'x'), VORLO_ERROR_BADDATA);
  EXPECT_EQ(convert->glob_separator, static_cast<uint32_t>('\\'));
  auto* convert_copy = L::convert_context_copy(convert);
  // The source is freed before the copy is read, so a copy that still pointed into it would be
  // caught.
  L::convert_context_free(convert);
  ASSERT_NE(convert_copy, nullptr);
  EXPECT_EQ(convert_copy->glob_separator, static_cast<uint32_t>('\\'));
  L::convert_context_free(convert_copy);

  auto* general_copy = L::general_context_copy(general);
  ASSERT_NE(general_copy, nullptr);
  L::general_context_free(general);
  // All other objects are gone by now, so the one live block is the copy, which must carry the
  // allocator functions to be released through the same counter.
  EXPECT_EQ(counter.live, 1);
  L::general_context_free(general_copy);
  EXPECT_EQ(counter.live, 0);
  // Eight objects are created above. Without this check, contexts that bypassed the counting
  // allocator could still leave live at 0.
  EXPECT_GT(counter.total, 5);
}

TEST(CoreContexts, DefaultsSettersCopiesWidth8) {
  check_defaults_and_setters<8>();
}
TEST(CoreContexts, DefaultsSettersCopiesWidth16) {
  check_defaults_and_setters<16>();
}
TEST(CoreContexts, DefaultsSettersCopiesWidth32) {
  check_defaults_and_setters<32>();
}

TEST(CoreContexts, FreeAcceptsNull) {
  // with_width turns a run-time number into the template argument W, so the body can use lib<W>
  // directly; one width is tried here.
  with_width(16, []<int W>() {
    using L = lib<W>;
    L::general_context_free(nullptr);
    L::compile_context_free(nullptr);
    L::match_context_free(nullptr);
    L::convert_context_free(nullptr);
    L::match_data_free(nullptr);
    L::code_free(nullptr);
    EXPECT_EQ(L::general_context_copy(nullptr), nullptr);
  });
}

// With no callbacks there is nothing to count, so the test only asks that creation succeeds and
// that the objects can be freed.
TEST(CoreContexts, NullGeneralContextUsesTheCLibrary) {
  auto* compile = vorlo_compile_context_create_8(nullptr);
  ASSERT_NE(compile, nullptr);
  vorlo_compile_context_free_8(compile);
  auto* general = vorlo_general_context_create_32(nullptr, nullptr, nullptr);
  ASSERT_NE(general, nullptr);
  vorlo_general_context_free_32(general);
}

TEST(CoreContexts, FailedAllocationGivesNull) {
  counting_allocator counter;
  auto* general = vorlo_general_context_create_8(counting_allocator::allocate,
                                                 counting_allocator::release, &counter);
  ASSERT_NE(general, nullptr);
  // total is the index of the next request, so exactly that one is refused. After the general
  // context it is 1, and the request with index 1 fails.
  counter.fail_after = counter.total;
  EXPECT_EQ(vorlo_match_context_create_8(general), nullptr);
  // Armed again because the refused request moved total past the old index.
  counter.fail_after = counter.total;
  EXPECT_EQ(vorlo_match_data_create_8(4, general), nullptr);
  vorlo_general_context_free_8(general);
  // Reaches 0 only if the failed creations left no block behind.
  EXPECT_EQ(counter.live, 0);
}

TEST(CoreMatchData, PairsAndFieldsOfANewBlock) {
  counting_allocator counter;
  auto* general = vorlo_general_context_create_16(counting_allocator::allocate,
                                                  counting_allocator::release, &counter);
  // 15 pairs are 30 offsets, a start and an end for each pair, which is why the loop below writes
  // 30 slots.
  auto* md = vorlo_match_data_create_16(15, general);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(vorlo_get_ovector_count_16(md), 15u);
  size_t* ovector = vorlo_get_ovector_pointer_16(md);
  // The getter returns the array inside the block itself, so offsets written through it are the
  // ones the block holds.
  EXPECT_EQ(ovector, md->match_data_ovector);
  for (int i = 0; i < 30; i++) ovector[i] = 0xDEADBEEF;  // every slot is writable
  EXPECT_EQ(md->match_data_oveccount, 15);
  EXPECT_EQ(md->match_data_flags, 0);
  EXPECT_EQ(md->match_data_mark, nullptr);
  EXPECT_EQ(vorlo_get_mark_16(md), nullptr);
  vorlo_match_data_free_16(md);

  // Zero pairs still gives one; more than the 16-bit count holds is capped.
  md = vorlo_match_data_create_16(0, general);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(vorlo_get_ovector_count_16(md), 1u);
  vorlo_match_data_free_16(md);
  md = vorlo_match_data_create_16(70000, general);
  ASSERT_NE(md, nullptr);
  EXPECT_EQ(vorlo_get_ovector_count_16(md), 65535u);
  vorlo_match_data_free_16(md);

  vorlo_general_context_free_16(general);
  EXPECT_EQ(counter.live, 0);
}

TEST(CoreMatchData, OwnSubjectCopyIsFreedWithTheBlock) {
  counting_allocator counter;
  auto* general = vorlo_general_context_create_8(counting_allocator::allocate,
                                                 counting_allocator::release, &counter);
  auto* md = vorlo_match_data_create_8(2, general);
  ASSERT_NE(md, nullptr);
  // Taken from the same counting allocator that the block was created with, since freeing the
  // block must hand the subject back there for live to balance.
  md->match_data_subject = static_cast<uint8_t*>(counting_allocator::allocate(4, &counter));
  // The flag marks the subject as owned by the block, so freeing the block releases the copy too.
  md->match_data_flags |= vorlo::match_data_flag_own_subject;
  vorlo_match_data_free_8(md);
  vorlo_general_context_free_8(general);
  // Three blocks were counted: the general context, the match data and the subject. A subject left
  // behind would make this 1.
  EXPECT_EQ(counter.live, 0);
}

TEST(CoreMatchData, WithWidthPicksTheRuntimeWidth) {
  for (int w : {8, 16, 32}) {
    // The lambda returns the width of the library it was instantiated for, so the result shows
    // which branch was taken.
    int seen = with_width(w, []<int W>() { return lib<W>::width; });
    EXPECT_EQ(seen, w);
  }
  // A width that is not supported falls back to 8.
  EXPECT_EQ(with_width(7, []<int W>() { return W; }), 8);
}

TEST(CoreMatchData, WidthObjectsReleaseEverything) {
  width_objects<32> objects;
  // Created first, since the defaults are allocated from it and the working contexts are copies of
  // those defaults.
  objects.general_context = vorlo_general_context_create_32(nullptr, nullptr, nullptr);
  objects.default_compile_context = vorlo_compile_context_create_32(objects.general_context);
  objects.compile_context = vorlo_compile_context_copy_32(objects.default_compile_context);
  objects.default_match_context = vorlo_match_context_create_32(objects.general_context);
  objects.match_context = vorlo_match_context_copy_32(objects.default_match_context);
  objects.default_convert_context = vorlo_convert_context_create_32(objects.general_context);
  objects.convert_context = vorlo_convert_context_copy_32(objects.default_convert_context);
  objects.match_data = vorlo_match_data_create_32(15, objects.general_context);
  objects.release();
  // release() also clears the pointers; the first and the last object created above are checked.
  EXPECT_EQ(objects.general_context, nullptr);
  EXPECT_EQ(objects.match_data, nullptr);
}

}  // namespace
