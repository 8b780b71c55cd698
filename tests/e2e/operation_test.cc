// Running the program as board operators do: links planted at the board's
// names, runs as root, odd paths and case variants, a directory that cannot
// be locked, an inherited signal mask, configurations with line feeds, what
// a failure says on standard error, and a caller log near its limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

namespace fs = std::filesystem;

// Serves as both user and group id: the lock test gives the board's files to it and starts the run
// under it.
constexpr uid_t kNobody = 65534;

// Two calls, one of them dropped.
std::string TwoCalls() {
  // Each Record is one entry of the log, so a run that reads it all shows Progress(4). Only BO
  // RAY's call ends in a dropped carrier.
  return Record("10:00 01       ANN LEE (2400) (GR)") +
         Record("10:20 01       ANN LEE Logged Off") +
         Record("10:30 02       BO RAY (9600) (NG)") +
         Record("10:35 02       BO RAY Dropped Carrier");
}

std::string Canonical(const ScratchDir& dir) {
  // Failure lines show the path with its links resolved. If the temporary directory is itself
  // reached through a link, dir.Path() would not match them.
  return fs::canonical(dir.Path()).string();
}

// Each link points at a name that does not exist in a second directory. Opening such a link to
// create a file would make the file there, so an empty second directory shows that no run wrote
// through it.
TEST(PlantedLink, ThatLeadsNowhereHasNothingMadeWhereItLeads) {
  struct Case {
    std::string linked;  // the board's name that is a link
    std::string output;
  } cases[] = {
      {"TALVOR.DAT", kBanner + Progress(4)},
      {"CALLER.LOG",
       kBanner + "The caller log CALLER.LOG is a link to no file (line 3 of "
                 "TALVOR.CFG)\n"},
  };
  for (const Case& c : cases) {
    ScratchDir outside;
    ScratchDir dir;
    dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
    // Write follows links: writing the log through the planted one would make the outside file
    // here, in the test itself.
    if (c.linked != "CALLER.LOG") dir.Write("CALLER.LOG", TwoCalls());
    fs::create_symlink(outside.PathOf("planted"), dir.PathOf(c.linked));
    RunOutcome run = dir.Run({}, "2026-12-22");
    // Even a log that leads nowhere ends with status 0; only the output tells the two cases apart.
    EXPECT_EQ(run.status, 0) << c.linked;
    EXPECT_EQ(run.output, c.output) << c.linked;
    EXPECT_TRUE(outside.Names().empty()) << c.linked;
  }
}

TEST(PlantedLink, AtTheDayReportsIsReplacedNotFollowed) {
  ScratchDir outside;
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig());
  dir.Write("CALLER.LOG", TwoCalls());
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  // The next run starts a new day: the daily report moves over a link at
  // the previous day's name; then, with no daily report, the rotation's
  // test of the previous one finds a link.
  fs::create_symlink(outside.PathOf("prev"), dir.PathOf("YESTERDAY.TXT"));
  // Read before the run, because the run is expected to leave these same bytes under the previous
  // day's name.
  const std::string daily = dir.Read("TODAY.TXT");
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  // is_symlink looks at the entry itself. Reading alone would not do, as it follows a link and
  // could find the right bytes outside.
  EXPECT_FALSE(fs::is_symlink(dir.PathOf("YESTERDAY.TXT")));
  EXPECT_EQ(dir.Read("YESTERDAY.TXT"), daily);
  // create_symlink fails on a name that is taken, so the regular file just checked has to go
  // first.
  fs::remove(dir.PathOf("YESTERDAY.TXT"));
  fs::create_symlink(outside.PathOf("prev"), dir.PathOf("YESTERDAY.TXT"));
  EXPECT_EQ(dir.Run({}, "2026-12-23").status, 0);
  EXPECT_TRUE(outside.Names().empty());
}

