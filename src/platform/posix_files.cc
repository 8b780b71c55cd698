#include "platform/posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

namespace talvor {
namespace {

// Whether a file of this type can be opened with these flags: a directory,
// a pipe or a socket never (a pipe would wait for a writer, or never end),
// a device only for output (such as /dev/null as the dropped-carrier list).
bool Openable(mode_t type, int flags) {
  if (S_ISREG(type)) return true;
  if (S_ISCHR(type) || S_ISBLK(type)) return (flags & O_ACCMODE) != O_RDONLY;
  // A pipe opened for writing without waiting has a reader, or the open
  // fails (ENXIO).
  if (S_ISFIFO(type)) return (flags & O_ACCMODE) == O_WRONLY;
  return false;
}

// Puts what was written to `fd` on the disk. A device such as /dev/null,
// or a pipe, has nothing to put there; a regular file that cannot be put
// there (a file system that went read-only for a fault) fails.
void SyncOrFail(int fd, bool regular) {
  if (::fsync(fd) != 0 && (regular || (errno != EINVAL && errno != EROFS))) {
    throw SystemFailure(errno);
  }
}

// Has the system begin writing what `fd` holds to the disk. Only a hint:
// what fails shows at the fsync that follows.
void StartWriteBack(int fd) {
#if defined(SYNC_FILE_RANGE_WRITE)
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  static_cast<void>(fd);
#endif
}

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

}  // namespace

FileDescriptor TryOpen(const std::string& path, int flags, struct stat& info) {
  // Not blocking, so that a pipe cannot hold the open until it is refused;
  // a terminal never becomes the program's own.
  FileDescriptor fd(
      OpenRetrying(path, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.IsOpen()) return fd;
  if (::fstat(fd.Get(), &info) != 0) throw SystemFailure(errno);
  if (!Openable(info.st_mode, flags))
    throw Failure(kPathFileAccessError, Status::kNotAFile);
  // The status flags asked for, which are none but the dropped O_NONBLOCK:
  // the system leaves the access mode and the creation flags as they are.
  // A pipe keeps it, so that a reader that does not read holds up no run.
  if (!S_ISFIFO(info.st_mode)) ::fcntl(fd.Get(), F_SETFL, flags);
  return fd;
}

Failure OpenFailure(int error, const std::string& path) {
  // A device without a driver cannot be used, like one without rights.
  if (error == ENXIO) return Failure(kPathFileAccessError, error);
  return FailureFor(error, path);
}

FileDescriptor OpenOrFail(const std::string& path, int flags,
                          struct stat& info) {
  FileDescriptor fd = TryOpen(path, flags, info);
  if (!fd.IsOpen()) throw OpenFailure(errno, path);
  return fd;
}

void GiveTo(int fd, uid_t owner, gid_t group) {
  if (::fchown(fd, owner, group) == 0) return;
  if (errno != EPERM) throw SystemFailure(errno);
  // Only root gives a file away, but a member of the group may give it the
  // group.
  if (::fchown(fd, static_cast<uid_t>(-1), group) != 0 && errno != EPERM) {
    throw SystemFailure(errno);
  }
}

void GiveToDirectoryOwner(int fd, const std::string& path) {
  const std::optional<struct stat> directory =
      StatOf(DirectoryOf(path), Follow::kLinks);
  if (directory) GiveTo(fd, directory->st_uid, directory->st_gid);
}

FileDescriptor CreateTemporary(const std::string& path) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  for (int attempt = 0;; ++attempt) {
    FileDescriptor fd(OpenRetrying(path, kFlags));
    if (fd.IsOpen()) return fd;
    if (errno != EEXIST || attempt > 0) throw FailureFor(errno, path);
    const std::optional<struct stat> entry = StatOf(path, Follow::kLinkItself);
    if (entry && IsDeviceMode(entry->st_mode)) {
      throw Failure(kPathFileAccessError, Status::kNotAFile);
    }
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

void SyncDirectoryOrFail(const std::string& directory,
                         const std::string& file) {
  FileDescriptor fd(
      OpenRetrying(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool whole = !fd.IsOpen() && errno == EACCES;
  if (whole) {
    fd = FileDescriptor(
        OpenRetrying(file, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  }
  if (!fd.IsOpen()) throw SystemFailure(errno);
  // A file system that cannot sync a directory (EINVAL) keeps its names
  // some other way.
  if ((whole ? ::syncfs(fd.Get()) : ::fsync(fd.Get())) != 0 &&
      errno != EINVAL) {
    throw SystemFailure(errno);
  }
}

std::string DirectoryIdentity(const std::string& path) {
  const std::optional<struct stat> info =
      StatOf(DirectoryOf(path), Follow::kLinks);
  if (!info) throw Failure(kPathNotFound);
  return std::to_string(info->st_dev) + ":" + std::to_string(info->st_ino);
}

std::string FileIdentity(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw SystemFailure(errno);
  if (!S_ISREG(info.st_mode)) return {};
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

bool IsDeviceMode(mode_t mode) {
  return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

std::string PathOfOpenFile(int fd, const std::string& path) {
  char found[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), found, sizeof found - 1);
  if (size > 0 && found[0] == '/') {
    return std::string(found, static_cast<std::size_t>(size));
  }
  return ::realpath(path.c_str(), found) != nullptr ? std::string(found) : path;
}

std::size_t ReadAtOrFail(int fd, std::int64_t offset, char* buffer,
                         std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = RetryOnInterrupt([&] {
      return ::pread(fd, buffer + done, size - done,
                     static_cast<off_t>(offset + done));
    });
    if (n < 0) throw SystemFailure(errno);
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t SizeOrFail(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) throw SystemFailure(errno);
  return info.st_size;
}

std::string PosixAppend::Identity() const {
  if (!fd_.IsOpen()) throw Failure(kDeviceIoError);
  return FileIdentity(fd_.Get());
}

std::int64_t PosixAppended::Size() { return SizeOrFail(fd_.Get()); }

std::size_t PosixAppended::ReadAt(std::int64_t offset, char* buffer,
                                  std::size_t size) {
  return ReadAtOrFail(fd_.Get(), offset, buffer, size);
}

void PosixAppended::PutBack(std::int64_t start, std::string_view overwritten,
                            std::int64_t length) {
  if (::lseek(fd_.Get(), start, SEEK_SET) < 0) throw SystemFailure(errno);
  WriteAll(fd_.Get(), overwritten);
  if (::ftruncate(fd_.Get(), length) != 0 || ::fsync(fd_.Get()) != 0) {
    throw SystemFailure(errno);
  }
}

std::size_t PosixInput::Read(char* buffer, std::size_t size) {
  const ssize_t n =
      RetryOnInterrupt([&] { return ::read(fd_.Get(), buffer, size); });
  if (n < 0) throw SystemFailure(errno);
  return static_cast<std::size_t>(n);
}

PosixAppend::PosixAppend(FileDescriptor fd, off_t position, off_t size,
                         std::string overwritten, bool regular)
    : fd_(std::move(fd)),
      position_(position),
      size_(size),
      overwritten_(std::move(overwritten)),
      regular_(regular) {}

PosixAppend::~PosixAppend() {
  if (fd_.IsOpen()) WriteAllQuietly(fd_.Get(), buffer_);
}

void PosixAppend::Write(std::string_view bytes) {
  written_ = written_ || !bytes.empty();
  buffer_.append(bytes);
  if (buffer_.size() >= kBufferSize) Flush();
}

void PosixAppend::Flush() {
  std::string bytes;
  bytes.swap(buffer_);
  WriteAll(fd_.Get(), bytes);
}

void PosixAppend::Close() {
  Flush();
  fd_.Close();
}

void PosixAppend::StartSync() {
  Flush();
  StartWriteBack(fd_.Get());
}

void PosixAppend::Sync() {
  Flush();
  SyncOrFail(fd_.Get(), regular_);
}

void PosixAppend::SyncDirectory() {
  if (!madePath_.empty())
    SyncDirectoryOrFail(DirectoryOf(madePath_), madePath_);
}

void PosixAppend::Restore() {
  buffer_.clear();
  if (!made_.empty() && fd_.IsOpen()) {
    // Best effort, as below.
    fd_.Reset();
    if (::unlink(made_.c_str()) == 0) names_->Removed(made_);
    made_.clear();
    return;
  }
  if (!written_ || !regular_ || !fd_.IsOpen()) return;
  // Best effort: a run that gets here is failing already.
  if (::pwrite(fd_.Get(), overwritten_.data(), overwritten_.size(), position_) <
          0 ||
      ::ftruncate(fd_.Get(), size_) != 0) {
    return;
  }
  ::fsync(fd_.Get());
  written_ = false;
}

PosixReplacement::PosixReplacement(FileDescriptor fd, std::string temporary,
                                   std::string target, std::string directory,
                                   DirectoryNames& names,
                                   std::vector<PosixReplacement*>& pending)
    : fd_(std::move(fd)),
      temporary_(std::move(temporary)),
      target_(std::move(target)),
      directory_(std::move(directory)),
      names_(names),
      pending_(pending) {
  for (PosixReplacement* other : pending_) {
    if (other->Identity() == Identity()) other->superseded_ = true;
  }
  pending_.push_back(this);
}

PosixReplacement::~PosixReplacement() {
  std::erase(pending_, this);
  if (!committed_ && !superseded_) ::unlink(temporary_.c_str());
}

std::string PosixReplacement::Identity() const {
  return directory_ + "/" + NameOf(target_);
}

void PosixReplacement::Flush() {
  WriteAll(fd_.Get(), buffer_);
  buffer_.clear();
}

void PosixReplacement::StartSync() {
  Flush();
  StartWriteBack(fd_.Get());
}

void PosixReplacement::Sync() {
  Flush();
  SyncOrFail(fd_.Get(), /*regular=*/true);
  fd_.Close();
}

void PosixReplacement::Commit() {
  if (superseded_) return;
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw FailureFor(errno, target_);
  }
  committed_ = true;
  std::erase(pending_, this);
  names_.Added(target_);
}

void PosixReplacement::SyncDirectory() {
  if (committed_) SyncDirectoryOrFail(DirectoryOf(target_), target_);
}

std::int64_t PosixRecords::Size() { return SizeOrFail(fd_.Get()); }

std::size_t PosixRecords::ReadAt(std::int64_t offset, char* buffer,
                                 std::size_t size) {
  return ReadAtOrFail(fd_.Get(), offset, buffer, size);
}

}  // namespace talvor
