#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/system_errors.h"

namespace talvor {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Reset();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void FileDescriptor::Close() {
  const int fd = fd_;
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
    if (n == 0) throw Failure(kDiskFull);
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

}  // namespace talvor
