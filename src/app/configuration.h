// The configuration file that talvor's command line names.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "board/configuration.h"

namespace talvor {

// The configuration path from the program's arguments (without the program
// name): the arguments joined by single blanks, leading blanks removed, a to
// z upper-cased, trailing blanks kept; kConfigurationFileName when that is
// empty. The file at that path is read with ReadConfiguration.
std::string ConfigurationPath(std::span<const std::string_view> arguments);

}  // namespace talvor
