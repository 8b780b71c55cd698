#include "trends/history_fold.h"

#include <algorithm>

#include "textio/calendar.h"

namespace talvor {

void HistoryFold::Take(const HistoryLine& line) {
  const Date& date = line.time.date;
  const int number = DayNumberOf(date);
  DayFigures& day = days_[number];
  day.date = date;
  ++day.commits;
  if (line.missed) {
    ++day.missedRuns;
    ++figures_.missedRuns;
  }
  if (!anyLine_) figures_.firstDate = date;
  if (anyLine_ && number < latestEver_ && !figures_.clockSetBack) {
    figures_.clockSetBack =
        Trends::ClockSetBack{date, DateOfDayNumber(latestEver_)};
  }
  if (!anyLine_ || number > latestEver_) latestEver_ = number;
  if (number != latestDay_) {
    latestDay_ = number;
    latestDaysStates_.clear();
  }
  if (line.baseline) {
    figures_.baseline = line.baseline->allTime;
    figures_.baselineDate = date;
    // The day as the state loaded had it: after the line of that state, or
    // its own counts of the day (before the history began, or put back),
    // whose hours it does not tell.
    const auto earlier = std::find_if(
        latestDaysStates_.begin(), latestDaysStates_.end(),
        [&](const auto& entry) {
          return line.baseline->from && entry.first == *line.baseline->from;
        });
    if (earlier != latestDaysStates_.end()) {
      day.counts = earlier->second;
    } else if (line.baseline->today) {
      day.counts = ExactOf(*line.baseline->today);
    }
  }
  AddExact(day.counts, line.added);
  if (latestDaysStates_.size() == kDayStatesKept) {
    latestDaysStates_.pop_front();
  }
  latestDaysStates_.emplace_back(line.state, day.counts);
  AddToTotals(totals_, line);
  figures_.lastCommit = line.time;
  anyLine_ = true;
}

void HistoryFold::Said(LineFault fault) {
  if (fault == LineFault::kBroken) {
    ++figures_.brokenLines;
  } else {
    ++figures_.skippedLines;
  }
}

Trends HistoryFold::Finish(const StoredState& state, bool lastNamesState,
                           const Date& clockToday) const {
  Trends trends = figures_;
  trends.stateAllTime = state.allTime;
  trends.stateDay = state.date;
  trends.stateToday = state.today;
  // The last line puts the state on the disk in place: the exact totals
  // have reached its 16-bit counters, also past a line taken out of the
  // history.
  ExactCounts totals = totals_;
  if (lastNamesState) totals = ExactReaching(totals, state.allTime);
  trends.historyMissing = !anyLine_;
  if (!anyLine_) totals = ExactOf(state.allTime);
  trends.totals = totals.added;
  std::map<int, DayFigures> days = days_;
  // The state's day, when the history has no line of it.
  if (state.date && days.count(DayNumberOf(*state.date)) == 0) {
    DayFigures& day = days[DayNumberOf(*state.date)];
    day.date = *state.date;
    day.counts = ExactOf(state.today);
  }
  for (const auto& [number, day] : days) trends.days.push_back(day);
  trends.today = state.date             ? *state.date
                 : !trends.days.empty() ? trends.days.back().date
                                        : clockToday;
  return trends;
}

}  // namespace talvor
