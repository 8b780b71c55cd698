// Whole runs on the in-memory platform and the history they leave: a line
// per commit, exact beyond 16 bits, and the walk stopped by the place of the
// remembered record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"
#include "fake_platform.h"
#include "records.h"
#include "stats/fingerprint.h"
#include "stats/history.h"
#include "stats/state_file.h"
#include "trends/trends.h"

namespace talvor {
namespace {

// The lines of a history, each with its line end.
std::vector<std::string> LinesOf(const std::string& history) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < history.size();) {
    const std::size_t next = history.find("\r\n", start) + 2;
    lines.push_back(history.substr(start, next - start));
    start = next;
  }
  return lines;
}

class HistoryRun : public ::testing::Test {
 protected:
  HistoryRun() {
    platform_.SetFile("TALVOR.CFG",
                      "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                      "prev.txt\r\ndropped.txt\r\n");
    platform_.SetFile("CALLER.LOG", "");
  }

  // Adds `records` to the log and runs on `date`.
  void RunWith(const std::string& records, Date date) {
    platform_.SetFile("CALLER.LOG", platform_.File("CALLER.LOG") + records);
    platform_.today = date;
    ASSERT_EQ(RunTalvor(platform_, {}), 0) << platform_.screen.report;
  }

  std::vector<HistoryLine> Lines() const {
    std::vector<HistoryLine> lines;
    for (const std::string& text : LinesOf(platform_.File("TALVOR.HST"))) {
      const std::string body = text.substr(0, text.size() - 2);
      std::optional<HistoryLine> line = ParseHistoryLine(body);
      EXPECT_TRUE(line) << body;
      if (line) lines.push_back(*line);
    }
    return lines;
  }

  // The counters of the state on the disk, loaded on its own day.
  CounterSet Loaded(bool today) {
    FakePlatform copy = platform_;
    CounterSet allTime;
    CounterSet day;
    History history(copy, "NONE");
    LoadState(copy, allTime, day, history);
    return today ? day : allTime;
  }

  FakePlatform platform_;
};

// A call from `on` to `off` ("HH:MM") on node 01.
std::string Call(const std::string& on, const std::string& off,
                 const std::string& how = "Logged Off") {
  return Record(on + " 01       ANN LEE (2400) (GR)") +
         Record(off + " 01       ANN LEE " + how);
}

TEST_F(HistoryRun, DaysSumToTheirReportsAndTotalsGoPast16Bits) {
  constexpr Date kDay0{2026, 12, 19};
  constexpr Date kDay1{2026, 12, 20};
  constexpr Date kDay2{2026, 12, 21};
  RunWith(Call("09:00", "09:20"), kDay0);  // the first run
  // Day 1: two runs, three calls of 10, 30 and 5 minutes, one dropped.
  RunWith(Call("10:00", "10:10"), kDay1);
  RunWith(Call("13:00", "13:30") + Call("13:40", "13:45", "Dropped Carrier"),
          kDay1);
  const CounterSet day1 = Loaded(true);
  // Day 2: 23 calls of 1438 minutes, 33,074 in all: past 32,767.
  std::string longCalls;
  for (int i = 0; i < 23; ++i) longCalls += Call("00:01", "23:59");
  RunWith(longCalls, kDay2);
  const CounterSet day2 = Loaded(true);
  const CounterSet allTime = Loaded(false);

  // The first run; the new day that follows a first run and day 1's two
  // runs; day 2's change of day and its run.
  const std::vector<HistoryLine> lines = Lines();
  const CommitKind kinds[] = {CommitKind::kRun,    CommitKind::kNewDay,
                              CommitKind::kRun,    CommitKind::kRun,
                              CommitKind::kNewDay, CommitKind::kRun};
  ASSERT_EQ(lines.size(), std::size(kinds));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, kinds[i]) << i;
  }
  EXPECT_EQ(lines[0].baseline, Baseline{});
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].baseline) << i;
  }
  ExactCounts sums[3];
  ExactCounts total;
  for (const HistoryLine& line : lines) {
    std::int64_t calls = 0;
    for (std::int64_t n : line.added.callsByHour) calls += n;
    EXPECT_EQ(calls, line.added.Of(&CounterSet::calls));
    const int day = line.time.date.day - 19;
    for (int i = 0; i < CounterSet::kCount; ++i) {
      sums[day].added[i] += line.added.added[i];
      total.added[i] += line.added.added[i];
    }
  }
  // Worked out by hand.
  EXPECT_EQ(sums[1].Of(&CounterSet::calls), 3);
  EXPECT_EQ(sums[1].Of(&CounterSet::minutesOnline), 45);
  EXPECT_EQ(sums[1].Of(&CounterSet::droppedCarriers), 1);
  EXPECT_EQ(sums[2].Of(&CounterSet::calls), 23);
  EXPECT_EQ(sums[2].Of(&CounterSet::minutesOnline), 33074);
  EXPECT_EQ(total.Of(&CounterSet::minutesOnline), 20 + 45 + 33074);
  // Each day's sums are its daily figures, the longest call aside (a
  // maximum); past 16 bits the state's counters wrap.
  for (int i = 1; i < CounterSet::kCount - 1; ++i) {
    EXPECT_EQ(sums[1].added[i - 1], day1.At(i)) << CounterName(i);
    EXPECT_EQ(static_cast<std::int16_t>(sums[2].added[i - 1]), day2.At(i))
        << CounterName(i);
    EXPECT_EQ(static_cast<std::int16_t>(total.added[i - 1]), allTime.At(i))
        << CounterName(i);
  }
  EXPECT_EQ(day2.minutesOnline, 33074 - 65536);
  EXPECT_EQ(lines[5].added.Of(&CounterSet::longestCall), 1438);
  EXPECT_EQ(lines[5].added.callsByHour[23], 23);
  // Each line names the state its commit put in place.
  EXPECT_EQ(lines.back().state, FingerprintOf(platform_.File("TALVOR.DAT")));
  EXPECT_EQ(lines.back().log, (LogPlace{.records = 2 * (1 + 1 + 2 + 23),
                                        .bytes = 79 * 2 * (1 + 1 + 2 + 23)}));
}

