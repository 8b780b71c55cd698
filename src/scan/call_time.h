// Counting and timing calls by pairing each log-off record with the log-on
// record of the same line.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "scan/record_keywords.h"
#include "stats/counter_set.h"

namespace talvor {

inline constexpr std::int16_t kMinutesPerDay = 1440;

// A call whose log-off record the walk has met and whose log-on record it
// has not met yet.
struct PendingCall {
  // The line the call came in on: columns 7-8 of its records, as a number.
  double line;
  std::int16_t logoffMinute;
  bool operator==(const PendingCall&) const = default;
};

// The pairing state of one walk; starts clear and is never saved.
struct CallClock {
  // At most one call per line, in no particular order.
  std::vector<PendingCall> pending;
  // What the calls of the walk add, counted exactly: calls (by hour),
  // minutesOnline and the longest call.
  ExactCounts exact;
};

// The hour of the day (0 to 23) of a record that counts a call: the number
// in columns 1-2, an hour past 23 taken into the day that follows.
int HourOfCall(std::string_view record);

// 60 * hour (columns 1-2) + minute (columns 4-5), rounded in two steps.
std::int16_t MinuteOfDay(std::string_view record);

// The line of a boundary record, a record that begins or ends a call:
// columns 7-8 read as a number, when that is above 0. 0 for every other
// record.
double LineOf(std::string_view record);

// Handles one record of the walk, newest first, with its keywords that
// kRecordScanner found: a boundary record closes the call pending on its
// line, and a log-off record then opens a new one there and counts it.
void AccountCallTime(std::string_view record, RecordKeywords keywords,
                     CallClock& clock, CounterSet& allTime, CounterSet& today);

// The first half of AccountCallTime alone: when `record` is a boundary
// record and a call is pending on its line, gives that call its length. For
// the records below the remembered one, which close the calls that began
// before the previous run and count nothing else.
void CloseCall(std::string_view record, CallClock& clock, CounterSet& allTime,
               CounterSet& today);

}  // namespace talvor
