// The questions the command line can ask instead of running a script: the
// library's build configuration (-C), the version (-version, also the banner
// of every run) and the texts of library error numbers (-error). Everything
// is written to standard output except the unknown-item and bad-list
// messages, which go to standard error. Covered by
// tests/unit/driver_config_report.cc and the config_* script tests.
#pragma once

#include <cstdio>

// "VORLO version " and the library's version string, then a newline.
void print_version_line(FILE* f);

// -C: with a null item the full report (status 0); with an item name its
// value alone, returning the exit status the item calls for.
int config_report(const char* item);

// -error: the text of every number in a comma-separated list, in the
// width chosen on the command line. Returns 0, or 1 at the first bad item.
int list_error_numbers(const char* list);
