// What talvor-trends shows of a board, drawn once from what it read: spans
// of days and of months with their sums, the calls by hour and by day of the
// week, the estimate of this month, this week and this month against
// earlier ones, and the all-time and today's figures with their average
// call. Every output draws this model and counts nothing
// of its own: a figure that an output needs is added here, built from the
// spans below (this week against the last is two spans of days; a month
// against the one before, or a year before, two slots of a span of months).
// A page or a metrics file of several boards draws a model of each.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "stats/counter_set.h"
#include "trends/trends.h"

namespace talvor {

// Calls, minutes online and new users summed over some days, with the
// calls by the hour they ended in, by the day of the week, and by both. The
// sums stop at the ends of 64 bits: a damaged history may hold any figures.
struct CallSums {
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
  std::int64_t newUsers = 0;
  std::array<std::int64_t, 24> callsByHour{};
  std::array<std::int64_t, 7> callsByWeekday{};  // 0 for Sunday
  // [weekday][hour]: each day's calls by hour, in the row of its weekday.
  std::array<std::array<std::int64_t, 24>, 7> callsByWeekdayAndHour{};
};

// One day of a span of days.
struct DaySlot {
  Date date{};
  int weekday = 0;  // 0 for Sunday
  // The history lists the day (it had a run, or it is the state's day).
  bool listed = false;
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
  // Not listed, and before the first day counted: nothing was counted yet,
  // which is not a day without a run.
  bool beforeHistory = false;
};

// The days up to a last one, one after another, and what the listed ones
// add up to.
struct DaySpan {
  std::vector<DaySlot> days;  // oldest first
  CallSums sums;
  // The listed day with the most calls, the earliest of equals; none when
  // no day of the span had a call.
  std::optional<DaySlot> busiest;
};

// One month of a span of months, and what its days counted add up to.
struct MonthSlot {
  int year = 0;
  int month = 1;  // 1 to 12
  int days = 0;   // in the month
  // Some day of it is counted.
  bool listed = false;
  CallSums sums;
  // Not listed, and over before the first day counted.
  bool beforeHistory = false;
  // Today's month.
  bool current = false;
};

// The months up to today's, one after another.
struct MonthSpan {
  std::vector<MonthSlot> months;  // oldest first
  // The sums of the months' calls and minutes.
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
};

// Today's month as a whole: its calls and minutes so far times its days,
// divided by the days of it counted so far (from the first day counted on),
// rounded to the nearest, halves away from 0.
struct MonthEstimate {
  int days = 0;
  int daysCounted = 0;
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
};

// The days from `first` to `last`, and what the listed ones add up to.
struct Period {
  Date first{};
  Date last{};
  int days = 0;
  // Its days from the first day counted on; the others are before the
  // history.
  int daysCounted = 0;
  CallSums sums;
};

// One figure of a period and of an earlier one.
struct Change {
  std::int64_t now = 0;
  std::int64_t before = 0;
  // now - before, held at the ends of 64 bits.
  std::int64_t difference = 0;
  // The difference in percent of `before`, rounded to the nearest, halves
  // away from 0; none unless before > 0.
  std::optional<std::int64_t> percent;
};

// A period against an earlier one, figure by figure.
struct Comparison {
  Period current;
  Period earlier;
  // Every day of `earlier` is counted. When not, its figures fall short
  // for want of a history, and the changes tell nothing.
  bool earlierWhole = false;
  Change calls;
  Change minutes;
  Change newUsers;
};

// The figures of the reports' first sentences: the 28 counters, and the
// average call as the reports give it, minutes / calls rounded down (without
// calls, / 1).
struct ReportFigures {
  std::array<std::int64_t, CounterSet::kCount> counts{};  // by position - 1
  std::int64_t averageCall = 0;

  std::int64_t Of(Counter counter) const {
    return counts[PositionOf(counter) - 1];
  }
};

struct TrendsModel {
  // The board as read: its name, its reports, the history's figures day by
  // day (the days of the CSV and JSON), the baseline and the faults.
  Trends board;
  // The history's first date, from which the figures are counted; none
  // without a history.
  std::optional<Date> countedSince;
  // The exact all-time totals, and today's figures (zero when the history
  // lists no today).
  ReportFigures allTime;
  ReportFigures today;

  // The bulletins': the 30 days up to today; the 12 months up to today's,
  // of the days up to today; today's month as a whole.
  DaySpan lastThirtyDays;
  MonthSpan lastTwelveMonths;
  MonthEstimate thisMonth;

  // This week against the last: the 7 days up to today against the 7
  // before them. This month so far against the same days of the month
  // before and of the same month a year before: from the 1st to today's
  // day of the month, or to the other month's last day when it is shorter
  // (on 31 March, the whole of February). All of days up to today.
  Comparison weekOnWeek;
  Comparison monthOnMonth;
  Comparison yearOnYear;

  // The page's: the 90 days up to today; every month from that of the
  // earliest date known (the history's first, or the first listed) to
  // today's, of all their days listed; and every day listed. Unlike the
  // bulletins', these count a day after today, which a history holds when
  // an older state was put back.
  DaySpan lastNinetyDays;
  MonthSpan months;
  CallSums allDays;
};

// A board's figures as an output of several boards draws them: the board's
// directory (absolute, without links), and its model.
struct BoardFigures {
  std::string directory;
  TrendsModel model;
};

// The model of a board's figures. REQUIRES: trends.days oldest first, one
// per date.
TrendsModel ModelOf(Trends trends);

}  // namespace talvor
