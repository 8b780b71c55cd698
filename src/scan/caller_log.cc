#include "scan/caller_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "scan/call_time.h"
#include "scan/classify.h"
#include "textio/calendar.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

constexpr std::string_view kCaption = "Processing record number: ";
constexpr int kProgressRow = 4;
constexpr int kCountColumn = 29;
// Records read with one system call when walking backwards: few at first,
// as a run usually finds only a few new records, then more and more, up to a
// bound, for a walk that goes far back.
constexpr std::int16_t kFirstBlockRecords = 16;
constexpr std::int16_t kMostBlockRecords = 512;
// A log this long is said to be near the most records a run can read.
constexpr std::int16_t kRecordsNearTheLimit = 30000;

// The count of records examined on row 4, kept by the walk in `count`.
// Thousands of records pass in a blink, so the walk calls Update() after
// each block of records, and the count is offered to the screen when it has
// passed another 64 since it was last shown; the last count is shown once
// the walk ends, also when it ends by a failure.
class ProgressCount {
 public:
  ProgressCount(Screen& screen, const std::int16_t& count)
      : screen_(screen), count_(count) {}
  ~ProgressCount() {
    if (count_ != shown_) Show();
    screen_.Settle();
  }
  ProgressCount(const ProgressCount&) = delete;
  ProgressCount& operator=(const ProgressCount&) = delete;

  void Update() {
    if (count_ / kRecordsPerRefresh != shown_ / kRecordsPerRefresh) Show();
  }

 private:
  static constexpr std::int16_t kRecordsPerRefresh = 64;

  void Show() {
    // A count of at most six characters and a blank: no allocation, so
    // this cannot throw from the destructor.
    screen_.Refresh(kProgressRow, kCountColumn, NumberText(count_) + " ");
    shown_ = count_;
  }

  Screen& screen_;
  const std::int16_t& count_;
  std::int16_t shown_ = 0;
};

// The dropped-carrier lines of a walk, which meets them newest first, to be
// given back in the log's order. Each write is one whole line.
class LinesInLogOrder : public OutputFile {
 public:
  void Write(std::string_view line) override { lines_.emplace_back(line); }
  void Close() override {}

  // The lines, that of the oldest record first.
  std::string Text() const {
    std::string text;
    for (auto line = lines_.rbegin(); line != lines_.rend(); ++line) {
      text += *line;
    }
    return text;
  }

 private:
  std::vector<std::string> lines_;
};

std::int16_t CountRecords(std::int64_t size) {
  return RoundHalfEven(static_cast<double>(size) /
                       static_cast<double>(kRecordSize));
}

// The number of the remembered record when `place` still holds it, or 0.
std::int16_t RecordAtPlace(CallerLog& log, std::string_view stopMarker,
                           const std::optional<LogPlace>& place) {
  if (!place || place->bytes > log.Size() || place->records < 1 ||
      place->records > log.RecordCount()) {
    return 0;
  }
  const auto n = static_cast<std::int16_t>(place->records);
  return MatchesStopMarker(log.ReadLogRecord(n), stopMarker) ? n
                                                             : std::int16_t{0};
}

}  // namespace

CallerLog::CallerLog(std::unique_ptr<RecordFile> file)
    : file_(std::move(file)),
      size_(file_->Size()),
      recordCount_(CountRecords(size_)) {
  // Room for the largest block at once, so that the growing blocks of a
  // long walk are not moved from one new allocation to the next. Memory
  // that is only reserved costs little until a block fills it.
  block_.reserve(static_cast<std::size_t>(kMostBlockRecords) * kRecordSize);
  keywords_.reserve(kMostBlockRecords);
}

void CallerLog::ReadBlockEndingAt(std::int16_t n) {
  if (n < 1) throw Failure(kBadRecordNumber);
  // The walk goes backwards, so the block ends with record n.
  blockRecords_ = blockRecords_ == 0
                      ? kFirstBlockRecords
                      : std::min(static_cast<std::int16_t>(2 * blockRecords_),
                                 kMostBlockRecords);
  first_ = static_cast<std::int16_t>(std::max(1, n - blockRecords_ + 1));
  count_ = static_cast<std::int16_t>(n - first_ + 1);
  std::size_t size = static_cast<std::size_t>(count_) * kRecordSize;
  block_.resize(size);
  std::size_t read = file_->ReadAt(static_cast<std::int64_t>(first_ - 1) *
                                       static_cast<std::int64_t>(kRecordSize),
                                   block_.data(), size);
  std::fill(block_.begin() + static_cast<std::ptrdiff_t>(read), block_.end(),
            '\0');
  keywordsFound_ = false;
}

