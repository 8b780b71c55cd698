// Reading a board's trends: the history's lines by day, exact beyond 16
// bits, with the history's own recovery rule and its damage.
#include "trends/trends.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "app/run.h"
#include "failure_of.h"
#include "fake_platform.h"
#include "records.h"
#include "refused_history_lines.h"
#include "stats/history.h"

namespace talvor {
namespace {

// Runs the real program on a fake platform, then reads the history and state files it wrote and
// checks the days and totals that come back. RunWith appends to one growing log and sets the date,
// so the order of runs within a test decides which calls each run finds new. Tests then damage,
// swap or remove TALVOR.HST and TALVOR.DAT between runs to see which figures survive, which lines
// are skipped and what is refused.
class TrendsOfABoard : public ::testing::Test {
 protected:
  TrendsOfABoard() {
    platform_.SetFile("TALVOR.CFG",
                      "The Board\r\nsysop\r\ncaller.log\r\nall.txt\r\n"
                      "day.txt\r\nprev.txt\r\nNONE\r\n");
    platform_.SetFile("CALLER.LOG", "");
  }

  // Adds `records` to the log and runs on `date`.
  void RunWith(const std::string& records, Date date) {
    // The old records stay in the log, so every run after the first must pass over the calls
    // already counted.
    platform_.SetFile("CALLER.LOG", platform_.File("CALLER.LOG") + records);
    platform_.today = date;
    // A failed ASSERT leaves only this helper, not the test that called it; the screen report then
    // shows why the run failed.
    ASSERT_EQ(RunTalvor(platform_, {}), 0) << platform_.screen.report;
  }

  // `calls` calls of `minutes` minutes each, from 09:00 on.
  static std::string Calls(int calls, int minutes) {
    std::string records;
    // Each call repeats the same times instead of following the last, so the minutes are simply
    // calls times minutes: Calls(2, 30) adds 60.
    for (int i = 0; i < calls; ++i) {
      const int off = 9 * 60 + minutes;
      char offText[8];
      // The hour wraps at midnight: 1,438 minutes from 09:00 is minute 1978, hour 32, written as
      // 08:58.
      std::snprintf(offText, sizeof offText, "%02d:%02d", off / 60 % 24,
                    off % 60);
      records += Record("09:00 01       ANN LEE (2400)") +
                 Record(std::string(offText) + " 01       ANN LEE Logged Off");
    }
    return records;
  }

  Trends Read() { return ReadTrends(platform_, {}); }

  static std::int64_t Of(const DayFigures& day, Counter counter) {
    return day.counts.Of(counter);
  }

