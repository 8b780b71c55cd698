// The screen on standard output, and the key prompt at the console.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"

namespace talvor {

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
  void WriteFailureReport(std::string_view text) override;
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

// When standard input and standard output are both a terminal, and the
// program is not in its background: after a short pause, discards keys
// typed ahead, writes a line end and "Hit any key to return to system",
// waits for one key (not echoed) and writes a line end. The terminal's
// settings are put back however the wait ends, a signal that ends the
// program included.
void AwaitKeyAtTerminal();

}  // namespace talvor
