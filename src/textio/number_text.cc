#include "textio/number_text.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/failure.h"
#include "textio/calendar.h"

namespace talvor {
namespace {

// Digits, sign and exponent letters are compared in ASCII alone, whatever the
// code page holds above 0x7F.
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other byte.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char upper = AsciiUpper(c);
  if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
  return -1;
}

// Every double is below 2^1024, so a whole number of more bits overflows.
constexpr std::size_t kMaxWholeBits = 1024;

// The digits after '&': "H" and hexadecimal digits, "O" and octal digits, or
// octal digits alone.
double BasedValue(std::string_view text) {
  int bitsPerDigit = 3;
  if (!text.empty()) {
    const char letter = AsciiUpper(text.front());
    if (letter == 'H') bitsPerDigit = 4;
    if (letter == 'H' || letter == 'O') text.remove_prefix(1);
  }
  const int base = 1 << bitsPerDigit;
  std::string bits;
  for (char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0 || digit >= base) break;
    for (int bit = bitsPerDigit - 1; bit >= 0; --bit) {
      const bool set = ((digit >> bit) & 1) != 0;
      if (set || !bits.empty()) bits += set ? '1' : '0';
    }
    if (bits.size() > kMaxWholeBits) throw Failure(kOverflow);
  }
  // Regrouped as hexadecimal, the digits go to strtod, which rounds a value
  // of more than 53 bits to the nearest double.
  bits.insert(0, (4 - bits.size() % 4) % 4, '0');
  std::string hex = "0x0";
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    const int digit = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 +
                      (bits[i + 2] - '0') * 2 + (bits[i + 3] - '0');
    hex += "0123456789ABCDEF"[digit];
  }
  const double value = std::strtod(hex.c_str(), nullptr);
  if (std::isinf(value)) throw Failure(kOverflow);
  // Up to 16 bits the digits are the bits of a signed 16-bit number.
  if (value >= 32768.0 && value <= 65535.0) return value - 65536.0;
  return value;
}

