#include "stats/state_file.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/failure.h"
#include "stats/fingerprint.h"
#include "stats/log_record.h"
#include "textio/calendar.h"
#include "textio/hex_text.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"
#include "textio/text_reader.h"

namespace talvor {
namespace {

constexpr std::string_view kVersionWritten = "2.0";
constexpr double kDatedVersion = 1.0;
constexpr std::string_view kFirstRunDate = "NEW";

// The quoted line carries a record whole unless the record holds a double
// quote (it would end the text), a byte 0x1A (it would end the file), a NUL
// before other bytes (NULs are dropped on reading), begins with a blank (the
// marker is trimmed) or is NULs alone (it would read back empty and match
// every record). Such a record is stored as the hexadecimal digits of its 79
// bytes instead: longer than any record, so it cannot be mistaken for one.
bool NeedsHexForm(std::string_view record) {
  if (record.empty()) return false;
  if (record.front() == ' ' || record.front() == '\0') return true;
  if (record.find_first_of(std::string_view("\"\x1a", 2)) !=
      std::string_view::npos) {
    return true;
  }
  std::size_t nul = record.find('\0');
  return nul != std::string_view::npos &&
         record.find_first_not_of('\0', nul) != std::string_view::npos;
}

std::string HexForm(std::string_view record) {
  return HexText(record, HexCase::kUpper);
}

int HexValue(char c) { return HexDigitValue(c, HexCase::kUpper); }

// The record a marker item stands for: the hexadecimal form decoded, or
// the text without its leading and trailing blanks.
std::string StopMarkerFrom(std::string_view item) {
  bool hex = item.size() > kRecordSize && item.size() <= 2 * kRecordSize &&
             item.size() % 2 == 0;
  for (std::size_t i = 0; hex && i < item.size(); ++i) {
    hex = HexValue(item[i]) >= 0;
  }
  if (hex) {
    std::string record;
    for (std::size_t i = 0; i < item.size(); i += 2) {
      record +=
          static_cast<char>(HexValue(item[i]) * 16 + HexValue(item[i + 1]));
    }
    // As with the quoted line, the NULs that fill a short last record are
    // not part of the marker, so it still begins that record once the rest
    // of it has been written.
    std::size_t end = record.find_last_not_of('\0');
    if (end != std::string::npos) record.erase(end + 1);
    return record;
  }
  std::size_t first = item.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  std::size_t last = item.find_last_not_of(' ');
  return std::string(item.substr(first, last - first + 1));
}

void ReadCounters(TextReader& reader, CounterSet& counters) {
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    counters.At(position) = ReadItem(reader, kIntegerItem);
  }
}

void WriteCounters(OutputFile& file, const CounterSet& counters) {
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    WriteNumberLine(file, counters.At(position));
  }
}

// What WriteQuotedLine of `item` gives back to ReadItem: the text up to a
// double quote or an end mark, without NULs.
std::string QuotedReadBack(std::string_view item) {
  std::string text(
      item.substr(0, item.find_first_of(std::string_view("\"\x1a", 2))));
  std::erase(text, '\0');
  return text;
}

// The marker item that loads back as `stopMarker` itself, so that it stops
// the walk at the same record.
// REQUIRES: `stopMarker` as a load returns it (no trailing NULs unless it
// is NULs alone).
std::string MarkerItem(std::string_view stopMarker) {
  if (StopMarkerFrom(QuotedReadBack(stopMarker)) == stopMarker) {
    return std::string(stopMarker);
  }
  if (stopMarker.size() <= kRecordSize) {
    // The hexadecimal form carries any record. A short marker is filled out
    // with NULs to the shortest hexadecimal form, and they are dropped again
    // when it is read; a marker of NULs alone is long enough already, and
    // keeps its length.
    std::string record(stopMarker);
    record.resize(std::max(record.size(), kRecordSize / 2 + 1), '\0');
    return HexForm(record);
  }
  // A marker longer than a record matches none, and neither does this one,
  // which reads back as text longer than any hexadecimal form.
  return HexForm(stopMarker);
}

// The marker item for the newest record of a run: the record itself, or its
// hexadecimal form when the quoted line cannot carry it.
std::string RecordItem(std::string_view record) {
  return NeedsHexForm(record) ? HexForm(record) : std::string(record);
}

