// Runs that fail part way, overlap, wait for each other or meet something
// planted at the name of the new state file: none counts a record twice or
// loses a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

namespace fs = std::filesystem;

// The daily report's folder does not exist yet, so each of the five runs reads all the records and
// then fails. The run after them must give the files of a first run. Had a failed run kept a
// counter or a line of the dropped list, the result would differ from the run1 files.
TEST(FailingRuns, AppendNoDroppedCarrierLineUntilOneCompletes) {
  ScratchDir dir;
  dir.Write(
      "TALVOR.CFG",
      ConfigText({"  The Lantern Room  ", "sysop", "caller.log", "alltime.txt",
                  "reports\\today.txt", "yesterday.txt", "dropped.txt"}));
  dir.Write("CALLER.LOG", Expected("day1.log"));
  for (int run = 0; run < 5; ++run) {
    RunOutcome outcome = dir.Run({}, "2026-12-22");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, kBanner + "Processing record number:    10" +
                                  Failure("Path not found", "25B1:0093"));
    // A failed run leaves no list that it made.
    EXPECT_FALSE(dir.Has("DROPPED.TXT")) << run;
    EXPECT_FALSE(dir.Has("TALVOR.DAT")) << run;
  }
  // This removes the one obstacle, and configuration and log stay untouched, so any difference
  // from the expected files could only come from what the failed runs left behind.
  dir.MakeDirectory("reports");
  RunOutcome outcome = dir.Run({}, "2026-12-22");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(dir.Read("DROPPED.TXT"), Expected("run1_dropped.txt"));
  EXPECT_EQ(dir.Read("reports/TODAY.TXT"), Expected("run1_today.txt"));
  EXPECT_EQ(dir.Read("TALVOR.DAT"), Expected("run1_talvor.dat"));
}

// Two boards get the same input. One has its two runs started at once, the other has them one
// after the other and serves as the reference. Equal contents after each round mean that
// overlapping runs gave what taking turns gives.
TEST(Overlap, RunsStartedTogetherCountEachRecordOnce) {
  ScratchDir together;
  ScratchDir inTurn;
  for (const ScratchDir* dir : {&together, &inTurn}) {
    dir->Write("TALVOR.CFG", StandardConfig("dropped.txt"));
    dir->Write("CALLER.LOG", Expected("day1.log"));
  }
  for (int round = 0; round < 12; ++round) {
    // Three days, so that some pairs meet a change of day.
    const std::string date = "2026-12-2" + std::to_string(2 + round / 4);
    // A failure message always carries " in module ", so looking for it catches a failure that the
    // exit status alone might not show.
    for (const RunOutcome& outcome : together.RunTogether(2, date)) {
      EXPECT_EQ(outcome.status, 0) << round << outcome.output;
      EXPECT_EQ(outcome.output.find(" in module "), std::string::npos)
          << round << outcome.output;
    }
    // Two runs, to match the pair started together, so that the boards differ in timing alone.
    inTurn.Run({}, date);
    inTurn.Run({}, date);
    EXPECT_EQ(together.ComparableContents(), inTurn.ComparableContents())
        << round;

    // A name of its own for each round makes a record that was counted twice or lost show up in
    // the reports. The hour follows the round: round 3 logs 13:00 and 13:10, round 11 logs 11:00
    // and 11:10.
    const std::string caller = "CALLER " + std::to_string(round);
    const std::string more =
        Record("1" + std::to_string(round % 10) + ":00 01       " + caller +
               " (2400) (GR)") +
        Record("1" + std::to_string(round % 10) + ":10 01       " + caller +
               " Dropped Carrier");
    together.Append("CALLER.LOG", more);
    inTurn.Append("CALLER.LOG", more);
  }
  // Round 10's caller is the last one that a run reads, in round 11; what round 11 appends is met
  // by no run. The check also rules out that the boards agree only because both lists lack the
  // callers.
  EXPECT_NE(together.Read("DROPPED.TXT").find("CALLER 10 \r\n"),
            std::string::npos);
}

// The test holds the lock for the whole run, so the program has to give up by itself. The run's
// output files lie beside the directory, not in it, so comparing the contents shows only what the
// program changed.
TEST(Overlap, RunThatWaitsPastTheLimitFailsAndChangesNothing) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  dir.Write("CALLER.LOG", Expected("day1.log"));
  const auto before = dir.Contents();
  BoardLockHeld otherRun(dir.Path());
  RunOutcome outcome = dir.Run({}, std::nullopt, ShortWaitBinary());
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output,
            kBanner + Failure("Permission denied", "1A2C:0040"));
  EXPECT_EQ(dir.Contents(), before);
}

