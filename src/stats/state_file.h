// The state file "TALVOR.DAT": all-time counters, the remembered newest
// record, and today's counters with their date; and the move of the daily
// report aside when the day it counts changes.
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
  // The saved day is not today's, nor held (a first run's state included):
  // `today` is zero, and the run begins the new day before it reads the
  // log.
  bool newDay = false;
};

// Fills `allTime` and `today` from the state file and returns the stop
// marker, the remembered record (none when there was no state; an empty
// state file is deleted), with the held day and whether a new day begins.
// Once the file is read, the history recovers from a run that did not
// commit (History::Recover). A stored date one or two days after today's is
// held: the run counts into it, and the screen says so. Any other stored
// date that is not today's begins a new day and leaves `today` at zero.
// "Input past end of file" for a file cut short, "Overflow" for a counter
// outside 16 bits; both before the history is touched. Touches no report
// file.
LoadedState LoadState(Platform& platform, CounterSet& allTime,
                      CounterSet& today, History& history);

// Moves the daily report to the previous-day path, over the report there in
// one step. Without a daily report the previous-day report is kept, or
// created empty when missing, so a second change of day in a row does not
// lose the report moved by the first. When both paths name one file,
// nothing is moved. A device, a pipe or a socket is never moved, removed or
// replaced: at the daily report's name it is written again, and at the
// previous-day report's name it leaves the day's report to be replaced,
// which is said on standard error.
void RotateDailyReport(Platform& platform, std::string_view dailyReportPath,
                       std::string_view previousReportPath);

// A state file as it stands.
struct StoredState {
  CounterSet allTime;
  // The saved day with its counters; none in a first run's state or one of
  // the first version.
  std::optional<Date> date;
  CounterSet today;
  // The fingerprint of the file's bytes.
  std::string fingerprint;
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

// The state of a new day, written beside the old one as WriteState does:
// today's date with the day's counters at zero, `allTime`, and the marker
// as the load returned it, so that the next walk stops at the same record.
WrittenState WriteNewDayState(Platform& platform, const CounterSet& allTime,
                              std::string_view stopMarker,
                              std::string_view readAt = {});

}  // namespace talvor
