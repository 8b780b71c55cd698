// The model the outputs draw: spans of days up to today that tell a day
// without a run from one before the history, the busiest day, the months
// with today's estimated whole, this week and month against earlier days,
// the days past today that only the page counts, the averages, and sums
// held at the ends of 64 bits.
#include "trends/trends_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sample_trends.h"
#include "textio/calendar.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

// A board whose history began on `first`, today `today`, with `days`.
Trends BoardOf(Date first, Date today, std::vector<DayFigures> days) {
  // The totals are not summed from `days` here, so a test of the all-time figures has to fill
  // `totals` itself.
  Trends trends;
  trends.firstDate = first;
  trends.today = today;
  trends.days = std::move(days);
  return trends;
}

// The calls land in hour 9, which is why the sums below are checked at callsByHour[9]. SampleDay
// sets no new users, so a test that needs them adds them to the day afterwards.
DayFigures Day(Date date, std::int64_t calls, std::int64_t minutes = 0) {
  return SampleDay(date, calls, minutes, 0, 9);
}

// Dates are matched by their ISO text. The result refers into `span`, so the model that holds the
// span must outlive it.
const DaySlot& SlotOf(const DaySpan& span, Date date) {
  for (const DaySlot& slot : span.days) {
    if (IsoDateText(slot.date) == IsoDateText(date)) return slot;
  }
  // ADD_FAILURE marks the test failed but lets it go on, so a slot must still be returned. front()
  // needs a span with at least one day.
  ADD_FAILURE() << IsoDateText(date) << " is not in the span";
  return span.days.front();
}

TEST(TrendsModel, DaySpansEndTodayAndTellNoRunFromBeforeTheHistory) {
  const TrendsModel model =
      ModelOf(BoardOf({2026, 12, 20}, {2027, 1, 2},
                      {Day({2026, 12, 20}, 3, 30), Day({2026, 12, 25}, 3, 5),
                       Day({2027, 1, 2}, 1, 2)}));
  const DaySpan& days = model.lastThirtyDays;
  ASSERT_EQ(days.days.size(), 30u);
  // Today counts as one of the 30: two days of January and the 28 from December 4 to 31.
  EXPECT_EQ(IsoDateText(days.days.front().date), "2026-12-04");
  EXPECT_EQ(IsoDateText(days.days.back().date), "2027-01-02");
  // The 19th is the day before the first date, so it is before the history. The 21st is after it
  // but has no figures, so it is neither before the history nor listed.
  EXPECT_TRUE(SlotOf(days, {2026, 12, 19}).beforeHistory);
  EXPECT_FALSE(SlotOf(days, {2026, 12, 21}).beforeHistory);
  EXPECT_FALSE(SlotOf(days, {2026, 12, 21}).listed);
  EXPECT_EQ(SlotOf(days, {2026, 12, 25}).calls, 3);
  for (const DaySlot& slot : days.days) {
    EXPECT_EQ(slot.weekday, WeekdayOf(slot.date)) << IsoDateText(slot.date);
  }
  // Two days of 3 calls: the earlier is the busiest.
  ASSERT_TRUE(days.busiest);
  EXPECT_EQ(IsoDateText(days.busiest->date), "2026-12-20");
  // 3 + 3 + 1 calls and 30 + 5 + 2 minutes. The days without a run add nothing.
  EXPECT_EQ(days.sums.calls, 7);
  EXPECT_EQ(days.sums.minutes, 37);
  EXPECT_EQ(days.sums.callsByHour[9], 7);
  // 2026-12-20 a Sunday, 12-25 a Friday, 2027-01-02 a Saturday.
  EXPECT_EQ(days.sums.callsByWeekday,
            (std::array<std::int64_t, 7>{3, 0, 0, 0, 0, 3, 1}));
  // 2 days of January, 31 of December and 30 of November leave 27 for October, the 5th to the
  // 31st.
  ASSERT_EQ(model.lastNinetyDays.days.size(), 90u);
  EXPECT_EQ(IsoDateText(model.lastNinetyDays.days.front().date), "2026-10-05");

  // Without a history only the state's day is known: every day before it
  // is before the history, and a day without calls is no busiest day.
  Trends before = BoardOf({2026, 12, 20}, {2027, 1, 2}, {Day({2027, 1, 2}, 0)});
  // BoardOf takes a plain Date, so the first date can be taken away only after the board is built.
  before.firstDate.reset();
  before.historyMissing = true;
  const TrendsModel unhistoried = ModelOf(before);
  EXPECT_TRUE(SlotOf(unhistoried.lastThirtyDays, {2027, 1, 1}).beforeHistory);
  EXPECT_TRUE(SlotOf(unhistoried.lastThirtyDays, {2027, 1, 2}).listed);
  EXPECT_FALSE(unhistoried.lastThirtyDays.busiest);
  EXPECT_FALSE(unhistoried.countedSince);
  // This is the first model again, whose history does have a first date.
  EXPECT_EQ(IsoDateText(*model.countedSince), "2026-12-20");
}

