// The command-line questions answered by other subsystems (the modifier
// listing, the property listings, the configuration report, the version and
// the error-number listing), and the version banner of a run. The listings
// write to standard output and return the exit status of the run. Covered
// by tests/shell/cmdline_files.sh and the owners' own tests.
#pragma once

#include <cstdio>

int list_modifiers_option();                 // -LM
int list_properties_option(bool scripts);    // -LP, -LS
int config_report_option(const char* item);  // -C [item]; null item = full report
void version_option();                       // -version
int error_listing_option(const char* list);  // -error
void print_banner(FILE* f);                  // the version line at the start of a run
