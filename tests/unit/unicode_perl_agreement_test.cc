// Every property of the name table, as a set of code points, against what
// Perl's own Unicode database says about the same property. Perl is the
// reference for pattern semantics; this checks how the generator read the
// data. Skipped where perl cannot be run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "report/property_names.h"
#include "unicode/ucd.h"

namespace {

using namespace vorlo::ucd;

// Perl's name for the property of each table entry; entries with no Perl
// counterpart (xuc, the deprecated Grapheme_Link) are left out. The list is
// passed in the environment so the script needs no quoting.
const char perl_script[] =
    "use Unicode::UCD qw(prop_invlist);"
    "for my $q (split / /, $ENV{VORLO_PROPERTIES}) {"
    "  my @l = prop_invlist($q =~ s/^(gc|sc|scx|bc)_/$1=/r);"
    "  print $q, q{:}, join(q{}, map { sprintf q{ %X}, $_ } @l), qq{\\n}; }";

std::string perl_query(const property_name_entry& e) {
  std::string name = property_name_text(e);
  switch (e.type) {
    case pt_any:
      return "All";  // every code point, beyond Unicode too
    case pt_cased_letter:
      return "gc_LC";
    case pt_gc_group:
    case pt_gc:
      return "gc_" + name;
    case pt_script:
      return "sc_" + name;
    case pt_script_ext:
      return "scx_" + name;
    case pt_alnum:
      return "XPosixAlnum";
    case pt_space:
    case pt_posix_space:
      return "XPosixSpace";
    case pt_word:
      return "Word";
    case pt_bidi:
      return "bc_" + name.substr(4);
    case pt_binary:
      return e.value == bp_graphemelink ? "" : name;
    default:
      return "";
  }
}

TEST(UnicodePerlAgreement, EveryNamedPropertyHasPerlsCodePoints) {
  std::map<std::string, property_ref> wanted;  // Perl query -> property
  for (int i = 0; i < property_name_table_size; i++) {
    const property_name_entry& e = property_name_table[i];
    std::string q = perl_query(e);
    if (!q.empty()) wanted[q] = {e.type, e.value};
  }
  // scx=Common and scx=Inherited, which have no entry of their own.
  wanted["scx_Common"] = {pt_script_ext, sc_common};
  wanted["scx_Inherited"] = {pt_script_ext, sc_inherited};
  // The POSIX classes under UCP have types but no names.
  wanted["XPosixGraph"] = {pt_graph, 0};
  wanted["XPosixPrint"] = {pt_print, 0};
  wanted["XPosixPunct"] = {pt_punct, 0};
  std::string queries;
  for (auto& [q, p] : wanted) queries += (queries.empty() ? "" : " ") + q;
  setenv("VORLO_PROPERTIES", queries.c_str(), 1);
  std::string command = std::string("perl -e '") + perl_script + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) GTEST_SKIP() << "perl cannot be run";
  std::map<std::string, std::string> perl_lists;
  char buffer[1 << 16];
  std::string line;
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    if (line.back() != '\n') continue;
    line.pop_back();
    std::size_t colon = line.find(':');
    if (colon != std::string::npos) perl_lists[line.substr(0, colon)] = line.substr(colon + 1);
    line.clear();
  }
  int status = pclose(pipe);
  if (status != 0 || perl_lists.empty()) GTEST_SKIP() << "perl with Unicode::UCD not available";

  // Our inversion lists in Perl's form: the first code point of each run
  // that has the property and the first after it that has not. Perl gives
  // code points above 10FFFF default properties (unassigned, Bidi_Class L),
  // as the library does, so the lists run one step past 10FFFF. Properties
  // only change where the record changes, so each test is made once per run
  // of equal records.
  std::vector<std::pair<std::string, property_ref>> items(wanted.begin(), wanted.end());
  std::vector<std::string> ours(items.size());
  std::vector<char> state(items.size(), 0);
  const record* previous = nullptr;
  for (std::uint32_t c = 0; c <= max_code_point + 1; c++) {
    const record* r = &lookup(c);
    if (r == previous) continue;
    previous = r;
    for (std::size_t k = 0; k < items.size(); k++) {
      char has = has_property(c, items[k].second.type, items[k].second.value);
      if (has != state[k]) {
        char hex[16];
        std::snprintf(hex, sizeof hex, " %X", c);
        ours[k] += hex;
        state[k] = has;
      }
    }
  }
  int compared = 0;
  for (std::size_t k = 0; k < items.size(); k++) {
    const std::string& q = items[k].first;
    SCOPED_TRACE(q);
    ASSERT_TRUE(perl_lists.count(q)) << "no answer from perl";
    EXPECT_EQ(ours[k], perl_lists[q]);
    compared++;
  }
  EXPECT_GT(compared, 250);
}

}  // namespace