TEST_F(HistoryRun, RecordThatComesAgainNoLongerStopsTheWalkEarly) {
  // A nightly event writes the same record every night.
  const std::string event = Record("04:15 00       Event #1 Executed");
  const std::string night = Call("01:00", "01:20") + event;
  const std::string day = Call("10:00", "10:30") + Call("11:00", "11:05");
  RunWith(Call("09:00", "09:10") + event, {2026, 12, 21});
  RunWith(day + night + day, {2026, 12, 22});
  FakePlatform once;
  once.SetFile("TALVOR.CFG", platform_.File("TALVOR.CFG"));
  once.SetFile("CALLER.LOG", platform_.File("CALLER.LOG"));
  ASSERT_EQ(RunTalvor(once, {}), 0);
  CounterSet allTime;
  CounterSet today;
  History history(once, "NONE");
  LoadState(once, allTime, today, history);
  EXPECT_EQ(Loaded(false).calls, allTime.calls);
  EXPECT_EQ(allTime.calls, 1 + 2 + 1 + 2);
  EXPECT_EQ(Loaded(false).eventsRun, 2);
  EXPECT_FALSE(Lines().back().missed);
}

TEST_F(HistoryRun, TrimmedLogIsSearchedByTextAndSaysRecordsMayBeMissed) {
  RunWith(Call("09:00", "09:10"), {2026, 12, 21});
  // The operator starts the log afresh.
  platform_.SetFile("CALLER.LOG", "");
  RunWith(Call("10:00", "10:30"), {2026, 12, 21});
  EXPECT_TRUE(Lines().back().missed);
  EXPECT_EQ(Lines().back().examined, 2);
}

TEST_F(HistoryRun, RestoredStateTakesNothingOutAndStartsABaseline) {
  RunWith(Call("09:00", "09:10"), {2026, 12, 21});
  const std::string older = platform_.File("TALVOR.DAT");
  RunWith(Call("10:00", "10:30"), {2026, 12, 21});
  const std::string history = platform_.File("TALVOR.HST");
  platform_.SetFile("TALVOR.DAT", older);
  RunWith(Call("11:00", "11:05"), {2026, 12, 21});
  EXPECT_EQ(platform_.File("TALVOR.HST").substr(0, history.size()), history);
  // The restored state is a first run's, so a change of day follows.
  const std::vector<HistoryLine> lines = Lines();
  const HistoryLine& day = lines[lines.size() - 2];
  EXPECT_EQ(day.kind, CommitKind::kNewDay);
  ASSERT_TRUE(day.baseline);
  EXPECT_EQ(day.baseline->from, FingerprintOf(older));
  EXPECT_EQ(day.baseline->allTime.Of(&CounterSet::calls), 1);
  EXPECT_FALSE(lines.back().baseline);
}

