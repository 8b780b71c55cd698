// Paths resolved as on a disk that ignores case, in a temporary directory.
#include "platform/path_resolution.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>

#include "failure_of.h"
#include "temp_dir.h"

namespace talvor {
namespace {

namespace fs = std::filesystem;

TEST(ResolvePath, FindsNamesIgnoringCase) {
  ScopedTempDir dir;
  fs::create_directories("logs/old");
  ScopedTempDir::Write("logs/old/caller.log", "x");
  ScopedTempDir::Write("Board.Cfg", "x");
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"LOGS/OLD/CALLER.LOG", "logs/old/caller.log"},
      {"LOGS\\OLD\\CALLER.LOG", "logs/old/caller.log"},
      {".\\logs\\Old\\Caller.Log", "./logs/old/caller.log"},
      {"BOARD.CFG", "Board.Cfg"},
      // A name that does not exist is kept as given, below the directory
      // that does.
      {"LOGS/NEW.TXT", "logs/NEW.TXT"},
      {"NODIR/X.TXT", "NODIR/X.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePath(c.given), c.expected) << c.given;
  }
  std::string absolute = (dir.Path() / "LOGS" / "OLD" / "CALLER.LOG").string();
  EXPECT_EQ(ResolvePath(absolute),
            (dir.Path() / "logs" / "old" / "caller.log").string());
}

TEST(ResolvePath, PrefersTheExactName) {
  ScopedTempDir dir;
  ScopedTempDir::Write("REPORT.TXT", "upper");
  ScopedTempDir::Write("report.txt", "lower");
  EXPECT_EQ(ResolvePath("REPORT.TXT"), "REPORT.TXT");
  EXPECT_EQ(ResolvePath("report.txt"), "report.txt");
  EXPECT_EQ(ResolvePath("Report.txt"), "REPORT.TXT");
}

TEST(ResolvePath, OfSeveralNamesInOtherCasesTakesTheUpperCaseOneThenTheRest) {
  ScopedTempDir dir;
  for (const char* name :
       {"two/Dir", "two/dir", "three/Dir", "three/dir", "three/DIR"}) {
    fs::create_directories(name);
  }
  ScopedTempDir::Write("two/dir/f.txt", "x");
  ScopedTempDir::Write("three/dir/f.txt", "x");
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      // Neither is upper-case: the one that holds the rest of the path.
      {"two/dIr/F.TXT", "two/dir/f.txt"},
      // None holds it: the first in byte order.
      {"two/dIr/NEW.TXT", "two/Dir/NEW.TXT"},
      // The upper-case one, whatever is below it.
      {"three/dIr/F.TXT", "three/DIR/F.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolvePath(c.given), c.expected) << c.given;
  }
}

TEST(ResolvePath, PathLongerThanTheSystemTakesIsABadName) {
  ScopedTempDir dir;
  std::string path;
  while (path.size() < PATH_MAX) path += "A/";
  EXPECT_EQ(FailureMessageOf([&] { ResolvePath(path); }), "Bad file name");
  path.resize(PATH_MAX - 1);
  EXPECT_EQ(ResolvePath(path), path);
}

}  // namespace
}  // namespace talvor
