/*
 * Checks the CSV, Prometheus and JSON texts made from one sample board. Each test changes its own
 * copy of the sample, has ModelOf build the model, and takes the resulting text apart: into rows
 * for CSV, into samples without their labels for metrics, and through a JSON parser. The same
 * figures recur in each form, but the metrics give times in seconds: 70295 minutes in the JSON are
 * 4217700 seconds there.
 */
#include "trends/exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "sample_trends.h"

namespace talvor {
namespace {

// The sample's board name in UTF-8, as a label value: é, ░ and █, the
// double quotes escaped; and its directory.
const std::string kSampleLabel =
    "{board=\"Caf\xC3\xA9 <B&B> \\\"Lantern\\\" \xE2\x96\x91\xE2\x96\x88\","
    "board_dir=\"/srv/bbs\"}";

// The metrics of `trends`, a board in /srv/bbs.
std::string MetricsOf(const Trends& trends,
                      const std::vector<MetricLabel>& labels = {}) {
  // The one board is passed as a span of length 1 over this local, which lives until the text has
  // been made.
  const BoardFigures board{"/srv/bbs", ModelOf(trends)};
  return PrometheusText(std::span(&board, 1), labels);
}

// The end character is removed from each line, and one at the very end of the text adds no empty
// line. The CR of a CSV row therefore stays, and the tests look for it.
std::vector<std::string> LinesOf(const std::string& text, char end = '\n') {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line, end);) {
    lines.push_back(line);
  }
  return lines;
}

// The sample lines of a metrics text, without their labels.
std::vector<std::string> SamplesOf(const std::string& text,
                                   const std::string& labels) {
  std::vector<std::string> samples;
  for (const std::string& line : LinesOf(text)) {
    if (line.starts_with("#")) continue;
    // Cuts the label set out of the line, so that a sample reads "talvor_calls_total 1061".
    const std::size_t at = line.find(labels);
    if (at == std::string::npos) {
      // A line with other labels is kept and marked, not dropped, so that it still counts and can
      // be seen in a failure.
      samples.push_back("not labelled: " + line);
      continue;
    }
    samples.push_back(line.substr(0, at) + line.substr(at + labels.size()));
  }
  return samples;
}

// Compares whole lines, so a sample ending in 5 is not found in one ending in 50.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(CsvExport, HeaderAndTheDayPast16BitsExactly) {
  const std::string csv = CsvText(ModelOf(SampleTrends()));
  const std::vector<std::string> rows = LinesOf(csv);
  ASSERT_EQ(rows.size(), 8u);  // the header and the seven dates
  EXPECT_EQ(
      rows[0],
      "date,doorsOpened,messagesLeft,bulletinsViewed,graphicsCallers,"
      "plainCallers,newUsers,baud300,baud1200,baud2400,baud9600,localLogons,"
      "compressedViews,eventsRun,downloads,uploads,droppedCarriers,"
      "idleTimeouts,normalLogoffs,ratioRefusals,packetDownloads,"
      "packetMessages,timeExpired,userListViews,conferencesJoined,"
      "registrationRefusals,calls,minutesOnline,longestCall,calls00,calls01,"
      "calls02,calls03,calls04,calls05,calls06,calls07,calls08,calls09,"
      "calls10,calls11,calls12,calls13,calls14,calls15,calls16,calls17,"
      "calls18,calls19,calls20,calls21,calls22,calls23\r");
  // 40 calls, all in hour 13, over 2400 bps with graphics, each dropped.
  EXPECT_EQ(rows[4],
            "2026-12-20,0,0,0,40,0,0,0,0,40,0,0,0,0,0,0,40,0,0,0,0,0,0,0,0,0,"
            "40,40000,1438,0,0,0,0,0,0,0,0,0,0,0,0,0,40,0,0,0,0,0,0,0,0,0,0\r");
  EXPECT_TRUE(rows[1].starts_with("2026-11-28,"));
  EXPECT_TRUE(rows[7].starts_with("2027-01-02,"));
  for (const std::string& row : rows) {
    EXPECT_TRUE(row.ends_with("\r")) << row;  // CR LF
    // A row has the date, 28 counters and 24 hours: 53 fields, hence 52 commas.
    EXPECT_EQ(std::count(row.begin(), row.end(), ','), 52) << row;
  }
}

