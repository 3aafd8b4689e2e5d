/* vorlo: a Perl-compatible regular-expression library in three code-unit
   widths (8, 16 and 32 bits). This header is the library's public C API.

   Every function exists once per width, with the width as its suffix
   (vorlo_compile_8, vorlo_match_16, ...); the object types are per width too
   and must not be mixed. The declarations of all three families come from
   one list, VORLO_DECLARE_FAMILY, expanded once per width below.

   Results: functions that can fail return an int; 0 or more is success,
   negative values are the VORLO_ERROR_* numbers below. Compile errors are
   positive and come back through the error-code argument of vorlo_compile.
   Every free function accepts a null pointer. */
#ifndef VORLO_H
#define VORLO_H

#include <stddef.h>
#include <stdint.h>

/* Marks the functions of the public API. The library is built with hidden
   visibility, so these are the only names the shared library exports; the
   same mark on the declarations a program sees is harmless. */
#ifndef VORLO_EXPORT
#if defined(__GNUC__) || defined(__clang__)
#define VORLO_EXPORT __attribute__((visibility("default")))
#else
#define VORLO_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The three version parts are plain integers without quotes or suffix, so a program can test them
   in the preprocessor, for example with VORLO_MAJOR == 0 && VORLO_MINOR >= 1. They describe the
   header a program was built with. The library it is linked to answers for itself through
   VORLO_CONFIG_VERSION, and with a shared library the two can differ. */
#define VORLO_MAJOR 0
#define VORLO_MINOR 1
#define VORLO_PATCH 0
/* Unlike the three numbers above, this is a string literal. It can be joined to neighbouring
   literals at compile time, but an #if cannot test it. */
#define VORLO_DATE "2026-12-23"

/* A length argument meaning "the string ends at its first zero unit". */
#define VORLO_ZERO_TERMINATED (~(size_t)0)
/* An offset-vector entry of a group that did not take part in the match. */
#define VORLO_UNSET (~(size_t)0)

/* ---- Compile options (vorlo_compile) ----------------------------------- */
#define VORLO_ALLOW_EMPTY_CLASS     0x00000001u
/* The extra options hold a separate bit with a similar name, VORLO_EXTRA_ALT_BSUX, worth 0x20. The
   two words are not interchangeable: 0x20 passed in the options of vorlo_compile is VORLO_DOTALL,
   and both parameters are plain uint32_t, so the compiler does not notice the mix-up. */
#define VORLO_ALT_BSUX              0x00000002u
#define VORLO_AUTO_CALLOUT          0x00000004u
/* The low bits are reused by the other option groups. The value 0x08 here is also
   VORLO_NOTEMPTY_ATSTART at match time and VORLO_EXTRA_MATCH_LINE among the extra options, so a
   constant has a meaning only together with the function it is passed to. */
#define VORLO_CASELESS              0x00000008u
#define VORLO_DOLLAR_ENDONLY        0x00000010u
#define VORLO_DOTALL                0x00000020u
/* Without this bit a repeated group name is compile error 164. With it, a name may stand for
   several groups, and a lookup by name has to allow for VORLO_ERROR_NOUNIQUESUBSTRING (-50).
   vorlo_substring_nametable_scan hands back a first and a last entry for this reason. Groups that
   share a number inside (?| are a separate matter, with error 165 when their names differ. */
#define VORLO_DUPNAMES              0x00000040u
#define VORLO_EXTENDED              0x00000080u
#define VORLO_FIRSTLINE             0x00000100u
#define VORLO_MATCH_UNSET_BACKREF   0x00000200u
#define VORLO_MULTILINE             0x00000400u
/* A lock for the application rather than a mode: compile error 221 is the report that Unicode
   properties for \d, \w and the like have been locked out. It is separate from the UTF lock in the
   next bit, so an application that wants both out sets both, 0x800 | 0x1000 = 0x1800. */
#define VORLO_NEVER_UCP             0x00000800u
/* The counterpart lock for UTF mode, reported as compile error 220. It matters where the pattern
   text comes from someone other than the caller, since the options passed by the caller are then
   not the only source of a mode. */
#define VORLO_NEVER_UTF             0x00001000u
/* The same value, 0x2000, is VORLO_NO_JIT in the match options. Keeping compile and match options
   in separate variables avoids turning one into the other. */
#define VORLO_NO_AUTO_CAPTURE       0x00002000u
#define VORLO_NO_AUTO_POSSESS       0x00004000u
#define VORLO_NO_DOTSTAR_ANCHOR     0x00008000u
#define VORLO_NO_START_OPTIMIZE     0x00010000u
/* Independent of VORLO_UTF: this bit is about which characters the classes cover, the other about
   how code units form characters. Either can be set without the other. */
#define VORLO_UCP                   0x00020000u
#define VORLO_UNGREEDY              0x00040000u
/* The mode changes which escapes compile. \N{U+...} needs it (error 116), an octal value above
   \377 in 8-bit code needs it (error 113), and the code points 0xd800 to 0xdfff are refused under
   it (error 114). Malformed strings are reported with the negative numbers -3 to -28, split by
   width. Pattern conversion has its own bit for UTF, VORLO_CONVERT_UTF, with the value 1. */
#define VORLO_UTF                   0x00080000u
/* Locks out \C for one compilation, with error 121. The library can also be built with \C locked
   out altogether, which VORLO_CONFIG_NEVER_BACKSLASH_C reports, so the absence of this bit does
   not prove that \C is accepted. */
#define VORLO_NEVER_BACKSLASH_C     0x00100000u
#define VORLO_ALT_CIRCUMFLEX        0x00200000u
#define VORLO_ALT_VERBNAMES         0x00400000u
/* This has to be decided when the pattern is compiled. Setting a limit later with
   vorlo_set_offset_limit and matching a pattern compiled without the bit is the case that
   VORLO_ERROR_BADOFFSETLIMIT (-40) describes. */
#define VORLO_USE_OFFSET_LIMIT      0x00800000u
/* A bit of its own that does not contain VORLO_EXTENDED (0x80). Code that asks whether either form
   of extended syntax was requested has to test 0x01000080, not just the lower bit. */
#define VORLO_EXTENDED_MORE         0x01000000u
/* Not every other option can accompany this one: compile error 224 reports a forbidden
   combination. The replacement string of a substitution has a separate bit,
   VORLO_SUBSTITUTE_LITERAL, which belongs to the match-time word. */
#define VORLO_LITERAL               0x02000000u
/* The last of the run of compile-only bits. 0x08000000 and 0x10000000 are free, and then come the
   three shared bits. The DFA matcher does not support this mode and has error -64 for it. JIT
   compilation has a bit of its own on the subject, VORLO_JIT_INVALID_UTF. */
#define VORLO_MATCH_INVALID_UTF     0x04000000u
/* These three are valid both at compile time and at match time. */
#define VORLO_ENDANCHORED           0x20000000u
/* Passing this bit moves the duty of supplying well-formed UTF to the caller, since the check is
   what finds the faults numbered -3 to -28. The value is the same for compiling and matching, but
   vorlo_pattern_convert uses VORLO_CONVERT_NO_UTF_CHECK (0x2) instead. */
#define VORLO_NO_UTF_CHECK          0x40000000u
/* The top bit of the 32-bit word. The value does not fit a signed 32-bit int, so option words need
   to stay uint32_t, and the u suffix keeps the constant unsigned in expressions such as options &
   ~VORLO_ANCHORED. */
