/*
 * Turns one board's Trends into the model that the bulletins, the page and the exports draw from.
 * ModelOf first indexes the listed days by day number in a Source, and the builders of spans,
 * estimate and comparisons all work from that index. The Source refers into the Trends, so these
 * are moved into the model only at the very end. Sums are held at the ends of 64 bits instead of
 * overflowing, and dates before the first counted day are kept apart from later dates on which
 * nothing was committed.
 */
#include "trends/trends_model.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "textio/calendar.h"

namespace talvor {
namespace {

// The spans the bulletins and the page show, today the last of each.
constexpr int kBulletinDays = 30;
constexpr int kBulletinMonths = 12;
constexpr int kPageDays = 90;
constexpr int kWeekDays = 7;

// Wide enough for a product or sum of two 64-bit figures.
using Wide = __int128;

std::int64_t Saturated(Wide value) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  if (value > kMost) return kMost;
  if (value < kLeast) return kLeast;
  return static_cast<std::int64_t>(value);
}

// `dividend / divisor` rounded to the nearest whole number, halves away
// from 0. REQUIRES: divisor > 0.
std::int64_t RoundedQuotient(Wide dividend, Wide divisor) {
  // Half the divisor is added to the size of the dividend before the truncating division: 7 / 2
  // gives (7 + 1) / 2 = 4, and -7 / 2 gives -4.
  const Wide half = divisor / 2;
  return Saturated(dividend >= 0 ? (dividend + half) / divisor
                                 : -((-dividend + half) / divisor));
}

// The largest whole number not greater than `dividend / divisor`.
// REQUIRES: divisor != 0.
std::int64_t FlooredQuotient(Wide dividend, Wide divisor) {
  // Division truncates towards 0, so an inexact quotient of unlike signs is one too high: -7 / 2
  // gives -3 and is lowered to -4.
  Wide quotient = dividend / divisor;
  if (dividend % divisor != 0 && (dividend < 0) != (divisor < 0)) --quotient;
  return Saturated(quotient);
}

std::int64_t CallsOf(const DayFigures& day) {
  return day.counts.Of(&CounterSet::calls);
}
std::int64_t MinutesOf(const DayFigures& day) {
  return day.counts.Of(&CounterSet::minutesOnline);
}

// Adds whatever day it is given and does not notice one added twice, so callers pass each day once
// per CallSums. The weekday totals come from the calls counter, but the hourly ones from
// callsByHour.
void Add(CallSums& sums, const DayFigures& day) {
  const auto weekday = static_cast<std::size_t>(WeekdayOf(day.date));
  sums.calls = SaturatingSum(sums.calls, CallsOf(day));
  sums.minutes = SaturatingSum(sums.minutes, MinutesOf(day));
  sums.newUsers =
      SaturatingSum(sums.newUsers, day.counts.Of(&CounterSet::newUsers));
  std::array<std::int64_t, 24>& weekdayHours =
      sums.callsByWeekdayAndHour[weekday];
  for (std::size_t hour = 0; hour < sums.callsByHour.size(); ++hour) {
    const std::int64_t calls = day.counts.callsByHour[hour];
    sums.callsByHour[hour] = SaturatingSum(sums.callsByHour[hour], calls);
    weekdayHours[hour] = SaturatingSum(weekdayHours[hour], calls);
  }
  sums.callsByWeekday[weekday] =
      SaturatingSum(sums.callsByWeekday[weekday], CallsOf(day));
}

ReportFigures FiguresOf(
    const std::array<std::int64_t, CounterSet::kCount>& counts) {
  ReportFigures figures{.counts = counts};
  const std::int64_t calls = figures.Of(&CounterSet::calls);
  // The average is rounded down: 100 minutes over 7 calls give 14. Without calls the divisor
  // becomes 1, which keeps FlooredQuotient's precondition, and the average is then the minutes
  // themselves.
  figures.averageCall = FlooredQuotient(figures.Of(&CounterSet::minutesOnline),
                                        calls == 0 ? 1 : calls);
  return figures;
}

// What the model is drawn from: the board as read, its days by day number.
struct Source {
  const Trends& trends;
  // The pointers lead into trends.days, so that vector must neither change nor be moved from while
  // a Source is in use.
  std::map<int, const DayFigures*> byNumber;
  int today = 0;  // day numbers
  // The first day counted: the history's first date, else (before the
  // history) the first date listed, which is the state's day; never after
  // today.
  int firstCounted = 0;
};

// `countedSince`: the history's first date, none without a history.
Source SourceOf(const Trends& trends, const std::optional<Date>& countedSince) {
  Source source{trends, {}, DayNumberOf(trends.today), 0};
  for (const DayFigures& day : trends.days) {
    source.byNumber[DayNumberOf(day.date)] = &day;
  }
  int first = source.today;
  if (countedSince) {
    first = DayNumberOf(*countedSince);
  } else if (!trends.days.empty()) {
    first = DayNumberOf(trends.days.front().date);
  }
  // With the clock set back the history can begin after today. The limit keeps firstCounted at or
  // before today, and EstimateOf relies on it for a divisor of at least 1.
  source.firstCounted = std::min(first, source.today);
  return source;
}

// The `count` days up to today.
DaySpan DaysUpToToday(const Source& source, int count) {
  DaySpan span;
  for (int number = source.today - (count - 1); number <= source.today;
       ++number) {
    DaySlot slot;
    slot.date = DateOfDayNumber(number);
    slot.weekday = WeekdayOf(slot.date);
    const auto found = source.byNumber.find(number);
    if (found == source.byNumber.end()) {
      // Only a date without figures can be before the history; an unlisted date from firstCounted
      // on is a day without a commit.
      slot.beforeHistory = number < source.firstCounted;
    } else {
      const DayFigures& day = *found->second;
      slot.listed = true;
      slot.calls = CallsOf(day);
      slot.minutes = MinutesOf(day);
      Add(span.sums, day);
      // The strict comparison leaves the earlier of two equally busy days in place, and a span
      // without calls has no busiest day.
      if (slot.calls > 0 &&
          (!span.busiest || slot.calls > span.busiest->calls)) {
        span.busiest = slot;
      }
    }
    span.days.push_back(slot);
  }
  return span;
}

// The months from `first` to today's (month numbers), of their listed days
// up to the day numbered `lastCounted`.
MonthSpan MonthsUpToToday(const Source& source, int first, int lastCounted) {
  const int thisMonth = MonthNumberOf(source.trends.today);
  MonthSpan span;
  for (int month = first; month <= thisMonth; ++month) {
    MonthSlot slot;
    slot.year = YearOfMonthNumber(month);
    slot.month = MonthOfMonthNumber(month);
    slot.days = FirstDayOfMonthNumber(month + 1) - FirstDayOfMonthNumber(month);
    slot.current = month == thisMonth;
    span.months.push_back(slot);
  }
  for (const DayFigures& day : source.trends.days) {
    const int month = MonthNumberOf(day.date);
    // The month is checked before it becomes an index, since a listed day may lie outside the
    // span, even in a month after today's. The limit lastCounted also cuts days within today's
    // month that are later than today.
    if (month < first || month > thisMonth ||
        DayNumberOf(day.date) > lastCounted) {
      continue;
    }
    MonthSlot& slot = span.months[static_cast<std::size_t>(month - first)];
    slot.listed = true;
    Add(slot.sums, day);
  }
  for (std::size_t i = 0; i < span.months.size(); ++i) {
    MonthSlot& slot = span.months[i];
    const int lastDay =
        FirstDayOfMonthNumber(first + static_cast<int>(i) + 1) - 1;
    // A month counts as before the history only when its last day is: with a history from 15
    // March, February qualifies but March does not, even if nothing is listed in it.
    slot.beforeHistory = !slot.listed && lastDay < source.firstCounted;
    if (!slot.listed) continue;
    span.calls = SaturatingSum(span.calls, slot.sums.calls);
    span.minutes = SaturatingSum(span.minutes, slot.sums.minutes);
  }
  return span;
}

// Scales the month so far to its full length by the days counted, not by the day of the month. On
// the 10th of a 30-day month, 200 calls give 200 * 30 / 10 = 600; had the history begun on the
// 6th, only 5 days would count and the estimate would be 1200. REQUIRES: the sums of `current`
// stop at today, as the divisor does.
MonthEstimate EstimateOf(const Source& source, const MonthSlot& current) {
  const int firstDay =
      FirstDayOfMonthNumber(MonthNumberOf(source.trends.today));
  MonthEstimate estimate;
  estimate.days = current.days;
  estimate.daysCounted =
      source.today - std::max(firstDay, source.firstCounted) + 1;
  estimate.calls = RoundedQuotient(Wide{current.sums.calls} * estimate.days,
                                   estimate.daysCounted);
  estimate.minutes = RoundedQuotient(Wide{current.sums.minutes} * estimate.days,
                                     estimate.daysCounted);
  return estimate;
}

// The days numbered `first` to `last`. REQUIRES: last <= today.
Period PeriodOf(const Source& source, int first, int last) {
  Period period;
  period.first = DateOfDayNumber(first);
  period.last = DateOfDayNumber(last);
  period.days = last - first + 1;
  // Of a period from the 1st to the 7th with a history from the 5th, 3 days are counted. A history
  // that begins after the period would give 0 or less, hence the clamp.
  period.daysCounted = std::clamp(
      last - std::max(first, source.firstCounted) + 1, 0, period.days);
  for (auto it = source.byNumber.lower_bound(first);
       it != source.byNumber.end() && it->first <= last; ++it) {
    Add(period.sums, *it->second);
  }
  return period;
}

// The month `monthsBack` before today's, from its 1st to today's day of
// the month or its own last day, whichever is earlier.
Period MonthToDay(const Source& source, int monthsBack) {
  const int month = MonthNumberOf(source.trends.today) - monthsBack;
  const int first = FirstDayOfMonthNumber(month);
  const int length = FirstDayOfMonthNumber(month + 1) - first;
  // On 31 March, one month back ends on 28 February, or on the 29th in a leap year, so the two
  // periods compared can differ in length.
  return PeriodOf(source, first,
                  first + std::min(source.trends.today.day, length) - 1);
}

// The difference is taken in Wide because that of two 64-bit figures may not fit in 64 bits. From
// 80 to 100 the percentage is 25; from 0 there is none, as nothing can be divided by it.
Change ChangeOf(std::int64_t now, std::int64_t before) {
  const Wide difference = Wide{now} - before;
  Change change{.now = now,
                .before = before,
                .difference = Saturated(difference),
                .percent = std::nullopt};
  if (before > 0) change.percent = RoundedQuotient(difference * 100, before);
  return change;
}

// The changes are worked out even when the history covers only part of the earlier period;
// earlierWhole tells whoever shows them which case it is.
Comparison ComparisonOf(const Period& current, const Period& earlier) {
  return {.current = current,
          .earlier = earlier,
          .earlierWhole = earlier.daysCounted == earlier.days,
          .calls = ChangeOf(current.sums.calls, earlier.sums.calls),
          .minutes = ChangeOf(current.sums.minutes, earlier.sums.minutes),
          .newUsers = ChangeOf(current.sums.newUsers, earlier.sums.newUsers)};
}

// The month of the page's first: that of the earliest of the history's
// first date and the first date listed, never after today's.
int FirstMonthOfPage(const Trends& trends) {
  Date start = trends.today;
  if (trends.firstDate) start = *trends.firstDate;
  if (!trends.days.empty() &&
      DayNumberOf(trends.days.front().date) < DayNumberOf(start)) {
    start = trends.days.front().date;
  }
  // A start after today's month would leave MonthsUpToToday without a slot, so the page has at
  // least the current month.
  if (DayNumberOf(start) > DayNumberOf(trends.today)) start = trends.today;
  return MonthNumberOf(start);
}

}  // namespace

