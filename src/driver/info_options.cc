// Forwarding of the informational options to the subsystems that own them.
#include "driver/info_options.h"

#include "modifiers/listing.h"
#include "report/properties.h"

int list_modifiers_option() {
  list_modifiers(stdout);
  return 0;
}

int list_properties_option(bool scripts) {
  return list_properties(scripts);
}

int config_report_option(const char*) {
  return 0;
}

void version_option() {}

int error_listing_option(const char*) {
  return 0;
}

void print_banner(FILE*) {}