#define VORLO_ANCHORED              0x80000000u

/* ---- Extra compile options (vorlo_set_compile_extra_options) ------------ */
#define VORLO_EXTRA_ALLOW_SURROGATE_ESCAPES 0x00000001u
/* These bits do not go into the options of vorlo_compile. They travel in the compile context, set
   by vorlo_set_compile_extra_options and read back from a compiled pattern with
   VORLO_INFO_EXTRA_OPTIONS. An unknown bit in this word has its own error, 223, apart from 222 for
   the main word. */
#define VORLO_EXTRA_BAD_ESCAPE_IS_LITERAL   0x00000002u
#define VORLO_EXTRA_MATCH_WORD              0x00000004u
#define VORLO_EXTRA_MATCH_LINE              0x00000008u
#define VORLO_EXTRA_ESCAPED_CR_IS_LF        0x00000010u
/* The extra-word relative of VORLO_ALT_BSUX, which is 0x2 in the main options. Here 0x2 means
   VORLO_EXTRA_BAD_ESCAPE_IS_LITERAL, so the two constants must each go to their own function. */
#define VORLO_EXTRA_ALT_BSUX                0x00000020u
/* The option that the text of compile error 123 refers to: unless it is set, \K inside a
   lookaround assertion is rejected. */
#define VORLO_EXTRA_ALLOW_LOOKAROUND_BSK    0x00000040u

/* ---- Match options (vorlo_match, vorlo_dfa_match, vorlo_jit_match) ------ */
#define VORLO_NOTBOL                0x00000001u
/* Match options are passed per call and not stored in the compiled pattern, so one vorlo_code can
   serve calls with different settings. New bits need care, because vorlo_substitute takes match
   and substitution options in a single word. */
#define VORLO_NOTEOL                0x00000002u
#define VORLO_NOTEMPTY              0x00000004u
/* Separate from VORLO_NOTEMPTY (0x4), not a superset of it, so a test for one says nothing about
   the other. */
#define VORLO_NOTEMPTY_ATSTART      0x00000008u
/* A partial match is reported as VORLO_ERROR_PARTIAL (-2). This is a negative result without being
   a fault, so a caller that treats everything below zero as failure loses it. The JIT counterpart
   is VORLO_JIT_PARTIAL_SOFT with the value 0x2, not 0x10. */
#define VORLO_PARTIAL_SOFT          0x00000010u
/* Has its own JIT compile bit, VORLO_JIT_PARTIAL_HARD (0x4). vorlo_jit_match has error -49 for a
   pattern that was not JIT-compiled for the mode requested. */
#define VORLO_PARTIAL_HARD          0x00000020u
/* Continues from the workspace a previous partial match left behind, so the caller has to keep
   that int array unchanged between the two calls to vorlo_dfa_match. A workspace that does not
   hold such a state is error -42. */
#define VORLO_DFA_RESTART           0x00000040u
#define VORLO_DFA_SHORTEST          0x00000080u
/* The jump from 0x80 to 0x2000 is deliberate spacing in effect: 0x100 to 0x1000 are substitution
   options, and both groups share the options word of vorlo_substitute. Of the values after them,
   0x2000 and 0x4000 are match options and 0x8000 to 0x20000 substitution options again. A new bit
   in either group has to avoid both. */
#define VORLO_NO_JIT                0x00002000u
/* The subject is otherwise passed as a bare pointer, and the substring functions later take only
   the match data. This bit therefore bears on how long the caller's subject buffer has to live
   after the match. */
#define VORLO_COPY_MATCHED_SUBJECT  0x00004000u

/* ---- Substitution options (vorlo_substitute, with the match options) --- */
#define VORLO_SUBSTITUTE_GLOBAL            0x00000100u
#define VORLO_SUBSTITUTE_EXTENDED          0x00000200u
/* Concerns groups that exist but took no part in the match, whose offsets are VORLO_UNSET. Groups
   that do not exist at all are the subject of the next bit. */
#define VORLO_SUBSTITUTE_UNSET_EMPTY       0x00000400u
/* Bears on names and numbers the pattern does not have, the situation VORLO_ERROR_NOSUBSTRING
   (-39) otherwise describes. Combined with the bit above, the pair is 0x400 | 0x800 = 0xC00. */
#define VORLO_SUBSTITUTE_UNKNOWN_UNSET     0x00000800u
/* An output buffer that is too small is VORLO_ERROR_NOMEMORY (-48). output_length is a pointer
   because it carries a size into the call and a length out of it. A caller that tries again with a
   larger buffer has to set it to the new capacity first. */
#define VORLO_SUBSTITUTE_OVERFLOW_LENGTH   0x00001000u
/* Not VORLO_LITERAL, which is 0x02000000 and concerns the pattern. In the options of vorlo_compile
   the value 0x8000 would be VORLO_NO_DOTSTAR_ANCHOR. */
#define VORLO_SUBSTITUTE_LITERAL           0x00008000u
/* Relies on the match data passed in already holding a result, so the match has to come first,
   with the same code and subject as the substitution. */
#define VORLO_SUBSTITUTE_MATCHED           0x00010000u
/* The highest of the substitution bits. It is still far below the three shared bits that start at
   0x20000000, so these can be combined with it without overlap. */
#define VORLO_SUBSTITUTE_REPLACEMENT_ONLY  0x00020000u

/* ---- JIT compile options (vorlo_jit_compile) ---------------------------- */
#define VORLO_JIT_COMPLETE      0x00000001u
/* The JIT bits are numbered on their own and differ from the match options of similar name: soft
   partial matching is 0x2 here and 0x10 in vorlo_match. Passing VORLO_PARTIAL_SOFT to
   vorlo_jit_compile would set a bit that none of the four constants here uses. */
#define VORLO_JIT_PARTIAL_SOFT  0x00000002u
/* The modes are separate bits, so several can be requested together: complete, soft and hard are
   0x1 | 0x2 | 0x4 = 0x7. */
#define VORLO_JIT_PARTIAL_HARD  0x00000004u
/* Set apart from the three mode bits: it qualifies how a subject is treated and does not name a
   kind of match. The compile option on the same subject is VORLO_MATCH_INVALID_UTF, in another
   word and with another value. */
#define VORLO_JIT_INVALID_UTF   0x00000100u

/* ---- Pattern conversion options (vorlo_pattern_convert) ----------------- */
#define VORLO_CONVERT_UTF                    0x00000001u
/* Differs from VORLO_NO_UTF_CHECK (0x40000000), although the purpose is the same. Options of
   vorlo_compile cannot be handed on to vorlo_pattern_convert without translating them bit by bit. */
#define VORLO_CONVERT_NO_UTF_CHECK           0x00000002u
/* This value, the next one and 0x10 each select a source syntax, while the two bits before them
   only describe the encoding of the pattern. */
#define VORLO_CONVERT_POSIX_BASIC            0x00000004u
#define VORLO_CONVERT_POSIX_EXTENDED         0x00000008u
/* The base bit of the glob syntax. Both variants below include it, so options & VORLO_CONVERT_GLOB
   is nonzero for all three constants. */
