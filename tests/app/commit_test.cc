// A run that fails, is killed or loses its power at any step of a change of
// day: nothing is counted twice, no report is lost or left half written, no
// line of the history or the dropped-carrier list is lost or repeated, and
// the next run puts everything right.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "app/run.h"
#include "fake_platform.h"
#include "records.h"

namespace talvor {
namespace {

using Files = std::map<std::string, std::string>;
using Fault = FakePlatform::Fault;

Files FilesOf(const FakePlatform& platform) {
  Files files;
  for (const std::string& name : platform.FileNames()) {
    files[name] = platform.File(name);
  }
  return files;
}

int RunOn(FakePlatform& platform) { return RunTalvor(platform, {}); }

// The bytes of `name` in `files`, or "<none>".
std::string Of(const Files& files, const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? "<none>" : it->second;
}

// A board whose state was saved yesterday, with yesterday's daily report on
// the disk and new records in the log, two of them dropped calls. The
// reports and the list are in the board's directory, or with the parameter
// in a directory of their own.
class DayChangeRun : public ::testing::TestWithParam<bool> {
 protected:
  DayChangeRun()
      : files_(GetParam() ? "BULL/" : ""),
        all_(files_ + "ALL.TXT"),
        day_(files_ + "DAY.TXT"),
        prev_(files_ + "PREV.TXT"),
        list_(files_ + "DROPPED.TXT") {
    FakePlatform platform = Board({});
    platform.SetFile("TALVOR.CFG", "Board\r\nsysop\r\ncaller.log\r\n" + all_ +
                                       "\r\n" + day_ + "\r\n" + prev_ + "\r\n" +
                                       list_ + "\r\n");
    platform.today = {2026, 12, 21};
    platform.SetFile("CALLER.LOG",
                     Record("09:00 01       ANN LEE (2400) (GR)") +
                         Record("09:20 01       ANN LEE Logged Off"));
    EXPECT_EQ(RunOn(platform), 0);
    platform.SetFile("CALLER.LOG",
                     platform.File("CALLER.LOG") +
                         Record("10:00 02       BO RAY (1200) (NG)") +
                         Record("10:05 02       BO RAY Dropped Carrier"));
    EXPECT_EQ(RunOn(platform), 0);
    // The change of day alone, with nothing new to read.
    {
      FakePlatform idle = Board(FilesOf(platform));
      EXPECT_EQ(RunOn(idle), 0);
      dayChangeState_ = idle.File("TALVOR.DAT");
      dayChangeHistory_ = idle.File("TALVOR.HST");
      dayChangeReport_ = idle.File(day_);
    }
    platform.SetFile("CALLER.LOG",
                     platform.File("CALLER.LOG") +
                         Record("08:00 03       CY DOE (9600) (GR)") +
                         Record("08:30 03       CY DOE Dropped Carrier") +
                         Record("08:40 04       DI FOX (2400) (GR)") +
                         Record("08:45 04       DI FOX Dropped Carrier"));
    board_ = FilesOf(platform);
    FakePlatform clean = Board();
    EXPECT_EQ(RunOn(clean), 0);
    unfailed_ = FilesOf(clean);
  }

  // The board as it stands before the run, on the morning after.
  FakePlatform Board(const Files& files) const {
    FakePlatform platform;
    platform.AddDirectory("BULL");
    for (const auto& [name, bytes] : files) platform.SetFile(name, bytes);
    platform.today = {2026, 12, 22};
    return platform;
  }
  FakePlatform Board() const { return Board(board_); }

