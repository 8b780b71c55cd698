// What the end-to-end tests give the program and expect of it: the
// configuration, caller-log records and the lines it prints.
#pragma once

#include <string>
#include <vector>

#include "build_settings.h"
#include "records.h"

namespace talvor::e2e {

inline const std::string kBanner =
    "TALVOR v2.0 (VESK Log Analyzer)\n" + std::string(kMakerNotice) + "\n";

inline std::string ConfigText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The usual configuration, in lower case as operators tend to write it.
inline std::string StandardConfig(const std::string& dropLog = "none") {
  return ConfigText({"  The Lantern Room  ", "sysop", "caller.log",
                     "alltime.txt", "today.txt", "yesterday.txt", dropLog});
}

// The failure report as printed.
inline std::string Failure(const std::string& message,
                           const std::string& code) {
  return "\n" + message + " in module TALVOR20 at address " + code + "\n";
}

// The progress line after a walk that examined `examined` records.
inline std::string Progress(int examined) {
  return "Processing record number:    " + std::to_string(examined) + "\n";
}

// One call, from 10:00 to 10:20: the records of its logon and logoff.
inline std::string OneCall() {
  return Record("10:00 01       ANN LEE (2400) (GR)") +
         Record("10:20 01       ANN LEE Logged Off");
}

inline const std::string kNothingNew = "Processing record number:\n";

// The line of a run that made the caller log it did not find.
inline std::string MadeEmptyLog(const std::string& log,
                                const std::string& configuration) {
  return "Made an empty caller log " + log + " (is line 3 of " + configuration +
         " right?)\n";
}

}  // namespace talvor::e2e
