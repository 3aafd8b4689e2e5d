// The benchmark table as a chart: for every row, one bar per peer engine
// showing peer time / vorlo time on a log scale, centred on 1x (bars to the
// right: vorlo is faster). Cells without a usable ratio get no bar.
#ifndef VORLO_BENCH_CHART_H
#define VORLO_BENCH_CHART_H

#include <string>
#include <vector>

#include "report.h"

namespace bench {

// A complete SVG document. `engines` are the table's columns, vorlo first;
// `caption` is printed under the title (date, commit, machine).
std::string ratio_chart_svg(const std::vector<std::string>& engines,
                            const std::vector<row_result>& rows, const std::string& caption);

}  // namespace bench

#endif
