#include "platform/real_platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/failure.h"

namespace talvor {
namespace {

struct ErrnoEntry {
  int error;
  std::string_view message;
};

// ENOENT is not here: whether it means a missing file or a missing
// directory depends on the path (FailureFor).
constexpr ErrnoEntry kErrnoMessages[] = {
    {ENOTDIR, kPathNotFound},
    {ELOOP, kPathNotFound},
    {ENAMETOOLONG, kBadFileName},
    {EACCES, kPathFileAccessError},
    {EPERM, kPathFileAccessError},
    {EROFS, kPathFileAccessError},
    {EISDIR, kPathFileAccessError},
    {ENOTEMPTY, kPathFileAccessError},
    {ETXTBSY, kPermissionDenied},
    {EBUSY, kPermissionDenied},
    {EAGAIN, kPermissionDenied},
    {EMFILE, kTooManyFiles},
    {ENFILE, kTooManyFiles},
    {ENOSPC, kDiskFull},
    {EDQUOT, kDiskFull},
    {EFBIG, kDiskFull},
    {EIO, kDeviceIoError},
    {EEXIST, kFileAlreadyExists},
    {EXDEV, kRenameAcrossDisks},
};

std::string_view MessageFor(int error) {
  for (const ErrnoEntry& entry : kErrnoMessages) {
    if (entry.error == error) return entry.message;
  }
  return kDeviceIoError;
}

// The failure of a system call that set `error`.
Failure SystemFailure(int error) { return Failure(MessageFor(error), error); }

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Whether an error of a lookup means that the name is not there: it, or a
// directory on its way, is missing (or is a file, not a directory).
bool IsAbsence(int error) { return error == ENOENT || error == ENOTDIR; }

// What stands at `path` (the link itself with `kLinkItself`); nothing when
// the name is not there. Any other fault of the lookup fails.
enum class Follow { kLinks, kLinkItself };
std::optional<struct stat> StatOf(const std::string& path, Follow follow) {
  struct stat info;
  const int result = follow == Follow::kLinks
                         ? ::stat(path.c_str(), &info)
                         : ::lstat(path.c_str(), &info);
  if (result == 0) return info;
  if (IsAbsence(errno)) return std::nullopt;
  throw SystemFailure(errno);
}

bool IsDirectory(const std::string& path) {
  std::optional<struct stat> info = StatOf(path, Follow::kLinks);
  return info && S_ISDIR(info->st_mode);
}

// Whether anything has the name, a dangling link included.
bool HasEntry(const std::string& path) {
  return StatOf(path, Follow::kLinkItself).has_value();
}

// The failure for `error` from an operation on the resolved `path`.
Failure FailureFor(int error, const std::string& path) {
  if (error == ENOENT) {
    return Failure(
        IsDirectory(DirectoryOf(path)) ? kFileNotFound : kPathNotFound, error);
  }
  return SystemFailure(error);
}

std::string UpperCaseAscii(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// The entries of `directory`; none when it is not there or its names may
// not be read (exact names still open there). Any other fault fails.
std::vector<std::string> EntriesOf(const std::string& directory) {
  std::vector<std::string> entries;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) {
    if (IsAbsence(errno) || errno == EACCES) return entries;
    throw SystemFailure(errno);
  }
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    entries.emplace_back(entry->d_name);
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) throw SystemFailure(error);
  return entries;
}

// The entries that equal `name` ignoring case, in byte order.
std::vector<std::string> MatchesOf(const std::vector<std::string>& entries,
                                   std::string_view name) {
  std::vector<std::string> matches;
  for (const std::string& candidate : entries) {
    if (EqualIgnoringCase(candidate, name)) matches.push_back(candidate);
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

// Whether a file of this type can be opened with these flags: a directory,
// a pipe or a socket never (a pipe would wait for a writer, or never end),
// a device only for output (such as /dev/null as the dropped-carrier list).
bool Openable(mode_t type, int flags) {
  if (S_ISREG(type)) return true;
  if (S_ISCHR(type) || S_ISBLK(type)) return (flags & O_ACCMODE) != O_RDONLY;
  return false;
}

// Opens the resolved path, or returns -1 with errno set when the system
// refuses to; what it opened is described in `info`.
int TryOpen(const std::string& path, int flags, struct stat& info) {
  int fd;
  do {
    // Not blocking, so that a pipe cannot hold the open until it is refused.
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    throw SystemFailure(error);
  }
  if (!Openable(info.st_mode, flags)) {
    ::close(fd);
    throw Failure(kPathFileAccessError);
  }
  // The status flags asked for, which are none but the dropped O_NONBLOCK:
  // the system leaves the access mode and the creation flags as they are.
  ::fcntl(fd, F_SETFL, flags);
  return fd;
}

// The failure for an open of `path` that the system refused with `error`.
// A device without a driver (ENXIO) cannot be used, like one without rights.
Failure OpenFailure(int error, const std::string& path) {
  if (error == ENXIO) return Failure(kPathFileAccessError, error);
  return FailureFor(error, path);
}

// Opens the resolved path; never returns -1.
int OpenOrFail(const std::string& path, int flags, struct stat& info) {
  int fd = TryOpen(path, flags, info);
  if (fd < 0) throw OpenFailure(errno, path);
  return fd;
}

int OpenOrFail(const std::string& path, int flags) {
  struct stat info;
  return OpenOrFail(path, flags, info);
}

// Writes all of `bytes`, or throws "Disk full" (or the disk's own message).
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw SystemFailure(errno);
    }
    if (n == 0) throw Failure(kDiskFull);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class PosixInput : public InputFile {
 public:
  explicit PosixInput(int fd) : fd_(fd) {}
  ~PosixInput() override { ::close(fd_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(fd_, buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throw SystemFailure(errno);
    }
  }

 private:
  int fd_;
};

// Closes `fd`; "the disk's message" when the close reports a fault.
void CloseOrFail(int fd) {
  if (::close(fd) != 0 && errno != EINTR) throw SystemFailure(errno);
}

// Puts what was written to `fd` on the disk. A device such as /dev/null has
// nothing to put there.
void SyncOrFail(int fd) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    throw SystemFailure(errno);
  }
}

// Has the system begin writing what `fd` holds to the disk. Only a hint:
// what fails shows at the fsync that follows.
void StartSync(int fd) {
#if defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(fd);
#endif
}

template <typename Base>
class PosixOutput : public Base {
 public:
  explicit PosixOutput(int fd) : fd_(fd) {}
  ~PosixOutput() override {
    if (fd_ < 0) return;
    try {
      Drain();
    } catch (const Failure&) {
      // The run is already failing; keep what the disk took.
    }
    ::close(fd_);
  }
  void Write(std::string_view bytes) override {
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) Drain();
  }
  void Close() override {
    Drain();
    int fd = fd_;
    fd_ = -1;
    CloseOrFail(fd);
  }

