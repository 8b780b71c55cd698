/*
 * Wraps the system calls that open, write, close and look up files, and turns their errno into a
 * Failure in the report's words. SystemFailure translates the number alone through MessageFor,
 * while FailureFor also looks at the path's directory. DirectoryOf, NameOf and JoinPath work on
 * the text only; IsDirectory and HasEntry ask the system through StatOf, which throws for faults
 * other than absence.
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

std::string_view MessageFor(int error) {
  for (const ErrnoEntry& entry : kErrnoMessages) {
    if (entry.error == error) return entry.message;
  }
  // ENOENT ends here too when it comes by way of SystemFailure, so a caller that has a path should
  // use FailureFor.
  return kDeviceIoError;
}

Failure SystemFailure(int error) { return Failure(MessageFor(error), error); }

Failure FailureFor(int error, const std::string& path) {
  if (error == ENOENT) {
    // For "logs/a.txt" this tests "logs". The test is a lookup of its own and can throw another
    // Failure instead of returning one.
    return Failure(
        IsDirectory(DirectoryOf(path)) ? kFileNotFound : kPathNotFound, error);
  }
  return SystemFailure(error);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Without this test a move onto itself would close the descriptor and lose it.
  if (this != &other) {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileDescriptor::Close() {
  const int fd = fd_;
  // Forgotten before the close, so that when this throws, the destructor does not close a number
  // the system may have given out again.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) throw SystemFailure(errno);
}

void FileDescriptor::Reset() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return ::open(path.c_str(), flags, mode); });
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) throw SystemFailure(errno);
    // A write that takes nothing sets no errno, and trying again could loop forever.
    if (n == 0) throw Failure(kDiskFull);
    // A write may take only part: of 10 bytes with 4 taken, the next turn offers the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool WriteAllQuietly(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0: the whole path is the name.
  return path.substr(path.rfind('/') + 1);
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  // An empty directory gives "/name", a path from the root; DirectoryOf avoids this by returning
  // "." for a bare name.
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

bool IsAbsence(int error) { return error == ENOENT || error == ENOTDIR; }

std::optional<struct stat> StatOf(const std::string& path, Follow follow) {
  struct stat info;
  const int result = follow == Follow::kLinks ? ::stat(path.c_str(), &info)
                                              : ::lstat(path.c_str(), &info);
  if (result == 0) return info;
  if (IsAbsence(errno)) return std::nullopt;
  throw SystemFailure(errno);
}

bool IsDirectory(const std::string& path) {
  const std::optional<struct stat> info = StatOf(path, Follow::kLinks);
  return info && S_ISDIR(info->st_mode);
}

bool HasEntry(const std::string& path) {
  return StatOf(path, Follow::kLinkItself).has_value();
}

}  // namespace talvor
