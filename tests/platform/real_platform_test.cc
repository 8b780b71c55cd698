// The real platform on a temporary directory: its files and names, and the
// failures the operating system reports.
#include "platform/real_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "failure_of.h"
#include "platform/board_lock.h"
#include "platform/failure.h"
#include "temp_dir.h"

namespace talvor {
namespace {

namespace fs = std::filesystem;

TEST(BoardLock, ReadersShareTheLockThatARunHoldsAlone) {
  ScopedTempDir dir;
  {
    // Without a second argument the lock is asked for a run, which shares it with nobody. The
    // attempt object owns the lock, so the end of this block releases it.
    LockAttempt run = TryLockBoard(".");
    ASSERT_FALSE(run.busy);
    EXPECT_TRUE(TryLockBoard(".", LockHolder::kShared).busy);
  }
  LockAttempt reader = TryLockBoard(".", LockHolder::kShared);
  LockAttempt other = TryLockBoard(".", LockHolder::kShared);
  EXPECT_FALSE(reader.busy);
  EXPECT_FALSE(other.busy);
  // Two readers hold the lock together, and a run is refused while they do.
  EXPECT_TRUE(TryLockBoard(".").busy);
  // A reader that waits is let in once the run is done.
  reader.lock.reset();
  other.lock.reset();
  // Both readers have let go by now; one of them left would keep this run from getting the lock.
  LockAttempt run = TryLockBoard(".");
  LockAttempt waiting = TryLockBoard(".", LockHolder::kShared);
  // A refused attempt still carries a lock object, not yet held, and that is what WaitForBoard
  // takes below.
  ASSERT_TRUE(waiting.busy);
  run.lock.reset();
  // The run has already let go, so the wait can end well within its 500 milliseconds.
  EXPECT_EQ(WaitForBoard(*waiting.lock, std::chrono::milliseconds(500)).outcome,
            LockWait::kTaken);
}

TEST(RealPlatform, OpensLowerCaseFilesByUpperCaseNames) {
  ScopedTempDir dir;
  fs::create_directory("reports");
  RealPlatform platform;
  // The directory is found as "reports" though asked for in upper case, and the backslash counts
  // as a separator.
  auto file = platform.OpenReplacement("REPORTS\\TODAY.TXT");
  file->Write("today");
  file->Sync();
  file->Commit();
  // A new file gets its name as given, in the directory that exists.
  EXPECT_EQ(ScopedTempDir::Read("reports/TODAY.TXT"), "today");
  EXPECT_TRUE(platform.Exists("reports/today.txt"));
  platform.Rename("REPORTS/TODAY.TXT", "REPORTS/YESTERDAY.TXT");
  EXPECT_EQ(ScopedTempDir::Read("reports/YESTERDAY.TXT"), "today");
}

// Each directory is read once a run; what the run itself makes, removes and
// renames is found in any case all the same, and so is a name that took the
// place of one that has gone.
TEST(RealPlatform, NamesTheRunChangesAreFoundInAnyCase) {
  ScopedTempDir dir;
  ScopedTempDir::Write("Old.Txt", "old");
  RealPlatform platform;
  // From here on the platform knows the directory's names, so the later answers depend on its
  // keeping up with its own changes.
  EXPECT_TRUE(platform.Exists("OLD.TXT"));  // the directory is read here
  // The append is a temporary, destroyed at the end of the statement, so "a" is in the file before
  // the next line opens it again under a name in other case.
  platform.OpenAppend("dropped.txt")->Write("a");
  platform.OpenAppend("DROPPED.TXT")->Write("b");
  EXPECT_EQ(ScopedTempDir::Read("dropped.txt"), "ab");
  platform.OpenRecords("log.dat");
  platform.Rename("OLD.TXT", "new.txt");
  EXPECT_TRUE(platform.Exists("LOG.DAT"));
  EXPECT_TRUE(platform.Exists("NEW.TXT"));
  EXPECT_FALSE(platform.Exists("old.txt"));
  // The file on disk is "log.dat". Once it has gone, its old spelling must not be reused, so the
  // append below makes "LOG.DAT" as given.
  platform.Remove("LOG.DAT");
  EXPECT_TRUE(platform.IsFree("log.dat"));
  platform.OpenAppend("LOG.DAT")->Write("c");
  // These two renames go past the platform, which still knows "new.txt" and "dropped.txt". The
  // name "new.txt" has gone and "New.Txt" stands in its place, holding the two bytes "ab".
  fs::rename("new.txt", "Other.Txt");
  fs::rename("dropped.txt", "New.Txt");
  // Records mode makes a missing file, so a failed lookup would show as size 0 here and as an
  // extra "NEW.TXT" in the list below.
  EXPECT_EQ(platform.OpenRecords("NEW.TXT")->Size(), 2);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    names.push_back(entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"LOG.DAT", "New.Txt", "Other.Txt"}));
}

