// The board's configuration file: its name and where the board's files lie,
// as talvor and talvor-trends read it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// The configuration's name when none is given.
inline constexpr std::string_view kConfigurationFileName = "TALVOR.CFG";
// The dropped-carrier path that means no list.
inline constexpr std::string_view kNoDropLog = "NONE";

// The first seven lines of the configuration file. Every field but bbsName
// is upper-cased (a to z only); nothing is trimmed.
struct RunConfig {
  std::string bbsName;
  std::string unusedLine;  // line 2, read and not used
  std::string callerLogPath;
  std::string allTimeReportPath;
  std::string dailyReportPath;
  std::string previousReportPath;
  std::string dropLogPath;  // kNoDropLog: no dropped-carrier list
};

// Reads the first seven lines of the configuration file. "File not found"
// when it is missing, "Input past end of file" when it has fewer lines.
RunConfig ReadConfiguration(Platform& platform, std::string_view path);

}  // namespace talvor
