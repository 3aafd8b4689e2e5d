/* vorlo POSIX-style wrapper (libvorlo-posix, link with -lvorlo-posix
   -lvorlo): regcomp/regexec-like calls over the 8-bit library. Only the
   8-bit width exists for this interface.

   vorlo_regcomp compiles with the native options the flags name; the
   pattern language is the native one. vorlo_regexec matches once: groups
   that did not take part get -1 in both offsets, and with
   VORLO_REG_STARTEND the subject is the part from match[0].rm_so to
   match[0].rm_eo (^ may match at its start unless VORLO_REG_NOTBOL is
   given), with offsets still counted from the subject pointer. A record
   keeps one match block, so one record is used by one thread at a time. */
#ifndef VORLO_POSIX_H
#define VORLO_POSIX_H

#include <stddef.h>

#include "vorlo.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags for vorlo_regcomp. */
#define VORLO_REG_ICASE     0x0001
#define VORLO_REG_NEWLINE   0x0002
#define VORLO_REG_DOTALL    0x0010
#define VORLO_REG_NOSUB     0x0020
#define VORLO_REG_UTF       0x0040
#define VORLO_REG_UNGREEDY  0x0200
#define VORLO_REG_UCP       0x0400
#define VORLO_REG_PEND      0x0800 /* the pattern ends at regex_end, not at a zero byte */
#define VORLO_REG_NOSPEC    0x1000 /* the pattern is a literal string */

/* Flags for vorlo_regexec. */
#define VORLO_REG_NOTBOL    0x0004
#define VORLO_REG_NOTEOL    0x0008
#define VORLO_REG_STARTEND  0x0080 /* match[0] gives the start and end of the subject */
#define VORLO_REG_NOTEMPTY  0x0100

/* Results of vorlo_regcomp and vorlo_regexec. */
#define VORLO_REG_NOMATCH   1
#define VORLO_REG_BADPAT    2
#define VORLO_REG_ECOLLATE  3
#define VORLO_REG_ECTYPE    4
#define VORLO_REG_EESCAPE   5
#define VORLO_REG_ESUBREG   6
#define VORLO_REG_EBRACK    7
#define VORLO_REG_EPAREN    8
#define VORLO_REG_EBRACE    9
#define VORLO_REG_BADBR     10
#define VORLO_REG_ERANGE    11
#define VORLO_REG_ESPACE    12
#define VORLO_REG_BADRPT    13
#define VORLO_REG_INVARG    14
#define VORLO_REG_ASSERT    15 /* internal error */
#define VORLO_REG_UNSUP     16 /* the library lacks something the call needs */

typedef int vorlo_regoff_t;

typedef struct {
  vorlo_regoff_t rm_so; /* -1: the group did not take part */
  vorlo_regoff_t rm_eo;
} vorlo_regmatch_t;

/* Field order is part of the interface. */
typedef struct {
  vorlo_code_8* regex_code;             /* null when the record holds no pattern */
  vorlo_match_data_8* regex_match_data;
  const char* regex_end;                /* read when VORLO_REG_PEND is given */
  size_t regex_group_count;
  size_t regex_error_offset;            /* of a failed compile, else all ones */
  int regex_flags;                      /* the flags given to vorlo_regcomp */
} vorlo_regex_t;

VORLO_EXPORT int vorlo_regcomp(vorlo_regex_t* regex, const char* pattern, int flags);
VORLO_EXPORT int vorlo_regexec(const vorlo_regex_t* regex, const char* subject, size_t count,
                  vorlo_regmatch_t* match, int flags);
/* Returns the size the whole text needs, terminator included; writes at most
   buffer_size bytes, always terminated when buffer_size > 0. After a failed
   vorlo_regcomp on the same record the text ends with the offset in the
   pattern where the error was found. */
VORLO_EXPORT size_t vorlo_regerror(int error_code, const vorlo_regex_t* regex, char* buffer,
                      size_t buffer_size);
VORLO_EXPORT void vorlo_regfree(vorlo_regex_t* regex);

#ifdef __cplusplus
}
#endif

#endif