void CallerLog::FindKeywordsOfBlock() {
  keywords_.resize(static_cast<std::size_t>(count_));
  kRecordScanner.FindInRecords(std::string_view(block_.data(), block_.size()),
                               keywords_);
  keywordsFound_ = true;
}

bool MatchesStopMarker(std::string_view record, std::string_view stopMarker) {
  return record.substr(0, stopMarker.size()) == stopMarker;
}

namespace {

// A walk down the records of one caller log, or of a log and the copy that
// logrotate made of it before, with what it has found so far.
class Walk {
 public:
  Walk(Screen& screen, CounterSet& allTime, CounterSet& today,
       OutputFile* dropLines)
      : allTime_(allTime),
        today_(today),
        dropLines_(dropLines),
        progress_(screen, examined_) {}

  // Examines the records of `log` from record n down to the one above
  // record `stopAt`, or, without it (0), to the one above the first that
  // begins with `stopMarker`, or to record 1 (also without a marker).
  // Returns the record it stopped at, or 0 when it examined record 1 too.
  std::int16_t Down(CallerLog& log, std::int16_t n, std::int16_t stopAt,
                    std::optional<std::string_view> stopMarker) {
    // Only a record that begins as the marker does can match it. With the
    // remembered record's place known, the records above it are all new.
    const bool byText = stopAt == 0 && stopMarker;
    const bool anyRecordMatches = byText && stopMarker->empty();
    const char markerStart =
        byText && !anyRecordMatches ? (*stopMarker)[0] : '\0';
    while (n >= 1) {
      if (n == stopAt) return n;
      // Record n and those before it in the block, down to its first (or
      // to the one above the remembered record).
      const std::int16_t first = log.Hold(n);
      const std::int16_t lowest =
          stopAt > 0 ? std::max(first, static_cast<std::int16_t>(stopAt + 1))
                     : first;
      const char* const records = log.HeldRecords();
      const RecordKeywords* keywords = nullptr;
      auto i = static_cast<std::size_t>(n - first) + 1;
      const auto end = static_cast<std::size_t>(lowest - first);
      while (i-- > end) {
        const std::string_view record(records + i * kRecordSize, kRecordSize);
        if (byText && (anyRecordMatches || record[0] == markerStart) &&
            MatchesStopMarker(record, *stopMarker)) {
          progress_.Update();
          return static_cast<std::int16_t>(first + static_cast<int>(i));
        }
        if (keywords == nullptr) keywords = log.HeldKeywords();
        AccountCallTime(record, keywords[i], clock_, allTime_, today_);
        tally_.Add(record, keywords[i], dropLines_);
        ++examined_;
      }
      progress_.Update();
      n = static_cast<std::int16_t>(lowest - 1);
    }
    return 0;
  }

  // The walk found the remembered record at `n` of `log`: a call whose
  // log-off is new while its log-on was read by an earlier run still gets
  // its length, from the records of the remembered one down, read for that
  // alone, to the first boundary record of each line with a call pending,
  // until no call is pending or record 1 is done.
  void CloseCallsFrom(CallerLog& log, std::int16_t n) {
    while (!clock_.pending.empty() && n >= 1) {
      const std::int16_t first = log.Hold(n);
      const char* const records = log.HeldRecords();
      for (; n >= first; --n) {
        const std::string_view record(
            records + static_cast<std::size_t>(n - first) * kRecordSize,
            kRecordSize);
        CloseCall(record, clock_, allTime_, today_);
        if (clock_.pending.empty()) return;
      }
    }
  }

  // Raises the counters that the records' keywords count, once the walk is
  // done, and gives what it found.
  void End(ScanResult& result) {
    tally_.RaiseCounters(allTime_, today_, &clock_.exact);
    result.recordsExamined = examined_;
    result.added = clock_.exact;
  }

