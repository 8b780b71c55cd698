#include "platform/real_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/board_account.h"
#include "platform/board_lock.h"
#include "platform/failure.h"
#include "platform/file_descriptor.h"
#include "platform/posix_files.h"

namespace talvor {
namespace {

constexpr int kWaitRow = 3;
constexpr std::string_view kWaitingForTheBoard =
    "Waiting for another run on this board to finish";

}  // namespace

RealPlatform::RealPlatform(std::chrono::milliseconds lockWait,
                           std::string program)
    : screen_(STDOUT_FILENO),
      lockWait_(lockWait),
      program_(std::move(program)) {
  // Output piped to a reader that has gone must not end the run part way:
  // the screen's writes then fail, and the files are written all the same.
  ::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes a write fail ("Disk full") instead of ending
  // the process.
  ::signal(SIGXFSZ, SIG_IGN);
  // A run started in the background of a terminal writes its screen all
  // the same, instead of being stopped until it is brought to the front.
  ::signal(SIGTTOU, SIG_IGN);
}

std::string RealPlatform::Prepare(std::string_view path) {
  CheckFileName(path);
  std::string resolved = ResolvePath(path, &names_);
  CheckLinksOnTheWay(resolved, reach_);
  return resolved;
}

std::unique_ptr<InputFile> RealPlatform::OpenRead(std::string_view path) {
  const std::string resolved = Prepare(path);
  struct stat info;
  FileDescriptor fd = OpenOrFail(resolved, O_RDONLY, info);
  CheckOwner(info, reach_);
  std::string where = PathOfOpenFile(fd.Get(), resolved);
  return std::make_unique<PosixInput>(std::move(fd), std::move(where));
}

std::unique_ptr<AppendFile> RealPlatform::OpenAppend(std::string_view path) {
  const std::string resolved = Prepare(path);
  struct stat info;
  FileDescriptor fd = TryOpen(resolved, O_RDWR, info);
  std::string madeAt;
  if (!fd.IsOpen() && errno == ENOENT) {
    fd = OpenOrFail(resolved, O_RDWR | O_CREAT, info);
    // Made now, where a link may have led.
    char made[PATH_MAX];
    madeAt = ::realpath(resolved.c_str(), made) != nullptr ? made : resolved;
    GiveToDirectoryOwner(fd.Get(), madeAt);
  } else if (!fd.IsOpen()) {
    throw OpenFailure(errno, resolved);
  } else {
    CheckOwner(info, reach_);
  }
  names_.Added(resolved);
  const bool regular = S_ISREG(info.st_mode);
  const off_t size = regular ? info.st_size : 0;
  off_t position = size;
  std::string tail;
  if (size > 0) {
    // Another program's end mark near the end is overwritten.
    const off_t start = std::max<off_t>(size - 128, 0);
    tail.resize(static_cast<std::size_t>(size - start));
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::pread(fd.Get(), tail.data(), tail.size(), start); });
    if (n < 0) throw SystemFailure(errno);
    tail.resize(static_cast<std::size_t>(n));
    const std::size_t mark = tail.find('\x1a');
    if (mark != std::string::npos) position = start + static_cast<off_t>(mark);
    tail.erase(0, static_cast<std::size_t>(position - start));
  }
  if (regular && ::lseek(fd.Get(), position, SEEK_SET) < 0) {
    throw SystemFailure(errno);
  }
  auto file = std::make_unique<PosixAppend>(std::move(fd), position, size,
                                            std::move(tail), regular);
  if (regular) TellIfMade(*file, madeAt);
  return file;
}

void RealPlatform::TellIfMade(PosixAppend& file, const std::string& madeAt) {
  if (madeAt.empty() && madeFiles_.empty()) return;
  const std::string identity = file.Identity();
  if (!madeAt.empty()) madeFiles_[identity] = madeAt;
  const auto made = madeFiles_.find(identity);
  if (made == madeFiles_.end()) return;
  file.MadeByThisProgram(made->second, DirectoryIdentity(made->second));
}

std::unique_ptr<RecordFile> RealPlatform::OpenRecords(std::string_view path) {
  const std::string resolved = Prepare(path);
  // Read-only when the file exists, so that a log the program may only read
  // can still be scanned.
  struct stat info;
  for (;;) {
    FileDescriptor fd = TryOpen(resolved, O_RDONLY, info);
    if (fd.IsOpen()) {
      CheckOwner(info, reach_);
      return std::make_unique<PosixRecords>(std::move(fd), Found::kExisting);
    }
    if (errno != ENOENT) throw OpenFailure(errno, resolved);
    // Made as a new file of its own: a link stands in the way (O_EXCL fails
    // on any link), so nothing is made where a planted one leads.
    fd = TryOpen(resolved, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, info);
    if (fd.IsOpen()) {
      names_.Added(resolved);
      GiveToDirectoryOwner(fd.Get(), resolved);
      return std::make_unique<PosixRecords>(std::move(fd), Found::kMadeEmpty);
    }
    if (errno != EEXIST) throw OpenFailure(errno, resolved);
    const std::optional<struct stat> entry =
        StatOf(resolved, Follow::kLinkItself);
    if (entry && S_ISLNK(entry->st_mode) && !StatOf(resolved, Follow::kLinks)) {
      return std::make_unique<NoRecords>();
    }
    // Made by another program meanwhile: open it as it is.
  }
}

