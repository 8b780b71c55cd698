/*
 * Keeps a set of 16-bit counters that wrap and a parallel set of 64-bit counts that saturate, and
 * converts between the two. Positions run from 1 to 28 and reach a field through kCounterOrder,
 * while the exact counts sit at position - 1. The checks at the top run as this compiles, so a
 * field, its place in the order and the count have to change together. The longest call is a
 * maximum wherever the other counters are sums.
 */
#include "stats/counter_set.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace talvor {
namespace {

// Every counter once, and no other: 28 distinct fields of a record of 28.
constexpr bool NamesEveryCounterOnce() {
  if (std::size(kCounterOrder) != CounterSet::kCount) return false;
  for (std::size_t i = 0; i < std::size(kCounterOrder); ++i) {
    if (kCounterOrder[i] == nullptr) return false;
    // Comparing with the earlier entries alone is enough, since each pair is met once, at its
    // later member.
    for (std::size_t j = 0; j < i; ++j) {
      if (kCounterOrder[i] == kCounterOrder[j]) return false;
    }
  }
  return true;
}
static_assert(NamesEveryCounterOnce(),
              "kCounterOrder must name each counter once");
// A field added to CounterSet without raising kCount makes the struct larger than 28 * 2 = 56
// bytes and stops the build here.
static_assert(sizeof(CounterSet) == CounterSet::kCount * sizeof(std::int16_t),
              "a counter is missing in kCounterOrder");

// Must follow the sequence of kCounterOrder: the assertion below compares only the number of
// names, so two swapped names would still compile.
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

std::string_view CounterName(int position) { return kNames[position - 1]; }

std::int16_t& CounterSet::At(int position) {
  return this->*kCounterOrder[position - 1];
}

std::int16_t CounterSet::At(int position) const {
  return this->*kCounterOrder[position - 1];
}

namespace {

// Index 27, from position 28: the one entry that AddExact and ExactReaching must not sum.
constexpr std::size_t kLongestAt = PositionOf(&CounterSet::longestCall) - 1;

}  // namespace

// callsByHour stays at zero, as a CounterSet holds no hours to fill it from.
ExactCounts ExactOf(const CounterSet& counters) {
  ExactCounts counts;
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    counts.added[static_cast<std::size_t>(position - 1)] =
        counters.At(position);
  }
  return counts;
}

// The cast keeps the low 16 bits, so 65,540 would become 4; callsByHour is dropped.
CounterSet CounterSetOf(const ExactCounts& counts) {
  CounterSet counters;
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    counters.At(position) = static_cast<std::int16_t>(
        counts.added[static_cast<std::size_t>(position - 1)]);
  }
  return counters;
}

std::int64_t SaturatingSum(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both operands have the same sign, so the sign of b alone tells which
  // end was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

void AddExact(ExactCounts& counts, const ExactCounts& added) {
  for (std::size_t i = 0; i < counts.added.size(); ++i) {
    counts.added[i] = i == kLongestAt
                          ? std::max(counts.added[i], added.added[i])
                          : SaturatingSum(counts.added[i], added.added[i]);
  }
  for (std::size_t hour = 0; hour < counts.callsByHour.size(); ++hour) {
    counts.callsByHour[hour] =
        SaturatingSum(counts.callsByHour[hour], added.callsByHour[hour]);
  }
}

// With a count of 65,530 and a state of 4, the step is 4 - 65,530 modulo 65,536 = 10, which gives
// 65,540. callsByHour is copied unchanged, since the state does not tell in which hours the calls
// came.
ExactCounts ExactReaching(const ExactCounts& counts, const CounterSet& state) {
  ExactCounts reached = counts;
  for (std::size_t i = 0; i < counts.added.size(); ++i) {
    const std::int64_t value = state.At(static_cast<int>(i) + 1);
    if (i == kLongestAt) {
      reached.added[i] = std::max(counts.added[i], value);
      continue;
    }
    // Both as 16-bit counters: the step is the difference modulo 65,536.
    const auto step = static_cast<std::uint16_t>(
        static_cast<std::uint16_t>(value) -
        static_cast<std::uint16_t>(counts.added[i] & 0xFFFF));
    reached.added[i] = SaturatingSum(counts.added[i], step);
  }
  return reached;
}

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
  if (length > allTime.longestCall) allTime.longestCall = length;
  if (length > today.longestCall) today.longestCall = length;
}

}  // namespace talvor
