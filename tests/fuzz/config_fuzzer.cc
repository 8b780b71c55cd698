// The command line and the configuration file, then a whole run with them.
//
// Input: the arguments, each as FuzzedDataProvider's random-length string,
// their count (0 to 3) in the last byte; what follows the arguments is the
// configuration file, which stands at the path the arguments name. A small
// caller log stands at CALLER.LOG.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration.h"
#include "app/run.h"
#include "board/configuration.h"
#include "fake_platform.h"
#include "fuzz_checks.h"

namespace talvor::fuzz {
namespace {

constexpr std::string_view kLog =
    "09:00 01       ANN LEE (2400) (GR)                                        "
    "   "
    "\r\n"
    "09:20 01       ANN LEE Dropped Carrier                                    "
    "   "
    "\r\n";

bool HasSmallLetter(std::string_view text) {
  for (char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// ConfigurationPath has to give a usable path for no arguments too, hence the check for empty. Fed
// its own result as a single argument, it must return it unchanged, blanks inside included.
void CheckPath(const std::string& path) {
  Require(!path.empty() && path.front() != ' ',
          "the configuration path begins with a non-blank");
  Require(!HasSmallLetter(path), "the configuration path is upper-cased");
  const std::string_view again[] = {path};
  Require(ConfigurationPath(again) == path,
          "the configuration path names itself");
}

void CheckLine(std::string_view line) {
  Require(line.find('\0') == std::string_view::npos &&
              line.find('\x1a') == std::string_view::npos,
          "a configuration line holds no NUL and no end mark");
  // Tests i > 0 first, so a return at the very start fails without reading before the line.
  // "A\n\rB" passes, "A\rB" does not.
  for (std::size_t i = line.find('\r'); i != std::string_view::npos;
       i = line.find('\r', i + 1)) {
    Require(i > 0 && line[i - 1] == '\n',
            "a carriage return in a configuration line follows a line feed");
  }
}

void CheckConfiguration(const RunConfig& config) {
  // The name is held only to the rules for characters; unlike the lines below, it may keep its
  // small letters.
  CheckLine(config.bbsName);
  for (const std::string* line :
       {&config.unusedLine, &config.callerLogPath, &config.allTimeReportPath,
        &config.dailyReportPath, &config.previousReportPath,
        &config.dropLogPath}) {
    CheckLine(*line);
    Require(!HasSmallLetter(*line), "lines 2 to 7 are upper-cased");
  }
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  FuzzedDataProvider input(data, size);
  const int count = input.ConsumeIntegralInRange(0, 3);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) {
    texts.push_back(input.ConsumeRandomLengthString(64));
  }
  // The views point into the strings of `texts`, so they are made only once the vector has stopped
  // growing, and it must outlive them.
  const std::vector<std::string_view> arguments(texts.begin(), texts.end());
  const std::string path = ConfigurationPath(arguments);
  CheckPath(path);

  FakePlatform platform;
  const std::size_t slash = path.find_last_of("/\\");
  // The fake opens a file only in a directory it knows. For "A/B.CFG" this adds "A"; a path
  // without a separator needs nothing.
  if (slash != std::string::npos) platform.AddDirectory(path.substr(0, slash));
  platform.SetFile(path, input.ConsumeRemainingBytesAsString());
  // Set last, so when the arguments name CALLER.LOG itself, the log takes the place of the fuzzed
  // configuration.
  platform.SetFile("CALLER.LOG", kLog);

  RunConfig config;
  // `read` is false after one of the listed failures; any other Failure aborts inside
  // AllowedFailure. `config` is checked only when it was filled.
  const bool read =
      !AllowedFailure([&] { config = ReadConfiguration(platform, path); },
                      {kBadFileName, kBadFileNameOrNumber, kPathNotFound,
                       kFileNotFound, kInputPastEndOfFile});
  if (read) CheckConfiguration(config);

  const int status = RunTalvor(platform, arguments);
  Require(status == 0 || status == 1, "a run ends with status 0 or 1");
  Require(status == 0 ? platform.screen.report.empty()
                      : IsFailureReport(platform.screen.report),
          "a run that fails reports it once, in the program's words");
  // Holds one way only: a configuration that reads well may still lead to a run that fails later.
  Require(read || status == 1, "a run fails when its configuration does");
  return 0;
}