TEST(RunAsRoot, ActsAsTheBoardsAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may take another account";
  ScratchDir dir;
  ASSERT_EQ(::chown(dir.Path().c_str(), 1234, 2345), 0);
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  // A missing caller log is made, then the host writes it.
  dir.Run({}, "2026-12-22");
  dir.Append("CALLER.LOG", TwoCalls());
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  ASSERT_EQ(::chmod(dir.PathOf("TALVOR.DAT").c_str(), 0640), 0);
  dir.Append("CALLER.LOG", Record("11:00 01       CY DOE (1200) (GR)") +
                               Record("11:05 01       CY DOE Logged Off"));
  // A new day: the daily report moves and a new one is made.
  ASSERT_EQ(dir.Run({}, "2026-12-23").status, 0);
  for (const std::string& name : dir.Names()) {
    struct stat info;
    ASSERT_EQ(::stat(dir.PathOf(name).c_str(), &info), 0);
    if (name == "TALVOR.CFG") continue;
    EXPECT_EQ(info.st_uid, 1234u) << name;
    EXPECT_EQ(info.st_gid, 2345u) << name;
    if (name == "TALVOR.DAT") {
      EXPECT_EQ(info.st_mode & 07777, 0640u);
    }
  }
  // A report that root made, and only root may write, stays root's.
  ASSERT_EQ(::chown(dir.PathOf("ALLTIME.TXT").c_str(), 0, 0), 0);
  const std::string report = dir.Read("ALLTIME.TXT");
  dir.Append("CALLER.LOG", Record("12:00 01       DI POE (1200) (GR)") +
                               Record("12:05 01       DI POE Logged Off"));
  const RunOutcome run = dir.Run({}, "2026-12-23");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + "Processing record number:    2" +
                            Failure("Path/File access error", "25B1:004E"));
  EXPECT_EQ(dir.Read("ALLTIME.TXT"), report);
}

TEST(Paths, PathOfAHundredThousandComponentsFailsInLittleMemory) {
  ScratchDir dir;
  std::string path;
  // Each turn adds two characters, a letter and one backslash. With the ten of CALLER.LOG the path
  // comes to 200010 characters.
  for (int i = 0; i < 100000; ++i) path += "A\\";
  path += "CALLER.LOG";
  dir.Write("TALVOR.CFG",
            ConfigText({"B", "s", path, "a.txt", "t.txt", "y.txt", "NONE"}));
  RunSettings settings;
  // Far below the usual 60 seconds, so that work growing with the square of the path's length is
  // likely to fail the test.
  settings.timeLimit = std::chrono::seconds(10);
  // Without a date the program is started directly, not through faketime, so the peak memory is
  // its own.
  RunOutcome run = dir.Run({}, std::nullopt, TalvorBinary(), settings);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Bad file name", "1A2C:00B8"));
  // The limit is 20 MiB, counted in kilobytes as the outcome reports it.
  EXPECT_LT(run.peakKilobytes, 20 * 1024);
  // The name is shortened on the line that names it.
  EXPECT_EQ(run.errors.find("talvor: A\\A\\A"), 0u);
  EXPECT_LT(run.errors.size(), 400u);
  // The run failed before it made a log, a report or a state file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TALVOR.CFG"});
}

// Two directories match the configured name when case is ignored, but only one holds the log. This
// needs a file system that tells case apart.
TEST(Paths, OfSeveralNamesInOtherCasesTheOneWithTheRestOfThePathIsTaken) {
  ScratchDir dir;
  dir.MakeDirectory("shared");
  dir.MakeDirectory("Shared");
  dir.Write("shared/caller.log", TwoCalls());
  dir.Write("TALVOR.CFG", ConfigText({"B", "s", "shared\\caller.log", "a.txt",
                                      "t.txt", "y.txt", "NONE"}));
  RunOutcome run = dir.Run({}, "2026-12-22");
  EXPECT_EQ(run.output, kBanner + Progress(4));
  // A missing log is made by a run, so a wrong choice would have left a new file in here.
  EXPECT_TRUE(fs::is_empty(dir.PathOf("Shared")));
}

