#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/system_errors.h"

namespace talvor {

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

namespace {

// How long a pipe whose reader takes nothing may hold up a write.
constexpr int kPipeWaitMilliseconds = 30 * 1000;

// Waits until `fd`, a pipe that is full, takes more; false when its reader
// took nothing for kPipeWaitMilliseconds.
bool PipeTakesMore(int fd) {
  pollfd wanted{.fd = fd, .events = POLLOUT, .revents = 0};
  const int ready = RetryOnInterrupt(
      [&] { return ::poll(&wanted, 1, kPipeWaitMilliseconds); });
  return ready > 0;
}

}  // namespace

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = RetryOnInterrupt(
        [&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (n < 0) {
      const int error = errno;
      // A pipe, written without blocking, is full until its reader reads.
      if ((error == EAGAIN || error == EWOULDBLOCK) && PipeTakesMore(fd)) {
        continue;
      }
      throw SystemFailure(error);
    }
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