TEST(PrometheusExport, TotalsExactPast16BitsAndTodaysFigures) {
  const std::string text = MetricsOf(SampleTrends());
  const std::vector<std::string> samples = SamplesOf(text, kSampleLabel);
  // 27 sums, the longest call, 28 of today, the last commit, missed runs;
  // times in seconds.
  EXPECT_EQ(samples.size(), 58u);
  // The times are the minutes times 60: the longest call of 1438 minutes gives 86280 seconds, and
  // today's 75 minutes give 4500. Counters at zero are listed as well.
  for (const char* sample : {
           "talvor_online_seconds_total 4217700",
           "talvor_calls_total 1061",
           "talvor_baud2400_total 61",
           "talvor_dropped_carriers_total 61",
           "talvor_doors_opened_total 0",
           "talvor_baud300_total 0",
           "talvor_registration_refusals_total 0",
           "talvor_longest_call_seconds 86280",
           "talvor_today_calls 5",
           "talvor_today_online_seconds 4500",
           "talvor_today_longest_call_seconds 1500",
           "talvor_today_graphics_callers 5",
           "talvor_runs_with_missed_records_total 1",
       }) {
    EXPECT_TRUE(Has(samples, sample)) << sample << "\n" << text;
  }
  // A name with "minutes" in it would contradict the value, which is in seconds.
  for (const std::string& sample : samples) {
    EXPECT_EQ(sample.find("minutes"), std::string::npos) << sample;
  }
  // The type line must stand directly before the metric's sample, so the two are searched for as
  // one text.
  EXPECT_NE(text.find("# TYPE talvor_online_seconds_total counter\n"
                      "talvor_online_seconds_total" +
                      kSampleLabel + " 4217700\n"),
            std::string::npos);
  EXPECT_NE(text.find("# TYPE talvor_today_calls gauge\n"), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(PrometheusExport, TodayWithoutFiguresIsZero) {
  Trends trends = SampleTrends();
  // Moves today to the day after the last one listed. Today's gauges drop to zero, while the
  // all-time sums stay as they were.
  trends.today = {2027, 1, 3};
  const std::vector<std::string> samples =
      SamplesOf(MetricsOf(trends), kSampleLabel);
  EXPECT_TRUE(Has(samples, "talvor_today_calls 0"));
  EXPECT_TRUE(Has(samples, "talvor_today_longest_call_seconds 0"));
  EXPECT_TRUE(Has(samples, "talvor_calls_total 1061"));
}

TEST(PrometheusExport, BoardLabelEscaped) {
  Trends trends = SampleTrends();
  // A line feed in the name is shown as the PC shows it (U+25D9).
  trends.boardName = "Caf\x82 \"A\\B\"\nC";
  const std::string text = MetricsOf(trends);
  // The expected text is split before its C because a hexadecimal escape takes every hexadecimal
  // digit that follows, and C is one.
  const std::vector<std::string> samples =
      SamplesOf(text,
                "{board=\"Caf\xC3\xA9 \\\"A\\\\B\\\"\xE2\x97\x99"
                "C\",board_dir=\"/srv/bbs\"}");
  EXPECT_EQ(samples.size(), 58u);
  EXPECT_TRUE(Has(samples, "talvor_online_seconds_total 4217700")) << text;
  // A raw line feed in the label would break each sample in two, and the second half would start
  // with none of these.
  for (const std::string& line : LinesOf(text)) {
    EXPECT_TRUE(line.starts_with("# HELP talvor_") ||
                line.starts_with("# TYPE talvor_") ||
                line.starts_with("talvor_"))
        << line;
  }
}

// The zone for the test's time, put back after it.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    // The old value is copied before setenv, which may make the pointer from getenv invalid.
    if (const char* was = std::getenv("TZ")) was_ = was;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Sets the old value again or removes the variable if there was none, then has the C library
  // read it anew. The environment belongs to the whole process, so later tests would otherwise run
  // in this zone.
  ~ZoneScope() {
    if (was_) {
      ::setenv("TZ", was_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set, which is not the same as set to an empty string.
  std::optional<std::string> was_;
};

TEST(PrometheusExport, LastCommitAsTheLineRecordsItOrAsLocalTime) {
  // 2027-01-02 18:30:05, local time, in a line without its moment.
  const struct {
    // In a POSIX zone text the offset is what must be added to local time to get UTC, so CET-1 is
    // one hour ahead of it. Summer time does not apply in January, and the second moment is 3600
    // seconds before the first.
    const char* zone;
    const char* sample;
  } cases[] = {
      {"UTC0", "talvor_last_commit_timestamp_seconds 1798914605"},
      {"CET-1CEST,M3.5.0,M10.5.0/3",
       "talvor_last_commit_timestamp_seconds 1798911005"},  // 17:30:05 UTC
  };
  for (const auto& c : cases) {
    // The zone has to be set before the metrics are made, since the local time is turned into a
    // moment then. It is put back at the end of each round.
    ZoneScope zone(c.zone);
    EXPECT_TRUE(
        Has(SamplesOf(MetricsOf(SampleTrends()), kSampleLabel), c.sample))
        << c.zone;
  }
  // A line that records its moment gives it, in any zone.
  Trends trends = SampleTrends();
  trends.lastCommit->epoch = 1798900000;
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3"}) {
    ZoneScope scope(zone);
    EXPECT_TRUE(Has(SamplesOf(MetricsOf(trends), kSampleLabel),
                    "talvor_last_commit_timestamp_seconds 1798900000"))
        << zone;
  }
  // Without a last commit the metric is left out altogether instead of being given as 0, which
  // would mean 1970.
  trends.lastCommit.reset();
  EXPECT_EQ(MetricsOf(trends).find("talvor_last_commit"), std::string::npos);
}

TEST(PrometheusExport, BoardsOfOneNameApartByDirectoryWithTheOperatorsLabels) {
  // The two boards differ only in their directory, so board_dir alone keeps their samples apart.
  // The quotes in the second one must be escaped.
  const BoardFigures boards[] = {{"/srv/a", ModelOf(SampleTrends())},
                                 {"/srv/b \"2\"", ModelOf(SampleTrends())}};
  // The operator's labels follow the board's own in the order given, and their values are escaped
  // in the same way.
  const MetricLabel labels[] = {{"host", "bbs\\1"}, {"site", "north"}};
  const std::string text = PrometheusText(boards, labels);
  const std::string name =
      "board=\"Caf\xC3\xA9 <B&B> \\\"Lantern\\\" \xE2\x96\x91\xE2\x96\x88\"";
  // Each metric once, with a sample of each board.
  EXPECT_NE(text.find("# HELP talvor_calls_total All-time calls, exact "
                      "(TALVOR.DAT keeps 16 bits).\n"
                      "# TYPE talvor_calls_total counter\n"
                      "talvor_calls_total{" +
                      name +
                      ",board_dir=\"/srv/a\",host=\"bbs\\\\1\","
                      "site=\"north\"} 1061\n"
                      "talvor_calls_total{" +
                      name +
                      ",board_dir=\"/srv/b \\\"2\\\"\",host=\"bbs\\\\1\","
                      "site=\"north\"} 1061\n"),
            std::string::npos)
      << text;
  const std::vector<std::string> lines = LinesOf(text);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("# TYPE");
                          }),
            58);
  // Each of the 58 metrics takes four lines: its help, its type and a sample for each of the two
  // boards.
  EXPECT_EQ(lines.size(), 58u * 4);
}

