#include "stats/counter_set.h"

#include <gtest/gtest.h>

namespace talvor {
namespace {

TEST(CounterSet, PositionsFollowTheStateFileOrder) {
  static constexpr Counter kOrder[] = {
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
  static_assert(std::size(kOrder) == CounterSet::kCount);
  CounterSet set;
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    set.At(position) = static_cast<std::int16_t>(position * 11);
  }
  const CounterSet& readOnly = set;
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    EXPECT_EQ(set.*kOrder[position - 1], position * 11) << position;
    EXPECT_EQ(readOnly.At(position), position * 11) << position;
  }
}

TEST(CounterSet, AdditionWrapsAtSixteenBits) {
  static const struct {
    std::int16_t a, b, sum;
  } kCases[] = {
      {32767, 1, -32768},  {-32768, -1, 32767}, {32767, 32767, -2},
      {-32768, -32768, 0}, {-5, 3, -2},         {1439, 1440, 2879},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(WrappingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
  }
}

TEST(CounterSet, RaiseAndAddChangeBothSetsAndWrap) {
  CounterSet allTime;
  CounterSet today;
  allTime.uploads = 32767;
  today.uploads = 4;
  allTime.minutesOnline = 32760;
  today.minutesOnline = -32768;
  Raise(allTime, today, &CounterSet::uploads);
  AddMinutes(allTime, today, 10);

  CounterSet wantAllTime;
  wantAllTime.uploads = -32768;
  wantAllTime.minutesOnline = -32766;
  CounterSet wantToday;
  wantToday.uploads = 5;
  wantToday.minutesOnline = -32758;
  EXPECT_EQ(allTime, wantAllTime);
  EXPECT_EQ(today, wantToday);
}

TEST(CounterSet, LongestCallRisesOnlyPastEachSetsOwnSignedMaximum) {
  static const struct {
    std::int16_t allTime, today, length, wantAllTime, wantToday;
  } kCases[] = {
      {100, 5, 32, 100, 32},     {5, 100, 32, 32, 100},
      {32, 32, 32, 32, 32},      {0, 0, -1, 0, 0},
      {-10, -20, -15, -10, -15}, {-32768, 0, 1439, 1439, 1439},
  };
  for (const auto& c : kCases) {
    CounterSet allTime;
    CounterSet today;
    allTime.longestCall = c.allTime;
    today.longestCall = c.today;
    RaiseLongestCall(allTime, today, c.length);
    EXPECT_EQ(allTime.longestCall, c.wantAllTime)
        << c.allTime << "/" << c.today << " with " << c.length;
    EXPECT_EQ(today.longestCall, c.wantToday)
        << c.allTime << "/" << c.today << " with " << c.length;
  }
}

}  // namespace
}  // namespace talvor
