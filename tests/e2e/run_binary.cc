/*
 * Starts the programs under test inside scratch directories and collects what they print, how they
 * end and how much memory they took. Start forks a child, under faketime if a date is given, with
 * its output going to files beside the directory; Finish waits for that child under a watchdog,
 * reaps it and reads and removes those files. Run joins the two, and RunTogether starts all its
 * children before it finishes the first. Runs into a closed pipe or on a terminal fork by
 * themselves, as their output goes elsewhere. The program paths are shared static strings, which
 * must be set before a run uses them.
 */
#include "run_binary.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace talvor::e2e {
namespace {

// A static inside the function is built on first use, so a caller does not depend on the order in
// which source files are initialized. The path is empty until its setter has run.
std::string& BinaryPath() {
  static std::string path;
  return path;
}

std::string& ShortWaitPath() {
  static std::string path;
  return path;
}

std::string& TrendsPath() {
  static std::string path;
  return path;
}

// `program`, copied into a folder of mode 0755 that lives as long as the
// tests do.
std::string ProgramForEveryone(const std::string& program) {
  static TempDir folder;
  static std::map<std::string, std::string> copies;
  // The lookup itself adds an empty entry for a new program, so size() below already counts it:
  // the first copy is named 1, the second 2. Later calls for the same program find the path filled
  // in and copy nothing.
  std::string& copy = copies[program];
  if (copy.empty()) {
    std::filesystem::permissions(folder.Path(),
                                 std::filesystem::perms::owner_all |
                                     std::filesystem::perms::group_read |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read |
                                     std::filesystem::perms::others_exec);
    copy = (folder.Path() / std::to_string(copies.size())).string();
    std::filesystem::copy_file(program, copy);
    ::chmod(copy.c_str(), 0755);
  }
  return copy;
}

// What faketime keeps under its own process id while it runs and removes as
// it ends. Killed, it leaves them behind, and a later faketime that gets the
// same id fails with "File exists" instead of running the program.
constexpr struct {
  const char* prefix;
  int (*remove)(const char*);
} kClockEntries[] = {
    {"/faketime_shm_", ::shm_unlink},
    {"/faketime_sem_", ::sem_unlink},
};

// REQUIRES: `child` has ended and is not reaped yet, so that its id cannot
// belong to another process.
void RemoveClockEntries(pid_t child) {
  // Start's child becomes faketime by exec and keeps its id, so child 4321 leaves
  // /faketime_shm_4321 and /faketime_sem_4321. The results are ignored because a run without a
  // date has no such entries.
  for (const auto& entry : kClockEntries) {
    entry.remove((entry.prefix + std::to_string(child)).c_str());
  }
}

}  // namespace

const std::string& TalvorBinary() { return BinaryPath(); }
// Made absolute because the child changes to the scratch directory before exec, where a relative
// path would lead somewhere else.
void SetTalvorBinary(std::string path) {
  BinaryPath() = std::filesystem::absolute(path).string();
}
const std::string& ShortWaitBinary() { return ShortWaitPath(); }
void SetShortWaitBinary(std::string path) {
  ShortWaitPath() = std::filesystem::absolute(path).string();
}
const std::string& TrendsBinary() { return TrendsPath(); }
void SetTrendsBinary(std::string path) {
  TrendsPath() = std::filesystem::absolute(path).string();
}

// Tests that other accounts may pass through each folder above `path`; `path` itself is not
// tested. For /tmp/a/b it looks at /tmp/a, /tmp and /. A folder that cannot be examined counts as
// closed.
bool EveryoneMayReach(const std::string& path) {
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  for (std::filesystem::path folder = absolute.parent_path();;
       folder = folder.parent_path()) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) {
      return false;
    }
    // The root is its own parent, which ends the walk, and only after the root's own mode has been
    // tested.
    if (folder == folder.parent_path()) return true;
  }
}

// Members are initialized in the order of their declaration, so dir_ has to be declared before
// path_.
ScratchDir::ScratchDir() : path_(dir_.Path().string()) {}

ScratchDir::~ScratchDir() = default;

std::string ScratchDir::PathOf(const std::string& name) const {
  return path_ + "/" + name;
}

// Replaces what the file held. A folder within `name` must exist already, since opening a stream
// makes none.
void ScratchDir::Write(const std::string& name,
                       const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

void ScratchDir::Append(const std::string& name,
                        const std::string& bytes) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::app);
  out << bytes;
}

void ScratchDir::MakeDirectory(const std::string& name) const {
  std::filesystem::create_directories(PathOf(name));
}

// Follows links, so one that leads nowhere counts as absent.
bool ScratchDir::Has(const std::string& name) const {
  return std::filesystem::exists(PathOf(name));
}