bool IsDecimalFiller(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr std::size_t kMaxSignificantDigits = 18;
// Beyond this an exponent only decides between overflow and zero, and
// capping it keeps the arithmetic in range for any length of text.
constexpr std::int64_t kExponentCap = 1'000'000'000;

double DecimalValue(std::string_view text) {
  std::size_t i = 0;
  const auto skipFiller = [&] {
    while (i < text.size() && IsDecimalFiller(text[i])) ++i;
  };
  const auto at = [&](char wanted) {
    skipFiller();
    return i < text.size() && AsciiUpper(text[i]) == wanted;
  };

  bool negative = false;
  if (at('+') || at('-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::string digits;
  // The power of ten that the kept digits, read as a whole number, are
  // multiplied by.
  std::int64_t scale = 0;
  bool seenPoint = false;
  for (;; ++i) {
    skipFiller();
    if (i == text.size()) break;
    const char c = text[i];
    if (c == '.') {
      if (seenPoint) break;
      seenPoint = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (digits.empty() && c == '0') {
      if (seenPoint) --scale;
    } else if (digits.size() < kMaxSignificantDigits) {
      digits += c;
      if (seenPoint) --scale;
    } else if (!seenPoint) {
      ++scale;
    }
  }

  std::int64_t exponent = 0;
  if (at('E') || at('D')) {
    ++i;
    bool negativeExponent = false;
    if (at('+') || at('-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    for (; i < text.size(); ++i) {
      skipFiller();
      if (i == text.size() || text[i] < '0' || text[i] > '9') break;
      if (exponent < kExponentCap) exponent = exponent * 10 + (text[i] - '0');
    }
    if (negativeExponent) exponent = -exponent;
  }

  if (digits.empty()) return 0.0;
  // The value lies in [10^leading, 10^(leading + 1)); far outside the range
  // of doubles the answer is known without strtod.
  const std::int64_t power = scale + exponent;
  const std::int64_t leading =
      static_cast<std::int64_t>(digits.size()) - 1 + power;
  if (leading > 308) throw Failure(kOverflow);
  if (leading < -330) return 0.0;
  // Without a decimal point the text reads the same in every locale.
  const std::string canonical = digits + "e" + std::to_string(power);
  const double value = std::strtod(canonical.c_str(), nullptr);
  if (std::isinf(value)) throw Failure(kOverflow);
  return negative ? -value : value;
}

}  // namespace

std::string NumberText(std::int16_t value) {
  const int whole = value;
  std::string text(1, whole < 0 ? '-' : ' ');
  text += std::to_string(std::abs(whole));
  return text;
}

std::string NumberText(double wholeValue) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.0f", std::fabs(wholeValue));
  std::string text(1, wholeValue < 0 ? '-' : ' ');
  text += digits;
  return text;
}

std::string FieldText(std::int16_t value, int width) {
  const std::string digits = std::to_string(value);
  const std::size_t fieldWidth = static_cast<std::size_t>(std::max(width, 0));
  if (digits.size() > fieldWidth) return '%' + digits;
  return std::string(fieldWidth - digits.size(), ' ') + digits;
}

// Whole numbers of up to 15 digits are exact doubles.
constexpr std::size_t kExactDigits = 15;

double LeadingValue(std::string_view text) {
  // Short runs of digits and blanks, what the caller log's time columns
  // hold, need none of the general reading.
  if (text.size() <= kExactDigits) {
    double whole = 0.0;
    bool plain = true;
    for (char c : text) {
      if (c == ' ') continue;
      plain = c >= '0' && c <= '9';
      if (!plain) break;
      whole = whole * 10.0 + (c - '0');
    }
    if (plain) return whole;
  }
  const std::size_t start = text.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return 0.0;
  text.remove_prefix(start);
  if (text.front() == '&') return BasedValue(text.substr(1));
  return DecimalValue(text);
}

namespace {

// The whole number nearest to `value`, halves to the even one, as
// std::nearbyint gives it in the default rounding mode, which the program
// never changes. Done here so that the program needs no maths library,
// whose loading costs a run more than all its rounding.
double NearestWhole(double value) {
#if FLT_EVAL_METHOD == 0
  // From 2^52 on a double has no bits for a fraction: adding 2^52 rounds
  // the fraction away, as the processor rounds, and taking it off again is
  // exact. Doubles are evaluated at their own precision, which this needs.
  constexpr double kNoFraction = 4503599627370496.0;
  const double magnitude = std::fabs(value);
  // Whole already, infinite or NaN.
  if (!(magnitude < kNoFraction)) return value;
  return std::copysign((magnitude + kNoFraction) - kNoFraction, value);
#else
  return std::nearbyint(value);
#endif
}

}  // namespace

std::int16_t RoundHalfEven(double value) {
  const double nearest = NearestWhole(value);
  if (!(nearest >= -32768.0 && nearest <= 32767.0)) throw Failure(kOverflow);
  return static_cast<std::int16_t>(nearest);
}

double RoundDown(double value) {
  const double nearest = NearestWhole(value);
  return nearest > value ? nearest - 1 : nearest;
}

std::string DateText(const Date& date) {
  char text[40];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day,
                date.year);
  return text;
}

std::string IsoDateText(const Date& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month,
                date.day);
  return text;
}

std::string ClockText(const LocalTime& time) {
  return TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
         TwoDigits(time.second);
}

std::string TwoDigits(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string DateText(Platform& platform) { return DateText(platform.Today()); }

std::string DateText(Platform& platform, const std::optional<Date>& held) {
  return held ? DateText(*held) : DateText(platform);
}

std::optional<Date> DateOfText(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') {
    return std::nullopt;
  }
  auto number = [&](std::size_t start, std::size_t length) {
    int value = 0;
    for (std::size_t i = start; i < start + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      value = 10 * value + (text[i] - '0');
    }
    return value;
  };
  const Date date{number(6, 4), number(0, 2), number(3, 2)};
  if (date.year < 0 || !IsCalendarDay(date)) return std::nullopt;
  return date;
}

}  // namespace talvor
