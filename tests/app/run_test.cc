// A whole run on the in-memory platform: what each end leaves behind.
#include "app/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "records.h"

namespace talvor {
namespace {

// Runs the whole program against a platform held in memory and checks what a run leaves behind:
// files, screen text, key prompts, locks and exit status. The fixture supplies a board
// configuration, and a test adds a caller log before calling Run. Files stay in platform_ between
// calls, so several Run calls in one test act as successive runs of the same board. The BoardFault
// test builds its own platforms instead, because each fault needs a board that no earlier fault
// has touched.
class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    platform_.SetFile("TALVOR.CFG",
                      "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                      "prev.txt\r\nNone\r\n");
  }

  int Run() { return RunTalvor(platform_, {}); }

  FakePlatform platform_;
};

TEST_F(RunTest, NoneInAnyCaseMeansNoDroppedCarrierList) {
  platform_.SetFile("CALLER.LOG",
                    Record("10:00 01       ANN LEE Dropped Carrier"));
  EXPECT_EQ(Run(), 0);
  // The whole listing is compared, so a list written to a file called NONE would show up here.
  EXPECT_EQ(
      platform_.FileNames(),
      (std::vector<std::string>{"ALL.TXT", "CALLER.LOG", "DAY.TXT",
                                "TALVOR.CFG", "TALVOR.DAT", "TALVOR.HST"}));
  // The drop counts although no log-on for the call comes before it in the log.
  EXPECT_NE(platform_.File("ALL.TXT").find("Dropped Carrier     1"),
            std::string::npos);
}

TEST_F(RunTest, EmptyLogEndsAfterTheGate) {
  EXPECT_EQ(Run(), 0);
  // The test sets no CALLER.LOG, so the run itself made the one listed; it stopped before writing
  // a state or a report.
  EXPECT_EQ(platform_.FileNames(),
            (std::vector<std::string>{"CALLER.LOG", "TALVOR.CFG"}));
  EXPECT_EQ(platform_.screen.Row(1), "TALVOR v2.0 (VESK Log Analyzer)");
  EXPECT_EQ(platform_.screen.Row(4), "");
  EXPECT_TRUE(platform_.screen.finished);
  EXPECT_EQ(platform_.keyPrompts, 0);
}

TEST_F(RunTest, FailureIsReportedOnceWithAPromptAndStatusOne) {
  platform_.SetFile("CALLER.LOG", Record("10:00 01       ANN LEE (2400)"));
  platform_.openFailures["ALL.TXT"] = "Permission denied";
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform_.screen.report,
            "\nPermission denied in module TALVOR20 at address 25B1:004E\n");
  EXPECT_EQ(platform_.keyPrompts, 1);
  EXPECT_TRUE(platform_.screen.finished);
  // With no state saved, the record is not marked as read, and a later run can still count it.
  EXPECT_FALSE(platform_.Exists("TALVOR.DAT"));
}

TEST_F(RunTest, BusyBoardFailsBeforeAnyFileIsTouched) {
  platform_.boardBusy = true;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform_.screen.report,
            "\nPermission denied in module TALVOR20 at address 1A2C:0040\n");
  // The lock comes before even the configuration is read, so a refused run opens nothing.
  EXPECT_TRUE(platform_.opened.empty());
  EXPECT_EQ(platform_.FileNames(), std::vector<std::string>{"TALVOR.CFG"});
}

TEST_F(RunTest, LockIsHeldToTheEndAndFreedBeforeTheKeyPrompt) {
  platform_.SetFile("CALLER.LOG", Record("10:00 01       ANN LEE (2400)"));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform_.locksHeld, 0);
  // A second run while the lock is held is refused.
  auto held = platform_.LockBoard();
  EXPECT_EQ(Run(), 1);
  held.reset();
  // The refused run can prompt while this test holds the lock, which would spoil both counts, so
  // they start again from zero.
  platform_.keyPrompts = 0;
  platform_.promptsUnderLock = 0;
  platform_.openFailures["ALL.TXT"] = "Permission denied";
  platform_.SetFile("CALLER.LOG",
                    platform_.File("CALLER.LOG") +
                        Record("10:05 01       ANN LEE Logged Off"));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform_.keyPrompts, 1);
  // A prompt may wait a long time for its key; with the lock already freed, that wait keeps no
  // other run out.
  EXPECT_EQ(platform_.promptsUnderLock, 0);
}

TEST_F(RunTest, RememberedRecordReadingNoneIsNotTakenForNoState) {
  std::string log = Record("09:00 01       BO RAY (1200)");
  platform_.SetFile("CALLER.LOG", log);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Run(), 0);  // the day after the first run starts
  // Without its blanks this record's marker is "NONE", what a board without
  // a state walks down to.
  log += std::string("NONE").append(75, ' ');
  platform_.SetFile("CALLER.LOG", log);
  EXPECT_EQ(Run(), 0);
  // A record after the NONE one makes the run find its place by that marker. Taking it for a
  // missing state would count the log from its start again.
  platform_.SetFile("CALLER.LOG",
                    log + Record("10:00 01       ANN LEE (2400)"));
  EXPECT_EQ(Run(), 0);
  const std::string state = platform_.File("TALVOR.DAT");
  EXPECT_NE(state.find("\"12-22-2026\"\r\n"), std::string::npos);
  const std::string previous = platform_.File("PREV.TXT");
  // Nothing was added to the log, so this run must change neither the state nor the previous day's
  // report.
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform_.File("TALVOR.DAT"), state);
  EXPECT_EQ(platform_.File("PREV.TXT"), previous);
}

