// Loading any TALVOR.DAT: with the daily and previous-day reports there or
// not, on the day the file may name and on the day after; on a new day, the
// daily report moved aside and the new day's state loaded back.
//
// Input: the bytes of TALVOR.DAT.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fake_platform.h"
#include "fuzz_checks.h"
#include "stats/log_record.h"
#include "stats/state_file.h"

namespace talvor::fuzz {
namespace {

constexpr std::string_view kDaily = "TODAY.TXT";
constexpr std::string_view kPrevious = "YESTERDAY.TXT";

// Whether two markers stop a walk at the same records: equal, or both
// longer than a record, which matches none.
bool StopAlike(const std::string& a, const std::string& b) {
  return a == b || (a.size() > kRecordSize && b.size() > kRecordSize);
}

void LoadOnce(const std::string& state, bool reportsThere, Date today) {
  FakePlatform platform;
  platform.today = today;
  platform.SetFile(kStateFileName, state);
  if (reportsThere) {
    platform.SetFile(kDaily, "daily report");
    platform.SetFile(kPrevious, "previous report");
  }
  const auto before = FilesOf(platform);

  CounterSet allTime;
  CounterSet today1;
  LoadedState loaded;
  History history(platform, "NONE");
  if (AllowedFailure(
          [&] { loaded = LoadState(platform, allTime, today1, history); },
          {kInputPastEndOfFile, kOverflow})) {
    Require(FilesOf(platform) == before,
            "a load that fails leaves every file as it was");
    return;
  }
  const std::optional<std::string>& marker = loaded.stopMarker;
  Require(marker.has_value() == !state.empty(),
          "only an empty state file is no state");
  if (!marker) {
    Require(!platform.Exists(kStateFileName), "an empty state file is removed");
    return;
  }
  Require(FilesOf(platform) == before, "a load changes no file");
  if (!loaded.newDay) return;
  Require(today1 == CounterSet{} && !loaded.heldDate,
          "a new day starts at zero");
  RotateDailyReport(platform, kDaily, kPrevious);
  Require(!platform.Exists(kDaily) &&
              platform.File(kPrevious) == (reportsThere ? "daily report" : ""),
          "the daily report becomes the previous-day report");

  // Loaded again on the same day, the state of the new day gives back what
  // the first load gave, and begins no new day a second time.
  const std::unique_ptr<Replacement> newDay =
      WriteNewDayState(platform, allTime, *marker).file;
  newDay->Sync();
  newDay->Commit();
  const auto afterChange = FilesOf(platform);
  CounterSet allTime2;
  CounterSet today2 = allTime;
  LoadedState again;
  Require(
      !AllowedFailure(
          [&] { again = LoadState(platform, allTime2, today2, history); }, {}),
      "the state of a new day loads");
  Require(again.stopMarker && StopAlike(*marker, *again.stopMarker),
          "the state of a new day keeps the marker's records");
  Require(allTime2 == allTime,
          "the state of a new day keeps the all-time counters");
  Require(today2 == CounterSet{} && !again.newDay && !again.heldDate,
          "the new day's counters load as zero, on that day");
  Require(FilesOf(platform) == afterChange,
          "a load on the day just saved changes no file");
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  const std::string state(reinterpret_cast<const char*>(data), size);
  for (bool reportsThere : {true, false}) {
    for (Date today : {FakePlatform().today, kNextDay}) {
      LoadOnce(state, reportsThere, today);
    }
  }
  return 0;
}
