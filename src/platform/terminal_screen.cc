#include "platform/terminal_screen.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <thread>

#include "platform/file_descriptor.h"

namespace talvor {

namespace {

// The terminal's mode before the key prompt, put back however the prompt
// ends: a signal that ends the program puts it back first.
termios terminalBeforePrompt;
constexpr int kSignalsEndingThePrompt[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void RestoreTerminalAndEnd(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
  // Blocked while this runs, the signal takes its usual effect on return.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Best effort: a terminal that has gone only ends the prompt.
void WriteToTerminal(std::string_view text) {
  WriteAllQuietly(STDOUT_FILENO, text);
}

}  // namespace

void AwaitKeyAtTerminal() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return;
  // A run in the background of a terminal gets no key from it.
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  WriteToTerminal("\nHit any key to return to system");
  const bool raw = ::tcgetattr(STDIN_FILENO, &terminalBeforePrompt) == 0;
  struct sigaction restore {
  }, saved[std::size(kSignalsEndingThePrompt)];
  restore.sa_handler = RestoreTerminalAndEnd;
  ::sigemptyset(&restore.sa_mask);
  if (raw) {
    for (std::size_t i = 0; i < std::size(kSignalsEndingThePrompt); ++i) {
      ::sigaction(kSignalsEndingThePrompt[i], nullptr, &saved[i]);
      // A signal the program was started to ignore stays ignored.
      if (saved[i].sa_handler != SIG_IGN) {
        ::sigaction(kSignalsEndingThePrompt[i], &restore, nullptr);
      }
    }
    termios keys = terminalBeforePrompt;
    keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &keys);
  }
  char key;
  RetryOnInterrupt([&] { return ::read(STDIN_FILENO, &key, 1); });
  if (raw) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalBeforePrompt);
    for (std::size_t i = 0; i < std::size(kSignalsEndingThePrompt); ++i) {
      ::sigaction(kSignalsEndingThePrompt[i], &saved[i], nullptr);
    }
  }
  WriteToTerminal("\n");
}

// The screen.

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(40);

std::string CursorTo(int row, int column) {
  char text[24];
  std::snprintf(text, sizeof text, "\x1b[%d;%dH", row, column);
  return text;
}

}  // namespace

TerminalScreen::TerminalScreen(int fd) : fd_(fd), terminal_(::isatty(fd)) {}

TerminalScreen::~TerminalScreen() { Flush(); }

void TerminalScreen::Flush() {
  std::string bytes;
  bytes.swap(out_);
  // A screen that cannot be written (a closed pipe, a full disk) must not
  // stop the run: the files are what matters.
  WriteAllQuietly(fd_, bytes);
}

void TerminalScreen::Clear() {
  if (terminal_) {
    for (int row = 1; row <= 24; ++row) out_ += CursorTo(row, 1) + "\x1b[2K";
    out_ += CursorTo(1, 1);
    Flush();
  } else {
    rowText_.clear();
  }
  row_ = 1;
  column_ = 1;
}

void TerminalScreen::Place(int row, int column, std::string_view text) {
  if (terminal_) {
    out_ += CursorTo(row, column);
    out_ += text;
  } else {
    if (row != row_) EndPlainRow(true);
    std::size_t at = static_cast<std::size_t>(column - 1);
    if (rowText_.size() < at + text.size()) {
      rowText_.resize(at + text.size(), ' ');
    }
    rowText_.replace(at, text.size(), text);
  }
  row_ = row;
  column_ = column + static_cast<int>(text.size());
}

void TerminalScreen::EndPlainRow(bool withLineEnd) {
  if (rowText_.empty()) return;
  rowText_.erase(rowText_.find_last_not_of(' ') + 1);
  out_ += rowText_;
  rowText_.clear();
  if (!withLineEnd && heldNotes_.empty()) return;
  out_ += '\n';
  out_ += heldNotes_;
  heldNotes_.clear();
}

void TerminalScreen::WriteNote(std::string_view text) {
  if (terminal_) {
    // A note longer than a row goes on into the rows below it.
    const int row = std::min(nextNoteRow_, 24);
    const int rows =
        std::max<int>(1, (static_cast<int>(text.size()) + 79) / 80);
    nextNoteRow_ = row + rows;
    Place(row, 1, text);
    noteEnd_ = {row + rows - 1, static_cast<int>(text.size()) % 80 + 1};
  } else {
    // A note does not break the row being written: it follows that row.
    std::string& out = rowText_.empty() ? out_ : heldNotes_;
    out += text;
    out += '\n';
  }
  Flush();
}

void TerminalScreen::BelowNotes() {
  if (noteEnd_.first != 0 && row_ < noteEnd_.first) {
    row_ = noteEnd_.first;
    column_ = noteEnd_.second;
    out_ += CursorTo(row_, column_);
  }
}

void TerminalScreen::WriteLine(std::string_view text) {
  if (terminal_) {
    out_ += text;
    out_ += '\n';
  } else {
    Place(row_, column_, text);
    if (rowText_.empty()) rowText_.push_back(' ');
    EndPlainRow(true);
  }
  row_ = std::min(row_ + 1, 25);
  column_ = 1;
  Flush();
}

void TerminalScreen::WriteAt(int row, int column, std::string_view text) {
  Place(row, column, text);
  Flush();
}

void TerminalScreen::Refresh(int row, int column, std::string_view text) {
  if (!terminal_) {
    Place(row, column, text);
    return;
  }
  pending_ = true;
  pendingRow_ = row;
  pendingColumn_ = column;
  pendingText_.assign(text);
  auto now = std::chrono::steady_clock::now();
  if (now - lastDrawn_ >= kRedrawInterval) {
    lastDrawn_ = now;
    Settle();
  }
}

void TerminalScreen::Settle() {
  if (!pending_) return;
  pending_ = false;
  Place(pendingRow_, pendingColumn_, pendingText_);
  Flush();
}

void TerminalScreen::WriteFailureReport(std::string_view text) {
  Settle();
  if (terminal_) {
    BelowNotes();
  } else {
    EndPlainRow(false);
  }
  out_ += text;
  row_ = 25;
  column_ = 1;
  Flush();
}

void TerminalScreen::Finish() {
  Settle();
  if (terminal_) {
    BelowNotes();
    if (column_ != 1) out_ += '\n';
  } else {
    EndPlainRow(true);
  }
  column_ = 1;
  Flush();
}

}  // namespace talvor