TEST_F(HistoryRun, DropLinesShorterThanWhatFollowsTheEndMarkAreTakenBack) {
  // A list padded after its end mark, longer than the lines appended.
  const std::string padded = "OLD \r\n\x1a" + std::string(100, '\0');
  platform_.SetFile("DROPPED.TXT", padded);
  RunWith(Call("09:00", "09:10", "Dropped Carrier"), {2026, 12, 21});
  const FakePlatform unfailed = platform_;
  // The same run once more, as if killed before its rename.
  platform_.SetFile("DROPPED.TXT", padded);
  platform_.Remove("TALVOR.HST");
  platform_.Remove("TALVOR.DAT");
  platform_.SetFile("CALLER.LOG", "");
  RunWith(Call("09:00", "09:10", "Dropped Carrier"), {2026, 12, 21});
  platform_.Remove("TALVOR.DAT");
  ASSERT_EQ(RunTalvor(platform_, {}), 0);
  EXPECT_TRUE(platform_.screen.notes.empty());
  EXPECT_EQ(platform_.File("DROPPED.TXT"), unfailed.File("DROPPED.TXT"));
  EXPECT_EQ(platform_.File("TALVOR.HST"), unfailed.File("TALVOR.HST"));
}

TEST_F(HistoryRun, RunWithNothingNewAppendsNothing) {
  RunWith(Call("09:00", "09:10"), {2026, 12, 21});
  RunWith("", {2026, 12, 21});
  const std::string history = platform_.File("TALVOR.HST");
  RunWith("", {2026, 12, 21});
  EXPECT_EQ(platform_.File("TALVOR.HST"), history);
}

TEST_F(HistoryRun, StateOfTheFirstVersionIsTheBaselineOfARunLine) {
  std::string state = "1.0\r\n";
  for (int i = 1; i <= CounterSet::kCount; ++i) {
    state += i == 26 ? " 40 \r\n" : " 0 \r\n";
  }
  state += "\"NONE\"\r\n";
  platform_.SetFile("TALVOR.DAT", state);
  RunWith(Call("09:00", "09:10"), {2026, 12, 21});
  const std::vector<HistoryLine> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].kind, CommitKind::kRun);
  ASSERT_TRUE(lines[0].baseline);
  EXPECT_EQ(lines[0].baseline->from, FingerprintOf(state));
  EXPECT_EQ(lines[0].baseline->allTime.Of(&CounterSet::calls), 40);
  EXPECT_FALSE(lines[0].baseline->today);
  EXPECT_EQ(Loaded(false).calls, 41);
}

// A board of four lines: a first run, a change of day and two runs.
class ChainedHistory : public HistoryRun {
 protected:
  ChainedHistory() {
    RunWith(Call("09:00", "09:10"), {2026, 12, 19});
    RunWith(Call("09:00", "09:10") + Call("10:00", "10:10"), {2026, 12, 20});
    RunWith(Call("11:00", "11:10") + Call("11:20", "11:30") +
                Call("12:00", "12:10"),
            {2026, 12, 20});
    lines_ = LinesOf(platform_.File("TALVOR.HST"));
  }

  std::string Joined(const std::vector<std::size_t>& which) const {
    std::string history;
    for (std::size_t i : which) history += lines_[i];
    return history;
  }
  // The last line as another board would have written it.
  std::string Foreign() const {
    std::string line = lines_[3];
    const HistoryLine parsed =
        *ParseHistoryLine(line.substr(0, line.size() - 2));
    for (const std::string& state : {*parsed.from, parsed.state}) {
      line.replace(line.find(state), state.size(),
                   FingerprintOf("another board's " + state));
    }
    return line;
  }

  std::vector<std::string> lines_;
};

