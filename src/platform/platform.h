// The program's one view of the machine: the disk, the clock, the screen and
// the console. Code above this layer takes a Platform& and never calls the OS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvor {

// Every operation below throws Failure with the message of the condition
// ("File not found", "Path not found", "Disk full", ...). Paths are checked
// by CheckFileName before anything else is done with them. Only a name that
// is not there counts as missing: any other fault in looking a path up (a
// disk error, a refused directory) fails the operation with its message.

// A file open for sequential reading. The destructor closes it.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to `size` bytes into `buffer`; returns 0 only at the file's end.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // The file as it was opened: its path from the root, with every link
  // on the way resolved then. A replacement of this path with Reach::kNoLinks
  // puts the new file where this one was read, whatever has the name since.
  virtual std::string Where() const = 0;
};

// A file open for writing. Output may be collected in memory; the
// destructor hands what is collected to the system and closes the file
// without throwing, so that what was written before a failure stays in it.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // "Disk full" when the disk takes fewer bytes than asked.
  virtual void Write(std::string_view bytes) = 0;
  // Hands what is collected to the system and closes; throws when that
  // fails.
  // REQUIRES: called at most once, and no Write after it.
  virtual void Close() = 0;
};

// Durable writing: Flush hands the bytes collected to the system, Sync puts
// them on the disk, Commit renames a replacement into place. Nothing is
// committed by being closed.

// A file open for appending whose additions can be taken back, so that a
// run that fails after appending leaves the file as it found it.
class AppendFile : public OutputFile {
 public:
  // Flushes and has the system begin putting the bytes on the disk, without
  // waiting: a Sync() that follows then waits less, and files begun one
  // after the other reach the disk together. Throws when a write fails.
  virtual void StartSync() = 0;
  // Flushes and puts the file's bytes on the disk; throws when either fails.
  virtual void Sync() = 0;
  // Puts the file back as it was when it was opened: its length, and the
  // bytes from the write position on that the additions overwrote. Does
  // nothing when nothing was written. Never throws: a run that restores is
  // failing already.
  virtual void Restore() = 0;
  // Where the additions begin, and the bytes from there to the end of the
  // file as it was opened, which they overwrite (an end mark and what
  // follows it).
  virtual std::int64_t Start() const = 0;
  virtual std::string_view Overwritten() const = 0;
  // Names the file on its disk, whatever path reached it ("" for what is no
  // regular file): the same text for the same file as long as it lives.
  // Throws when the system cannot tell.
  virtual std::string Identity() const = 0;
  // For a file that this program made: the directory it was made in, named
  // as Replacement::Directory names one; "" for a file that was there
  // before. Its name is on the disk once SyncDirectory() has returned.
  virtual std::string MadeIn() const = 0;
  // Puts the names of the directory a file this program made lies in on
  // the disk; nothing for any other file.
  virtual void SyncDirectory() = 0;
};

// A file found to put back what an append that never committed left in it.
class AppendedFile {
 public:
  virtual ~AppendedFile() = default;
  // As AppendFile::Identity.
  virtual std::string Identity() const = 0;
  virtual std::int64_t Size() = 0;
  // Reads up to `size` bytes at `offset`; fewer only where the file ends.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer,
                             std::size_t size) = 0;
  // Writes `overwritten` at `start`, ends the file at `length` and puts it
  // on the disk.
  virtual void PutBack(std::int64_t start, std::string_view overwritten,
                       std::int64_t length) = 0;
};

// Who the program acts as; see Platform::ActAsOwnerOf.
class Account {
 public:
  virtual ~Account() = default;
};

// A new version of a file, written aside and put in place of the old one in
// one step. Until Commit() the old file stays as it was; a replacement
// destroyed before it leaves nothing behind.
class Replacement : public OutputFile {
 public:
  // As AppendFile::StartSync.
  virtual void StartSync() = 0;
  // Flushes, puts the new file on the disk beside the old one and closes it.
  virtual void Sync() = 0;
  // Sync(): closing puts nothing in place.
  void Close() final { Sync(); }
  // Renames the new file over the old one. The rename is on the disk once
  // SyncDirectory() has returned.
  // REQUIRES: Sync() succeeded.
  virtual void Commit() = 0;
  // Puts the names of the directory the new file was renamed in on the
  // disk; a failure means the commit may not survive a power cut. Journaling
  // file systems put the renames of one directory on the disk in the order
  // they were made, so one sync after several renames there serves them all.
  // REQUIRES: Commit() succeeded.
  virtual void SyncDirectory() = 0;
  // Names the directory the new file is renamed in: two replacements in one
  // directory give the same text, whatever their paths.
  virtual std::string Directory() const = 0;
};

// Held while a run works on its board; released when destroyed.
class BoardLock {
 public:
  virtual ~BoardLock() = default;
};

