// The bulletins: the sample board's four in full, byte for byte, as worked
// out by hand in tests/trends/expected; the PC's blocks for bars; the board
// before its history; and the screen's bounds over boards at the edges.
#include "trends/bulletins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "failure_of.h"
#include "platform/failure.h"
#include "sample_trends.h"
#include "textio/calendar.h"

namespace talvor {
namespace {

using BulletinFunction =
    std::function<std::string(const TrendsModel&, BarStyle)>;

struct NamedBulletin {
  // Names the bulletin in failure messages and, with "_ascii.txt" added, its file of expected
  // bytes.
  const char* name;
  BulletinFunction write;
};

const NamedBulletin kBulletins[] = {
    {"days", DaysBulletin},
    {"months", MonthsBulletin},
    {"hours", HoursBulletin},
    {"totals", TotalsBulletin},
};

// Reads in binary mode so that CR LF arrives unchanged. A file that cannot be opened is reported
// here and gives an empty string, so the caller's comparison fails too. EXPECT is needed because
// an ASSERT cannot be used in a function that returns a value.
std::string Expected(const std::string& name) {
  const std::string path = std::string(TALVOR_TRENDS_EXPECTED_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The lines without their CR LF; a last line without one is kept as it is.
std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // Only the pair CR LF parts lines. A CR or LF on its own stays inside its line, where the test
    // of the screen's bounds can find it. A text that ends in CR LF gives no empty last line.
    const std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(BulletinTest, SampleBulletinsInAsciiAreTheOnesWorkedOutByHand) {
  for (const NamedBulletin& bulletin : kBulletins) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(bulletin.write(ModelOf(SampleTrends()), BarStyle::kAscii),
              Expected(std::string(bulletin.name) + "_ascii.txt"));
  }
}

TEST(BulletinTest, Cp437BarsAreBlocksOnShadeAndTheRestIsTheSame) {
  EXPECT_EQ(DaysBulletin(ModelOf(SampleTrends()), BarStyle::kCp437),
            Expected("days_cp437.txt"));
}

// The board before its first history line: TALVOR.DAT's 16-bit counters,
// and its day the only one with figures.
Trends WithoutHistory() {
  Trends trends = SampleTrends();
  trends.historyMissing = true;
  trends.days = {SampleDay({2027, 1, 2}, 5, 75, 25, 14)};
  trends.missedRuns = 0;
  trends.baseline = {};
  trends.baselineDate.reset();
  trends.firstDate.reset();
  trends.lastCommit.reset();
  trends.totals = {};
  // Positions count from 1 and the array from 0. With no history to add up, the totals are simply
  // the state's own counters.
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    trends.totals[position - 1] = trends.stateAllTime.At(position);
  }
  return trends;
}

TEST(BulletinTest, WithoutHistoryEachSaysItStartsWithTheNextRun) {
  const Trends trends = WithoutHistory();
  EXPECT_EQ(TotalsBulletin(ModelOf(trends), BarStyle::kAscii),
            Expected("totals_missing.txt"));
  for (const NamedBulletin& bulletin : kBulletins) {
    SCOPED_TRACE(bulletin.name);
    const std::vector<std::string> lines =
        LinesOf(bulletin.write(ModelOf(trends), BarStyle::kAscii));
    // Stops the test here if there are too few lines, as the check below indexes the third.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2],
              "              "
              "There is no history yet: it starts with the next run.");
  }
  // The days before TALVOR.DAT's are not known, not days without a run.
  const std::vector<std::string> days =
      LinesOf(DaysBulletin(ModelOf(trends), BarStyle::kAscii));
  EXPECT_EQ(days[4].substr(0, 17), "12-04 no history ");
  EXPECT_EQ(days[18].substr(41, 9), "01-02 ###");
}

// 31 days each of `calls` calls and minutes, all in `hour`, up to today.
Trends EveryDay(std::int64_t calls, std::int64_t minutes, int hour) {
  Trends trends = SampleTrends();
  trends.days.clear();
  // Counts down from 30, so the days are listed oldest first and the last one, at index 30, is
  // today.
  for (int i = 30; i >= 0; --i) {
    trends.days.push_back(
        SampleDay(DateOfDayNumber(DayNumberOf(trends.today) - i), calls,
                  minutes, 0, hour));
  }
  return trends;
}

struct BoundsCase {
  const char* name;
  Trends trends;
};

// Each case starts from a fresh copy of the sample or from EveryDay and changes only what it is
// about, so the cases do not affect each other.
std::vector<BoundsCase> BoundsCases() {
  std::vector<BoundsCase> cases;
  Trends empty = SampleTrends();
  empty.boardName.clear();
  empty.days.clear();
  empty.firstDate.reset();
  empty.totals = {};
  cases.push_back({"no days at all", empty});
  cases.push_back({"all zero", EveryDay(0, 0, 0)});

  Trends huge = EveryDay(1, 1, 5);
  // A single day of 10^12 among days of 1 tries both the scale of the bars and the width of the
  // figures. Index 20 is ten days before today.
  huge.days[20] = SampleDay(huge.days[20].date, 1'000'000'000'000,
                            1'000'000'000'000, 1'000'000'000'000, 23);
  huge.totals.fill(1'000'000'000'000);
  cases.push_back({"a figure of 10^12", huge});

  // Sums past 64 bits stop at its end; negative figures draw no bar.
  Trends widest = EveryDay(kMost, kLeast, 12);
  // Index 29 is yesterday. Its least value stands among days of the greatest, so the sums meet
  // both ends of the range.
  widest.days[29].counts.Of(&CounterSet::calls) = kLeast;
  widest.totals.fill(kLeast);
  widest.baseline.Of(&CounterSet::calls) = -32768;
  widest.baseline.Of(&CounterSet::minutesOnline) = -32768;
  cases.push_back({"64-bit extremes", widest});

  Trends longName = SampleTrends();
  // One byte more than a line of the screen can hold.
  longName.boardName = std::string(80, 'N') + "!";
  cases.push_back({"a name of 81 bytes", longName});
  cases.push_back({"no history", WithoutHistory()});
  Trends leapDay = EveryDay(3, 30, 9);
  // Only today moves; the days listed still end on the sample's today, 2027-01-02, more than a
  // year before.
  leapDay.today = {2028, 2, 29};
  cases.push_back({"on a 29 February", leapDay});
  return cases;
}

TEST(BulletinTest, EveryBulletinKeepsToTheScreenAndEndsEachLineWithCrLf) {
  for (const BoundsCase& boundsCase : BoundsCases()) {
    for (const BarStyle style : {BarStyle::kAscii, BarStyle::kCp437}) {
      for (const NamedBulletin& bulletin : kBulletins) {
        SCOPED_TRACE(std::string(boundsCase.name) + ", " + bulletin.name +
                     (style == BarStyle::kCp437 ? ", cp437" : ", ascii"));
        const std::string bytes =
            bulletin.write(ModelOf(boundsCase.trends), style);
        ASSERT_GE(bytes.size(), 2u);
        // Checked on the bytes themselves, since LinesOf would accept a last line without its CR
        // LF.
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
        const std::vector<std::string> lines = LinesOf(bytes);
        EXPECT_LE(lines.size(), 22u);
        for (const std::string& line : lines) {
          EXPECT_LE(line.size(), 80u) << line;
          EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        }
      }
    }
  }
}

// The months' line of this month so far against the same days of the
// month before (and the line after it).
TEST(BulletinTest, MonthsSayTheChangeFromTheSameDaysOfTheMonthBefore) {
  Trends newYear = SampleTrends();
  newYear.today = {2027, 1, 1};
  // Drops 2 January, so that 1 January is the last day with figures and is compared with 1
  // December alone: 1 caller against 6 is -5, or -83%.
  newYear.days.pop_back();
  Trends lateStart = SampleTrends();
  // The history now begins one day after the first of the days to compare, so no change can be
  // given.
  lateStart.firstDate = Date{2026, 12, 2};
  Trends noneBefore = SampleTrends();
  // With 1 December at zero, the days compared have no figures, and a percentage would divide by
  // zero. The changes are then 1 + 5 callers and 5 + 75 minutes.
  noneBefore.days[2] = SampleDay({2026, 12, 1}, 0, 0, 0, 0);
  Trends extremes = SampleTrends();
  // The sum of callers stops at the greatest 64-bit value, and taking off the 6 of December gives
  // the figure ending in 801. The minutes stop at the least value. In one line the text would take
  // 95 columns, so the figures move to the next line.
  extremes.days.back() = SampleDay({2027, 1, 2}, kMost, kLeast, 0, 14);
  const struct {
    const char* what;
    Trends trends;
    std::string line;
    std::string next;
  } cases[] = {
      {"one day", newYear,
       "So far against day 1 of 2026-12: callers -5 (-83%), minutes -85 "
       "(-94%).",
       "In 12 months: 56 callers, 40220 minutes online."},
      {"a history younger than the days", lateStart,
       "So far against days 1-2 of 2026-12: the history began on 2026-12-02.",
       "In 12 months: 61 callers, 40295 minutes online."},
      {"no history", WithoutHistory(),
       "So far against days 1-2 of 2026-12: there is no history yet.",
       "In 12 months: 5 callers, 75 minutes online."},
      {"no percent of nothing", noneBefore,
       "So far against days 1-2 of 2026-12: callers +6, minutes +80.",
       "In 12 months: 55 callers, 40205 minutes online."},
      {"figures too wide for their percents", extremes,
       "So far against days 1-2 of 2026-12:",
       "callers +9223372036854775801, minutes -9223372036854775808."},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines =
        LinesOf(MonthsBulletin(ModelOf(c.trends), BarStyle::kAscii));
    const auto at =
        std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
          return line.starts_with("So far against");
        });
    // Both the line found and the one after it must exist before they are read below.
    ASSERT_LT(at + 1, lines.end()) << c.what;
    EXPECT_EQ(*at, c.line) << c.what;
    EXPECT_EQ(*(at + 1), c.next) << c.what;
    EXPECT_LE(lines.size(), 22u) << c.what;
  }
}

// A name of 81 bytes is cut to the 80 that fit on the line.
TEST(BulletinTest, ANameOf81BytesLeavesOutItsLastAnd82Fail) {
  Trends trends = SampleTrends();
  trends.boardName = std::string(80, 'N') + "!";
  for (const NamedBulletin& bulletin : kBulletins) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(LinesOf(bulletin.write(ModelOf(trends), BarStyle::kAscii))[0],
              std::string(80, 'N'));
  }
  // The 82nd byte must make each bulletin fail, not merely be cut off like the 81st.
  trends.boardName += "!";
  for (const NamedBulletin& bulletin : kBulletins) {
    SCOPED_TRACE(bulletin.name);
    EXPECT_EQ(FailureMessageOf(
                  [&] { bulletin.write(ModelOf(trends), BarStyle::kAscii); }),
              kIllegalFunctionCall);
  }
}

}  // namespace
}  // namespace talvor
