// The calendar: days of it, day and month numbers, days of the week and
// their names.
#include "textio/calendar.h"

#include <gtest/gtest.h>

#include <string>

#include "textio/number_text.h"

namespace talvor {
namespace {

// Checks day numbers against known weekdays, where Thursday is 4 and Friday is 5: 2026-12-25 gives
// 5, and a week later 2027-01-01 gives 5 again although the year has changed.
TEST(DayNumbers, WeekdaysAndDatesAcrossAYearsEnd) {
  const struct {
    Date date;
    int weekday;
  } cases[] = {
      {{2026, 12, 25}, 5}, {{2026, 12, 31}, 4}, {{2027, 1, 1}, 5},
      {{2024, 2, 29}, 4},  {{1970, 1, 1}, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WeekdayOf(c.date), c.weekday) << IsoDateText(c.date);
    // The way through the day number and back must give the same date. Comparing the ISO texts
    // makes a failure show both dates.
    EXPECT_EQ(IsoDateText(DateOfDayNumber(DayNumberOf(c.date))),
              IsoDateText(c.date));
  }
  // Day numbers run on by one over the year's end and count from 1970-01-01, which is day 0.
  EXPECT_EQ(DayNumberOf({2027, 1, 1}) - DayNumberOf({2026, 12, 31}), 1);
  EXPECT_EQ(DayNumberOf({1970, 1, 1}), 0);
}

TEST(MonthNumbers, MonthsFollowOnAcrossAYearsEndWithTheirLengths) {
  const struct {
    Date date;
    int days;  // in its month
  } cases[] = {
      {{2026, 12, 31}, 31}, {{2027, 1, 1}, 31},  {{2024, 2, 29}, 29},
      {{2100, 2, 1}, 28},   {{2000, 2, 15}, 29}, {{2027, 4, 30}, 30},
  };
  for (const auto& c : cases) {
    const int month = MonthNumberOf(c.date);
    EXPECT_EQ(YearOfMonthNumber(month), c.date.year) << IsoDateText(c.date);
    EXPECT_EQ(MonthOfMonthNumber(month), c.date.month) << IsoDateText(c.date);
    EXPECT_EQ(IsoDateText(DateOfDayNumber(FirstDayOfMonthNumber(month))),
              IsoDateText(Date{c.date.year, c.date.month, 1}));
    // A month's length is the distance between its first day and that of the next month number, so
    // December 2026 needs month + 1 to be January 2027. February has 28 days in 2100 but 29 in
    // 2000, as a century year is a leap year only when 400 divides it.
    EXPECT_EQ(FirstDayOfMonthNumber(month + 1) - FirstDayOfMonthNumber(month),
              c.days)
        << IsoDateText(c.date);
  }
  EXPECT_EQ(MonthNumberOf({2027, 1, 1}) - MonthNumberOf({2026, 12, 31}), 1);
}

TEST(CalendarNames, NamesFollowTheNumbers) {
  // 2027-01-02 is a Saturday, 2027-01-03 a Sunday.
  EXPECT_EQ(WeekdayName(WeekdayOf({2027, 1, 2})), "Saturday");
  EXPECT_EQ(WeekdayName(WeekdayOf({2027, 1, 3})), "Sunday");
  EXPECT_EQ(WeekdayName(WeekdayOf({2026, 12, 30})), "Wednesday");
  EXPECT_EQ(MonthName(MonthOfMonthNumber(MonthNumberOf({2027, 1, 2}))),
            "January");
  EXPECT_EQ(MonthName(MonthOfMonthNumber(MonthNumberOf({2026, 12, 31}))),
            "December");
}

TEST(CalendarDays, OnlyDaysOfTheCalendarAndTheirDistances) {
  const struct {
    Date date;
    bool day;
  } cases[] = {
      {{2027, 2, 31}, false}, {{2026, 2, 29}, false}, {{2024, 2, 29}, true},
      {{2027, 13, 1}, false}, {{2027, 1, 0}, false},  {{2027, 12, 31}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsCalendarDay(c.date), c.day) << IsoDateText(c.date);
  }
  // The result is the second date minus the first, so swapping the two turns 2 into -2.
  EXPECT_EQ(DaysBetween({2026, 12, 30}, {2027, 1, 1}), 2);
  EXPECT_EQ(DaysBetween({2027, 1, 1}, {2026, 12, 30}), -2);
  EXPECT_EQ(IsoDateText(DateDaysBefore({2027, 3, 1}, 1)), "2027-02-28");
  // Going back the 31 days of December from 1 January lands on its first day, in the year before.
  EXPECT_EQ(IsoDateText(DateDaysBefore({2027, 1, 1}, 31)), "2026-12-01");
}

}  // namespace
}  // namespace talvor
