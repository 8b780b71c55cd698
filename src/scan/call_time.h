// Counting and timing calls by pairing log-off and log-on records.
#pragma once

#include <cstdint>
#include <string_view>

#include "scan/record_keywords.h"
#include "stats/counter_set.h"

namespace talvor {

inline constexpr std::int16_t kMinutesPerDay = 1440;

// The pairing state of one walk; starts clear and is never saved.
struct CallClock {
  // Minute of the log-off record that waits for its log-on; 0 when none.
  std::int16_t pendingLogoffMinute = 0;
  std::int16_t logonMinute = 0;
  std::int16_t callLength = 0;
  // What the calls of the walk add, counted exactly: calls (by hour),
  // minutesOnline and the longest call.
  ExactCounts exact;
};

// The hour of the day (0 to 23) of a record that counts a call: the number
// in columns 1-2, an hour past 23 taken into the day that follows.
int HourOfCall(std::string_view record);

// 60 * hour (columns 1-2) + minute (columns 4-5), rounded in two steps.
std::int16_t MinuteOfDay(std::string_view record);

// Handles one record of the walk, newest first, with its keywords that
// kRecordScanner found: a boundary record closes the pending call, and a
// log-off record then opens a new one and counts it.
void AccountCallTime(std::string_view record, RecordKeywords keywords,
                     CallClock& clock, CounterSet& allTime, CounterSet& today);

// The first half of AccountCallTime alone: when `record` is a boundary
// record and a call is pending, gives that call its length. Returns whether
// the record is a boundary record. For the records below the remembered one,
// which close a call that began before the previous run and count nothing
// else.
bool CloseCall(std::string_view record, CallClock& clock, CounterSet& allTime,
               CounterSet& today);

}  // namespace talvor
