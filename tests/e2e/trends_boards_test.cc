// talvor-trends over several boards of a host: each read in its own
// directory, the outputs written from the directory it was started in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board_files.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

namespace fs = std::filesystem;

// Two boards, north and south, lie side by side in one host folder. Each has had one run of the
// program before a test body starts, so talvor-trends finds something to read in both.
class SeveralBoards : public ::testing::Test {
 protected:
  SeveralBoards() {
    for (const char* board : {"north", "south"}) {
      host_.MakeDirectory(board);
      host_.Write(std::string(board) + "/TALVOR.CFG", StandardConfig());
      host_.Write(std::string(board) + "/CALLER.LOG", OneCall());
      // Run() starts a program in the host folder, so a script first steps into the board's own
      // folder.
      const RunOutcome run =
          host_.Run({}, "2026-12-22", ScriptIn(board, TalvorBinary()));
      EXPECT_EQ(run.status, 0) << run.output;
    }
  }

  // A script, `folder`.sh, that runs `program` in the host's `folder` with
  // the arguments it is given.
  std::string ScriptIn(const std::string& folder,
                       const std::string& program) const {
    const std::string script = host_.PathOf(folder + ".sh");
    // The single quotes keep a folder such as `c++ [host]` one word for the shell. exec puts the
    // program in the shell's place, so its exit status is the script's.
    host_.Write(folder + ".sh", "#!/bin/sh\ncd '" + host_.PathOf(folder) +
                                    "' && exec '" + program + "' \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  // Symbolic links are resolved because a temporary directory may be reached through one, while
  // the outputs are expected to hold the real path.
  std::string Dir(const std::string& board) const {
    return fs::canonical(host_.PathOf(board)).string();
  }

  ScratchDir host_;
};

// Both boards carry the same name, so only board_dir tells their samples apart.
TEST_F(SeveralBoards, OneMetricsFileOfEveryBoardWhereTheProgramStarted) {
  const RunOutcome trends =
      host_.Run({"-C", "north", "--board=south", "--prometheus", "all.prom"},
                std::nullopt, TrendsBinary());
  ASSERT_EQ(trends.status, 0) << trends.errors;
  EXPECT_EQ(trends.errors, "");
  const std::string metrics = host_.Read("all.prom");
  for (const char* board : {"north", "south"}) {
    EXPECT_NE(metrics.find("talvor_calls_total{board=\"  The Lantern Room  \","
                           "board_dir=\"" +
                           Dir(board) + "\"} 1\n"),
              std::string::npos)
        << metrics;
  }
  // A relative output path counts from the starting folder, not from the first board's.
  EXPECT_FALSE(host_.Has("north/all.prom"));
}

// The script's cd makes `c++ [host]` the starting folder, so the boards are one level up and the
// output lands beside neither of them.
TEST_F(SeveralBoards, StartedInAFolderWhoseNameNoBoardMayHave) {
  host_.MakeDirectory("c++ [host]");
  const RunOutcome trends = host_.Run(
      {"-C", "../north", "-C", "../south", "--prometheus", "all.prom"},
      std::nullopt, ScriptIn("c++ [host]", TrendsBinary()));
  EXPECT_EQ(trends.status, 0) << trends.errors;
  EXPECT_TRUE(host_.Has("c++ [host]/all.prom"));
}

TEST_F(SeveralBoards, OnePageOfEveryBoardWithItsSummary) {
  const RunOutcome trends =
      host_.Run({"-C", "north", "-C", "south", "--html", "index.html"},
                std::nullopt, TrendsBinary());
  ASSERT_EQ(trends.status, 0) << trends.errors;
  const std::string page = host_.Read("index.html");
  // Each board needs both a link and the element it leads to, as href="#board-1" and id="board-1".
  for (const char* id : {"board-1", "board-2"}) {
    EXPECT_NE(page.find("href=\"#" + std::string(id) + "\""),
              std::string::npos);
    EXPECT_NE(page.find("id=\"" + std::string(id) + "\""), std::string::npos);
  }
  EXPECT_NE(page.find(Dir("south")), std::string::npos);
}

TEST_F(SeveralBoards, ABoardGivenTwiceOrAnOutputOfOneBoardIsRefused) {
  // `north/.` is another spelling of `north`: the duplicate has to be found by the directory
  // meant, not by comparing the two texts.
  const RunOutcome twice =
      host_.Run({"-C", "north", "-C", "north/.", "--prometheus", "all.prom"},
                std::nullopt, TrendsBinary());
  EXPECT_EQ(twice.status, 1);
  EXPECT_EQ(twice.errors, "talvor-trends: north/.: the board is given twice\n");
  const RunOutcome bulletin =
      host_.Run({"-C", "north", "-C", "south", "--days", "days.txt"},
                std::nullopt, TrendsBinary());
  EXPECT_EQ(bulletin.status, 1);
  EXPECT_EQ(bulletin.errors,
            "talvor-trends: --days draws one board: give -C once for it\n");
  EXPECT_FALSE(host_.Has("all.prom"));
  EXPECT_FALSE(host_.Has("days.txt"));
}

}  // namespace
}  // namespace talvor::e2e