 private:
  CounterSet& allTime_;
  CounterSet& today_;
  OutputFile* dropLines_;
  CallClock clock_;
  RecordTally tally_;
  std::int16_t examined_ = 0;
  ProgressCount progress_;
};

// The days before today that a copy of the log may be named for, as
// logrotate names one with dateext: a run at least once a month finds it.
constexpr int kDaysOfCopies = 31;

// The copies of the caller log that logrotate made, uncompressed, when one
// holds the remembered record at its place: "NAME.1", or "NAME-YYYYMMDD" of
// today or a day before. Rotated more than once since the last run, with
// dateext, the log has left newer copies too, every record of which is new.
struct RotatedCopies {
  std::unique_ptr<CallerLog> holding;
  std::vector<std::unique_ptr<CallerLog>> newer;  // newest first
};

RotatedCopies RotatedCopiesOf(Platform& platform, const std::string& logPath,
                              std::string_view stopMarker,
                              const LogPlace& place) {
  RotatedCopies copies;
  const std::string numbered = logPath + ".1";
  if (platform.Exists(numbered)) {
    copies.holding =
        std::make_unique<CallerLog>(platform.OpenRecords(numbered));
    if (RecordAtPlace(*copies.holding, stopMarker, place) > 0) return copies;
    copies.holding.reset();
  }
  const Date today = platform.Today();
  for (int back = 0; back <= kDaysOfCopies; ++back) {
    const Date day = DateDaysBefore(today, back);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%04d%02d%02d", day.year, day.month,
                  day.day);
    const std::string name = logPath + suffix;
    if (!platform.Exists(name)) continue;
    auto copy = std::make_unique<CallerLog>(platform.OpenRecords(name));
    if (RecordAtPlace(*copy, stopMarker, place) > 0) {
      copies.holding = std::move(copy);
      return copies;
    }
    copies.newer.push_back(std::move(copy));
  }
  copies.newer.clear();
  return copies;
}

}  // namespace

ScanResult ScanCallerLog(Platform& platform, const ScanPaths& paths,
                         std::string_view stopMarker, CounterSet& allTime,
                         CounterSet& today,
                         const std::optional<LogPlace>& place) {
  Screen& screen = platform.GetScreen();
  screen.WriteAt(kProgressRow, 1, kCaption);

  FileScope logFile(paths.callerLogPath);
  std::unique_ptr<CallerLog> log;
  {
    StepScope step(Location::kScanCount);
    log =
        std::make_unique<CallerLog>(platform.OpenRecords(paths.callerLogPath));
  }
  ScanResult result;
  const std::int16_t recordCount = log->RecordCount();
  if (recordCount > kRecordsNearTheLimit) {
    screen.WriteNote("Caller log: " + std::to_string(recordCount) +
                     " of the 32767 records a run can read; rotate it "
                     "(man talvor)");
  }
  result.log = {.records = recordCount, .bytes = log->Size()};
  std::int16_t stopAt;
  RotatedCopies copies;
  {
    StepScope step(Location::kScanNewestRecord);
    result.newestRecord = std::string(log->ReadLogRecord(recordCount));
    stopAt = RecordAtPlace(*log, stopMarker, place);
  }
  if (stopAt == 0 && place) {
    // The log may have been rotated since the record was remembered.
    StepScope step(Location::kRotatedLog);
    copies = RotatedCopiesOf(platform, paths.callerLogPath, stopMarker, *place);
  }
  std::unique_ptr<AppendFile> dropLog;
  if (paths.dropLogPath != kNoDropLog) {
    StepScope step(Location::kDropLogOpen);
    FileScope file(paths.dropLogPath);
    dropLog = platform.OpenAppend(paths.dropLogPath);
  }
  {
    StepScope step(Location::kScanWalk);
    // The dropped-carrier lines are held in memory until the run commits.
    LinesInLogOrder collected;
    Walk walk(screen, allTime, today, dropLog ? &collected : nullptr);
    std::int16_t stoppedAt;
    if (copies.holding) {
      // Every record of the new log is new, and of the copies newer than
      // the one that holds the remembered record, and so are those of that
      // copy above the remembered one.
      CallerLog& holding = *copies.holding;
      walk.Down(*log, recordCount, 0, std::nullopt);
      for (const auto& newer : copies.newer) {
        walk.Down(*newer, newer->RecordCount(), 0, std::nullopt);
      }
      stoppedAt = static_cast<std::int16_t>(place->records);
      walk.Down(holding, holding.RecordCount(), stoppedAt, stopMarker);
      walk.CloseCallsFrom(holding, stoppedAt);
    } else {
      stoppedAt = walk.Down(*log, recordCount, stopAt, stopMarker);
      result.noNewRecords = stoppedAt == recordCount;
      if (stoppedAt > 0) walk.CloseCallsFrom(*log, stoppedAt);
    }
    result.foundRemembered = stoppedAt > 0;
    walk.End(result);
    result.dropLines = collected.Text();
  }
  log.reset();
  copies = {};
  if (dropLog) {
    StepScope step(Location::kDropLogClose);
    FileScope file(paths.dropLogPath);
    dropLog->Close();
  }
  return result;
}

}  // namespace talvor
