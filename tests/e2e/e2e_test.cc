// End-to-end runs of the built program in fresh directories, comparing what
// it leaves byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

// Starts the built program in a fresh ScratchDir and compares its exit status, printed text and
// files with what is expected. The Startup tests cover the configuration, the names in it and a
// caller log that does not exist yet. The Board tests start from a configuration and a log of ten
// records and mostly chain runs: TALVOR.DAT carries the counters, the day and the newest counted
// record to the next run, so the order of runs and appends decides the result. FullDisk does the
// same on a small mounted file system. The program's path must be set in main before the tests
// start.
TEST(Startup, MissingConfigurationFailsAfterBanner) {
  ScratchDir dir;
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("File not found", "1A2C:0064"));
  EXPECT_TRUE(dir.Names().empty());
}

// The file is written as MYBOARD.CFG but asked for as "  myboard.cfg", so the run finds it only if
// the leading blanks go and the letters are raised.
TEST(Startup, CommandTailIsTrimmedAndUpperCased) {
  ScratchDir dir;
  dir.Write("MYBOARD.CFG", StandardConfig());
  RunOutcome run = dir.Run({"  myboard.cfg"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, kBanner + MadeEmptyLog("CALLER.LOG", "MYBOARD.CFG"));
  // The configured name is upper-cased, and a new file gets that name.
  EXPECT_EQ(dir.Read("CALLER.LOG"), "");
}

TEST(Startup, ArgumentsAreJoinedIntoOnePath) {
  ScratchDir dir;
  RunOutcome run = dir.Run({"my", "board.cfg"});
  EXPECT_EQ(run.status, 1);
  // "MY BOARD.CFG" does not exist; the blank between the words is kept.
  EXPECT_EQ(run.output, kBanner + Failure("File not found", "1A2C:0064"));
}

// A full configuration has seven lines; this one stops after the sixth, where the drop log's name
// would stand. The failure has to come before the caller log is made, or CALLER.LOG would show up
// in the directory.
TEST(Startup, ShortConfigurationTouchesNothing) {
  ScratchDir dir;
  std::string six = ConfigText({"Board", "sysop", "caller.log", "alltime.txt",
                                "today.txt", "yesterday.txt"});
  dir.Write("TALVOR.CFG", six);
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            kBanner + Failure("Input past end of file", "1A2C:0064"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TALVOR.CFG"});
  EXPECT_EQ(dir.Read("TALVOR.CFG"), six);
}

// A drop log is configured here, so the exact list of names also shows that such a run makes no
// DROPPED.TXT, no reports and no TALVOR.DAT.
TEST(Startup, MissingCallerLogIsCreatedEmptyAndNothingElse) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner + MadeEmptyLog("CALLER.LOG", "TALVOR.CFG"));
  EXPECT_EQ(dir.Names(),
            (std::vector<std::string>{"CALLER.LOG", "TALVOR.CFG"}));
  EXPECT_EQ(dir.Read("CALLER.LOG"), "");
}

// The configuration itself can be read, so the failure carries another code than a missing
// configuration does: 1A2C:00B8 instead of 1A2C:0064. A run makes a missing caller log, but not
// the directory it should stand in.
TEST(Startup, CallerLogInMissingDirectoryIsPathNotFound) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", ConfigText({"B", "s", "logs\\caller.log", "a.txt",
                                      "t.txt", "y.txt", "NONE"}));
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Path not found", "1A2C:00B8"));
}