TEST(TrendsModel, TwelveMonthsUpToTodaysWithItsWholeEstimated) {
  const struct {
    const char* what;
    Date first;
    std::int64_t calls;  // of today, the only day of January with calls
    std::int64_t minutes;
    int daysCounted;
    std::int64_t estimatedCalls;  // x 31 / daysCounted, halves away from 0
    std::int64_t estimatedMinutes;
  } cases[] = {
      {"counted from the 1st", {2026, 12, 20}, 5, 25, 10, 16, 78},
      {"figures below 0", {2026, 12, 20}, 5, -25, 10, 16, -78},
      {"the history began on the 5th", {2027, 1, 5}, 6, 1, 6, 31, 5},
      {"past 64 bits", {2026, 12, 20}, kMost, kLeast, 10, kMost, kLeast},
  };
  for (const auto& c : cases) {
    // The day at `first` has no calls or minutes, so the figures of January are today's alone,
    // even where `first` is in January.
    const TrendsModel model = ModelOf(
        BoardOf(c.first, {2027, 1, 10},
                {Day(c.first, 0), Day({2027, 1, 10}, c.calls, c.minutes)}));
    // The days counted run from the 1st, or from the history's first date if that is later, up to
    // today, with or without a run. From the 1st to the 10th is 10, though one day of January is
    // listed: 5 x 31 / 10 = 15.5, so 16. From the 5th it is 6: 1 x 31 / 6 = 5.2, so 5.
    const MonthEstimate& estimate = model.thisMonth;
    EXPECT_EQ(estimate.days, 31) << c.what;
    EXPECT_EQ(estimate.daysCounted, c.daysCounted) << c.what;
    EXPECT_EQ(estimate.calls, c.estimatedCalls) << c.what;
    EXPECT_EQ(estimate.minutes, c.estimatedMinutes) << c.what;
  }

  const TrendsModel model =
      ModelOf(BoardOf({2026, 12, 20}, {2027, 1, 10},
                      {Day({2026, 12, 20}, 2, 20), Day({2027, 1, 3}, 4, 5),
                       Day({2027, 1, 10}, 1, 1)}));
  const MonthSpan& months = model.lastTwelveMonths;
  ASSERT_EQ(months.months.size(), 12u);
  EXPECT_EQ(months.months.front().year, 2026);
  EXPECT_EQ(months.months.front().month, 2);
  // The span starts with February 2026 at index 0, so index 9 is November, 10 December and 11
  // January. All of November lies before the first date, December 20.
  const MonthSlot& november = months.months[9];
  EXPECT_FALSE(november.listed);
  EXPECT_TRUE(november.beforeHistory);
  EXPECT_EQ(november.days, 30);
  const MonthSlot& january = months.months.back();
  EXPECT_TRUE(january.current);
  EXPECT_FALSE(months.months[10].current);
  // January has 4 + 1 calls. The span's own sums add December's 2 calls and 20 minutes to
  // January's 5 calls and 6 minutes.
  EXPECT_EQ(january.sums.calls, 5);
  EXPECT_EQ(months.calls, 7);
  EXPECT_EQ(months.minutes, 26);
}

