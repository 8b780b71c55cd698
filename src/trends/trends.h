// The board's figures over time, as talvor-trends reads them from the
// history TALVOR.HST, the state TALVOR.DAT and the configuration: day by
// day, exact beyond 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/configuration.h"
#include "board/screen_text.h"
#include "platform/platform.h"
#include "stats/counter_set.h"
#include "textio/number_text.h"

namespace talvor {

// The figures of one date: the sums of what its runs added (for
// longestCall the day's longest call) and its calls by hour.
struct DayFigures {
  Date date{};
  ExactCounts counts;
  // The lines of the history on that date (runs and changes of day).
  int commits = 0;
  // Runs on that date whose walk missed the remembered record.
  int missedRuns = 0;
};

// The largest report that is shown: a report is one screen, kScreenLines
// lines of kScreenColumns columns.
inline constexpr std::size_t kLargestReport = std::size_t{64} * 1024;

// A report's file as talvor-trends found it.
struct ShownReport {
  enum State {
    kMissing,
    kShown,
    // Larger than kLargestReport, or of more lines than a report has: it
    // is not shown.
    kNoReport,
  };
  State state = kMissing;
  // Its bytes, for kShown (code page 437).
  std::string bytes;
};

struct Trends {
  // Line 1 of the configuration, as its bytes stand (code page 437).
  std::string boardName;
  // The day the outputs end with: the day TALVOR.DAT counts into, else the
  // history's last date, else the clock's.
  Date today{};
  // The day TALVOR.DAT counts into, when it holds one.
  std::optional<Date> stateDay;
  // TALVOR.DAT as read: 16-bit counters.
  CounterSet stateAllTime;
  CounterSet stateToday;
  // Every date on which the state was committed, oldest first, and the
  // state's day: the figures of that date. Dates without a commit are not
  // listed.
  std::vector<DayFigures> days;
  // There was no history yet: the figures come from TALVOR.DAT alone, and
  // the history starts with the next run.
  bool historyMissing = false;
  // Exact all-time totals (longestCall the longest), by position - 1: the
  // counters of the latest baseline plus what every run added since.
  std::array<std::int64_t, CounterSet::kCount> totals{};
  // That baseline and the date of its line.
  ExactCounts baseline;
  std::optional<Date> baselineDate;
  // The first and the last dates of the history, and the date and time of
  // its last line that counts.
  std::optional<Date> firstDate;
  std::optional<LocalTime> lastCommit;
  // Runs whose walk missed the remembered record (records may be missing).
  std::int64_t missedRuns = 0;
  // The history's lines that were damaged or copies of lines before them,
  // and skipped; and those that do not follow the line before them, which
  // count.
  std::int64_t skippedLines = 0;
  std::int64_t brokenLines = 0;
  // The first line dated before a line ahead of it (the clock set back),
  // and the latest date before it.
  struct ClockSetBack {
    Date date;
    Date after;
  };
  std::optional<ClockSetBack> clockSetBack;
  // The current reports, as the board shows them.
  ShownReport allTimeReport;
  ShownReport dailyReport;
};

// Where talvor-trends reads from.
struct TrendsSources {
  std::string configurationPath = std::string(kConfigurationFileName);
};

// Reads the configuration, TALVOR.DAT, TALVOR.HST and the two reports,
// under the board's lock taken to read, changing nothing. A damaged line of
// the history is skipped, with a line on standard error that names its
// number. The history's last line is not counted when the state on the
// disk does not confirm it (its commit never took place), as a run would
// take it out. Fails ("talvor-trends: ...") without a state, and for a
// history of another board: one in which no line names the state.
Trends ReadTrends(Platform& platform, const TrendsSources& sources);

}  // namespace talvor