  // The test framework builds a new fixture for each test, so no files or error lines carry over.
  FakePlatform platform_;
};

TEST_F(TrendsOfABoard, DaysAreTheHistorysLinesAndTotalsGoPast16Bits) {
  RunWith(Calls(1, 10), {2026, 12, 19});  // the first run
  RunWith(Calls(2, 30), {2026, 12, 20});
  RunWith(Calls(3, 5), {2026, 12, 20});
  // No run on the 21st; on the 22nd 23 calls of 1,438 minutes.
  RunWith(Calls(23, 1438), {2026, 12, 22});
  platform_.opened.clear();
  const Trends trends = Read();
  ASSERT_EQ(trends.days.size(), 3u);
  EXPECT_EQ(IsoDateText(trends.days[0].date), "2026-12-19");
  EXPECT_EQ(IsoDateText(trends.days[1].date), "2026-12-20");
  EXPECT_EQ(IsoDateText(trends.days[2].date), "2026-12-22");
  EXPECT_EQ(Of(trends.days[1], &CounterSet::calls), 5);
  EXPECT_EQ(Of(trends.days[1], &CounterSet::minutesOnline), 75);
  EXPECT_EQ(Of(trends.days[1], &CounterSet::longestCall), 30);
  EXPECT_EQ(trends.days[1].commits, 3);  // a first run's new day, two runs
  EXPECT_EQ(Of(trends.days[2], &CounterSet::minutesOnline), 23 * 1438);
  // A call counts in the hour of its log-off, 08:58 the day after.
  EXPECT_EQ(trends.days[2].counts.callsByHour[8], 23);
  const auto total = [&](Counter counter) {
    return trends.totals[PositionOf(counter) - 1];
  };
  EXPECT_EQ(total(&CounterSet::calls), 29);
  EXPECT_EQ(total(&CounterSet::minutesOnline), 10 + 75 + 23 * 1438);
  EXPECT_EQ(total(&CounterSet::longestCall), 1438);
  // TALVOR.DAT's minutes have wrapped.
  EXPECT_EQ(trends.stateAllTime.minutesOnline,
            static_cast<std::int16_t>(10 + 75 + 23 * 1438 - 65536));
  EXPECT_FALSE(trends.historyMissing);
  EXPECT_EQ(IsoDateText(*trends.firstDate), "2026-12-19");
  EXPECT_EQ(IsoDateText(*trends.baselineDate), "2026-12-19");
  EXPECT_EQ(IsoDateText(trends.today), "2026-12-22");
  EXPECT_EQ(trends.boardName, "The Board");
  EXPECT_NE(trends.allTimeReport.bytes.find("There have been 29 callers"),
            std::string::npos);
  // Read under the lock, which is given back; nothing is written.
  EXPECT_EQ(platform_.readLocksHeld, 0);
  for (const std::string& open : platform_.opened) {
    EXPECT_EQ(open.find("append"), std::string::npos) << open;
    EXPECT_EQ(open.find("replace"), std::string::npos) << open;
  }
}

TEST_F(TrendsOfABoard, WithoutAHistoryTheStateAloneGivesToday) {
  RunWith(Calls(2, 10), {2026, 12, 19});
  RunWith(Calls(1, 20), {2026, 12, 19});
  platform_.Remove("TALVOR.HST");
  const Trends trends = Read();
  EXPECT_TRUE(trends.historyMissing);
  ASSERT_EQ(trends.days.size(), 1u);
  // The state's own day holds only the second run's call. The first run's two calls appear in the
  // all-time figure alone, which is why the total below is 3.
  EXPECT_EQ(Of(trends.days[0], &CounterSet::calls), 1);
  EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1], 3);
  EXPECT_FALSE(trends.firstDate);
}

TEST_F(TrendsOfABoard, DamagedLineIsSkippedAndNamedByItsNumber) {
  RunWith(Calls(1, 10), {2026, 12, 19});
  const std::string first = platform_.File("TALVOR.HST");
  RunWith(Calls(2, 10), {2026, 12, 20});
  const std::string history = platform_.File("TALVOR.HST");
  platform_.SetFile("TALVOR.HST", first + "{\"date\":\"junk\r\n" +
                                      history.substr(first.size()));
  const Trends trends = Read();
  EXPECT_EQ(trends.skippedLines, 1);
  EXPECT_EQ(platform_.errorLines,
            std::vector<std::string>{"talvor-trends: TALVOR.HST line 2: not "
                                     "a line of the history, skipped"});
  EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1], 3);
}

// The lines that a run refuses, read in the whole file: each is skipped and
// said, and the lines around it count.
TEST_F(TrendsOfABoard, EveryLineARunRefusesIsSkippedInTheWholeFile) {
  RunWith(Calls(1, 10), {2026, 12, 19});
  const std::string first = platform_.File("TALVOR.HST");
  RunWith(Calls(2, 10), {2026, 12, 20});
  const std::string history = platform_.File("TALVOR.HST");
  const RefusedHistoryLines lines = HistoryLinesToRefuse();
  for (const std::string& refused : lines.refused) {
    platform_.errorLines.clear();
    platform_.SetFile("TALVOR.HST",
                      first + refused + "\r\n" + history.substr(first.size()));
    const Trends trends = Read();
    EXPECT_EQ(trends.skippedLines, 1) << refused;
    EXPECT_EQ(platform_.errorLines,
              std::vector<std::string>{"talvor-trends: TALVOR.HST line 2: not "
                                       "a line of the history, skipped"})
        << refused;
    EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1], 3) << refused;
  }
}