 protected:
  static constexpr std::size_t kBufferSize = 64 * 1024;

  void Drain() {
    std::string bytes;
    bytes.swap(buffer_);
    WriteAll(fd_, bytes);
  }

  int fd_;
  std::string buffer_;
};

// Appends at `position`, keeping what is needed to put the file back: its
// length and the bytes from `position` to its end (at most 128, as the
// write position is never further from the end).
class PosixAppend : public PosixOutput<AppendFile> {
 public:
  PosixAppend(int fd, off_t position, off_t size, std::string overwritten,
              bool regular)
      : PosixOutput(fd),
        position_(position),
        size_(size),
        overwritten_(std::move(overwritten)),
        regular_(regular) {}
  void Write(std::string_view bytes) override {
    written_ = written_ || !bytes.empty();
    PosixOutput::Write(bytes);
  }
  void StartFlush() override {
    Drain();
    StartSync(fd_);
  }
  void Flush() override {
    Drain();
    SyncOrFail(fd_);
  }
  void Restore() override {
    buffer_.clear();
    if (!written_ || !regular_ || fd_ < 0) return;
    // Best effort: a run that gets here is failing already.
    if (::pwrite(fd_, overwritten_.data(), overwritten_.size(), position_) <
            0 ||
        ::ftruncate(fd_, size_) != 0) {
      return;
    }
    ::fsync(fd_);
    written_ = false;
  }

 private:
  off_t position_;
  off_t size_;
  std::string overwritten_;
  bool regular_;
  bool written_ = false;
};

