// A run that fails, or is killed, at any step of a change of day: nothing is
// counted twice, no report is lost, and the next run puts everything right.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/run.h"
#include "fake_platform.h"

namespace talvor {
namespace {

using Files = std::map<std::string, std::string>;

std::string Record(std::string text) {
  text.resize(77, ' ');
  return text + "\r\n";
}

Files FilesOf(const FakePlatform& platform) {
  Files files;
  for (const std::string& name : platform.FileNames()) {
    files[name] = platform.File(name);
  }
  return files;
}

int RunOn(FakePlatform& platform) { return RunTalvor(platform, {}); }

// A board whose state was saved yesterday, with yesterday's daily report on
// the disk and new records in the log, two of them dropped calls.
class DayChangeRun : public ::testing::Test {
 protected:
  DayChangeRun() {
    FakePlatform platform;
    platform.SetFile("TALVOR.CFG",
                     "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                     "prev.txt\r\ndropped.txt\r\n");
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
  FakePlatform Board() const {
    FakePlatform platform;
    for (const auto& [name, bytes] : board_) platform.SetFile(name, bytes);
    platform.today = {2026, 12, 22};
    return platform;
  }

  // After a run that did not complete: the list holds no line of it, and
  // yesterday's daily report is either still in place or moved, not lost.
  void ExpectNothingLost(const FakePlatform& platform, int at) const {
    Files files = FilesOf(platform);
    EXPECT_EQ(files["DROPPED.TXT"], board_.at("DROPPED.TXT")) << at;
    const std::string& yesterday = board_.at("DAY.TXT");
    EXPECT_TRUE(files["DAY.TXT"] == yesterday || files["PREV.TXT"] == yesterday)
        << at;
  }

  Files board_;
  Files unfailed_;
};

TEST_F(DayChangeRun, UnfailedRunMovesYesterdaysReportAndAppendsOnce) {
  EXPECT_EQ(unfailed_.at("PREV.TXT"), board_.at("DAY.TXT"));
  EXPECT_EQ(unfailed_.at("DROPPED.TXT"),
            board_.at("DROPPED.TXT") + "DI FOX \r\nCY DOE \r\n");
}

TEST_F(DayChangeRun, FailureAtAnyStepIsPutRightByTheNextRun) {
  int at = 0;
  for (;; ++at) {
    FakePlatform platform = Board();
    platform.faultAt = at;
    if (RunOn(platform) == 0) {
      // Past the last operation: the run completed.
      EXPECT_TRUE(platform.faultAt.has_value());
      EXPECT_EQ(FilesOf(platform), unfailed_);
      break;
    }
    EXPECT_NE(platform.screen.report.find("Device I/O error"),
              std::string::npos)
        << at;
    ExpectNothingLost(platform, at);
    EXPECT_EQ(RunOn(platform), 0) << at;
    EXPECT_EQ(FilesOf(platform), unfailed_) << at;
  }
  // Rotation, the change of day's save, the walk, both reports, the new
  // state, the append and the rename were all among the faults.
  EXPECT_GT(at, 150);
}

TEST_F(DayChangeRun, KillAtAnyStepRepeatsLinesOnlyAfterTheyAreAppended) {
  const std::string lines = "DI FOX \r\nCY DOE \r\n";
  int repeated = 0;
  for (int at = 0;; ++at) {
    FakePlatform platform = Board();
    platform.faultAt = at;
    platform.fault = FakePlatform::Fault::kKill;
    try {
      RunOn(platform);
      EXPECT_EQ(FilesOf(platform), unfailed_);
      break;
    } catch (const FakePlatform::Killed&) {
    }
    platform.killed = false;
    const bool appended =
        platform.File("DROPPED.TXT") == board_.at("DROPPED.TXT") + lines;
    if (!appended) ExpectNothingLost(platform, at);
    EXPECT_EQ(RunOn(platform), 0) << at;
    Files expected = unfailed_;
    if (appended) {
      // Killed between the append and the rename of the new state.
      expected["DROPPED.TXT"] += lines;
      ++repeated;
    }
    EXPECT_EQ(FilesOf(platform), expected) << at;
  }
  // The list's start of writing, the flushes of the new state and of the
  // list, and the rename: both files go to the disk together, once the
  // lines are appended.
  EXPECT_EQ(repeated, 4);
}

TEST_F(DayChangeRun, NoRequestToStopLandsBetweenTheAppendAndTheRename) {
  FakePlatform platform = Board();
  ASSERT_EQ(RunOn(platform), 0);
  EXPECT_EQ(platform.heldAppends, 1);
  EXPECT_EQ(platform.heldCommits, 1);
  EXPECT_EQ(platform.interruptHolds, 0);
}

TEST_F(DayChangeRun, DiskFullInTheAppendPutsTheListBack) {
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
  EXPECT_EQ(platform.File("DROPPED.TXT"), board_.at("DROPPED.TXT"));
  platform.diskSpace.reset();
  EXPECT_EQ(RunOn(platform), 0);
  EXPECT_EQ(FilesOf(platform), unfailed_);
}

}  // namespace
}  // namespace talvor
