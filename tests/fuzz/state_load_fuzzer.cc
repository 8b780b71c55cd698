// Loading any TALVOR.DAT: with the daily and previous-day reports there or
// not, on the day the file may name and on the day after.
//
// Input: the bytes of TALVOR.DAT.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fake_platform.h"
#include "fuzz_checks.h"
#include "stats/log_record.h"
#include "stats/state_file.h"

namespace talvor::fuzz {
namespace {

constexpr std::string_view kDaily = "TODAY.TXT";
constexpr std::string_view kPrevious = "YESTERDAY.TXT";
const DailyReportPaths kReports{std::string(kDaily), std::string(kPrevious)};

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
  std::optional<std::string> marker;
  History history(platform, "NONE");
  if (AllowedFailure(
          [&] {
            marker = LoadState(platform, kReports, allTime, today1, history)
                         .stopMarker;
          },
          {kInputPastEndOfFile, kOverflow})) {
    Require(FilesOf(platform) == before,
            "a load that fails leaves every file as it was");
    return;
  }
  Require(marker.has_value() == !state.empty(),
          "only an empty state file is no state");
  if (!marker) {
    Require(!platform.Exists(kStateFileName), "an empty state file is removed");
    return;
  }
  const bool saved = platform.File(kStateFileName) != state;
  const bool rotated =
      reportsThere ? !platform.Exists(kDaily) : platform.Exists(kPrevious);
  Require(saved == rotated,
          "the state is saved at once exactly when the day changes");
  if (!rotated) {
    Require(FilesOf(platform) == before,
            "a load on the stored day changes no file");
    return;
  }
  Require(today1 == CounterSet{}, "a new day starts at zero");
  Require(platform.File(kPrevious) == (reportsThere ? "daily report" : ""),
          "the daily report becomes the previous-day report");

  // Loaded again on the same day, the state saved at the change of day
  // gives back what the first load gave, and moves nothing a second time.
  const auto afterChange = FilesOf(platform);
  CounterSet allTime2;
  CounterSet today2 = allTime;
  std::optional<std::string> marker2;
  Require(!AllowedFailure(
              [&] {
                marker2 =
                    LoadState(platform, kReports, allTime2, today2, history)
                        .stopMarker;
              },
              {}),
          "the state saved at a change of day loads");
  Require(marker && marker2 && StopAlike(*marker, *marker2),
          "the state saved at a change of day keeps the marker's records");
  Require(allTime2 == allTime,
          "the state saved at a change of day keeps "
          "the all-time counters");
  Require(today2 == CounterSet{}, "the new day's counters load as zero");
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
