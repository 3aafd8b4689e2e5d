// The library objects of the run's code-unit width, seen from the entry
// point and the main loop: the start-up self-check, creation after the
// command line, the held pattern of a group, and the final release.
// Covered through every script test (the sanitizer build checks that the
// release leaks nothing).
#pragma once

// Checks that the 8-bit configuration query answers consistently and fills
// the three version strings of the run state. Returns 0, or 1 after writing
// the reason to standard error.
int library_self_check();

// Creates the general context (with the tracked allocator), the default and
// working compile, match and convert contexts and the match data block, for
// code_unit_width only.
void create_library_objects();

// A pattern is held: compiled_code exists or posix_regex holds a pattern.
bool pattern_is_held();

// Ends a group: releases posix_regex and compiled_code.
void release_held_pattern();

// The library part of the clean-up: match data, compiled code, the pattern
// stack, unused JIT memory, the JIT stack, posix_regex, then the contexts of
// each width in turn, with pattern_buffer16 and pattern_buffer32 freed
// between them.
void release_library_objects();