#define VORLO_CONVERT_GLOB                   0x00000010u
/* Two bits, 0x10 | 0x20: the variant carries the glob bit with it and need not be combined with
   VORLO_CONVERT_GLOB. To test for it, compare the whole mask, (options & 0x30) == 0x30. A mere
   nonzero test also succeeds for a plain glob, since 0x10 & 0x30 is 0x10. The separator itself is
   set in the convert context with vorlo_set_glob_separator. */
#define VORLO_CONVERT_GLOB_NO_WILD_SEPARATOR 0x00000030u
/* Built in the same way, 0x10 | 0x40. Or-ing it with the variant above gives 0x70, which holds the
   glob bit once and both restrictions. */
#define VORLO_CONVERT_GLOB_NO_STARSTAR       0x00000050u

/* ---- Newline and \R conventions ----------------------------------------- */
#define VORLO_NEWLINE_CR       1
/* These are consecutive numbers and not bits, to be compared with == and never or-ed: LF | ANY
   would be 2 | 4 = 6, which is VORLO_NEWLINE_NUL. Zero names no convention, so a variable left at
   zero does not stand for a default. */
#define VORLO_NEWLINE_LF       2
/* The two-unit sequence, a single convention of its own. That its value 3 equals CR | LF is an
   accident of the numbering and does not mean either one alone. */
#define VORLO_NEWLINE_CRLF     3
#define VORLO_NEWLINE_ANY      4
#define VORLO_NEWLINE_ANYCRLF  5
/* When lines end in a zero unit, VORLO_ZERO_TERMINATED is of no use for the length, because it
   stops at the first zero and so at the end of the first line. Such strings need an explicit
   length. */
#define VORLO_NEWLINE_NUL      6

/* \R has its own convention, independent of the newline setting, with its own setter,
   vorlo_set_bsr. The numbers overlap with the newline group and both setters take a uint32_t, so
   the compiler does not catch a constant from the wrong group. */
#define VORLO_BSR_UNICODE      1
/* Easily confused with VORLO_NEWLINE_ANYCRLF, which is 5. The value 2 given to vorlo_set_newline
   would mean LF. */
#define VORLO_BSR_ANYCRLF      2

/* ---- Configuration items (vorlo_config) ---------------------------------
   With a null buffer vorlo_config returns the size the answer needs: 4 for
   the numeric items (a uint32_t), the length in code units including the
   terminating zero for the strings. Item 8 is not used. */
#define VORLO_CONFIG_BSR               0  /* default \R convention */
/* A numeric item, so the buffer must be a uint32_t. An answer of 0 means that JIT functions cannot
   be counted on, and VORLO_ERROR_UNAVAILABLE (-38) is the error for a feature missing from the
   build. */
#define VORLO_CONFIG_JIT               1  /* 1 when the JIT is available */
/* The length returned for a string counts code units of the width called, not bytes. An answer of
   10 from vorlo_config_32 needs room for 10 uint32_t, or 40 bytes, and the terminating zero is
   already among the 10. Calling once with a null buffer and once with the allocated one is the way
   to size it. */
#define VORLO_CONFIG_JIT_TARGET        2  /* string: the JIT's target */
#define VORLO_CONFIG_LINK_SIZE         3  /* code units per link in 8-bit code */
/* The library's default. A match context can replace it with vorlo_set_match_limit, and reaching
   the limit gives VORLO_ERROR_MATCHLIMIT (-47). The information item for a limit set inside a
   pattern is number 14, not 4: the two number spaces are unrelated, and 4 there is the capture
   count. */
#define VORLO_CONFIG_MATCH_LIMIT       4
/* The answer is one of the VORLO_NEWLINE_* numbers from 1 to 6, not a character value: 2 means LF,
   not code 10. */
#define VORLO_CONFIG_NEWLINE           5  /* default newline convention */
/* Applies at compile time, unlike the match, depth and heap limits. vorlo_set_parens_nest_limit
   overrides it in a compile context, and a pattern nested beyond it is compile error 157. */
#define VORLO_CONFIG_PARENS_LIMIT      6  /* default parentheses nesting limit */
/* The numbering goes from 7 here to 9 in the next item, so a loop over all item numbers has to
   expect VORLO_ERROR_BADOPTION or some other negative answer for 8. */
#define VORLO_CONFIG_DEPTH_LIMIT       7
#define VORLO_CONFIG_UNICODE           9  /* 1: UTF and UCP are supported */
#define VORLO_CONFIG_UNICODE_VERSION  10  /* string */
/* The string gives the version of the running library, while VORLO_MAJOR, VORLO_MINOR and
   VORLO_PATCH give that of the header. Sized in code units, as for the other strings. */
#define VORLO_CONFIG_VERSION          11  /* string: version and date */
/* A value in KiB has to be multiplied by 1024 to get bytes, and in a 64-bit type: 4194304 KiB is
   exactly 2^32 bytes, which wraps to 0 in a uint32_t. vorlo_set_heap_limit takes the same unit. */
#define VORLO_CONFIG_HEAP_LIMIT       12  /* in KiB */
#define VORLO_CONFIG_NEVER_BACKSLASH_C 13 /* 1: \C is locked out */
/* A mask rather than a count: 7 means all three widths, 5 means 8 and 32 only. For a width W of 8,
   16 or 32 the bit number is W >> 4, which gives 0, 1 and 2. The header declares the functions of
   all three widths regardless, so a missing one shows up only when linking. */
#define VORLO_CONFIG_COMPILED_WIDTHS  14  /* bit 0: 8, bit 1: 16, bit 2: 32 */
/* vorlo_maketables returns a bare pointer without a length, so a program that wants to copy or
   store a table set needs this number. It counts bytes in every width, because the tables are
   uint8_t even for 16-bit and 32-bit code. */
#define VORLO_CONFIG_TABLES_LENGTH    15  /* bytes of a character-table set */

/* ---- Pattern information items (vorlo_pattern_info) ---------------------
   Values are uint32_t except where noted. With a null result location the
   call returns the size of the answer. */
#define VORLO_INFO_OVERALL_OPTIONS     0
/* The bits are those of the vorlo_compile options. The extra options are a different word with
   overlapping values and are reported by item 26 only. */
#define VORLO_INFO_COMPILE_OPTIONS     1
#define VORLO_INFO_MAX_BACKREF         2
#define VORLO_INFO_BSR                 3
/* At most 65535, the limit that compile error 159 enforces. To size match data there is no need to
   work from this number, since vorlo_match_data_create_from_pattern takes the pattern itself. */
#define VORLO_INFO_CAPTURE_COUNT       4
/* Has a meaning only when item 6 answers 1. A returned 0 is ambiguous by itself, because a zero
   unit can be a genuine first unit. The answer is a uint32_t in all widths, which is wide enough
   for a 32-bit code unit. */
#define VORLO_INFO_FIRST_CODE_UNIT     5
#define VORLO_INFO_FIRST_CODE_KIND     6  /* 0 none, 1 fixed unit, 2 at start or after newline */
/* The caller passes the address of a const uint8_t*. 32 bytes are 256 bits, so unit values above
   255, which occur in the two wider widths, have no bit of their own. Test the pointer as well as
   the return value, since a successful call can still deliver null. */