// The directory has no configuration, yet the failure shown is that of the lock: the wait comes
// before the configuration is missed.
TEST(Overlap, WaitIsShownOnATerminal) {
  ScratchDir dir;
  BoardLockHeld otherRun(dir.Path());
  const std::string shown = dir.RunOnTerminal(ShortWaitBinary());
  EXPECT_NE(shown.find("Waiting for another run on this board to finish"),
            std::string::npos)
      << shown;
  EXPECT_NE(
      shown.find("Permission denied in module TALVOR20 at address 1A2C:0040"),
      std::string::npos)
      << shown;
  // RunOnTerminal answers this prompt with a key, which lets the program end.
  EXPECT_NE(shown.find("Hit any key to return to system"), std::string::npos);
  EXPECT_TRUE(dir.Names().empty());
}

// The two names differ only in case and both lead to TODAY.TXT. The second run must still find the
// daily report there and bring it up to date, and the directory must hold that one file for both
// names.
TEST(Rotation, DailyAndPreviousDayReportInOneFileMovesNothing) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG",
            ConfigText({"  The Lantern Room  ", "sysop", "caller.log",
                        "alltime.txt", "today.txt", "Today.Txt", "none"}));
  dir.Write("CALLER.LOG", Expected("day1.log"));
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  dir.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOutcome outcome = dir.Run({}, "2026-12-22");
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(dir.Read("TODAY.TXT"), Expected("run2_today.txt"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"ALLTIME.TXT", "CALLER.LOG",
                                                   "TALVOR.CFG", "TALVOR.DAT",
                                                   "TALVOR.HST", "TODAY.TXT"}));
}

// Each case puts something at the name under which the new state is first written. The run must
// either clear it away and save, or fail and leave it, and in neither case touch the file outside.
TEST(PlantedTemporary, IsRemovedAndNeverFollowed) {
  struct Case {
    const char* what;
    std::function<void(const std::string& at, const std::string& outside)>
        plant;
    // True where the run is expected to clear the name and save its state, false where it must
    // fail with the planted thing still there.
    bool saved;
  } cases[] = {
      {"link to a file outside",
       [](const std::string& at, const std::string& outside) {
         fs::create_symlink(outside, at);
       },
       true},
      {"link to nowhere",
       [](const std::string& at, const std::string& outside) {
         // The target would lie in the other scratch directory, so a program that wrote through
         // the link would make a second name there, which the check of its names would find.
         fs::create_symlink(outside + ".missing", at);
       },
       true},
      // A pipe, like a device, is never removed.
      {"FIFO",
       [](const std::string& at, const std::string&) {
         ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
       },
       false},
      {"empty directory",
       [](const std::string& at, const std::string&) {
         fs::create_directory(at);
       },
       true},
      {"directory with a file in it",
       [](const std::string& at, const std::string&) {
         // A directory that holds something cannot be removed by a plain rmdir, unlike the empty
         // one above.
         fs::create_directory(at);
         std::ofstream(at + "/kept") << "kept";
       },
       false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    ScratchDir elsewhere;
    const std::string outside = elsewhere.PathOf("precious");
    elsewhere.Write("precious", "not the board's");
    dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
    dir.Write("CALLER.LOG", Expected("day1.log"));
    const std::string temporary = dir.PathOf("TALVOR.DAT.tmp");
    c.plant(temporary, outside);
    RunOutcome outcome = dir.Run({}, "2026-12-22");
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"precious"})
        << c.what;
    EXPECT_EQ(elsewhere.Read("precious"), "not the board's") << c.what;
    if (c.saved) {
      EXPECT_EQ(outcome.status, 0) << c.what << outcome.output;
      // symlink_status looks at the name itself, so a state file that had become a link would not
      // pass as a regular file.
      EXPECT_TRUE(
          fs::is_regular_file(fs::symlink_status(dir.PathOf("TALVOR.DAT"))))
          << c.what;
      EXPECT_EQ(dir.Read("TALVOR.DAT"), Expected("run1_talvor.dat")) << c.what;
      // Has would follow a link and report one that leads nowhere as absent; symlink_status tells
      // whether the name itself is gone.
      EXPECT_EQ(fs::symlink_status(temporary).type(), fs::file_type::not_found)
          << c.what;
    } else {
      EXPECT_EQ(outcome.status, 1) << c.what;
      EXPECT_EQ(outcome.output,
                kBanner + "Processing record number:    10" +
                    Failure("Path/File access error", "1F04:01C2"))
          << c.what;
      EXPECT_FALSE(dir.Has("TALVOR.DAT")) << c.what;
      // The run that failed leaves no list of its own.
      EXPECT_FALSE(dir.Has("DROPPED.TXT")) << c.what;
      EXPECT_NE(fs::symlink_status(temporary).type(), fs::file_type::not_found)
          << c.what;
    }
  }
}

}  // namespace
}  // namespace talvor::e2e