// Puts the names of `directory` on the disk. A file system that cannot
// sync a directory (EINVAL) keeps its names some other way. A directory
// whose names may not be read cannot be opened to be synced: then the file
// system of `file`, one that is there, is synced whole, which puts its
// directories on the disk too.
void SyncDirectoryOrFail(const std::string& directory,
                         const std::string& file) {
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  const bool whole = fd < 0 && errno == EACCES;
  if (whole) {
    do {
      fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  if (fd < 0) throw SystemFailure(errno);
  const int result = whole ? ::syncfs(fd) : ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (result != 0 && error != EINVAL) throw SystemFailure(error);
}

// "device:inode" of the directory that holds `path`.
std::string DirectoryIdentity(const std::string& path) {
  std::optional<struct stat> info = StatOf(DirectoryOf(path), Follow::kLinks);
  if (!info) throw Failure(kPathNotFound);
  return std::to_string(info->st_dev) + ":" + std::to_string(info->st_ino);
}

// A device such as /dev/null has no directory entry to replace: what is
// written goes to it directly.
class DeviceReplacement : public Replacement {
 public:
  explicit DeviceReplacement(int fd) : fd_(fd) {}
  ~DeviceReplacement() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Write(std::string_view bytes) override { WriteAll(fd_, bytes); }
  void Flush() override {
    int fd = fd_;
    fd_ = -1;
    CloseOrFail(fd);
  }
  void Rename() override {}
  void SyncDirectory() override {}
  std::string Directory() const override { return {}; }

 private:
  int fd_;
};

// Written beside the target under a temporary name, then renamed over it.
// The pending replacements of a platform are listed, so that a second one
// for the same target takes the temporary name over from the first.
class PosixReplacement : public Replacement {
 public:
  PosixReplacement(int fd, std::string temporary, std::string target,
                   std::string directory, DirectoryNames& names,
                   std::vector<Replacement*>& pending)
      : fd_(fd),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        directory_(std::move(directory)),
        names_(names),
        pending_(pending) {
    for (Replacement* pending : pending_) {
      // Only this class is listed.
      auto* other = static_cast<PosixReplacement*>(pending);
      if (other->Identity() == Identity()) other->superseded_ = true;
    }
    pending_.push_back(this);
  }
  ~PosixReplacement() override {
    std::erase(pending_, this);
    if (fd_ >= 0) ::close(fd_);
    if (!renamed_ && !superseded_) ::unlink(temporary_.c_str());
  }
  int Descriptor() const { return fd_; }
  void Write(std::string_view bytes) override { buffer_.append(bytes); }
  void StartFlush() override {
    WriteAll(fd_, buffer_);
    buffer_.clear();
    StartSync(fd_);
  }
  void Flush() override {
    WriteAll(fd_, buffer_);
    buffer_.clear();
    SyncOrFail(fd_);
    int fd = fd_;
    fd_ = -1;
    CloseOrFail(fd);
  }
  void Rename() override {
    if (superseded_) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
      throw FailureFor(errno, target_);
    }
    renamed_ = true;
    std::erase(pending_, this);
    names_.Added(target_);
  }
  void SyncDirectory() override {
    if (renamed_) SyncDirectoryOrFail(DirectoryOf(target_), target_);
  }
  std::string Directory() const override { return directory_; }

 private:
  // The same for two replacements of one file, however its path is spelt.
  std::string Identity() const {
    return directory_ + "/" + target_.substr(target_.rfind('/') + 1);
  }

  int fd_;
  std::string temporary_;
  std::string target_;
  std::string directory_;
  std::string buffer_;
  DirectoryNames& names_;
  std::vector<Replacement*>& pending_;
  bool renamed_ = false;
  // A later replacement of the same target owns the temporary now.
  bool superseded_ = false;
};

// A file the run makes anew belongs to whoever owns its directory, where
// this process may give it away (as root): a run by hand as root must not
// take the board's files from the board's account.
void GiveToDirectoryOwner(int fd, const std::string& path) {
  std::optional<struct stat> directory =
      StatOf(DirectoryOf(path), Follow::kLinks);
  if (directory && ::fchown(fd, directory->st_uid, directory->st_gid) != 0 &&
      errno != EPERM) {
    throw SystemFailure(errno);
  }
}

// Creates the temporary `path` as a new regular file of its own. Whatever
// stands at that name already (a temporary a killed run left, a link that
// someone planted, a directory) is removed, never followed or written
// through, and the create is tried once more.
int CreateTemporary(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0;; ++attempt) {
    int fd = ::open(path.c_str(), kFlags, 0666);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != EEXIST || attempt > 0) throw FailureFor(errno, path);
    if (::unlink(path.c_str()) != 0) {
      // Linux refuses to unlink a directory with EISDIR, POSIX with EPERM.
      const int error = errno;
      if ((error != EISDIR && error != EPERM) || !IsDirectory(path)) {
        throw FailureFor(error, path);
      }
      if (::rmdir(path.c_str()) != 0) throw FailureFor(errno, path);
    }
  }
}

