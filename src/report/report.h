// The all-time and daily reports: 22 lines of 80 columns each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "stats/counter_set.h"

namespace talvor {

// The board's name, the title of both reports, their files, and the day
// the run holds when the clock is behind the saved one (see LoadedState).
struct ReportSettings {
  std::string bbsName;
  std::string allTimeReportPath;
  std::string dailyReportPath;
  std::optional<Date> heldDate;
};

// Both reports, written beside the files they replace and on their way to
// the disk; the old reports stay in place until these are renamed.
struct NewReports {
  std::unique_ptr<Replacement> allTime;
  std::unique_ptr<Replacement> daily;
};

// Writes the all-time report from `allTime`, then the daily report from
// `today`, each whole. A title of 82 characters or more stops the run with
// "Illegal function call" before the all-time report is opened.
NewReports WriteReports(Platform& platform, const ReportSettings& config,
                        const CounterSet& allTime, const CounterSet& today);

// The daily report alone, from `today`, as WriteReports writes it: the
// report of a new day, before any record counts into it. Fails as
// WriteReports does.
std::unique_ptr<Replacement> WriteDailyReport(Platform& platform,
                                              const ReportSettings& config,
                                              const CounterSet& today);
// The bytes that WriteDailyReport writes, on no file. "Illegal function
// call" as there.
std::string DailyReportText(Platform& platform, const ReportSettings& config,
                            const CounterSet& today);

}  // namespace talvor