// The week is the seven days that end today, not a calendar week, and the earlier week is the
// seven before those. The month runs from the 1st to today, set against the same days of the month
// before and of the same month a year before, cut at the end of a shorter month: 2028-02-29 is set
// against 2027-02-28.
TEST(TrendsModel, ComparisonsSetTodaysWeekAndMonthBesideTheSameDaysBefore) {
  const struct {
    Date today;
    // The earlier days of each: first and last.
    const char* weekBefore[2];
    const char* monthBefore[2];
    const char* yearBefore[2];
  } cases[] = {
      {{2027, 1, 2},
       {"2026-12-20", "2026-12-26"},
       {"2026-12-01", "2026-12-02"},
       {"2026-01-01", "2026-01-02"}},
      // February is shorter: its whole against all of March.
      {{2027, 3, 31},
       {"2027-03-18", "2027-03-24"},
       {"2027-02-01", "2027-02-28"},
       {"2026-03-01", "2026-03-31"}},
      {{2028, 2, 29},
       {"2028-02-16", "2028-02-22"},
       {"2028-01-01", "2028-01-29"},
       {"2027-02-01", "2027-02-28"}},
      {{2027, 3, 1},
       {"2027-02-16", "2027-02-22"},
       {"2027-02-01", "2027-02-01"},
       {"2026-03-01", "2026-03-01"}},
  };
  for (const auto& c : cases) {
    // The first date lies before the earliest span of the table, so each earlier span is whole. No
    // days are needed, since just the dates of the spans are checked.
    const TrendsModel model = ModelOf(BoardOf({2020, 1, 1}, c.today, {}));
    const std::string today = IsoDateText(c.today);
    const auto range = [](const Period& period) {
      return IsoDateText(period.first) + " " + IsoDateText(period.last);
    };
    // Taking the array by reference keeps its length of two in the type, so a row with another
    // number of dates would not compile.
    const auto pair = [](const char* const(&dates)[2]) {
      return std::string(dates[0]) + " " + dates[1];
    };
    EXPECT_EQ(range(model.weekOnWeek.current),
              IsoDateText(DateDaysBefore(c.today, 6)) + " " + today);
    EXPECT_EQ(range(model.weekOnWeek.earlier), pair(c.weekBefore)) << today;
    // The first 8 characters are the year and month with their dashes: "2027-01-" and "01 " give
    // the 1st of today's month.
    EXPECT_EQ(range(model.monthOnMonth.current),
              today.substr(0, 8) + "01 " + today);
    EXPECT_EQ(range(model.monthOnMonth.earlier), pair(c.monthBefore)) << today;
    EXPECT_EQ(range(model.yearOnYear.current),
              range(model.monthOnMonth.current));
    EXPECT_EQ(range(model.yearOnYear.earlier), pair(c.yearBefore)) << today;
    EXPECT_EQ(model.weekOnWeek.earlier.days, 7) << today;
    EXPECT_TRUE(model.yearOnYear.earlierWhole) << today;
  }
}