TEST(BoardLock, DirectoryThatCannotBeLockedIsSaidAndTheRunGoesOn) {
  ScratchDir dir;
  // Root runs the program as another account, which must reach the board.
  if (::geteuid() == 0 && !EveryoneMayReach(dir.Path())) {
    GTEST_SKIP() << "the folders above " << dir.Path()
                 << " are closed to other accounts";
  }
  dir.Write("TALVOR.CFG", StandardConfig());
  dir.Write("CALLER.LOG", TwoCalls());
  // Its names cannot be read, so it cannot be opened to be locked.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0300), 0);
  for (const char* name : {"", "/TALVOR.CFG", "/CALLER.LOG"}) {
    ASSERT_EQ(::chown((dir.Path() + name).c_str(), kNobody, kNobody),
              ::geteuid() == 0 ? 0 : -1);
  }
  RunSettings asNobody;
  asNobody.user = kNobody;
  RunOutcome run = dir.Run({}, "2026-12-22", TalvorBinary(), asNobody);
  ::chmod(dir.Path().c_str(), 0700);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  EXPECT_EQ(run.output, kBanner + Progress(4));
  EXPECT_EQ(run.errors,
            "talvor: the board's directory cannot be locked (Permission "
            "denied): this run goes on without being kept apart from other "
            "runs\n");
  EXPECT_TRUE(dir.Has("TALVOR.DAT"));
}

// The lock is held until the test ends, so the run can only finish by giving up. A wait that
// relied on SIGALRM being delivered would hang here until the watchdog killed it.
TEST(BoardLock, WaitEndsEvenWithTheAlarmBlocked) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig());
  dir.Write("CALLER.LOG", TwoCalls());
  BoardLockHeld held(dir.Path());
  RunSettings alarmBlocked;
  alarmBlocked.alarmBlocked = true;
  alarmBlocked.timeLimit = std::chrono::seconds(20);
  RunOutcome run = dir.Run({}, "2026-12-22", ShortWaitBinary(), alarmBlocked);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Permission denied", "1A2C:0040"));
}

TEST(Configuration, LineFeedsAloneEndLinesAsCarriageReturnsDo) {
  ScratchDir withLineFeeds;
  ScratchDir withLineEnds;
  std::string config = StandardConfig("dropped.txt");
  withLineEnds.Write("TALVOR.CFG", config);
  // Takes out each carriage return and leaves the line feeds, so the two configurations differ in
  // nothing else.
  std::erase(config, '\r');
  withLineFeeds.Write("TALVOR.CFG", config);
  for (const ScratchDir* dir : {&withLineFeeds, &withLineEnds}) {
    dir->Write("CALLER.LOG", TwoCalls());
    RunOutcome run = dir->Run({}, "2026-12-22");
    EXPECT_EQ(run.output, kBanner + Progress(4));
  }
  auto lineFeeds = withLineFeeds.ComparableContents();
  auto lineEnds = withLineEnds.ComparableContents();
  // The configurations differ by design and would make the maps unequal; all the other files must
  // match byte for byte.
  lineFeeds.erase("TALVOR.CFG");
  lineEnds.erase("TALVOR.CFG");
  EXPECT_EQ(lineFeeds, lineEnds);
}

