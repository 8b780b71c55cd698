// Whole runs on any caller log and any TALVOR.DAT: run once, run again with
// nothing new, and run with a failure or a kill at any operation and then
// once more, which must end where a single run ends.
//
// Input, read with FuzzedDataProvider: from the end, a byte of choices (bit
// 0: a dropped-carrier list; bit 1: the daily and previous-day reports are
// one file; bit 2: today is the day after 12-22-2026; bit 3: the reports are
// there before the run; bit 4: no TALVOR.DAT; bit 5: the fault is a kill),
// then two bytes that place the fault; from the front, the board's name and
// TALVOR.DAT as random-length strings; the rest is the caller log.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "app/run.h"
#include "fake_platform.h"
#include "fuzz_checks.h"
#include "stats/log_record.h"

namespace talvor::fuzz {
namespace {

using Files = std::map<std::string, std::string>;

constexpr std::string_view kListPath = "DROPPED.TXT";
constexpr std::string_view kOldList = "OLD CALLER \r\n";

struct Board {
  std::string name;
  std::string state;
  std::string log;
  std::uint8_t choices;

  bool Has(int bit) const { return (choices >> bit & 1) != 0; }

  void SetUp(FakePlatform& platform) const {
    const std::string previous = Has(1) ? "TODAY.TXT" : "YESTERDAY.TXT";
    platform.SetFile("TALVOR.CFG",
                     name +
                         "\r\nsysop\r\nCALLER.LOG\r\n"
                         "ALLTIME.TXT\r\nTODAY.TXT\r\n" +
                         previous + "\r\n" +
                         std::string(Has(0) ? kListPath : "NONE") + "\r\n");
    platform.SetFile("CALLER.LOG", log);
    if (!Has(4)) platform.SetFile("TALVOR.DAT", state);
    if (Has(0)) platform.SetFile(kListPath, kOldList);
    if (Has(3)) {
      platform.SetFile("TODAY.TXT", "daily report");
      platform.SetFile(previous, "previous report");
    }
    if (Has(2)) platform.today = kNextDay;
  }
};

// Runs the program and checks how it ended. Returns its status, or -1 when
// the platform killed it.
int Run(FakePlatform& platform) {
  platform.screen.report.clear();
  const int prompts = platform.keyPrompts;
  int status = -1;
  try {
    status = RunTalvor(platform, {});
  } catch (const FakePlatform::Killed&) {
    return -1;
  }
  Require(status == 0 || status == 1, "a run ends with status 0 or 1");
  Require(status == 0 ? platform.screen.report.empty()
                      : IsFailureReport(platform.screen.report),
          "a run that fails reports it once, in the program's words");
  Require(platform.keyPrompts - prompts == status,
          "a run waits for a key after a failure only");
  Require(platform.locksHeld == 0, "a run lets go of the board");
  return status;
}

// The list after a killed run and the run after it: as after one run, or
// with that run's lines appended once more.
bool ListAsAfterOneRun(const Files& once, const Files& after) {
  const auto list = once.find(std::string(kListPath));
  if (list == once.end()) return true;
  const std::string& bytes = list->second;
  const std::string lines = bytes.substr(kOldList.size());
  Files twice = once;
  // Appending writes over an end mark among the last 128 bytes.
  const std::size_t mark =
      bytes.find('\x1a', bytes.size() > 128 ? bytes.size() - 128 : 0);
  std::string& appended = twice[std::string(kListPath)];
  const std::size_t at = mark == std::string::npos ? bytes.size() : mark;
  appended.resize(std::max(appended.size(), at + lines.size()));
  appended.replace(at, lines.size(), lines);
  return after == once || after == twice;
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  FuzzedDataProvider input(data, size);
  Board board;
  board.choices = input.ConsumeIntegral<std::uint8_t>();
  const int faultAt = input.ConsumeIntegralInRange(0, 400);
  board.name = input.ConsumeRandomLengthString(100);
  board.state = input.ConsumeRandomLengthString(4000);
  board.log = input.ConsumeRemainingBytesAsString();
  // The configuration's first line ends at its first carriage return.
  board.name = board.name.substr(0, board.name.find('\r'));

  FakePlatform platform;
  board.SetUp(platform);
  const int status = Run(platform);
  const Files once = FilesOf(platform);
  const std::string report = platform.screen.report;
  const int examined = ExaminedCount(platform.screen);
  Require(examined <= static_cast<int>((board.log.size() + kRecordSize / 2) /
                                       kRecordSize),
          "a run examines at most the log's records");

  // The run after a first run starts a new day even on the same date; from
  // then on, a run with nothing new changes nothing.
  const auto state = once.find("TALVOR.DAT");
  const bool firstRun =
      state != once.end() && state->second.ends_with("\r\nNEW\r\n");
  for (int again = 0; again < (firstRun ? 2 : 1); ++again) {
    const Files before = FilesOf(platform);
    Require(Run(platform) == status && platform.screen.report == report,
            "a second run ends as the first");
    Require(status == 1 || ExaminedCount(platform.screen) <= 0,
            "a second run with nothing new examines nothing");
    Require(FilesOf(platform) == before || (firstRun && again == 0),
            "a run with nothing new changes no file");
  }

  FakePlatform faulty;
  board.SetUp(faulty);
  faulty.faultAt = faultAt;
  const bool kill = board.Has(5);
  if (kill) faulty.fault = FakePlatform::Fault::kKill;
  const int faultedStatus = Run(faulty);
  // A fault placed past the run's last operation never comes.
  const bool faulted = !faulty.faultAt.has_value();
  faulty.faultAt.reset();
  faulty.killed = false;
  Require((faulted ? Run(faulty) : faultedStatus) == status &&
              faulty.screen.report == report,
          "the run after a failed or killed run ends as a single run");
  Require(
      kill ? ListAsAfterOneRun(once, FilesOf(faulty)) : FilesOf(faulty) == once,
      "a failed or killed run and the next leave the files of a single "
      "run");
  return 0;
}
