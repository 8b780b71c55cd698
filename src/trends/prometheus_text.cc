// The figures as a textfile for a metrics collector (text exposition format
// 0.0.4): a # HELP and a # TYPE line before each metric's one sample, LF
// line ends, every sample labelled with the board's name.
//
// Names: talvor_ and the counter's name in snake case, an underscore before
// each capital letter, which becomes small, while digits stay with the word
// before them (doorsOpened -> doors_opened, userListViews ->
// user_list_views, baud300 -> baud300). The metrics:
//   talvor_<name>_total              counter, all-time, exact, for the 27
//                                    counters that are sums
//   talvor_longest_call_minutes      gauge, the longest call of all time
//   talvor_today_<name>              gauge, today's figure of each of the 28
//                                    counters (zero when today has none)
//   talvor_last_commit_timestamp_seconds
//                                    gauge, the time of the history's last
//                                    line, local time (absent without one)
//   talvor_runs_with_missed_records_total
//                                    counter, runs that missed records
#include <errno.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trends/cp437_text.h"
#include "trends/exports.h"

namespace talvor {

namespace {

constexpr int kLongestCall = CounterSet::kCount;  // its position

std::string SnakeCase(std::string_view name) {
  std::string snake;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      snake += '_';
      snake += static_cast<char>(c - 'A' + 'a');
    } else {
      snake += c;
    }
  }
  return snake;
}

// A label value: backslash, double quote and line feed escaped.
std::string LabelValue(std::string_view text) {
  std::string value;
  for (const char c : text) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '"':
        value += "\\\"";
        break;
      case '\n':
        value += "\\n";
        break;
      default:
        value += c;
    }
  }
  return value;
}

// The seconds since the epoch of a local date and time; nothing when the
// clock library cannot place it.
std::optional<std::int64_t> EpochSecondsOf(const LocalTime& time) {
  std::tm broken{};
  broken.tm_year = time.date.year - 1900;
  broken.tm_mon = time.date.month - 1;
  broken.tm_mday = time.date.day;
  broken.tm_hour = time.hour;
  broken.tm_min = time.minute;
  broken.tm_sec = time.second;
  broken.tm_isdst = -1;  // as the zone has it on that date
  const std::time_t seconds = std::mktime(&broken);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

class Exposition {
 public:
  explicit Exposition(std::string_view boardName)
      : labels_("{board=\"" + LabelValue(Utf8OfCp437(boardName)) + "\"}") {}

  void Add(const std::string& name, std::string_view type,
           const std::string& help, std::int64_t value) {
    text_ += "# HELP " + name + " " + help + "\n";
    text_ += "# TYPE " + name + " " + std::string(type) + "\n";
    text_ += name + labels_ + " " + std::to_string(value) + "\n";
  }

  std::string Text() && { return std::move(text_); }

 private:
  std::string labels_;
  std::string text_;
};

}  // namespace

std::string PrometheusText(const TrendsModel& model) {
  const Trends& trends = model.board;
  Exposition exposition(trends.boardName);
  for (int position = 1; position < kLongestCall; ++position) {
    const std::string name(CounterName(position));
    exposition.Add("talvor_" + SnakeCase(name) + "_total", "counter",
                   "All-time " + name + ", exact (TALVOR.DAT keeps 16 bits).",
                   model.allTime.counts[position - 1]);
  }
  exposition.Add("talvor_longest_call_minutes", "gauge",
                 "The longest call of all time, in minutes.",
                 model.allTime.counts[kLongestCall - 1]);
  for (int position = 1; position <= kLongestCall; ++position) {
    const std::string name(CounterName(position));
    exposition.Add("talvor_today_" + SnakeCase(name), "gauge",
                   name + " of today, the day TALVOR.DAT counts into.",
                   model.today.counts[position - 1]);
  }

  if (trends.lastCommit) {
    if (const std::optional<std::int64_t> seconds =
            EpochSecondsOf(*trends.lastCommit)) {
      exposition.Add("talvor_last_commit_timestamp_seconds", "gauge",
                     "When the history's last line was written.", *seconds);
    }
  }
  exposition.Add("talvor_runs_with_missed_records_total", "counter",
                 "Runs that did not find the record they remembered: records "
                 "may have been missed.",
                 trends.missedRuns);
  return std::move(exposition).Text();
}

}  // namespace talvor
