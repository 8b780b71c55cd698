// The state file "TALVOR.DAT": all-time counters, the remembered newest
// record, and today's counters with their date.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "stats/counter_set.h"
#include "stats/history.h"

namespace talvor {

inline constexpr std::string_view kStateFileName = "TALVOR.DAT";

// The daily report, and where it goes when the day changes.
struct DailyReportPaths {
  std::string dailyReportPath;
  std::string previousReportPath;
};

// What the load found besides the counters.
struct LoadedState {
  // The remembered record; nothing when there was no state.
  std::optional<std::string> stopMarker;
  // The saved date, when the clock shows an earlier day: the run counts into
  // the saved day and writes that date, so that a clock set back, or a run
  // under another time zone, starts no new day.
  std::optional<Date> heldDate;
  // Where the state was read (InputFile::Where): the new state is put
  // there, whatever has the name since. Empty when there was none.
  std::string readAt;
};

// Fills `allTime` and `today` from the state file and returns the stop
// marker, the remembered record (none when there was no state; an empty
// state file is deleted), with the held day. Once the file is read, the
// history recovers from a run that did not commit (History::Recover). A
// stored date one or two days after today's is held: the run counts into
// it, and the screen says so. A stored date that is neither today's nor
// held rotates the daily report, leaves `today` at zero and saves the state
// at once, with its line in the history, with today's date, the counters
// and the marker as loaded. "Input past end of file" for a file cut short,
// "Overflow" for a counter outside 16 bits; both before the history or any
// report file is touched.
LoadedState LoadState(Platform& platform, const DailyReportPaths& reports,
                      CounterSet& allTime, CounterSet& today, History& history);

// A state file as it stands.
struct StoredState {
  CounterSet allTime;
  // The saved day with its counters; none in a first run's state or one of
  // the first version.
  std::optional<Date> date;
  CounterSet today;
};

// Reads the state file without changing anything: nothing when there is
// none or it is empty. Fails as LoadState does for a file cut short or a
// counter outside 16 bits.
std::optional<StoredState> ReadStoredState(Platform& platform);

// How a state is saved: a run that began without a state saves it in the
// first run's form, which ends with the word NEW and holds no counts for the
// day, so that the next run starts a new day.
enum class SavedForm { kFirstRun, kDated };

// A new state file, written beside the old one.
struct WrittenState {
  std::unique_ptr<Replacement> file;
  // The fingerprint of its bytes.
  std::string fingerprint;
};

// Writes the new state file beside the old one, read at `readAt` (none:
// at TALVOR.DAT), and has the system begin putting it on the disk; the
// dated form carries `heldDate`, or else today. The old file stays in
// place until the result's Sync() and Commit().
WrittenState WriteState(Platform& platform, const CounterSet& allTime,
                        const CounterSet& today, std::string_view newestRecord,
                        SavedForm form, const std::optional<Date>& heldDate,
                        std::string_view readAt = {});

}  // namespace talvor