TEST(RealPlatform, NameIsFreeOnlyWhereAFileCouldBeMade) {
  ScopedTempDir dir;
  ScopedTempDir::Write("State.Dat", "x");
  fs::create_symlink("gone", "link.dat");
  fs::create_directory("locked");
  // The directory can be searched but not written to, so a name in it is unused and yet no file
  // could be made there.
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
  RealPlatform platform;
  EXPECT_FALSE(platform.IsFree("STATE.DAT"));
  // A link to no file is no file.
  EXPECT_TRUE(platform.IsFree("link.dat"));
  // Root may make files in any directory.
  EXPECT_EQ(platform.IsFree("locked/new.dat"), ::geteuid() == 0);
  fs::permissions("locked", fs::perms::owner_all);
}

TEST(RealPlatform, OnlyANameThatIsNotThereIsMissing) {
  ScopedTempDir dir;
  ScopedTempDir::Write("file.txt", "x");
  // Each link leads to the other, so following either ends in an error of the system and not in a
  // missing file.
  fs::create_symlink("loop2", "loop1");
  fs::create_symlink("loop1", "loop2");
  RealPlatform platform;
  EXPECT_FALSE(platform.Exists("none.txt"));
  EXPECT_FALSE(platform.Exists("nodir/none.txt"));
  // A file standing where a directory should be makes the name missing to Exists, but not free,
  // since no file could be made below it.
  EXPECT_FALSE(platform.Exists("file.txt/none.txt"));
  EXPECT_FALSE(platform.IsFree("file.txt/none.txt"));
  // A name that cannot be looked up is a fault, not a missing file.
  for (auto lookUp : {+[](Platform& p) { p.Exists("loop1"); },
                      +[](Platform& p) { p.Exists("loop1/x"); },
                      +[](Platform& p) { p.IsFree("loop1/x"); },
                      +[](Platform& p) { p.SameFile("loop1", "file.txt"); },
                      +[](Platform& p) { p.OpenReplacement("loop1"); }}) {
    EXPECT_EQ(FailureMessageOf([&] { lookUp(platform); }), "Path not found");
  }
}

TEST(RealPlatform, RecordsModeMakesNothingThroughALink) {
  ScopedTempDir dir;
  fs::create_directory("elsewhere");
  fs::create_symlink("elsewhere/new.log", "link.log");
  ScopedTempDir::Write("old.log", "x");
  RealPlatform platform;
  // The link is found ignoring case and leads nowhere. Opening it still gives an object, of size
  // 0, which tells through HowFound why it is empty.
  EXPECT_EQ(platform.OpenRecords("LINK.LOG")->HowFound(),
            Found::kLinkToNothing);
  EXPECT_EQ(platform.OpenRecords("link.log")->Size(), 0);
  EXPECT_FALSE(fs::exists("elsewhere/new.log"));
  EXPECT_TRUE(fs::is_symlink("link.log"));
  EXPECT_EQ(platform.OpenRecords("OLD.LOG")->HowFound(), Found::kExisting);
  // With no link in the way a missing name is made as an empty file, which the next line finds on
  // disk.
  EXPECT_EQ(platform.OpenRecords("NEW.LOG")->HowFound(), Found::kMadeEmpty);
  EXPECT_TRUE(fs::exists("NEW.LOG"));
  // A rename replaces such a link, not what it names.
  fs::create_symlink("elsewhere/prev.txt", "prev.txt");
  // Rename refuses an existing file as its target, but a link that leads to nothing does not count
  // as one.
  platform.Rename("old.log", "prev.txt");
  EXPECT_FALSE(fs::is_symlink("prev.txt"));
  EXPECT_EQ(ScopedTempDir::Read("prev.txt"), "x");
  EXPECT_FALSE(fs::exists("elsewhere/prev.txt"));
}