TEST(FailureLine, NamesTheFileAsNamedAndAsFoundAndWhatWentWrong) {
  struct Case {
    std::vector<std::string> config;  // empty: no configuration
    // An empty log or state means that the file is not written at all, not that it is written
    // empty.
    std::string log;
    std::string state;
    // The name in capitals with the board's backslashes; the found path has slashes instead. A
    // configured logs\c.log is named LOGS\C.LOG and found as LOGS/C.LOG.
    std::string file;   // as named
    std::string found;  // below the board's directory
    std::string words;
  } cases[] = {
      {{}, "", "", "TALVOR.CFG", "TALVOR.CFG", "No such file or directory"},
      {{"B", "s", "c.log"},
       "",
       "",
       "TALVOR.CFG",
       "TALVOR.CFG",
       "the file ends too early"},
      {{"B", "s", "logs\\c.log", "a", "t", "y", "none"},
       "",
       "",
       "LOGS\\C.LOG",
       "LOGS/C.LOG",
       "No such file or directory"},
      {{"B", "s", "c?.log", "a", "t", "y", "none"},
       "",
       "",
       "C?.LOG",
       "C?.LOG",
       "the name holds a control character, a double quote or one of "
       "+,:;<=>[]|*? or is too long"},
      {{"B", "s", "c.log", "a", "t", "y", "none"},
       "short",
       "",
       "C.LOG",
       "C.LOG",
       "the caller log is shorter than half a record"},
      {{std::string(82, 'B'), "s", "c.log", "a", "t", "y", "none"},
       Record("x"),
       "",
       "TALVOR.CFG",
       "TALVOR.CFG",
       "the board's name (line 1) is 82 characters or longer"},
      {{"B", "s", "c.log", "a", "t", "y", "none"},
       Record("x"),
       "2.0\r\n 1 \r\n 99999 \r\n",
       "TALVOR.DAT",
       "TALVOR.DAT",
       "a counter is outside -32768 to 32767"},
      {{"B", "s", "c.log", "a", "t", "y", "none"},
       Record("x"),
       "2.0\r\n 1 \r\n",
       "TALVOR.DAT",
       "TALVOR.DAT",
       "the file ends too early"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (!c.config.empty()) dir.Write("TALVOR.CFG", ConfigText(c.config));
    if (!c.log.empty()) dir.Write("C.LOG", c.log);
    if (!c.state.empty()) dir.Write("TALVOR.DAT", c.state);
    RunOutcome run = dir.Run({}, "2026-12-22");
    EXPECT_EQ(run.status, 1) << c.words;
    // The whole of standard error is compared, so a second message or a missing line feed fails
    // the case too.
    EXPECT_EQ(run.errors, "talvor: " + c.file + " (" + Canonical(dir) + "/" +
                              c.found + "): " + c.words + "\n")
        << c.words;
  }
}

TEST(FailureLine, OfTheLockAndOfAFileSizeLimit) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig());
  dir.Write("CALLER.LOG", TwoCalls());
  {
    // Held only within this block: the second run below would otherwise fail on the lock and never
    // reach the file size limit.
    BoardLockHeld held(dir.Path());
    RunOutcome run = dir.Run({}, "2026-12-22", ShortWaitBinary());
    EXPECT_EQ(run.errors, "talvor: . (" + Canonical(dir) +
                              "): another run held the board's lock for "
                              "longer than the run waits\n");
  }
  ScratchDir outside;
  // A write past the limit raises SIGXFSZ, which by default kills the process. The expected line
  // can only appear if the program outlives the signal and sees the write fail. The errors go to
  // another directory, away from the board's files.
  std::string command = "cd " + dir.Path() + " && ulimit -f 1 && " +
                        TalvorBinary() + " > /dev/null 2> " +
                        outside.PathOf("errors");
  EXPECT_NE(std::system(command.c_str()), 0);
  EXPECT_EQ(outside.Read("errors"), "talvor: ALLTIME.TXT (" + Canonical(dir) +
                                        "/ALLTIME.TXT): File too large\n");
}

TEST(CallerLogSize, NearTheLimitIsSaid) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig());
  std::string log;
  // This leaves 2766 records to the 32767 a run can read: the run still reads them all and adds
  // the warning after its progress.
  for (int i = 0; i < 30001; ++i)
    log += Record("10:00          Viewed Bulletin 1");
  dir.Write("CALLER.LOG", log);
  RunOutcome run = dir.Run({}, "2026-12-22");
  EXPECT_EQ(run.output, kBanner + Progress(30001) +
                            "Caller log: 30001 of the 32767 records a run can "
                            "read; rotate it (man talvor)\n");
}

}  // namespace
}  // namespace talvor::e2e

