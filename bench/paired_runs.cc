// talvor_paired_runs: times two commands in turns, A then B then B then A
// and so on, so that both meet the same state of the machine, and prints
// the wall time of each and the ratio A / B over the pairs of runs.
//
//   talvor_paired_runs [--runs N] [--warmup W]
//       --name A [--dir D] [--prepare CMD] [--output pipe|pty] --run CMD
//       --name B [--dir D] [--prepare CMD] [--output pipe|pty] --run CMD
//
// The run command is split at blanks and started directly, without a shell;
// its standard input is /dev/null, and its standard output and error go to
// a pipe (or to a pseudo-terminal with --output pty) that is read to the end
// and thrown away. The prepare command, run by /bin/sh -c before every run
// of its command and not timed, resets the files of a case. Both run in the
// case's directory (default: the current one). A run's time goes from the
// start of the process to its end, its output read.
//
// Prints, in milliseconds, one line per command and one for the ratio:
//   NAME,MIN,MEDIAN,MAX
//   ratio,MIN,MEDIAN,MAX
// and the same for the processor time of the runs (user and system):
//   cpu:NAME,MIN,MEDIAN,MAX
//   cpu:ratio,MIN,MEDIAN,MAX
// Exits 1 when a run fails to start or exits with a status other than 0.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class Output { kPipe, kPty };

struct Case {
  std::string name;
  std::string dir = ".";
  std::string prepare;
  Output output = Output::kPipe;
  std::vector<std::string> argv;
  std::vector<double> millis;
  std::vector<double> cpuMillis;
};

struct Times {
  double wall;
  double cpu;
};

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    if (end > start) words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

[[noreturn]] void Die(const std::string& message) {
  std::fprintf(stderr, "talvor_paired_runs: %s\n", message.c_str());
  std::exit(1);
}

void Prepare(const Case& c) {
  if (c.prepare.empty()) return;
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    if (chdir(c.dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", c.prepare.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    Die("prepare command of " + c.name + " failed: " + c.prepare);
  }
}

// Opens the two ends of the child's output: {read end, write end}.
void OpenOutput(Output output, int ends[2]) {
  if (output == Output::kPipe) {
    if (pipe2(ends, O_CLOEXEC) != 0) Die("pipe failed");
    return;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    Die("no pseudo-terminal");
  }
  const char* name = ptsname(master);
  const int slave =
      name == nullptr ? -1 : open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) Die("no pseudo-terminal");
  ends[0] = master;
  ends[1] = slave;
}

Times TimeOneRun(const Case& c) {
  Prepare(c);
  std::vector<char*> argv;
  for (const std::string& word : c.argv) {
    argv.push_back(const_cast<char*>(word.c_str()));
  }
  argv.push_back(nullptr);
  int ends[2];
  OpenOutput(c.output, ends);

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) Die("fork failed");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    if (in < 0 || dup2(in, 0) < 0 || dup2(ends[1], 1) < 0 ||
        dup2(ends[1], 2) < 0 || chdir(c.dir.c_str()) != 0) {
      _exit(127);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(ends[1]);
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    // End of the pipe, or EIO once the terminal's last user has gone.
    break;
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Die("waitpid failed");
  }
  const auto end = std::chrono::steady_clock::now();
  close(ends[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Die(c.name + " did not exit with 0 (" + c.argv[0] + ")");
  }
  const auto millis = [](const timeval& t) {
    return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
  };
  return {std::chrono::duration<double, std::milli>(end - start).count(),
          millis(usage.ru_utime) + millis(usage.ru_stime)};
}

struct Summary {
  double min, median, max;
};

Summary Summarize(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median =
      n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

void PrintLine(const std::string& name, const Summary& s, int decimals) {
  std::printf("%s,%.*f,%.*f,%.*f\n", name.c_str(), decimals, s.min, decimals,
              s.median, decimals, s.max);
}

void Usage() {
  std::fprintf(stderr,
               "usage: talvor_paired_runs [--runs N] [--warmup W]\n"
               "  --name A [--dir D] [--prepare CMD] [--output pipe|pty] "
               "--run CMD\n"
               "  --name B [--dir D] [--prepare CMD] [--output pipe|pty] "
               "--run CMD\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  int warmup = 2;
  std::vector<Case> cases;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) Usage();
    const char* value = argv[++i];
    if (option == "--runs") {
      runs = std::atoi(value);
    } else if (option == "--warmup") {
      warmup = std::atoi(value);
    } else if (option == "--name") {
      cases.emplace_back();
      cases.back().name = value;
    } else if (cases.empty()) {
      Usage();
    } else if (option == "--dir") {
      cases.back().dir = value;
    } else if (option == "--prepare") {
      cases.back().prepare = value;
    } else if (option == "--output") {
      const std::string_view kind = value;
      if (kind != "pipe" && kind != "pty") Usage();
      cases.back().output = kind == "pty" ? Output::kPty : Output::kPipe;
    } else if (option == "--run") {
      cases.back().argv = SplitAtBlanks(value);
    } else {
      Usage();
    }
  }
  if (cases.size() != 2 || runs < 1 || warmup < 0) Usage();
  for (const Case& c : cases) {
    if (c.argv.empty()) Usage();
  }

  for (int i = 0; i < warmup; ++i) {
    for (const Case& c : cases) TimeOneRun(c);
  }
  std::vector<double> ratios;
  std::vector<double> cpuRatios;
  for (int i = 0; i < runs; ++i) {
    // A B, then B A: a drift of the machine's speed weighs on both alike.
    const bool aFirst = i % 2 == 0;
    Times times[2];
    for (int k = 0; k < 2; ++k) {
      const int which = aFirst ? k : 1 - k;
      times[which] = TimeOneRun(cases[which]);
      cases[which].millis.push_back(times[which].wall);
      cases[which].cpuMillis.push_back(times[which].cpu);
    }
    ratios.push_back(times[0].wall / times[1].wall);
    if (times[1].cpu > 0) cpuRatios.push_back(times[0].cpu / times[1].cpu);
  }
  for (const Case& c : cases) PrintLine(c.name, Summarize(c.millis), 3);
  PrintLine("ratio", Summarize(ratios), 2);
  for (const Case& c : cases) {
    PrintLine("cpu:" + c.name, Summarize(c.cpuMillis), 3);
  }
  if (!cpuRatios.empty()) PrintLine("cpu:ratio", Summarize(cpuRatios), 2);
  return 0;
}
