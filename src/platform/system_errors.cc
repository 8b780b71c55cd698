#include "platform/system_errors.h"

#include <cerrno>

namespace talvor {
namespace {

struct ErrnoEntry {
  int error;
  std::string_view message;
  Status status;
};

// ENOENT is not here: whether it means a missing file or a missing
// directory depends on the path (FailureFor).
constexpr ErrnoEntry kErrnoMessages[] = {
    {ENOTDIR, kPathNotFound, Status::kMissing},
    {ELOOP, kPathNotFound, Status::kOther},
    {ENAMETOOLONG, kBadFileName, Status::kOther},
    {EACCES, kPathFileAccessError, Status::kRefused},
    {EPERM, kPathFileAccessError, Status::kRefused},
    {EROFS, kPathFileAccessError, Status::kRefused},
    {EISDIR, kPathFileAccessError, Status::kNotAFile},
    {ENOTEMPTY, kPathFileAccessError, Status::kNotAFile},
    {ETXTBSY, kPermissionDenied, Status::kRefused},
    {EBUSY, kPermissionDenied, Status::kRefused},
    {EAGAIN, kPermissionDenied, Status::kRefused},
    {EMFILE, kTooManyFiles, Status::kOther},
    {ENFILE, kTooManyFiles, Status::kOther},
    {ENOSPC, kDiskFull, Status::kDiskFault},
    {EDQUOT, kDiskFull, Status::kDiskFault},
    {EFBIG, kDiskFull, Status::kDiskFault},
    {EIO, kDeviceIoError, Status::kDiskFault},
    {EEXIST, kFileAlreadyExists, Status::kOther},
    {EXDEV, kRenameAcrossDisks, Status::kOther},
};

const ErrnoEntry* EntryFor(int error) {
  for (const ErrnoEntry& entry : kErrnoMessages) {
    if (entry.error == error) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view MessageFor(int error) {
  const ErrnoEntry* entry = EntryFor(error);
  return entry != nullptr ? entry->message : kDeviceIoError;
}

Status StatusFor(int error) {
  if (error == ENOENT) return Status::kMissing;
  const ErrnoEntry* entry = EntryFor(error);
  // An error the program has no words of its own for is the disk's.
  return entry != nullptr ? entry->status : Status::kDiskFault;
}

Failure SystemFailure(int error) {
  return Failure(MessageFor(error), error, StatusFor(error));
}

}  // namespace talvor