// The percent is the difference x 100 / before, with halves rounded away from 0: -7 x 100 / 8 =
// -87.5 gives -88. A figure before of 0 or less gives no percent. Results past 64 bits are held at
// the nearer end, as with kLeast - 1 and kMost + 1.
TEST(TrendsModel, ChangesAreSignedWithPercentsOfAFigureAboveZero) {
  const struct {
    std::int64_t now;
    std::int64_t before;
    std::int64_t difference;
    std::optional<std::int64_t> percent;
  } cases[] = {
      {6, 4, 2, 50},
      {3, 4, -1, -25},
      {1, 3, -2, -67},  // -66.7
      {1, 8, -7, -88},  // -87.5, away from 0
      {3, 8, -5, -63},  // -62.5
      {4, 4, 0, 0},
      {5, 0, 5, std::nullopt},
      {5, -2, 7, std::nullopt},
      {kMost, 1, kMost - 1, kMost},
      {kLeast, 1, kLeast, kLeast},
      {kMost, -1, kMost, std::nullopt},
  };
  for (const auto& c : cases) {
    const Date today{2027, 1, 20};
    const TrendsModel model = ModelOf(
        BoardOf({2026, 11, 1}, today,
                {Day(DateDaysBefore(today, 7), c.before), Day(today, c.now)}));
    const Change& change = model.weekOnWeek.calls;
    EXPECT_EQ(change.now, c.now) << c.now << " against " << c.before;
    EXPECT_EQ(change.before, c.before) << c.now << " against " << c.before;
    EXPECT_EQ(change.difference, c.difference)
        << c.now << " against " << c.before;
    EXPECT_EQ(change.percent, c.percent) << c.now << " against " << c.before;
  }
}

TEST(TrendsModel, ComparisonsCountOnlyTheDaysOfTheHistory) {
  // Today is 2027-01-20; the earlier week is 01-07 to 01-13.
  const struct {
    Date first;
    int currentCounted;
    int earlierCounted;
  } cases[] = {
      {{2027, 1, 20}, 1, 0}, {{2027, 1, 17}, 4, 0}, {{2027, 1, 10}, 7, 4},
      {{2027, 1, 7}, 7, 7},  {{2026, 5, 1}, 7, 7},
  };
  for (const auto& c : cases) {
    // The days counted depend on the first date and not on listed days, of which there are none.
    // From January 10 the earlier week has the 10th to the 13th, 4 days, and so is not whole.
    const TrendsModel model = ModelOf(BoardOf(c.first, {2027, 1, 20}, {}));
    const Comparison& week = model.weekOnWeek;
    EXPECT_EQ(week.current.daysCounted, c.currentCounted)
        << IsoDateText(c.first);
    EXPECT_EQ(week.earlier.daysCounted, c.earlierCounted)
        << IsoDateText(c.first);
    EXPECT_EQ(week.earlierWhole, c.earlierCounted == 7) << IsoDateText(c.first);
  }

  // The figures: calls, minutes and new users of the listed days in each
  // span, none past today.
  DayFigures withNewUsers = Day({2026, 12, 3}, 4, 40);
  withNewUsers.counts.Of(&CounterSet::newUsers) = 3;
  DayFigures today = Day({2027, 1, 3}, 2, 10);
  today.counts.Of(&CounterSet::newUsers) = 1;
  // Several days lie just outside a span to catch a limit that is off by one: 2026-01-04 and
  // 2026-12-04 each come a day after an earlier span ends, and 2027-01-05 is past today. The first
  // date is before 2026-01-01, so even the year's earlier span is whole.
  const TrendsModel model = ModelOf(
      BoardOf({2025, 12, 1}, {2027, 1, 3},
              {Day({2026, 1, 2}, 5, 50), Day({2026, 1, 4}, 9, 9), withNewUsers,
               Day({2026, 12, 4}, 7), Day({2026, 12, 27}, 6, 1),
               Day({2027, 1, 1}, 1, 1), today, Day({2027, 1, 5}, 100)}));
  const struct {
    const char* what;
    // These point into `model`, which must live as long as the table.
    const Comparison* comparison;
    std::int64_t calls[2];
    std::int64_t minutes[2];
    std::int64_t newUsers[2];
  } figures[] = {
      {"week", &model.weekOnWeek, {3, 6}, {11, 1}, {1, 0}},
      {"month", &model.monthOnMonth, {3, 4}, {11, 40}, {1, 3}},
      {"year", &model.yearOnYear, {3, 5}, {11, 50}, {1, 0}},
  };
  for (const auto& f : figures) {
    const Comparison& c = *f.comparison;
    EXPECT_EQ(c.calls.now, f.calls[0]) << f.what;
    EXPECT_EQ(c.calls.before, f.calls[1]) << f.what;
    EXPECT_EQ(c.minutes.now, f.minutes[0]) << f.what;
    EXPECT_EQ(c.minutes.before, f.minutes[1]) << f.what;
    EXPECT_EQ(c.newUsers.now, f.newUsers[0]) << f.what;
    EXPECT_EQ(c.newUsers.before, f.newUsers[1]) << f.what;
    EXPECT_EQ(c.current.sums.newUsers, f.newUsers[0]) << f.what;
    EXPECT_TRUE(c.earlierWhole) << f.what;
  }
}

