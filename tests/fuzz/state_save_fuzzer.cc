// Saving any newest record and any counters, and loading them back.
//
// Input: bytes 1 to 79 are the record (NUL bytes fill a shorter input), the
// next 112 bytes the 56 counters, all-time then today's, two bytes each
// (zero when missing); the lowest bit of the byte after them set means a
// first run, which saves the state without a date.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fake_platform.h"
#include "fuzz_checks.h"
#include "saved_state.h"
#include "scan/caller_log.h"
#include "stats/log_record.h"
#include "stats/state_file.h"

namespace talvor::fuzz {
namespace {

// Takes `size` bytes from the input, zero past its end.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  std::string Take(std::size_t size) {
    std::string bytes(size, '\0');
    const std::size_t n = std::min(size, size_ - next_);
    std::memcpy(bytes.data(), data_ + next_, n);
    next_ += n;
    return bytes;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

CounterSet Counters(Bytes& bytes) {
  CounterSet counters;
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    const std::string two = bytes.Take(2);
    counters.At(position) =
        static_cast<std::int16_t>(static_cast<unsigned char>(two[0]) |
                                  static_cast<unsigned char>(two[1]) << 8);
  }
  return counters;
}

LoadedState Load(FakePlatform& platform, CounterSet& allTime,
                 CounterSet& today) {
  LoadedState loaded;
  History history(platform, "NONE");
  Require(
      !AllowedFailure(
          [&] { loaded = LoadState(platform, allTime, today, history); }, {}),
      "a saved state loads");
  Require(loaded.stopMarker.has_value(), "a saved state has a marker");
  return loaded;
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  Bytes input(data, size);
  const std::string record = input.Take(kRecordSize);
  const CounterSet allTime = Counters(input);
  const CounterSet today = Counters(input);
  const bool firstRun = (input.Take(1)[0] & 1) != 0;

  FakePlatform platform;
  SaveState(platform, allTime, today, record,
            firstRun ? SavedForm::kFirstRun : SavedForm::kDated);

  CounterSet allTime1;
  CounterSet today1;
  const LoadedState loaded = Load(platform, allTime1, today1);
  const std::string marker = loaded.stopMarker.value_or("");
  Require(!marker.empty(), "the marker of a record is not empty");
  Require(MatchesStopMarker(record, marker),
          "the saved record matches the marker loaded back");
  Require(allTime1 == allTime, "the all-time counters load back as saved");
  Require(today1 == (firstRun ? CounterSet{} : today),
          "today's counters load back as saved, or start at zero after a "
          "first run");
  Require(loaded.newDay == firstRun,
          "only the run after a first run begins a new day on its date");

  if (firstRun) {
    // The state of that new day, loaded back.
    const std::unique_ptr<Replacement> newDay =
        WriteNewDayState(platform, allTime1, marker).file;
    newDay->Sync();
    newDay->Commit();
    CounterSet allTime2;
    CounterSet today2;
    const LoadedState again = Load(platform, allTime2, today2);
    Require(again.stopMarker == marker,
            "the state saved at a change of day keeps the marker");
    Require(allTime2 == allTime && today2 == CounterSet{} && !again.newDay,
            "the state saved at a change of day keeps the counters");
  }

  // A log that ends with the record has nothing new for that marker.
  platform.SetFile("CALLER.LOG", std::string(kRecordSize, 'x') + record);
  CounterSet scanned;
  CounterSet scannedToday;
  const ScanResult scan = ScanCallerLog(
      platform, {.callerLogPath = "CALLER.LOG", .dropLogPath = "NONE"}, marker,
      scanned, scannedToday);
  Require(scan.noNewRecords && scanned == CounterSet{} &&
              ExaminedCount(platform.screen) == 0,
          "a walk from the saved record examines nothing");
  return 0;
}