class DirectoryLock : public BoardLock {
 public:
  explicit DirectoryLock(int fd) : fd_(fd) {}
  ~DirectoryLock() override { ::close(fd_); }

 private:
  int fd_;
};

volatile std::sig_atomic_t lockWaitOver = 0;

void EndLockWait(int) { lockWaitOver = 1; }

// Waits for the exclusive lock on `fd`, at most `wait`. Returns false when
// the wait ran out. A timer signal breaks off the blocking lock; it repeats,
// so that a signal that comes just before the lock call is not lost.
bool WaitForLock(int fd, std::chrono::milliseconds wait) {
  struct sigaction quiet {
  }, saved{};
  quiet.sa_handler = EndLockWait;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = 0;  // no SA_RESTART: the signal must end the lock call
  ::sigaction(SIGALRM, &quiet, &saved);
  // An alarm blocked by whoever started the program would never end the
  // wait.
  sigset_t alarm, before;
  ::sigemptyset(&alarm);
  ::sigaddset(&alarm, SIGALRM);
  ::sigprocmask(SIG_UNBLOCK, &alarm, &before);
  lockWaitOver = 0;
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wait);
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(micros.count() / 1000000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(micros.count() % 1000000);
  if (timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0) {
    timer.it_value.tv_usec = 1;
  }
  timer.it_interval.tv_usec = 10000;
  ::setitimer(ITIMER_REAL, &timer, nullptr);
  bool locked = false;
  while (!lockWaitOver) {
    if (::flock(fd, LOCK_EX) == 0) {
      locked = true;
      break;
    }
    if (errno != EINTR) break;
  }
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &saved, nullptr);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return locked || !lockWaitOver;
}

class PosixRecords : public RecordFile {
 public:
  PosixRecords(int fd, Found found) : fd_(fd), found_(found) {}
  ~PosixRecords() override { ::close(fd_); }
  Found HowFound() const override { return found_; }
  std::int64_t Size() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) throw SystemFailure(errno);
    return info.st_size;
  }
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, buffer + done, size - done,
                          static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw SystemFailure(errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

 private:
  int fd_;
  Found found_;
};

// A link to no file, read as the empty file it stands for.
class NoRecords : public RecordFile {
 public:
  Found HowFound() const override { return Found::kLinkToNothing; }
  std::int64_t Size() override { return 0; }
  std::size_t ReadAt(std::int64_t, char*, std::size_t) override { return 0; }
};

constexpr int kWaitRow = 3;
constexpr std::string_view kWaitingForTheBoard =
    "Waiting for another run on this board to finish";

}  // namespace

std::vector<std::string>* DirectoryNames::NamesOf(
    const std::string& directory) {
  for (Listing& listing : listings_) {
    if (listing.directory == directory) return &listing.names;
  }
  return nullptr;
}

std::vector<std::string> DirectoryNames::Find(const std::string& directory,
                                              std::string_view name) {
  std::vector<std::string>* names = NamesOf(directory);
  if (names != nullptr) {
    std::vector<std::string> found = MatchesOf(*names, name);
    if (std::all_of(found.begin(), found.end(), [&](const std::string& match) {
          return HasEntry(JoinPath(directory, match));
        })) {
      return found;
    }
    // Gone since the directory was read.
    *names = EntriesOf(directory);
  } else {
    names = &listings_.emplace_back(Listing{directory, EntriesOf(directory)})
                 .names;
  }
  return MatchesOf(*names, name);
}

void DirectoryNames::Added(const std::string& path) {
  std::vector<std::string>* names = NamesOf(DirectoryOf(path));
  if (names == nullptr) return;
  std::string name = path.substr(path.rfind('/') + 1);
  if (std::find(names->begin(), names->end(), name) == names->end()) {
    names->push_back(std::move(name));
  }
}

void DirectoryNames::Removed(const std::string& path) {
  std::vector<std::string>* names = NamesOf(DirectoryOf(path));
  if (names != nullptr) std::erase(*names, path.substr(path.rfind('/') + 1));
}

