// The all-time and daily reports: 22 lines of 80 columns each.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"
#include "stats/counter_set.h"

namespace talvor {

// The board's name, the title of both reports, and their files.
struct ReportSettings {
  std::string bbsName;
  std::string allTimeReportPath;
  std::string dailyReportPath;
};

// Writes the all-time report from `allTime`, then the daily report from
// `today`, each rewritten whole. A title of 82 characters or more stops the
// run with "Illegal function call" before the all-time report is opened; a
// failure in the daily report leaves the all-time report complete.
void WriteReports(Platform& platform, const ReportSettings& config,
                  const CounterSet& allTime, const CounterSet& today);

// Writes one report file, lines 1 to 22.
void WriteReport(Platform& platform, std::string_view path,
                 std::string_view dateCaption, std::string_view title,
                 const CounterSet& counters);

// Writes `text` after RoundHalfEven((80 - length) / 2) blanks, then a line
// end. "Illegal function call" when the text is 82 bytes or longer.
void CentreLine(OutputFile& file, std::string_view text);

}  // namespace talvor
