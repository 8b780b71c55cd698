// Which argument lists ask for the usage or the version instead of a run.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run.h"

namespace talvor {
namespace {

// A request needs exactly one argument that equals an option word byte for byte. Case counts ("-V"
// asks for the version, "-v" runs), nothing is trimmed or completed (" --help", "--vers"), and a
// second argument makes any list a run, even "-h" twice. "./--help" is thus a way to name a
// configuration file called "--help".
TEST(CommandLine, OnlyALoneOptionWordIsARequest) {
  struct Case {
    std::vector<std::string_view> arguments;
    Request expected;
  } cases[] = {
      {{"--help"}, Request::kUsage},
      {{"-h"}, Request::kUsage},
      {{"--version"}, Request::kVersion},
      {{"-V"}, Request::kVersion},
      {{}, Request::kRun},
      {{"talvor.cfg"}, Request::kRun},
      {{"./--help"}, Request::kRun},
      {{"--help", "board.cfg"}, Request::kRun},
      {{"board.cfg", "--version"}, Request::kRun},
      {{"-h", "-h"}, Request::kRun},
      {{" --help"}, Request::kRun},
      {{"--help "}, Request::kRun},
      {{"--HELP"}, Request::kRun},
      {{"-H"}, Request::kRun},
      {{"-v"}, Request::kRun},
      {{"--vers"}, Request::kRun},
      {{"-"}, Request::kRun},
      {{"--"}, Request::kRun},
      {{""}, Request::kRun},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (std::string_view word : c.arguments) {
      // The brackets make blanks and empty words visible in a failure: {"--help "} shows as
      // "[--help ]", {""} as "[]" and the empty list as nothing.
      shown += "[" + std::string(word) + "]";
    }
    EXPECT_EQ(RequestOf(c.arguments), c.expected) << shown;
  }
}

TEST(CommandLine, TextsNameWhatTheOperatorNeeds) {
  std::string usage = RequestText(Request::kUsage);
  EXPECT_TRUE(usage.starts_with("Usage: talvor [configuration file]\n"));
  EXPECT_NE(usage.find("TALVOR.CFG"), std::string::npos);
  EXPECT_NE(usage.find("man talvor"), std::string::npos);
  std::string version = RequestText(Request::kVersion);
  EXPECT_TRUE(version.starts_with(std::string(kProgramTitle) + "\n"));
  for (const std::string& text : {usage, version}) {
    EXPECT_TRUE(text.ends_with("\n"));
  }
  // A run has no text to print, so the result is empty, without even the line feed the other two
  // end with.
  EXPECT_EQ(RequestText(Request::kRun), "");
}

}  // namespace
}  // namespace talvor
