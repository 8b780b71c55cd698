// The configuration file and the command line that names it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/run_config.h"
#include "platform/platform.h"

namespace talvor {

// The configuration path from the program's arguments (without the program
// name): the arguments joined by single blanks, leading blanks removed, a to
// z upper-cased, trailing blanks kept; "TALVOR.CFG" when that is empty.
std::string ConfigurationPath(std::span<const std::string_view> arguments);

// Reads the first seven lines of the configuration file. "File not found"
// when it is missing, "Input past end of file" when it has fewer lines.
RunConfig ReadConfiguration(Platform& platform, std::string_view path);

}  // namespace talvor