// Writes a whole state file beside the old one and has the system begin
// putting it on the disk; the old one stays in place until the result is
// synced and committed. Without `today`, the file ends with the word NEW.
WrittenState WriteStateFile(Platform& platform, const CounterSet& allTime,
                            std::string_view markerItem,
                            const CounterSet* today,
                            const std::optional<Date>& date,
                            std::string_view readAt) {
  WrittenState written;
  // Beside the file that was read, with no link followed a second time.
  written.file = readAt.empty()
                     ? platform.OpenReplacement(kStateFileName)
                     : platform.OpenReplacement(readAt, Reach::kNoLinks);
  // Collected first, for the fingerprint of exactly these bytes.
  std::string bytes;
  CollectedOutput lines(bytes);
  WriteTextLine(lines, kVersionWritten);
  WriteCounters(lines, allTime);
  WriteQuotedLine(lines, markerItem);
  if (today == nullptr) {
    WriteTextLine(lines, kFirstRunDate);
  } else {
    WriteQuotedLine(lines, DateText(platform, date));
    WriteCounters(lines, *today);
  }
  written.file->Write(bytes);
  written.file->StartSync();
  written.fingerprint = FingerprintOf(bytes);
  return written;
}

// A state file is a few hundred bytes long: one that is read further than
// this is no state file, and its reader keeps no more of it.
constexpr std::size_t kLargestState = std::size_t{64} * 1024;

// A file read no further than `largest` bytes, when that is given.
class BoundedInput : public InputFile {
 public:
  BoundedInput(std::unique_ptr<InputFile> file,
               std::optional<std::size_t> largest)
      : file_(std::move(file)), largest_(largest) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    const std::size_t n = file_->Read(buffer, size);
    read_ += n;
    if (largest_ && read_ > *largest_) {
      throw Failure("it is larger than a state file of talvor can be");
    }
    return n;
  }
  std::string Where() const override { return file_->Where(); }

 private:
  std::unique_ptr<InputFile> file_;
  std::optional<std::size_t> largest_;
  std::size_t read_ = 0;
};

// The note that a run counts into the saved day.
std::string ClockBehindNote(const Date& today, const Date& saved) {
  return "Today's date " + DateText(today) + " is before the saved day " +
         DateText(saved) + ": counting into it";
}

// Whether the clock is behind the saved day by no more than two days, as
// far as two time zones may differ: a saved day further ahead was saved by
// a clock that was set wrong, and a new day puts it right.
bool ClockShortlyBehind(const Date& clock, const Date& saved) {
  const int ahead = DaysBetween(clock, saved);
  return ahead > 0 && ahead <= 2;
}

}  // namespace

void RotateDailyReport(Platform& platform, std::string_view dailyReportPath,
                       std::string_view previousReportPath) {
  StepScope step(Location::kRotateDailyReport);
  bool dailyThere;
  {
    FileScope file(dailyReportPath);
    if (platform.SameFile(dailyReportPath, previousReportPath)) return;
    if (platform.IsDevice(dailyReportPath, Reach::kThroughLinks)) return;
    dailyThere = platform.Exists(dailyReportPath);
  }
  {
    FileScope file(previousReportPath);
    if (platform.IsDevice(previousReportPath, Reach::kNoLinks)) {
      if (dailyThere) {
        platform.WriteErrorLine(
            "talvor: " + std::string(previousReportPath) +
            " is a device, a pipe or a socket, which is never replaced: the "
            "day's report " +
            std::string(dailyReportPath) + " is not kept");
      }
      return;
    }
  }
  if (dailyThere) {
    FileScope file(dailyReportPath);
    platform.RenameOver(dailyReportPath, previousReportPath);
  } else {
    FileScope file(previousReportPath);
    // On the disk before the new day is, as the rename is.
    if (platform.OpenRecords(previousReportPath)->HowFound() ==
        Found::kMadeEmpty) {
      platform.SyncDirectory(previousReportPath);
    }
  }
}

