// The history file on a real disk: whatever stands at its name, however
// long it has grown, and a last line cut short.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

namespace fs = std::filesystem;

// Checks what a run does with TALVOR.HST when something unusual stands at that name or the file's
// end is damaged. The fixture takes one board through two undisturbed runs as the reference; a
// test brings a second board to the same point, disturbs its history and lets it make the second
// run. Reports, state and screen output must then equal the reference, apart from a note about the
// history. Both boards use the same date, or their files would differ for that reason alone.
constexpr char kDate[] = "2026-12-22";

// Makes `dir` a board after one run, with more records in its log for the
// next.
void BoardAfterOneRun(const ScratchDir& dir) {
  // The second part of the log is added after the run, so that the next run has records to count
  // and a history line to write.
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  dir.Write("CALLER.LOG", Expected("day1.log"));
  EXPECT_EQ(dir.Run({}, kDate).status, 0);
  dir.Append("CALLER.LOG", Expected("day1_more.log"));
}

// The note for a history of which nothing can be kept. The number 1 holds only while no earlier
// TALVOR.HST.DAMAGED-1 exists.
std::string SetAsideNote(const std::string& what) {
  return "The history TALVOR.HST is damaged (" + what +
         "): kept as TALVOR.HST.DAMAGED-1, a new one begins\n";
}

class HistoryOnDisk : public ::testing::Test {
 protected:
  // Makes the second run on the undisturbed board and keeps what it printed after the banner, so
  // the tests need not know how many records it examined.
  HistoryOnDisk() {
    BoardAfterOneRun(reference_);
    const RunOutcome outcome = reference_.Run({}, kDate);
    EXPECT_EQ(outcome.status, 0);
    progress_ = outcome.output.substr(kBanner.size());
  }

  // Runs the board and expects the files the reference run left, with
  // `note` on the screen after the banner.
  RunOutcome ExpectRunLikeTheReference(const ScratchDir& dir,
                                       const std::string& note) const {
    const RunOutcome outcome = dir.Run({}, kDate);
    EXPECT_EQ(outcome.status, 0) << outcome.output << outcome.errors;
    EXPECT_EQ(outcome.output, kBanner + note + progress_);
    // TALVOR.HST is not in this list, because what it should hold differs from test to test; they
    // check it themselves.
    for (const char* name :
         {"TALVOR.DAT", "ALLTIME.TXT", "TODAY.TXT", "DROPPED.TXT"}) {
      EXPECT_EQ(dir.Read(name), reference_.Read(name)) << name;
    }
    return outcome;
  }

  // The history is begun anew, in a regular file: the change of day's line
  // with the baseline, then the run's line.
  void ExpectNewHistory(const ScratchDir& dir) const {
    // lstat looks at the name itself, so a link left there would be noticed even if it led to a
    // regular file.
    struct stat info;
    ASSERT_EQ(::lstat(dir.PathOf("TALVOR.HST").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    const std::string history = ComparableHistory(dir.Read("TALVOR.HST"));
    const std::string reference =
        ComparableHistory(reference_.Read("TALVOR.HST"));
    // The search starts at size - 3 to pass over the final line end at size - 2. For
    // "a\r\nbc\r\n", 7 characters long, it starts at 4, finds the line end at 1 and takes the last
    // line from 3, "bc\r\n".
    const std::string lastLine =
        reference.substr(reference.rfind("\r\n", reference.size() - 3) + 2);
    EXPECT_TRUE(history.ends_with(lastLine)) << history;
    // The first line must end exactly where the last one begins, so the new history has two lines:
    // with lines of 100 and 50 bytes, 100 = 150 - 50.
    EXPECT_EQ(history.find("\r\n") + 2, history.size() - lastLine.size());
    EXPECT_NE(history.find("\"kind\":\"day\""), std::string::npos);
    EXPECT_NE(history.find("\"baseline\":{\"from\":"), std::string::npos);
  }

  ScratchDir reference_;
  std::string progress_;
};

TEST_F(HistoryOnDisk, WhatIsNoFileAtItsNameIsSetAsideUntouched) {
  const struct {
    const char* what;
    fs::file_type type;
  } cases[] = {
      {"link to a file", fs::file_type::symlink},
      {"link to nothing", fs::file_type::symlink},
      {"directory", fs::file_type::directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ScratchDir elsewhere;
    BoardAfterOneRun(dir);
    // The text in the target shows whether a run wrote through the link instead of moving the link
    // away.
    elsewhere.Write("target", "not the board's");
    const std::string history = dir.PathOf("TALVOR.HST");
    fs::remove(history);
    if (c.type == fs::file_type::symlink) {
      fs::create_symlink(
          elsewhere.PathOf(c.what == std::string("link to nothing") ? "missing"
                                                                    : "target"),
          history);
    } else {
      dir.MakeDirectory("TALVOR.HST");
    }
    ExpectRunLikeTheReference(dir, SetAsideNote("it is not a file"));
    // symlink_status does not follow links, so this checks that the link or directory itself was
    // moved and not replaced by a copy of what it leads to.
    EXPECT_EQ(fs::symlink_status(dir.PathOf("TALVOR.HST.DAMAGED-1")).type(),
              c.type);
    // For the link to nothing, this also shows that no file named "missing" was made at its far
    // end.
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"target"});
    EXPECT_EQ(elsewhere.Read("target"), "not the board's");
    ExpectNewHistory(dir);
  }
}

// Opening a pipe for reading normally waits until someone opens it for writing, so the run has to
// refuse it instead of hanging. The failure comes before any progress is printed and leaves the
// saved state alone, although the date has changed.
TEST_F(HistoryOnDisk, PipeAtItsNameFailsTheRunAndStays) {
  ScratchDir dir;
  BoardAfterOneRun(dir);
  const std::string state = dir.Read("TALVOR.DAT");
  fs::remove(dir.PathOf("TALVOR.HST"));
  ASSERT_EQ(::mkfifo(dir.PathOf("TALVOR.HST").c_str(), 0644), 0);
  const RunOutcome outcome = dir.Run({}, "2026-12-23");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.output,
            kBanner + Failure("Path/File access error", "1F04:0214"));
  EXPECT_EQ(fs::symlink_status(dir.PathOf("TALVOR.HST")).type(),
            fs::file_type::fifo);
  EXPECT_FALSE(dir.Has("TALVOR.HST.DAMAGED-1"));
  EXPECT_EQ(dir.Read("TALVOR.DAT"), state);
}

