// The screen on standard output: control sequences on a terminal, plain
// lines anywhere else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/real_platform.h"

namespace talvor {
namespace {

// Draws what a run draws: the banner, the caption and a running count, with
// a note before the caption and one while the count runs.
void DrawRun(Screen& screen, bool failing) {
  screen.Clear();
  screen.WriteLine("TALVOR v2.0 (VESK Log Analyzer)");
  screen.WriteLine("notice");
  screen.WriteNote("note before");
  screen.WriteAt(4, 1, "Processing record number: ");
  screen.Refresh(4, 29, " 1 ");
  screen.WriteNote("note meanwhile");
  for (const char* count : {" 2 ", " 10 "}) screen.Refresh(4, 29, count);
  screen.Settle();
  if (failing)
    screen.WriteFailureReport(
        "\nDisk full in module TALVOR20 at address 1:2\n");
  screen.Finish();
}

std::string PlainOutput(bool failing) {
  std::FILE* file = std::tmpfile();
  {
    TerminalScreen screen(::fileno(file));
    DrawRun(screen, failing);
  }
  std::string bytes;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) bytes += static_cast<char>(c);
  std::fclose(file);
  return bytes;
}

TEST(TerminalScreen, PlainOutputIsOneLinePerRowWithNotesBetween) {
  EXPECT_EQ(PlainOutput(false),
            "TALVOR v2.0 (VESK Log Analyzer)\nnotice\nnote before\n"
            "Processing record number:    10\nnote meanwhile\n");
  EXPECT_EQ(PlainOutput(true),
            "TALVOR v2.0 (VESK Log Analyzer)\nnotice\nnote before\n"
            "Processing record number:    10\nnote meanwhile\n"
            "\nDisk full in module TALVOR20 at address 1:2\n");
}

TEST(TerminalScreen, TerminalClearsRowsOneToTwentyFour) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    TerminalScreen screen(slave);
    DrawRun(screen, false);
  }
  ::close(slave);
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, n);
  }
  ::close(master);
  EXPECT_NE(bytes.find("\x1b[1;1H\x1b[2K"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[24;1H\x1b[2K"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[25;"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[4;1HProcessing record number: "),
            std::string::npos);
  EXPECT_NE(bytes.find("\x1b[6;1Hnote before"), std::string::npos);
  EXPECT_NE(bytes.find("\x1b[7;1Hnote meanwhile"), std::string::npos);
  // The final count is drawn, then the cursor goes to a fresh line below
  // the notes.
  std::string end = "\x1b[4;29H 10 \x1b[7;15H\r\n";
  ASSERT_GE(bytes.size(), end.size());
  EXPECT_EQ(bytes.substr(bytes.size() - end.size()), end);
}

}  // namespace
}  // namespace talvor