TEST(RealPlatform, DirectoryIsNotAFile) {
  ScopedTempDir dir;
  fs::create_directory("folder");
  RealPlatform platform;
  // The plus sign turns each lambda into a plain function pointer. Without it every lambda has a
  // type of its own and the list could not be looped over.
  for (auto open : {+[](Platform& p) { p.OpenRead("folder"); },
                    +[](Platform& p) { p.OpenAppend("folder"); },
                    +[](Platform& p) { p.OpenReplacement("folder"); },
                    +[](Platform& p) { p.OpenRecords("folder"); },
                    +[](Platform& p) { p.Remove("folder"); }}) {
    EXPECT_EQ(FailureMessageOf([&] { open(platform); }),
              "Path/File access error");
  }
  // Exists answers for files, so a directory of that name gives false and no failure.
  EXPECT_FALSE(platform.Exists("folder"));
}

TEST(RealPlatform, PipesAreRefusedAndDevicesTakeOutputOnly) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  RealPlatform platform;
  // None of these may wait for a writer or a reader on the pipe.
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenRead("pipe"); }),
            "Path/File access error");
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenRecords("pipe"); }),
            "Path/File access error");
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenAppend("pipe"); }),
            "Path/File access error");
  // A device is refused for reading even though the system itself would serve it, while the append
  // to /dev/null below is accepted.
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenRead("/dev/zero"); }),
            "Path/File access error");
  auto sink = platform.OpenAppend("/dev/null");
  sink->Write("dropped\r\n");
  sink->Close();
}

TEST(RealPlatform, ReplacementThroughALinkReplacesItsTarget) {
  ScopedTempDir dir;
  fs::create_directory("keep");
  ScopedTempDir::Write("keep/state.dat", "old");
  fs::create_symlink("keep/state.dat", "state.dat");
  RealPlatform platform;
  auto file = platform.OpenReplacement("STATE.DAT");
  file->Write("new");
  file->Sync();
  file->Commit();
  // The new bytes go to the file the link leads to, and the link stays a link. Replacing the name
  // itself would have left keep/state.dat with its old text.
  EXPECT_TRUE(fs::is_symlink("state.dat"));
  EXPECT_EQ(ScopedTempDir::Read("keep/state.dat"), "new");
}

TEST(RealPlatform, PipeIsWrittenInPlaceAndNeverMovedRemovedOrReplaced) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ScopedTempDir::Write("report.txt", "report");
  RealPlatform platform;
  // Reach says whether a link is followed. With kNoLinks the question is about the name itself, so
  // the pipe is a device but the link to it, made below, is not; with kThroughLinks the link
  // counts as the pipe.
  EXPECT_TRUE(platform.IsDevice("PIPE", Reach::kNoLinks));
  EXPECT_FALSE(platform.IsDevice("report.txt", Reach::kThroughLinks));
  fs::create_symlink("pipe", "link");
  EXPECT_FALSE(platform.IsDevice("link", Reach::kNoLinks));
  EXPECT_TRUE(platform.IsDevice("link", Reach::kThroughLinks));
  // The pipe is refused in each part it could play: removed, renamed, renamed over and moved onto
  // another file.
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { platform.Remove("pipe"); },
           [&] { platform.Rename("pipe", "moved"); },
           [&] { platform.RenameOver("report.txt", "pipe"); },
           [&] { platform.RenameOver("pipe", "report.txt"); },
       }) {
    EXPECT_EQ(FailureMessageOf(change), "Path/File access error");
  }
  // symlink_status does not follow links, so this shows that the name is still the pipe itself.
  EXPECT_EQ(fs::symlink_status("pipe").type(), fs::file_type::fifo);
  EXPECT_EQ(ScopedTempDir::Read("report.txt"), "report");
  // Without a reader the write is refused at once, never waited for.
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenReplacement("pipe"); }),
            "Path/File access error");
  // A link is renamed over, never what it leads to.
  platform.RenameOver("report.txt", "link");
  // The link has gone and its name is now the report file; had the link been followed, the pipe
  // would have been replaced.
  EXPECT_EQ(ScopedTempDir::Read("link"), "report");
  EXPECT_EQ(fs::symlink_status("pipe").type(), fs::file_type::fifo);
}