std::unique_ptr<RecordFile> RealPlatform::OpenOwnRecords(
    std::string_view path) {
  const std::string resolved = Prepare(path);
  const std::optional<struct stat> entry =
      StatOf(resolved, Follow::kLinkItself);
  if (!entry) return nullptr;
  if (!S_ISREG(entry->st_mode))
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  struct stat info;
  FileDescriptor fd = TryOpen(resolved, O_RDONLY | O_NOFOLLOW, info);
  if (!fd.IsOpen()) {
    if (errno == ENOENT) return nullptr;
    if (errno == ELOOP) throw Failure(kPathFileAccessError, Status::kNotAFile);
    throw OpenFailure(errno, resolved);
  }
  CheckOwner(info, reach_);
  return std::make_unique<PosixRecords>(std::move(fd), Found::kExisting);
}

std::unique_ptr<AppendFile> RealPlatform::OpenOwnAppend(std::string_view path) {
  const std::string resolved = Prepare(path);
  struct stat info;
  FileDescriptor fd = TryOpen(resolved, O_RDWR | O_NOFOLLOW, info);
  bool made = false;
  if (!fd.IsOpen() && errno == ENOENT) {
    // Made as a new file of its own: nothing is made where a link leads.
    fd = TryOpen(resolved, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, info);
    if (!fd.IsOpen()) {
      throw errno == EEXIST ? Failure(kPathFileAccessError, Status::kNotAFile)
                            : OpenFailure(errno, resolved);
    }
    names_.Added(resolved);
    GiveToDirectoryOwner(fd.Get(), resolved);
    made = true;
  } else if (!fd.IsOpen()) {
    if (errno == ELOOP) throw Failure(kPathFileAccessError, Status::kNotAFile);
    throw OpenFailure(errno, resolved);
  } else {
    CheckOwner(info, reach_);
  }
  if (!S_ISREG(info.st_mode))
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  if (::lseek(fd.Get(), info.st_size, SEEK_SET) < 0) {
    throw SystemFailure(errno);
  }
  auto file = std::make_unique<PosixAppend>(std::move(fd), info.st_size,
                                            info.st_size, std::string(), true);
  if (made) file->MadeAt(resolved, names_);
  TellIfMade(*file, made ? resolved : std::string());
  return file;
}

