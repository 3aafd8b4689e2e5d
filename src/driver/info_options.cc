// Forwarding of the informational options to the subsystems that own them.
#include "driver/info_options.h"

#include "driver/config_report.h"
#include "modifiers/listing.h"
#include "report/properties.h"

int list_modifiers_option() {
  // The exit status is fixed at 0 here.
  list_modifiers(stdout);
  return 0;
}

int list_properties_option(bool scripts) {
  return list_properties(scripts);
}

// A nonzero status need not mean an error: asked for backslash-C, the report prints 1 and returns
// 1 as the exit status.
int config_report_option(const char* item) {
  return config_report(item);
}

void version_option() {
  print_version_line(stdout);
}

int error_listing_option(const char* list) {
  return list_error_numbers(list);
}

void print_banner(FILE* f) {
  print_version_line(f);
}
