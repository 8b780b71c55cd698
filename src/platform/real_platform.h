// The platform on Linux: POSIX files, the local clock, the terminal.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/board_account.h"
#include "platform/board_lock.h"
#include "platform/path_resolution.h"
#include "platform/platform.h"
#include "platform/terminal_screen.h"

namespace talvor {

class PosixAppend;
class PosixReplacement;

// How long a run waits for another run on its board to finish.
inline constexpr std::chrono::milliseconds kLockWait{60000};

class RealPlatform : public Platform {
 public:
  // `program` begins the lines the platform writes to standard error.
  explicit RealPlatform(std::chrono::milliseconds lockWait = kLockWait,
                        std::string program = "talvor");

  std::unique_ptr<InputFile> OpenRead(std::string_view path) override;
  std::unique_ptr<AppendFile> OpenAppend(std::string_view path) override;
  std::unique_ptr<RecordFile> OpenRecords(std::string_view path) override;
  std::unique_ptr<RecordFile> OpenOwnRecords(std::string_view path) override;
  std::unique_ptr<AppendFile> OpenOwnAppend(std::string_view path) override;
  std::unique_ptr<AppendedFile> OpenToTakeBack(std::string_view path) override;
  bool HasEntry(std::string_view path) override;
  bool IsDevice(std::string_view path, Reach reach) override;
  // The temporary is the target's name with ".tmp" added, beside the target
  // (beside what a link names, when the file is a link and `reach` follows
  // it). The new file keeps the old one's permissions, and its owner and
  // group where this process may set them. A device (such as /dev/null) or
  // a pipe is written directly.
  std::unique_ptr<Replacement> OpenReplacement(
      std::string_view path, Reach reach = Reach::kThroughLinks) override;
  bool Exists(std::string_view path) override;
  bool IsFree(std::string_view path) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  // Locks the current directory (flock), so no lock file is left behind.
  std::unique_ptr<BoardLock> LockBoard() override;
  std::unique_ptr<BoardLock> LockBoardToRead() override;
  void EnterDirectory(std::string_view path) override;
  std::string WorkingDirectory() override;
  void ReturnTo(const std::string& directory) override;
  // Root takes the account with seteuid, so that a program that works on
  // several boards can take each one's in turn.
  std::unique_ptr<Account> ActAsOwnerOf(std::string_view path) override;
  // Blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM.
  std::unique_ptr<InterruptHold> HoldInterrupts() override;
  void Remove(std::string_view path) override;
  void Rename(std::string_view from, std::string_view to) override;
  void RenameOver(std::string_view from, std::string_view to) override;
  void SyncDirectory(std::string_view path) override;
  Date Today() override;
  LocalTime Now() override;
  Screen& GetScreen() override { return screen_; }
  void WriteErrorLine(std::string_view text) override;
  void WriteOutput(std::string_view bytes) override;
  std::string Describe(std::string_view path) override;
  void AwaitKeyAtConsole() override { AwaitKeyAtTerminal(); }

 private:
  // Resolves and checks `path` for use.
  std::string Prepare(std::string_view path);
  std::unique_ptr<BoardLock> Lock(LockHolder holder);
  // Rename and RenameOver: `over` replaces a file or a link at `to`.
  void Move(std::string_view from, std::string_view to, bool over);

  TerminalScreen screen_;
  std::chrono::milliseconds lockWait_;
  std::string program_;
  // Remembers a file made now at `madeAt` (empty: none), and tells `file`
  // when this program made it.
  void TellIfMade(PosixAppend& file, const std::string& madeAt);

  DirectoryNames names_;
  Reachable reach_;
  // The files this program made to append to, by their identity, with the
  // path each was made at.
  std::map<std::string, std::string> madeFiles_;
  // The replacements opened and not yet put in place.
  std::vector<PosixReplacement*> pendingReplacements_;
};

}  // namespace talvor
