// End-to-end runs of the built program in fresh directories, comparing what
// it leaves byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "run_binary.h"

namespace talvor::e2e {
namespace {

const std::string kBanner = "TALVOR v2.0 (VESK Log Analyzer)\n" +
                            std::string(kMakerNotice) + "\n";

std::string ConfigText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The usual configuration, in lower case as operators tend to write it.
std::string StandardConfig(const std::string& dropLog = "none") {
  return ConfigText({"  The Lantern Room  ", "sysop", "caller.log",
                     "alltime.txt", "today.txt", "yesterday.txt", dropLog});
}

std::string Failure(const std::string& message, const std::string& code) {
  return "\n" + message + " in module TALVOR20 at address " + code + "\n";
}

TEST(Startup, MissingConfigurationFailsAfterBanner) {
  ScratchDir dir;
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("File not found", "1A2C:0064"));
  EXPECT_TRUE(dir.Names().empty());
}

TEST(Startup, CommandTailIsTrimmedAndUpperCased) {
  ScratchDir dir;
  dir.Write("MYBOARD.CFG", StandardConfig());
  RunOutcome run = dir.Run({"  myboard.cfg"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, kBanner);
  // The configured name is upper-cased, and a new file gets that name.
  EXPECT_EQ(dir.Read("CALLER.LOG"), "");
}

TEST(Startup, ArgumentsAreJoinedIntoOnePath) {
  ScratchDir dir;
  RunOutcome run = dir.Run({"my", "board.cfg"});
  EXPECT_EQ(run.status, 1);
  // "MY BOARD.CFG" does not exist; the blank between the words is kept.
  EXPECT_EQ(run.output, kBanner + Failure("File not found", "1A2C:0064"));
}

TEST(Startup, ShortConfigurationTouchesNothing) {
  ScratchDir dir;
  std::string six = ConfigText({"Board", "sysop", "caller.log", "alltime.txt",
                                "today.txt", "yesterday.txt"});
  dir.Write("TALVOR.CFG", six);
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output,
            kBanner + Failure("Input past end of file", "1A2C:0064"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"TALVOR.CFG"});
  EXPECT_EQ(dir.Read("TALVOR.CFG"), six);
}

TEST(Startup, MissingCallerLogIsCreatedEmptyAndNothingElse) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG", StandardConfig("dropped.txt"));
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, kBanner);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"CALLER.LOG", "TALVOR.CFG"}));
  EXPECT_EQ(dir.Read("CALLER.LOG"), "");
}

TEST(Startup, CallerLogInMissingDirectoryIsPathNotFound) {
  ScratchDir dir;
  dir.Write("TALVOR.CFG",
            ConfigText({"B", "s", "logs\\caller.log", "a.txt", "t.txt",
                        "y.txt", "NONE"}));
  RunOutcome run = dir.Run({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.output, kBanner + Failure("Path not found", "1A2C:00B8"));
}

TEST(Startup, BadFileNamesFailBeforeTheDisk) {
  struct Case {
    std::string callerLog;
    std::string message;
  } cases[] = {
      {"", "Bad file name or number"},
      {"caller?.log", "Bad file name"},
      {"c:caller.log", "Bad file name"},
      {"call\"er.log", "Bad file name"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("TALVOR.CFG", ConfigText({"B", "s", c.callerLog, "a.txt",
                                        "t.txt", "y.txt", "NONE"}));
    RunOutcome run = dir.Run({});
    EXPECT_EQ(run.status, 1) << c.callerLog;
    EXPECT_EQ(run.output, kBanner + Failure(c.message, "1A2C:00B8"))
        << c.callerLog;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"TALVOR.CFG"});
  }
}

TEST(Startup, RedirectedOutputHoldsNoControlSequence) {
  ScratchDir dir;
  RunOutcome failed = dir.Run({});
  dir.Write("TALVOR.CFG", StandardConfig());
  RunOutcome ended = dir.Run({});
  for (const std::string& output : {failed.output, ended.output}) {
    EXPECT_EQ(output.find('\x1b'), std::string::npos) << output;
    EXPECT_EQ(output.find('\r'), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace talvor::e2e

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The program under test is the first argument left after gtest's flags.
  if (argc >= 2) talvor::e2e::SetTalvorBinary(argv[1]);
  return RUN_ALL_TESTS();
}