TEST_F(ChainedHistory, CopiedTakenOutOrForeignLinesCountEachCommitOnce) {
  ASSERT_EQ(lines_.size(), 4u);
  struct {
    const char* what;
    std::string history;
    std::string said;  // by talvor-trends
    std::string mended;
  } const cases[] = {
      {"the last line copied", Joined({0, 1, 2, 3}) + lines_[3],
       "line 5: a copy of a line before it, skipped", Joined({0, 1, 2, 3})},
      {"a line taken out", Joined({0, 1, 3}),
       "line 3: does not follow the line before it", Joined({0, 1, 3})},
      {"a line of another board at the end", Joined({0, 1, 2, 3}) + Foreign(),
       "line 5: does not follow the line before it, skipped",
       Joined({0, 1, 2, 3})},
      {"a line of another board between two",
       Joined({0, 1, 2}) + Foreign() + lines_[3],
       "line 4: does not follow the line before it, skipped",
       Joined({0, 1, 2, 3})},
      {"the first line, with its baseline, copied between two",
       Joined({0, 1, 2}) + lines_[0] + lines_[3],
       "line 4: a copy of a line before it, skipped", Joined({0, 1, 2, 3})},
  };
  const FakePlatform board = platform_;
  for (const auto& c : cases) {
    platform_ = board;
    platform_.SetFile("TALVOR.HST", c.history);
    const Trends trends = ReadTrends(platform_, {});
    EXPECT_EQ(trends.totals[PositionOf(&CounterSet::calls) - 1], 6) << c.what;
    EXPECT_EQ(platform_.errorLines,
              std::vector<std::string>{"talvor-trends: TALVOR.HST " + c.said})
        << c.what;
    // The next run finds its last two lines out of their chain, or keeps
    // its lines as they stand.
    RunWith("", {2026, 12, 20});
    EXPECT_EQ(platform_.File("TALVOR.HST"), c.mended) << c.what;
    if (c.mended != c.history) {
      EXPECT_EQ(platform_.File("TALVOR.HST.DAMAGED-1"), c.history) << c.what;
    }
  }
}

TEST_F(HistoryRun, MendedHistoryCarriesItsExactTotalsToTheState) {
  // Three days of 23 calls of 1438 minutes: 99,222 minutes, past 16 bits.
  std::string longCalls;
  for (int i = 0; i < 23; ++i) longCalls += Call("09:00", "08:58");
  RunWith(longCalls, {2026, 12, 19});
  RunWith(longCalls, {2026, 12, 20});
  RunWith(longCalls, {2026, 12, 21});
  const auto minutes = [&] {
    return ReadTrends(platform_, {})
        .totals[PositionOf(&CounterSet::minutesOnline) - 1];
  };
  const std::int64_t exact = minutes();
  ASSERT_EQ(exact, 3 * 23 * 1438);
  // The last line, which put the state on the disk in place, is damaged.
  const std::string history = platform_.File("TALVOR.HST");
  const std::size_t last = history.rfind("\r\n", history.size() - 3) + 2;
  platform_.SetFile("TALVOR.HST", history.substr(0, last) + "{\"junk\r\n");
  RunWith(Call("10:00", "10:30"), {2026, 12, 21});
  const std::vector<HistoryLine> lines = Lines();
  // The lines before it, a line that carries their totals to the state,
  // and the run's own.
  ASSERT_GE(lines.size(), 3u);
  const HistoryLine& mend = lines[lines.size() - 2];
  EXPECT_EQ(mend.kind, CommitKind::kMend);
  ASSERT_TRUE(mend.baseline);
  EXPECT_EQ(mend.baseline->allTime.Of(&CounterSet::minutesOnline), exact);
  EXPECT_EQ(minutes(), exact + 30);
  EXPECT_EQ(lines.back().from, mend.state);
}

TEST_F(HistoryRun, MendWithNoStateOnTheDiskBeginsItsTotalsAnew) {
  // The operator deletes TALVOR.DAT: counting begins again from the whole
  // log, whether the history is damaged or not.
  const FakePlatform empty = platform_;
  const auto totalsAfterTheStateIsDeleted = [&](bool damaged) {
    platform_ = empty;
    RunWith(Call("09:00", "09:10"), {2026, 12, 20});
    RunWith(Call("10:00", "10:10"), {2026, 12, 20});
    if (damaged) {
      platform_.SetFile("TALVOR.HST",
                        platform_.File("TALVOR.HST") + "{\"junk\r\n");
    }
    platform_.Remove("TALVOR.DAT");
    RunWith(Call("11:00", "11:10"), {2026, 12, 20});
    return ReadTrends(platform_, {}).totals;
  };
  const auto undamaged = totalsAfterTheStateIsDeleted(false);
  EXPECT_EQ(undamaged[PositionOf(&CounterSet::calls) - 1], 3);
  EXPECT_EQ(totalsAfterTheStateIsDeleted(true), undamaged);
}

}  // namespace
}  // namespace talvor