#define VORLO_INFO_START_BITMAP        7  /* const uint8_t*: 32 bytes, or null */
#define VORLO_INFO_HAS_CR_OR_LF        8
#define VORLO_INFO_DUPNAMES_CHANGED    9
/* The variable has to be a size_t. On a platform with 64-bit size_t the answer takes 8 bytes, and
   a uint32_t passed by mistake would have 4 bytes written past it. where is a void*, so the
   compiler cannot warn. */
#define VORLO_INFO_JIT_SIZE           10  /* size_t */
/* Read together with the kind in the next item, in the same way as the first code unit and item 6. */
#define VORLO_INFO_LAST_CODE_UNIT     11
#define VORLO_INFO_LAST_CODE_KIND     12
#define VORLO_INFO_MATCH_EMPTY        13
/* The return value has to be checked before the result is read: with no limit in the pattern the
   call answers -55, and the variable cannot be taken to hold a limit. The library default comes
   from vorlo_config and not from here. */
#define VORLO_INFO_MATCH_LIMIT        14  /* VORLO_ERROR_UNSET when the pattern sets none */
#define VORLO_INFO_MAX_LOOKBEHIND     15
#define VORLO_INFO_MIN_LENGTH         16
/* This item and the two after it belong together. The table is delivered as a bare pointer, so the
   number of entries and the size of one are what tell a caller how far it may read. */
#define VORLO_INFO_NAME_COUNT         17
#define VORLO_INFO_NAME_ENTRY_SIZE    18
/* The pointer type follows the width, for example const uint16_t* for a vorlo_code_16. A name in
   the table has at most 32 code units, the limit stated by compile error 162. */
#define VORLO_INFO_NAME_TABLE         19  /* const code unit*: the name table */
#define VORLO_INFO_NEWLINE            20
/* The three limits are not neighbours in this list: match is 14, depth 21 and heap 25. For each of
   them an unset value is a negative result, not a special number such as 0. */
#define VORLO_INFO_DEPTH_LIMIT        21  /* may be unset */
/* A size_t, like the JIT size and the frame size. The other sizes and counts in this list, such as
   the name entry size, are uint32_t. */
#define VORLO_INFO_SIZE               22  /* size_t: bytes of the compiled pattern */
#define VORLO_INFO_HAS_BACKSLASH_C    23
#define VORLO_INFO_FRAME_SIZE         24  /* size_t */
#define VORLO_INFO_HEAP_LIMIT         25  /* may be unset */
/* Returns the word that vorlo_set_compile_extra_options puts in the compile context. Its bits must
   be compared with the VORLO_EXTRA_* constants only: 0x8 is VORLO_EXTRA_MATCH_LINE here but
   VORLO_CASELESS in items 0 and 1. */
#define VORLO_INFO_EXTRA_OPTIONS      26

/* ---- Error numbers -------------------------------------------------------
   Each list holds (number, name, text) once; the constants below and the
   texts served by vorlo_get_error_message both come from it. Numbers of the
   form -1 .. -63 that other programs rely on are pinned by static checks in
   the library. */