namespace talvor::e2e {
namespace {

// A request to stop that comes while the change of day commits waits for
// its rename: the new day is in place, and nothing is left half done.
TEST(StopRequest, DuringTheChangeOfDayWaitsForItsCommit) {
  if (::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  dir.Write("CALLER.LOG", TwoCalls());
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  // The change of day renames the daily report aside, then, while it
  // commits, the new day's report and the state: SIGTERM as it enters the
  // second rename.
  dir.Run({"-f", "-o", dir.PathOf("trace"), "-e", "trace=rename", "-e",
           "inject=rename:signal=SIGTERM:when=2", TalvorBinary()},
          "2026-12-23", "strace");
  // Ended by the signal once the state's rename was done.
  const std::string trace = dir.Read("trace");
  const std::size_t renamed = trace.find("TALVOR.DAT\") = 0");
  ASSERT_NE(renamed, std::string::npos) << trace;
  EXPECT_NE(trace.find("+++ killed by SIGTERM +++", renamed), std::string::npos)
      << trace;
  EXPECT_NE(dir.Read("TALVOR.DAT").find("\"12-23-2026\""), std::string::npos);
  EXPECT_FALSE(dir.Has("TALVOR.DAT.tmp"));
  EXPECT_NE(dir.Read("TODAY.TXT").find("For: 12-23-2026"), std::string::npos);
  const RunOutcome next = dir.Run({}, "2026-12-23");
  EXPECT_EQ(next.status, 0);
  EXPECT_EQ(next.output, kBanner + kNothingNew);
}

TEST(NewFile, MadeAwayFromTheStateHasItsNameSyncedBeforeTheCommit) {
  if (::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  ScratchDir dir;
  dir.MakeDirectory("reports");
  dir.MakeDirectory("lists");
  dir.Write(
      "TALVOR.CFG",
      ConfigText({"Board", "sysop", "caller.log", "reports/all.txt",
                  "reports/day.txt", "reports/prev.txt", "lists/dropped.txt"}));
  dir.Write("CALLER.LOG", TwoCalls());
  // The first run's state, and the second run's, of its day.
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  ASSERT_EQ(dir.Run({}, "2026-12-22").status, 0);
  // The state lies in a folder of its own, as do the reports, and the
  // history is made anew beside the configuration, the list in its own.
  dir.MakeDirectory("state");
  fs::rename(dir.PathOf("TALVOR.DAT"), dir.PathOf("state/TALVOR.DAT"));
  fs::create_symlink("state/TALVOR.DAT", dir.PathOf("TALVOR.DAT"));
  fs::remove(dir.PathOf("TALVOR.HST"));
  fs::remove(dir.PathOf("lists/DROPPED.TXT"));
  dir.Append("CALLER.LOG", Record("11:00 03       CY DOE (9600) (NG)") +
                               Record("11:05 03       CY DOE Dropped Carrier"));
  dir.Run({"-f", "-y", "-o", dir.PathOf("trace"), "-e",
           "trace=fsync,rename,renameat,renameat2", TalvorBinary()},
          "2026-12-22", "strace");
  const std::string trace = dir.Read("trace");
  const std::size_t committed = trace.find("state/TALVOR.DAT\") = 0");
  ASSERT_NE(committed, std::string::npos) << trace;
  for (const std::string& folder :
       {Canonical(dir), Canonical(dir) + "/lists"}) {
    EXPECT_LT(trace.find("<" + folder + ">) = 0"), committed) << trace;
  }
  EXPECT_TRUE(dir.Has("TALVOR.HST"));
  EXPECT_EQ(dir.Read("lists/DROPPED.TXT"), "CY DOE \r\n");
}

}  // namespace
}  // namespace talvor::e2e
