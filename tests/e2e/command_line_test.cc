// The usage and the version, which touch nothing, and the configuration
// files that are named like them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

// Runs the program with a help or version word and compares the first line printed, the exit
// status and the directory afterwards. Such a word counts only when it is the whole command tail,
// letter for letter; with a second word, leading blanks or other case the tail is a configuration
// path again. The table pairs each word with the first line of its answer and drives the first
// test.
constexpr struct {
  const char* word;
  const char* firstLine;
} kRequests[] = {
    {"--help", "Usage: talvor [configuration file]"},
    {"-h", "Usage: talvor [configuration file]"},
    {"--version", "TALVOR v2.0 (VESK Log Analyzer)"},
    {"-V", "TALVOR v2.0 (VESK Log Analyzer)"},
};

TEST(HelpAndVersion, AnswerAndTouchNothing) {
  for (const auto& request : kRequests) {
    ScratchDir board;
    board.Write("TALVOR.CFG",
                "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                "prev.txt\r\nNONE\r\n");
    // A run here would create the missing caller log.
    board.Write("TALVOR.DAT", "2.0\r\n");
    std::map<std::string, std::string> before = board.Contents();
    ScratchDir empty;
    // The board could make a full run and the empty directory could only fail, so the same answer
    // in both shows that neither is looked at.
    for (const ScratchDir* dir : {&board, &empty}) {
      RunOutcome run = dir->Run({request.word});
      EXPECT_EQ(run.status, 0) << request.word;
      EXPECT_EQ(run.output.substr(0, run.output.find('\n')), request.firstLine);
      EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << request.word;
    }
    EXPECT_EQ(board.Contents(), before) << request.word;
    EXPECT_TRUE(empty.Names().empty()) << request.word;
  }
}

TEST(HelpAndVersion, ShortAndLongWordsGiveTheSameText) {
  ScratchDir dir;
  EXPECT_EQ(dir.Run({"-h"}).output, dir.Run({"--help"}).output);
  EXPECT_EQ(dir.Run({"-V"}).output, dir.Run({"--version"}).output);
}

TEST(HelpAndVersion, AnyOtherTailIsAConfigurationPath) {
  // The directory is empty, so each tail taken as a path ends in the same failure; the first one
  // is joined to "--help board.cfg".
  const std::vector<std::string> tails[] = {
      {"--help", "board.cfg"}, {"-V", "-V"}, {"  --help"}, {"--HELP"}, {"-v"},
  };
  for (const std::vector<std::string>& tail : tails) {
    ScratchDir dir;
    RunOutcome run = dir.Run(tail);
    EXPECT_EQ(run.status, 1) << tail[0];
    EXPECT_EQ(run.output, kBanner + Failure("File not found", "1A2C:0064"))
        << tail[0];
  }
}

TEST(HelpAndVersion, ConfigurationNamedLikeAWordIsReachedAsDotSlash) {
  ScratchDir dir;
  dir.Write("--help",
            "Board\r\nsysop\r\nboard.log\r\nall.txt\r\nday.txt\r\n"
            "prev.txt\r\nNONE\r\n");
  RunOutcome run = dir.Run({"./--help"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The message shows the upper-cased tail while the file on disk is "--help" in lower case, so
  // finding it does not depend on case.
  EXPECT_EQ(run.output, kBanner + MadeEmptyLog("BOARD.LOG", "./--HELP"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"--help", "BOARD.LOG"}));
}

}  // namespace
}  // namespace talvor::e2e
