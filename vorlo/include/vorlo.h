/* vorlo: a Perl-compatible regular-expression library in three code-unit
   widths (8, 16 and 32 bits). This header is the library's public C API. */
#ifndef VORLO_H
#define VORLO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORLO_MAJOR 0
#define VORLO_MINOR 1

#ifdef __cplusplus
}
#endif

#endif
