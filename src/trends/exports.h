// The figures of talvor-trends for other programs: a textfile for a metrics
// collector, CSV and JSON.
#pragma once

#include <span>
#include <string>

#include "trends/trends_model.h"

namespace talvor {

// A label that the operator adds to every metric (--label NAME=VALUE).
struct MetricLabel {
  std::string name;
  std::string value;
};

// The textfile collector format, every board's samples in one file: a
// counter talvor_<name>_total for each figure, exact, in base units (the
// minutes online as seconds; the longest call a gauge); gauges for today;
// the time of the last commit; the runs that missed records. Every sample
// has the labels board (the board's name), board_dir (its directory) and
// `labels`.
std::string PrometheusText(std::span<const BoardFigures> boards,
                           std::span<const MetricLabel> labels);
// One row per date on which the state was committed, oldest first, today
// included: date, the 28 counters by name, calls00 to calls23 (RFC 4180,
// CR LF, a header row).
std::string CsvText(const TrendsModel& model);
// The same days, the exact all-time totals, the baseline, the first and
// last dates.
std::string JsonText(const TrendsModel& model);

}  // namespace talvor
