// The command line of talvor-trends.
#pragma once

#include <string>
#include <vector>

#include "board/configuration.h"
#include "trends/exports.h"

namespace talvor {

// One output asked for, and where it goes ("-": standard output).
struct TrendsOutput {
  enum Kind {
    kDays,
    kMonths,
    kHours,
    kTotals,
    kHtml,
    kPrometheus,
    kCsv,
    kJson
  };
  Kind kind;
  std::string path;
};

struct TrendsRequest {
  enum Action { kRun, kHelp, kVersion, kWrong };
  Action action = kRun;
  // For kWrong: what is wrong, for the line on standard error.
  std::string problem;
  // The boards' directories in the order given; none: the current one.
  std::vector<std::string> boards;
  std::string configurationPath = std::string(kConfigurationFileName);
  bool cp437 = false;
  std::vector<MetricLabel> labels;
  std::vector<TrendsOutput> outputs;
};

// Reads the options (argv[0] is the program's name), GNU style.
TrendsRequest TrendsRequestOf(int argc, char** argv);

// What --help prints.
std::string TrendsUsage();
// What --version prints.
std::string TrendsVersion();

}  // namespace talvor
