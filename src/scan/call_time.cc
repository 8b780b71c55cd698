#include "scan/call_time.h"

#include <bit>
#include <iterator>

#include "textio/number_text.h"

namespace talvor {
namespace {

// Where the exact counts of the calls are kept.
constexpr std::size_t kCallsAt = PositionOf(&CounterSet::calls) - 1;
constexpr std::size_t kMinutesAt = PositionOf(&CounterSet::minutesOnline) - 1;
constexpr std::size_t kLongestAt = PositionOf(&CounterSet::longestCall) - 1;

constexpr std::string_view kLogoffKeywords[] = {
    "Dropped", "Event Time", "Forced", "Time Expired", "Idle", "Logged Off",
};

constexpr RecordKeywords kLogoffMask = [] {
  RecordKeywords mask = 0;
  for (const std::string_view& keyword : kLogoffKeywords) {
    mask |= kRecordScanner.Mask(keyword);
  }
  return mask;
}();
static_assert(static_cast<std::size_t>(std::popcount(kLogoffMask)) ==
                  std::size(kLogoffKeywords),
              "a log-off keyword is missing in kRecordKeywords");

// Digits and blanks are what the host writes in the number fields, and
// such a field of two characters reads as its digits, blanks left out.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPlain(char c) { return c == ' ' || IsDigit(c); }

bool IsPlainField(std::string_view record, std::size_t start) {
  return record.size() >= start + 2 && IsPlain(record[start]) &&
         IsPlain(record[start + 1]);
}

int PlainFieldValue(std::string_view record, std::size_t start) {
  int value = 0;
  for (std::size_t i = start; i < start + 2; ++i) {
    if (record[i] != ' ') value = 10 * value + (record[i] - '0');
  }
  return value;
}

bool IsBoundary(std::string_view record) {
  // Most records leave the node field blank.
  if (record.size() >= 8 && record[6] == ' ' && record[7] == ' ') return false;
  if (IsPlainField(record, 6)) return record[6] > '0' || record[7] > '0';
  return LeadingValue(record.substr(6, 2)) > 0;
}

}  // namespace

std::int16_t MinuteOfDay(std::string_view record) {
  // The host writes four digits.
  if (record.size() >= 5 && IsDigit(record[0]) && IsDigit(record[1]) &&
      IsDigit(record[3]) && IsDigit(record[4])) {
    return static_cast<std::int16_t>(
        600 * (record[0] - '0') + 60 * (record[1] - '0') +
        10 * (record[3] - '0') + (record[4] - '0'));
  }
  // Two plain fields give at most 60 * 99 + 99, with nothing to round.
  if (IsPlainField(record, 0) && IsPlainField(record, 3)) {
    return static_cast<std::int16_t>(60 * PlainFieldValue(record, 0) +
                                     PlainFieldValue(record, 3));
  }
  const std::int16_t hourMinutes =
      RoundHalfEven(LeadingValue(record.substr(0, 2)) * 60);
  return RoundHalfEven(hourMinutes + LeadingValue(record.substr(3, 2)));
}

int HourOfCall(std::string_view record) {
  int hour;
  if (IsPlainField(record, 0)) {
    hour = PlainFieldValue(record, 0);
  } else {
    // Rounded down, also below zero, as far as two characters reach.
    hour = static_cast<int>(RoundDown(LeadingValue(record.substr(0, 2))));
  }
  return (hour % 24 + 24) % 24;
}

namespace {

// REQUIRES: `record` is a boundary record and a call is pending.
void Close(std::string_view record, CallClock& clock, CounterSet& allTime,
           CounterSet& today) {
  clock.logonMinute = MinuteOfDay(record);
  // The walk goes backwards, so a log-on later in the day than its log-off
  // began before midnight.
  if (clock.logonMinute > clock.pendingLogoffMinute) {
    clock.pendingLogoffMinute =
        WrappingAdd(clock.pendingLogoffMinute, kMinutesPerDay);
  }
  clock.callLength =
      static_cast<std::int16_t>(clock.pendingLogoffMinute - clock.logonMinute);
  RaiseLongestCall(allTime, today, clock.callLength);
  AddMinutes(allTime, today, clock.callLength);
  clock.exact.added[kMinutesAt] += clock.callLength;
  std::int64_t& longest = clock.exact.added[kLongestAt];
  if (clock.callLength > longest) longest = clock.callLength;
  clock.pendingLogoffMinute = 0;
}

}  // namespace

void AccountCallTime(std::string_view record, RecordKeywords keywords,
                     CallClock& clock, CounterSet& allTime, CounterSet& today) {
  if (!CloseCall(record, clock, allTime, today)) return;
  // A log-off at 00:00 leaves the clock clear, as 0 means nothing pending:
  // that call is counted but never gets a length.
  if ((keywords & kLogoffMask) != 0) {
    clock.pendingLogoffMinute = MinuteOfDay(record);
    Raise(allTime, today, &CounterSet::calls);
    ++clock.exact.added[kCallsAt];
    ++clock.exact.callsByHour[static_cast<std::size_t>(HourOfCall(record))];
  }
}

bool CloseCall(std::string_view record, CallClock& clock, CounterSet& allTime,
               CounterSet& today) {
  if (!IsBoundary(record)) return false;
  if (clock.pendingLogoffMinute != 0) Close(record, clock, allTime, today);
  return true;
}

}  // namespace talvor
