// Reading the caller log backwards, newest record first, down to the record
// the previous run remembered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/configuration.h"
#include "platform/platform.h"
#include "scan/record_keywords.h"
#include "stats/counter_set.h"
#include "stats/log_record.h"

namespace talvor {

// The stop marker of a board without a state: a walk goes down to a record
// that begins with it, or to the first.
inline constexpr std::string_view kNoMarker = "NONE";

// The caller log as numbered records of 79 bytes, read in blocks so that a
// backward walk makes few system calls and holds a bounded amount of memory.
class CallerLog {
 public:
  explicit CallerLog(std::unique_ptr<RecordFile> file);

  // RoundHalfEven(size / 79): a trailing part of 40 to 78 bytes is one more
  // record. "Overflow" above 32,767 records.
  std::int16_t RecordCount() const { return recordCount_; }
  // The log's length in bytes when it was opened.
  std::int64_t Size() const { return size_; }

  // Record n (1 or more): its 79 bytes, NUL-filled past the end of the file.
  // "Bad record number" for n below 1. The text stays valid until the next
  // call.
  std::string_view ReadLogRecord(std::int16_t n) {
    if (!InBlock(n)) ReadBlockEndingAt(n);
    return std::string_view(HeldRecords() + IndexInBlock(n) * kRecordSize,
                            kRecordSize);
  }

  // For a walk through the records one block at a time: makes record n one
  // of those held, as ReadLogRecord does, and returns the number of the
  // first record held. Fails as ReadLogRecord.
  std::int16_t Hold(std::int16_t n) {
    if (!InBlock(n)) ReadBlockEndingAt(n);
    return first_;
  }
  // The records held, from the first one on, 79 bytes each; valid until
  // the next record outside them is asked for.
  const char* HeldRecords() const { return block_.data(); }
  // Their keywords, in the same order, found at the first call.
  const RecordKeywords* HeldKeywords() {
    if (!keywordsFound_) FindKeywordsOfBlock();
    return keywords_.data();
  }

 private:
  bool InBlock(std::int16_t n) const {
    return n >= first_ && n < first_ + count_;
  }
  std::size_t IndexInBlock(std::int16_t n) const {
    return static_cast<std::size_t>(n - first_);
  }
  // "Bad record number" for n below 1.
  void ReadBlockEndingAt(std::int16_t n);
  void FindKeywordsOfBlock();

  std::unique_ptr<RecordFile> file_;
  std::int64_t size_;
  std::int16_t recordCount_;
  std::vector<char> block_;
  std::int16_t first_ = 0;         // number of the first record in block_
  std::int16_t count_ = 0;         // records in block_
  std::int16_t blockRecords_ = 0;  // records the next read asks for
  // The keywords of each record of block_, when found.
  std::vector<RecordKeywords> keywords_;
  bool keywordsFound_ = false;
};

// True when the record begins with the marker (all of it, byte for byte).
// An empty marker matches every record; one longer than 79 bytes none.
bool MatchesStopMarker(std::string_view record, std::string_view stopMarker);

// The files of a walk.
struct ScanPaths {
  std::string callerLogPath;
  std::string dropLogPath;  // kNoDropLog: no dropped-carrier list
};

struct ScanResult {
  std::string newestRecord;
  bool noNewRecords = false;
  // Whether the walk met the remembered record, by its place or its text.
  bool foundRemembered = false;
  std::int16_t recordsExamined = 0;
  // The log as this walk found it: its newest record is the one remembered
  // next.
  LogPlace log;
  // What the records examined added, exactly.
  ExactCounts added;
  // The lines the walk found for the dropped-carrier list, each with its
  // line end, in the log's order: that of the oldest record first. None of
  // them is in the list yet: they are appended when the run commits.
  std::string dropLines;
};

// Walks the caller log from its newest record towards the oldest until a
// record matches `stopMarker`, handing each record before it to the call
// time accounting and the classification, and showing the running count on
// row 4. A call still waiting for its log-on there gets its length from the
// first boundary record of its line below, which counts nothing else. When
// `paths.dropLogPath` is not kNoDropLog, the dropped-carrier list is opened
// for appending around the walk, so that it exists and can be written, but
// its lines are only collected. A log of more than 30,000 records is said.
// Given the remembered record's `place`, the walk stops exactly there when
// the log is no shorter than it was and the record there begins with
// `stopMarker`; otherwise at the first record, newest first, that does.
ScanResult ScanCallerLog(Platform& platform, const ScanPaths& paths,
                         std::string_view stopMarker, CounterSet& allTime,
                         CounterSet& today,
                         const std::optional<LogPlace>& place = std::nullopt);

}  // namespace talvor
