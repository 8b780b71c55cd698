// The platform on Linux: POSIX files, the local clock, the terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace talvor {

// The names in the directories that a run looked through for a name in
// another case. Reading a directory costs more than all the rest of opening
// a file, and a first run looks for several names that are not there yet,
// so each directory is read once: the run's own new files are added as it
// makes them, and a name found here that has gone since makes the directory
// be read again. A name in another case that some other program makes while
// the run goes on is seen from the next run on.
class DirectoryNames {
 public:
  // The entries of `directory` equal to `name` ignoring ASCII case, in byte
  // order.
  std::vector<std::string> Find(const std::string& directory,
                                std::string_view name);
  // `path`, as resolved, names a file that now exists, or one that is gone.
  void Added(const std::string& path);
  void Removed(const std::string& path);

 private:
  struct Listing {
    std::string directory;
    std::vector<std::string> names;
  };
  // The names read from `directory`; null when it has not been read.
  std::vector<std::string>* NamesOf(const std::string& directory);

  std::vector<Listing> listings_;
};

// Resolves `path` the way a disk that ignores case does: "\" and "/" both
// separate directories; each component is the exact name when it exists,
// otherwise a directory entry equal to it ignoring ASCII case, otherwise the
// name as given. Of several such entries the upper-case one is taken, else
// the first in byte order under which the rest of the path is found, else
// the first in byte order. Time and memory grow with the path's length
// alone: "Bad file name" for a path longer than the system takes. Without
// `names`, each directory is read when it is looked through.
std::string ResolvePath(std::string_view path,
                        DirectoryNames* names = nullptr);

// The screen on standard output. On a terminal, control sequences clear it
// and place the cursor; otherwise only plain lines are written: each row's
// text once, when the row is left or the run ends, trailing blanks removed.
class TerminalScreen : public Screen {
 public:
  explicit TerminalScreen(int fd);
  ~TerminalScreen() override;

  void Clear() override;
  void WriteLine(std::string_view text) override;
  void WriteAt(int row, int column, std::string_view text) override;
  void Refresh(int row, int column, std::string_view text) override;
  void Settle() override;
  void WriteNote(std::string_view text) override;
  void WriteReport(std::string_view text) override;
  void Finish() override;

  bool IsTerminal() const { return terminal_; }

 private:
  void Place(int row, int column, std::string_view text);
  // Plain output: writes the row's text, then the notes held for it.
  void EndPlainRow(bool withLineEnd);
  // Terminal: puts the cursor after the last note when it is above it.
  void BelowNotes();
  void Flush();

  int fd_;
  bool terminal_;
  int row_ = 1;
  int column_ = 1;
  std::string out_;
  // Plain output: the text of the current row, not yet written, and the
  // notes that follow it.
  std::string rowText_;
  std::string heldNotes_;
  // Terminal: the row of the next note, and where the last one ended.
  int nextNoteRow_ = 6;
  std::pair<int, int> noteEnd_{0, 0};
  // Terminal: the latest Refresh not yet drawn.
  bool pending_ = false;
  int pendingRow_ = 0;
  int pendingColumn_ = 0;
  std::string pendingText_;
  std::chrono::steady_clock::time_point lastDrawn_{};
};

// How long a run waits for another run on its board to finish.
inline constexpr std::chrono::milliseconds kLockWait{60000};

class RealPlatform : public Platform {
 public:
  explicit RealPlatform(std::chrono::milliseconds lockWait = kLockWait);

  std::unique_ptr<InputFile> OpenRead(std::string_view path) override;
  std::unique_ptr<OutputFile> OpenWrite(std::string_view path) override;
  std::unique_ptr<AppendFile> OpenAppend(std::string_view path) override;
  std::unique_ptr<RecordFile> OpenRecords(std::string_view path) override;
  // The temporary is the target's name with ".tmp" added, beside the target
  // (beside what a link names, when the file is a link). The new file keeps
  // the old one's permissions, and its owner and group where this process
  // may set them. A device (such as /dev/null) is written directly.
  std::unique_ptr<Replacement> OpenReplacement(std::string_view path) override;
  bool Exists(std::string_view path) override;
  bool IsFree(std::string_view path) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  // Locks the current directory (flock), so no lock file is left behind.
  std::unique_ptr<BoardLock> LockBoard() override;
  // Blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM.
  std::unique_ptr<InterruptHold> HoldInterrupts() override;
  void Remove(std::string_view path) override;
  void Rename(std::string_view from, std::string_view to) override;
  void SyncDirectory(std::string_view path) override;
  Date Today() override;
  Screen& GetScreen() override { return screen_; }
  void WriteErrorLine(std::string_view text) override;
  std::string Describe(std::string_view path) override;
  void AwaitKeyAtConsole() override;

 private:
  // Resolves and checks `path` for use.
  std::string Prepare(std::string_view path);
  // A lock that holds nothing, where locking failed with `error`; says so.
  std::unique_ptr<BoardLock> Unlocked(int error);

  TerminalScreen screen_;
  std::chrono::milliseconds lockWait_;
  DirectoryNames names_;
  // The replacements opened and not yet renamed into place.
  std::vector<Replacement*> pendingReplacements_;
};

}  // namespace talvor