TEST(RealPlatform, PipeWithASlowReaderTakesAllThatIsWritten) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  // O_NONBLOCK lets this open return though nobody writes yet. It has to come before
  // OpenReplacement, which refuses a pipe without a reader.
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // Far more than the pipe holds, read only after a while and a little at a
  // time.
  const std::string bytes(300 * 1024, 'x');
  std::string read;
  std::thread slow([&] {
    // The delay lets the writer fill the pipe first, so that it has to wait for room. The
    // descriptor is then set to blocking, or a read from an empty pipe would fail and end the loop
    // early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::fcntl(reader, F_SETFL, 0);
    char chunk[4096];
    // A read gives 0 once the pipe is empty and no writer has it open, which ends the thread.
    for (ssize_t n; (n = ::read(reader, chunk, sizeof chunk)) > 0;) {
      read.append(chunk, static_cast<std::size_t>(n));
    }
  });
  RealPlatform platform;
  auto pipe = platform.OpenReplacement("pipe");
  pipe->Write(bytes);
  pipe->Sync();
  pipe->Commit();
  // The writing end has to be closed before the join, since the reader's loop waits for that.
  pipe.reset();
  // The thread appends to `read`, so its size may be looked at only after the join.
  slow.join();
  ::close(reader);
  EXPECT_EQ(read.size(), bytes.size());
}

TEST(RealPlatform, StateIsSavedWhereItWasReadWhateverHasTheNameSince) {
  ScopedTempDir dir;
  ScopedTempDir::Write("TALVOR.DAT", "old state");
  ScopedTempDir::Write("secret", "not the board's");
  RealPlatform platform;
  // Where() gives the full path of the file really opened, with links resolved, so it stays the
  // same whatever happens to the name later.
  const std::string readAt = platform.OpenRead("TALVOR.DAT")->Where();
  EXPECT_EQ(readAt, fs::canonical("TALVOR.DAT").string());
  // Swapped for a link after it was read.
  fs::remove("TALVOR.DAT");
  fs::create_symlink("secret", "TALVOR.DAT");
  // With kNoLinks the link now standing at the path is itself replaced. Following it would put the
  // new state into "secret".
  auto file = platform.OpenReplacement(readAt, Reach::kNoLinks);
  file->Write("new state");
  file->Sync();
  file->Commit();
  EXPECT_FALSE(fs::is_symlink("TALVOR.DAT"));
  EXPECT_EQ(ScopedTempDir::Read("TALVOR.DAT"), "new state");
  EXPECT_EQ(ScopedTempDir::Read("secret"), "not the board's");
  // Read through a link, it is where the link led.
  fs::create_directory("keep");
  ScopedTempDir::Write("keep/state", "kept");
  fs::remove("TALVOR.DAT");
  fs::create_symlink("keep/state", "TALVOR.DAT");
  EXPECT_EQ(platform.OpenRead("TALVOR.DAT")->Where(),
            fs::canonical("keep/state").string());
}

TEST(RealPlatform, TakeBackOnlyOfARegularFileOfItsOwnReachedWithoutALink) {
  ScopedTempDir dir;
  ScopedTempDir::Write("list.txt", "ANN\r\n");
  fs::create_symlink("list.txt", "link.txt");
  fs::create_directory("real");
  ScopedTempDir::Write("real/list.txt", "ANN\r\n");
  fs::create_symlink("real", "via");
  RealPlatform platform;
  EXPECT_NE(platform.OpenToTakeBack("list.txt"), nullptr);
  // A link is refused both as the last name and, on the next line, as a directory on the way,
  // although each leads to a regular file of this user.
  EXPECT_EQ(platform.OpenToTakeBack("link.txt"), nullptr);
  EXPECT_EQ(platform.OpenToTakeBack("via/list.txt"), nullptr);
  if (::geteuid() == 0) {
    // A regular file reached directly is refused too once it belongs to another user. Giving a
    // file away takes root, so other users skip this part.
    ASSERT_EQ(::chown("list.txt", 1234, 1234), 0);
    EXPECT_EQ(platform.OpenToTakeBack("list.txt"), nullptr);
  }
}

