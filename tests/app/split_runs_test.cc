// However the records of a day reach the runs (all at once, one by one, or
// in random portions), the all-time counters come out the same: a call whose
// log-on an earlier run read still gets its length.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/run.h"
#include "fake_platform.h"
#include "records.h"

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

// Records of every kind in random order, times and nodes included: log-ons,
// log-offs of every cause, activities, events, and records at midnight.
std::vector<std::string> RandomDay(unsigned seed, int count) {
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
  std::vector<std::string> records;
  int minute = 7 * 60;
  for (int serial = 0; serial < count; ++serial) {
    minute += static_cast<int>(random() % 9);
    const char* text = kTexts[random() % std::size(kTexts)];
    // Node fields on log-ons and log-offs, and now and then elsewhere.
    const bool boundary =
        std::string(text).find_first_of("()") != std::string::npos ||
        std::string(text).find("Off") != std::string::npos || random() % 8 == 0;
    const int at = random() % 40 == 0 ? 0 : minute;
    records.push_back(
        SerialRecord(at, boundary ? 1 + random() % 4 : 0, serial, text));
  }
  return records;
}

// Runs the board once for each portion of `records`, all on one day, and
// returns the state file's version line and all-time counters.
std::string AllTimeAfterRuns(const std::vector<std::string>& records,
                             const std::vector<std::size_t>& portionEnds) {
  FakePlatform platform;
  platform.SetFile("TALVOR.CFG",
                   "Board\r\nsysop\r\ncaller.log\r\nall.txt\r\nday.txt\r\n"
                   "prev.txt\r\ndropped.txt\r\n");
  std::string log;
  std::size_t next = 0;
  for (std::size_t end : portionEnds) {
    for (; next < end; ++next) log += records[next];
    platform.SetFile("CALLER.LOG", log);
    EXPECT_EQ(RunTalvor(platform, {}), 0) << platform.screen.report;
  }
  const std::string state = platform.File("TALVOR.DAT");
  std::size_t end = 0;
  for (int line = 0; line < 29; ++line) end = state.find('\n', end) + 1;
  return state.substr(0, end);
}

TEST(SplitRuns, EverySplitOfADayCountsAsOneRun) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const std::vector<std::string> records = RandomDay(seed, 240);
    const std::string oneRun = AllTimeAfterRuns(records, {records.size()});
    std::vector<std::size_t> oneByOne;
    for (std::size_t n = 1; n <= records.size(); ++n) oneByOne.push_back(n);
    EXPECT_EQ(AllTimeAfterRuns(records, oneByOne), oneRun) << seed;
    std::mt19937 random(seed);
    for (int chance : {50, 10, 3}) {
      std::vector<std::size_t> ends;
      for (std::size_t n = 1; n < records.size(); ++n) {
        if (static_cast<int>(random() % 100) < chance) ends.push_back(n);
      }
      ends.push_back(records.size());
      EXPECT_EQ(AllTimeAfterRuns(records, ends), oneRun)
          << "seed " << seed << ", " << ends.size() << " runs";
    }
  }
}

}  // namespace
}  // namespace talvor