  // After a run that stopped at operation `at`: every file is as it was, as
  // the change of day left it, or as the unfailed run left it, and the list
  // holds the run's lines when the run counted. The daily report is the new
  // day's only once the change of day has counted, or while the history's
  // last line tells the next run that the change of day never did, so that
  // a run tried again never moves that report aside as the last day's.
  // Returns whether the list holds the run's lines while the run did not
  // count.
  bool ExpectWholeFiles(const FakePlatform& platform, int at) const {
    const Files files = FilesOf(platform);
    const std::string state = Of(files, "TALVOR.DAT");
    EXPECT_TRUE(state == board_.at("TALVOR.DAT") || state == dayChangeState_ ||
                state == unfailed_.at("TALVOR.DAT"))
        << at;
    const bool counted = state == unfailed_.at("TALVOR.DAT");
    // Yesterday's daily report is either still in place or moved, never
    // lost; once it is moved, today's is missing until the change of day
    // puts the new day's in place, whole.
    const std::string& yesterday = board_.at(day_);
    EXPECT_TRUE(Of(files, day_) == yesterday || Of(files, prev_) == yesterday)
        << at;
    const std::string daily = Of(files, day_);
    // The history holds the committed lines, and at most one more of a
    // commit that did not take place.
    const std::string history = Of(files, "TALVOR.HST");
    if (state == board_.at("TALVOR.DAT")) {
      EXPECT_TRUE(daily == yesterday || daily == "<none>" ||
                  (daily == dayChangeReport_ && history == dayChangeHistory_))
          << at;
    } else {
      EXPECT_TRUE(daily == dayChangeReport_ || daily == unfailed_.at(day_))
          << at;
    }
    const std::string allTime = Of(files, all_);
    EXPECT_TRUE(allTime == board_.at(all_) || allTime == unfailed_.at(all_))
        << at;
    if (counted) {
      EXPECT_EQ(daily, unfailed_.at(day_)) << at;
      EXPECT_EQ(allTime, unfailed_.at(all_)) << at;
    }
    const std::string& listBefore = board_.at(list_);
    const std::string& listAfter = unfailed_.at(list_);
    const std::string list = Of(files, list_);
    if (counted) {
      EXPECT_EQ(list, listAfter) << at;
      EXPECT_EQ(history, unfailed_.at("TALVOR.HST")) << at;
      return false;
    }
    const std::string& committed =
        state == dayChangeState_ ? dayChangeHistory_ : board_.at("TALVOR.HST");
    EXPECT_EQ(history.substr(0, committed.size()), committed) << at;
    EXPECT_LE(
        std::count(history.begin() + committed.size(), history.end(), '\n'), 1)
        << at;
    EXPECT_TRUE(list == listBefore || list == listAfter) << at;
    return list == listAfter;
  }

  // Stops a run at each operation in turn with `fault`, checks what it
  // left, runs again cleanly and expects the unfailed run's files. Returns
  // how many stops left the run's drop lines in the list without counting
  // them, for the next run to take back.
  int Sweep(Fault fault) {
    int uncounted = 0;
    codes_.clear();
    for (int at = 0;; ++at) {
      FakePlatform platform = Board();
      platform.faultAt = at;
      platform.fault = fault;
      int status = -1;
      try {
        status = RunOn(platform);
      } catch (const FakePlatform::Killed&) {
        EXPECT_NE(fault, Fault::kFail) << at;
        platform.killed = false;
      }
      if (status == 0) {
        // Past the last operation: the run completed, and all of it is on
        // the disk.
        EXPECT_TRUE(platform.faultAt.has_value()) << at;
        EXPECT_EQ(FilesOf(platform), unfailed_);
        platform.PowerCut();
        EXPECT_EQ(FilesOf(platform), unfailed_);
        EXPECT_GT(at, 80) << "too few operations: the sweep missed steps";
        return uncounted;
      }
      if (fault == Fault::kFail) {
        EXPECT_EQ(status, 1) << at;
        const std::string& report = platform.screen.report;
        EXPECT_EQ(report.find("\nDevice I/O error in module TALVOR20"), 0u)
            << at;
        codes_.insert(report.substr(report.rfind(' ') + 1, 9));
      }
      if (ExpectWholeFiles(platform, at)) ++uncounted;
      EXPECT_EQ(RunOn(platform), 0) << at;
      EXPECT_EQ(FilesOf(platform), unfailed_) << at;
    }
  }