// Root takes the account of the directory's owner, and comes back; on a
// board of root's it follows only root's links and opens only root's files.
TEST(RealPlatform, RootActsAsTheOwnerOfTheBoard) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may take another account";
  ScopedTempDir dir;
  // Once the account is taken, user 1234 has to look names up in this directory, which needs the
  // rights for others.
  ASSERT_EQ(::chmod(".", 0755), 0);
  fs::create_directory("board");
  // User and group have different numbers, so a mix-up of the two would show in the checks below.
  ASSERT_EQ(::chown("board", 1234, 2345), 0);
  ScopedTempDir::Write("board/TALVOR.CFG", "");
  ScopedTempDir::Write("secret", "root's");
  ASSERT_EQ(::chmod("secret", 0600), 0);
  RealPlatform platform;
  {
    // The account lasts as long as this object; the end of the block gives root back, as the check
    // after it shows.
    const std::unique_ptr<Account> account =
        platform.ActAsOwnerOf("board/talvor.cfg");
    EXPECT_EQ(::geteuid(), 1234u);
    EXPECT_EQ(::getegid(), 2345u);
    // The file is root's with mode 0600, so this failure shows that files are really opened with
    // the rights of user 1234.
    EXPECT_EQ(FailureMessageOf([&] { platform.OpenRead("secret"); }),
              "Path/File access error");
    auto made = platform.OpenReplacement("board/new.txt");
    made->Write("new");
    made->Sync();
    made->Commit();
  }
  EXPECT_EQ(::geteuid(), 0u);
  struct stat info;
  ASSERT_EQ(::stat("board/new.txt", &info), 0);
  // The new file belongs to the account that was current when it was made, both user and group.
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 2345u);

  // A board of root's: links and files of another account are refused.
  ScopedTempDir::Write("mine.txt", "root's");
  ScopedTempDir::Write("theirs.txt", "theirs");
  ASSERT_EQ(::chown("theirs.txt", 1234, 1234), 0);
  fs::create_symlink("secret", "their-link");
  ASSERT_EQ(::lchown("their-link", 1234, 1234), 0);
  fs::create_symlink("mine.txt", "root-link");
  // The directory is now the temporary one, which is root's, so the effective user stays 0. The
  // object is held to the end of the test, and the refusals below depend on it.
  const std::unique_ptr<Account> account = platform.ActAsOwnerOf("x.cfg");
  EXPECT_EQ(::geteuid(), 0u);
  EXPECT_EQ(ScopedTempDir::Read("root-link"), "root's");
  // A failure here would end the test, so getting past this line shows that a link of root's own
  // is followed.
  auto read = platform.OpenRead("root-link");
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenRead("their-link"); }),
            "Path/File access error");
  EXPECT_EQ(FailureMessageOf([&] { platform.OpenAppend("theirs.txt"); }),
            "Path/File access error");
  // The message alone is the one given for any refused access; the explanation says that the link
  // was the reason.
  EXPECT_EQ(FailureOf([&] { platform.OpenRead("their-link"); }).Explanation(),
            "a symbolic link of another account stands on the way, which a "
            "run as root on a board of root's does not follow");
}