// The empty name has a message of its own; the wildcard, the drive letter and the quote share the
// shorter one.
TEST(Startup, BadFileNamesFailBeforeTheDisk) {
  struct Case {
    std::string callerLog;
    std::string message;
  } cases[] = {
      {"", "Bad file name or number"},
      {"caller?.log", "Bad file name"},
      {"c:caller.log", "Bad file name"},
      {"call\"er.log", "Bad file name"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("TALVOR.CFG", ConfigText({"B", "s", c.callerLog, "a.txt", "t.txt",
                                        "y.txt", "NONE"}));
    RunOutcome run = dir.Run({});
    EXPECT_EQ(run.status, 1) << c.callerLog;
    EXPECT_EQ(run.output, kBanner + Failure(c.message, "1A2C:00B8"))
        << c.callerLog;
    // Linux would accept a name such as caller?.log, so the listing is what proves that the name
    // was refused before a file was made.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"TALVOR.CFG"});
  }
}

// Covers two ways to end: without a configuration the first run fails, and with one the second
// makes the empty log and succeeds.
TEST(Startup, RedirectedOutputHoldsNoControlSequence) {
  ScratchDir dir;
  RunOutcome failed = dir.Run({});
  dir.Write("TALVOR.CFG", StandardConfig());
  RunOutcome ended = dir.Run({});
  for (const std::string& output : {failed.output, ended.output}) {
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
  }
}

// A board with the standard configuration and the fixture log of a day.
class Board : public ::testing::Test {
 protected:
  // The drop log is switched on by naming it, so that DROPPED.TXT is among the files the tests can
  // compare.
  Board() {
    dir_.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
    dir_.Write("CALLER.LOG", Expected("day1.log"));
  }

  // Passes no arguments, so the run takes its configuration from TALVOR.CFG. The date is fixed
  // because rotation and the dated lines depend on it.
  RunOutcome RunOn(const std::string& date) { return dir_.Run({}, date); }

  // All files but the configuration and the log, by name.
  std::vector<std::pair<std::string, std::string>> Outputs() const {
    // Keeps the names beside the contents, so that comparing two results also notices a file that
    // appeared or went away. TALVOR.DAT is included.
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : dir_.Names()) {
      if (name != "TALVOR.CFG" && name != "CALLER.LOG") {
        files.emplace_back(name, dir_.Read(name));
      }
    }
    return files;
  }

  // GoogleTest builds a new fixture object for each test, so no state passes from one Board test
  // to another.
  ScratchDir dir_;
};

// With no daily report from an earlier run there is nothing to move aside, hence no YESTERDAY.TXT.
TEST_F(Board, FirstRunWritesReportsAndStateByteForByte) {
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner + Progress(10));
  EXPECT_EQ(dir_.Read("ALLTIME.TXT"), Expected("run1_alltime.txt"));
  EXPECT_EQ(dir_.Read("TODAY.TXT"), Expected("run1_today.txt"));
  EXPECT_EQ(dir_.Read("TALVOR.DAT"), Expected("run1_talvor.dat"));
  EXPECT_EQ(dir_.Read("DROPPED.TXT"), Expected("run1_dropped.txt"));
  EXPECT_FALSE(dir_.Has("YESTERDAY.TXT"));
}

// The first run's report moves to YESTERDAY.TXT although the date is the same. The second run
// examines 2 records, not 12, because its walk stops at the newest record saved by the first.
TEST_F(Board, NextRunRotatesEvenOnTheSameDay) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner + Progress(2));
  EXPECT_EQ(dir_.Read("ALLTIME.TXT"), Expected("run2_alltime.txt"));
  EXPECT_EQ(dir_.Read("TODAY.TXT"), Expected("run2_today.txt"));
  EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), Expected("run2_yesterday.txt"));
  EXPECT_EQ(dir_.Read("TALVOR.DAT"), Expected("run2_talvor.dat"));
  EXPECT_EQ(dir_.Read("DROPPED.TXT"), Expected("run2_dropped.txt"));
}

// Two runs come first because the run after the very first one still moves a report aside. Only
// from the third on does a run with nothing new leave the files as they are.
TEST_F(Board, SameDayWithNothingNewChangesNothing) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  auto before = Outputs();
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner + kNothingNew);
  EXPECT_EQ(Outputs(), before);
}

TEST_F(Board, SameDayContinuesTodaysCounts) {
  RunOn("2026-12-22");
  RunOn("2026-12-22");  // nothing new; the first run's day moves aside
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG",
              Record("11:00 04       GUS HALE (CORK) (1200) (GR)") +
                  Record("11:30 04       GUS HALE Logged Off"));
  // Only the two records of the 11:00 call are new to this run; the 9 minutes have to come from
  // the counters saved in TALVOR.DAT.
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.output, kBanner + Progress(2));
  std::string today = dir_.Read("TODAY.TXT");
  // One call of 9 minutes before, one of 30 now.
  EXPECT_NE(today.find("There have been 2 callers for a total of 39 minutes"),
            std::string::npos)
      << today;
  // The longest call is the larger of the saved 9 minutes and the new 30, not the sum.
  EXPECT_NE(today.find("The longest call was 30 minutes."), std::string::npos);
}

