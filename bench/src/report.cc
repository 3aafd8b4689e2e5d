/*
 * Turns measured outcomes into an aligned table with a rule under its header, then notes, a
 * summary line for each peer and, when given, figures for plain scans. Counts are checked against
 * one reference per row before a time may enter a ratio, so a disagreeing cell still shows its
 * time but is left out of comparisons. Cell 0 is the baseline throughout, and cells pair with
 * engine names by index, so each row needs one cell per engine in the same order. The whole table
 * is built in memory first, because column widths are known only after the last row is formatted.
 */
#include "report.h"

#include <algorithm>
#include <cmath>

namespace bench {

namespace {

// The unit follows the size of the value: 0.0025 prints as "2.50 ms" and 0.00025 as "250.0 us".
std::string format_time(double s) {
  char text[32];
  if (s >= 1)
    std::snprintf(text, sizeof text, "%.2f s", s);
  else if (s >= 1e-3)
    std::snprintf(text, sizeof text, "%.2f ms", s * 1e3);
  else
    std::snprintf(text, sizeof text, "%.1f us", s * 1e6);
  return text;
}

// Decimals shrink as the ratio grows, keeping about three digits: 123.4 gives "123x", 12.34 gives
// "12.3x", 1.234 gives "1.23x", and 0.001234 falls through to "1.2e-03x".
std::string format_ratio(double r) {
  char text[32];
  std::snprintf(text, sizeof text,
                r >= 100    ? "%.0fx"
                : r >= 10   ? "%.1fx"
                : r >= 0.01 ? "%.2fx"
                            : "%.1ex",
                r);
  return text;
}

// The count every engine must give: the suite's, or on a cut haystack the
// first engine's that ran (vorlo's when it ran); -1 when there is none.
int64_t reference_count(const row_result& row) {
  // With checking on, a case without a count yields -1 at once; the engines' own counts are not
  // consulted.
  if (row.check_count) return row.c->has_count ? static_cast<int64_t>(row.c->count) : -1;
  for (const outcome& o : row.cells)
    if (o.status == outcome_status::ok) return o.count;
  return -1;
}

bool count_agrees(const row_result& row, const outcome& o) {
  // A negative reference means nothing to compare with, so every count passes and its time can
  // still be used in ratios.
  int64_t want = reference_count(row);
  return want < 0 || o.count == want;
}

// The positive median matters because the baseline's median is a divisor.
bool usable(const row_result& row, const outcome& o) {
  return o.status == outcome_status::ok && count_agrees(row, o) && o.median() > 0;
}

// The short word shown in a cell that has no time.
std::string status_word(const outcome& o) {
  switch (o.status) {
    case outcome_status::ok:
      return "";
    case outcome_status::not_applicable:
      return "n/a";
    case outcome_status::skipped:
      return "skip";
    case outcome_status::timeout:
      return "timeout";
    case outcome_status::crash:
      return "crash";
    case outcome_status::error:
      // The label depends on the wording of the error text, so a message that drops "not
      // available" shows as a plain "error".
      return o.text.find("not available") != std::string::npos ? "unavailable" : "error";
  }
  return "";
}

// Takes a copy so that sorting leaves the caller's order alone. The input must not be empty, as n
// / 2 - 1 would wrap; {4, 1, 2} gives 2 and {1, 2, 4, 8} gives 3.
double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

bool peer_ratio(const row_result& row, size_t engine, double& ratio) {
  // The baseline is not its own peer. On every false return `ratio` is left untouched.
  if (engine == 0 || engine >= row.cells.size()) return false;
  if (!usable(row, row.cells[0]) || !usable(row, row.cells[engine])) return false;
  ratio = row.cells[engine].median() / row.cells[0].median();
  return true;
}

int print_report(std::FILE* out, const std::vector<std::string>& engines,
                 const std::vector<row_result>& rows, const std::vector<literal_baseline>& literals,
                 int runs) {
  // Cells: "time count ratio"; a count that disagrees with the suite ends in "!!".
  std::vector<std::vector<std::string>> table;
  std::vector<std::string> header = {"benchmark", "model", "expected"};
  for (const std::string& e : engines) header.push_back(e);
  table.push_back(header);
  int mismatches = 0;
  std::vector<std::string> notes;
  // "engine: reason" -> the benchmarks it applies to, so that one reason
  // shared by many rows prints once.
  std::vector<std::pair<std::string, std::string>> reasons;
  // A linear search keeps reasons in the order they first appear.
  auto add_reason = [&](const std::string& key, const std::string& name) {
    for (auto& r : reasons)
      if (r.first == key) {
        r.second += ", " + name;
        return;
      }
    reasons.emplace_back(key, name);
  };
  for (const row_result& row : rows) {
    // A "~" marks a reference borrowed from an engine's run, and "-" means there is none.
    std::vector<std::string> line = {
        row.c->name, row.c->model_name,
        reference_count(row) < 0
            ? "-"
            : (row.check_count ? "" : "~") + std::to_string(reference_count(row))};
    const outcome& base = row.cells.front();
    bool base_usable = usable(row, base);
    for (size_t i = 0; i < row.cells.size(); ++i) {
      const outcome& o = row.cells[i];
      if (o.status != outcome_status::ok) {
        line.push_back(status_word(o));
        if (!o.text.empty() && o.status != outcome_status::skipped)
          add_reason(engines[i] + ": " + o.text, row.c->name);
        continue;
      }
      std::string cell = format_time(o.median()) + " " + std::to_string(o.count);
      if (!count_agrees(row, o)) {
        cell += "!!";
        ++mismatches;
        notes.push_back("COUNT MISMATCH " + row.c->name + " / " + engines[i] + ": got " +
                        std::to_string(o.count) + ", expected " +
                        std::to_string(reference_count(row)));
      }
      if (o.cut_short || static_cast<int>(o.seconds.size()) < runs)
        notes.push_back(row.c->name + " / " + engines[i] + ": stopped at the cap after " +
                        std::to_string(o.seconds.size()) + " run(s)");
      // The baseline's own cell passes this test too and shows "1.00x".
      if (base_usable && usable(row, o)) cell += " " + format_ratio(o.median() / base.median());
      line.push_back(cell);
    }
    table.push_back(line);
  }

  // Columns are sized from the header, so no row may have more cells than it.
  std::vector<size_t> width(header.size(), 0);
  for (const auto& line : table)
    for (size_t i = 0; i < line.size(); ++i) width[i] = std::max(width[i], line[i].size());
  for (size_t r = 0; r < table.size(); ++r) {
    std::string text = "|";
    for (size_t i = 0; i < table[r].size(); ++i) {
      const std::string& cell = table[r][i];
      size_t pad = width[i] - cell.size();
      text += ' ';
      // The two name columns are padded on the right, the others on the left so that figures line
      // up.
      if (i >= 2) text.append(pad, ' ');
      text += cell;
      if (i < 2) text.append(pad, ' ');
      text += " |";
    }
    std::fprintf(out, "%s\n", text.c_str());
    if (r == 0) {
      std::string rule = "|";
      // Each segment is the column width plus two, matching the spaces around a cell; the colon's
      // side gives the alignment.
      for (size_t i = 0; i < width.size(); ++i)
        rule += (i < 2 ? ":" : "-") + std::string(width[i], '-') + (i < 2 ? "-|" : ":|");
      std::fprintf(out, "%s\n", rule.c_str());
    }
  }

  std::fprintf(
      out, "\nCells: median time, match count, time relative to vorlo (>1: vorlo is faster).\n");
  for (const std::string& n : notes) std::fprintf(out, "note: %s\n", n.c_str());
  for (const auto& r : reasons)
    std::fprintf(out, "note: %s [%s]\n", r.first.c_str(), r.second.c_str());

  std::fprintf(out, "\nMedian of the per-benchmark ratios (peer time / vorlo time):\n");
  for (size_t e = 1; e < engines.size(); ++e) {
    // Each peer has its own set of usable benchmarks, so the medians of two peers may cover
    // different rows.
    std::vector<double> ratios;
    for (const row_result& row : rows)
      if (usable(row, row.cells[0]) && usable(row, row.cells[e]))
        ratios.push_back(row.cells[e].median() / row.cells[0].median());
    if (ratios.empty())
      std::fprintf(out, "  %-8s no benchmark where both ran with the right count\n",
                   engines[e].c_str());
    else
      std::fprintf(out, "  %-8s %s over %zu benchmark(s)\n", engines[e].c_str(),
                   format_ratio(median_of(ratios)).c_str(), ratios.size());
  }

  if (!literals.empty()) {
    std::fprintf(out, "\nLiteral throughput against plain scans of the haystack:\n");
    for (const literal_baseline& l : literals) {
      double mb = static_cast<double>(l.bytes) / 1e6;
      std::fprintf(out, "  %s: memchr+memcmp %.0f MB/s, memmem %.0f MB/s", l.name.c_str(),
                   mb / l.memchr_seconds, mb / l.memmem_seconds);
      // Bytes cancel out, so throughput relative to memchr is the inverse ratio of times: 0.01 s
      // against 0.02 s gives 0.50.
      if (l.vorlo_seconds > 0)
        std::fprintf(out, ", vorlo %.0f MB/s (%.2f of the memchr scan's throughput)\n",
                     mb / l.vorlo_seconds, l.memchr_seconds / l.vorlo_seconds);
      else
        std::fprintf(out, ", vorlo no time\n");
      // A literal adds one mismatch even when both scans disagree.
      if (l.expected >= 0 && (l.memchr_count != l.expected || l.memmem_count != l.expected)) {
        std::fprintf(out, "  COUNT MISMATCH %s scans: memchr %lld, memmem %lld, expected %lld\n",
                     l.name.c_str(), static_cast<long long>(l.memchr_count),
                     static_cast<long long>(l.memmem_count), static_cast<long long>(l.expected));
        ++mismatches;
      }
    }
  }
  if (mismatches > 0)
    std::fprintf(out, "\n*** %d COUNT MISMATCH(ES): see the notes above ***\n", mismatches);
  return mismatches;
}

}  // namespace bench