namespace {

// The names of `path` between its separators, empty ones left out.
std::vector<std::string_view> ComponentsOf(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool IsDotName(std::string_view name) { return name == "." || name == ".."; }

// The entries of `directory` equal to `name` ignoring case, in byte order.
std::vector<std::string> MatchesIn(const std::string& directory,
                                   std::string_view name,
                                   DirectoryNames* names) {
  return names != nullptr ? names->Find(directory, name)
                          : MatchesOf(EntriesOf(directory), name);
}

// Resolves `components` one by one below `resolved` (which ends in "/" or
// is empty). With `firstOnly`, several names in other cases are settled by
// the upper-case one, then by byte order, without looking further down;
// that is how the rest of the path is tried for the choice among them.
// Returns whether every component was found.
bool ResolveBelow(std::string& resolved,
                  std::span<const std::string_view> components,
                  DirectoryNames* names, bool firstOnly) {
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (i > 0) resolved.push_back('/');
    const std::string_view name = components[i];
    const std::size_t at = resolved.size();
    resolved.append(name);
    if (IsDotName(name) || HasEntry(resolved)) continue;
    const std::vector<std::string> matches =
        MatchesIn(DirectoryOf(resolved), name, names);
    if (matches.empty()) {
      // Nothing can be found below a name that is not there.
      for (std::size_t rest = i + 1; rest < components.size(); ++rest) {
        resolved.push_back('/');
        resolved.append(components[rest]);
      }
      return false;
    }
    const std::string upper = UpperCaseAscii(name);
    std::string chosen = matches.front();
    if (std::find(matches.begin(), matches.end(), upper) != matches.end()) {
      chosen = upper;
    } else if (!firstOnly && matches.size() > 1 &&
               i + 1 < components.size()) {
      for (const std::string& match : matches) {
        std::string below = resolved.substr(0, at) + match + "/";
        if (ResolveBelow(below, components.subspan(i + 1), names, true)) {
          chosen = match;
          break;
        }
      }
    }
    resolved.replace(at, name.size(), chosen);
  }
  return true;
}

}  // namespace

std::string ResolvePath(std::string_view path, DirectoryNames* names) {
  // The system takes no longer path, and a path of any length must cost
  // time and memory in proportion to its length only.
  if (path.size() >= PATH_MAX) throw Failure(kBadFileName, ENAMETOOLONG);
  std::string resolved;
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    resolved.push_back('/');
  }
  const std::vector<std::string_view> components = ComponentsOf(path);
  ResolveBelow(resolved, components, names, false);
  return resolved;
}

std::string RealPlatform::Prepare(std::string_view path) {
  CheckFileName(path);
  return ResolvePath(path, &names_);
}

