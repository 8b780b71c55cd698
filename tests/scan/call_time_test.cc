/*
 * Checks how a caller-log record yields a minute, an hour and a line number, and how
 * AccountCallTime turns log-offs and log-ons into call counts and durations. Records are fed
 * newest first, so a log-off is met before the log-on that started its call. The CallClock holds
 * the log-offs still waiting for their start and must be passed on from record to record of one
 * walk. Each finished call is added to both counter sets.
 */
#include "scan/call_time.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "records.h"

namespace talvor {
namespace {

// Handles `record` as the walk does, with the keywords the scanner finds.
void Account(std::string_view record, CallClock& clock, CounterSet& allTime,
             CounterSet& today) {
  // The keywords come from the scanner and not from the test, so these tests also depend on it
  // recognising the log-off texts.
  AccountCallTime(record, kRecordScanner.Find(record).found, clock, allTime,
                  today);
}

// A record with the time in columns 1-5, the boundary field in columns 7-8
// and the caller text from column 16.
std::string Line(std::string_view time, std::string_view boundary,
                 std::string_view text) {
  // Columns not written stay blank, so an empty argument leaves its field blank.
  return RecordWith({{1, time}, {7, boundary}, {16, text}});
}

TEST(MinuteOfDay, RoundsHourAndMinuteFieldsAsNumbers) {
  // The result is hour * 60 + minute with no range check: 99:99 gives 5940 + 99 = 6039, and -1:00
  // gives -60. Text that is no number counts as 0. The hour keeps its fraction until it is
  // multiplied: .5:.5 is 30 + 0.5, which gives 30.
  static const struct {
    std::string_view time;
    std::int16_t minute;
  } kCases[] = {
      {"00:00", 0},   {"10:15", 615}, {"23:59", 1439}, {" 7: 5", 425},
      {"7 :5 ", 425}, {"ab:cd", 0},   {"99:99", 6039}, {"-1:00", -60},
      {".5:.5", 30},  {"00:.5", 0},   {"1E:1.", 61},   {"&H:10", 10},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(MinuteOfDay(Line(c.time, "", "")), c.minute) << c.time;
  }
}

TEST(HourOfCall, IsTheNumberInColumnsOneAndTwoWithinADay) {
  // Minutes do not carry into the hour, so 10:75 stays in hour 10. Hours outside a day wrap by 24
  // into 0 to 23: 31 gives 7 and -1 gives 23.
  const struct {
    std::string_view time;
    int hour;
  } cases[] = {
      {"10:75", 10}, {"09:59", 9},  {" 7:05", 7}, {"24:10", 0},
      {"31:00", 7},  {"-1:00", 23}, {"xx:10", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HourOfCall(Line(c.time, "01", "ANN LEE Logged Off")), c.hour)
        << c.time;
  }
}

TEST(LineOf, IsTheNumberInColumnsSevenAndEightAboveZero) {
  // Zero means the record belongs to no line, which covers blank, zero, negative and unreadable
  // fields. Fractions are kept, hence the double.
  static const struct {
    std::string_view field;
    double line;
  } kCases[] = {
      {"01", 1}, {" 1", 1}, {"1 ", 1}, {"12", 12},  {"  ", 0},
      {"00", 0}, {"-1", 0}, {"ab", 0}, {".5", 0.5}, {"1.", 1},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LineOf(Line("10:00", c.field, "ANN LEE (2400)")), c.line)
        << c.field;
  }
}

// What one walk must leave behind. The totals apply to both counter sets, as each starts at zero.
struct Totals {
  std::int16_t calls;
  std::int16_t minutesOnline;
  std::int16_t longestCall;
  std::vector<PendingCall> pendingAfter;
};

TEST(AccountCallTime, PairsEachLogoffWithTheNextBoundaryRecordOfItsLine) {
  // A call is counted at its log-off, and its minutes are added once an older boundary record of
  // the same line is met. A start later in the day than the end means midnight was passed: 00:20
  // less 23:50 is 20 - 1430 = -1410, plus 1440 gives 30. A log-off that closes a call also opens
  // the one before it: 10:47, 10:30 and 10:00 give 17 + 30 = 47 minutes. Minute 0 is a valid
  // pending time, so it cannot stand for "nothing pending".
  static const struct {
    std::string_view label;
    std::vector<std::string> walk;  // newest first
    Totals expected;
  } kCases[] = {
      {"10:15 to 10:47",
       {Line("10:47", " 1", "Logged Off"), Line("10:15", " 1", "(2400)")},
       {1, 32, 32, {}}},
      {"over midnight",
       {Line("00:20", " 1", "Dropped Carrier"), Line("23:50", " 1", "on")},
       {1, 30, 30, {}}},
      {"same minute",
       {Line("10:15", " 1", "Logged Off"), Line("10:15", " 1", "on")},
       {1, 0, 0, {}}},
      {"log-off at midnight with nothing pending",
       {Line("00:00", " 1", "Logged Off"), Line("23:50", " 1", "on"),
        Line("22:00", " 1", "Logged Off"), Line("21:00", " 1", "on")},
       {2, 70, 60, {}}},
      {"log-off at midnight with a later call pending on its line",
       {Line("00:05", " 1", "Logged Off"), Line("00:00", " 1", "Dropped"),
        Line("23:50", " 1", "on")},
       {2, 15, 10, {}}},
      {"log-off at midnight still pending when the walk ends",
       {Line("00:00", " 2", "Logged Off"), Line("00:00", "  ", "Message Left")},
       {1, 0, 0, {{2, 0}}}},
      {"log-off closes the pending call of its line and opens its own",
       {Line("10:47", " 1", "Logged Off"), Line("10:30", " 1", "Time Expired"),
        Line("10:00", " 1", "on")},
       {2, 47, 30, {}}},
      {"overlapping calls on two lines, and one to midnight",
       {Line("00:00", " 1", "Logged Off"), Line("23:52", " 1", "on"),
        Line("10:50", " 2", "Logged Off"), Line("10:30", " 1", "Logged Off"),
        Line("10:05", " 2", "on"), Line("10:00", " 1", "on")},
       {3, 83, 45, {}}},
      {"another line's log-off between does not close the call",
       {Line("10:47", " 1", "Logged Off"), Line("10:40", " 2", "Dropped"),
        Line("10:15", " 1", "on"), Line("10:10", " 2", "on")},
       {2, 62, 32, {}}},
      {"a line's number, however written, is one line",
       {Line("10:47", "01", "Logged Off"), Line("10:30", "1.", "Idle"),
        Line("10:15", "1 ", "on")},
       {2, 32, 17, {}}},
      {"records between do not close",
       {Line("10:47", " 1", "Logged Off"), Line("10:40", "  ", "Message Left"),
        Line("10:30", " 0", "Idle"), Line("10:20", "ab", "Forced"),
        Line("10:18", "12", "on"), Line("10:15", " 1", "on")},
       {1, 32, 32, {}}},
      {"still pending when the walk ends, one call per line",
       {Line("10:47", " 1", "Event Time"), Line("10:40", " 3", "Forced"),
        Line("10:30", "12", "on")},
       {2, 0, 0, {{1, 647}, {3, 640}}}},
      {"log-on with nothing pending",
       {Line("10:15", " 1", "on")},
       {0, 0, 0, {}}},
      {"blank or zero boundary field is no call",
       {Line("10:47", "  ", "Logged Off"), Line("10:46", "0 ", "Logged Off"),
        Line("10:45", "-1", "Logged Off"), Line("10:15", " 1", "on")},
       {0, 0, 0, {}}},
      {"fractional boundary field counts",
       {Line("10:47", ".5", "Logged Off"), Line("10:15", ".5", "on")},
       {1, 32, 32, {}}},
      {"keywords anywhere, in their case only",
       {Line("10:47", " 1", "logged off IDLE"),
        RecordWith({{1, "10:40"}, {7, " 1"}, {70, "Forced"}}),
        Line("10:00", " 1", "Idle Time Up"), Line("09:00", " 1", "on")},
       {2, 100, 60, {}}},
  };
  for (const auto& c : kCases) {
    // A new clock for each case, since a log-off left pending would pair with a record of the next
    // case.
    CallClock clock;
    CounterSet allTime;
    CounterSet today;
    for (const std::string& record : c.walk) {
      Account(record, clock, allTime, today);
    }
    for (const CounterSet* set : {&allTime, &today}) {
      const char* name = set == &allTime ? "allTime" : "today";
      EXPECT_EQ(set->calls, c.expected.calls) << c.label << ", " << name;
      EXPECT_EQ(set->minutesOnline, c.expected.minutesOnline)
          << c.label << ", " << name;
      EXPECT_EQ(set->longestCall, c.expected.longestCall)
          << c.label << ", " << name;
    }
    // The clock keeps its own total of minutes. The sets start at zero and no case exceeds 100
    // minutes, so nothing wraps and the two must agree.
    EXPECT_EQ(clock.exact.Of(&CounterSet::minutesOnline),
              c.expected.minutesOnline)
        << c.label;
    EXPECT_EQ(clock.pending, c.expected.pendingAfter) << c.label;
  }
}

TEST(AccountCallTime, EachLogoffKeywordOpensACall) {
  static const std::string_view kKeywords[] = {
      "Dropped", "Event Time", "Forced", "Time Expired", "Idle", "Logged Off",
  };
  for (std::string_view keyword : kKeywords) {
    CallClock clock;
    CounterSet allTime;
    CounterSet today;
    // One log-off with no older record: the call is counted at once and stays pending at 10 * 60 +
    // 47 = 647.
    Account(Line("10:47", " 1", keyword), clock, allTime, today);
    EXPECT_EQ(allTime.calls, 1) << keyword;
    EXPECT_EQ(clock.pending, (std::vector<PendingCall>{{1, 647}})) << keyword;
  }
}

TEST(AccountCallTime, LongestCallIsKeptPerSetAndSumsWrap) {
  CallClock clock;
  CounterSet allTime;
  CounterSet today;
  // The sets start with different values to show that each is updated from its own. The 32-minute
  // call does not beat 100 but does beat 5.
  allTime.longestCall = 100;
  allTime.minutesOnline = 32767 - 10;
  allTime.calls = 32767;
  today.longestCall = 5;
  Account(Line("10:47", " 1", "Logged Off"), clock, allTime, today);
  Account(Line("10:15", " 1", "on"), clock, allTime, today);
  EXPECT_EQ(allTime.longestCall, 100);
  EXPECT_EQ(today.longestCall, 32);
  // 32757 + 32 = 32789, which wraps in 16 bits to 32789 - 65536 = -32747. The call count wraps
  // likewise, from 32767 to -32768.
  EXPECT_EQ(allTime.minutesOnline, -32768 + 21);
  EXPECT_EQ(today.minutesOnline, 32);
  EXPECT_EQ(allTime.calls, -32768);
  EXPECT_EQ(today.calls, 1);
  EXPECT_TRUE(clock.pending.empty());
}

}  // namespace
}  // namespace talvor
