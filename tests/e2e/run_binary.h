// Runs the built program in a fresh temporary directory and reads the files
// it leaves there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace talvor::e2e {

// The program under test, from the test binary's first argument.
const std::string& TalvorBinary();
void SetTalvorBinary(std::string path);
// The same program with a wait of half a second for a busy board, from the
// test binary's second argument.
const std::string& ShortWaitBinary();
void SetShortWaitBinary(std::string path);
// talvor-trends, from the test binary's third argument.
const std::string& TrendsBinary();
void SetTrendsBinary(std::string path);

// Whether every account may pass through the folders above `path`, so that
// a board there can belong to another account: a checkout or a temporary
// folder below a folder of mode 0700 cannot.
bool EveryoneMayReach(const std::string& path);

struct RunOutcome {
  pid_t pid = -1;          // the process started: faketime's, with a date
  int status = -1;         // exit status, or -1 when killed by a signal
  std::string output;      // standard output
  std::string errors;      // standard error
  long peakKilobytes = 0;  // the most memory the program held
};

// How a run is started, besides its arguments and date.
struct RunSettings {
  // Started with SIGALRM blocked, as a parent may leave it.
  bool alarmBlocked = false;
  // Started as this user and group, when the tests run as root: from a copy
  // of the program in a folder that any account may enter, wherever the
  // checkout lies.
  std::optional<uid_t> user;
  // Killed, with all it started, when it has not ended after this long;
  // the test fails.
  std::chrono::seconds timeLimit{60};
};

// A fresh directory, removed with everything in it when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string PathOf(const std::string& name) const;
  void Write(const std::string& name, const std::string& bytes) const;
  void Append(const std::string& name, const std::string& bytes) const;
  void MakeDirectory(const std::string& name) const;
  bool Has(const std::string& name) const;
  // The file's bytes; the test fails when it is missing.
  std::string Read(const std::string& name) const;
  // Names of the entries, sorted, "." and ".." left out.
  std::vector<std::string> Names() const;
  // Every entry with its bytes.
  std::map<std::string, std::string> Contents() const;
  // Contents() with the history made comparable (ComparableHistory), to
  // compare boards whose runs were made elsewhere at other moments.
  std::map<std::string, std::string> ComparableContents() const;

  // Runs the program here with `arguments`, standard output to a file and
  // standard input from /dev/null. With `date` ("YYYY-MM-DD"), the clock is
  // set to noon of that day.
  RunOutcome Run(const std::vector<std::string>& arguments,
                 const std::optional<std::string>& date = std::nullopt,
                 const std::string& program = TalvorBinary(),
                 const RunSettings& settings = {}) const;
  // Starts `count` runs like Run at once and waits for all of them.
  std::vector<RunOutcome> RunTogether(
      int count, const std::optional<std::string>& date) const;
  // Runs the program with a terminal as its standard input and output, and
  // answers a key prompt with a key. Returns what the terminal showed.
  std::string RunOnTerminal(const std::string& program) const;
  // The same with standard output a pipe that nobody reads any more.
  int RunIntoClosedPipe(const std::vector<std::string>& arguments) const;

 private:
  // Starts a run whose standard output goes to `outputPath`.
  pid_t Start(const std::vector<std::string>& arguments,
              const std::optional<std::string>& date,
              const std::string& program, const std::string& outputPath,
              const RunSettings& settings) const;
  RunOutcome Finish(pid_t child, const std::string& outputPath,
                    std::chrono::seconds timeLimit) const;

  TempDir dir_;
  std::string path_;
};

// Holds the lock of the board in `directory` while it lives, as a run does.
class BoardLockHeld {
 public:
  explicit BoardLockHeld(const std::string& directory);
  ~BoardLockHeld();
  BoardLockHeld(const BoardLockHeld&) = delete;
  BoardLockHeld& operator=(const BoardLockHeld&) = delete;

 private:
  int fd_;
};

// Reads a file of tests/e2e/expected.
std::string Expected(const std::string& name);

// The lines of a history with what differs between two boards that made the
// same runs blanked out: the clock times and moments, and the list's place
// on its disk.
std::string ComparableHistory(std::string history);

}  // namespace talvor::e2e