TEST_F(Board, ChangeOfDayWithNothingNewRotatesOnceAndWritesTheNewDaysReport) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  // Taken before the date changes: this report must reach YESTERDAY.TXT and stay there through the
  // runs that follow.
  const std::string lastDaily = dir_.Read("TODAY.TXT");
  const std::string state = dir_.Read("TALVOR.DAT");
  const std::string allTime = dir_.Read("ALLTIME.TXT");
  // The change of day is saved at once: the new day's report, the new date
  // and the day's counters at zero, everything else as it was.
  std::string newDay = state.substr(0, state.find("\"12-22-2026\"\r\n"));
  newDay += "\"12-23-2026\"\r\n";
  // The day's 28 counters close the state file, each on a line of its own with a blank on both
  // sides of the zero. What stands before the date is copied from the old state, so it must not
  // change.
  for (int i = 1; i <= 28; ++i) newDay += " 0 \r\n";

  // The first pass changes the day, the second finds it already changed. Rotating again would put
  // the new day's empty report over lastDaily in YESTERDAY.TXT.
  for (int run = 0; run < 2; ++run) {
    RunOutcome outcome = RunOn("2026-12-23");
    EXPECT_EQ(outcome.output, kBanner + kNothingNew);
    EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), lastDaily) << run;
    EXPECT_EQ(dir_.Read("TODAY.TXT"), Expected("new_day_today.txt")) << run;
    EXPECT_EQ(dir_.Read("TALVOR.DAT"), newDay) << run;
    EXPECT_EQ(dir_.Read("ALLTIME.TXT"), allTime) << run;
  }

  // The first call of the new day, 07:00 to 07:05, must give 1 caller and 5 minutes. More than
  // that would mean that counts of 12-22 had leaked into 12-23.
  dir_.Append("CALLER.LOG",
              Record("07:00 01       IDA JUNG (BERN) (2400) (GR)") +
                  Record("07:05 01       IDA JUNG Logged Off"));
  RunOutcome outcome = RunOn("2026-12-23");
  EXPECT_EQ(outcome.output, kBanner + Progress(2));
  EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), lastDaily);
  std::string today = dir_.Read("TODAY.TXT");
  EXPECT_NE(today.find("Daily Caller Log Analysis For: 12-23-2026"),
            std::string::npos);
  EXPECT_NE(today.find("There have been 1 callers for a total of 5 minutes"),
            std::string::npos)
      << today;
  EXPECT_NE(dir_.Read("TALVOR.DAT").find("\"12-23-2026\""), std::string::npos);
}

// A date earlier than the saved one must neither rotate the reports nor move the saved day back.
// The calls of 12-23 add up over three runs: 5 minutes, then 20 more from the run dated 12-22 for
// 25, then 5 more for 30.
TEST_F(Board, ClockSetBackCountsIntoTheSavedDay) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  const std::string lastDaily = dir_.Read("TODAY.TXT");
  dir_.Append("CALLER.LOG",
              Record("07:00 01       IDA JUNG (BERN) (2400) (GR)") +
                  Record("07:05 01       IDA JUNG Logged Off"));
  RunOn("2026-12-23");
  // A hand run with the clock a day behind: the day of the board goes on.
  dir_.Append("CALLER.LOG", Record("07:10 02       JO KERR (1200) (NG)") +
                                Record("07:30 02       JO KERR Logged Off"));
  RunOutcome behind = RunOn("2026-12-22");
  EXPECT_EQ(behind.status, 0);
  EXPECT_EQ(behind.output, kBanner +
                               "Today's date 12-22-2026 is before the saved "
                               "day 12-23-2026: counting into it\n" +
                               Progress(2));
  // Had the run dated 12-22 changed the day, the report of 12-23 would stand here instead.
  EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), lastDaily);
  const std::string today = dir_.Read("TODAY.TXT");
  EXPECT_NE(today.find("Daily Caller Log Analysis For: 12-23-2026"),
            std::string::npos)
      << today;
  EXPECT_NE(today.find("There have been 2 callers for a total of 25 minutes"),
            std::string::npos)
      << today;
  EXPECT_NE(dir_.Read("ALLTIME.TXT").find("Through: 12-23-2026"),
            std::string::npos);
  EXPECT_NE(dir_.Read("TALVOR.DAT").find("\"12-23-2026\""), std::string::npos);
  // The scheduler's next run carries on with the same day.
  dir_.Append("CALLER.LOG", Record("07:40 01       KAI LUND (9600) (GR)") +
                                Record("07:45 01       KAI LUND Logged Off"));
  RunOutcome next = RunOn("2026-12-23");
  EXPECT_EQ(next.output, kBanner + Progress(2));
  EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), lastDaily);
  EXPECT_NE(dir_.Read("TODAY.TXT")
                .find("There have been 3 callers for a total of 30 minutes"),
            std::string::npos);
}

