// System calls on the real platform: the one owner of a descriptor, the one
// retry of an interrupted call, and the one way from errno to the failure
// report's words. Only src/platform includes this.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

namespace talvor {

// Calls `call` again while it fails with EINTR; returns its last result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The failure report's message for the system's `error`.
std::string_view MessageFor(int error);
// The failure of a system call that set `error`, with its words.
Failure SystemFailure(int error);
// The failure for `error` from an operation on the resolved `path`: a
// missing name is "File not found" in a directory that is there, and "Path
// not found" when a directory on the way is missing.
Failure FailureFor(int error, const std::string& path);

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

// Paths as the platform resolves them, "/" between names.
std::string DirectoryOf(const std::string& path);
// The last name of `path`, after its last "/".
std::string NameOf(const std::string& path);
std::string JoinPath(const std::string& directory, std::string_view name);

// Whether an error of a lookup means that the name is not there: it, or a
// directory on its way, is missing (or is a file, not a directory).
bool IsAbsence(int error);

// What stands at `path` (the link itself with kLinkItself); nothing when
// the name is not there. Any other fault of the lookup fails.
enum class Follow { kLinks, kLinkItself };
std::optional<struct stat> StatOf(const std::string& path, Follow follow);
bool IsDirectory(const std::string& path);
// Whether anything has the name, a link that leads nowhere included.
bool HasEntry(const std::string& path);

}  // namespace talvor