TEST(RealPlatform, ReplacedFileKeepsItsOwnerAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give files away";
  ScopedTempDir dir;
  ScopedTempDir::Write("state.dat", "old");
  // A file newly made by root would belong to root, so owner 1000 and mode 0640 have to be carried
  // over from the old file to be found afterwards.
  ASSERT_EQ(::chown("state.dat", 1000, 1000), 0);
  ASSERT_EQ(::chmod("state.dat", 0640), 0);
  RealPlatform platform;
  auto file = platform.OpenReplacement("STATE.DAT");
  file->Write("new");
  file->Sync();
  file->Commit();
  struct stat info;
  ASSERT_EQ(::stat("state.dat", &info), 0);
  EXPECT_EQ(info.st_uid, 1000u);
  EXPECT_EQ(info.st_gid, 1000u);
  // The mask drops the file type from st_mode and keeps the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ScopedTempDir::Read("state.dat"), "new");
}

// A request to stop that comes while interrupts are held takes effect as
// the hold ends, not before.
TEST(RealPlatform, HeldInterruptsWaitForTheEndOfTheHold) {
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    // The pipe carries one byte as proof that the child was still running after it raised the
    // signal.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    pid_t child = ::fork();
    if (child == 0) {
      RealPlatform platform;
      {
        // The signal is raised inside this block and has to end the child as the hold is
        // destroyed. If it were lost, the child would go on to exit with 0.
        std::unique_ptr<InterruptHold> hold = platform.HoldInterrupts();
        ::raise(signal);
        // Still running: tell the parent.
        if (::write(ends[1], "x", 1) != 1) ::_exit(2);
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    char byte = 0;
    // If the signal struck at once, the child would end without writing and this read would give
    // 0. That works because the parent has closed its own writing end; with it open the read would
    // wait forever.
    EXPECT_EQ(::read(ends[0], &byte, 1), 1) << strsignal(signal);
    ::close(ends[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by the signal itself is asked for, not an ordinary exit, so the parent can tell what
    // stopped the child.
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(signal);
    EXPECT_EQ(WTERMSIG(status), signal);
  }
}

// Runs `body` in a child process with a file size limit of `limit` bytes;
// returns the child's exit status.
int WithFileSizeLimit(rlim_t limit, void (*body)()) {
  pid_t child = ::fork();
  // A write past the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with an error that the platform can report.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Both the soft and the hard limit are set. They bind the child alone, so the test process can
    // go on writing files of any size.
    rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    // The body may leave by _exit with a status of its own; if it returns, the status is 0.
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child ended by a signal has no exit status and gives -1, which no test here expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RealPlatform, RefusedWriteIsDiskFullAndKeepsTheOldFile) {
  ScopedTempDir dir;
  ScopedTempDir::Write("state.dat", "old state");
  // The old state is 9 bytes and fits under the limit of 16; the 100 new bytes do not. The lambda
  // captures nothing, as it has to turn into a plain function pointer.
  int status = WithFileSizeLimit(16, [] {
    RealPlatform platform;
    auto file = platform.OpenReplacement("state.dat");
    file->Write(std::string(100, 'n'));
    std::string message;
    try {
      // The refusal is looked for here, at Close, so a caller that skips it could miss that the
      // bytes did not fit.
      file->Close();
    } catch (const Failure& failure) {
      message = failure.Message();
    }
    // _exit runs no destructors, so the replacement is destroyed by hand to let it clear away what
    // it had written.
    file.reset();
    ::_exit(message == "Disk full" ? 3 : 4);
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(ScopedTempDir::Read("state.dat"), "old state");
  // One entry, state.dat, is left: the unfinished replacement has not stayed behind under another
  // name.
  EXPECT_EQ(
      std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

TEST(RealPlatform, RefusedAppendKeepsWhatFitsUntilItIsPutBack) {
  ScopedTempDir dir;
  // Ten of the 25 bytes fit. The child leaves from the catch block by _exit without calling
  // Restore, so those ten stay in the file. Had Sync not failed, the body would return and the
  // status would be 0, not 3.
  int status = WithFileSizeLimit(10, [] {
    RealPlatform platform;
    auto file = platform.OpenAppend("list.txt");
    file->Write(std::string(25, 'r'));
    try {
      file->Sync();
    } catch (const Failure& failure) {
      ::_exit(failure.Message() == "Disk full" ? 3 : 4);
    }
  });
  EXPECT_EQ(status, 3);
  EXPECT_EQ(ScopedTempDir::Read("list.txt"), std::string(10, 'r'));
}

}  // namespace
}  // namespace talvor