// A daily report that cannot be looked up is not the same as one that is absent. Treating it as
// absent would change the day without keeping the old report, so the run has to fail with the
// state and YESTERDAY.TXT as they were.
TEST_F(Board, DailyReportThatCannotBeLookedUpFailsTheChangeOfDay) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  std::filesystem::remove(dir_.PathOf("TODAY.TXT"));
  // A link to itself, which no lookup can follow.
  std::filesystem::create_symlink("TODAY.TXT", dir_.PathOf("TODAY.TXT"));
  const std::string state = dir_.Read("TALVOR.DAT");
  const std::string previous = dir_.Read("YESTERDAY.TXT");
  RunOutcome run = RunOn("2026-12-23");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Path not found", "1F04:0146"));
  EXPECT_EQ(dir_.Read("TALVOR.DAT"), state);
  EXPECT_EQ(dir_.Read("YESTERDAY.TXT"), previous);
}

// A version 1.0 state has the version line, 28 counters and the newest record in quotes, but no
// date and no counters for the day.
TEST_F(Board, VersionOneStateIsReadAndSavedDated) {
  std::string state = "1.0\r\n";
  for (int i = 1; i <= 28; ++i) state += " 0 \r\n";
  state.append("\"")
      .append(Record("09:00          Event # 2 Run"))
      .append("\"\r\n");
  dir_.Write("TALVOR.DAT", state);
  // Gives a rotation something to move, so the missing YESTERDAY.TXT below shows that an undated
  // state causes none.
  dir_.Write("TODAY.TXT", "kept");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOutcome run = RunOn("2026-12-22");
  // Two records, not all twelve: the record quoted in the old state was recognised in the log and
  // ended the walk.
  EXPECT_EQ(run.output, kBanner + Progress(2));
  EXPECT_FALSE(dir_.Has("YESTERDAY.TXT"));
  std::string saved = dir_.Read("TALVOR.DAT");
  EXPECT_EQ(saved.substr(0, 5), "2.0\r\n");
  EXPECT_NE(saved.find("\"\r\n\"12-22-2026\"\r\n"), std::string::npos);
  // The date and the day's 28 counters make up 29 of these 60 line ends; the other 31 belong to
  // what stands before the date.
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 60);
}

// Sets the saved number of calls to the highest signed 16-bit value and lets one more call come
// in: 32767 + 1 is stored as -32768. The minus sign takes the place of the blank that stands
// before other numbers, which is why the report reads "been-32768".
TEST_F(Board, CountersWrapAtSixteenBits) {
  RunOn("2026-12-22");
  std::string state = dir_.Read("TALVOR.DAT");
  // calls is the 26th counter, the 27th line of the file.
  std::size_t at = 0;
  for (int line = 1; line < 27; ++line) at = state.find('\n', at) + 1;
  state.replace(at, state.find('\n', at) + 1 - at, " 32767 \r\n");
  dir_.Write("TALVOR.DAT", state);
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(dir_.Read("TALVOR.DAT").find("-32768 \r\n"), std::string::npos);
  EXPECT_NE(dir_.Read("ALLTIME.TXT").find("There have been-32768 callers"),
            std::string::npos);
}

// The newest record is saved as quoted text and has to match the log again on the next run.
// Quotes, commas, leading blanks and the DOS end-of-file mark 0x1A are characters that reading
// such text back could cut or change. Without a match the second run would examine older records
// instead of reporting nothing new.
TEST_F(Board, AwkwardNewestRecordsStopTheNextRunExactly) {
  const std::string awkward[] = {
      Record("12:00          Message Left, with \"quotes\", to ALL"),
      Record("  12:01        Message Left by a record with leading blanks"),
      Record("12:02          Message Left \x1a with an end mark"),
      Record("12:03          Message Left, commas, and, more"),
  };
  RunOn("2026-12-22");
  for (const std::string& record : awkward) {
    dir_.Append("CALLER.LOG", record);
    RunOutcome first = RunOn("2026-12-22");
    EXPECT_EQ(first.output, kBanner + Progress(1)) << record;
    RunOutcome again = RunOn("2026-12-22");
    EXPECT_EQ(again.output, kBanner + kNothingNew) << record;
  }
}