/* Compile errors: positive, returned through vorlo_compile's error code. */
#define VORLO_COMPILE_ERROR_LIST(X)                                                     \
  /* escapes */                                                                         \
  X(101, END_BACKSLASH, "the pattern ends with a lone backslash")                       \
  X(102, END_BACKSLASH_C, "the pattern ends right after \\c")                          \
  X(103, BACKSLASH_C_SYNTAX, "\\c must be followed by a printable ASCII character")    \
  X(104, UNKNOWN_ESCAPE, "this character may not follow a backslash")                   \
  X(105, UNSUPPORTED_ESCAPE, "the escapes \\L, \\l, \\N{name}, \\U and \\u are not supported") \
  X(106, CLASS_INVALID_ESCAPE, "this escape has no meaning inside a character class")   \
  X(107, BACKSLASH_N_IN_CLASS, "\\N cannot be used inside a character class")           \
  X(108, BACKSLASH_O_MISSING_BRACE, "\\o must be followed by an opening brace")         \
  X(109, MISSING_DIGITS, "no digits were given in \\x{}, \\o{} or \\N{U+}")             \
  X(110, NON_OCTAL_DIGIT, "a character in \\o{} is not an octal digit (or the closing brace is missing)") \
  X(111, NON_HEX_DIGIT, "a character in \\x{} is not a hexadecimal digit (or the closing brace is missing)") \
  X(112, CODE_POINT_TOO_BIG, "the character value in \\x{}, \\o{} or \\N{U+} is too large for this mode") \
  X(113, OCTAL_TOO_BIG, "octal values above \\377 need UTF mode or a wider code unit")  \
  X(114, SURROGATE_ESCAPE, "code points 0xd800 to 0xdfff are not characters in UTF mode") \
  X(115, BACKSLASH_U_TOO_BIG, "the value of \\u.... is too large for this mode")        \
  X(116, BACKSLASH_N_U_NOT_UTF, "\\N{U+...} can only be used in UTF mode")              \
  X(117, BACKSLASH_G_SYNTAX, "\\g must be followed by a number, or by a name or number in braces, angle brackets or quotes") \
  X(118, BACKSLASH_K_SYNTAX, "\\k must be followed by a name in braces, angle brackets or quotes") \
  X(119, PROPERTY_SYNTAX, "\\p or \\P is malformed")                                    \
  X(120, UNKNOWN_PROPERTY, "\\p or \\P names a property that is not known")             \
  X(121, BACKSLASH_C_LOCKED, "\\C has been locked out by the application")              \
  X(122, BACKSLASH_C_IN_LOOKBEHIND, "\\C may not appear in a lookbehind assertion in UTF mode") \
  X(123, BACKSLASH_K_IN_LOOKAROUND, "\\K may not appear in a lookaround assertion unless the extra option that allows it is set") \
  X(124, UNSUPPORTED_BOUNDARY, "boundaries of a kind named in braces, such as \\b{wb} or \\B{gcb}, are not supported") \
  /* character classes */                                                               \
  X(130, MISSING_CLASS_END, "the character class has no closing ]")                     \
  X(131, CLASS_RANGE_ORDER, "the range in the character class runs backwards")          \
  X(132, CLASS_RANGE_INVALID, "a character class range must be between two single characters") \
  X(133, UNKNOWN_POSIX_CLASS, "the POSIX class name is not known")                      \
  X(134, POSIX_CLASS_OUTSIDE, "POSIX named classes such as [:alpha:] are only valid inside a class") \
  X(135, POSIX_COLLATING, "POSIX collating elements [. .] and [= =] are not supported") \
  /* quantifiers */                                                                     \
  X(140, NOTHING_TO_REPEAT, "the quantifier does not follow an item that can be repeated") \
  X(141, QUANTIFIER_ORDER, "the numbers in the {} quantifier are out of order")         \
  X(142, QUANTIFIER_TOO_BIG, "a number in the {} quantifier is too large")              \
  /* groups and references */                                                           \
  X(150, MISSING_CLOSING_PARENTHESIS, "a group is not closed: ) is missing")            \
  X(151, UNMATCHED_CLOSING_PARENTHESIS, "this ) does not close any group")              \
  X(152, UNKNOWN_AFTER_QUERY, "the character after (? or (?- is not recognised")        \
  X(153, UNKNOWN_AFTER_QUERY_P, "the character after (?P is not recognised")            \
  X(154, UNKNOWN_AFTER_QUERY_LESS, "the character after (?< is not recognised")         \
  X(155, COMMENT_NOT_CLOSED, "the (?# comment is not closed by )")                      \
  X(156, OPTION_HYPHEN, "a hyphen in an option setting is misplaced")                   \
  X(157, PARENS_TOO_DEEP, "the groups are nested more deeply than the limit allows")    \
  X(158, RECURSION_GUARD, "the application's nesting check refused the pattern")        \
  X(159, TOO_MANY_GROUPS, "the pattern has too many capture groups (at most 65535)")    \
  X(160, GROUP_NAME_EXPECTED, "a group name was expected here")                         \
  X(161, GROUP_NAME_DIGIT, "a group name may not start with a digit")                   \
  X(162, GROUP_NAME_TOO_LONG, "the group name is too long (at most 32 code units)")     \
  X(163, GROUP_NAME_UNTERMINATED, "the group name is not closed")                       \
  X(164, DUPLICATE_GROUP_NAME, "two groups have the same name, but duplicate names are not allowed") \
  X(165, DUPLICATE_NAME_NUMBERS, "groups with the same number in (?| must have the same name") \
  X(166, TOO_MANY_NAMES, "the pattern has too many named groups")                       \
  X(167, NO_SUCH_GROUP, "the reference is to a group that does not exist")              \
  X(168, NO_SUCH_NAMED_GROUP, "the reference is to a group name that does not exist")   \
  X(169, GROUP_NUMBER_TOO_BIG, "the group number is too large")                         \
  X(170, ZERO_RELATIVE_REFERENCE, "a relative group reference may not be zero")         \
  X(171, DIGIT_EXPECTED, "a digit must follow (?+ or (?-")                              \
  X(172, RECURSION_SYNTAX, "(?R must be followed directly by )")                        \
  X(173, REFERENCE_SYNTAX, "the group number or name in this reference is malformed")   \
  /* conditions */                                                                      \
  X(180, CONDITION_NOT_CLOSED, "the condition of a conditional group is not closed by )") \
  X(181, CONDITION_TOO_MANY_BRANCHES, "a conditional group may have at most two branches") \
  X(182, CONDITION_ASSERTION_EXPECTED, "an assertion or a condition must follow (?(")   \
  X(183, CONDITION_SYNTAX, "the number or name after (?( is malformed")                 \
  X(184, DEFINE_TOO_MANY_BRANCHES, "a (?(DEFINE) group may have only one branch")       \
  X(185, VERSION_SYNTAX, "the (?(VERSION condition is malformed")                       \
  /* lookbehind */                                                                      \
  X(190, LOOKBEHIND_NOT_FIXED, "each branch of a lookbehind assertion must have a fixed length") \
  X(191, LOOKBEHIND_TOO_LONG, "the lookbehind assertion is too long")                   \
  X(192, LOOKBEHIND_TOO_COMPLEX, "the lookbehind assertion contains an item whose length cannot be determined") \
  /* callouts and verbs */                                                              \
  X(200, CALLOUT_NUMBER_TOO_BIG, "a callout number may be at most 255")                 \
  X(201, CALLOUT_NOT_CLOSED, "the callout must be closed by )")                         \
  X(202, CALLOUT_STRING_UNTERMINATED, "the callout string has no closing delimiter")    \
  X(203, CALLOUT_BAD_DELIMITER, "the character after (?C is neither a digit nor a string delimiter") \
  X(204, CALLOUT_STRING_TOO_LONG, "the callout string is too long")                     \
  X(205, VERB_UNKNOWN, "the (*VERB) is not recognised or is malformed")                 \
  X(206, VERB_NEEDS_ARGUMENT, "(*MARK) must be given a name")                           \
  X(207, VERB_NAME_TOO_LONG, "the name of this (*VERB) is too long")                    \
  X(208, VERB_ARGUMENT_NOT_ALLOWED, "this (*VERB) does not take an argument")           \
  X(209, ALPHA_ASSERTION_UNKNOWN, "the (*alpha assertion) name is not recognised")      \
  X(210, START_ITEM_SYNTAX, "an item such as (*LIMIT_MATCH=) at the start of the pattern is malformed") \
  X(211, START_ITEM_NUMBER_TOO_BIG, "the number in (*LIMIT_...) at the start of the pattern is too large") \
  /* modes and options */                                                               \
  X(220, UTF_LOCKED, "UTF mode has been locked out by the application")                 \
  X(221, UCP_LOCKED, "Unicode properties for \\d, \\w etc. have been locked out by the application") \
  X(222, BAD_OPTIONS, "the compile options include bits that are not valid")            \
  X(223, BAD_EXTRA_OPTIONS, "the extra compile options include bits that are not valid") \
  X(224, LITERAL_OPTIONS, "this option cannot be combined with the literal option")     \
  X(225, NULL_PATTERN, "the pattern pointer is null but its length is not zero")        \
  X(226, PATTERN_TOO_LONG, "the pattern is longer than the limit set by the application") \
  X(227, PATTERN_TOO_LARGE, "the compiled pattern would be too large")                  \
  X(228, NO_MEMORY, "memory for compiling the pattern could not be obtained")           \
  X(229, COMPILER_INTERNAL, "internal error in the compiler")                                    \
  X(230, SCRIPT_RUN_NEEDS_UNICODE, "script runs need Unicode support")                  \
  X(231, NULL_ERROR_ARGUMENTS, "the error code or error offset argument is null")

/* Match-time, UTF and API errors: negative. -3 .. -23 report malformed
   UTF-8, -24 .. -26 malformed UTF-16, -27 and -28 bad UTF-32 values; each
   fault kind has its own number. */
