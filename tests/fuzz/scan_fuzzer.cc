// The walk of any caller log down to any stop marker, with the
// dropped-carrier list on, and a second walk down to the newest record as
// the state file remembers it.
//
// Input, read with FuzzedDataProvider: from the end, a byte whose lowest
// two bits choose the marker (0: "NONE", 1: the front of a record of the
// log, chosen by the next two bytes and cut to the length in the byte
// after them, otherwise: a random-length string from the front) and whose
// next bit puts a list in place before the walk, then two bytes that every
// counter starts from; the rest is the caller log.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fuzz_checks.h"
#include "saved_state.h"
#include "scan/call_time.h"
#include "scan/caller_log.h"
#include "scan/classify.h"
#include "stats/log_record.h"
#include "stats/state_file.h"
#include "string_output.h"

namespace talvor::fuzz {
namespace {

constexpr std::string_view kLogPath = "CALLER.LOG";
constexpr std::string_view kListPath = "DROPPED.TXT";
constexpr std::string_view kOldList = "OLD CALLER \r\n";

// The records as the file holds them: 79 bytes each from the start, a last
// part of 40 bytes or more filled up with NULs, a shorter one left out.
std::vector<std::string> RecordsOf(const std::string& log) {
  std::vector<std::string> records;
  for (std::size_t start = 0; start + kRecordSize / 2 < log.size();
       start += kRecordSize) {
    std::string record = log.substr(start, kRecordSize);
    record.resize(kRecordSize, '\0');
    records.push_back(record);
  }
  return records;
}

// What the walk should do: the counters and list lines of the records above
// the newest one that begins with the marker, and the length of each call
// still waiting there from the first boundary record of its line below.
struct Expected {
  CounterSet allTime;
  CounterSet today;
  std::string dropLines;
  int examined = 0;
};

Expected Walk(const std::vector<std::string>& records,
              const std::string& marker, const CounterSet& start) {
  Expected expected{.allTime = start, .today = start};
  CallClock clock;
  auto record = records.rbegin();
  for (; record != records.rend(); ++record) {
    if (marker.size() <= kRecordSize && record->starts_with(marker)) break;
    const RecordKeywords keywords = kRecordScanner.Find(*record).found;
    AccountCallTime(*record, keywords, clock, expected.allTime, expected.today);
    RecordTally tally;
    StringOutput line;
    tally.Add(*record, keywords, &line);
    tally.RaiseCounters(expected.allTime, expected.today);
    // The list runs in the log's order.
    expected.dropLines.insert(0, line.bytes);
    ++expected.examined;
  }
  for (; record != records.rend() && !clock.pending.empty(); ++record) {
    CloseCall(*record, clock, expected.allTime, expected.today);
  }
  return expected;
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  FuzzedDataProvider input(data, size);
  const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
  const std::uint16_t recordChoice = input.ConsumeIntegral<std::uint16_t>();
  const std::size_t markerLength = input.ConsumeIntegral<std::uint8_t>();
  CounterSet start;
  const auto startValue = input.ConsumeIntegral<std::int16_t>();
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    start.At(position) = startValue;
  }
  std::string marker =
      (choice & 3) < 2 ? "NONE" : input.ConsumeRandomLengthString(100);
  const std::string log = input.ConsumeRemainingBytesAsString();
  const std::vector<std::string> records = RecordsOf(log);
  if ((choice & 3) == 1 && !records.empty()) {
    marker = records[recordChoice % records.size()].substr(0, markerLength);
  }

  FakePlatform platform;
  platform.SetFile(kLogPath, log);
  const bool listThere = (choice & 4) != 0;
  if (listThere) platform.SetFile(kListPath, kOldList);
  const ScanPaths paths{.callerLogPath = std::string(kLogPath),
                        .dropLogPath = std::string(kListPath)};

  CounterSet allTime = start;
  CounterSet today = start;
  ScanResult scan;
  const bool failed =
      AllowedFailure(
          [&] {
            scan = ScanCallerLog(platform, paths, marker, allTime, today);
          },
          {kBadRecordNumber})
          .has_value();
  Require(failed == records.empty(),
          "a walk fails exactly when the log has no record");
  if (failed) return 0;

  const Expected expected = Walk(records, marker, start);
  const int examined = ExaminedCount(platform.screen);
  Require(examined == expected.examined,
          "the walk examines the records above the newest that matches");
  Require(examined <= static_cast<int>(records.size()),
          "the walk examines at most the log's records");
  Require(scan.newestRecord == records.back(),
          "the newest record is the log's last");
  Require(scan.noNewRecords == MatchesStopMarker(records.back(), marker),
          "nothing is new exactly when the newest record matches");
  Require(allTime == expected.allTime && today == expected.today,
          "the walk counts each record it examines once, in order");
  Require(scan.dropLines == expected.dropLines,
          "the walk collects the list lines of the records it examines, "
          "in the log's order");
  Require(platform.File(kListPath) == (listThere ? kOldList : ""),
          "the walk leaves the list as it was, or makes it empty");

  // The next run finds the newest record remembered, and nothing new.
  SaveState(platform, allTime, today, scan.newestRecord, SavedForm::kDated);
  CounterSet loaded;
  CounterSet loadedToday;
  History history(platform, "NONE");
  const std::string remembered =
      LoadState(platform, loaded, loadedToday, history).stopMarker.value();
  platform.screen.Clear();
  const ScanResult again =
      ScanCallerLog(platform, paths, remembered, loaded, loadedToday);
  Require(again.noNewRecords && again.dropLines.empty() &&
              ExaminedCount(platform.screen) == 0 && loaded == allTime &&
              loadedToday == today,
          "a second walk over the same log examines nothing");
  return 0;
}