TEST_F(Board, CutShortStateFailsBeforeAnyReport) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  std::string state = dir_.Read("TALVOR.DAT");
  // Sixty bytes end among the first counters: after the 5 bytes of the version line, at most 11
  // lines of at least 5 bytes fit, and 28 are needed.
  dir_.Write("TALVOR.DAT", state.substr(0, 60));
  // New records and a new date give the run a reason both to rotate and to count, so the unchanged
  // files show that the state is read before either happens.
  dir_.Append("CALLER.LOG", Record("07:00 01       IDA JUNG Logged Off"));
  auto before = Outputs();
  RunOutcome run = RunOn("2026-12-23");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            kBanner + Failure("Input past end of file", "1F04:0071"));
  EXPECT_EQ(Outputs(), before);
}

// 99999 is above 32767, the limit of a signed 16-bit counter. The file also ends after two
// counters, yet the message is "Overflow": the value is checked as it is read, before the missing
// third one is noticed.
TEST_F(Board, CounterOutsideSixteenBitsIsOverflow) {
  dir_.Write("TALVOR.DAT", "2.0\r\n 1 \r\n 99999 \r\n");
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Overflow", "1F04:0071"));
  EXPECT_EQ(dir_.Read("TALVOR.DAT"), "2.0\r\n 1 \r\n 99999 \r\n");
  EXPECT_FALSE(dir_.Has("ALLTIME.TXT"));
}

// Twenty bytes are less than one record. The label is printed without a line end, and the line
// break comes from the start of the failure text.
TEST_F(Board, TinyCallerLogIsBadRecordNumber) {
  dir_.Write("CALLER.LOG", std::string(20, 'x'));
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + "Processing record number:" +
                            Failure("Bad record number", "2287:0059"));
}

// The progress shows that all ten records were walked before the title made the run fail. Since no
// state is saved, those records are not marked as counted.
TEST_F(Board, LongTitleFailsBeforeTheReports) {
  dir_.Write("TALVOR.CFG",
             ConfigText({std::string(82, 'T'), "s", "caller.log", "alltime.txt",
                         "today.txt", "yesterday.txt", "none"}));
  RunOutcome run = RunOn("2026-12-22");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + "Processing record number:    10" +
                            Failure("Illegal function call", "25B1:0018"));
  EXPECT_FALSE(dir_.Has("ALLTIME.TXT"));
  EXPECT_FALSE(dir_.Has("TALVOR.DAT"));
}

// Writing to a pipe whose reader has gone normally ends a process by signal. Status 0, the saved
// state and the daily report show that the run carries on without its screen output.
TEST_F(Board, ReaderOfTheOutputGoneStillCompletesTheRun) {
  EXPECT_EQ(dir_.RunIntoClosedPipe({}), 0);
  EXPECT_EQ(dir_.Read("TALVOR.DAT").substr(0, 5), "2.0\r\n");
  EXPECT_TRUE(dir_.Has("TODAY.TXT"));
}

TEST_F(Board, PartlyWrittenLastRecordIsFoundOnceComplete) {
  // Records whose hour has no leading zero begin with a blank, and the last
  // one is still being written when the run comes.
  struct Case {
    std::string last;
  } cases[] = {
      {Record(" 9:55 01       BOB Logged Off")},
      {Record("09:55 01       BOB \"THE BUILDER\" Logged Off")},
      {std::string(79, '\0')},
  };
  // The first run sees ten whole records and 50 bytes of another, and counts the piece as the
  // eleventh. The second run must recognise that record in its complete form and examine only
  // CAROL's; if it did not, the walk would go on past it into older records.
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("TALVOR.CFG", StandardConfig());
    dir.Write("CALLER.LOG", Expected("day1.log") + c.last.substr(0, 50));
    RunOutcome first = dir.Run({}, "2026-12-22");
    EXPECT_EQ(first.output, kBanner + Progress(11));
    dir.Append("CALLER.LOG",
               c.last.substr(50) + Record("10:00 01       CAROL (1200) (GR)"));
    RunOutcome second = dir.Run({}, "2026-12-22");
    EXPECT_EQ(second.output, kBanner + Progress(1));
  }
}

TEST_F(Board, FileSizeLimitIsDiskFullAndChangesNothing) {
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG", Expected("day1_more.log"));
  RunOn("2026-12-22");
  dir_.Append("CALLER.LOG",
              Record("11:00 04       GUS HALE (CORK) (1200) (GR)") +
                  Record("11:30 04       GUS HALE Dropped Carrier"));
  const auto before = dir_.Contents();
  // The captured output goes to a directory of its own, so that it does not show up when the
  // board's contents are compared.
  ScratchDir outside;
  // The limit of one block makes a larger write fail as it would on a full disk. The command is
  // built by hand because the limit has to be set in the shell that starts the program, so
  // faketime supplies the date here.
  std::string command = "cd " + dir_.Path() +
                        " && ulimit -f 1 && faketime '2026-12-22 12:00:00' " +
                        TalvorBinary() + " > " + outside.PathOf("out");
  int status = std::system(command.c_str());
  // A program killed by the signal for exceeding the limit would give another status; 1 means that
  // it handled the failed write and reported it.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(outside.Read("out"), kBanner + "Processing record number:    2" +
                                     Failure("Disk full", "25B1:004E"));
  // The reports a caller may be reading stay whole, and no temporary stays.
  EXPECT_EQ(dir_.Contents(), before);
}

