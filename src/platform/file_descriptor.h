// The one owner of a descriptor on the real platform, the one retry of an
// interrupted system call, and writing all of some bytes. Only src/platform
// includes this.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace talvor {

// Calls `call` again while it fails with EINTR; returns its last result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// An open descriptor, closed when the object dies.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Reset(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
  }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  // Closes; the system's failure when the close reports one (a late write
  // error). Not retried on EINTR: the descriptor is gone either way.
  void Close();
  // Closes without a word, for a path that is failing already.
  void Reset() noexcept;

 private:
  int fd_ = -1;
};

// Opens `path`; -1 with errno set when the system refuses.
int OpenRetrying(const std::string& path, int flags, mode_t mode = 0666);

// Writes all of `bytes`; "Disk full" when the disk takes none, or the
// system's failure.
void WriteAll(int fd, std::string_view bytes);
// The same for output that may be lost (the screen, a file being put back):
// whether all of it was written.
bool WriteAllQuietly(int fd, std::string_view bytes) noexcept;

}  // namespace talvor
