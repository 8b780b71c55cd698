// The platform on Linux: POSIX files, the local clock, the terminal.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// Resolves `path` the way a disk that ignores case does: "\" and "/" both
// separate directories; each component is the exact name when it exists,
// otherwise the directory entry equal to it ignoring ASCII case (the first
// in byte order when several are), otherwise the name as given.
std::string ResolvePath(std::string_view path);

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
  void WriteReport(std::string_view text) override;
  void Finish() override;

  bool IsTerminal() const { return terminal_; }

 private:
  void Place(int row, int column, std::string_view text);
  void EndPlainRow(bool withLineEnd);
  void Flush();

  int fd_;
  bool terminal_;
  int row_ = 1;
  int column_ = 1;
  std::string out_;
  // Plain output: the text of the current row, not yet written.
  std::string rowText_;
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
  // (beside what a link names, when the state file is a link). The new file
  // keeps the old one's permissions, and its owner and group where this
  // process may set them.
  std::unique_ptr<Replacement> OpenReplacement(std::string_view path) override;
  bool Exists(std::string_view path) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  // Locks the current directory (flock), so no lock file is left behind.
  std::unique_ptr<BoardLock> LockBoard() override;
  // Blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM.
  std::unique_ptr<InterruptHold> HoldInterrupts() override;
  void Remove(std::string_view path) override;
  void Rename(std::string_view from, std::string_view to) override;
  Date Today() override;
  Screen& GetScreen() override { return screen_; }
  void AwaitKeyAtConsole() override;

 private:
  TerminalScreen screen_;
  std::chrono::milliseconds lockWait_;
};

}  // namespace talvor