// Uses EXPECT because gtest's ASSERT macros work only in functions that return void; a missing
// file fails the test, and the test goes on.
std::string ScratchDir::Read(const std::string& name) const {
  EXPECT_TRUE(Has(name)) << name << " is missing";
  return ScopedTempDir::Read(PathOf(name));
}

// Sorted because the iterator promises no order and tests compare whole lists. Folders are named
// too, but what lies in them is not.
std::vector<std::string> ScratchDir::Names() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> ScratchDir::Contents() const {
  std::map<std::string, std::string> contents;
  for (const std::string& name : Names()) contents[name] = Read(name);
  return contents;
}

// Only the history is altered, so that two boards run at different moments can be compared; the
// other files must match byte for byte.
std::map<std::string, std::string> ScratchDir::ComparableContents() const {
  std::map<std::string, std::string> contents = Contents();
  auto history = contents.find("TALVOR.HST");
  if (history != contents.end())
    history->second = ComparableHistory(history->second);
  return contents;
}

// Gives the exit status, or -1 if a signal ended the program, which is how a death by SIGPIPE
// shows.
int ScratchDir::RunIntoClosedPipe(
    const std::vector<std::string>& arguments) const {
  std::vector<std::string> command = {TalvorBinary()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `command`, which therefore must not change until the
  // child has called exec.
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  int ends[2];
  // The reading end is closed before the fork, so no process holds it and the program's first
  // write already meets a broken pipe.
  EXPECT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  pid_t child = ::fork();
  if (child == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::chdir(path_.c_str()) != 0) ::_exit(126);
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(in, STDIN_FILENO);
    // As a shell would start it: a write to the pipe ends the process
    // unless the program itself says otherwise.
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

// Returns without waiting. The caller must pass the child and the same output path to Finish,
// which reaps the one and removes the other.
pid_t ScratchDir::Start(const std::vector<std::string>& arguments,
                        const std::optional<std::string>& date,
                        const std::string& program,
                        const std::string& outputPath,
                        const RunSettings& settings) const {
  std::vector<std::string> command;
  if (date) {
    // The clock starts at noon: the date 2026-12-22 gives the command faketime "2026-12-22
    // 12:00:00" followed by the program and its arguments. execvp finds faketime through PATH.
    command = {"faketime", *date + " 12:00:00"};
  }
  command.push_back(settings.user ? ProgramForEveryone(program) : program);
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);

  const std::string errorPath = outputPath + ".stderr";
  pid_t child = ::fork();
  if (child == 0) {
    // A group of its own, so that the watchdog kills the program along
    // with the faketime that started it.
    ::setpgid(0, 0);
    // Opened before the account changes, as the other account may not be allowed to make files
    // beside the scratch directory.
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int in = ::open("/dev/null", O_RDONLY);
    // Groups first and the user last: once setuid has given up root, the process may no longer
    // change its groups. Without root the setting changes no account, and the program runs as
    // whoever runs the tests.
    if (settings.user && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(*settings.user) != 0 ||
         ::setuid(*settings.user) != 0)) {
      ::_exit(126);
    }
    // Comes after the change of account, so that account itself must be able to enter the
    // directory.
    if (out < 0 || err < 0 || in < 0 || ::chdir(path_.c_str()) != 0) {
      ::_exit(126);
    }
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::dup2(in, STDIN_FILENO);
    // A signal mask survives exec, so the program starts with SIGALRM already blocked.
    if (settings.alarmBlocked) {
      sigset_t alarm;
      ::sigemptyset(&alarm);
      ::sigaddset(&alarm, SIGALRM);
      ::sigprocmask(SIG_BLOCK, &alarm, nullptr);
    }
    // The clock library is preloaded ahead of the sanitizer runtime.
    ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // Here too, as the child may not have run yet when the watchdog kills its
  // group.
  ::setpgid(child, child);
  return child;
}

// The order matters: wait for the end without reaping, stop the watchdog, clear faketime's
// entries, and only then reap. Until it is reaped the child keeps its id, so neither the kill nor
// the clearing can hit another process.
RunOutcome ScratchDir::Finish(pid_t child, const std::string& outputPath,
                              std::chrono::seconds timeLimit) const {
  // A watchdog kills a run that hangs, so that the test fails instead.
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool killed = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // Gives false only if time ran out with `done` still unset. As the condition is tested before
    // the wait too, a child that ends before this thread gets here is not missed.
    if (!ended.wait_for(lock, timeLimit, [&] { return done; })) {
      killed = true;
      ::kill(-child, SIGKILL);
    }
  });
  siginfo_t end{};
  // WNOWAIT reports the end but leaves the child unreaped, for wait4 below to collect.
  while (::waitid(P_PID, child, &end, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  watchdog.join();
  // A signal, the watchdog's or another, left faketime no time to clean up.
  if (end.si_code != CLD_EXITED) RemoveClockEntries(child);
  int wstatus = 0;
  struct rusage usage {};
  // Reaps the child and fetches its resource use, which takes in the descendants it waited for,
  // such as the program under faketime. Linux gives ru_maxrss in kilobytes.
  while (::wait4(child, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  EXPECT_FALSE(killed) << "the run did not end in " << timeLimit.count()
                       << " s";
  RunOutcome outcome;
  outcome.pid = child;
  outcome.peakKilobytes = usage.ru_maxrss;
  // -1 stands for an end by signal, which no exit status can equal.
  outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  outcome.output = ScopedTempDir::Read(outputPath);
  outcome.errors = ScopedTempDir::Read(outputPath + ".stderr");
  // Removed once read, so that the next run of this directory can use the same names.
  std::filesystem::remove(outputPath);
  std::filesystem::remove(outputPath + ".stderr");
  // Start's child exits with 127 when exec fails.
  EXPECT_NE(outcome.status, 127) << "could not start the program";
  return outcome;
}

RunOutcome ScratchDir::Run(const std::vector<std::string>& arguments,
                           const std::optional<std::string>& date,
                           const std::string& program,
                           const RunSettings& settings) const {
  // The path is the directory's own with a suffix, which places the file beside the directory and
  // keeps it out of Names and Contents.
  const std::string outputPath = path_ + ".stdout";
  return Finish(Start(arguments, date, program, outputPath, settings),
                outputPath, settings.timeLimit);
}

// Each run has output files of its own, .stdout0, .stdout1 and so on, so that they do not
// overwrite one another.
std::vector<RunOutcome> ScratchDir::RunTogether(
    int count, const std::optional<std::string>& date) const {
  std::vector<std::pair<pid_t, std::string>> runs;
  for (int i = 0; i < count; ++i) {
    std::string outputPath = path_ + ".stdout" + std::to_string(i);
    runs.emplace_back(
        Start({}, date, TalvorBinary(), outputPath, RunSettings{}), outputPath);
  }
  std::vector<RunOutcome> outcomes;
  // Finished in the order of starting. The time limit of a later run begins only when its turn
  // comes, and one that has ended meanwhile stays unreaped until then.
  for (const auto& [child, outputPath] : runs) {
    outcomes.push_back(Finish(child, outputPath, RunSettings{}.timeLimit));
  }
  return outcomes;
}

std::string ScratchDir::RunOnTerminal(const std::string& program) const {
  int terminal = -1;
  // The child gets the new terminal as its input, output and error output, so the program behaves
  // as it does for a person at a screen.
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(path_.c_str()) != 0) ::_exit(126);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  EXPECT_GT(child, 0);
  std::string shown;
  bool answered = false;
  char buffer[512];
  // The terminal reads as ended (EIO) once the program has gone.
  for (;;) {
    ssize_t n = ::read(terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    shown.append(buffer, static_cast<std::size_t>(n));
    // Searches everything shown so far, as one read may end in the middle of the prompt. The key
    // is sent once; if the write fails, the next read leads to another try.
    if (!answered && shown.find("Hit any key") != std::string::npos) {
      answered = ::write(terminal, "x", 1) == 1;
    }
  }
  ::close(terminal);
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  return shown;
}

// The lock belongs to this opening of the directory, so a program that opens it anew is kept out.
// O_CLOEXEC closes the copy a forked child inherits once it calls exec; otherwise that copy would
// keep the lock alive after the destructor.
BoardLockHeld::BoardLockHeld(const std::string& directory)
    : fd_(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
}

BoardLockHeld::~BoardLockHeld() { ::close(fd_); }

// Puts a dash in place of each value that differs between equal runs. "time":"10:05:07" becomes
// "time":"-", and "at":1234} becomes "at":-}. The result is meant for comparison only, as a bare
// dash is no JSON number.
std::string ComparableHistory(std::string history) {
  // The clock times and moments, and the dropped-carrier list's place on
  // its disk.
  for (const std::string_view field :
       {"\"time\":\"", "\"file\":\"", "\"at\":"}) {
    // Searching on from at + 1 passes the field just handled, which is still there after its value
    // was replaced.
    for (std::size_t at = history.find(field); at != std::string::npos;
         at = history.find(field, at + 1)) {
      const std::size_t start = at + field.size();
      // A text ends at its quote, a number at what follows it.
      const std::size_t end = field.ends_with('"')
                                  ? history.find('"', start)
                                  : history.find_first_of(",}", start);
      history.replace(start, end - start, "-");
    }
  }
  return history;
}

// The folder is a macro that the build must define as a string. A missing file fails the test by
// its path, not just by a puzzling difference in contents.
std::string Expected(const std::string& name) {
  std::string path = std::string(TALVOR_E2E_EXPECTED_DIR) + "/" + name;
  EXPECT_TRUE(std::filesystem::exists(path)) << path << " is missing";
  return ScopedTempDir::Read(path);
}

}  // namespace talvor::e2e
