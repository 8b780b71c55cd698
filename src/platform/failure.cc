/*
 * Holds the step and the file a run is at, and turns a failure into a location code and an
 * explanation. StepScope and FileScope set the two and put the earlier value back on a normal
 * exit, but leave them standing when an exception unwinds, so that the code that catches it can
 * still ask where it arose. LocationCode finds a step by its position in a table whose order is
 * checked at compile time. Both values are plain globals without a lock, so the scopes must nest
 * and stay on one thread.
 */
#include "platform/failure.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <string>
#include <utility>

namespace talvor {
namespace {

struct LocationEntry {
  Location where;
  std::uint16_t segment;
  std::uint16_t offset;
};

constexpr LocationEntry kLocations[] = {
    {Location::kStart, 0x1A2C, 0x0010},
    {Location::kConfiguration, 0x1A2C, 0x0064},
    {Location::kCallerLogGate, 0x1A2C, 0x00B8},
    {Location::kStateTest, 0x1F04, 0x0022},
    {Location::kStateRead, 0x1F04, 0x0071},
    {Location::kRotateDailyReport, 0x1F04, 0x0146},
    {Location::kScanCount, 0x2287, 0x003A},
    {Location::kScanNewestRecord, 0x2287, 0x0059},
    {Location::kDropLogOpen, 0x2287, 0x0083},
    {Location::kScanWalk, 0x2287, 0x00D5},
    {Location::kDropLogClose, 0x2287, 0x0140},
    {Location::kReportTitle, 0x25B1, 0x0018},
    {Location::kAllTimeReport, 0x25B1, 0x004E},
    {Location::kDailyReport, 0x25B1, 0x0093},
    {Location::kStateSave, 0x1F04, 0x01C2},
    {Location::kBoardLock, 0x1A2C, 0x0040},
    {Location::kDayChangeSave, 0x1F04, 0x0178},
    {Location::kDropLogAppend, 0x2287, 0x0162},
    {Location::kReportsInPlace, 0x25B1, 0x00D8},
    {Location::kStateDirectorySync, 0x1F04, 0x01F0},
    {Location::kDayChangeDirectorySync, 0x1F04, 0x0190},
    {Location::kHistoryRecovery, 0x1F04, 0x0214},
    {Location::kHistoryAppend, 0x1F04, 0x0238},
    {Location::kBoardAccount, 0x1A2C, 0x0028},
    {Location::kRotatedLog, 0x2287, 0x006E},
};

// One entry for each step, in the order of Location.
constexpr bool EveryStepHasItsEntry() {
  if (std::size(kLocations) != static_cast<std::size_t>(Location::kCount)) {
    return false;
  }
  // Equal sizes alone would let two swapped entries through, and each step would then print the
  // other's code.
  for (std::size_t i = 0; i < std::size(kLocations); ++i) {
    if (kLocations[i].where != static_cast<Location>(i)) return false;
  }
  return true;
}
static_assert(EveryStepHasItsEntry(), "kLocations misses a step");

// Stands until the first StepScope, so an earlier failure is placed at 1A2C:0010.
Location currentStep = Location::kStart;
std::string currentFile;

struct Words {
  std::string_view message;
  std::string_view words;
  // The step the words are for; kCount for any step.
  Location where = Location::kCount;
};

// For the failures that no system call reports; the first entry that fits
// counts.
constexpr Words kPlainWords[] = {
    {kFileNotFound, "there is no such file"},
    {kPathNotFound, "a directory of the path is missing"},
    {kBadFileName,
     "the name holds a control character, a double quote or one of "
     "+,:;<=>[]|*? or is too long"},
    {kBadFileNameOrNumber, "the name is empty"},
    {kPathFileAccessError,
     "this is a directory, a pipe or a device where a file is needed, or it "
     "may not be written"},
    {kPermissionDenied,
     "another run held the board's lock for longer than the run waits"},
    {kDiskFull, "the disk took fewer bytes than were written"},
    {kFileAlreadyExists, "a file of the new name is there already"},
    {kInputPastEndOfFile, "the file ends too early"},
    {kOverflow, "the caller log holds more than 32767 records",
     Location::kScanCount},
    {kOverflow, "a counter is outside -32768 to 32767"},
    {kBadRecordNumber, "the caller log is shorter than half a record"},
    {kIllegalFunctionCall,
     "the board's name (line 1) is 82 characters or longer"},
    {kOutOfMemory, "the system could not give the memory the run needs"},
};

}  // namespace

std::string LocationCode(Location where) {
  // The enumerator is the index, so `where` must be a real step; kCount would read past the end.
  const LocationEntry& entry = kLocations[static_cast<std::size_t>(where)];
  // Four hex digits, a colon, four more and the closing null make 10; kStateTest gives 1F04:0022.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", entry.segment, entry.offset);
  return text;
}

Location CurrentStep() { return currentStep; }

FileScope::FileScope(std::string_view path)
    : previous_(std::move(currentFile)),
      exceptionsInFlight_(std::uncaught_exceptions()) {
  currentFile = path;
}

FileScope::~FileScope() {
  // The counts are compared, not tested for zero, so that a scope opened and closed during another
  // unwinding still restores. A scope built at 0 and left by a throw sees 1 and keeps its file;
  // the outer ones left by that throw do the same, so the innermost name survives.
  if (std::uncaught_exceptions() == exceptionsInFlight_) {
    currentFile = std::move(previous_);
  }
}

const std::string& CurrentFile() { return currentFile; }

std::string_view PlainWords(std::string_view message, Location where) {
  for (const Words& entry : kPlainWords) {
    // kOverflow at kScanCount matches the entry about 32767 records; at any other step it falls
    // through to the one about counters.
    if (entry.message == message &&
        (entry.where == Location::kCount || entry.where == where)) {
      return entry.words;
    }
  }
  // A message without an entry serves as its own explanation.
  return message;
}

std::string Failure::Explanation() const {
  // The most specific source wins: words given with the failure, then the system's error text,
  // then the table.
  if (!words_.empty()) return words_;
  if (systemError_ != 0) return std::strerror(systemError_);
  return std::string(PlainWords(Message(), where_));
}

StepScope::StepScope(Location where)
    : previous_(currentStep), exceptionsInFlight_(std::uncaught_exceptions()) {
  currentStep = where;
}

StepScope::~StepScope() {
  if (std::uncaught_exceptions() == exceptionsInFlight_) {
    currentStep = previous_;
  }
}

}  // namespace talvor
