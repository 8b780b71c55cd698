// An in-memory platform for tests: files in a map, a settable date, a
// captured screen, and faults on request.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace talvor {

// A 25-row, 80-column screen that keeps what is drawn and the order of
// calls.
class FakeScreen : public Screen {
 public:
  FakeScreen();

  void Clear() override;
  void WriteLine(std::string_view text) override;
  void WriteAt(int row, int column, std::string_view text) override;
  void Refresh(int row, int column, std::string_view text) override;
  void Settle() override {}
  void WriteNote(std::string_view text) override { notes.emplace_back(text); }
  void WriteFailureReport(std::string_view text) override { report += text; }
  void Finish() override { finished = true; }

  // Row `row` (1 to 25) with trailing blanks removed.
  std::string Row(int row) const;

  std::string report;
  std::vector<std::string> notes;
  bool finished = false;
  int refreshCount = 0;

 private:
  void Put(std::string_view text);

  std::array<std::string, 25> rows_;
  int row_ = 1;
  int column_ = 1;
};

class FakePlatform : public Platform {
 public:
  FakePlatform();

  std::unique_ptr<InputFile> OpenRead(std::string_view path) override;
  std::unique_ptr<AppendFile> OpenAppend(std::string_view path) override;
  std::unique_ptr<RecordFile> OpenRecords(std::string_view path) override;
  // A name added as a directory is no regular file.
  std::unique_ptr<RecordFile> OpenOwnRecords(std::string_view path) override;
  std::unique_ptr<AppendFile> OpenOwnAppend(std::string_view path) override;
  // A file's identity is "fake:" and the hexadecimal digits of its name.
  // A name in `links` is never opened so.
  std::unique_ptr<AppendedFile> OpenToTakeBack(std::string_view path) override;
  bool HasEntry(std::string_view path) override;
  // The names in `devices`, whatever `reach`.
  bool IsDevice(std::string_view path, Reach reach) override;
  // What is written to a device is added to its bytes.
  std::unique_ptr<Replacement> OpenReplacement(
      std::string_view path, Reach reach = Reach::kThroughLinks) override;
  void Remove(std::string_view path) override;
  void Rename(std::string_view from, std::string_view to) override;
  void RenameOver(std::string_view from, std::string_view to) override;
  void SyncDirectory(std::string_view path) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  // "Permission denied" at once while `boardBusy` is set or a lock is held.
  std::unique_ptr<BoardLock> LockBoard() override;
  // Counted in readLocksHeld; "Permission denied" while `boardBusy` is set.
  std::unique_ptr<BoardLock> LockBoardToRead() override;
  // Only the board's own directory, "." or "", can be entered.
  void EnterDirectory(std::string_view path) override;
  std::string WorkingDirectory() override { return "/board"; }
  void ReturnTo(const std::string&) override {}
  std::unique_ptr<Account> ActAsOwnerOf(std::string_view path) override;
  std::unique_ptr<InterruptHold> HoldInterrupts() override;
  Date Today() override { return today; }
  // The clock's moment, taken as UTC for its seconds since 1970.
  LocalTime Now() override;
  Screen& GetScreen() override { return screen; }
  void WriteErrorLine(std::string_view text) override {
    errorLines.emplace_back(text);
  }
  void WriteOutput(std::string_view) override {}
  // The path with "/" as separator and no leading "./".
  std::string Describe(std::string_view path) override;
  void AwaitKeyAtConsole() override {
    ++keyPrompts;
    if (locksHeld > 0) ++promptsUnderLock;
  }

  // Paths are kept with "/" as separator and without a leading "./"; a
  // directory must be added before files in it can be opened. A file set
  // here is on the disk, as if synced.
  void AddDirectory(std::string_view path);
  void SetFile(std::string_view path, std::string_view bytes);
  bool Exists(std::string_view path) override;
  // A name in openFailures is not free.
  bool IsFree(std::string_view path) override;
  // The bytes of a file; the test fails when it is missing.
  std::string File(std::string_view path) const;
  std::vector<std::string> FileNames() const;