std::unique_ptr<AppendedFile> RealPlatform::OpenToTakeBack(
    std::string_view path) {
  const std::string resolved = Prepare(path);
  if (LinkOnTheWay(resolved)) return nullptr;
  FileDescriptor fd(
      OpenRetrying(resolved, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsOpen()) {
    // Another kind of file, or one this account may not write.
    if (IsAbsence(errno) || errno == ELOOP || errno == EACCES ||
        errno == EPERM || errno == EISDIR || errno == ENXIO || errno == EROFS) {
      return nullptr;
    }
    throw OpenFailure(errno, resolved);
  }
  struct stat info;
  if (::fstat(fd.Get(), &info) != 0) throw SystemFailure(errno);
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return nullptr;
  return std::make_unique<PosixAppended>(std::move(fd));
}

bool RealPlatform::HasEntry(std::string_view path) {
  return talvor::HasEntry(Prepare(path));
}

bool RealPlatform::IsDevice(std::string_view path, Reach reach) {
  const std::optional<struct stat> info = StatOf(
      Prepare(path),
      reach == Reach::kThroughLinks ? Follow::kLinks : Follow::kLinkItself);
  return info && IsDeviceMode(info->st_mode);
}

std::unique_ptr<Replacement> RealPlatform::OpenReplacement(
    std::string_view path, Reach reach) {
  std::string target;
  std::optional<struct stat> info;
  if (reach == Reach::kNoLinks) {
    // A path the system gave (InputFile::Where) or a name of the board:
    // whatever has the name now is replaced, a link included.
    target = ResolvePath(path, &names_);
    CheckLinksOnTheWay(DirectoryOf(target), reach_);
    info = StatOf(target, Follow::kLinkItself);
    if (info && S_ISLNK(info->st_mode)) info.reset();
  } else {
    target = Prepare(path);
    // A file reached through a link is replaced where it lies.
    char linked[PATH_MAX];
    if (::realpath(target.c_str(), linked) != nullptr) {
      target = linked;
    } else if (!IsAbsence(errno)) {
      throw FailureFor(errno, target);
    }
    info = StatOf(target, Follow::kLinks);
  }
  if (info) CheckOwner(*info, reach_);
  if (info && IsDeviceMode(info->st_mode)) {
    struct stat device;
    return std::make_unique<DeviceReplacement>(
        OpenOrFail(target, O_WRONLY, device));
  }
  // The replacement gets no further than writing in place would.
  if (info && !S_ISREG(info->st_mode)) {
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  }
  if (info && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    throw Failure(kPathFileAccessError, Status::kRefused);
  }
  std::string directory = DirectoryIdentity(target);
  std::string temporary = target + ".tmp";
  auto file = std::make_unique<PosixReplacement>(
      CreateTemporary(temporary), temporary, target, std::move(directory),
      names_, pendingReplacements_);
  if (!info) {
    GiveToDirectoryOwner(file->Descriptor(), target);
    return file;
  }
  // The new file is the old one's successor: same owner and group where
  // this process may give them (only root may give a file away), then the
  // same permissions, which a change of owner may have cleared.
  GiveTo(file->Descriptor(), info->st_uid, info->st_gid);
  if (::fchmod(file->Descriptor(), info->st_mode & 07777) != 0) {
    throw SystemFailure(errno);
  }
  return file;
}

bool RealPlatform::SameFile(std::string_view a, std::string_view b) {
  const std::string first = Prepare(a);
  const std::string second = Prepare(b);
  const std::optional<struct stat> one = StatOf(first, Follow::kLinks);
  const std::optional<struct stat> other = StatOf(second, Follow::kLinks);
  return one && other && one->st_dev == other->st_dev &&
         one->st_ino == other->st_ino;
}

std::unique_ptr<InterruptHold> RealPlatform::HoldInterrupts() {
  return std::make_unique<BlockedSignals>();
}

std::unique_ptr<BoardLock> RealPlatform::LockBoard() {
  return Lock(LockHolder::kAlone);
}

std::unique_ptr<BoardLock> RealPlatform::LockBoardToRead() {
  return Lock(LockHolder::kShared);
}

void RealPlatform::EnterDirectory(std::string_view path) {
  const std::string resolved = Prepare(path);
  if (::chdir(resolved.c_str()) != 0) throw FailureFor(errno, resolved);
  names_ = DirectoryNames();
}

std::string RealPlatform::WorkingDirectory() {
  std::string path(PATH_MAX, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) throw SystemFailure(errno);
    path.resize(path.size() * 2);
  }
  path.resize(std::char_traits<char>::length(path.c_str()));
  return path;
}

void RealPlatform::ReturnTo(const std::string& directory) {
  if (::chdir(directory.c_str()) != 0) throw FailureFor(errno, directory);
  names_ = DirectoryNames();
}

std::unique_ptr<Account> RealPlatform::ActAsOwnerOf(std::string_view path) {
  CheckFileName(path);
  const std::string resolved = ResolvePath(path, &names_);
  const std::optional<struct stat> directory =
      StatOf(DirectoryOf(resolved), Follow::kLinks);
  if (!directory || !S_ISDIR(directory->st_mode)) {
    throw Failure(kPathNotFound);
  }
  std::unique_ptr<Account> account =
      TakeBoardAccount(directory->st_uid, directory->st_gid, reach_);
  // What root found in the directories is looked up again as the account.
  names_ = DirectoryNames();
  return account;
}

std::unique_ptr<BoardLock> RealPlatform::Lock(LockHolder holder) {
  // Where the lock cannot be had, the run goes on unlocked; a fault of the
  // disk fails it.
  const auto goOnUnlocked = [this](int error) {
    if (!LockCannotBeHad(error)) throw SystemFailure(error);
    WriteErrorLine(
        program_ + ": the board's directory cannot be locked (" +
        std::string(std::strerror(error)) +
        "): this run goes on without being kept apart from other runs");
  };
  LockAttempt attempt = TryLockBoard(".", holder);
  if (attempt.error != 0) goOnUnlocked(attempt.error);
  if (!attempt.busy) return std::move(attempt.lock);
  if (screen_.IsTerminal()) screen_.WriteAt(kWaitRow, 1, kWaitingForTheBoard);
  const LockWait wait = WaitForBoard(*attempt.lock, lockWait_);
  if (wait.outcome == LockWait::kTimedOut) throw Failure(kPermissionDenied);
  if (screen_.IsTerminal()) {
    screen_.WriteAt(kWaitRow, 1, std::string(kWaitingForTheBoard.size(), ' '));
  }
  if (wait.outcome == LockWait::kFailed) {
    goOnUnlocked(wait.error);
    return std::make_unique<BoardLock>();
  }
  return std::move(attempt.lock);
}

