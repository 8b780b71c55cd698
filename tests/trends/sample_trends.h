// A small board's trends, worked out by hand, for the tests of the outputs:
// a month's and a year's end, days without a run, a day past 16 bits, and a
// board name with code page 437 bytes and the characters markup escapes.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "trends/trends.h"

namespace talvor {

// The widest figures of the trends.
inline constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

// The name: "Café <B&B> "Lantern" ░█" in code page 437.
inline const std::string kSampleBoardName =
    "Caf\x82 <B&B> \"Lantern\" \xB0\xDB";

// A day with `calls` calls, `minutes` minutes and longest call `longest`,
// the calls in `hour`, and one dropped carrier per call made over 2400 bps.
inline DayFigures SampleDay(Date date, std::int64_t calls, std::int64_t minutes,
                            std::int64_t longest, int hour) {
  DayFigures day;
  day.date = date;
  day.commits = 2;
  day.counts.Of(&CounterSet::calls) = calls;
  day.counts.Of(&CounterSet::minutesOnline) = minutes;
  day.counts.Of(&CounterSet::longestCall) = longest;
  day.counts.Of(&CounterSet::baud2400) = calls;
  day.counts.Of(&CounterSet::droppedCarriers) = calls;
  day.counts.Of(&CounterSet::graphicsCallers) = calls;
  day.counts.callsByHour[static_cast<std::size_t>(hour)] = calls;
  return day;
}

// Seven dates with runs from 2026-11-28 to 2027-01-02, today; 2026-12-20
// with 40,000 minutes, past what 16 bits hold. The history began on
// 2026-11-28 from a state that had counted 1,000 calls and 30,000 minutes.
inline Trends SampleTrends() {
  Trends trends;
  trends.boardName = kSampleBoardName;
  trends.today = {2027, 1, 2};
  trends.stateDay = Date{2027, 1, 2};
  trends.days = {
      SampleDay({2026, 11, 28}, 4, 60, 30, 9),
      SampleDay({2026, 11, 30}, 2, 20, 15, 23),
      SampleDay({2026, 12, 1}, 6, 90, 40, 0),
      SampleDay({2026, 12, 20}, 40, 40000, 1438, 13),
      SampleDay({2026, 12, 31}, 3, 45, 20, 22),
      SampleDay({2027, 1, 1}, 1, 5, 5, 1),
      SampleDay({2027, 1, 2}, 5, 75, 25, 14),
  };
  trends.days[3].missedRuns = 1;
  trends.missedRuns = 1;
  trends.baseline.Of(&CounterSet::calls) = 1000;
  trends.baseline.Of(&CounterSet::minutesOnline) = 30000;
  trends.baseline.Of(&CounterSet::longestCall) = 200;
  trends.baselineDate = Date{2026, 11, 28};
  trends.firstDate = Date{2026, 11, 28};
  trends.lastCommit = LocalTime{{2027, 1, 2}, 18, 30, 5};
  // 1,000 + 61 calls, 30,000 + 40,295 minutes, the longest 1,438.
  for (const DayFigures& day : trends.days) {
    for (int i = 0; i < CounterSet::kCount; ++i) {
      if (i == CounterSet::kCount - 1) continue;
      trends.totals[i] += day.counts.added[i];
    }
  }
  trends.totals[PositionOf(&CounterSet::calls) - 1] += 1000;
  trends.totals[PositionOf(&CounterSet::minutesOnline) - 1] += 30000;
  trends.totals[PositionOf(&CounterSet::longestCall) - 1] = 1438;
  // TALVOR.DAT's 16-bit counters: the minutes have wrapped.
  trends.stateAllTime.calls = 1061;
  trends.stateAllTime.minutesOnline =
      static_cast<std::int16_t>(30000 + 40295 - 65536);
  trends.stateAllTime.longestCall = 1438;
  trends.stateToday.calls = 5;
  trends.stateToday.minutesOnline = 75;
  trends.stateToday.longestCall = 25;
  trends.allTimeReport = {ShownReport::kShown, "  all-time report \xB0\r\n"};
  trends.dailyReport = {ShownReport::kShown, "  daily report <&>\r\n"};
  return trends;
}

}  // namespace talvor
