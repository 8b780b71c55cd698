// The configuration path from talvor's command line.
#include "app/configuration.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace talvor {
namespace {

// The arguments are joined with one space and only leading spaces are dropped, so "x.cfg  " keeps
// its two trailing ones; no arguments, or blanks alone, fall back to TALVOR.CFG.
TEST(ConfigurationPath, JoinsTrimsAndUpperCasesTheArguments) {
  struct Case {
    std::vector<std::string_view> arguments;
    // Upper-casing leaves a byte beyond ASCII as it is: \xe4 stays \xe4 between raised letters.
    std::string path;
  } cases[] = {
      {{}, "TALVOR.CFG"},
      {{""}, "TALVOR.CFG"},
      {{"   "}, "TALVOR.CFG"},
      {{"  board.cfg"}, "BOARD.CFG"},
      {{"my", "board.cfg"}, "MY BOARD.CFG"},
      {{"x.cfg  "}, "X.CFG  "},
      {{"c:\\bbs\\\xe4.cfg"}, "C:\\BBS\\\xe4.CFG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConfigurationPath(c.arguments), c.path) << c.path;
  }
}

}  // namespace
}  // namespace talvor