TEST(TrendsModel, CallsByWeekdayAndHourAddEachDayToItsWeekdaysRow) {
  // 2026-12-20 and 12-27 are Sundays, 12-25 a Friday.
  DayFigures sunday = SampleDay({2026, 12, 20}, 5, 0, 0, 13);
  // The day's own count of calls stays 5 while its hours now hold 9. The grid is filled from the
  // hours, so the total below is 5 + 4 + 3 + 2 = 14 and not 10.
  sunday.counts.callsByHour[2] = 4;
  const TrendsModel model =
      ModelOf(BoardOf({2026, 12, 20}, {2026, 12, 27},
                      {sunday, SampleDay({2026, 12, 25}, 3, 0, 0, 13),
                       SampleDay({2026, 12, 27}, 2, 0, 0, 13)}));
  const auto& grid = model.allDays.callsByWeekdayAndHour;
  EXPECT_EQ(grid[0][13], 7);
  EXPECT_EQ(grid[0][2], 4);
  EXPECT_EQ(grid[5][13], 3);
  EXPECT_EQ(grid[6][13], 0);
  // The sum over the whole grid shows a call added twice or put in a cell that is not checked
  // above.
  std::int64_t total = 0;
  for (const auto& row : grid) {
    for (const std::int64_t calls : row) total += calls;
  }
  EXPECT_EQ(total, 14);
  // The three days all fall within the thirty up to December 27, so both grids must agree.
  EXPECT_EQ(model.lastThirtyDays.sums.callsByWeekdayAndHour, grid);
}

// An older state put back: the history goes on past the state's day, which
// is today. The bulletins count up to today, the page every day listed.
TEST(TrendsModel, OnlyThePageCountsTheDaysPastToday) {
  const TrendsModel model =
      ModelOf(BoardOf({2026, 12, 19}, {2026, 12, 20},
                      {Day({2026, 12, 19}, 1), Day({2026, 12, 20}, 2),
                       Day({2026, 12, 22}, 4)}));
  // 1 + 2 calls. The 4 of December 22 are past today and are left out here, but counted in the
  // page's months and in allDays, which give 7.
  EXPECT_EQ(model.lastTwelveMonths.months.back().sums.calls, 3);
  EXPECT_EQ(model.lastThirtyDays.sums.calls, 3);
  EXPECT_EQ(model.thisMonth.calls, 47);  // 3 x 31 / 2, from the 19th
  ASSERT_EQ(model.months.months.size(), 1u);
  EXPECT_EQ(model.months.months.back().sums.calls, 7);
  EXPECT_EQ(model.allDays.calls, 7);
  // PositionOf counts from 1 and the array from 0, hence the - 1.
  EXPECT_EQ(model.today.counts[PositionOf(&CounterSet::calls) - 1], 2);
}

