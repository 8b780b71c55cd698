// The calendar of both programs: whether a date is a day of it, days and
// months numbered one after another, the days of the week, and the English
// names of both.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace talvor {

// Whether `date` is a day of the calendar (month 1 to 12, a day it has).
bool IsCalendarDay(const Date& date);
// Days since 1970-01-01 (negative before it).
// REQUIRES: IsCalendarDay(date), as for what follows.
int DayNumberOf(const Date& date);
// The days from `from` to `to`, negative when `to` is earlier.
int DaysBetween(const Date& from, const Date& to);
// The date `days` days before `date`.
Date DateDaysBefore(const Date& date, int days);
// The date of a day number.
Date DateOfDayNumber(int day);
// The day of the week of `date`, 0 for Sunday to 6 for Saturday.
int WeekdayOf(const Date& date);

// Months since January of the year 0: year * 12 + month - 1.
int MonthNumberOf(const Date& date);
// The year and the month (1 to 12) of a month number, and its first day.
int YearOfMonthNumber(int month);
int MonthOfMonthNumber(int month);
int FirstDayOfMonthNumber(int month);

// "Sunday" for 0 to "Saturday" for 6.
std::string_view WeekdayName(int weekday);
// "January" for 1 to "December" for 12.
std::string_view MonthName(int month);

}  // namespace talvor