namespace {

// Whether there is a state to load: an empty state file is none, and is
// deleted.
bool StateThere(Platform& platform) {
  StepScope step(Location::kStateTest);
  FileScope file(kStateFileName);
  // Where the test would make the empty file only to delete it, there is
  // nothing to make or delete.
  if (platform.IsFree(kStateFileName)) return false;
  if (platform.OpenRecords(kStateFileName)->Size() == 0) {
    platform.Remove(kStateFileName);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// TALVOR.DAT read item by item, as every reader of it reads it.
struct StateItems {
  CounterSet allTime;
  std::string marker;  // item 30 as read
  // The day's counters, when the reader took them.
  std::optional<CounterSet> today;
  std::string fingerprint;  // of all the file's bytes
  std::string readAt;       // InputFile::Where
};

// What a state file whose text ends before its first item is: one that
// holds only an end-of-file mark, or nothing at all.
enum class NoText { kNoState, kCutShort };

// Reads the state file from its first item; the day's counters only where
// `readDay` says so of the date (otherwise nothing after the date is read),
// and with `largest`, no further than that. Nothing for a file without text
// where `noText` says it is no state. "Input past end of file" for a file
// cut short, "Overflow" for a counter outside 16 bits.
std::optional<StateItems> ReadStateItems(
    Platform& platform, const std::function<bool(std::string_view)>& readDay,
    NoText noText, std::optional<std::size_t> largest = std::nullopt) {
  StepScope step(Location::kStateRead);
  FileScope stateFile(kStateFileName);
  BoundedInput bounded(platform.OpenRead(kStateFileName), largest);
  FingerprintedInput file(std::make_unique<BoundedInput>(std::move(bounded)));
  TextReader reader(file);
  if (reader.Peek() == -1 && noText == NoText::kNoState) return std::nullopt;
  StateItems items;
  items.readAt = file.Where();
  const std::string version = ReadItem(reader, kTextItem);
  ReadCounters(reader, items.allTime);
  items.marker = ReadItem(reader, kTextItem);
  if (LeadingValue(version) > kDatedVersion &&
      readDay(ReadItem(reader, kTextItem))) {
    ReadCounters(reader, items.today.emplace());
  }
  items.fingerprint = file.FingerprintOfAll();
  return items;
}

}  // namespace

LoadedState LoadState(Platform& platform, CounterSet& allTime,
                      CounterSet& today, History& history) {
  if (!StateThere(platform)) {
    history.Recover(Baseline{});
    return {};
  }
  LoadedState loaded;
  const Date clock = platform.Today();
  // The day's counters of today's date, or of a saved day the clock is
  // shortly behind, which the run counts into.
  const auto readDay = [&](std::string_view date) {
    const std::optional<Date> saved = DateOfText(date);
    if (date == DateText(clock)) return true;
    if (saved && ClockShortlyBehind(clock, *saved)) {
      loaded.heldDate = saved;
      return true;
    }
    loaded.newDay = true;
    return false;
  };
  // A run has deleted an empty state file already: one with an end-of-file
  // mark before any item is cut short.
  const StateItems items =
      *ReadStateItems(platform, readDay, NoText::kCutShort);
  loaded.readAt = items.readAt;
  allTime = items.allTime;
  if (items.today) today = *items.today;
  if (loaded.heldDate) {
    platform.GetScreen().WriteNote(ClockBehindNote(clock, *loaded.heldDate));
  }
  history.Recover(Baseline{.from = items.fingerprint,
                           .allTime = ExactOf(allTime),
                           .today = items.today});
  loaded.stopMarker = StopMarkerFrom(items.marker);
  return loaded;
}

std::optional<StoredState> ReadStoredState(Platform& platform) {
  {
    FileScope stateFile(kStateFileName);
    StepScope step(Location::kStateTest);
    if (!platform.Exists(kStateFileName)) return std::nullopt;
  }
  // An empty file is no state, as for a run. The saved day and its counters
  // are kept where the day is a date.
  StoredState state;
  const std::optional<StateItems> items = ReadStateItems(
      platform,
      [&](std::string_view date) {
        state.date = DateOfText(date);
        return state.date.has_value();
      },
      NoText::kNoState, kLargestState);
  if (!items) return std::nullopt;
  state.allTime = items->allTime;
  if (items->today) state.today = *items->today;
  state.fingerprint = items->fingerprint;
  return state;
}

WrittenState WriteState(Platform& platform, const CounterSet& allTime,
                        const CounterSet& today, std::string_view newestRecord,
                        SavedForm form, const std::optional<Date>& heldDate,
                        std::string_view readAt) {
  StepScope step(Location::kStateSave);
  return WriteStateFile(platform, allTime, RecordItem(newestRecord),
                        form == SavedForm::kFirstRun ? nullptr : &today,
                        heldDate, readAt);
}

WrittenState WriteNewDayState(Platform& platform, const CounterSet& allTime,
                              std::string_view stopMarker,
                              std::string_view readAt) {
  StepScope step(Location::kDayChangeSave);
  const CounterSet newDayCounts;
  return WriteStateFile(platform, allTime, MarkerItem(stopMarker),
                        &newDayCounts, std::nullopt, readAt);
}

}  // namespace talvor
