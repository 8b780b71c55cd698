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

double LineOf(std::string_view record) {
  // Most records leave the line field blank.
  if (record.size() >= 8 && record[6] == ' ' && record[7] == ' ') return 0;
  if (IsPlainField(record, 6)) return PlainFieldValue(record, 6);
  const double value = LeadingValue(record.substr(6, 2));
  return value > 0 ? value : 0;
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

// Gives `call` its length from `record`, the boundary record below its
// log-off on its line.
void Close(const PendingCall& call, std::string_view record, CallClock& clock,
           CounterSet& allTime, CounterSet& today) {
  const std::int16_t logonMinute = MinuteOfDay(record);
  std::int16_t logoffMinute = call.logoffMinute;
  // The walk goes backwards, so a log-on later in the day than its log-off
  // began before midnight.
  if (logonMinute > logoffMinute) {
    logoffMinute = WrappingAdd(logoffMinute, kMinutesPerDay);
  }
  const auto length = static_cast<std::int16_t>(logoffMinute - logonMinute);
  RaiseLongestCall(allTime, today, length);
  AddMinutes(allTime, today, length);
  clock.exact.added[kMinutesAt] += length;
  std::int64_t& longest = clock.exact.added[kLongestAt];
  if (length > longest) longest = length;
}

// Closes the call pending on `line`, if any.
void CloseOn(double line, std::string_view record, CallClock& clock,
             CounterSet& allTime, CounterSet& today) {
  std::vector<PendingCall>& pending = clock.pending;
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (pending[i].line != line) continue;
    Close(pending[i], record, clock, allTime, today);
    pending[i] = pending.back();
    pending.pop_back();
    return;
  }
}

}  // namespace

void AccountCallTime(std::string_view record, RecordKeywords keywords,
                     CallClock& clock, CounterSet& allTime, CounterSet& today) {
  const double line = LineOf(record);
  if (line == 0) return;
  CloseOn(line, record, clock, allTime, today);
  if ((keywords & kLogoffMask) != 0) {
    clock.pending.push_back(
        {.line = line, .logoffMinute = MinuteOfDay(record)});
    Raise(allTime, today, &CounterSet::calls);
    ++clock.exact.added[kCallsAt];
    ++clock.exact.callsByHour[static_cast<std::size_t>(HourOfCall(record))];
  }
}

void CloseCall(std::string_view record, CallClock& clock, CounterSet& allTime,
               CounterSet& today) {
  if (clock.pending.empty()) return;
  const double line = LineOf(record);
  if (line != 0) CloseOn(line, record, clock, allTime, today);
}

}  // namespace talvor
