// The figures as a textfile for a metrics collector (text exposition format
// 0.0.4): a # HELP and a # TYPE line before each metric's samples, one per
// board, LF line ends, every sample labelled with the board's name, its
// directory and the operator's labels.
//
// Names: talvor_ and the counter's name in snake case, an underscore before
// each capital letter, which becomes small, while digits stay with the word
// before them (doorsOpened -> doors_opened, userListViews ->
// user_list_views, baud300 -> baud300); times in seconds, the base unit.
// The metrics:
//   talvor_<name>_total              counter, all-time, exact, for the 26
//                                    counters that are sums of events
//   talvor_online_seconds_total      counter, all-time time online
//   talvor_longest_call_seconds      gauge, the longest call of all time
//   talvor_today_<name>              gauge, today's figure of each of those
//                                    26 counters (zero when today has none)
//   talvor_today_online_seconds      gauge, today's time online
//   talvor_today_longest_call_seconds
//                                    gauge, today's longest call
//   talvor_last_commit_timestamp_seconds
//                                    gauge, when the history's last line was
//                                    written (absent without one)
//   talvor_runs_with_missed_records_total
//                                    counter, runs that missed records
// The history's figures are minutes, so the seconds are whole minutes.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trends/cp437_text.h"
#include "trends/exports.h"

namespace talvor {

namespace {

// Their positions.
constexpr int kLongestCall = CounterSet::kCount;
constexpr int kMinutesOnline = kLongestCall - 1;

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

// The seconds since the epoch of a line's time: as the line records it, or
// for a line without, of its local date and time in this program's time
// zone; nothing when the clock library cannot place it.
std::optional<std::int64_t> EpochSecondsOf(const LocalTime& time) {
  if (time.epoch) return time.epoch;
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

// Minutes as seconds, held at the ends of 64 bits.
std::int64_t SecondsOf(std::int64_t minutes) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / 60;
  return std::clamp(minutes, -kMost, kMost) * 60;
}

// One metric, and its value of a board: nothing where the board has none.
struct Metric {
  std::string name;
  std::string_view type;
  std::string help;
  std::function<std::optional<std::int64_t>(const TrendsModel&)> valueOf;
};

// The counter's metric name after `prefix`, and its value as the metric
// gives it: the minutes online and the longest call in seconds.
std::string MetricNameOf(int position) {
  if (position == kMinutesOnline) return "online_seconds";
  if (position == kLongestCall) return "longest_call_seconds";
  return SnakeCase(CounterName(position));
}

std::int64_t MetricValueOf(int position, std::int64_t value) {
  return position == kMinutesOnline || position == kLongestCall
             ? SecondsOf(value)
             : value;
}

std::vector<Metric> Metrics() {
  std::vector<Metric> metrics;
  for (int position = 1; position < kLongestCall; ++position) {
    const std::string name(CounterName(position));
    metrics.push_back(
        {"talvor_" + MetricNameOf(position) + "_total", "counter",
         "All-time " + name + ", exact (TALVOR.DAT keeps 16 bits).",
         [position](const TrendsModel& model) {
           return MetricValueOf(position, model.allTime.counts[position - 1]);
         }});
  }
  metrics.push_back(
      {"talvor_longest_call_seconds", "gauge", "The longest call of all time.",
       [](const TrendsModel& model) {
         return MetricValueOf(kLongestCall,
                              model.allTime.counts[kLongestCall - 1]);
       }});
  for (int position = 1; position <= kLongestCall; ++position) {
    const std::string name(CounterName(position));
    metrics.push_back({"talvor_today_" + MetricNameOf(position), "gauge",
                       name + " of today, the day TALVOR.DAT counts into.",
                       [position](const TrendsModel& model) {
                         return MetricValueOf(position,
                                              model.today.counts[position - 1]);
                       }});
  }
  metrics.push_back(
      {"talvor_last_commit_timestamp_seconds", "gauge",
       "When the history's last line was written.",
       [](const TrendsModel& model) -> std::optional<std::int64_t> {
         if (!model.board.lastCommit) return std::nullopt;
         return EpochSecondsOf(*model.board.lastCommit);
       }});
  metrics.push_back({"talvor_runs_with_missed_records_total", "counter",
                     "Runs that did not find the record they remembered: "
                     "records may have been missed.",
                     [](const TrendsModel& model) {
                       return std::optional(model.board.missedRuns);
                     }});
  return metrics;
}

// The labels of a board's samples.
std::string LabelsOf(const BoardFigures& board,
                     std::span<const MetricLabel> labels) {
  std::string text = "{board=\"" +
                     LabelValue(Utf8OfCp437(board.model.board.boardName)) +
                     "\",board_dir=\"" + LabelValue(board.directory) + "\"";
  for (const MetricLabel& label : labels) {
    text += "," + label.name + "=\"" + LabelValue(label.value) + "\"";
  }
  return text + "}";
}

}  // namespace

std::string PrometheusText(std::span<const BoardFigures> boards,
                           std::span<const MetricLabel> labels) {
  std::vector<std::string> labelsOf;
  for (const BoardFigures& board : boards) {
    labelsOf.push_back(LabelsOf(board, labels));
  }
  std::string text;
  for (const Metric& metric : Metrics()) {
    std::string samples;
    for (std::size_t i = 0; i < boards.size(); ++i) {
      const std::optional<std::int64_t> value = metric.valueOf(boards[i].model);
      if (!value) continue;
      samples +=
          metric.name + labelsOf[i] + " " + std::to_string(*value) + "\n";
    }
    if (samples.empty()) continue;
    text += "# HELP " + metric.name + " " + metric.help + "\n";
    text += "# TYPE " + metric.name + " " + std::string(metric.type) + "\n";
    text += samples;
  }
  return text;
}

}  // namespace talvor
