// A whole run on the in-memory platform: what each end leaves behind.
#include "app/run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"

namespace talvor {
namespace {

std::string Record(std::string text) {
  text.resize(77, ' ');
  return text + "\r\n";
}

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
  EXPECT_EQ(platform_.FileNames(),
            (std::vector<std::string>{"ALL.TXT", "CALLER.LOG", "DAY.TXT",
                                      "TALVOR.CFG", "TALVOR.DAT"}));
  EXPECT_NE(platform_.File("ALL.TXT").find("Dropped Carrier     1"),
            std::string::npos);
}

TEST_F(RunTest, EmptyLogEndsAfterTheGate) {
  EXPECT_EQ(Run(), 0);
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
  EXPECT_FALSE(platform_.Exists("TALVOR.DAT"));
}

TEST_F(RunTest, BusyBoardFailsBeforeAnyFileIsTouched) {
  platform_.boardBusy = true;
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform_.screen.report,
            "\nPermission denied in module TALVOR20 at address 1A2C:0040\n");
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
  platform_.keyPrompts = 0;
  platform_.promptsUnderLock = 0;
  platform_.openFailures["ALL.TXT"] = "Permission denied";
  platform_.SetFile("CALLER.LOG",
                    platform_.File("CALLER.LOG") +
                        Record("10:05 01       ANN LEE Logged Off"));
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(platform_.keyPrompts, 1);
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
  platform_.SetFile("CALLER.LOG",
                    log + Record("10:00 01       ANN LEE (2400)"));
  EXPECT_EQ(Run(), 0);
  const std::string state = platform_.File("TALVOR.DAT");
  EXPECT_NE(state.find("\"12-22-2026\"\r\n"), std::string::npos);
  const std::string previous = platform_.File("PREV.TXT");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(platform_.File("TALVOR.DAT"), state);
  EXPECT_EQ(platform_.File("PREV.TXT"), previous);
}

}  // namespace
}  // namespace talvor