#define VORLO_MATCH_ERROR_LIST(X)                                                       \
  X(-1, NOMATCH, "no match")                                                            \
  X(-2, PARTIAL, "partial match")                                                       \
  X(-3, UTF8_ISOLATED_CONTINUATION, "UTF-8 error: a continuation byte (0x80 to 0xbf) stands where a character should start") \
  X(-4, UTF8_BYTE_FE_FF, "UTF-8 error: the bytes 0xfe and 0xff never occur in UTF-8")   \
  X(-5, UTF8_TRUNCATED_1, "UTF-8 error: the string ends 1 byte before the character is complete") \
  X(-6, UTF8_TRUNCATED_2, "UTF-8 error: the string ends 2 bytes before the character is complete") \
  X(-7, UTF8_TRUNCATED_3, "UTF-8 error: the string ends 3 bytes before the character is complete") \
  X(-8, UTF8_TRUNCATED_4, "UTF-8 error: the string ends 4 bytes before the character is complete") \
  X(-9, UTF8_TRUNCATED_5, "UTF-8 error: the string ends 5 bytes before the character is complete") \
  X(-10, UTF8_BYTE2_NOT_CONTINUATION, "UTF-8 error: byte 2 of the character is not a continuation byte") \
  X(-11, UTF8_BYTE3_NOT_CONTINUATION, "UTF-8 error: byte 3 of the character is not a continuation byte") \
  X(-12, UTF8_BYTE4_NOT_CONTINUATION, "UTF-8 error: byte 4 of the character is not a continuation byte") \
  X(-13, UTF8_BYTE5_NOT_CONTINUATION, "UTF-8 error: byte 5 of the character is not a continuation byte") \
  X(-14, UTF8_BYTE6_NOT_CONTINUATION, "UTF-8 error: byte 6 of the character is not a continuation byte") \
  X(-15, UTF8_OVERLONG_2, "UTF-8 error: overlong 2-byte form (the value fits in fewer bytes)") \
  X(-16, UTF8_OVERLONG_3, "UTF-8 error: overlong 3-byte form (the value fits in fewer bytes)") \
  X(-17, UTF8_OVERLONG_4, "UTF-8 error: overlong 4-byte form (the value fits in fewer bytes)") \
  X(-18, UTF8_OVERLONG_5, "UTF-8 error: overlong 5-byte form (the value fits in fewer bytes)") \
  X(-19, UTF8_OVERLONG_6, "UTF-8 error: overlong 6-byte form (the value fits in fewer bytes)") \
  X(-20, UTF8_SURROGATE, "UTF-8 error: the values 0xd800 to 0xdfff are surrogates, not characters") \
  X(-21, UTF8_TOO_BIG, "UTF-8 error: the value is above 0x10ffff, the largest code point")  \
  X(-22, UTF8_FIVE_BYTES, "UTF-8 error: a 5-byte sequence was found; UTF-8 as RFC 3629 defines it has at most 4 bytes per character, so 5- and 6-byte forms are rejected") \
  X(-23, UTF8_SIX_BYTES, "UTF-8 error: a 6-byte sequence was found; UTF-8 as RFC 3629 defines it has at most 4 bytes per character, so 5- and 6-byte forms are rejected") \
  X(-24, UTF16_MISSING_LOW, "UTF-16 error: the string ends after a high surrogate")     \
  X(-25, UTF16_BAD_LOW, "UTF-16 error: a high surrogate is not followed by a low surrogate") \
  X(-26, UTF16_ISOLATED_LOW, "UTF-16 error: a low surrogate does not follow a high surrogate") \
  X(-27, UTF32_SURROGATE, "UTF-32 error: the values 0xd800 to 0xdfff are surrogates, not characters") \
  X(-28, UTF32_TOO_BIG, "UTF-32 error: the value is above 0x10ffff, the largest code point") \
  X(-29, BADDATA, "a value passed to the library is out of range")                      \
  X(-30, NULL_ARGUMENT, "a required argument is null")                                           \
  X(-31, BADMAGIC, "this is not a compiled pattern of this library")                    \
  X(-32, BADMODE, "the pattern was compiled for another code-unit width")               \
  X(-33, BADOFFSET, "the start offset lies beyond the end of the subject")              \
  X(-34, BADOPTION, "an option bit or item number is not valid here")                   \
  X(-35, INTERNAL, "internal error in the library")                                     \
  X(-36, BADUTFOFFSET, "the start offset falls inside a UTF character")                 \
  X(-37, CALLOUT, "a callout asked for the match to be abandoned")                      \
  X(-38, UNAVAILABLE, "not available: missing from this build, or not recorded by the last match") \
  X(-39, NOSUBSTRING, "the capture group does not exist")                               \
  X(-40, BADOFFSETLIMIT, "an offset limit was set, but the pattern was not compiled to use one") \
  X(-41, RECURSELOOP, "a recursive call could loop for ever")                           \
  X(-42, DFA_BADRESTART, "a DFA restart needs the workspace of a previous partial match") \
  X(-43, DFA_UITEM, "the DFA matcher does not support an item in this pattern")         \
  X(-44, DFA_UCOND, "the DFA matcher does not support this kind of condition")          \
  X(-45, DFA_WSSIZE, "the workspace given to the DFA matcher is too small")             \
  X(-46, DFA_RECURSE, "recursion in the DFA matcher is nested too deeply")              \
  X(-47, MATCHLIMIT, "the match limit was reached")                                     \
  X(-48, NOMEMORY, "memory could not be obtained, or a buffer is too small")            \
  X(-49, JIT_BADOPTION, "the pattern was not JIT-compiled for this match mode")         \
  X(-50, NOUNIQUESUBSTRING, "several groups have this name")                            \
  X(-51, JIT_STACKLIMIT, "the JIT stack limit was reached")                             \
  X(-52, MIXEDTABLES, "the patterns to serialise do not share one set of character tables") \
  X(-53, DEPTHLIMIT, "the depth limit was reached")                                     \
  X(-54, BADSERIALIZEDDATA, "the serialised data is corrupt or was written for another build") \
  X(-55, UNSET, "the requested value is not set")                                       \
  X(-56, BADREPESCAPE, "an escape in the replacement string is not valid")              \
  X(-57, REPMISSINGBRACE, "a closing brace is missing in the replacement string")       \
  X(-58, BADSUBSTITUTION, "the ${...} substitution in the replacement string is malformed") \
  X(-59, BADSUBSPATTERN, "the match did not end where a substitution can continue from") \
  X(-60, TOOMANYREPLACE, "too many replacements (more than the largest int)")           \
  X(-61, CONVERT_SYNTAX, "syntax error in the pattern to convert")                      \
  X(-62, INVALIDOFFSET, "the offset is not valid for this subject")                     \
  X(-63, HEAPLIMIT, "the heap limit was reached")                                       \
  X(-64, DFA_UINVALID_UTF, "the DFA matcher does not support matching invalid UTF")     \
  X(-65, INTERNAL_DUPMATCH, "internal error: a match was found twice at one place")

#define VORLO_DEFINE_ERROR_CONSTANT(number, name, text) VORLO_ERROR_##name = (number),
/* Both lists end up in one enum, so a name may occur only once across the two or the header does
   not compile. A repeated number, by contrast, is accepted silently, as C allows equal
   enumerators. VORLO_ERROR_MATCH_LAST makes use of that: it equals VORLO_ERROR_INTERNAL_DUPMATCH
   and has to be changed by hand when an entry is added after -65. Having no comma itself, it also
   closes the enum after the comma each list entry leaves behind. */
enum vorlo_error_number {
  VORLO_ERROR_NONE = 0,
  /* Every entry carries its number, so the gaps, such as 125 to 129 between escapes and classes,
     shift nothing, and an entry can be inserted without renumbering those after it. */
  VORLO_COMPILE_ERROR_LIST(VORLO_DEFINE_ERROR_CONSTANT)
  VORLO_MATCH_ERROR_LIST(VORLO_DEFINE_ERROR_CONSTANT)
  VORLO_ERROR_MATCH_LAST = -65
};
#undef VORLO_DEFINE_ERROR_CONSTANT

/* ---- The per-width families ---------------------------------------------
   VORLO_DECLARE_FAMILY(W, CU) declares the types and functions of the width
   W (8, 16 or 32) whose code unit is CU. */