TEST(TrendsModel, ThePagesMonthsStartWithTheEarliestDateKnown) {
  const struct {
    const char* what;
    std::optional<Date> first;
    std::vector<DayFigures> days;
    Date start;  // of the page's months
  } cases[] = {
      {"the history's first date",
       Date{2026, 10, 3},
       {Day({2026, 10, 3}, 1)},
       {2026, 10, 1}},
      {"the state's day before it",
       Date{2026, 10, 3},
       {Day({2026, 8, 30}, 1), Day({2026, 10, 3}, 1)},
       {2026, 8, 1}},
      {"without a history, the state's day",
       std::nullopt,
       {Day({2026, 12, 2}, 1)},
       {2026, 12, 1}},
      {"never after today", Date{2027, 3, 1}, {}, {2027, 1, 1}},
  };
  for (const auto& c : cases) {
    // The first date given here is a placeholder, replaced on the next line by one that may be
    // empty.
    Trends trends = BoardOf({}, {2027, 1, 2}, c.days);
    trends.firstDate = c.first;
    const TrendsModel model = ModelOf(trends);
    // front() and back() below need at least one month, even for a board without days whose first
    // date is after today.
    ASSERT_FALSE(model.months.months.empty()) << c.what;
    EXPECT_EQ(model.months.months.front().year, c.start.year) << c.what;
    EXPECT_EQ(model.months.months.front().month, c.start.month) << c.what;
    EXPECT_TRUE(model.months.months.back().current) << c.what;
  }
}

// The average is rounded towards the lower number, not towards 0 as C++ division does: 10 / -3
// gives -4. Without calls the minutes themselves are the average. kLeast / -1 would be one past
// kMost and is held there.
TEST(TrendsModel, AverageCallsAreRoundedDownAndTodayWithoutItsDayIsZero) {
  const struct {
    std::int64_t calls;
    std::int64_t minutes;
    std::int64_t average;
  } cases[] = {
      {3, 10, 3},   {0, 7, 7},           {-3, 10, -4},
      {3, -10, -4}, {-1, kLeast, kMost}, {kMost, kMost, 1},
  };
  for (const auto& c : cases) {
    Trends trends = BoardOf({2026, 12, 20}, {2026, 12, 21},
                            {Day({2026, 12, 21}, c.calls, c.minutes)});
    // The all-time average comes from `totals` and today's from the listed day, so both are given
    // the same figures and must give the same average.
    trends.totals[PositionOf(&CounterSet::calls) - 1] = c.calls;
    trends.totals[PositionOf(&CounterSet::minutesOnline) - 1] = c.minutes;
    const TrendsModel model = ModelOf(trends);
    EXPECT_EQ(model.allTime.averageCall, c.average)
        << c.minutes << " / " << c.calls;
    EXPECT_EQ(model.today.averageCall, c.average)
        << c.minutes << " / " << c.calls;
    EXPECT_EQ(model.allTime.counts, trends.totals);
  }
  // The last day listed is the 21st and today is the 22nd. The 4 calls of the day before must not
  // be shown as today's.
  const TrendsModel model = ModelOf(
      BoardOf({2026, 12, 20}, {2026, 12, 22}, {Day({2026, 12, 21}, 4)}));
  EXPECT_EQ(model.today.counts,
            (std::array<std::int64_t, CounterSet::kCount>{}));
  EXPECT_EQ(model.today.averageCall, 0);
}

// Each addition is held at the ends, in the order of the days: kMost + kMost stays kMost, and the
// -5 of the last day then gives kMost - 5. Adding exactly and cutting the result once at the end
// would give kMost instead.
TEST(TrendsModel, SumsStopAtTheEndsOf64Bits) {
  const TrendsModel model = ModelOf(BoardOf(
      {2026, 12, 20}, {2026, 12, 22},
      {Day({2026, 12, 20}, kMost, kLeast), Day({2026, 12, 21}, kMost, kLeast),
       Day({2026, 12, 22}, -5, 3)}));
  for (const CallSums* sums :
       {&model.lastThirtyDays.sums, &model.lastTwelveMonths.months.back().sums,
        &model.allDays}) {
    EXPECT_EQ(sums->calls, kMost - 5);
    EXPECT_EQ(sums->minutes, kLeast + 3);
    EXPECT_EQ(sums->callsByHour[9], kMost - 5);
  }
  // The other eleven months add 0, so the year's figure equals December's.
  EXPECT_EQ(model.lastTwelveMonths.calls, kMost - 5);
}

}  // namespace
}  // namespace talvor