TEST(JsonExport, ReadsBack) {
  const std::string text = JsonText(ModelOf(SampleTrends()));
  ASSERT_TRUE(text.ends_with("}\n"));
  const nlohmann::json json = nlohmann::json::parse(text);
  EXPECT_EQ(json["board"],
            "Caf\xC3\xA9 <B&B> \"Lantern\" \xE2\x96\x91\xE2\x96\x88");
  EXPECT_EQ(json["firstDate"], "2026-11-28");
  EXPECT_EQ(json["lastDate"], "2027-01-02");
  EXPECT_EQ(json["baseline"]["date"], "2026-11-28");
  EXPECT_EQ(json["baseline"]["counters"]["minutesOnline"], 30000);
  EXPECT_EQ(json["baseline"]["counters"].size(), 28u);
  // The baseline's 30000 minutes and the 40295 of the days listed make 70295.
  EXPECT_EQ(json["totals"]["minutesOnline"], 70295);
  EXPECT_EQ(json["totals"]["calls"], 1061);
  // The longest call is the greatest of the values, not their sum.
  EXPECT_EQ(json["totals"]["longestCall"], 1438);
  EXPECT_EQ(json["totals"].size(), 28u);
  EXPECT_EQ(json["historyMissing"], false);
  EXPECT_EQ(json["missedRuns"], 1);
  ASSERT_EQ(json["days"].size(), 7u);
  const nlohmann::json& day = json["days"][3];
  EXPECT_EQ(day["date"], "2026-12-20");
  EXPECT_EQ(day["counters"]["minutesOnline"], 40000);
  EXPECT_EQ(day["counters"]["longestCall"], 1438);
  // All 24 hours are listed, also those without a call; the 40 calls stand at index 13.
  std::vector<int> hours(24, 0);
  hours[13] = 40;
  EXPECT_EQ(day["callsByHour"], hours);
  EXPECT_EQ(json["days"][6]["date"], "2027-01-02");
}

TEST(JsonExport, LastDateIsTheLastDayListedWhenTheClockWasSetBack) {
  Trends trends = SampleTrends();
  // The last date must follow the days listed, not today, or it would be earlier than days that
  // are in the same text.
  trends.today = {2026, 12, 21};  // the state's day, before the last listed
  const nlohmann::json json = nlohmann::json::parse(JsonText(ModelOf(trends)));
  EXPECT_EQ(json["lastDate"], "2027-01-02");
  EXPECT_EQ(json["days"].back()["date"], "2027-01-02");
}

TEST(JsonExport, WithoutHistory) {
  Trends trends = SampleTrends();
  trends.historyMissing = true;
  // Without its date the baseline is written as null.
  trends.baselineDate.reset();
  trends.days.resize(1);
  trends.days[0] = SampleDay({2027, 1, 2}, 5, 75, 25, 14);
  const nlohmann::json json = nlohmann::json::parse(JsonText(ModelOf(trends)));
  EXPECT_TRUE(json["baseline"].is_null());
  EXPECT_EQ(json["historyMissing"], true);
  // The first date is that of the one day listed; the test leaves the field firstDate of the
  // trends untouched.
  EXPECT_EQ(json["firstDate"], "2027-01-02");
  EXPECT_EQ(json["days"].size(), 1u);
}

}  // namespace
}  // namespace talvor
