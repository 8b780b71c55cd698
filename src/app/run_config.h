// The configuration of a run: the board's name and where its files lie.
#pragma once

#include <string>

namespace talvor {

// The first seven lines of the configuration file. Every field but bbsName
// is upper-cased (a to z only); nothing is trimmed.
struct RunConfig {
  std::string bbsName;
  std::string unusedLine;  // line 2, read and not used
  std::string callerLogPath;
  std::string allTimeReportPath;
  std::string dailyReportPath;
  std::string previousReportPath;
  std::string dropLogPath;  // "NONE": no dropped-carrier list
};

}  // namespace talvor