RealPlatform::RealPlatform(std::chrono::milliseconds lockWait)
    : screen_(STDOUT_FILENO), lockWait_(lockWait) {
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

std::unique_ptr<InputFile> RealPlatform::OpenRead(std::string_view path) {
  return std::make_unique<PosixInput>(OpenOrFail(Prepare(path), O_RDONLY));
}

std::unique_ptr<OutputFile> RealPlatform::OpenWrite(std::string_view path) {
  const std::string resolved = Prepare(path);
  auto file = std::make_unique<PosixOutput<OutputFile>>(
      OpenOrFail(resolved, O_WRONLY | O_CREAT | O_TRUNC));
  names_.Added(resolved);
  return file;
}

std::unique_ptr<AppendFile> RealPlatform::OpenAppend(std::string_view path) {
  const std::string resolved = Prepare(path);
  struct stat info;
  int fd = TryOpen(resolved, O_RDWR, info);
  if (fd < 0 && errno == ENOENT) {
    fd = OpenOrFail(resolved, O_RDWR | O_CREAT, info);
    // Made now, where a link may have led.
    char made[PATH_MAX];
    GiveToDirectoryOwner(
        fd, ::realpath(resolved.c_str(), made) != nullptr ? made : resolved);
  } else if (fd < 0) {
    throw OpenFailure(errno, resolved);
  }
  names_.Added(resolved);
  const bool regular = S_ISREG(info.st_mode);
  const off_t size = regular ? info.st_size : 0;
  off_t position = size;
  std::string tail;
  if (size > 0) {
    // Another program's end mark near the end is overwritten.
    off_t start = std::max<off_t>(size - 128, 0);
    tail.resize(static_cast<std::size_t>(size - start));
    ssize_t n = ::pread(fd, tail.data(), tail.size(), start);
    if (n < 0) {
      int error = errno;
      ::close(fd);
      throw SystemFailure(error);
    }
    tail.resize(static_cast<std::size_t>(n));
    std::size_t mark = tail.find('\x1a');
    if (mark != std::string::npos) position = start + static_cast<off_t>(mark);
    tail.erase(0, static_cast<std::size_t>(position - start));
  }
  auto file = std::make_unique<PosixAppend>(fd, position, size, std::move(tail),
                                            regular);
  if (regular && ::lseek(fd, position, SEEK_SET) < 0) {
    throw SystemFailure(errno);
  }
  return file;
}

std::unique_ptr<RecordFile> RealPlatform::OpenRecords(std::string_view path) {
  const std::string resolved = Prepare(path);
  // Read-only when the file exists, so that a log the program may only read
  // can still be scanned.
  struct stat info;
  for (;;) {
    int fd = TryOpen(resolved, O_RDONLY, info);
    if (fd >= 0) return std::make_unique<PosixRecords>(fd, Found::kExisting);
    if (errno != ENOENT) throw OpenFailure(errno, resolved);
    // Made as a new file of its own: a link stands in the way (O_EXCL fails
    // on any link), so nothing is made where a planted one leads.
    fd = TryOpen(resolved, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, info);
    if (fd >= 0) {
      names_.Added(resolved);
      GiveToDirectoryOwner(fd, resolved);
      return std::make_unique<PosixRecords>(fd, Found::kMadeEmpty);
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

std::unique_ptr<Replacement> RealPlatform::OpenReplacement(
    std::string_view path) {
  std::string target = Prepare(path);
  // A file reached through a link is replaced where it lies.
  char linked[PATH_MAX];
  if (::realpath(target.c_str(), linked) != nullptr) {
    target = linked;
  } else if (!IsAbsence(errno)) {
    throw FailureFor(errno, target);
  }
  const std::optional<struct stat> info = StatOf(target, Follow::kLinks);
  if (info && (S_ISCHR(info->st_mode) || S_ISBLK(info->st_mode))) {
    return std::make_unique<DeviceReplacement>(OpenOrFail(target, O_WRONLY));
  }
  // The replacement gets no further than writing in place would.
  if (info &&
      (!S_ISREG(info->st_mode) || ::access(target.c_str(), W_OK) != 0)) {
    throw Failure(kPathFileAccessError);
  }
  std::string directory = DirectoryIdentity(target);
  std::string temporary = target + ".tmp";
  auto file = std::make_unique<PosixReplacement>(
      CreateTemporary(temporary), temporary, target, std::move(directory),
      names_, pendingReplacements_);
  if (!info) GiveToDirectoryOwner(file->Descriptor(), target);
  if (info) {
    // The new file is the old one's successor: same owner and group where
    // this process may give them (only root may give a file away), then the
    // same permissions, which a change of owner may have cleared.
    if (::fchown(file->Descriptor(), info->st_uid, info->st_gid) != 0 &&
        errno != EPERM) {
      throw SystemFailure(errno);
    }
    if (::fchmod(file->Descriptor(), info->st_mode & 07777) != 0) {
      throw SystemFailure(errno);
    }
  }
  return file;
}

bool RealPlatform::SameFile(std::string_view a, std::string_view b) {
  std::string first = Prepare(a);
  std::string second = Prepare(b);
  const std::optional<struct stat> one = StatOf(first, Follow::kLinks);
  const std::optional<struct stat> other = StatOf(second, Follow::kLinks);
  return one && other && one->st_dev == other->st_dev &&
         one->st_ino == other->st_ino;
}

namespace {

class BlockedSignals : public InterruptHold {
 public:
  BlockedSignals() {
    sigset_t stops;
    ::sigemptyset(&stops);
    for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
      ::sigaddset(&stops, signal);
    }
    ::sigprocmask(SIG_BLOCK, &stops, &before_);
  }
  // A signal that came meanwhile is delivered here.
  ~BlockedSignals() override { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

}  // namespace

std::unique_ptr<InterruptHold> RealPlatform::HoldInterrupts() {
  return std::make_unique<BlockedSignals>();
}

std::unique_ptr<BoardLock> RealPlatform::Unlocked(int error) {
  WriteErrorLine(
      "talvor: the board's directory cannot be locked (" +
      std::string(std::strerror(error)) +
      "): this run goes on without being kept apart from other runs");
  return std::make_unique<BoardLock>();
}

std::unique_ptr<BoardLock> RealPlatform::LockBoard() {
  // The directory stays while the files in it are replaced, and locking it
  // leaves no lock file behind.
  int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Unlocked(errno);
  auto lock = std::make_unique<DirectoryLock>(fd);
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
  if (errno != EWOULDBLOCK) return Unlocked(errno);
  if (screen_.IsTerminal()) screen_.WriteAt(kWaitRow, 1, kWaitingForTheBoard);
  if (!WaitForLock(fd, lockWait_)) throw Failure(kPermissionDenied);
  if (screen_.IsTerminal()) {
    screen_.WriteAt(kWaitRow, 1, std::string(kWaitingForTheBoard.size(), ' '));
  }
  return lock;
}

bool RealPlatform::Exists(std::string_view path) {
  const std::optional<struct stat> info =
      StatOf(Prepare(path), Follow::kLinks);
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
  std::string resolved = Prepare(path);
  if (IsDirectory(resolved)) throw Failure(kPathFileAccessError);
  if (::unlink(resolved.c_str()) != 0) throw FailureFor(errno, resolved);
  names_.Removed(resolved);
}

void RealPlatform::SyncDirectory(std::string_view path) {
  const std::string resolved = Prepare(path);
  SyncDirectoryOrFail(DirectoryOf(resolved), resolved);
}

void RealPlatform::Rename(std::string_view from, std::string_view to) {
  std::string source = Prepare(from);
  std::string target = Prepare(to);
  if (!HasEntry(source)) throw FailureFor(ENOENT, source);
  if (!IsDirectory(DirectoryOf(target))) throw Failure(kPathNotFound);
  if (StatOf(target, Follow::kLinks)) throw Failure(kFileAlreadyExists);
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
  ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  static_cast<void>(ignored);
}

std::string RealPlatform::Describe(std::string_view path) {
  std::string resolved = ResolvePath(path, &names_);
  char found[PATH_MAX];
  if (::realpath(DirectoryOf(resolved).c_str(), found) != nullptr) {
    if (resolved == "." || resolved == "..") return found;
    return JoinPath(found, resolved.substr(resolved.rfind('/') + 1));
  }
  // A directory on the way is missing: the path from the current one.
  if (resolved.front() != '/' && ::getcwd(found, sizeof found) != nullptr) {
    return JoinPath(found, resolved);
  }
  return resolved;
}

Date RealPlatform::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

// The terminal's mode before the key prompt, put back however the prompt
// ends: a signal that ends the program puts it back first.
termios terminalBeforePrompt;
constexpr int kSignalsEndingThePrompt[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void RestoreTerminalAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
  // Blocked while this runs, the signal takes its usual effect on return.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Best effort: a terminal that has gone only ends the prompt.
void WriteToTerminal(std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void RealPlatform::AwaitKeyAtConsole() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
  // A run in the background of a terminal gets no key from it.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  WriteToTerminal("\nHit any key to return to system");
  const bool raw = ::tcgetattr(STDIN_FILENO, &terminalBeforePrompt) == 0;
  struct sigaction restore {
  }, saved[std::size(kSignalsEndingThePrompt)];
  restore.sa_handler = RestoreTerminalAndEnd;
  ::sigemptyset(&restore.sa_mask);
  if (raw) {
    for (std::size_t i = 0; i < std::size(kSignalsEndingThePrompt); ++i) {
      ::sigaction(kSignalsEndingThePrompt[i], nullptr, &saved[i]);
      // A signal the program was started to ignore stays ignored.
      if (saved[i].sa_handler != SIG_IGN) {
        ::sigaction(kSignalsEndingThePrompt[i], &restore, nullptr);
      }
    }
    termios keys = terminalBeforePrompt;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  char key;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    for (std::size_t i = 0; i < std::size(kSignalsEndingThePrompt); ++i) {
      ::sigaction(kSignalsEndingThePrompt[i], &saved[i], nullptr);
    }
  }
  WriteToTerminal("\n");
}

// The screen.

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(40);

std::string CursorTo(int row, int column) {
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  return text;
}

}  // namespace

TerminalScreen::TerminalScreen(int fd) : fd_(fd), terminal_(::isatty(fd)) {}

TerminalScreen::~TerminalScreen() {
  try {
    Flush();
  } catch (const Failure&) {
  }
}

void TerminalScreen::Flush() {
  std::string bytes;
  bytes.swap(out_);
  // A screen that cannot be written (a closed pipe, a full disk) must not
  // stop the run: the files are what matters.
  try {
    WriteAll(fd_, bytes);
  } catch (const Failure&) {
  }
}

void TerminalScreen::Clear() {
  if (terminal_) {
    for (int row = 1; row <= 24; ++row) out_ += CursorTo(row, 1) + "\x1b[2K";
    out_ += CursorTo(1, 1);
    Flush();
  } else {
    rowText_.clear();
  }
  row_ = 1;
  column_ = 1;
}

void TerminalScreen::Place(int row, int column, std::string_view text) {
  if (terminal_) {
    out_ += CursorTo(row, column);
    out_ += text;
  } else {
    if (row != row_) EndPlainRow(true);
    std::size_t at = static_cast<std::size_t>(column - 1);
    if (rowText_.size() < at + text.size()) {
      rowText_.resize(at + text.size(), ' ');
    }
    rowText_.replace(at, text.size(), text);
  }
  row_ = row;
  column_ = column + static_cast<int>(text.size());
}

void TerminalScreen::EndPlainRow(bool withLineEnd) {
  if (rowText_.empty()) return;
  rowText_.erase(rowText_.find_last_not_of(' ') + 1);
  out_ += rowText_;
  rowText_.clear();
  if (!withLineEnd && heldNotes_.empty()) return;
  out_ += '\n';
  out_ += heldNotes_;
  heldNotes_.clear();
}

void TerminalScreen::WriteNote(std::string_view text) {
  if (terminal_) {
    // A note longer than a row goes on into the rows below it.
    const int row = std::min(nextNoteRow_, 24);
    const int rows = std::max<int>(1, (static_cast<int>(text.size()) + 79) / 80);
    nextNoteRow_ = row + rows;
    Place(row, 1, text);
    noteEnd_ = {row + rows - 1, static_cast<int>(text.size()) % 80 + 1};
  } else {
    // A note does not break the row being written: it follows that row.
    std::string& out = rowText_.empty() ? out_ : heldNotes_;
    out += text;
    out += '\n';
  }
  Flush();
}

void TerminalScreen::BelowNotes() {
  if (noteEnd_.first != 0 && row_ < noteEnd_.first) {
    row_ = noteEnd_.first;
    column_ = noteEnd_.second;
    out_ += CursorTo(row_, column_);
  }
}

void TerminalScreen::WriteLine(std::string_view text) {
  if (terminal_) {
    out_ += text;
    out_ += '\n';
  } else {
    Place(row_, column_, text);
    if (rowText_.empty()) rowText_.push_back(' ');
    EndPlainRow(true);
  }
  row_ = std::min(row_ + 1, 25);
  column_ = 1;
  Flush();
}

void TerminalScreen::WriteAt(int row, int column, std::string_view text) {
  Place(row, column, text);
  Flush();
}

void TerminalScreen::Refresh(int row, int column, std::string_view text) {
  if (!terminal_) {
    Place(row, column, text);
    return;
  }
  pending_ = true;
  pendingRow_ = row;
  pendingColumn_ = column;
  pendingText_.assign(text);
  auto now = std::chrono::steady_clock::now();
  if (now - lastDrawn_ >= kRedrawInterval) {
    lastDrawn_ = now;
    Settle();
  }
}

void TerminalScreen::Settle() {
  if (!pending_) return;
  pending_ = false;
  Place(pendingRow_, pendingColumn_, pendingText_);
  Flush();
}

void TerminalScreen::WriteReport(std::string_view text) {
  Settle();
  if (terminal_) {
    BelowNotes();
  } else {
    EndPlainRow(false);
  }
  out_ += text;
  row_ = 25;
  column_ = 1;
  Flush();
}

void TerminalScreen::Finish() {
  Settle();
  if (terminal_) {
    BelowNotes();
    if (column_ != 1) out_ += '\n';
  } else {
    EndPlainRow(true);
  }
  column_ = 1;
  Flush();
}

}  // namespace talvor
