// The one failure type of the program: a message and the step that failed.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvor {

// Messages of the failure report, as the operator sees them.
inline constexpr std::string_view kFileNotFound = "File not found";
inline constexpr std::string_view kPathNotFound = "Path not found";
inline constexpr std::string_view kBadFileName = "Bad file name";
inline constexpr std::string_view kBadFileNameOrNumber =
    "Bad file name or number";
inline constexpr std::string_view kPathFileAccessError =
    "Path/File access error";
inline constexpr std::string_view kPermissionDenied = "Permission denied";
inline constexpr std::string_view kTooManyFiles = "Too many files";
inline constexpr std::string_view kDiskFull = "Disk full";
inline constexpr std::string_view kDeviceIoError = "Device I/O error";
inline constexpr std::string_view kFileAlreadyExists = "File already exists";
inline constexpr std::string_view kRenameAcrossDisks = "Rename across disks";
inline constexpr std::string_view kInputPastEndOfFile =
    "Input past end of file";
inline constexpr std::string_view kOverflow = "Overflow";
inline constexpr std::string_view kBadRecordNumber = "Bad record number";
inline constexpr std::string_view kIllegalFunctionCall =
    "Illegal function call";
inline constexpr std::string_view kOutOfMemory = "Out of memory";

// The steps of a run that can fail. Each has a fixed location code in the
// failure report (LocationCode), so the same fault always reports the same
// code. New steps go at the end, before kCount; codes never change.
enum class Location : std::uint16_t {
  kStart,
  kConfiguration,
  kCallerLogGate,
  kStateTest,
  kStateRead,
  kRotateDailyReport,
  kScanCount,
  kScanNewestRecord,
  kDropLogOpen,
  kScanWalk,
  kDropLogClose,
  kReportTitle,
  kAllTimeReport,
  kDailyReport,
  kStateSave,
  kBoardLock,
  kDayChangeSave,
  kDropLogAppend,
  kReportsInPlace,
  kStateDirectorySync,
  kDayChangeDirectorySync,
  kHistoryRecovery,
  kHistoryAppend,
  kBoardAccount,
  kRotatedLog,
  kCount,  // not a step: the number of them
};

// "XXXX:XXXX", upper-case hexadecimal.
std::string LocationCode(Location where);

// The step that is running now; a Failure thrown while it runs carries it.
Location CurrentStep();

// Marks the step that runs while this object lives. When the step ends by an
// exception it stays marked, so that whoever catches it can still tell where
// the run stopped.
class StepScope {
 public:
  explicit StepScope(Location where);
  ~StepScope();
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  Location previous_;
  int exceptionsInFlight_;
};

// Names the file that a step works on, as the program names it (a line of
// the configuration, or TALVOR.DAT), while this object lives; a Failure
// thrown meanwhile names that file. Scopes nest: the innermost file counts.
// Like a StepScope, one that ends by an exception stays in force.
class FileScope {
 public:
  explicit FileScope(std::string_view path);
  ~FileScope();
  FileScope(const FileScope&) = delete;
  FileScope& operator=(const FileScope&) = delete;

 private:
  std::string previous_;
  int exceptionsInFlight_;
};

// The file of the innermost FileScope; empty when there is none.
const std::string& CurrentFile();

// What a failure of the platform says of the file it concerns, for the
// program to act on: the system's own errors stay in the platform.
enum class Status {
  kOther,      // no fault of a file, or none the program tells apart
  kMissing,    // the name, or a directory on its way, is not there
  kRefused,    // the system refused the access
  kNotAFile,   // what has the name is no regular file (a directory, a link
               // where none is followed, a pipe, a device)
  kDiskFault,  // the disk failed: the file may be there all the same
};

// Thrown where a fault is found; caught only by the run's entry point, which
// writes the failure report.
class Failure : public std::runtime_error {
 public:
  // `systemError` is the errno of the system call that failed, 0 when the
  // fault was found otherwise.
  explicit Failure(std::string_view message, int systemError = 0,
                   Status status = Status::kOther)
      : std::runtime_error(std::string(message)),
        where_(CurrentStep()),
        file_(CurrentFile()),
        systemError_(systemError),
        status_(status) {}
  Failure(std::string_view message, Status status)
      : Failure(message, 0, status) {}
  // A failure that says in `words` what went wrong, in place of the
  // system's words or the message's plain ones.
  Failure(std::string_view message, std::string words) : Failure(message) {
    words_ = std::move(words);
  }

  std::string_view Message() const { return what(); }
  Location Where() const { return where_; }
  // The file the failing step worked on; empty when none.
  const std::string& File() const { return file_; }
  // For the failure report's line only: no code above the platform
  // compares it.
  int SystemError() const { return systemError_; }
  Status StatusOfFile() const { return status_; }
  // What went wrong, for the line that names the file: the failure's own
  // words, else the system's, else the message's plain words.
  std::string Explanation() const;

 private:
  Location where_;
  std::string file_;
  int systemError_;
  Status status_;
  std::string words_;
};

// What a failure without the system's own words means at the step `where`,
// for the line that names the file: "the file ends too early" for "Input
// past end of file".
std::string_view PlainWords(std::string_view message, Location where);

}  // namespace talvor