// A small file system that fills up, mounted for the test where the machine
// lets it.
class FullDisk : public ::testing::Test {
 protected:
  // Mounting usually needs special rights. Where it fails, the skip also keeps the test body from
  // running, since that would otherwise fill the machine's ordinary disk.
  void SetUp() override {
    mount_ = dir_.PathOf("disk");
    dir_.MakeDirectory("disk");
    std::string command =
        "mount -t tmpfs -o size=64k tmpfs " + mount_ + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
      GTEST_SKIP() << "cannot mount a small file system here";
    }
    mounted_ = true;
  }
  // Runs after a skip as well, so it unmounts only what SetUp mounted. It also comes before dir_,
  // which holds the mount point, is destroyed.
  void TearDown() override {
    if (mounted_) std::system(("umount " + mount_).c_str());
  }

  ScratchDir dir_;
  std::string mount_;
  bool mounted_ = false;
};

TEST_F(FullDisk, FailedRunKeepsEveryFileAndTheNextOneCounts) {
  // The board lives on the small disk; its log stays outside.
  ScratchDir board;
  std::string log = board.PathOf("CALLER.LOG");
  board.Write("CALLER.LOG", Expected("day1.log"));
  dir_.Write("disk/TALVOR.CFG",
             ConfigText({"Board", "s", log, "alltime.txt", "today.txt",
                         "yesterday.txt", "none"}));
  const std::string output = dir_.PathOf("out.txt");
  // Runs inside the mount, so the reports and TALVOR.DAT land on the small disk. The output goes
  // to dir_ outside it, where it can still be written when the disk is full.
  auto runOnDisk = [&] {
    std::string command = "cd " + mount_ +
                          " && faketime '2026-12-22 12:00:00' " +
                          TalvorBinary() + " > " + output;
    return WEXITSTATUS(std::system(command.c_str()));
  };
  // Leaves out the filler, which the test adds itself after the first snapshot.
  auto diskFiles = [&] {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(mount_)) {
      const std::string name = entry.path().filename().string();
      if (name != "filler") files[name] = dir_.Read("disk/" + name);
    }
    return files;
  };
  // Both preparing runs have to succeed, because the later comparison means nothing without a
  // complete set of files to preserve.
  ASSERT_EQ(runOnDisk(), 0);
  board.Append("CALLER.LOG", Record("07:00 01       IDA JUNG Logged Off"));
  ASSERT_EQ(runOnDisk(), 0);
  const auto before = diskFiles();
  // With no count given, dd writes until the disk has no room left and then fails, which is the
  // aim; its status is therefore ignored.
  std::system(
      ("dd if=/dev/zero of=" + mount_ + "/filler bs=4096 2>/dev/null").c_str());
  board.Append("CALLER.LOG", Expected("day1_more.log"));
  EXPECT_EQ(runOnDisk(), 1);
  EXPECT_EQ(dir_.Read("out.txt"), kBanner + "Processing record number:    2" +
                                      Failure("Disk full", "25B1:004E"));
  EXPECT_EQ(diskFiles(), before);
  std::filesystem::remove(mount_ + "/filler");
  EXPECT_EQ(runOnDisk(), 0);
  // The same two records are counted now. Had the failed run saved them as counted, this run would
  // report nothing new.
  EXPECT_EQ(dir_.Read("out.txt"), kBanner + Progress(2));
}

}  // namespace
}  // namespace talvor::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The program under test is the first argument left after gtest's flags,
  // its variant with a short wait for the board the second, talvor-trends
  // the third.
  if (argc >= 2) talvor::e2e::SetTalvorBinary(argv[1]);
  if (argc >= 3) talvor::e2e::SetShortWaitBinary(argv[2]);
  if (argc >= 4) talvor::e2e::SetTrendsBinary(argv[3]);
  // The paths above are set first because the tests start the programs while this call runs.
  return RUN_ALL_TESTS();
}