  Date today{2026, 12, 22};
  int hour = 12;
  int minute = 0;
  int second = 0;
  FakeScreen screen;
  int keyPrompts = 0;
  // What was written to standard error, line by line.
  std::vector<std::string> errorLines;

  // Names that are symbolic links to the files of the same name: they are
  // read and written as those files are, but never put back.
  std::set<std::string> links;
  // Names that are devices: written to, never moved, removed or replaced.
  std::set<std::string> devices;

  // Every open, as "mode path", mode one of read, append, records, replace
  // (a file of the program's own: own-records, own-append).
  std::vector<std::string> opened;
  // Every read in the random-access mode, as offset and size asked for.
  std::vector<std::pair<std::int64_t, std::size_t>> recordReads;

  // Faults. The disk takes `diskSpace` more bytes in all, then a write is cut
  // short and fails with "Disk full".
  std::optional<std::int64_t> diskSpace;
  // Opening this path in any mode fails with the message.
  std::map<std::string, std::string> openFailures;
  // Looking this path up (whether it exists or is free, removing, renaming
  // or comparing it) fails with the message, as a disk fault would.
  std::map<std::string, std::string> statFailures;
  // A rename fails with this message.
  std::optional<std::string> renameFailure;
  // Another run holds the board.
  bool boardBusy = false;
  int locksHeld = 0;
  int readLocksHeld = 0;
  int interruptHolds = 0;
  // Appends written, and the files replacements were committed to, while
  // interrupts were held.
  int heldAppends = 0;
  std::set<std::string> renamedWhileHeld;
  int promptsUnderLock = 0;

  // A fault at the Nth operation from now (0 for the next one), counting
  // every open, read, write, sync, commit, rename, directory sync and
  // remove.
  // kFail throws "Device I/O error" there. kKill stands for the process
  // being killed: it throws Killed, and from then on nothing reaches the
  // disk, so the cleanup that unwinding does has no effect either.
  // kPowerCut is a kill that also loses what a power cut loses: the bytes
  // written to a file since its last sync, and the files made, renamed or
  // removed in a directory since its last sync.
  enum class Fault { kFail, kKill, kPowerCut };
  std::optional<int> faultAt;
  Fault fault = Fault::kFail;
  // The disk as a power cut now would leave it.
  void PowerCut();
  bool killed = false;
  struct Killed {};

  // Used by the file objects.
  struct Node {
    std::string bytes;
    std::string synced;  // what the disk holds
  };
  // The file named `key`, made empty when missing.
  Node& NodeOf(const std::string& key);
  // Puts a new file at `key`, in place of whatever had the name.
  void PutFile(const std::string& key, Node node);
  void WriteBytes(std::string& target, std::size_t position,
                  std::string_view bytes);
  // Counts one operation towards `faultAt`, and fails or dies there.
  void Operation();
  // Puts the key on the disk as it stands in the directory.
  void SyncDirectoryOf(const std::string& key);
  // Fails with statFailures' message for the key.
  void CheckStat(const std::string& key) const;
  // Takes a file made by an append away again.
  void Unmake(const std::string& key) { disk_.files.erase(key); }

 private:
  // Rename and RenameOver.
  void Move(std::string_view from, std::string_view to, bool over);
  // Checks the name and the directory, applies openFailures; returns the key.
  std::string Check(std::string_view path, std::string_view mode);

  // The files by name, and the names as the disk holds them. A copy of a
  // platform has a disk of its own with the same files on it; files open on
  // the original stay with the original.
  struct Disk {
    Disk() = default;
    Disk(const Disk& other);
    Disk& operator=(const Disk& other);
    Disk(Disk&&) = default;
    Disk& operator=(Disk&&) = default;

    std::map<std::string, std::shared_ptr<Node>> files;
    std::map<std::string, std::shared_ptr<Node>> durable;
  };

  Disk disk_;
  std::set<std::string> directories_;
};

}  // namespace talvor
