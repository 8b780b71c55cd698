// The two words the command line may hold instead of a configuration path.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace talvor {

enum class Request { kRun, kUsage, kVersion };

// kUsage for exactly one argument "--help" or "-h", kVersion for exactly one
// argument "--version" or "-V", and kRun for anything else: the arguments are
// then the configuration path. A configuration file named like one of the
// words is reached as "./--help".
Request RequestOf(std::span<const std::string_view> arguments);

// The text that answers kUsage or kVersion, ending with a line end; empty
// for kRun.
std::string RequestText(Request request);

}  // namespace talvor