TEST_F(RunTest, EndMarkInACallersTextLosesNoLineOfTheList) {
  platform_.SetFile("TALVOR.CFG",
                    "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                    "prev.txt\r\ndropped.txt\r\n");
  std::string log = Record("10:00 01       ALICE\x1aSMITH Dropped Carrier");
  platform_.SetFile("CALLER.LOG", log);
  EXPECT_EQ(Run(), 0);
  // The second run appends to a list that already holds the first caller. The mark was written
  // there as a question mark, so the list has no early end and BOB JONES follows the whole first
  // line.
  platform_.SetFile("CALLER.LOG",
                    log + Record("10:05 02       BOB JONES Dropped Carrier"));
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform_.File("DROPPED.TXT"), "ALICE?SMITH \r\nBOB JONES \r\n");
}

TEST_F(RunTest, ListRunsInTheLogsOrderWithinARunAndFromRunToRun) {
  platform_.SetFile("TALVOR.CFG",
                    "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                    "prev.txt\r\ndropped.txt\r\n");
  std::string log = Record("10:00 01       ANN (2400)") +
                    Record("10:02 02       BO (2400)") +
                    Record("10:05 02       BO Dropped Carrier") +
                    Record("10:06 01       ANN Dropped Carrier") +
                    Record("10:09 03       CY (1200)") +
                    Record("10:30 03       CY Dropped Carrier");
  platform_.SetFile("CALLER.LOG", log);
  EXPECT_EQ(Run(), 0);
  platform_.SetFile("CALLER.LOG",
                    log + Record("11:00 01       DI Dropped Carrier") +
                        Record("11:05 02       ED Dropped Carrier"));
  EXPECT_EQ(Run(), 0);
  // Order follows the drops, not the log-ons: ANN logged on before BO, but BO dropped at 10:05 and
  // ANN at 10:06. DI and ED come from the second run and are added at the end.
  EXPECT_EQ(platform_.File("DROPPED.TXT"),
            "BO \r\nANN \r\nCY \r\nDI \r\nED \r\n");
}

// A board at a change of day with new records, where looking up or opening
// one of its files fails as a disk fault does: the run fails with the
// fault's message, never taking it for a missing file, and once the fault
// has gone the next run leaves what an unfailed run leaves.
TEST(BoardFault, NoFaultOfAFileIsTakenForAMissingOneOrForSuccess) {
  auto board = [] {
    FakePlatform platform;
    platform.SetFile("TALVOR.CFG",
                     "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\n"
                     "day.txt\r\nprev.txt\r\ndropped.txt\r\n");
    platform.today = {2026, 12, 21};
    platform.SetFile("CALLER.LOG", Record("09:00 01       ANN LEE (2400)"));
    EXPECT_EQ(RunTalvor(platform, {}), 0);
    EXPECT_EQ(RunTalvor(platform, {}), 0);
    platform.SetFile("CALLER.LOG",
                     platform.File("CALLER.LOG") +
                         Record("09:30 01       ANN LEE Dropped Carrier"));
    // The date moves only after both runs of the 21st, so the next run meets a change of day and
    // an unread record together.
    platform.today = {2026, 12, 22};
    return platform;
  };
  FakePlatform clean = board();
  // An assertion that stops the test, since every case below is compared with this board.
  ASSERT_EQ(RunTalvor(clean, {}), 0);
  struct Case {
    std::string path;
    bool lookUp;  // statFailures, else openFailures
  } cases[] = {
      {"TALVOR.CFG", false}, {"CALLER.LOG", false}, {"TALVOR.DAT", true},
      {"TALVOR.DAT", false}, {"DAY.TXT", true},     {"PREV.TXT", true},
      {"ALL.TXT", false},    {"DAY.TXT", false},    {"DROPPED.TXT", false},
  };
  for (const Case& c : cases) {
    FakePlatform platform = board();
    (c.lookUp ? platform.statFailures : platform.openFailures)[c.path] =
        "Device I/O error";
    EXPECT_EQ(RunTalvor(platform, {}), 1) << c.path << " " << c.lookUp;
    // Position 0 means the report starts with the fault's message. The module and address after it
    // are left unchecked, as they can differ with the step that failed.
    EXPECT_EQ(platform.screen.report.find("\nDevice I/O error in module"), 0u)
        << c.path << " " << c.lookUp;
    // Only the faults are cleared; the files stay as the failed run left them, and the next run
    // has to recover from those.
    platform.statFailures.clear();
    platform.openFailures.clear();
    EXPECT_EQ(RunTalvor(platform, {}), 0) << c.path << " " << c.lookUp;
    for (const std::string& name : clean.FileNames()) {
      EXPECT_EQ(platform.File(name), clean.File(name))
          << name << " after " << c.path;
    }
    // The loop above looks only at names the clean board has; comparing the listings also catches
    // a file the failed run left over.
    EXPECT_EQ(platform.FileNames(), clean.FileNames()) << c.path;
  }
}

}  // namespace
}  // namespace talvor
