#include "platform/file_status.h"

#include <cerrno>

#include "platform/path_text.h"
#include "platform/system_errors.h"

namespace talvor {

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

Failure FailureFor(int error, const std::string& path) {
  if (error == ENOENT) {
    return Failure(
        IsDirectory(DirectoryOf(path)) ? kFileNotFound : kPathNotFound, error,
        Status::kMissing);
  }
  return SystemFailure(error);
}

}  // namespace talvor