// Held while a run must not be stopped part way; see
// Platform::HoldInterrupts.
class InterruptHold {
 public:
  virtual ~InterruptHold() = default;
};

// How the random-access mode found its file.
enum class Found {
  kExisting,
  kMadeEmpty,
  // A symbolic link that leads to no file: nothing is made where it leads,
  // and the file reads as empty.
  kLinkToNothing,
};

// A file open for reading by position (the random-access mode).
class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual Found HowFound() const = 0;
  virtual std::int64_t Size() = 0;
  // Reads up to `size` bytes starting at `offset`; returns fewer only when
  // the file ends first.
  virtual std::size_t ReadAt(std::int64_t offset, char* buffer,
                             std::size_t size) = 0;
};

struct Date {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
  bool operator==(const Date&) const = default;
};

struct LocalTime {
  Date date;
  int hour;    // 0 to 23
  int minute;  // 0 to 59
  int second;  // 0 to 60
  // The same moment as seconds since 1970-01-01 00:00 UTC, whatever the
  // time zone; nothing where it is not known.
  std::optional<std::int64_t> epoch = std::nullopt;
  bool operator==(const LocalTime&) const = default;
};

// Whether a file is reached through a symbolic link at its name: the
// configured files are, the program's own history never is.
enum class Reach { kThroughLinks, kNoLinks };

// The 80-column text screen, rows and columns counted from 1.
class Screen {
 public:
  virtual ~Screen() = default;
  // Clears rows 1 to 24 and puts the cursor at row 1, column 1.
  virtual void Clear() = 0;
  // Writes `text` at the cursor, then a line end (cursor to column 1 of the
  // next row).
  virtual void WriteLine(std::string_view text) = 0;
  // Puts the cursor at (row, column) and writes `text` there.
  virtual void WriteAt(int row, int column, std::string_view text) = 0;
  // Like WriteAt, for a field rewritten many times in a row (a running
  // count): the screen may skip drawing some of the texts, but the last one
  // is on the screen once Settle is called.
  virtual void Refresh(int row, int column, std::string_view text) = 0;
  // Draws whatever Refresh left pending.
  virtual void Settle() = 0;
  // Writes `text` as a line of its own, below the running count: on a
  // terminal each note gets the next row from row 6 on; plain output gets
  // it once the row being written is done.
  virtual void WriteNote(std::string_view text) = 0;
  // Writes the lines of a failure report to standard output as they stand,
  // regardless of the cursor.
  virtual void WriteFailureReport(std::string_view text) = 0;
  // End of the run: leaves the cursor at the start of a fresh line.
  virtual void Finish() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Reading mode. A missing file is "File not found".
  virtual std::unique_ptr<InputFile> OpenRead(std::string_view path) = 0;
  // Appending mode: creates the file when missing, never shortens it. Writing
  // starts at the first byte 0x1A among the last 128 bytes of the file, or at
  // its end when there is none.
  virtual std::unique_ptr<AppendFile> OpenAppend(std::string_view path) = 0;
  // Random-access mode: creates an empty file when none exists, never
  // through a symbolic link (see Found).
  virtual std::unique_ptr<RecordFile> OpenRecords(std::string_view path) = 0;
  // A file of the program's own, read by position and never through a
  // link: nothing when no entry has the name; "Path/File access error" when
  // what has it is not a regular file (a link, a directory, a pipe, a
  // device), which is not opened.
  virtual std::unique_ptr<RecordFile> OpenOwnRecords(std::string_view path) = 0;
  // Appending to a file of the program's own: at its very end, made anew
  // when missing, never through a link; "Path/File access error" when what
  // has the name is not a regular file. A file made by the open is removed
  // again by Restore().
  virtual std::unique_ptr<AppendFile> OpenOwnAppend(std::string_view path) = 0;
  // The file at `path` to put back what an append left in it: only a
  // regular file that the account the program acts as owns, reached
  // without a symbolic link. Nothing when no such file has the name (none
  // at all, a link on the way, a directory, a device, another account's
  // file); a fault of the disk fails.
  virtual std::unique_ptr<AppendedFile> OpenToTakeBack(
      std::string_view path) = 0;
  // Whether anything at all has the name: a link counts, wherever it leads.
  virtual bool HasEntry(std::string_view path) = 0;
  // Whether a device, a pipe or a socket has the name: the entry itself
  // with Reach::kNoLinks, what a link leads to with kThroughLinks.
  virtual bool IsDevice(std::string_view path, Reach reach) = 0;
  // Writes a replacement for `path`, beside it; see Replacement. With
  // kThroughLinks, a file reached through a link is replaced where it lies;
  // with kNoLinks, the new file is renamed over the name itself, a link
  // that has it included. A second replacement for the same file, opened
  // while the first is pending, takes its place: the first then puts
  // nothing in place, as the second would overwrite it.
  virtual std::unique_ptr<Replacement> OpenReplacement(
      std::string_view path, Reach reach = Reach::kThroughLinks) = 0;
  // Whether a file (not a directory) of that name exists; a name that is
  // not there, or a directory of the path that is not, is no file.
  virtual bool Exists(std::string_view path) = 0;
  // Whether no file has that name, in any case (a symbolic link that leads
  // to no file counts as none), while a file could be made there: its
  // directory exists and takes new files.
  virtual bool IsFree(std::string_view path) = 0;
  // Whether the two paths name one and the same existing file.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
  // "File not found" when there is no such file. A device, a pipe or a
  // socket is never removed: "Path/File access error".
  virtual void Remove(std::string_view path) = 0;
  // Renames and puts the rename on the disk (both directories). "File not
  // found" when `from` is missing, "File already exists" when `to` is
  // present, "Rename across disks" between file systems. A symbolic link at
  // `to` that leads to no file is replaced. A device, a pipe or a socket is
  // never moved: "Path/File access error".
  virtual void Rename(std::string_view from, std::string_view to) = 0;
  // Renames `from` over whatever regular file or symbolic link has the name
  // `to`, in one step, and puts the rename on the disk: when it fails,
  // nothing has been removed. "Path/File access error" when either name is
  // held by a device, a pipe, a socket or a directory; otherwise as Rename.
  virtual void RenameOver(std::string_view from, std::string_view to) = 0;
  // Puts the names of the directory that holds `path` on the disk, so that
  // the files made, renamed or removed there survive a power cut.
  virtual void SyncDirectory(std::string_view path) = 0;

