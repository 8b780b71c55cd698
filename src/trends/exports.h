// The figures of talvor-trends for other programs: a textfile for a metrics
// collector, CSV and JSON.
#pragma once

#include <string>

#include "trends/trends_model.h"

namespace talvor {

// The textfile collector format: a counter talvor_<name>_total for each
// figure (longest call a gauge), exact; gauges for today; the time of the
// last commit; the runs that missed records; each with a board label.
std::string PrometheusText(const TrendsModel& model);
// One row per date on which the state was committed, oldest first, today
// included: date, the 28 counters by name, calls00 to calls23 (RFC 4180,
// CR LF, a header row).
std::string CsvText(const TrendsModel& model);
// The same days, the exact all-time totals, the baseline, the first and
// last dates.
std::string JsonText(const TrendsModel& model);

}  // namespace talvor
