/*
 * Checks that counters wrap at sixteen bits and that one call updates the all-time set and the
 * day's set, each from its own earlier value.
 */
#include "stats/counter_set.h"

#include <gtest/gtest.h>

namespace talvor {
namespace {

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

  // 32767 + 1 gives -32768, and 32760 + 10 = 32770 gives 32770 - 65536 = -32766. Whole sets are
  // compared, so the counters not named here must stay as they began.
  CounterSet wantAllTime;
  wantAllTime.uploads = -32768;
  wantAllTime.minutesOnline = -32766;
  CounterSet wantToday;
  wantToday.uploads = 5;
  wantToday.minutesOnline = -32758;
  EXPECT_EQ(allTime, wantAllTime);
  EXPECT_EQ(today, wantToday);
}

// With -10 and -20 held, a length of -15 raises only the day's figure. A length of -1 must not
// beat 0, as it would if compared unsigned as 65535.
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
