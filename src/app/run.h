// One run of the program, from the banner to the saved state.
#pragma once

#include <span>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

inline constexpr std::string_view kProgramTitle =
    "TALVOR v2.0 (VESK Log Analyzer)";

// Runs the program with its arguments (without the program name) and
// returns the exit status: 0 for each normal end, 1 after a failure report.
// This is the only place a Failure is caught.
int RunTalvor(Platform& platform, std::span<const std::string_view> arguments);

}  // namespace talvor
