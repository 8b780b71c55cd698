// The message and errno of each system error the real platform reports,
// caused for real in a fresh temporary directory. A row that needs what this
// machine or this user cannot give (root, for a file system of its own or
// for a second user; a second file system) is skipped and says why.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "failure_of.h"
#include "platform/failure.h"
#include "platform/real_platform.h"
#include "temp_dir.h"

namespace talvor {
namespace {

namespace fs = std::filesystem;

// Where a row's call is made.
enum class Setting {
  kHere,
  // Without the rights of root: here for any other user; for root, in a
  // child process that has become user and group 65534.
  kUnprivileged,
  // As a user who owns none of the files: user 65534 in a child process,
  // which only root can become.
  kOtherUser,
  // In a child process that may open no more descriptors.
  kNoDescriptorLeft,
  // In a child process whose files may grow to 16 bytes.
  kSmallFileLimit,
  // In a child process with mounts of its own, where "disk" is a tmpfs of
  // 64 KiB, writable or not. Only root may mount one.
  kSmallDisk,
  kReadOnlyDisk,
  // In a child process that holds a read lease on "file.txt".
  kLeasedFile,
  // Here, where the temporary directory and /dev/shm are two file systems.
  kBesideOtherFileSystem,
  // Here, where this user may write this program's file: the system checks
  // the rights before it checks whether the file is running.
  kWritableProgram,
};

constexpr uid_t kNobody = 65534;

using Act = void (*)(Platform&);

// What a row's call did: the failure's message and errno, or why the row
// cannot be run here.
struct Outcome {
  std::string message;
  int error = 0;
  std::string skipped;
};

Outcome Skipped(std::string why) { return {{}, 0, std::move(why)}; }

std::string LastError() { return std::strerror(errno); }

// The files every row finds in its temporary directory.
void MakeFiles() {
  ScopedTempDir::Write("file.txt", "x");
  ScopedTempDir::Write("secret.txt", "x");
  fs::permissions("secret.txt", fs::perms::none);
  fs::create_directory("folder");
  fs::create_directory("disk");
  fs::create_symlink("loop2", "loop1");
  fs::create_symlink("loop1", "loop2");
  // Where the replacement of state.dat is written first.
  fs::create_directory("state.dat.tmp");
  ScopedTempDir::Write("state.dat.tmp/left.txt", "x");
  fs::create_directory("sticky");
  fs::permissions("sticky", fs::perms::all | fs::perms::sticky_bit);
  ScopedTempDir::Write("sticky/theirs.txt", "x");
  // User 65534 looks names up here.
  fs::permissions(".", fs::perms::owner_all | fs::perms::group_read |
                           fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
}

// A name that is not there, on the file system of /dev/shm.
std::string OnOtherFileSystem() {
  return "/dev/shm/talvor-errno-test-" + std::to_string(::getpid());
}

Outcome Attempt(Act act) {
  RealPlatform platform;
  const Failure failure = FailureOf([&] { act(platform); });
  return {std::string(failure.Message()), failure.SystemError(), {}};
}

// Sets up the child process for `setting`; returns why it cannot, or
// nothing. `report` is a descriptor that stays open.
std::string Enter(Setting setting, int report) {
  switch (setting) {
    case Setting::kUnprivileged:
    case Setting::kOtherUser:
      if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
          ::setuid(kNobody) != 0) {
        return "cannot become user 65534: " + LastError();
      }
      return {};
    case Setting::kNoDescriptorLeft: {
      // The lowest free descriptor is the first one past the limit.
      const int lowest = ::fcntl(report, F_DUPFD, 0);
      ::close(lowest);
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(lowest);
      if (lowest < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return "cannot lower the limit of open files: " + LastError();
      }
      return {};
    }
    case Setting::kSmallFileLimit: {
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = 16;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return "cannot limit the size of files: " + LastError();
      }
      return {};
    }
    case Setting::kSmallDisk:
    case Setting::kReadOnlyDisk: {
      // The mount ends with the child, whatever happens to it.
      const unsigned long flags =
          setting == Setting::kReadOnlyDisk ? MS_RDONLY : 0;
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          ::mount("talvor-test", "disk", "tmpfs", flags, "size=64k") != 0) {
        return "cannot mount a tmpfs of its own (" + LastError() +
               "), which takes root";
      }
      return {};
    }
    case Setting::kLeasedFile: {
      // Breaking the lease signals its holder, which would end the child.
      // The lease is held until the child ends.
      ::signal(SIGIO, SIG_IGN);
      const int held = ::open("file.txt", O_RDONLY | O_CLOEXEC);
      if (held < 0 || ::fcntl(held, F_SETLEASE, F_RDLCK) != 0) {
        return "cannot take a lease on a file: " + LastError();
      }
      return {};
    }
    case Setting::kHere:
    case Setting::kBesideOtherFileSystem:
    case Setting::kWritableProgram:
      return {};
  }
  return {};
}