bool RealPlatform::Exists(std::string_view path) {
  const std::optional<struct stat> info = StatOf(Prepare(path), Follow::kLinks);
  return info && !S_ISDIR(info->st_mode);
}

bool RealPlatform::IsFree(std::string_view path) {
  const std::string resolved = Prepare(path);
  if (StatOf(resolved, Follow::kLinks) || !IsDirectory(DirectoryOf(resolved))) {
    return false;
  }
  // The open would need to add a name to the directory.
  return ::faccessat(AT_FDCWD, DirectoryOf(resolved).c_str(), W_OK | X_OK,
                     AT_EACCESS) == 0;
}

void RealPlatform::Remove(std::string_view path) {
  const std::string resolved = Prepare(path);
  const std::optional<struct stat> entry =
      StatOf(resolved, Follow::kLinkItself);
  if (entry && (S_ISDIR(entry->st_mode) || IsDeviceMode(entry->st_mode))) {
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  }
  if (::unlink(resolved.c_str()) != 0) throw FailureFor(errno, resolved);
  names_.Removed(resolved);
}

void RealPlatform::SyncDirectory(std::string_view path) {
  const std::string resolved = Prepare(path);
  SyncDirectoryOrFail(DirectoryOf(resolved), resolved);
}

void RealPlatform::Rename(std::string_view from, std::string_view to) {
  const std::string target = Prepare(to);
  if (StatOf(target, Follow::kLinks)) {
    const std::string source = Prepare(from);
    if (!HasEntry(source)) throw FailureFor(ENOENT, source);
    if (!IsDirectory(DirectoryOf(target))) throw Failure(kPathNotFound);
    throw Failure(kFileAlreadyExists);
  }
  Move(from, to, false);
}

void RealPlatform::RenameOver(std::string_view from, std::string_view to) {
  Move(from, to, true);
}

void RealPlatform::Move(std::string_view from, std::string_view to, bool over) {
  const std::string source = Prepare(from);
  const std::string target = Prepare(to);
  const std::optional<struct stat> moved = StatOf(source, Follow::kLinkItself);
  if (!moved) throw FailureFor(ENOENT, source);
  if (!IsDirectory(DirectoryOf(target))) throw Failure(kPathNotFound);
  if (IsDeviceMode(moved->st_mode))
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  if (over) {
    const std::optional<struct stat> replaced =
        StatOf(target, Follow::kLinkItself);
    if (replaced &&
        (S_ISDIR(replaced->st_mode) || IsDeviceMode(replaced->st_mode))) {
      throw Failure(kPathFileAccessError, Status::kNotAFile);
    }
  }
  // rename(2) replaces a file or a link at the target in one step, and
  // between file systems fails before it removes anything.
  if (::rename(source.c_str(), target.c_str()) != 0) {
    throw FailureFor(errno, target);
  }
  names_.Removed(source);
  names_.Added(target);
  SyncDirectoryOrFail(DirectoryOf(target), target);
  if (DirectoryIdentity(source) != DirectoryIdentity(target)) {
    SyncDirectoryOrFail(DirectoryOf(source), target);
  }
}

void RealPlatform::WriteErrorLine(std::string_view text) {
  std::string line(text);
  line.push_back('\n');
  // Best effort: standard error may be closed, and the run has its status.
  WriteAllQuietly(STDERR_FILENO, line);
}

void RealPlatform::WriteOutput(std::string_view bytes) {
  WriteAll(STDOUT_FILENO, bytes);
}

std::string RealPlatform::Describe(std::string_view path) {
  std::string resolved = ResolvePath(path, &names_);
  char found[PATH_MAX];
  if (::realpath(DirectoryOf(resolved).c_str(), found) != nullptr) {
    if (resolved == "." || resolved == "..") return found;
    return JoinPath(found, NameOf(resolved));
  }
  // A directory on the way is missing: the path from the current one.
  if (!resolved.empty() && resolved.front() != '/' &&
      ::getcwd(found, sizeof found) != nullptr) {
    return JoinPath(found, resolved);
  }
  return resolved;
}

Date RealPlatform::Today() { return Now().date; }

LocalTime RealPlatform::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return LocalTime{
      .date = Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday},
      .hour = local.tm_hour,
      .minute = local.tm_min,
      .second = local.tm_sec,
      .epoch = static_cast<std::int64_t>(now)};
}

}  // namespace talvor