#define VORLO_DECLARE_FAMILY(W, CU)                                                    \
  typedef CU vorlo_uchar_##W;                                                          \
  typedef const CU* vorlo_sptr_##W;                                                    \
  typedef struct vorlo_general_context_##W vorlo_general_context_##W;                  \
  typedef struct vorlo_compile_context_##W vorlo_compile_context_##W;                  \
  typedef struct vorlo_match_context_##W vorlo_match_context_##W;                      \
  typedef struct vorlo_convert_context_##W vorlo_convert_context_##W;                  \
  typedef struct vorlo_code_##W vorlo_code_##W;                                        \
  typedef struct vorlo_match_data_##W vorlo_match_data_##W;                            \
  typedef struct vorlo_jit_stack_##W vorlo_jit_stack_##W;                              \
  typedef struct vorlo_callout_block_##W vorlo_callout_block_##W;                      \
  typedef struct vorlo_callout_enumerate_block_##W vorlo_callout_enumerate_block_##W;  \
  typedef struct vorlo_substitute_callout_block_##W vorlo_substitute_callout_block_##W; \
  typedef void* (*vorlo_malloc_fn_##W)(size_t size, void* data);                       \
  typedef void (*vorlo_free_fn_##W)(void* block, void* data);                          \
  typedef int (*vorlo_recursion_guard_fn_##W)(uint32_t depth, void* data);             \
  typedef int (*vorlo_callout_fn_##W)(vorlo_callout_block_##W* block, void* data);     \
  typedef int (*vorlo_callout_enumerate_fn_##W)(vorlo_callout_enumerate_block_##W* block, \
                                                void* data);                           \
  typedef int (*vorlo_substitute_callout_fn_##W)(vorlo_substitute_callout_block_##W* block, \
                                                 void* data);                          \
  typedef vorlo_jit_stack_##W* (*vorlo_jit_callback_##W)(void* data);                  \
                                                                                       \
  /* configuration and error texts */                                                  \
  VORLO_EXPORT int vorlo_config_##W(uint32_t what, void* where);                       \
  VORLO_EXPORT int vorlo_get_error_message_##W(int error_number, CU* buffer, size_t buffer_units); \
                                                                                       \
  /* general context: the allocator every other object is made with */                 \
  VORLO_EXPORT vorlo_general_context_##W* vorlo_general_context_create_##W(            \
      vorlo_malloc_fn_##W malloc_fn, vorlo_free_fn_##W free_fn, void* data);           \
  VORLO_EXPORT vorlo_general_context_##W* vorlo_general_context_copy_##W(              \
      const vorlo_general_context_##W* context);                                       \
  VORLO_EXPORT void vorlo_general_context_free_##W(vorlo_general_context_##W* context); \
                                                                                       \
  /* compile context */                                                                \
  VORLO_EXPORT vorlo_compile_context_##W* vorlo_compile_context_create_##W(            \
      vorlo_general_context_##W* general);                                             \
  VORLO_EXPORT vorlo_compile_context_##W* vorlo_compile_context_copy_##W(              \
      const vorlo_compile_context_##W* context);                                       \
  VORLO_EXPORT void vorlo_compile_context_free_##W(vorlo_compile_context_##W* context); \
  VORLO_EXPORT int vorlo_set_bsr_##W(vorlo_compile_context_##W* context, uint32_t bsr); \
  VORLO_EXPORT int vorlo_set_character_tables_##W(vorlo_compile_context_##W* context,  \
                                     const uint8_t* tables);                           \
  VORLO_EXPORT int vorlo_set_compile_extra_options_##W(vorlo_compile_context_##W* context, \
                                          uint32_t extra_options);                     \
  VORLO_EXPORT int vorlo_set_max_pattern_length_##W(vorlo_compile_context_##W* context, size_t length); \
  VORLO_EXPORT int vorlo_set_newline_##W(vorlo_compile_context_##W* context, uint32_t newline); \
  VORLO_EXPORT int vorlo_set_parens_nest_limit_##W(vorlo_compile_context_##W* context, uint32_t limit); \
  VORLO_EXPORT int vorlo_set_compile_recursion_guard_##W(vorlo_compile_context_##W* context, \
                                            vorlo_recursion_guard_fn_##W guard, void* data); \
  VORLO_EXPORT uint32_t vorlo_get_bsr_##W(const vorlo_compile_context_##W* context);   \
  VORLO_EXPORT const uint8_t* vorlo_get_character_tables_##W(const vorlo_compile_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_compile_extra_options_##W(const vorlo_compile_context_##W* context); \
  VORLO_EXPORT size_t vorlo_get_max_pattern_length_##W(const vorlo_compile_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_newline_##W(const vorlo_compile_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_parens_nest_limit_##W(const vorlo_compile_context_##W* context); \
                                                                                       \
  /* match context */                                                                  \
  VORLO_EXPORT vorlo_match_context_##W* vorlo_match_context_create_##W(vorlo_general_context_##W* general); \
  VORLO_EXPORT vorlo_match_context_##W* vorlo_match_context_copy_##W(const vorlo_match_context_##W* context); \
  VORLO_EXPORT void vorlo_match_context_free_##W(vorlo_match_context_##W* context);    \
  VORLO_EXPORT int vorlo_set_callout_##W(vorlo_match_context_##W* context, vorlo_callout_fn_##W callout, \
                            void* data);                                               \
  VORLO_EXPORT int vorlo_set_substitute_callout_##W(vorlo_match_context_##W* context,  \
                                       vorlo_substitute_callout_fn_##W callout, void* data); \
  VORLO_EXPORT int vorlo_set_offset_limit_##W(vorlo_match_context_##W* context, size_t limit); \
  VORLO_EXPORT int vorlo_set_heap_limit_##W(vorlo_match_context_##W* context, uint32_t kibibytes); \
  VORLO_EXPORT int vorlo_set_match_limit_##W(vorlo_match_context_##W* context, uint32_t limit); \
  VORLO_EXPORT int vorlo_set_depth_limit_##W(vorlo_match_context_##W* context, uint32_t limit); \
  VORLO_EXPORT size_t vorlo_get_offset_limit_##W(const vorlo_match_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_heap_limit_##W(const vorlo_match_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_match_limit_##W(const vorlo_match_context_##W* context); \
  VORLO_EXPORT uint32_t vorlo_get_depth_limit_##W(const vorlo_match_context_##W* context); \
                                                                                       \
  /* convert context */                                                                \
  VORLO_EXPORT vorlo_convert_context_##W* vorlo_convert_context_create_##W(            \
      vorlo_general_context_##W* general);                                             \
  VORLO_EXPORT vorlo_convert_context_##W* vorlo_convert_context_copy_##W(              \
      const vorlo_convert_context_##W* context);                                       \
  VORLO_EXPORT void vorlo_convert_context_free_##W(vorlo_convert_context_##W* context); \
  VORLO_EXPORT int vorlo_set_glob_escape_##W(vorlo_convert_context_##W* context, uint32_t escape); \
  VORLO_EXPORT int vorlo_set_glob_separator_##W(vorlo_convert_context_##W* context, uint32_t separator); \
                                                                                       \
  /* compiling */                                                                      \
  VORLO_EXPORT vorlo_code_##W* vorlo_compile_##W(vorlo_sptr_##W pattern, size_t length, uint32_t options, \
                                    int* error_code, size_t* error_offset,             \
                                    vorlo_compile_context_##W* context);               \
  VORLO_EXPORT void vorlo_code_free_##W(vorlo_code_##W* code);                         \
  VORLO_EXPORT vorlo_code_##W* vorlo_code_copy_##W(const vorlo_code_##W* code);        \
  VORLO_EXPORT vorlo_code_##W* vorlo_code_copy_with_tables_##W(const vorlo_code_##W* code); \
  VORLO_EXPORT int vorlo_pattern_info_##W(const vorlo_code_##W* code, uint32_t what, void* where); \
  VORLO_EXPORT int vorlo_callout_enumerate_##W(const vorlo_code_##W* code,             \
                                  vorlo_callout_enumerate_fn_##W callback, void* data); \
                                                                                       \
  /* character tables for the current locale, from the general context's allocator */ \
  VORLO_EXPORT const uint8_t* vorlo_maketables_##W(vorlo_general_context_##W* general); \
  VORLO_EXPORT void vorlo_maketables_free_##W(vorlo_general_context_##W* general, const uint8_t* tables); \
                                                                                       \
  /* pattern conversion (glob, POSIX basic and extended syntax) */                     \
  VORLO_EXPORT int vorlo_pattern_convert_##W(vorlo_sptr_##W pattern, size_t length, uint32_t options, \
                                CU** buffer, size_t* buffer_length,                    \
                                vorlo_convert_context_##W* context);                   \
  VORLO_EXPORT void vorlo_converted_pattern_free_##W(CU* converted);                   \
                                                                                       \
  /* JIT */                                                                            \
  VORLO_EXPORT int vorlo_jit_compile_##W(vorlo_code_##W* code, uint32_t options);      \
  VORLO_EXPORT int vorlo_jit_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, \
                          size_t start_offset, uint32_t options,                       \
                          vorlo_match_data_##W* match_data, vorlo_match_context_##W* context); \
  VORLO_EXPORT void vorlo_jit_free_unused_memory_##W(vorlo_general_context_##W* general); \
  VORLO_EXPORT vorlo_jit_stack_##W* vorlo_jit_stack_create_##W(size_t start_size, size_t max_size, \
                                                  vorlo_general_context_##W* general); \
  VORLO_EXPORT void vorlo_jit_stack_assign_##W(vorlo_match_context_##W* context,       \
                                  vorlo_jit_callback_##W callback, void* data);        \
  VORLO_EXPORT void vorlo_jit_stack_free_##W(vorlo_jit_stack_##W* stack);              \
                                                                                       \
  /* match data */                                                                     \
  VORLO_EXPORT vorlo_match_data_##W* vorlo_match_data_create_##W(uint32_t pairs,       \
                                                    vorlo_general_context_##W* general); \
  VORLO_EXPORT vorlo_match_data_##W* vorlo_match_data_create_from_pattern_##W(         \
      const vorlo_code_##W* code, vorlo_general_context_##W* general);                 \
  VORLO_EXPORT void vorlo_match_data_free_##W(vorlo_match_data_##W* match_data);       \
  VORLO_EXPORT uint32_t vorlo_get_ovector_count_##W(const vorlo_match_data_##W* match_data); \
  VORLO_EXPORT size_t* vorlo_get_ovector_pointer_##W(vorlo_match_data_##W* match_data); \
  VORLO_EXPORT size_t vorlo_get_startchar_##W(const vorlo_match_data_##W* match_data); \
  VORLO_EXPORT vorlo_sptr_##W vorlo_get_mark_##W(const vorlo_match_data_##W* match_data); \
                                                                                       \
  /* matching */                                                                       \
  VORLO_EXPORT int vorlo_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, \
                      size_t start_offset, uint32_t options,                           \
                      vorlo_match_data_##W* match_data, vorlo_match_context_##W* context); \
  VORLO_EXPORT int vorlo_dfa_match_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, \
                          size_t start_offset, uint32_t options,                       \
                          vorlo_match_data_##W* match_data, vorlo_match_context_##W* context, \
                          int* workspace, size_t workspace_words);                     \
  VORLO_EXPORT int vorlo_substitute_##W(const vorlo_code_##W* code, vorlo_sptr_##W subject, size_t length, \
                           size_t start_offset, uint32_t options,                      \
                           vorlo_match_data_##W* match_data, vorlo_match_context_##W* context, \
                           vorlo_sptr_##W replacement, size_t replacement_length,      \
                           CU* output, size_t* output_length);                         \
                                                                                       \
  /* captured substrings */                                                            \
  VORLO_EXPORT int vorlo_substring_copy_bynumber_##W(vorlo_match_data_##W* match_data, uint32_t number, \
                                        CU* buffer, size_t* buffer_length);            \
  VORLO_EXPORT int vorlo_substring_copy_byname_##W(vorlo_match_data_##W* match_data, vorlo_sptr_##W name, \
                                      CU* buffer, size_t* buffer_length);              \
  VORLO_EXPORT int vorlo_substring_get_bynumber_##W(vorlo_match_data_##W* match_data, uint32_t number, \
                                       CU** substring, size_t* length);                \
  VORLO_EXPORT int vorlo_substring_get_byname_##W(vorlo_match_data_##W* match_data, vorlo_sptr_##W name, \
                                     CU** substring, size_t* length);                  \
  VORLO_EXPORT int vorlo_substring_length_bynumber_##W(vorlo_match_data_##W* match_data, uint32_t number, \
                                          size_t* length);                             \
  VORLO_EXPORT int vorlo_substring_length_byname_##W(vorlo_match_data_##W* match_data, \
                                        vorlo_sptr_##W name, size_t* length);          \
  VORLO_EXPORT void vorlo_substring_free_##W(CU* substring);                           \
  VORLO_EXPORT int vorlo_substring_list_get_##W(vorlo_match_data_##W* match_data, CU*** list, \
                                   size_t** lengths);                                  \
  VORLO_EXPORT void vorlo_substring_list_free_##W(CU** list);                          \
  VORLO_EXPORT int vorlo_substring_number_from_name_##W(const vorlo_code_##W* code, vorlo_sptr_##W name); \
  VORLO_EXPORT int vorlo_substring_nametable_scan_##W(const vorlo_code_##W* code, vorlo_sptr_##W name, \
                                         vorlo_sptr_##W* first, vorlo_sptr_##W* last); \
                                                                                       \
  /* serialisation of compiled patterns; the bytes carry their own length,     */     \
  /* but the readers are also told how many bytes they may look at             */     \
  VORLO_EXPORT int32_t vorlo_serialize_encode_##W(const vorlo_code_##W** codes, int32_t count, \
                                     uint8_t** bytes, size_t* byte_count,              \
                                     vorlo_general_context_##W* general);              \
  VORLO_EXPORT int32_t vorlo_serialize_decode_##W(vorlo_code_##W** codes, int32_t count, \
                                     const uint8_t* bytes, size_t byte_count,          \
                                     vorlo_general_context_##W* general);              \
  VORLO_EXPORT int32_t vorlo_serialize_get_number_of_codes_##W(const uint8_t* bytes, size_t byte_count); \
  VORLO_EXPORT void vorlo_serialize_free_##W(uint8_t* bytes);

/* Each expansion yields a full set of types and functions, here vorlo_code_8, vorlo_compile_8 and
   so on. W is used with ##, which does not expand its argument, so the width must be written as a
   literal number. The struct tags differ per width, which lets a compiler diagnose a
   vorlo_code_16* passed to vorlo_match_8. The structs are only declared here, so programs hold
   pointers to them and obtain objects from the library. The expansions stand inside extern "C",
   where functions cannot be overloaded, hence the suffix in each name. */
VORLO_DECLARE_FAMILY(8, uint8_t)
VORLO_DECLARE_FAMILY(16, uint16_t)
VORLO_DECLARE_FAMILY(32, uint32_t)

#ifdef __cplusplus
}
#endif

#endif