TEST_F(TrendsOfABoard, LastLineOfACommitThatNeverTookPlaceIsNotCounted) {
  RunWith(Calls(1, 10), {2026, 12, 19});
  RunWith(Calls(2, 10), {2026, 12, 19});
  const std::string committed = platform_.File("TALVOR.HST");
  const std::string state = platform_.File("TALVOR.DAT");
  // A run that died before its rename left its line.
  RunWith(Calls(4, 10), {2026, 12, 19});
  const std::string dead = platform_.File("TALVOR.HST");
  // With the earlier state back, the history's last line belongs to a commit the state knows
  // nothing of. The total must be 1 + 2 = 3, not 7.
  platform_.SetFile("TALVOR.DAT", state);
  const Trends trends = Read();
  EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1], 3);
  // Nothing is changed: the next run takes the line out.
  EXPECT_EQ(platform_.File("TALVOR.HST"), dead);
  // A line cut short never counts either.
  platform_.SetFile("TALVOR.HST", committed + "{\"date\":\"2026-12-19\",\"ti");
  EXPECT_EQ(Read().totals[PositionOf(&CounterSet::calls) - 1], 3);
}

TEST_F(TrendsOfABoard, HistoryOfAnotherBoardOrNoStateIsRefused) {
  RunWith(Calls(1, 10), {2026, 12, 19});
  // A copy with its own files, so the next run on platform_ leaves this board's state behind.
  FakePlatform other = platform_;
  RunWith(Calls(1, 10), {2026, 12, 20});
  other.SetFile("TALVOR.HST", platform_.File("TALVOR.HST"));
  // A state that no line of the history names.
  std::string text = "2.0\r\n";
  for (int i = 0; i < CounterSet::kCount; ++i) text += " 7 \r\n";
  text += "\"X\"\r\n\"12-20-2026\"\r\n";
  for (int i = 0; i < CounterSet::kCount; ++i) text += " 0 \r\n";
  other.SetFile("TALVOR.DAT", text);
  const Failure failure = FailureOf([&] { ReadTrends(other, {}); });
  EXPECT_EQ(failure.File(), "TALVOR.HST");
  EXPECT_EQ(failure.Message(),
            "the history of another board: none of its lines names this "
            "board's TALVOR.DAT");
  // With no state at all the failure names TALVOR.DAT, although the foreign history is still
  // there.
  other.Remove("TALVOR.DAT");
  EXPECT_EQ(FailureOf([&] { ReadTrends(other, {}); }).File(), "TALVOR.DAT");
}

