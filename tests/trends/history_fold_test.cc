// The history's lines folded into days: sums by date, the baseline that
// restarts the totals, a state put back within a day, and what the state on
// the disk adds at the end.
#include "trends/history_fold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "textio/number_text.h"

namespace talvor {
namespace {

// A run's line on `date` at `hour`:00 that puts state `state` in place and
// adds `calls` calls of 10 minutes each.
HistoryLine RunLine(Date date, int hour, const std::string& state,
                    std::int64_t calls) {
  HistoryLine line;
  line.time = {date, hour, 0, 0};
  line.state = state;
  line.added.Of(&CounterSet::calls) = calls;
  line.added.Of(&CounterSet::minutesOnline) = 10 * calls;
  line.added.Of(&CounterSet::longestCall) = calls == 0 ? 0 : 10;
  line.added.callsByHour[static_cast<std::size_t>(hour)] = calls;
  return line;
}

// A baseline from the state `from` (none: no state), whose all-time calls
// are `calls` and whose day had `today` calls, when it held its day.
Baseline BaselineOf(std::optional<std::string> from, std::int64_t calls,
                    std::optional<std::int16_t> today) {
  Baseline baseline;
  baseline.from = std::move(from);
  baseline.allTime.Of(&CounterSet::calls) = calls;
  if (today) {
    baseline.today = CounterSet{};
    baseline.today->calls = *today;
  }
  return baseline;
}

// A state on the disk of `calls` all-time calls, counting into `date` with
// `today` calls.
StoredState StateOf(std::int16_t calls, std::optional<Date> date,
                    std::int16_t today) {
  StoredState state;
  state.allTime.calls = calls;
  state.date = date;
  state.today.calls = today;
  return state;
}

std::int64_t CallsOf(const ExactCounts& counts) {
  return counts.Of(&CounterSet::calls);
}
std::int64_t TotalCalls(const Trends& trends) {
  return trends.totals[PositionOf(&CounterSet::calls) - 1];
}

constexpr Date kFirst{2026, 12, 19};
constexpr Date kSecond{2026, 12, 21};
constexpr Date kClock{2030, 1, 1};

TEST(HistoryFold, LinesSumIntoTheirDatesAndABaselineRestartsTheTotals) {
  HistoryFold fold;
  HistoryLine first = RunLine(kFirst, 9, "a", 2);
  first.baseline = BaselineOf(std::nullopt, 100, std::nullopt);
  fold.Take(first);
  HistoryLine missed = RunLine(kFirst, 23, "b", 3);
  missed.missed = true;
  fold.Take(missed);
  // An operator's state, of 500 calls: the totals start again from it.
  HistoryLine restarted = RunLine(kSecond, 8, "c", 1);
  restarted.baseline = BaselineOf("x", 500, std::nullopt);
  fold.Take(restarted);
  fold.Take(RunLine(kSecond, 14, "d", 4));
  EXPECT_TRUE(fold.AnyLine());

  const Trends trends =
      fold.Finish(StateOf(505, kSecond, 5), /*lastNamesState=*/true, kClock);
  ASSERT_EQ(trends.days.size(), 2u);
  const DayFigures& day = trends.days[0];
  EXPECT_EQ(IsoDateText(day.date), "2026-12-19");
  EXPECT_EQ(day.commits, 2);
  EXPECT_EQ(day.missedRuns, 1);
  EXPECT_EQ(CallsOf(day.counts), 5);
  EXPECT_EQ(day.counts.Of(&CounterSet::minutesOnline), 50);
  EXPECT_EQ(day.counts.Of(&CounterSet::longestCall), 10);
  EXPECT_EQ(day.counts.callsByHour[9], 2);
  EXPECT_EQ(day.counts.callsByHour[23], 3);
  EXPECT_EQ(CallsOf(trends.days[1].counts), 5);
  EXPECT_EQ(TotalCalls(trends), 505);
  EXPECT_EQ(trends.missedRuns, 1);
  EXPECT_FALSE(trends.historyMissing);
  EXPECT_EQ(IsoDateText(*trends.firstDate), "2026-12-19");
  EXPECT_EQ(IsoDateText(*trends.baselineDate), "2026-12-21");
  EXPECT_EQ(CallsOf(trends.baseline), 500);
  EXPECT_EQ(trends.lastCommit->hour, 14);
  EXPECT_EQ(IsoDateText(trends.today), "2026-12-21");
}

// The day's figures after a baseline line: those the state it loaded had.
TEST(HistoryFold, ABaselineDayGoesOnFromTheStateItLoaded) {
  const struct {
    const char* what;
    Baseline baseline;
    std::int64_t dayCalls;  // after the third line, which adds 1
  } cases[] = {
      // Put back to the state of the day's first line: the second's 2
      // calls are undone.
      {"a state of the day put back", BaselineOf("a", 0, 7), 1 + 1},
      // A state no line of the day put in place: its own count of the day.
      {"a state from elsewhere", BaselineOf("x", 0, 7), 7 + 1},
      // The state of the day before: forgotten at the change of day.
      {"the day before's state", BaselineOf("old", 0, 7), 7 + 1},
      // A state without its day's counters: the day goes on.
      {"a state without its day", BaselineOf("x", 0, std::nullopt), 1 + 2 + 1},
  };
  for (const auto& c : cases) {
    HistoryFold fold;
    fold.Take(RunLine({2026, 12, 18}, 20, "old", 9));
    fold.Take(RunLine(kFirst, 9, "a", 1));
    fold.Take(RunLine(kFirst, 10, "b", 2));
    HistoryLine line = RunLine(kFirst, 11, "c", 1);
    line.baseline = c.baseline;
    fold.Take(line);
    const Trends trends = fold.Finish(StateOf(0, kFirst, 0), false, kClock);
    ASSERT_EQ(trends.days.size(), 2u) << c.what;
    EXPECT_EQ(CallsOf(trends.days[1].counts), c.dayCalls) << c.what;
  }
}

TEST(HistoryFold, TheStateOnTheDiskAddsItsDayAndCarriesTheTotals) {
  HistoryFold fold;
  HistoryLine line = RunLine(kFirst, 9, "a", 2);
  line.baseline = BaselineOf(std::nullopt, 65530, std::nullopt);
  fold.Take(line);
  // 65,532 calls counted; the state's 16 bits hold 0, 65,536 wrapped: 4
  // more were counted since.
  const StoredState state = StateOf(0, kSecond, 3);
  const Trends carried = fold.Finish(state, true, kClock);
  EXPECT_EQ(TotalCalls(carried), 65536);
  ASSERT_EQ(carried.days.size(), 2u);
  EXPECT_EQ(IsoDateText(carried.days[1].date), "2026-12-21");
  EXPECT_EQ(CallsOf(carried.days[1].counts), 3);
  EXPECT_EQ(IsoDateText(carried.today), "2026-12-21");
  EXPECT_EQ(carried.stateAllTime.calls, 0);
  // Its last line not of that state: the lines alone count.
  EXPECT_EQ(TotalCalls(fold.Finish(state, false, kClock)), 65532);
  // A state without a day: today is the last day listed.
  EXPECT_EQ(
      IsoDateText(fold.Finish(StateOf(0, std::nullopt, 0), true, kClock).today),
      "2026-12-19");
}

TEST(HistoryFold, WithoutALineTheStateAloneGivesTheFigures) {
  HistoryFold fold;
  fold.Said(LineFault::kDamaged);
  fold.Said(LineFault::kRepeated);
  fold.Said(LineFault::kBroken);
  EXPECT_FALSE(fold.AnyLine());
  const Trends trends = fold.Finish(StateOf(-3, kFirst, 2), true, kClock);
  EXPECT_TRUE(trends.historyMissing);
  EXPECT_EQ(TotalCalls(trends), -3);  // 16 bits, as TALVOR.DAT holds them
  ASSERT_EQ(trends.days.size(), 1u);
  EXPECT_EQ(CallsOf(trends.days[0].counts), 2);
  EXPECT_FALSE(trends.firstDate);
  EXPECT_FALSE(trends.baselineDate);
  EXPECT_EQ(trends.skippedLines, 2);
  EXPECT_EQ(trends.brokenLines, 1);
  // Without the state's day, the clock's.
  const Trends undated =
      fold.Finish(StateOf(0, std::nullopt, 0), false, kClock);
  EXPECT_TRUE(undated.days.empty());
  EXPECT_EQ(IsoDateText(undated.today), "2030-01-01");
}

}  // namespace
}  // namespace talvor
