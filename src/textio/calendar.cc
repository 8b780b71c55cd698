/*
 * Turns dates into day counts through std::chrono's sys_days, so that differences, shifts and
 * weekdays become integer arithmetic. DaysOf leads in and DateOfDayNumber leads back. Months have
 * a numbering of their own, which meets the day count in FirstDayOfMonthNumber. Apart from
 * IsCalendarDay, the functions take their arguments unchecked.
 */
#include "textio/calendar.h"

#include <array>
#include <chrono>
#include <cstddef>

namespace talvor {
namespace {

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday",   "Monday", "Tuesday", "Wednesday",
    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

std::chrono::sys_days DaysOf(const Date& date) {
  using namespace std::chrono;
  return sys_days(year(date.year) / month(static_cast<unsigned>(date.month)) /
                  day(static_cast<unsigned>(date.day)));
}

}  // namespace

bool IsCalendarDay(const Date& date) {
  using namespace std::chrono;
  // Tested before the casts: a negative number turned unsigned could wrap to one that ok()
  // accepts.
  return date.month >= 1 && date.day >= 1 &&
         year_month_day(year(date.year),
                        month(static_cast<unsigned>(date.month)),
                        day(static_cast<unsigned>(date.day)))
             .ok();
}

int DayNumberOf(const Date& date) {
  return static_cast<int>(DaysOf(date).time_since_epoch().count());
}

int DaysBetween(const Date& from, const Date& to) {
  return DayNumberOf(to) - DayNumberOf(from);
}

Date DateDaysBefore(const Date& date, int days) {
  // Month ends need no special care: 1970-03-01 is day 59, and one day before it is day 58,
  // 1970-02-28.
  return DateOfDayNumber(DayNumberOf(date) - days);
}

Date DateOfDayNumber(int day) {
  using namespace std::chrono;
  const year_month_day ymd{sys_days(days(day))};
  return Date{static_cast<int>(ymd.year()),
              static_cast<int>(static_cast<unsigned>(ymd.month())),
              static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

int WeekdayOf(const Date& date) {
  return static_cast<int>(std::chrono::weekday(DaysOf(date)).c_encoding());
}

// December 2024 is 24299; adding 1 gives 24300, which divides back into year 2025, month 1. The
// way back needs numbers from 0 up, as division truncates toward zero.
int MonthNumberOf(const Date& date) { return date.year * 12 + date.month - 1; }

int YearOfMonthNumber(int month) { return month / 12; }

int MonthOfMonthNumber(int month) { return month % 12 + 1; }

int FirstDayOfMonthNumber(int month) {
  return DayNumberOf(
      Date{YearOfMonthNumber(month), MonthOfMonthNumber(month), 1});
}

std::string_view WeekdayName(int weekday) {
  return kWeekdayNames[static_cast<std::size_t>(weekday)];
}

std::string_view MonthName(int month) {
  return kMonthNames[static_cast<std::size_t>(month - 1)];
}

}  // namespace talvor
