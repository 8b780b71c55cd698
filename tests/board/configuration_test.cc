// The seven lines of the board's configuration file.
#include "board/configuration.h"

#include <gtest/gtest.h>

#include <string>

#include "failure_of.h"
#include "fake_platform.h"

namespace talvor {
namespace {

TEST(ReadConfiguration, UpperCasesEveryLineButTheName) {
  FakePlatform platform;
  platform.SetFile("B.CFG",
                   "  My Board \xe9  \r\nsysop\r\nlogs\\caller.log\r\n"
                   "all.txt\r\n day.txt\r\nprev.txt\r\nnone\r\n"
                   "an eighth line, \"ignored\"\r\n\x1a");
  RunConfig config = ReadConfiguration(platform, "B.CFG");
  EXPECT_EQ(config.bbsName, "  My Board \xe9  ");
  EXPECT_EQ(config.unusedLine, "SYSOP");
  EXPECT_EQ(config.callerLogPath, "LOGS\\CALLER.LOG");
  EXPECT_EQ(config.allTimeReportPath, "ALL.TXT");
  EXPECT_EQ(config.dailyReportPath, " DAY.TXT");
  EXPECT_EQ(config.previousReportPath, "PREV.TXT");
  EXPECT_EQ(config.dropLogPath, "NONE");
}

TEST(ReadConfiguration, FileWithoutCarriageReturnsEndsLinesAtLineFeeds) {
  struct Case {
    std::string file;
    std::string bbsName;
    std::string dropLogPath;
  } cases[] = {
      {"My Board\nsysop\nc.log\na.txt\nd.txt\np.txt\nnone\n", "My Board",
       "NONE"},
      {"My Board\nsysop\nc.log\na.txt\nd.txt\np.txt\ndrop.txt", "My Board",
       "DROP.TXT"},
      // NULs are dropped; nothing after an end mark is data.
      {std::string(" B \0\ns\nc\na\nd\np\nl\nmore\x1a\r\n", 23), " B ", "L"},
      // Any carriage return, and lines end as the text rules say: a line
      // feed inside a line stays part of it.
      {"My\nBoard\r\ns\r\nc\r\na\r\nd\r\np\r\nnone\r\n", "My\nBoard", "NONE"},
  };
  for (const Case& c : cases) {
    FakePlatform platform;
    platform.SetFile("T.CFG", c.file);
    RunConfig config = ReadConfiguration(platform, "T.CFG");
    EXPECT_EQ(config.bbsName, c.bbsName) << c.file;
    EXPECT_EQ(config.dropLogPath, c.dropLogPath) << c.file;
  }
}

TEST(ReadConfiguration, FewerThanSevenLinesIsInputPastEnd) {
  const std::string files[] = {
      "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n",
      // A line feed after the sixth line leaves no seventh.
      "1\n2\n3\n4\n5\n6\n",
      // Nothing after an end mark is read.
      "1\r\n2\r\n3\r\n\x1a"
      "4\r\n5\r\n6\r\n7\r\n",
  };
  for (const std::string& file : files) {
    FakePlatform platform;
    platform.SetFile("TALVOR.CFG", file);
    EXPECT_EQ(
        FailureMessageOf([&] { ReadConfiguration(platform, "TALVOR.CFG"); }),
        "Input past end of file")
        << file;
  }
}

}  // namespace
}  // namespace talvor
