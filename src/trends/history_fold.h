// The history's lines folded into a board's figures day by day, as
// ReadTrends hands them over while it reads TALVOR.HST: no file is read and
// nothing is said here.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "stats/counter_set.h"
#include "stats/history.h"
#include "stats/state_file.h"
#include "trends/history_reader.h"
#include "trends/trends.h"

namespace talvor {

class HistoryFold {
 public:
  // A line that counts, after every line taken before it.
  void Take(const HistoryLine& line);
  // A line said as `fault`: skipped, or for kBroken counted all the same
  // (Take is handed it too).
  void Said(LineFault fault);

  // Some line was taken.
  bool AnyLine() const { return anyLine_; }

  // The board's figures from the lines taken and `state`, the state on the
  // disk. Its day is listed with its own counters when no line is of that
  // day; without any line its all-time counters are the totals. When
  // `lastNamesState` (the history's last line put that state in place) the
  // exact totals are carried forward to its 16-bit counters. Today is the
  // state's day, else the last day listed, else `clockToday`. The board's
  // name and its reports are left to the reader.
  Trends Finish(const StoredState& state, bool lastNamesState,
                const Date& clockToday) const;

 private:
  // What is kept of the lines as they come: all but the days and totals.
  Trends figures_;
  std::map<int, DayFigures> days_;  // by day number
  ExactCounts totals_;
  bool anyLine_ = false;
  // The figures of the latest date after each of its lines, by the state
  // the line put in place: a state put back by the operator undoes the
  // lines after its own, and the runs that follow count their records
  // again. Only the latest kDayStatesKept of a date are kept, newest at
  // the back: a date that never changes (a clock that stands) cannot grow
  // them, and a state put back from before them gives the day its own
  // counts, without its hours.
  static constexpr std::size_t kDayStatesKept = 256;
  int latestDay_ = 0;
  // The latest date of the lines so far, as a day number.
  int latestEver_ = 0;
  std::deque<std::pair<std::string, ExactCounts>> latestDaysStates_;
};

}  // namespace talvor
