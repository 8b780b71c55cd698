/*
 * Maps positions 1 to 28 to counters and their names, and applies each update to the all-time and
 * today sets alike. Both At overloads go through kCounterOrder, while CounterName reads a parallel
 * table of names. Checks made at compile time tie the two tables and the record to the same count.
 */
#include "stats/counter_set.h"

#include <iterator>

namespace talvor {
namespace {

// Every counter once, and no other: 28 distinct fields of a record of 28.
constexpr bool NamesEveryCounterOnce() {
  if (std::size(kCounterOrder) != CounterSet::kCount) return false;
  // Comparing each entry with those before it covers every pair once.
  for (std::size_t i = 0; i < std::size(kCounterOrder); ++i) {
    if (kCounterOrder[i] == nullptr) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kCounterOrder[i] == kCounterOrder[j]) return false;
    }
  }
  return true;
}
static_assert(NamesEveryCounterOnce(),
              "kCounterOrder must name each counter once");
// Catches a field added to the record alone: 28 counters take 56 bytes, a 29th would make 58.
static_assert(sizeof(CounterSet) == CounterSet::kCount * sizeof(std::int16_t),
              "a counter is missing in kCounterOrder");

// Only the number of names is checked, so each must stand at the same place as its field in
// kCounterOrder.
constexpr std::string_view kNames[] = {
    "doorsOpened",
    "messagesLeft",
    "bulletinsViewed",
    "graphicsCallers",
    "plainCallers",
    "newUsers",
    "baud300",
    "baud1200",
    "baud2400",
    "baud9600",
    "localLogons",
    "compressedViews",
    "eventsRun",
    "downloads",
    "uploads",
    "droppedCarriers",
    "idleTimeouts",
    "normalLogoffs",
    "ratioRefusals",
    "packetDownloads",
    "packetMessages",
    "timeExpired",
    "userListViews",
    "conferencesJoined",
    "registrationRefusals",
    "calls",
    "minutesOnline",
    "longestCall",
};
static_assert(std::size(kNames) == CounterSet::kCount);

}  // namespace

// Positions start at 1, so 28 reads index 27; the caller must keep to that range.
std::string_view CounterName(int position) { return kNames[position - 1]; }

std::int16_t& CounterSet::At(int position) {
  return this->*kCounterOrder[position - 1];
}

std::int16_t CounterSet::At(int position) const {
  return this->*kCounterOrder[position - 1];
}

// For -1 + 1 the sum is 65535 + 1 = 65536, whose low 16 bits give 0.
std::int16_t WrappingAdd(std::int16_t a, std::int16_t b) {
  // Unsigned arithmetic cannot overflow, and the conversion back is modular.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(a) +
                                   static_cast<std::uint16_t>(b));
}

void Raise(CounterSet& allTime, CounterSet& today, Counter counter) {
  allTime.*counter = WrappingAdd(allTime.*counter, 1);
  today.*counter = WrappingAdd(today.*counter, 1);
}

void AddMinutes(CounterSet& allTime, CounterSet& today, std::int16_t minutes) {
  allTime.minutesOnline = WrappingAdd(allTime.minutesOnline, minutes);
  today.minutesOnline = WrappingAdd(today.minutesOnline, minutes);
}

void RaiseLongestCall(CounterSet& allTime, CounterSet& today,
                      std::int16_t length) {
  // The sets are tested apart because their maxima differ: with 50 and 20 stored, a length of 30
  // changes only today's.
  if (length > allTime.longestCall) allTime.longestCall = length;
  if (length > today.longestCall) today.longestCall = length;
}

}  // namespace talvor
