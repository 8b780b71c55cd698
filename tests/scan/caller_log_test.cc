// The backward walk of the caller log: how records are counted, where the
// walk stops, and what it shows and opens.
#include "scan/caller_log.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"
#include "records.h"
#include "scan/call_time.h"
#include "scan/classify.h"
#include "string_output.h"

namespace talvor {
namespace {

// Row 4 shows these words alone until a record has been examined. The tests compare the row whole,
// so a change to the text or to the gap after it fails them.
constexpr std::string_view kCaption = "Processing record number:";

// Row 4 after a walk that examined `examined` records.
std::string Progress(int examined) {
  std::string row(kCaption);
  // A walk that examined nothing leaves no number behind the caption. Otherwise four spaces come
  // first, so 15 records give "Processing record number:    15".
  if (examined > 0) row += "    " + std::to_string(examined);
  return row;
}

// Record n of a test log: a 2400 baud log-on text naming n, CR LF at the end.
std::string NumberedRecord(int n) {
  std::string text = "CALLER " + std::to_string(n) + " (2400)";
  std::string record = RecordWith({{16, text}});
  // The line end takes offsets 77 and 78, the last two of the record's 79 bytes. The record keeps
  // its length, so the next one in a log still starts at a multiple of 79.
  record.replace(77, 2, "\r\n");
  return record;
}

// Numbers start at 1, as the reader's record numbers do, so record n of the log equals
// NumberedRecord(n). The tests use this to name the record at which a walk should stop.
std::string NumberedLog(int records) {
  std::string log;
  for (int n = 1; n <= records; ++n) log += NumberedRecord(n);
  return log;
}

// A log of `records` records of times, boundary fields and keywords, and
// of texts near to keywords, at random places: some run on from one record
// into the next, and some land on the number fields.
std::string VariedLog(int records, unsigned seed) {
  static const std::string_view kTexts[] = {
      "(2400)",
      "(GR)",
      "(NG)",
      "(New)",
      "Non",
      "(7E1)",
      "Download:",
      "Aborted",
      "Upload:",
      "Errors",
      "Dropped Carrier",
      "Dropped Carr",
      "Logged Off",
      "Logged",
      "Idle Time Up",
      "Idle",
      "Forced",
      "Event Time",
      "Event #1",
      "Time Expired",
      "Message Left",
      "User List",
      "Packet Success",
  };
  // A fixed seed gives the same sequence of numbers on every run, so a failure comes back when the
  // test is run again.
  std::mt19937 random(seed);
  std::string log;
  for (int n = 0; n < records; ++n) {
    // Hours run from 10 to 23 and minutes from 10 to 59, so both have two digits and the time
    // fills five places. About one record in three also gets a number from 1 to 4 in the field at
    // 7; the others leave it blank.
    std::string record = RecordWith(
        {{1, std::to_string(10 + random() % 14) + ":" +
                 std::to_string(10 + random() % 50)},
         {7, random() % 3 == 0 ? " " + std::to_string(1 + random() % 4) : ""},
         {16, "CALLER " + std::to_string(n)}});
    // The line end goes in before the texts are scattered, so a text placed later may overwrite
    // it.
    record.replace(77, 2, "\r\n");
    log += record;
  }
  // Three texts fall on each record on average, and a later one may cover part of an earlier one.
  for (int i = 0; i < 3 * records; ++i) {
    const std::string_view text = kTexts[random() % std::size(kTexts)];
    // The remainder keeps the text's end inside the log, so the replacement below never makes the
    // log longer and records stay at multiples of 79. The log must be longer than the text, which
    // a single record of 79 bytes already is.
    const std::size_t at = random() % (log.size() - text.size());
    log.replace(at, text.size(), text);
  }
  return log;
}

// Holds what a scan reads and what it adds to. Each test gets a new object, but scans within one
// test share the counters, the files and the screen, so a test that loops must reset what it
// compares.
class ScanTest : public ::testing::Test {
 protected:
  ScanTest() {
    config_.callerLogPath = "CALLER.LOG";
    // With this path a scan makes no list. Tests that look at the drop lines set another path
    // first.
    config_.dropLogPath = "NONE";
  }

  // Passes no remembered place, only the marker. The counts go into allTime_ and today_ on top of
  // what they already hold.
  ScanResult Scan(std::string_view marker) {
    return ScanCallerLog(platform_, config_, marker, allTime_, today_);
  }