TrendsModel ModelOf(Trends trends) {
  TrendsModel model;
  if (trends.firstDate && !trends.historyMissing) {
    model.countedSince = trends.firstDate;
  }
  const Source source = SourceOf(trends, model.countedSince);
  model.allTime = FiguresOf(trends.totals);
  const auto today = source.byNumber.find(source.today);
  model.today = FiguresOf(today != source.byNumber.end()
                              ? today->second->counts.added
                              : std::array<std::int64_t, CounterSet::kCount>{});

  model.lastThirtyDays = DaysUpToToday(source, kBulletinDays);
  model.lastTwelveMonths = MonthsUpToToday(
      source, MonthNumberOf(trends.today) - (kBulletinMonths - 1),
      source.today);
  // The last slot is today's month, and this span stops at today as EstimateOf needs; the page's
  // span below may hold later days.
  model.thisMonth = EstimateOf(source, model.lastTwelveMonths.months.back());
  // Two weeks that touch without overlapping: today and the 6 days before it, against the days
  // from 13 to 7 days back.
  model.weekOnWeek = ComparisonOf(
      PeriodOf(source, source.today - (kWeekDays - 1), source.today),
      PeriodOf(source, source.today - (2 * kWeekDays - 1),
               source.today - kWeekDays));
  const Period thisMonth = MonthToDay(source, 0);
  model.monthOnMonth = ComparisonOf(thisMonth, MonthToDay(source, 1));
  model.yearOnYear = ComparisonOf(thisMonth, MonthToDay(source, 12));

  model.lastNinetyDays = DaysUpToToday(source, kPageDays);
  // No day limit here: days after today, left by a clock set back, still count in today's month,
  // though later months get no slot.
  model.months = MonthsUpToToday(source, FirstMonthOfPage(trends),
                                 std::numeric_limits<int>::max());
  for (const DayFigures& day : trends.days) Add(model.allDays, day);
  // Must stay after the last use of `source` and `trends`, because the move empties what they
  // refer to.
  model.board = std::move(trends);
  return model;
}

}  // namespace talvor