  // Takes the lock of the board in the current directory, so that one run
  // at a time works on its files. While another run holds it, waits for it,
  // saying so on a terminal; "Permission denied" when the wait runs out.
  // Where the file system cannot lock, returns a lock that holds nothing.
  virtual std::unique_ptr<BoardLock> LockBoard() = 0;
  // The same lock taken to read the board's files: held together with
  // other readers, it waits while a run holds the lock, so that what is
  // read comes from one commit.
  virtual std::unique_ptr<BoardLock> LockBoardToRead() = 0;
  // Makes `path` the current directory: "Path not found" when it is no
  // directory.
  virtual void EnterDirectory(std::string_view path) = 0;
  // The current directory as an absolute path without links.
  virtual std::string WorkingDirectory() = 0;
  // Makes `directory`, as WorkingDirectory gave it, the current directory
  // again; its names are taken as they stand, not as a board's are.
  virtual void ReturnTo(const std::string& directory) = 0;
  // When the program runs as root: until the result is destroyed, acts as
  // the account and the group that own the directory holding `path`, with
  // that account's groups, and so reaches only what they may. When root
  // owns that directory, the program stays root and meanwhile follows no
  // symbolic link and opens no file that another account owns ("Path/File
  // access error"). Changes nothing for any other account. "Path not
  // found" when the directory is not there.
  virtual std::unique_ptr<Account> ActAsOwnerOf(std::string_view path) = 0;

  // Until the result is destroyed, a request to stop the program from the
  // keyboard or the system (interrupt, quit, hang-up, terminate) waits; it
  // takes effect when the hold ends. Forced ends and crashes cannot wait.
  virtual std::unique_ptr<InterruptHold> HoldInterrupts() = 0;

  // Today's local date, read afresh at each call.
  virtual Date Today() = 0;
  // The local date and time, read afresh at each call.
  virtual LocalTime Now() = 0;

  virtual Screen& GetScreen() = 0;

  // Writes `text` and a line end to standard error, where the program says
  // what its screen does not: the file of a failure and the system's words.
  virtual void WriteErrorLine(std::string_view text) = 0;
  // Writes `bytes` to standard output as they are, for a program whose
  // output is a file: the system's failure when not all of them can be
  // written.
  virtual void WriteOutput(std::string_view bytes) = 0;
  // `path` as the disk has it, for messages: from the root, with each name
  // in its case on the disk; as given where it cannot be looked up.
  virtual std::string Describe(std::string_view path) = 0;

  // When standard input and standard output are both the console: after a
  // short pause, discards keys typed ahead, writes a line end and
  // "Hit any key to return to system", waits for one key (not echoed) and
  // writes a line end. Otherwise does nothing.
  virtual void AwaitKeyAtConsole() = 0;
};

// Throws "Bad file name or number" for an empty path and "Bad file name" for
// a path holding a control character, a double quote, one of +,:;<=>[]| or a
// wildcard (* or ?). Runs before any system call is made with the path.
void CheckFileName(std::string_view path);

// The letters a to z changed to A to Z; every other byte unchanged.
std::string UpperCase(std::string_view text);

}  // namespace talvor