  // Gives the message of the failure that ended the scan, or "no failure" when it ran through,
  // which the tests also use as the sign of success.
  std::string ScanFailure(std::string_view marker) {
    return FailureMessageOf([&] { Scan(marker); });
  }

  FakePlatform platform_;
  ScanPaths config_;
  CounterSet allTime_;
  CounterSet today_;
};

TEST_F(ScanTest, CountsRecordsByNearestWholeNumber) {
  struct Case {
    std::size_t extra;  // bytes after 3 whole records
    int records;
  } cases[] = {{0, 3}, {39, 3}, {40, 4}, {78, 4}};
  for (const Case& c : cases) {
    std::string log = NumberedLog(3) + std::string(c.extra, 'x');
    platform_.SetFile("CALLER.LOG", log);
    allTime_.Reset();
    ScanResult result = Scan("NONE");
    // A part that rounds up is the newest record, filled with zero bytes to 79. A part that rounds
    // down is left out, and record 3 is the newest.
    std::string newest = c.records == 3 ? NumberedRecord(3)
                                        : std::string(c.extra, 'x') +
                                              std::string(79 - c.extra, '\0');
    EXPECT_EQ(result.newestRecord, newest) << c.extra;
    // The filler holds no "(2400)", so this stays at 3 even where the walk examines a fourth
    // record.
    EXPECT_EQ(allTime_.baud2400, 3) << c.extra;
    EXPECT_EQ(platform_.screen.Row(4), Progress(c.records)) << c.extra;
  }
}

// The reader finds keywords for a block of records at once. This checks that the result equals a
// search of each record's own 79 bytes, also where a text runs over the border between two
// records. The last part is 43 bytes long, enough to be rounded up to record 1201.
TEST_F(ScanTest, KeywordsOfEachRecordAreThoseOfTheRecordAlone) {
  // Blocks of every size the walk reads, and a partial last record.
  platform_.SetFile(
      "CALLER.LOG",
      VariedLog(1200, 3) + "Logged Off (2400) Idle Time Up Time Expired");
  CallerLog log(platform_.OpenRecords("CALLER.LOG"));
  ASSERT_EQ(log.RecordCount(), 1201);
  // Hold gives the number of the oldest record in the block that contains n. The inner loop goes
  // down to that record and leaves n one below it, which is the newest record of the next block,
  // until n reaches 0.
  for (std::int16_t n = log.RecordCount(); n >= 1;) {
    const std::int16_t first = log.Hold(n);
    const RecordKeywords* keywords = log.HeldKeywords();
    for (; n >= first; --n) {
      const std::string record(
          log.HeldRecords() + static_cast<std::size_t>(n - first) * kRecordSize,
          kRecordSize);
      // Both the bytes and the keywords of a held block are indexed from its oldest record, hence
      // n - first.
      ASSERT_EQ(keywords[n - first], kRecordScanner.Find(record).found)
          << "record " << n << ": \"" << record << "\"";
    }
  }
  // Asked first, and out of the walk's order, a record is read for it.
  for (std::int16_t n : {5, 1201, 1}) {
    // A new reader for each number holds nothing yet, so Hold must read the block itself instead
    // of relying on one left from the walk.
    CallerLog fresh(platform_.OpenRecords("CALLER.LOG"));
    const std::int16_t first = fresh.Hold(n);
    EXPECT_EQ(fresh.HeldKeywords()[n - first],
              kRecordScanner.Find(log.ReadLogRecord(n)).found)
        << n;
  }
  // Records are numbered from 1, so 0 is refused and not taken as an empty block.
  EXPECT_EQ(FailureMessageOf([&] { log.Hold(0); }), "Bad record number");
}

// Compares the scan with a plain loop that handles one record at a time, newest first. The log is
// made of whole records, so the division below gives exactly 1500.
TEST_F(ScanTest, WalkCountsAsRecordByRecordClassification) {
  const std::string text = VariedLog(1500, 5);
  platform_.SetFile("CALLER.LOG", text);
  config_.dropLogPath = "DROPS.TXT";
  const ScanResult scan = Scan("NONE");

  std::string lines;
  CounterSet allTime;
  CounterSet today;
  // One clock serves the whole loop, because a backward walk meets a call's end before its start
  // and must carry the pending call to older records.
  CallClock clock;
  for (std::size_t n = text.size() / kRecordSize; n >= 1; --n) {
    const std::string record = text.substr((n - 1) * kRecordSize, kRecordSize);
    const RecordKeywords keywords = kRecordScanner.Find(record).found;
    AccountCallTime(record, keywords, clock, allTime, today);
    // Each record by a tally of its own; its line goes before those of the
    // newer records.
    RecordTally tally;
    StringOutput line;
    tally.Add(record, keywords, &line);
    tally.RaiseCounters(allTime, today);
    // Inserting at the front turns the newest-first order of the loop into the oldest-first order
    // of the scan's drop lines.
    lines.insert(0, line.bytes);
  }
  EXPECT_EQ(allTime_, allTime);
  EXPECT_EQ(today_, today);
  EXPECT_EQ(scan.dropLines, lines);
  // Guards the comparisons above: if the random log held hardly any calls or drops, equal counters
  // would prove little.
  EXPECT_GT(allTime.calls, 100);
  EXPECT_GT(allTime.droppedCarriers, 10);
}

// Twenty bytes are about a quarter of a record and round to 0 records, so there is no newest
// record to read. The caption is already on the screen when this fails.
TEST_F(ScanTest, TinyLogIsBadRecordNumberAfterTheCaption) {
  platform_.SetFile("CALLER.LOG", std::string(20, 'x'));
  EXPECT_EQ(ScanFailure("NONE"), "Bad record number");
  EXPECT_EQ(platform_.screen.Row(4), kCaption);
}

// Record numbers are 16-bit, so 32767 is the last one. With 39 bytes more the size still rounds
// down to it; with 40 it rounds up to 32768 and fails. The log is all spaces, so the marker "x"
// matches nothing and the first scan walks through every record.
TEST_F(ScanTest, MoreThan32767RecordsIsOverflow) {
  platform_.SetFile("CALLER.LOG", std::string(32767 * 79 + 39, ' '));
  EXPECT_EQ(ScanFailure("x"), "no failure");
  platform_.SetFile("CALLER.LOG", std::string(32767 * 79 + 40, ' '));
  EXPECT_EQ(ScanFailure("x"), "Overflow");
}

// The note starts at 30001 records and depends on the size of the log, not on how much of it is
// new.
TEST_F(ScanTest, LogNearTheLimitIsToldOf) {
  for (int records : {30000, 30001, 32767}) {
    platform_.SetFile("CALLER.LOG", NumberedLog(records));
    platform_.screen.notes.clear();
    // The newest record serves as marker, so the walk ends at once and these large logs cost
    // little time.
    Scan(NumberedRecord(records));
    EXPECT_EQ(platform_.screen.notes,
              records == 30000
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{"Caller log: " +
                                             std::to_string(records) +
                                             " of the 32767 records a run can "
                                             "read; rotate it "
                                             "(man talvor)"})
        << records;
  }
}

// The number examined is the newest record number less that of the remembered one: a marker of
// record 1185 in a log of 1200 gives 15. The remembered record itself is not counted. An empty
// marker agrees with the first record compared, and one longer than 79 bytes agrees with none.
TEST_F(ScanTest, StopsAtTheRememberedRecord) {
  platform_.SetFile("CALLER.LOG", NumberedLog(1200));
  struct Case {
    std::string marker;
    int examined;
    bool noNewRecords;
  } cases[] = {
      {NumberedRecord(1200), 0, true},
      {NumberedRecord(1199), 1, false},
      // The edges of the reader's first block, records 1185 to 1200.
      {NumberedRecord(1185), 15, false},
      {NumberedRecord(1184), 16, false},
      // Far enough back to cross several blocks of the reader.
      {NumberedRecord(3), 1197, false},
      {"NO SUCH RECORD", 1200, false},
      // Only the marker's length is compared: a marker cut short on saving
      // still finds its record.
      {NumberedRecord(700).substr(0, 30), 500, false},
      {"", 0, true},
      {NumberedRecord(5) + "longer than a record", 1200, false},
  };
  for (const Case& c : cases) {
    allTime_.Reset();
    today_.Reset();
    platform_.screen.Clear();
    ScanResult result = Scan(c.marker);
    EXPECT_EQ(result.noNewRecords, c.noNewRecords) << c.marker;
    // The newest record is reported even when it is the remembered one and nothing was examined.
    EXPECT_EQ(result.newestRecord, NumberedRecord(1200));
    // Every record of this log carries one "(2400)", so the baud counter doubles as a count of the
    // records examined.
    EXPECT_EQ(allTime_.baud2400, c.examined) << c.marker;
    EXPECT_EQ(today_.baud2400, c.examined) << c.marker;
    EXPECT_EQ(platform_.screen.Row(4), Progress(c.examined)) << c.marker;
  }
}

// The remembered text stands at records 1 and 3. The walk from record 4 stops at 3 after one
// record; going on to record 1 would have counted three.
TEST_F(ScanTest, EqualRecordsStopAtTheNewerOne) {
  std::string same = NumberedRecord(7);
  platform_.SetFile("CALLER.LOG",
                    same + NumberedRecord(1) + same + NumberedRecord(2));
  ScanResult result = Scan(same);
  EXPECT_FALSE(result.noNewRecords);
  EXPECT_EQ(allTime_.baud2400, 1);
}

// A log-off newer than the remembered record may belong to a call that began before it. The walk
// then reads on below that record, only to find where the call began. The call counts even if
// nothing is found, with a length of 0.
TEST_F(ScanTest, CallsPendingAtTheRememberedRecordGetTheirLengthFromBelow) {
  const std::string logon = RecordWith({{1, "10:00 01"}, {16, "ANN (2400)"}});
  const std::string filler = RecordWith({{1, "10:05"}, {16, "Message Left"}});
  const std::string droppedBefore =
      RecordWith({{1, "09:40 01"}, {16, "BO Dropped Carrier (GR)"}});
  const std::string otherLine =
      RecordWith({{1, "09:50 02"}, {16, "CY Dropped Carrier (GR)"}});
  const std::string logoff =
      RecordWith({{1, "10:30 01"}, {16, "ANN Logged Off"}});
  const std::string logonOfLine2 =
      RecordWith({{1, "09:45 02"}, {16, "DI (9600)"}});
  const std::string logoffOfLine2 =
      RecordWith({{1, "10:20 02"}, {16, "DI Logged Off"}});
  // The log-on is the oldest of 41 records and the remembered one is the last, 40 records above
  // it, so the search must reach well past the records next to the marker.
  std::vector<std::string> farBelow(41, filler);
  farBelow.front() = logon;
  struct Case {
    std::string_view label;
    std::vector<std::string> older;     // oldest first; the last is remembered
    std::vector<std::string> newer;     // the records of the walk, oldest first
    // With two lines, 09:45 to 10:20 gives 35 minutes and 10:00 to 10:30 gives 30, hence {2, 65,
    // 35}. In the case with the dropped carrier at 09:40, the length runs from there to 10:30,
    // which is 50.
    std::array<std::int16_t, 3> calls;  // calls, minutes, longest call
  } cases[] = {
      {"log-on below", {logon, filler}, {logoff}, {1, 30, 30}},
      {"the remembered record is the log-on", {logon}, {logoff}, {1, 30, 30}},
      {"blocks below", farBelow, {logoff}, {1, 30, 30}},
      {"an older log-off of the line closes it",
       {droppedBefore, filler},
       {logoff},
       {1, 50, 50}},
      {"another line's records below do not close it",
       {logon, otherLine, filler},
       {logoff},
       {1, 30, 30}},
      {"the walk below goes on until each line's call is closed",
       {logonOfLine2, logon, filler},
       {logoffOfLine2, logoff},
       {2, 65, 35}},
      {"no boundary record below", {filler, filler}, {logoff}, {1, 0, 0}},
      {"no record of its line below", {filler, otherLine}, {logoff}, {1, 0, 0}},
  };
  for (Case& c : cases) {
    std::string log;
    for (const std::string& record : c.older) log += record;
    for (const std::string& record : c.newer) log += record;
    platform_.SetFile("CALLER.LOG", log);
    config_.dropLogPath = "DROPS.TXT";
    allTime_.Reset();
    today_.Reset();
    // The marker is the first 60 bytes of the remembered record, shorter than a record, and only
    // that length is compared.
    const ScanResult scan = Scan(c.older.back().substr(0, 60));
    // All other counters stay 0 here, so the comparison fails if a "(2400)", a "Message Left" or a
    // dropped carrier below the marker is counted.
    CounterSet expected;
    expected.calls = c.calls[0];
    expected.normalLogoffs = c.calls[0];
    expected.minutesOnline = c.calls[1];
    expected.longestCall = c.calls[2];
    // The records below count nothing else, and list nothing.
    EXPECT_EQ(allTime_, expected) << c.label;
    EXPECT_EQ(today_, expected) << c.label;
    EXPECT_EQ(scan.dropLines, "") << c.label;
    EXPECT_EQ(platform_.screen.Row(4),
              Progress(static_cast<int>(c.newer.size())))
        << c.label;
  }
}

// The current log has one record where the remembered place speaks of four, so the rest is looked
// for in a rotated copy. From the copy come the message and the log-on, which makes three records
// examined and a call of 30 minutes. If no copy holds the remembered record, only the current log
// counts and the length stays 0.
TEST_F(ScanTest, RotatedLogIsReadToItsEndWithACallPendingAcrossIt) {
  const std::string remembered =
      RecordWith({{1, "09:00 02"}, {16, "BO Logged Off"}});
  const std::string logon = RecordWith({{1, "10:00 01"}, {16, "ANN (2400)"}});
  const std::string message =
      RecordWith({{1, "10:05"}, {16, "ANN Message Left"}});
  const std::string logoff =
      RecordWith({{1, "10:30 01"}, {16, "ANN Dropped Carrier"}});
  const std::string copy = NumberedLog(3) + remembered + logon + message;
  const LogPlace place{.records = 4, .bytes = 4 * 79};
  struct {
    const char* copyName;  // none: no copy holds the record
    std::int16_t examined;
    std::int16_t minutes;
  } const cases[] = {
      {"CALLER.LOG.1", 3, 30},
      {"CALLER.LOG-20261220", 3, 30},
      {nullptr, 1, 0},
  };
  for (const auto& c : cases) {
    // A new platform drops the copy that the case before put there; otherwise the last case would
    // still find it.
    platform_ = FakePlatform();
    platform_.SetFile("CALLER.LOG", logoff);
    if (c.copyName != nullptr) platform_.SetFile(c.copyName, copy);
    // An older copy, which does not hold the record.
    platform_.SetFile("CALLER.LOG-20261219", NumberedLog(9));
    config_.dropLogPath = "DROPS.TXT";
    allTime_.Reset();
    const ScanResult scan = ScanCallerLog(
        platform_, config_, remembered.substr(0, 60), allTime_, today_, place);
    EXPECT_EQ(scan.foundRemembered, c.copyName != nullptr) << c.copyName;
    EXPECT_EQ(scan.recordsExamined, c.examined) << c.copyName;
    EXPECT_EQ(allTime_.minutesOnline, c.minutes) << c.copyName;
    EXPECT_EQ(allTime_.calls, 1) << c.copyName;
    // The place reported is that of the current log alone, without the records read from the copy.
    EXPECT_EQ(scan.log, (LogPlace{.records = 1, .bytes = 79}));
    EXPECT_EQ(scan.newestRecord, logoff);
    EXPECT_EQ(scan.dropLines, "ANN \r\n");
  }
}

// The remembered record lies two logs back. The walk takes the current log, the whole newer copy,
// and the older copy down to the marker: two records from each, with calls of 30, 20 and 10
// minutes. The three numbered records below the marker are not counted.
TEST_F(ScanTest, LogRotatedTwiceByDateIsReadThroughTheNewerCopy) {
  const std::string remembered =
      RecordWith({{1, "09:00 02"}, {16, "BO Logged Off"}});
  const auto call = [](const char* logon, const char* logoff) {
    return RecordWith({{1, logon}, {16, "ANN (2400)"}}) +
           RecordWith({{1, logoff}, {16, "ANN Logged Off"}});
  };
  platform_.SetFile("CALLER.LOG-20261220",
                    NumberedLog(3) + remembered + call("10:00 01", "10:10 01"));
  platform_.SetFile("CALLER.LOG-20261221", call("11:00 01", "11:20 01"));
  platform_.SetFile("CALLER.LOG", call("12:00 01", "12:30 01"));
  const ScanResult scan =
      ScanCallerLog(platform_, config_, remembered.substr(0, 60), allTime_,
                    today_, LogPlace{.records = 4, .bytes = 4 * 79});
  EXPECT_TRUE(scan.foundRemembered);
  EXPECT_EQ(scan.recordsExamined, 6);
  EXPECT_EQ(allTime_.calls, 3);
  EXPECT_EQ(allTime_.minutesOnline, 10 + 20 + 30);
}

TEST_F(ScanTest, NothingNewShowsOnlyTheCaption) {
  platform_.SetFile("CALLER.LOG", NumberedLog(4));
  ScanResult result = Scan(NumberedRecord(4));
  EXPECT_TRUE(result.noNewRecords);
  // The screen is refreshed not even once when no record is examined.
  EXPECT_EQ(platform_.screen.refreshCount, 0);
  EXPECT_EQ(platform_.screen.Row(4), kCaption);
  EXPECT_EQ(allTime_, CounterSet{});
}

// The scan only returns the lines and leaves the list's contents alone; writing them is left to
// its caller. The order matters because the walk finds CY first and ANNA LEE last.
TEST_F(ScanTest, DroppedCarrierLinesAreCollectedInTheLogsOrderNotWritten) {
  const std::string newest = RecordWith({{16, "CY\r\nDOE Dropped Carrier"}});
  platform_.SetFile("CALLER.LOG",
                    NumberedRecord(1) +
                        RecordWith({{16, "ANNA LEE Dropped Carrier"}}) +
                        RecordWith({{16, "BO RAY Dropped Carrier"}}) +
                        NumberedRecord(2) + newest);
  platform_.SetFile("DROPS.TXT", "old\r\n");
  config_.dropLogPath = "DROPS.TXT";
  ScanResult scan = Scan("NONE");
  // Oldest first, though the walk meets them newest first; a line end in a
  // caller's text stays in its line.
  EXPECT_EQ(scan.dropLines, "ANNA LEE \r\nBO RAY \r\nCY\r\nDOE \r\n");
  EXPECT_EQ(platform_.File("DROPS.TXT"), "old\r\n");
  EXPECT_EQ(allTime_.droppedCarriers, 3);

  // With nothing new, the list is still opened and so made when missing.
  platform_.Remove("DROPS.TXT");
  // The newest record is now the marker, so no lines come back, yet the missing list exists
  // afterwards and is empty.
  EXPECT_EQ(Scan(newest).dropLines, "");
  EXPECT_EQ(platform_.File("DROPS.TXT"), "");
}

TEST_F(ScanTest, FailureMidWalkLeavesTheCountOfRecordsExamined) {
  platform_.SetFile("CALLER.LOG", NumberedLog(120));
  // Fail each read of the log in turn (the first operation is the open).
  for (int failing = 1;; ++failing) {
    platform_.screen.Clear();
    platform_.recordReads.clear();
    platform_.faultAt = failing;
    std::string message = ScanFailure("NONE");
    if (message == "no failure") break;
    ASSERT_EQ(message, "Device I/O error") << failing;
    // Every record above the part of the log that could not be read has
    // been examined.
    const auto [offset, size] = platform_.recordReads.back();
    // The last read noted is the one that failed, and its end tells how many records lie at or
    // below it. A read that ends at byte 8216 ends with record 104, so 16 of the 120 were
    // examined.
    const int examined = 120 - static_cast<int>((offset + size) / kRecordSize);
    EXPECT_EQ(platform_.screen.Row(4), Progress(examined)) << failing;
  }
  // These are the reads of the last scan, which did not fail. More than two show that faults were
  // also tried after some records had been examined.
  EXPECT_GT(platform_.recordReads.size(), 2u);
}

// Carriers are still counted when no list is wanted; the log must stay the only file.
TEST_F(ScanTest, NoListIsMadeForNone) {
  platform_.SetFile("CALLER.LOG", RecordWith({{16, "A Dropped Carrier"}}));
  Scan("NONE");
  EXPECT_EQ(platform_.FileNames(), std::vector<std::string>{"CALLER.LOG"});
  EXPECT_EQ(allTime_.droppedCarriers, 1);
}

// The list is opened before the walk, so a bad path fails with the counters untouched instead of
// after part of the log has been counted.
TEST_F(ScanTest, UnopenableListFailsBeforeAnyRecord) {
  platform_.SetFile("CALLER.LOG", NumberedLog(2));
  config_.dropLogPath = "NODIR\\DROPS.TXT";
  EXPECT_EQ(ScanFailure("NONE"), "Path not found");
  EXPECT_EQ(allTime_, CounterSet{});
  EXPECT_EQ(platform_.screen.Row(4), kCaption);
}

}  // namespace
}  // namespace talvor
