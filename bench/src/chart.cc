/*
 * Builds the whole SVG as one string, appended in drawing order, so later shapes lie over earlier
 * ones. A first pass over the ratios fixes the axis range, which the mapping from ratio to x
 * position then relies on for both grid and bars. Both passes ask peer_ratio about a cell and
 * leave the cell out when it returns false. Engine 0 is the reference, so legend and bars start at
 * index 1 and take their colour from the index minus one.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace bench {

namespace {

// Handles each input character once, so the ampersands it writes itself are not escaped again.
// Single quotes stay as they are, which suits the double-quoted attributes used below.
std::string xml_escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

std::string ratio_text(double r) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", r);
  return text;
}

// 10^d as "0.01x", "1x", "100x".
std::string decade_label(int d) {
  // For d = -2 the loop adds one zero to "0." and the ending gives "0.01x"; for d = 2 it adds two
  // zeros to "1".
  std::string text = d >= 0 ? "1" : "0.";
  for (int i = 0; i < (d >= 0 ? d : -d - 1); ++i) text += '0';
  text += d >= 0 ? "x" : "1x";
  return text;
}

// Colours told apart in print and by most colour-blind readers.
const char* const palette[] = {"#0072b2", "#e69f00", "#009e73", "#cc79a7",
                               "#56b4e9", "#d55e00", "#f0e442", "#000000"};

}  // namespace

std::string ratio_chart_svg(const std::vector<std::string>& engines,
                            const std::vector<row_result>& rows, const std::string& caption) {
  // The test keeps the unsigned subtraction from wrapping when the engine list is empty.
  const size_t peers = engines.size() > 1 ? engines.size() - 1 : 0;
  // The axis spans whole decades around every ratio, and always 0.1x..10x.
  int lo = -1, hi = 1;
  for (const row_result& row : rows)
    for (size_t e = 1; e < row.cells.size(); ++e) {
      double r = 0;
      if (!peer_ratio(row, e, r)) continue;
      // Rounds outwards to whole decades: a ratio of 0.05 (log10 about -1.3) lowers lo to -2, and
      // 20 (about 1.3) raises hi to 2.
      lo = std::min(lo, static_cast<int>(std::floor(std::log10(r))));
      hi = std::max(hi, static_cast<int>(std::ceil(std::log10(r))));
    }
  // Extreme ratios must not squeeze the other bars, so the axis stops at six decades each way;
  // x_of pins anything beyond to the edge.
  lo = std::max(lo, -6);
  hi = std::min(hi, 6);

  const double label_width = 190, plot_left = label_width + 10, plot_width = 640;
  const double top = 78, bar = 9, gap = 8;
  // Six peers give 6 * 9 + 8 = 62 units per row; with no peers a row still keeps room for its
  // label.
  const double row_height = static_cast<double>(std::max<size_t>(peers, 1)) * bar + gap;
  const double height = top + static_cast<double>(rows.size()) * row_height + 40;
  const double width = plot_left + plot_width + 30;
  auto x_of = [&](double ratio) {
    // On the default axis of -1 to 1, ratio 1 lands at 200 + 1 / 2 * 640 = 520 and ratio 10 at
    // 840. Since lo <= -1 and hi >= 1, the divisor is at least 2.
    double v = std::clamp(std::log10(ratio), static_cast<double>(lo), static_cast<double>(hi));
    return plot_left + (v - lo) / (hi - lo) * plot_width;
  };

  std::string svg;
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<text x=\"10\" y=\"18\" font-size=\"14\" font-weight=\"bold\">Peer time / vorlo time "
         "(log scale; right of 1x: vorlo is faster)</text>\n";
  svg += "<text x=\"10\" y=\"34\">" + xml_escape(caption) + "</text>\n";
  // Legend.
  double lx = 10;
  for (size_t e = 1; e < engines.size(); ++e) {
    // The bars must use this same index, or the legend would no longer match them; a ninth peer
    // starts the palette again.
    const char* colour = palette[(e - 1) % std::size(palette)];
    svg += "<rect x=\"" + number(lx) + "\" y=\"44\" width=\"10\" height=\"10\" fill=\"" + colour +
           "\"/>";
    svg += "<text x=\"" + number(lx + 14) + "\" y=\"53\">" + xml_escape(engines[e]) + "</text>\n";
    lx += 24 + 7 * static_cast<double>(engines[e].size());
  }
  // Decade grid and labels.
  const double plot_bottom = top + static_cast<double>(rows.size()) * row_height;
  for (int d = lo; d <= hi; ++d) {
    double x = x_of(std::pow(10.0, d));
    svg += "<line x1=\"" + number(x) + "\" y1=\"" + number(top - 6) + "\" x2=\"" + number(x) +
           "\" y2=\"" + number(plot_bottom) + "\" stroke=\"" + (d == 0 ? "#333333" : "#cccccc") +
           "\" stroke-width=\"" + (d == 0 ? "1.5" : "1") + "\"/>\n";
    svg += "<text x=\"" + number(x) + "\" y=\"" + number(plot_bottom + 16) +
           "\" text-anchor=\"middle\">" + decade_label(d) + "</text>\n";
  }
  // One band per benchmark, one bar per peer.
  const double one = x_of(1);
  for (size_t i = 0; i < rows.size(); ++i) {
    const row_result& row = rows[i];
    double y = top + static_cast<double>(i) * row_height;
    svg += "<text x=\"" + number(label_width) + "\" y=\"" + number(y + row_height / 2 + 2) +
           "\" text-anchor=\"end\">" + xml_escape(row.c != nullptr ? row.c->name : "?") +
           "</text>\n";
    for (size_t e = 1; e < row.cells.size() && e < engines.size(); ++e) {
      double r = 0;
      if (!peer_ratio(row, e, r)) continue;
      double x = x_of(r);
      double by = y + static_cast<double>(e - 1) * bar;
      // A rect cannot have a negative width, so a ratio below 1 starts at its own x and runs up to
      // the 1x line. The minimum width of 1 keeps a ratio of exactly 1 visible, and the tooltip
      // gives the ratio before any clamping.
      svg += "<rect x=\"" + number(std::min(x, one)) + "\" y=\"" + number(by) + "\" width=\"" +
             number(std::max(std::fabs(x - one), 1.0)) + "\" height=\"" + number(bar - 1) +
             "\" fill=\"" + palette[(e - 1) % std::size(palette)] + "\"><title>" +
             xml_escape(engines[e]) + ": " + ratio_text(r) + "x</title></rect>\n";
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace bench
