// However the records of a day reach the runs (all at once, one by one, or
// in random portions), the all-time counters come out the same: a call whose
// log-on an earlier run read still gets its length. And a board of several
// lines counts as the sum of its lines, each alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "fake_platform.h"
#include "records.h"
#include "stats/state_file.h"

namespace talvor {
namespace {

// A record: time, node field (blank for 0), a serial in columns 10 to 14 so
// that no record begins as another does, and the text from column 16.
std::string SerialRecord(int minute, int node, int serial,
                         const std::string& text) {
  char head[32];
  std::snprintf(head, sizeof head, "%02d:%02d %2s #%04d ", minute / 60 % 24,
                minute % 60, node > 0 ? std::to_string(node).c_str() : "",
                serial);
  return Record(head + text);
}

// A record and the minute of the day it falls on, which its time columns
// show but for the records stamped 00:00.
struct TimedRecord {
  int minute;
  std::string record;
};

// Records of every kind in random order, times and nodes included: log-ons,
// log-offs of every cause, activities, events, and records at midnight. The
// records that begin or end a call are on the nodes 1 to 4 at random, or
// all on `line` when that is given. Serials begin at `firstSerial`.
std::vector<TimedRecord> RandomDay(unsigned seed, int count, int line = 0,
                                   int firstSerial = 0) {
  static const char* const kTexts[] = {
      "ANN (2400) (GR)",
      "BO (9600) (NG) (New)",
      "CY (Local) (GR)",
      "DI (1200) (7E1)",
      "ANN Logged Off",
      "BO Dropped Carrier",
      "CY Time Expired",
      "DI Idle Time Up",
      "ED Forced Off for Event Time",
      "Message Left to ALL",
      "Download: A.ZIP Complete",
      "Download: B.ZIP Aborted",
      "Upload: C.ZIP Errors",
      "Viewed Bulletin 2",
      "Door Opened: TRADERS",
      "Event #1 Executed",
      "User List Viewed",
      "Refused to Register",
      "Joined Conference 3",
  };
  std::mt19937 random(seed);
  std::vector<TimedRecord> records;
  int minute = 7 * 60;
  for (int serial = firstSerial; serial < firstSerial + count; ++serial) {
    minute += static_cast<int>(random() % 9);
    const char* text = kTexts[random() % std::size(kTexts)];
    // Node fields on log-ons and log-offs, and now and then elsewhere.
    const bool boundary =
        std::string(text).find_first_of("()") != std::string::npos ||
        std::string(text).find("Off") != std::string::npos || random() % 8 == 0;
    const int at = random() % 40 == 0 ? 0 : minute;
    const int node = line > 0 ? line : 1 + static_cast<int>(random() % 4);
    records.push_back(
        {minute, SerialRecord(at, boundary ? node : 0, serial, text)});
  }
  return records;
}

// Runs the board once for each portion of `records`, all on one day, and
// returns the all-time counters of its state.
CounterSet AllTimeAfterRuns(const std::vector<TimedRecord>& records,
                            const std::vector<std::size_t>& portionEnds) {
  FakePlatform platform;
  platform.SetFile("TALVOR.CFG",
                   "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                   "prev.txt\r\ndropped.txt\r\n");
  std::string log;
  std::size_t next = 0;
  for (std::size_t end : portionEnds) {
    for (; next < end; ++next) log += records[next].record;
    platform.SetFile("CALLER.LOG", log);
    EXPECT_EQ(RunTalvor(platform, {}), 0) << platform.screen.report;
  }
  return ReadStoredState(platform).value().allTime;
}

// The splits of a day into runs: one by one, and random portions.
std::vector<std::vector<std::size_t>> Splits(std::size_t records,
                                             unsigned seed) {
  std::vector<std::vector<std::size_t>> splits(1);
  for (std::size_t n = 1; n <= records; ++n) splits[0].push_back(n);
  std::mt19937 random(seed);
  for (int chance : {50, 10, 3}) {
    std::vector<std::size_t>& ends = splits.emplace_back();
    for (std::size_t n = 1; n < records; ++n) {
      if (static_cast<int>(random() % 100) < chance) ends.push_back(n);
    }
    ends.push_back(records);
  }
  return splits;
}

TEST(SplitRuns, EverySplitOfADayCountsAsOneRun) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::vector<TimedRecord> records = RandomDay(seed, 240);
    const CounterSet oneRun = AllTimeAfterRuns(records, {records.size()});
    for (const std::vector<std::size_t>& ends : Splits(records.size(), seed)) {
      EXPECT_EQ(AllTimeAfterRuns(records, ends), oneRun)
          << "seed " << seed << ", " << ends.size() << " runs";
    }
  }
}

TEST(SplitRuns, LinesMixedInTimeOrderCountAsTheSumOfEachLineAlone) {
  for (unsigned seed = 1; seed <= 3; ++seed) {
    for (int lines : {2, 3}) {
      std::vector<TimedRecord> mixed;
      CounterSet sum;
      for (int line = 1; line <= lines; ++line) {
        const std::vector<TimedRecord> own = RandomDay(
            seed * 10 + static_cast<unsigned>(line), 120, line, 1000 * line);
        const CounterSet alone = AllTimeAfterRuns(own, {own.size()});
        const std::int16_t longest =
            std::max(sum.longestCall, alone.longestCall);
        for (int position = 1; position <= CounterSet::kCount; ++position) {
          sum.At(position) = WrappingAdd(sum.At(position), alone.At(position));
        }
        sum.longestCall = longest;
        mixed.insert(mixed.end(), own.begin(), own.end());
      }
      // In time order, each line's own records keeping theirs.
      std::stable_sort(mixed.begin(), mixed.end(),
                       [](const TimedRecord& a, const TimedRecord& b) {
                         return a.minute < b.minute;
                       });
      EXPECT_EQ(AllTimeAfterRuns(mixed, {mixed.size()}), sum)
          << "seed " << seed << ", " << lines << " lines";
      for (const std::vector<std::size_t>& ends : Splits(mixed.size(), seed)) {
        EXPECT_EQ(AllTimeAfterRuns(mixed, ends), sum)
            << "seed " << seed << ", " << lines << " lines, " << ends.size()
            << " runs";
      }
    }
  }
}

}  // namespace
}  // namespace talvor