TEST_F(TrendsOfABoard, StatePutBackCountsItsDayOnceAndNamesTheBoard) {
  RunWith(Calls(1, 10), {2026, 12, 21});  // the first run
  RunWith(Calls(1, 10), {2026, 12, 22});
  const std::string older = platform_.File("TALVOR.DAT");
  RunWith(Calls(1, 20), {2026, 12, 22});
  RunWith(Calls(1, 30), {2026, 12, 22});
  // The operator puts the older state back: the next run counts the two
  // calls after it again.
  platform_.SetFile("TALVOR.DAT", older);
  // No new records are needed: the older state makes the calls of 20 and 30 minutes look new
  // again.
  RunWith("", {2026, 12, 22});
  const Trends trends = Read();
  std::int64_t days = 0;
  for (const DayFigures& day : trends.days) days += Of(day, &CounterSet::calls);
  EXPECT_EQ(days, trends.totals[PositionOf(&CounterSet::calls) - 1]);
  // The day holds 10 + 20 + 30 = 60 minutes over three calls. Adding the repeated run to the lines
  // already there would give five calls and 110 minutes.
  EXPECT_EQ(Of(trends.days.back(), &CounterSet::calls), 3);
  EXPECT_EQ(Of(trends.days.back(), &CounterSet::minutesOnline), 60);
  // A state named only as a baseline's source is this board's too.
  platform_.Remove("TALVOR.HST");
  RunWith(Calls(1, 10), {2026, 12, 22});
  const std::string named = platform_.File("TALVOR.DAT");
  // Removing the history again makes the next run start a new one from the state just saved, so
  // that state appears only as the source of the baseline. The second run after it adds a later
  // line.
  platform_.Remove("TALVOR.HST");
  RunWith(Calls(1, 10), {2026, 12, 22});
  RunWith(Calls(1, 10), {2026, 12, 22});
  platform_.SetFile("TALVOR.DAT", named);
  EXPECT_NO_THROW(Read());
}

TEST_F(TrendsOfABoard, DamagedEndIsSaidAndFiguresHeldAtSixtyFourBits) {
  RunWith(Calls(1, 10), {2026, 12, 21});
  RunWith(Calls(1, 10), {2026, 12, 22});
  std::string history = platform_.File("TALVOR.HST");
  // The pattern is nine characters long. A replaced figure begins with 9, so the search cannot
  // match it again and moves on to the next line's count.
  for (std::size_t at = history.find("\"calls\":1"); at != std::string::npos;
       at = history.find("\"calls\":1", at + 1)) {
    history.replace(at, 9, "\"calls\":9223372036854775807");
  }
  platform_.SetFile("TALVOR.HST", history + "garbage");
  const Trends trends = Read();
  // Any further call added to a figure at the 64-bit limit would overflow; the total has to stay
  // at the limit instead of wrapping negative.
  EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1],
            std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(platform_.errorLines,
            std::vector<std::string>{"talvor-trends: TALVOR.HST line 4: not "
                                     "a line of the history, skipped"});
  // A damaged last line is no sign of another board.
  platform_.errorLines.clear();
  // Cuts the last line off at its state entry, so the one line that would name the current state
  // is unreadable. The reading must still go through, with a single error line.
  platform_.SetFile("TALVOR.HST",
                    history.substr(0, history.rfind("\"state\"")) + "x\r\n");
  EXPECT_NO_THROW(Read());
  EXPECT_EQ(platform_.errorLines.size(), 1u);
}

TEST_F(TrendsOfABoard, ClockSetBackFarIsSaidOnceAndItsDaysShownAsTheyStand) {
  RunWith(Calls(1, 10), {2027, 1, 7});
  RunWith(Calls(2, 10), {2027, 1, 8});
  // Set back five days: a new day, earlier, and a run on the day after.
  RunWith(Calls(3, 10), {2027, 1, 3});
  RunWith(Calls(4, 10), {2027, 1, 4});
  const Trends trends = Read();
  EXPECT_EQ(platform_.errorLines,
            std::vector<std::string>{
                "talvor-trends: TALVOR.HST: a line of 2027-01-03 follows "
                "one of 2027-01-08: the clock was set back; the days are "
                "shown as the history holds them"});
  std::vector<std::string> dates;
  for (const DayFigures& day : trends.days) {
    dates.push_back(IsoDateText(day.date));
  }
  EXPECT_EQ(dates, (std::vector<std::string>{"2027-01-03", "2027-01-04",
                                             "2027-01-07", "2027-01-08"}));
  EXPECT_EQ(IsoDateText(trends.today), "2027-01-04");
  EXPECT_EQ(Of(trends.days[0], &CounterSet::calls), 3);
  EXPECT_EQ(Of(trends.days[3], &CounterSet::calls), 2);
}

}  // namespace
}  // namespace talvor
