/*
 * Checks the text, title, date and failure behaviour of the two reports that WriteReports builds.
 * The fixture supplies a fake platform and settings; a test adjusts them, writes the reports, then
 * reads the files back from the platform. Writing and putting in place are separate steps, so a
 * failure while either report is being written must leave both old files as they were. GoogleTest
 * builds the fixture anew for each test, but cases looped within one test share it.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "build_settings.h"
#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"

namespace talvor {
namespace {

constexpr std::string_view kAllTimePath = "ALLTIME.RPT";
constexpr std::string_view kDailyPath = "TODAY.RPT";

// A report of tests/report/expected, with this build's credit text in place
// of @CREDIT_TEXT@.
std::string ExpectedReport(std::string_view name) {
  std::string path =
      std::string(TALVOR_REPORT_EXPECTED_DIR) + "/" + std::string(name);
  // Binary mode keeps each CR LF as stored, so the comparison with a written report is byte for
  // byte.
  std::ifstream in(path, std::ios::binary);
  // ASSERT_TRUE would need a function returning void. After a failed open the text stays empty, so
  // the search for the mark fails as well.
  EXPECT_TRUE(in) << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string report = bytes.str();
  constexpr std::string_view kMark = "@CREDIT_TEXT@";
  std::size_t at = report.find(kMark);
  EXPECT_NE(at, std::string::npos) << path;
  // Only the first mark is replaced. The guard matters because replace at npos would throw.
  if (at != std::string::npos) report.replace(at, kMark.size(), kCreditText);
  return report;
}

// Line `number` (from 1) of a report, without its line end.
std::string Line(const std::string& report, int number) {
  std::size_t start = 0;
  for (int line = 1; line < number; ++line) {
    start = report.find("\r\n", start);
    if (start == std::string::npos) return "<no line>";
    start += 2;
  }
  // If no CR LF follows, find returns npos and the count is larger than the rest of the text, so
  // substr stops at the end of the report.
  return report.substr(start, report.find("\r\n", start) - start);
}

// Every counter distinct, several too long for their fields, and a
// userListViews that must not appear.
CounterSet VariedCounters() {
  CounterSet counters;
  // The values reach both ends of the 16-bit range, 32767 and -32768, and mix signs and digit
  // counts, so a field that is swapped, cut short or misaligned shows up in the comparison.
  counters.doorsOpened = 32766;
  counters.messagesLeft = -12345;
  counters.bulletinsViewed = -10000;
  counters.graphicsCallers = 32767;
  counters.plainCallers = -32768;
  counters.newUsers = -5;
  counters.baud300 = 10000;
  counters.baud1200 = 1234;
  counters.baud2400 = -32767;
  counters.baud9600 = 9999;
  counters.localLogons = 42;
  counters.compressedViews = -1;
  counters.eventsRun = 5;
  counters.downloads = 23456;
  counters.uploads = 12;
  counters.droppedCarriers = -1234;
  counters.idleTimeouts = 7;
  counters.normalLogoffs = 100;
  counters.ratioRefusals = 0;
  counters.packetDownloads = 2;
  counters.packetMessages = 1;
  counters.timeExpired = -30000;
  counters.userListViews = 4321;
  counters.conferencesJoined = 300;
  counters.registrationRefusals = 3;
  counters.calls = 123;
  counters.minutesOnline = 4567;
  counters.longestCall = 95;
  return counters;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() {
    platform.today = {1999, 1, 9};
    config.bbsName = " The Night Owl BBS ";
    config.allTimeReportPath = kAllTimePath;
    config.dailyReportPath = kDailyPath;
  }

  // Writes both reports and puts them in place.
  void Write(const CounterSet& allTime, const CounterSet& today) {
    // Both reports are fully written before either is committed. If WriteReports throws, the loop
    // is never reached and neither old file is replaced.
    NewReports reports = WriteReports(platform, config, allTime, today);
    for (Replacement* report : {reports.allTime.get(), reports.daily.get()}) {
      report->Sync();
      report->Commit();
    }
  }
  void WriteVariedAndZero() { Write(VariedCounters(), CounterSet{}); }

  FakePlatform platform;
  ReportSettings config;
};

TEST_F(ReportTest, BothReportsMatchTheirExpectedFiles) {
  WriteVariedAndZero();
  EXPECT_EQ(platform.File(kAllTimePath), ExpectedReport("all_time_varied.rpt"));
  EXPECT_EQ(platform.File(kDailyPath), ExpectedReport("daily_all_zero.rpt"));
  // The order is part of the check: the all-time report is opened first, and each path is opened
  // once.
  EXPECT_EQ(platform.opened, (std::vector<std::string>{"replace ALLTIME.RPT",
                                                       "replace TODAY.RPT"}));
}

TEST_F(ReportTest, LongerOldReportKeepsNoneOfItsBytes) {
  // The old file holds 3001 bytes. Writing over its start without replacing the whole file would
  // leave a tail of Z after the new text.
  platform.SetFile(kAllTimePath, std::string(3000, 'Z') + "\x1a");
  WriteVariedAndZero();
  EXPECT_EQ(platform.File(kAllTimePath), ExpectedReport("all_time_varied.rpt"));
}

TEST_F(ReportTest, AverageCallLengthIsRoundedDownAndNoCallsDivideByOne) {
  struct Case {
    std::int16_t minutes;
    std::int16_t calls;
    std::string_view average;
  };
  // Rounding is towards minus infinity, not towards zero: 11 / 4 = 2.75 gives 2, and -7 / 2 = -3.5
  // gives -4. With no calls the minutes are divided by one, so 25 stays 25. A number that is not
  // negative carries a leading blank in place of its sign.
  static constexpr Case kCases[] = {
      {10, 4, " 2"},  {11, 4, " 2"}, {12, 4, " 3"}, {-7, 2, "-4"},
      {25, 0, " 25"}, {-3, 0, "-3"}, {0, 0, " 0"},
  };
  for (const Case& c : kCases) {
    CounterSet counters;
    counters.minutesOnline = c.minutes;
    counters.calls = c.calls;
    Write(counters, CounterSet{});
    std::string line = Line(platform.File(kAllTimePath), 5);
    // Cuts the indent, which varies with the length of the text. The number brings its own blank
    // or minus sign, so a negative average stands directly after "was".
    EXPECT_EQ(line.substr(line.find_first_not_of(' ')),
              "The average call was" + std::string(c.average) +
                  " minutes. The longest call was 0 minutes.")
        << c.minutes << " minutes over " << c.calls << " calls";
  }
}

TEST_F(ReportTest, TitleOf81StartsInColumnOne) {
  // 1 + 79 + 1 = 81 characters. The outer blanks count towards the length and are printed, so the
  // whole first line equals the name.
  config.bbsName = " " + std::string(79, 'T') + " ";
  Write(CounterSet{}, CounterSet{});
  EXPECT_EQ(Line(platform.File(kAllTimePath), 1), config.bbsName);
  EXPECT_EQ(Line(platform.File(kDailyPath), 1), config.bbsName);
}

TEST_F(ReportTest, TitleOf82StopsBeforeEitherReportIsOpened) {
  platform.SetFile(kAllTimePath, "old all-time\r\n");
  platform.SetFile(kDailyPath, "old daily\r\n");
  config.bbsName = std::string(82, 'T');
  // WriteReports is called directly, without Write, so the failure has to come from the writing
  // itself and not from Sync or Commit.
  Failure failure = FailureOf(
      [&] { WriteReports(platform, config, CounterSet{}, CounterSet{}); });
  EXPECT_EQ(failure.Message(), kIllegalFunctionCall);
  EXPECT_EQ(failure.Where(), Location::kReportTitle);
  EXPECT_TRUE(platform.opened.empty());
  EXPECT_EQ(platform.File(kAllTimePath), "old all-time\r\n");
  EXPECT_EQ(platform.File(kDailyPath), "old daily\r\n");
}

TEST_F(ReportTest, DiskFullInDailyReportLeavesBothOldReports) {
  platform.SetFile(kAllTimePath, "old all-time\r\n");
  platform.SetFile(kDailyPath, "old daily\r\n");
  std::string allTimeReport = ExpectedReport("all_time_varied.rpt");
  // The all-time report fits with 100 bytes to spare, and the daily one runs out. The failure must
  // come before Write starts its loop, since by the daily report's Sync the all-time report would
  // already be committed.
  platform.diskSpace = static_cast<std::int64_t>(allTimeReport.size()) + 100;
  Failure failure = FailureOf([&] { WriteVariedAndZero(); });
  EXPECT_EQ(failure.Message(), kDiskFull);
  EXPECT_EQ(failure.Where(), Location::kDailyReport);
  EXPECT_EQ(platform.File(kAllTimePath), "old all-time\r\n");
  EXPECT_EQ(platform.File(kDailyPath), "old daily\r\n");
}

TEST_F(ReportTest, HeldDateIsTheDateOfBothReports) {
  // The platform's own date is 9 January, so a report that ignored the held date would show
  // 01-09-1999.
  config.heldDate = Date{1999, 1, 10};
  Write(CounterSet{}, CounterSet{});
  EXPECT_EQ(Line(platform.File(kAllTimePath), 2),
            std::string(20, ' ') + "Caller Log Analysis Through: 01-10-1999");
  EXPECT_EQ(Line(platform.File(kDailyPath), 2),
            std::string(20, ' ') + "Daily Caller Log Analysis For: 01-10-1999");
}

TEST_F(ReportTest, EmptyPathIsBadFileNameOrNumber) {
  struct Case {
    std::string_view allTimePath;
    std::string_view dailyPath;
    Location where;
  };
  static constexpr Case kCases[] = {
      {"", kDailyPath, Location::kAllTimeReport},
      {kAllTimePath, "", Location::kDailyReport},
  };
  for (const Case& c : kCases) {
    // Both paths are set again for each case, so the empty one from the case before does not carry
    // over.
    config.allTimeReportPath = c.allTimePath;
    config.dailyReportPath = c.dailyPath;
    Failure failure = FailureOf([&] { WriteVariedAndZero(); });
    EXPECT_EQ(failure.Message(), kBadFileNameOrNumber)
        << "all-time '" << c.allTimePath << "'";
    EXPECT_EQ(failure.Where(), c.where) << "all-time '" << c.allTimePath << "'";
  }
}

}  // namespace
}  // namespace talvor
