#include "fuzz_checks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace talvor::fuzz {
namespace {

constexpr std::string_view kProgramMessages[] = {
    kFileNotFound,
    kPathNotFound,
    kBadFileName,
    kBadFileNameOrNumber,
    kPathFileAccessError,
    kPermissionDenied,
    kTooManyFiles,
    kDiskFull,
    kDeviceIoError,
    kFileAlreadyExists,
    kRenameAcrossDisks,
    kInputPastEndOfFile,
    kOverflow,
    kBadRecordNumber,
    kIllegalFunctionCall,
    "Out of memory",
};

constexpr std::string_view kCaption = "Processing record number:";

// The fake platform checks its own use with gtest's EXPECT macros; outside a
// test they only print, so a failed one is made to stop the process too.
const bool kExpectationsStop = [] {
  GTEST_FLAG_SET(break_on_failure, true);
  return true;
}();

}  // namespace

void Require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "Property does not hold: %.*s\n",
               static_cast<int>(property.size()), property.data());
  std::abort();
}

bool IsProgramMessage(std::string_view message) {
  for (std::string_view known : kProgramMessages) {
    if (message == known) return true;
  }
  return false;
}

bool IsFailureReport(std::string_view report) {
  constexpr std::string_view kModule = " in module TALVOR20 at address ";
  if (report.size() < 2 || report.front() != '\n' || report.back() != '\n') {
    return false;
  }
  report = report.substr(1, report.size() - 2);
  const std::size_t module = report.find(kModule);
  if (module == std::string_view::npos ||
      !IsProgramMessage(report.substr(0, module))) {
    return false;
  }
  const std::string_view code = report.substr(module + kModule.size());
  // The steps are numbered from 0 and have codes up to the last; past it
  // LocationCode gives 0000:0000.
  for (std::uint16_t step = 0;; ++step) {
    const std::string known = LocationCode(static_cast<Location>(step));
    if (known == "0000:0000") return false;
    if (code == known) return true;
  }
}

int ExaminedCount(const FakeScreen& screen) {
  const std::string row = screen.Row(4);
  if (row.rfind(kCaption, 0) != 0) return -1;
  const std::string count = row.substr(kCaption.size());
  return count.empty() ? 0 : std::atoi(count.c_str());
}

std::map<std::string, std::string> FilesOf(const FakePlatform& platform) {
  std::map<std::string, std::string> files;
  for (const std::string& name : platform.FileNames()) {
    files[name] = platform.File(name);
  }
  return files;
}

}  // namespace talvor::fuzz
