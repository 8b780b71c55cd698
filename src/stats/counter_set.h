// The 28 counters of the statistics, kept twice: for all time and for today.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace talvor {

// Signed 16-bit counters in the order the state file stores them.
struct CounterSet {
  std::int16_t doorsOpened = 0;
  std::int16_t messagesLeft = 0;
  std::int16_t bulletinsViewed = 0;
  std::int16_t graphicsCallers = 0;
  std::int16_t plainCallers = 0;
  std::int16_t newUsers = 0;
  std::int16_t baud300 = 0;
  std::int16_t baud1200 = 0;
  std::int16_t baud2400 = 0;
  std::int16_t baud9600 = 0;
  std::int16_t localLogons = 0;
  std::int16_t compressedViews = 0;
  std::int16_t eventsRun = 0;
  std::int16_t downloads = 0;
  std::int16_t uploads = 0;
  std::int16_t droppedCarriers = 0;
  std::int16_t idleTimeouts = 0;
  std::int16_t normalLogoffs = 0;
  std::int16_t ratioRefusals = 0;
  std::int16_t packetDownloads = 0;
  std::int16_t packetMessages = 0;
  std::int16_t timeExpired = 0;
  std::int16_t userListViews = 0;
  std::int16_t conferencesJoined = 0;
  std::int16_t registrationRefusals = 0;
  std::int16_t calls = 0;
  std::int16_t minutesOnline = 0;
  std::int16_t longestCall = 0;

  static constexpr int kCount = 28;

  // The counter at `position`, 1 to 28 in the order above.
  std::int16_t& At(int position);
  std::int16_t At(int position) const;

  void Reset() { *this = CounterSet{}; }

  bool operator==(const CounterSet&) const = default;
};

// Names one counter of a CounterSet.
using Counter = std::int16_t CounterSet::*;

// The counters in the order of the state file.
inline constexpr Counter kCounterOrder[] = {
    &CounterSet::doorsOpened,
    &CounterSet::messagesLeft,
    &CounterSet::bulletinsViewed,
    &CounterSet::graphicsCallers,
    &CounterSet::plainCallers,
    &CounterSet::newUsers,
    &CounterSet::baud300,
    &CounterSet::baud1200,
    &CounterSet::baud2400,
    &CounterSet::baud9600,
    &CounterSet::localLogons,
    &CounterSet::compressedViews,
    &CounterSet::eventsRun,
    &CounterSet::downloads,
    &CounterSet::uploads,
    &CounterSet::droppedCarriers,
    &CounterSet::idleTimeouts,
    &CounterSet::normalLogoffs,
    &CounterSet::ratioRefusals,
    &CounterSet::packetDownloads,
    &CounterSet::packetMessages,
    &CounterSet::timeExpired,
    &CounterSet::userListViews,
    &CounterSet::conferencesJoined,
    &CounterSet::registrationRefusals,
    &CounterSet::calls,
    &CounterSet::minutesOnline,
    &CounterSet::longestCall,
};

// The counter's name in the code and in the history: "doorsOpened" for
// position 1 to "longestCall" for 28.
std::string_view CounterName(int position);
// The position (1 to 28) of `counter`; known when compiling where the
// counter is.
constexpr int PositionOf(Counter counter) {
  for (std::size_t i = 0; i < std::size(kCounterOrder); ++i) {
    if (kCounterOrder[i] == counter) return static_cast<int>(i) + 1;
  }
  return 0;
}

// What the records of one run add to the counters, counted in 64 bits from
// the records themselves, without the wrap: sums for the event counters,
// calls and minutesOnline; for longestCall the longest call of the run. The
// calls are also counted by the hour (columns 1-2) of the record that counts
// each, so the 24 figures sum to the calls.
struct ExactCounts {
  std::array<std::int64_t, CounterSet::kCount> added{};  // by position - 1
  std::array<std::int64_t, 24> callsByHour{};

  std::int64_t& Of(Counter counter) { return added[PositionOf(counter) - 1]; }
  std::int64_t Of(Counter counter) const {
    return added[PositionOf(counter) - 1];
  }
  bool operator==(const ExactCounts&) const = default;
};

// The counters as exact counts, and exact counts of 16 bits as counters.
ExactCounts ExactOf(const CounterSet& counters);
CounterSet CounterSetOf(const ExactCounts& counts);

// a + b, held at the ends of 64 bits: a damaged history may hold any
// figures.
std::int64_t SaturatingSum(std::int64_t a, std::int64_t b);

// Adds what a run added to `counts`: sums, and the longest call.
void AddExact(ExactCounts& counts, const ExactCounts& added);

// Exact counts carried forward to a 16-bit `state` that they should have
// become: each sum grows by the smallest step that reaches the state's
// value modulo 65,536, the longest call to the state's when it is longer.
// Exact while fewer than 65,536 were added since the counts were exact.
ExactCounts ExactReaching(const ExactCounts& counts, const CounterSet& state);

// 16-bit two's complement addition: 32767 + 1 gives -32768.
std::int16_t WrappingAdd(std::int16_t a, std::int16_t b);

// Adds 1 to `counter` in both sets.
void Raise(CounterSet& allTime, CounterSet& today, Counter counter);
// Adds `minutes` to minutesOnline in both sets.
void AddMinutes(CounterSet& allTime, CounterSet& today, std::int16_t minutes);
// In each set on its own, replaces longestCall by `length` when `length` is
// strictly greater.
void RaiseLongestCall(CounterSet& allTime, CounterSet& today,
                      std::int16_t length);

}  // namespace talvor