TEST_F(HistoryOnDisk, DamagedEndIsSetAsideAndTheLinesThatHoldGoOn) {
  // The first case has a length of 7 because its zero bytes would otherwise end the string early,
  // and it is split after \x7f because the E would be read as another hex digit. The second is a
  // line of 3 MiB. The third is well-formed JSON but lacks what a history line needs.
  const struct {
    std::string bytes;
    std::string what;
  } cases[] = {
      {std::string("\x7f"
                   "ELF\0\0\x01",
                   7) +
           "\r\n",
       "its last line is not a line of the history"},
      {std::string(3 << 20, 'x') + "\r\n", "its last line is too long"},
      {"{\"date\":\"2026-12-22\"}\r\n",
       "its last line is not a line of the history"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    BoardAfterOneRun(dir);
    dir.Append("TALVOR.HST", c.bytes);
    // Read before the run, since the set-aside file must hold the damaged history whole, including
    // the good line that TALVOR.HST also keeps.
    const std::string damaged = dir.Read("TALVOR.HST");
    ExpectRunLikeTheReference(
        dir, "The history TALVOR.HST is damaged (" + c.what +
                 "): kept as TALVOR.HST.DAMAGED-1; TALVOR.HST goes on with "
                 "the 1 line of it that holds\n");
    EXPECT_EQ(dir.Read("TALVOR.HST.DAMAGED-1"), damaged);
    // As if the damaged line had never been there.
    EXPECT_EQ(ComparableHistory(dir.Read("TALVOR.HST")),
              ComparableHistory(reference_.Read("TALVOR.HST")));
  }
}

// A check that follows links would report TALVOR.HST.DAMAGED-1 as absent, since its target does
// not exist, and the rename would then replace the link. The run has to move on to number 2.
TEST_F(HistoryOnDisk, NameHeldByALinkToNothingIsNotTakenForFree) {
  ScratchDir dir;
  BoardAfterOneRun(dir);
  // A link set aside earlier, which leads nowhere.
  fs::create_symlink(dir.PathOf("gone"), dir.PathOf("TALVOR.HST.DAMAGED-1"));
  dir.Write("TALVOR.HST", "junk\r\n");
  const RunOutcome outcome = dir.Run({}, kDate);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(fs::symlink_status(dir.PathOf("TALVOR.HST.DAMAGED-1")).type(),
            fs::file_type::symlink);
  EXPECT_EQ(dir.Read("TALVOR.HST.DAMAGED-2"), "junk\r\n");
}

TEST_F(HistoryOnDisk, LongHistoryIsReadOnlyAtItsEnd) {
  ScratchDir dir;
  BoardAfterOneRun(dir);
  // Several megabytes of earlier lines before the last one.
  std::string earlier;
  // After one run this is the whole history, a single line. Repeating it until 8 MiB are reached
  // gives a long file whose lines are all valid.
  const std::string line = dir.Read("TALVOR.HST");
  while (earlier.size() < (8u << 20)) earlier += line;
  dir.Write("TALVOR.HST", earlier + line);
  const RunOutcome outcome = ExpectRunLikeTheReference(dir, "");
  const std::string history = dir.Read("TALVOR.HST");
  // The old bytes must stay as they were, with the new run's part added behind them.
  EXPECT_EQ(history.substr(0, earlier.size() + line.size()), earlier + line);
  EXPECT_EQ(ComparableHistory(history.substr(earlier.size())),
            ComparableHistory(reference_.Read("TALVOR.HST")));
  // The history is not held in memory.
  const RunOutcome small = reference_.Run({}, kDate);
  // A run that loaded the 8 MiB would exceed the peak of a run with a short history by far more
  // than the 1024 kilobytes allowed here.
  EXPECT_LT(outcome.peakKilobytes, small.peakKilobytes + 1024);
}

// Unlike the damaged lines above, this one has no line end, as when a write was interrupted. It is
// dropped without a note, and the new line follows the last complete one.
TEST_F(HistoryOnDisk, LastLineCutShortIsTakenOut) {
  ScratchDir dir;
  BoardAfterOneRun(dir);
  dir.Append("TALVOR.HST", "{\"date\":\"2026-12-22\",\"ti");
  ExpectRunLikeTheReference(dir, "");
  EXPECT_EQ(ComparableHistory(dir.Read("TALVOR.HST")),
            ComparableHistory(reference_.Read("TALVOR.HST")));
}

}  // namespace
}  // namespace talvor::e2e