  const std::string files_;
  const std::string all_;
  const std::string day_;
  const std::string prev_;
  const std::string list_;
  Files board_;
  std::string dayChangeState_;
  std::string dayChangeHistory_;
  std::string dayChangeReport_;
  Files unfailed_;
  // The codes of the failure reports of the last sweep.
  std::set<std::string> codes_;
};

TEST_P(DayChangeRun, UnfailedRunMovesYesterdaysReportAndAppendsOnce) {
  EXPECT_EQ(unfailed_.at(prev_), board_.at(day_));
  EXPECT_EQ(unfailed_.at(list_), board_.at(list_) + "CY DOE \r\nDI FOX \r\n");
}

TEST_P(DayChangeRun, UnfailedRunHasOneHistoryLinePerCommit) {
  const std::string& history = unfailed_.at("TALVOR.HST");
  // Yesterday's first run, the new day that a first run's state begins and
  // the second run; this morning's change of day and this run.
  EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 5);
  EXPECT_EQ(history.substr(0, dayChangeHistory_.size()), dayChangeHistory_);
  EXPECT_NE(history.find("\"before\":9,\"after\":27,"), std::string::npos);
}

TEST_P(DayChangeRun, FailureAtAnyStepIsPutRightByTheNextRun) {
  EXPECT_EQ(Sweep(Fault::kFail), 0);
  // Each step that works on the disk fails with its own code (the walk
  // finds the whole log in the block the newest record came in).
  EXPECT_EQ(codes_,
            (std::set<std::string>{
                "1A2C:0064", "1A2C:00B8", "1F04:0022", "1F04:0071", "1F04:0146",
                "1F04:0178", "1F04:0190", "2287:003A", "2287:0059", "2287:0083",
                "25B1:004E", "25B1:0093", "25B1:00D8", "1F04:01C2", "2287:0162",
                "1F04:01F0", "1F04:0214", "1F04:0238"}));
}

TEST_P(DayChangeRun, KillAtAnyStepNeitherRepeatsNorLosesALine) {
  // Between the append and the rename of the new state, the lines are in
  // the list and the run has not counted: the next run takes them back.
  EXPECT_GT(Sweep(Fault::kKill), 0);
}

TEST_P(DayChangeRun, KilledChangeOfDayTriedADayLaterKeepsTheLastDaysReport) {
  for (int at = 0;; ++at) {
    FakePlatform platform = Board();
    platform.faultAt = at;
    platform.fault = Fault::kKill;
    try {
      if (RunOn(platform) == 0) break;
    } catch (const FakePlatform::Killed&) {
      platform.killed = false;
    }
    const bool dayChanged =
        platform.File("TALVOR.DAT") != board_.at("TALVOR.DAT");
    // Tried again the day after: the day the state still holds ends now,
    // and its report is the one kept as the previous day's.
    platform.today = {2026, 12, 23};
    ASSERT_EQ(RunOn(platform), 0) << at;
    if (!dayChanged) {
      EXPECT_EQ(Of(FilesOf(platform), prev_), board_.at(day_)) << at;
    }
  }
}

TEST_P(DayChangeRun, PowerCutAtAnyStepLosesNothingThatCounted) {
  EXPECT_GT(Sweep(Fault::kPowerCut), 0);
}

TEST_P(DayChangeRun, NoRequestToStopLandsBetweenTheAppendAndTheRename) {
  FakePlatform platform = Board();
  ASSERT_EQ(RunOn(platform), 0);
  // The history line of the change of day, then the run's and its drop
  // lines.
  EXPECT_EQ(platform.heldAppends, 3);
  EXPECT_EQ(platform.renamedWhileHeld,
            (std::set<std::string>{all_, day_, "TALVOR.DAT"}));
  EXPECT_EQ(platform.interruptHolds, 0);
}

TEST_P(DayChangeRun, DiskFullInTheAppendPutsTheListBack) {
  // The lines are the last bytes a run writes: let the disk take all but
  // the last few of them.
  FakePlatform measured = Board();
  measured.diskSpace = 1 << 20;
  ASSERT_EQ(RunOn(measured), 0);
  const std::int64_t written = (1 << 20) - *measured.diskSpace;

  FakePlatform platform = Board();
  platform.diskSpace = written - 5;
  EXPECT_EQ(RunOn(platform), 1);
  EXPECT_EQ(platform.screen.report,
            "\nDisk full in module TALVOR20 at address 2287:0162\n");
  EXPECT_EQ(platform.File(list_), board_.at(list_));
  EXPECT_EQ(platform.File(all_), board_.at(all_));
  platform.diskSpace.reset();
  EXPECT_EQ(RunOn(platform), 0);
  EXPECT_EQ(FilesOf(platform), unfailed_);
}

TEST_P(DayChangeRun, DirectorySyncThatFailsAfterTheRenameLeavesTheRunCounted) {
  // The last operation of the run is the sync of the board's directory.
  FakePlatform measured = Board();
  measured.faultAt = 1 << 20;
  ASSERT_EQ(RunOn(measured), 0);
  const int operations = (1 << 20) - *measured.faultAt;
  FakePlatform platform = Board();
  platform.faultAt = operations - 1;
  EXPECT_EQ(RunOn(platform), 1);
  EXPECT_EQ(platform.screen.report,
            "\nDevice I/O error in module TALVOR20 at address 1F04:01F0\n");
  EXPECT_EQ(FilesOf(platform), unfailed_);
}

INSTANTIATE_TEST_SUITE_P(ReportsBesideTheState, DayChangeRun,
                         ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(ReportsInADirectoryOfTheirOwn, DayChangeRun,
                         ::testing::Values(true));

}  // namespace
}  // namespace talvor