// Runs `act` in a child process set up for `setting`. The child reports
// "F<errno> <message>" or "S<why skipped>" through a pipe.
Outcome InChild(Setting setting, Act act) {
  int ends[2];
  if (::pipe(ends) != 0) return {"no pipe: " + LastError(), -1, {}};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    const std::string why = Enter(setting, ends[1]);
    std::string text = "S" + why;
    if (why.empty()) {
      const Outcome outcome = Attempt(act);
      text = "F" + std::to_string(outcome.error) + " " + outcome.message;
    }
    const bool sent = ::write(ends[1], text.data(), text.size()) ==
                      static_cast<ssize_t>(text.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(ends[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  ::close(ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (text.starts_with("S")) return Skipped(text.substr(1));
  if (!text.starts_with("F") || text.find(' ') == std::string::npos) {
    return {"child ended with status " + std::to_string(status), -1, {}};
  }
  return {text.substr(text.find(' ') + 1), std::atoi(text.c_str() + 1), {}};
}

Outcome RunIn(Setting setting, Act act) {
  const bool root = ::geteuid() == 0;
  switch (setting) {
    case Setting::kHere:
      return Attempt(act);
    case Setting::kUnprivileged:
      return root ? InChild(setting, act) : Attempt(act);
    case Setting::kOtherUser:
      if (!root) return Skipped("only root can act as another user");
      return InChild(setting, act);
    case Setting::kBesideOtherFileSystem: {
      struct stat here, other;
      if (::stat(".", &here) != 0 || ::stat("/dev/shm", &other) != 0) {
        return Skipped("no /dev/shm: " + LastError());
      }
      if (here.st_dev == other.st_dev) {
        return Skipped("/dev/shm is on the temporary directory's file system");
      }
      return Attempt(act);
    }
    case Setting::kWritableProgram:
      if (::access("/proc/self/exe", W_OK) != 0) {
        return Skipped("this program's file is not writable: " + LastError());
      }
      return Attempt(act);
    default:
      return InChild(setting, act);
  }
}

struct Row {
  const char* condition;
  Setting setting;
  Act act;
  std::string_view message;
  int error;
};

const Row kRows[] = {
    {"ENOENT: no such file", Setting::kHere,
     [](Platform& p) { p.OpenRead("none.txt"); }, "File not found", ENOENT},
    {"ENOENT: no such directory", Setting::kHere,
     [](Platform& p) { p.OpenRead("nodir/none.txt"); }, "Path not found",
     ENOENT},
    {"ENOTDIR: a file where a directory should be", Setting::kHere,
     [](Platform& p) { p.OpenRead("file.txt/none.txt"); }, "Path not found",
     ENOTDIR},
    {"ELOOP: links that lead to each other", Setting::kHere,
     [](Platform& p) { p.OpenRead("loop1"); }, "Path not found", ELOOP},
    {"ENAMETOOLONG: a name longer than a directory takes", Setting::kHere,
     [](Platform& p) { p.OpenRead(std::string(NAME_MAX + 1, 'N')); },
     "Bad file name", ENAMETOOLONG},
    {"EACCES: a file without read rights", Setting::kUnprivileged,
     [](Platform& p) { p.OpenRead("secret.txt"); }, "Path/File access error",
     EACCES},
    {"EPERM: another user's file in a sticky directory", Setting::kOtherUser,
     [](Platform& p) { p.Remove("sticky/theirs.txt"); },
     "Path/File access error", EPERM},
    {"EROFS: a file made on a read-only file system", Setting::kReadOnlyDisk,
     [](Platform& p) { p.OpenAppend("disk/new.txt"); },
     "Path/File access error", EROFS},
    {"EISDIR: a directory opened for appending", Setting::kHere,
     [](Platform& p) { p.OpenAppend("folder"); }, "Path/File access error",
     EISDIR},
    {"ENOTEMPTY: a full directory at the replacement's name", Setting::kHere,
     [](Platform& p) { p.OpenReplacement("state.dat"); },
     "Path/File access error", ENOTEMPTY},
    // Appending mode never shortens a file, so a kernel that let this
    // program be opened for writing would still leave it whole.
    {"ETXTBSY: the running program opened for appending",
     Setting::kWritableProgram,
     [](Platform& p) { p.OpenAppend("/proc/self/exe"); }, "Permission denied",
     ETXTBSY},
    {"EBUSY: a mount point renamed", Setting::kSmallDisk,
     [](Platform& p) { p.Rename("disk", "moved"); }, "Permission denied",
     EBUSY},
    {"EAGAIN: a file another open holds a lease on", Setting::kLeasedFile,
     [](Platform& p) { p.OpenAppend("file.txt"); }, "Permission denied",
     EAGAIN},
    {"EMFILE: no descriptor left", Setting::kNoDescriptorLeft,
     [](Platform& p) { p.OpenRead("file.txt"); }, "Too many files", EMFILE},
    {"ENOSPC: a replacement larger than its disk", Setting::kSmallDisk,
     [](Platform& p) {
       auto file = p.OpenReplacement("disk/state.dat");
       file->Write(std::string(1 << 20, 's'));
       file->Sync();
     },
     "Disk full", ENOSPC},
    {"EFBIG: an append past the file size limit", Setting::kSmallFileLimit,
     [](Platform& p) {
       auto file = p.OpenAppend("file.txt");
       file->Write(std::string(100, 'd'));
       file->Sync();
     },
     "Disk full", EFBIG},
    // The first page of a process's memory is never mapped.
    {"EIO: a read the system cannot serve", Setting::kHere,
     [](Platform& p) {
       char byte;
       p.OpenRead("/proc/self/mem")->Read(&byte, 1);
     },
     "Device I/O error", EIO},
    {"EXDEV: a rename to another file system", Setting::kBesideOtherFileSystem,
     [](Platform& p) { p.Rename("file.txt", OnOtherFileSystem()); },
     "Rename across disks", EXDEV},
};

TEST(RealPlatformErrors, EachSystemErrorGivesItsMessageAndErrno) {
  for (const Row& row : kRows) {
    ScopedTempDir dir;
    MakeFiles();
    const Outcome outcome = RunIn(row.setting, row.act);
    if (!outcome.skipped.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", row.condition,
                  outcome.skipped.c_str());
      continue;
    }
    EXPECT_EQ(outcome.message, row.message) << row.condition;
    EXPECT_EQ(outcome.error, row.error)
        << row.condition << ", got: " << std::strerror(outcome.error);
  }
}

}  // namespace
}  // namespace talvor
