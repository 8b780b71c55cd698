// The open files of the real platform, each over one FileDescriptor: read,
// appended to with a way back, replaced by a rename, or read by position;
// and the opening, syncing and making of files they need.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_descriptor.h"
#include "platform/file_status.h"
#include "platform/path_resolution.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/system_errors.h"

namespace talvor {

// Opens the resolved `path` with `flags` (O_CLOEXEC added): a closed
// descriptor with errno set when the system refuses, "Path/File access
// error" for what cannot be used so (a directory, a pipe, a device opened
// for reading). What was opened is described in `info`.
FileDescriptor TryOpen(const std::string& path, int flags, struct stat& info);
// The failure for an open of `path` that the system refused with `error`.
Failure OpenFailure(int error, const std::string& path);
// TryOpen that fails instead of returning a closed descriptor.
FileDescriptor OpenOrFail(const std::string& path, int flags,
                          struct stat& info);

// Gives the open file `fd` to `owner` and `group` as far as this process
// may: root gives both, a member of `group` the group alone, anyone else
// neither.
void GiveTo(int fd, uid_t owner, gid_t group);

// A file made anew belongs to whoever owns its directory, as far as GiveTo
// may give it.
void GiveToDirectoryOwner(int fd, const std::string& path);

// Creates `path` as a new regular file of its own. Whatever stands at that
// name already (a temporary a killed run left, a link that someone planted,
// a directory) is removed, never followed or written through; a device, a
// pipe or a socket there is never removed ("Path/File access error").
FileDescriptor CreateTemporary(const std::string& path);

// Puts the names of `directory` on the disk. A directory whose names may
// not be read cannot be opened to be synced: then the file system of
// `file`, one that is there, is synced whole, which puts its directories on
// the disk too.
void SyncDirectoryOrFail(const std::string& directory, const std::string& file);

// "device:inode" of the directory that holds `path`.
std::string DirectoryIdentity(const std::string& path);
// "device:inode" of an open regular file; "" for anything else. Fails with
// the system's words when fstat does.
std::string FileIdentity(int fd);

// Whether `mode` is that of a device, a pipe or a socket: what the program
// writes to in place and never moves, removes or replaces.
bool IsDeviceMode(mode_t mode);

// Reads up to `size` bytes at `offset` of `fd`; fewer only where the file
// ends.
std::size_t ReadAtOrFail(int fd, std::int64_t offset, char* buffer,
                         std::size_t size);
// The length in bytes of the file open as `fd`.
std::int64_t SizeOrFail(int fd);

// The path from the root of the file open as `fd`, every link resolved;
// `path` (as opened) where the system cannot tell.
std::string PathOfOpenFile(int fd, const std::string& path);

class PosixInput : public InputFile {
 public:
  PosixInput(FileDescriptor fd, std::string where)
      : fd_(std::move(fd)), where_(std::move(where)) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  std::string Where() const override { return where_; }

 private:
  FileDescriptor fd_;
  std::string where_;
};

// A regular file of the program's account, open to be put back.
class PosixAppended : public AppendedFile {
 public:
  explicit PosixAppended(FileDescriptor fd) : fd_(std::move(fd)) {}
  std::string Identity() const override { return FileIdentity(fd_.Get()); }
  std::int64_t Size() override;
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override;
  void PutBack(std::int64_t start, std::string_view overwritten,
               std::int64_t length) override;

 private:
  FileDescriptor fd_;
};

// Appends at `position`, keeping what is needed to put the file back: its
// length and the bytes from `position` to its end (at most 128, as the
// write position is never further from the end).
class PosixAppend : public AppendFile {
 public:
  PosixAppend(FileDescriptor fd, off_t position, off_t size,
              std::string overwritten, bool regular);
  // A file that the open made: Restore() removes it again, and tells
  // `names` so.
  void MadeAt(std::string path, DirectoryNames& names) {
    made_ = std::move(path);
    names_ = &names;
  }
  // A file this program made, at `path`, in the directory named
  // `directory`.
  void MadeByThisProgram(std::string path, std::string directory) {
    madePath_ = std::move(path);
    madeIn_ = std::move(directory);
  }
  // Hands what is collected to the system, quietly: what the disk took is
  // kept.
  ~PosixAppend() override;
  void Write(std::string_view bytes) override;
  void Close() override;
  void StartSync() override;
  void Sync() override;
  void Restore() override;
  std::int64_t Start() const override { return position_; }
  std::string_view Overwritten() const override { return overwritten_; }
  std::string Identity() const override;
  std::string MadeIn() const override { return madeIn_; }
  void SyncDirectory() override;

 private:
  void Flush();

  FileDescriptor fd_;
  std::string buffer_;
  off_t position_;
  off_t size_;
  std::string overwritten_;
  bool regular_;
  bool written_ = false;
  std::string made_;
  DirectoryNames* names_ = nullptr;
  std::string madePath_;
  std::string madeIn_;
};

// Written beside the target under a temporary name, then renamed over it.
// The pending replacements of a platform are listed, so that a second one
// for the same target takes the temporary name over from the first.
class PosixReplacement : public Replacement {
 public:
  PosixReplacement(FileDescriptor fd, std::string temporary, std::string target,
                   std::string directory, DirectoryNames& names,
                   std::vector<PosixReplacement*>& pending);
  // Removes the temporary unless it was committed or taken over.
  ~PosixReplacement() override;
  int Descriptor() const { return fd_.Get(); }
  void Write(std::string_view bytes) override { buffer_.append(bytes); }
  void StartSync() override;
  void Sync() override;
  void Commit() override;
  void SyncDirectory() override;
  std::string Directory() const override { return directory_; }

 private:
  void Flush();
  // The same for two replacements of one file, however its path is spelt.
  std::string Identity() const;

  FileDescriptor fd_;
  std::string temporary_;
  std::string target_;
  std::string directory_;
  std::string buffer_;
  DirectoryNames& names_;
  std::vector<PosixReplacement*>& pending_;
  bool committed_ = false;
  // A later replacement of the same target owns the temporary now.
  bool superseded_ = false;
};

// A device such as /dev/null, or a pipe, has no directory entry to replace:
// what is written goes to it directly.
class DeviceReplacement : public Replacement {
 public:
  explicit DeviceReplacement(FileDescriptor fd) : fd_(std::move(fd)) {}
  void Write(std::string_view bytes) override { WriteAll(fd_.Get(), bytes); }
  void StartSync() override {}
  void Sync() override { fd_.Close(); }
  void Commit() override {}
  void SyncDirectory() override {}
  std::string Directory() const override { return {}; }

 private:
  FileDescriptor fd_;
};

class PosixRecords : public RecordFile {
 public:
  PosixRecords(FileDescriptor fd, Found found)
      : fd_(std::move(fd)), found_(found) {}
  Found HowFound() const override { return found_; }
  std::int64_t Size() override;
  std::size_t ReadAt(std::int64_t offset, char* buffer,
                     std::size_t size) override;

 private:
  FileDescriptor fd_;
  Found found_;
};

// A link to no file, read as the empty file it stands for.
class NoRecords : public RecordFile {
 public:
  Found HowFound() const override { return Found::kLinkToNothing; }
  std::int64_t Size() override { return 0; }
  std::size_t ReadAt(std::int64_t, char*, std::size_t) override { return 0; }
};

}  // namespace talvor
