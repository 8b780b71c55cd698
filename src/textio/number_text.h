// The text forms of numbers and dates: how a number is written and read at
// the front of a text, how a real becomes an integer, and the date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// A blank for 0 or more, "-" for a negative value, then the digits: 5 gives
// " 5", -7 gives "-7".
std::string NumberText(std::int16_t value);
// The same form for a real holding a whole number of at most seven digits
// (12.0 gives " 12"); a negative zero gives " 0".
std::string NumberText(double wholeValue);

// The number right-aligned in `width` positions; a number too long for the
// field is "%" and the number, longer than the field.
std::string FieldText(std::int16_t value, int width);

// The value of the number at the front of `text`, decimal or &H / &O; "0"
// when there is none. "Overflow" beyond the largest double.
double LeadingValue(std::string_view text);
// The nearest integer, halves to the even one; "Overflow" outside -32768 to
// 32767.
std::int16_t RoundHalfEven(double value);
// The largest whole number not greater than `value`.
double RoundDown(double value);

// "MM-DD-YYYY".
std::string DateText(const Date& date);
// "YYYY-MM-DD", as the history and talvor-trends write a date.
std::string IsoDateText(const Date& date);
// "HH:MM:SS", as they write a time of day.
std::string ClockText(const LocalTime& time);
// A number from 0 to 99 in two digits: "07".
std::string TwoDigits(int value);
// DateText of today, read from the platform's clock at this call.
std::string DateText(Platform& platform);
// DateText of `held` when there is one, else of today.
std::string DateText(Platform& platform, const std::optional<Date>& held);
// The date a DateText names; nothing for any other text, or a day that no
// calendar has.
std::optional<Date> DateOfText(std::string_view text);

}  // namespace talvor
