// Whole runs on any caller log and any TALVOR.DAT. A first run sees the log
// up to some record, a second run the whole log; a run after that has
// nothing new. The second run is also tried with a failure or a kill at any
// operation and then once more, and the whole log is also run at once from
// the same state: each must end as the second run did.
//
// Input, read with FuzzedDataProvider: from the end, a byte of choices (bit
// 0: a dropped-carrier list; bit 1: the daily and previous-day reports are
// one file; bit 2: today is the day after 12-22-2026; bit 3: the reports are
// there before the first run; bit 4: no TALVOR.DAT; bit 5: the fault is a
// kill), two bytes that place the fault and two that choose the record the
// first run sees the log up to; from the front, the board's name and
// TALVOR.DAT as random-length strings; the rest is the caller log.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/run.h"
#include "fake_platform.h"
#include "fuzz_checks.h"
#include "scan/caller_log.h"
#include "stats/log_record.h"
#include "stats/state_file.h"

namespace talvor::fuzz {
namespace {

using Files = std::map<std::string, std::string>;

constexpr std::string_view kListPath = "DROPPED.TXT";
constexpr std::string_view kOldList = "OLD CALLER \r\n";

struct Board {
  std::string name;
  std::string state;
  std::uint8_t choices;

  bool Has(int bit) const { return (choices >> bit & 1) != 0; }

  void SetUp(FakePlatform& platform, std::string_view log) const {
    const std::string previous = Has(1) ? "TODAY.TXT" : "YESTERDAY.TXT";
    platform.SetFile("TALVOR.CFG",
                     name +
                         "\r\nsysop\r\nCALLER.LOG\r\n"
                         "ALLTIME.TXT\r\nTODAY.TXT\r\n" +
                         previous + "\r\n" +
                         std::string(Has(0) ? kListPath : "NONE") + "\r\n");
    platform.SetFile("CALLER.LOG", log);
    if (!Has(4)) platform.SetFile(kStateFileName, state);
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

bool NoState(FakePlatform& platform) {
  return !platform.Exists(kStateFileName) ||
         platform.File(kStateFileName).empty();
}

struct Loaded {
  std::string marker;
  CounterSet allTime;
};

// What the next run would load from the board's state, if it loads.
std::optional<Loaded> LoadOf(const FakePlatform& board) {
  FakePlatform platform = board;
  Loaded loaded;
  CounterSet today;
  History history(platform, "NONE");
  if (AllowedFailure(
          [&] {
            loaded.marker = LoadState(platform, loaded.allTime, today, history)
                                .stopMarker.value_or("NONE");
          },
          {kInputPastEndOfFile, kOverflow})) {
    return std::nullopt;
  }
  return loaded;
}

// `bytes` with `lines` appended as the platform appends: over an end mark
// among the last 128 bytes, or at the end.
std::string Appended(std::string bytes, std::string_view lines) {
  const std::size_t mark =
      bytes.find('\x1a', bytes.size() > 128 ? bytes.size() - 128 : 0);
  const std::size_t at = mark == std::string::npos ? bytes.size() : mark;
  bytes.resize(std::max(bytes.size(), at + lines.size()));
  bytes.replace(at, lines.size(), lines);
  return bytes;
}

// The lines that a run on the board would append to its list.
std::string ListLines(const FakePlatform& board) {
  FakePlatform platform = board;
  CounterSet allTime;
  CounterSet today;
  History history(platform, "NONE");
  const std::string marker =
      LoadState(platform, allTime, today, history).stopMarker.value_or("NONE");
  return ScanCallerLog(platform, {"CALLER.LOG", std::string(kListPath)}, marker,
                       allTime, today)
      .dropLines;
}

// The files after a killed run and the run after it: as after one run, or
// with that run's list lines appended once more.
bool AsAfterOneRun(const FakePlatform& board, const Files& once,
                   const Files& after) {
  if (after == once) return true;
  const auto list = once.find(std::string(kListPath));
  if (list == once.end()) return false;
  Files twice = once;
  twice[list->first] = Appended(list->second, ListLines(board));
  return after == twice;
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
  const auto firstPart = input.ConsumeIntegral<std::uint16_t>();
  board.name = input.ConsumeRandomLengthString(100);
  board.state = input.ConsumeRandomLengthString(4000);
  const std::string log = input.ConsumeRemainingBytesAsString();
  // The configuration's first line ends at its first carriage return.
  board.name = board.name.substr(0, board.name.find('\r'));
  const std::size_t records = (log.size() + kRecordSize / 2) / kRecordSize;
  const std::size_t firstRecords = firstPart % (records + 1);

  FakePlatform platform;
  board.SetUp(platform, log.substr(0, firstRecords * kRecordSize));
  const auto start = LoadOf(platform);
  const int firstStatus = Run(platform);
  const auto afterFirst = LoadOf(platform);
  platform.SetFile("CALLER.LOG", log);
  const FakePlatform beforeRun = platform;
  FakePlatform faulty = platform;

  const bool secondWithoutState = NoState(platform);
  const int status = Run(platform);
  const Files once = FilesOf(platform);
  const std::string report = platform.screen.report;
  Require(ExaminedCount(platform.screen) <= static_cast<int>(records),
          "a run examines at most the log's records");

  // The run after one that began without a state starts a new day even on
  // the same date; any other run with nothing new changes nothing.
  Files afterNext = once;
  for (int again = secondWithoutState ? 0 : 1; again < 2; ++again) {
    const Files before = FilesOf(platform);
    Require(Run(platform) == status && platform.screen.report == report,
            "a run with nothing new ends as the run before");
    Require(status == 1 || ExaminedCount(platform.screen) <= 0,
            "a run with nothing new examines nothing");
    Require(again == 0 || FilesOf(platform) == before,
            "a run with nothing new changes no file");
    if (again == 0) afterNext = FilesOf(platform);
  }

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
  // A run killed or failing once its commit took place (in the sync of the
  // directory) is whole, and the run after it is the next run: after a run
  // that began without a state, a new day.
  const Files after = FilesOf(faulty);
  Require(after == afterNext ||
              (kill ? AsAfterOneRun(beforeRun, once, after) : after == once),
          "a failed or killed run and the next leave the files of a single "
          "run");

  // The same records counted in two runs or in one: unless a record that
  // the second run sees matches what the first or the state remembered,
  // which stops a walk early.
  FakePlatform whole;
  board.SetUp(whole, log);
  if (Run(whole) != 0 || firstStatus != 0 || status != 0 || !start ||
      !afterFirst) {
    return 0;
  }
  for (std::size_t n = firstRecords; n < records; ++n) {
    std::string record = log.substr(n * kRecordSize, kRecordSize);
    record.resize(kRecordSize, '\0');
    if (MatchesStopMarker(record, start->marker) ||
        MatchesStopMarker(record, afterFirst->marker)) {
      return 0;
    }
  }
  // Calls whose log-on the first run read get their length all the same.
  Require(LoadOf(platform)->allTime == LoadOf(whole)->allTime,
          "records counted over two runs count as in one");
  return 0;
}
