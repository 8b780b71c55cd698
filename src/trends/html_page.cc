// The page is written in one pass, top to bottom, in the order a reader
// meets it: the name, the four charts each with its table, the totals,
// today, the reports. Everything it needs is inside it: the style in a
// <style> element and the charts as inline SVG drawn here, so the file can
// be copied to any web server or opened from the disk as it is.
#include "trends/html_page.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "textio/calendar.h"
#include "trends/cp437_text.h"

namespace talvor {
namespace {

std::string Escaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// 70295 as "70,295".
std::string Grouped(std::int64_t value) {
  const std::string digits = std::to_string(value);
  const std::size_t first = value < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); ++i) {
    if (i > first && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A coordinate of the charts: at most two decimals, none when whole.
std::string Coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

// "2 January 2027": where a line may break, unlike 2027-01-02.
std::string DateInWords(const Date& date) {
  return std::to_string(date.day) + " " + std::string(MonthName(date.month)) +
         " " + std::to_string(date.year);
}

// "Saturday 2 January 2027".
std::string LongDate(const Date& date) {
  return std::string(WeekdayName(WeekdayOf(date))) + " " + DateInWords(date);
}

std::string TwoDigits(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::int64_t Figure(const ReportFigures& figures, Counter counter) {
  return figures.counts[static_cast<std::size_t>(PositionOf(counter) - 1)];
}

// One bar of a chart. Without a figure (a day without a run) the slot
// stays empty.
struct Bar {
  std::optional<std::int64_t> value;
  // The day or month the figures end with.
  bool current = false;
  // Under the slot, on the first and the second line; empty for none.
  std::string label;
  std::string secondLabel;
};

// One row of a chart's table: its cells as text, already escaped.
struct Row {
  std::string heading;
  std::vector<std::string> cells;
};

struct Chart {
  std::string id;  // "days", "months", ...
  std::string heading;
  std::string title;  // of the drawing and the table's caption
  std::string note;   // under the heading; may be empty
  std::vector<Bar> bars;
  std::vector<std::string> columns;  // the table's column headings
  std::vector<Row> rows;
  // Each bar's figure written above it.
  bool valuesOnBars = false;
};

// The drawing's size, in its own units; the page scales it to its width.
constexpr double kWidth = 720;
constexpr double kHeight = 250;
constexpr double kLeft = 56;
constexpr double kRight = 12;
constexpr double kTop = 16;
constexpr double kBottom = 214;  // the base line

// The steps of the scale: 1, 2, 5, 10, 20, 50, ... the first that puts
// the largest figure within four steps.
std::int64_t ScaleStep(std::int64_t largest) {
  // Four steps reach the largest figure: step >= largest / 4, rounded up.
  const std::int64_t least = largest / 4 + (largest % 4 != 0 ? 1 : 0);
  std::int64_t magnitude = 1;
  for (;;) {
    for (const std::int64_t factor : {1, 2, 5}) {
      const std::int64_t step = factor * magnitude;
      if (step >= least) return step;
    }
    if (magnitude > std::numeric_limits<std::int64_t>::max() / 100) {
      return largest;
    }
    magnitude *= 10;
  }
}

void AppendSvg(std::string& page, const Chart& chart) {
  std::int64_t largest = 1;
  for (const Bar& bar : chart.bars) {
    if (bar.value) largest = std::max(largest, *bar.value);
  }
  const std::int64_t step = ScaleStep(largest);
  // The tick at or above the largest figure, as far as 64 bits reach.
  const std::int64_t ticks =
      largest / step +
      (largest % step != 0 &&
               largest / step < std::numeric_limits<std::int64_t>::max() / step
           ? 1
           : 0);
  const std::int64_t top = ticks * step;
  const double plotWidth = kWidth - kLeft - kRight;
  const double plotHeight = kBottom - kTop;
  const auto yOf = [&](std::int64_t value) {
    return kBottom - plotHeight * static_cast<double>(std::min(value, top)) /
                         static_cast<double>(top);
  };

  page += "<svg class=\"chart\" viewBox=\"0 0 " + Coordinate(kWidth) + " " +
          Coordinate(kHeight) + "\" role=\"img\" aria-label=\"" + chart.title +
          "\">\n<title>" + chart.title + "</title>\n<g class=\"grid\">\n";
  for (std::int64_t i = 0; i <= ticks; ++i) {
    const std::int64_t tick = i * step;
    const std::string y = Coordinate(yOf(tick));
    if (tick > 0) {
      page += "<line x1=\"";
      page += Coordinate(kLeft) + "\" y1=\"" + y + "\" x2=\"";
      page += Coordinate(kWidth - kRight) + "\" y2=\"" + y + "\"/>\n";
    }
    page += "<text class=\"tick\" x=\"" + Coordinate(kLeft - 6) + "\" y=\"" +
            Coordinate(yOf(tick) + 4) + "\">" + Grouped(tick) + "</text>\n";
  }
  page += "</g>\n<g class=\"bars\">\n";
  const double slot = plotWidth / static_cast<double>(chart.bars.size());
  // Bars of a few months or days of the week stay bars, not blocks.
  const double barWidth =
      std::clamp(slot * (slot > 12 ? 0.72 : 0.8), 1.0, 56.0);
  std::string labels;
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    const Bar& bar = chart.bars[i];
    const double middle = kLeft + slot * (static_cast<double>(i) + 0.5);
    if (bar.value) {
      const std::string kind = bar.current ? "bar current" : "bar";
      const double y = yOf(*bar.value);
      // A run without callers: a sliver on the base line, unlike a day
      // without a run.
      const double height = std::max(kBottom - y, 1.5);
      page += "<rect class=\"" + kind + "\" x=\"" +
              Coordinate(middle - barWidth / 2) + "\" y=\"" +
              Coordinate(kBottom - height) + "\" width=\"" +
              Coordinate(barWidth) + "\" height=\"" + Coordinate(height) +
              "\"/>\n";
      if (chart.valuesOnBars) {
        labels += "<text class=\"value\" x=\"" + Coordinate(middle) +
                  "\" y=\"" + Coordinate(kBottom - height - 5) + "\">" +
                  Grouped(*bar.value) + "</text>\n";
      }
    }
    if (!bar.label.empty()) {
      labels += "<text class=\"label\" x=\"" + Coordinate(middle) + "\" y=\"" +
                Coordinate(kBottom + 16) + "\">" + bar.label + "</text>\n";
    }
    if (!bar.secondLabel.empty()) {
      labels += "<text class=\"label year\" x=\"" + Coordinate(middle) +
                "\" y=\"" + Coordinate(kBottom + 31) + "\">" + bar.secondLabel +
                "</text>\n";
    }
  }
  page += "</g>\n<g class=\"axis\">\n<line x1=\"" + Coordinate(kLeft) +
          "\" y1=\"" + Coordinate(kBottom) + "\" x2=\"" +
          Coordinate(kWidth - kRight) + "\" y2=\"" + Coordinate(kBottom) +
          "\"/>\n" + labels + "</g>\n</svg>\n";
}

void AppendTable(std::string& page, const Chart& chart) {
  page +=
      "<div class=\"figures\" role=\"region\" tabindex=\"0\" "
      "aria-labelledby=\"" +
      chart.id + "-table-caption\">\n<table>\n<caption id=\"" + chart.id +
      "-table-caption\">" + chart.title + "</caption>\n<thead><tr>";
  for (std::size_t i = 0; i < chart.columns.size(); ++i) {
    page += "<th scope=\"col\">" + chart.columns[i] + "</th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  if (chart.rows.empty()) {
    page += "<tr><td colspan=\"" + std::to_string(chart.columns.size()) +
            "\">No runs yet.</td></tr>\n";
  }
  for (const Row& row : chart.rows) {
    page += "<tr><th scope=\"row\">" + row.heading + "</th>";
    for (const std::string& cell : row.cells) page += "<td>" + cell + "</td>";
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n";
}

void AppendChart(std::string& page, const Chart& chart) {
  page += "<section aria-labelledby=\"" + chart.id + "-heading\">\n<h2 id=\"" +
          chart.id + "-heading\">" + chart.heading + "</h2>\n";
  if (!chart.note.empty()) page += "<p>" + chart.note + "</p>\n";
  page += "<div class=\"chart-row\">\n";
  AppendSvg(page, chart);
  AppendTable(page, chart);
  page += "</div>\n</section>\n";
}

std::string ShortMonth(int month) {
  return std::string(MonthName(month).substr(0, 3));
}

Chart DaysChart(const DaySpan& span) {
  Chart chart;
  chart.id = "days";
  chart.heading = "Callers per day";
  chart.title = "Callers per day, " + DateInWords(span.days.front().date) +
                " to " + DateInWords(span.days.back().date);
  chart.note = "The " + std::to_string(span.days.size()) +
               " days up to today. A day without a run is left blank; a run "
               "without callers is a sliver on the base line. Today is "
               "marked in orange.";
  chart.columns = {"Date", "Callers", "Minutes"};
  bool yearShown = false;
  for (const DaySlot& day : span.days) {
    const Date& date = day.date;
    Bar bar;
    bar.current = &day == &span.days.back();
    if (date.day == 1) {
      bar.label = std::to_string(date.day) + " " + ShortMonth(date.month);
      if (!yearShown || date.month == 1) {
        bar.secondLabel = std::to_string(date.year);
        yearShown = true;
      }
    } else if (date.day == 15) {
      bar.label = "15";
    }
    if (day.listed) {
      bar.value = day.calls;
      chart.rows.push_back({IsoDateText(date) + (bar.current ? " (today)" : ""),
                            {Grouped(day.calls), Grouped(day.minutes)}});
    }
    chart.bars.push_back(bar);
  }
  return chart;
}

Chart MonthsChart(const MonthSpan& span) {
  Chart chart;
  chart.id = "months";
  chart.heading = "Callers per month";
  const std::size_t count = span.months.size();
  const auto monthText = [](const MonthSlot& month) {
    return std::string(MonthName(month.month)) + " " +
           std::to_string(month.year);
  };
  chart.title = "Callers per month, " + monthText(span.months.front()) +
                (count > 1 ? " to " + monthText(span.months.back()) : "");
  chart.note = count > 1 ? "Every month from the history's first to this "
                           "one, which is so far and marked in orange."
                         : "This month so far.";
  chart.columns = {"Month", "Callers", "Minutes"};
  chart.valuesOnBars = count <= 12;
  for (const MonthSlot& month : span.months) {
    const bool first = &month == &span.months.front();
    Bar bar;
    bar.current = month.current;
    if (count <= 24) {
      bar.label = ShortMonth(month.month);
      if (first || month.month == 1) {
        bar.secondLabel = std::to_string(month.year);
      }
    } else if (month.month == 1 || (first && month.month <= 9)) {
      bar.label = std::to_string(month.year);
    }
    if (month.listed) {
      bar.value = month.sums.calls;
      chart.rows.push_back(
          {std::to_string(month.year) + "-" + TwoDigits(month.month) +
               (bar.current ? " (so far)" : ""),
           {Grouped(month.sums.calls), Grouped(month.sums.minutes)}});
    }
    chart.bars.push_back(bar);
  }
  return chart;
}

std::string SinceText(const TrendsModel& model) {
  if (!model.countedSince) return "";
  return " since " + DateInWords(*model.countedSince);
}

Chart HoursChart(const TrendsModel& model) {
  Chart chart;
  chart.id = "hours";
  chart.heading = "Calls by hour of the day";
  chart.title = "Calls by hour of the day" + SinceText(model);
  chart.note =
      "All the calls the history has counted, by the hour each caller "
      "logged off.";
  chart.columns = {"Hour", "Calls"};
  for (int hour = 0; hour < 24; ++hour) {
    Bar bar;
    bar.value = model.allDays.callsByHour[static_cast<std::size_t>(hour)];
    bar.label = TwoDigits(hour);
    chart.bars.push_back(bar);
    chart.rows.push_back({TwoDigits(hour) + ":00–" + TwoDigits(hour) + ":59",
                          {Grouped(*bar.value)}});
  }
  return chart;
}

Chart WeekdaysChart(const TrendsModel& model) {
  Chart chart;
  chart.id = "weekdays";
  chart.heading = "Calls by day of the week";
  chart.title = "Calls by day of the week" + SinceText(model);
  chart.note = "All the days counted, by the day of the week.";
  chart.columns = {"Day", "Calls"};
  chart.valuesOnBars = true;
  for (int weekday = 0; weekday < 7; ++weekday) {
    Bar bar;
    bar.value = model.allDays.callsByWeekday[static_cast<std::size_t>(weekday)];
    bar.label = std::string(WeekdayName(weekday).substr(0, 3));
    chart.bars.push_back(bar);
    chart.rows.push_back(
        {std::string(WeekdayName(weekday)), {Grouped(*bar.value)}});
  }
  return chart;
}

// The figures of the reports' first sentences, as a list.
void AppendFigures(std::string& page, const ReportFigures& figures) {
  const auto minutesText = [](std::int64_t value) {
    return Grouped(value) + (value == 1 ? " minute" : " minutes");
  };
  const std::pair<std::string_view, std::string> items[] = {
      {"Callers", Grouped(Figure(figures, &CounterSet::calls))},
      {"Time online", minutesText(Figure(figures, &CounterSet::minutesOnline))},
      {"Average call", minutesText(figures.averageCall)},
      {"Longest call", minutesText(Figure(figures, &CounterSet::longestCall))},
      {"New users", Grouped(Figure(figures, &CounterSet::newUsers))},
      {"Refused to register",
       Grouped(Figure(figures, &CounterSet::registrationRefusals))},
      {"Callers in graphics mode",
       Grouped(Figure(figures, &CounterSet::graphicsCallers))},
      {"Callers in non-graphics mode",
       Grouped(Figure(figures, &CounterSet::plainCallers))},
  };
  page += "<dl class=\"totals\">\n";
  for (const auto& [name, value] : items) {
    page += "<dt>" + std::string(name) + "</dt><dd>" + value + "</dd>\n";
  }
  page += "</dl>\n";
}

void AppendTotals(std::string& page, const TrendsModel& model) {
  const Trends& trends = model.board;
  page +=
      "<section aria-labelledby=\"totals-heading\">\n"
      "<h2 id=\"totals-heading\">All time</h2>\n";
  if (trends.historyMissing) {
    page +=
        "<p>The counters of TALVOR.DAT as they stand, in 16 bits: there "
        "is no history yet to count them exactly.</p>\n";
  } else {
    page += "<p>Exact figures, beyond the 16 bits of TALVOR.DAT";
    if (model.countedSince) {
      page += ", counted since the history began on " +
              LongDate(*model.countedSince);
    }
    page += ": ";
    if (trends.baselineDate && trends.baseline == ExactCounts{}) {
      page += "from nothing counted before, every run added in full.</p>\n";
    } else if (trends.baselineDate) {
      page += "the counters TALVOR.DAT held on " +
              IsoDateText(*trends.baselineDate) + " (" +
              Grouped(trends.baseline.Of(&CounterSet::calls)) +
              " callers and " +
              Grouped(trends.baseline.Of(&CounterSet::minutesOnline)) +
              " minutes), and every run since added in full.</p>\n";
    } else {
      page += "every run added in full.</p>\n";
    }
  }
  AppendFigures(page, model.allTime);
  if (trends.missedRuns > 0) {
    page += "<p class=\"note\">In " + Grouped(trends.missedRuns) +
            (trends.missedRuns == 1 ? " run" : " runs") +
            " the caller log did not hold the record the run before ended "
            "with: records may have been missed.</p>\n";
  }
  if (trends.skippedLines > 0) {
    page += "<p class=\"note\">" + Grouped(trends.skippedLines) +
            (trends.skippedLines == 1 ? " line" : " lines") +
            " of the history could not be read and " +
            (trends.skippedLines == 1 ? "was" : "were") + " left out.</p>\n";
  }
  page += "</section>\n";
}

void AppendToday(std::string& page, const TrendsModel& model) {
  page +=
      "<section aria-labelledby=\"today-heading\">\n"
      "<h2 id=\"today-heading\">Today so far</h2>\n<p>" +
      LongDate(model.board.today) + ".</p>\n";
  AppendFigures(page, model.today);
  page += "</section>\n";
}

void AppendReports(std::string& page, const Trends& trends,
                   const Cp437Converter& converter) {
  page +=
      "<section aria-labelledby=\"reports-heading\">\n"
      "<h2 id=\"reports-heading\">The reports</h2>\n"
      "<p>As the board shows them to its callers.</p>\n";
  const std::pair<std::string_view, const ShownReport*> reports[] = {
      {"All-time report", &trends.allTimeReport},
      {"Daily report", &trends.dailyReport},
  };
  for (const auto& [name, report] : reports) {
    page += "<h3>" + std::string(name) + "</h3>\n";
    if (report->state == ShownReport::kNoReport) {
      page +=
          "<p class=\"note\">The file at its name is no report (it is longer "
          "than a report can be): it is not shown.</p>\n";
      continue;
    }
    if (report->bytes.empty()) {
      page += "<p>There is none yet.</p>\n";
      continue;
    }
    // The parser drops one line end right after <pre>: this one, so that
    // a report that begins with an empty line keeps it.
    page += "<pre>\n" +
            Escaped(converter.Utf8Of(report->bytes, Layout::kText)) +
            "</pre>\n";
  }
  page += "</section>\n";
}

constexpr std::string_view kStyle = R"(:root { color-scheme: light; }
body { margin: 0 auto; max-width: 66rem; padding: 1rem 1.5rem 3rem;
  font-family: system-ui, "DejaVu Sans", "Segoe UI", sans-serif;
  line-height: 1.45; color: #1f2430; background: #f8f7f3; }
header { border-bottom: 3px solid #3b6ea5; margin-bottom: 1rem; }
h1 { font-size: 2rem; margin: .6rem 0 .1rem; }
h2 { font-size: 1.3rem; margin: 2.2rem 0 .4rem; padding-bottom: .2rem;
  border-bottom: 1px solid #d9d5cb; }
h3 { font-size: 1.05rem; margin: 1.2rem 0 .4rem; }
p { margin: .3rem 0 .7rem; }
.lead { color: #4b5262; }
.note { background: #fff3d4; border-left: 4px solid #e0a526;
  padding: .45rem .8rem; }
.chart-row { display: flex; flex-wrap: wrap; gap: 1rem 1.5rem;
  align-items: flex-start; }
svg.chart { flex: 3 1 30rem; min-width: 0; height: auto; background: #fff;
  border: 1px solid #e2dfd6; border-radius: 6px; }
svg .bar { fill: #3b6ea5; }
svg .bar.current { fill: #d9822b; }
svg .grid line { stroke: #e8e5de; stroke-width: 1; }
svg .axis line { stroke: #7d8290; stroke-width: 1; }
svg text { fill: #5a6070; font-size: 12px; }
svg .tick { text-anchor: end; }
svg .label, svg .value { text-anchor: middle; }
svg .year { fill: #8a8f9c; }
svg .value { fill: #2a2f3a; font-size: 11px; }
.figures { flex: 1 1 18rem; max-height: 17.5rem; overflow: auto;
  background: #fff; border: 1px solid #e2dfd6; border-radius: 6px; }
table { border-collapse: collapse; width: 100%; font-size: .88rem;
  font-variant-numeric: tabular-nums; }
caption { text-align: left; font-weight: 600; padding: .45rem .7rem; }
th, td { padding: .12rem .7rem; text-align: right; }
thead th { position: sticky; top: 0; background: #eef1f6;
  border-bottom: 1px solid #d5dae3; }
thead th:first-child, tbody th { text-align: left; font-weight: normal;
  white-space: nowrap; }
tbody tr:nth-child(even) { background: #f6f7fa; }
.pair { display: flex; flex-wrap: wrap; gap: 0 2rem; }
.pair section { flex: 1 1 24rem; }
dl.totals { display: grid; grid-template-columns: 1fr max-content;
  margin: .6rem 0; background: #fff; border: 1px solid #e2dfd6;
  border-radius: 6px; padding: .3rem .9rem; }
dt, dd { padding: .3rem 0; border-bottom: 1px solid #eeece6; }
dt:last-of-type, dd:last-of-type { border-bottom: none; }
dt { color: #4b5262; }
dd { margin: 0; padding-left: 1.5rem; text-align: right; font-weight: 600;
  font-variant-numeric: tabular-nums; }
pre { background: #141a26; color: #dfe5ee; padding: .9rem 1rem;
  border-radius: 6px; overflow-x: auto; line-height: 1.25;
  font-family: "DejaVu Sans Mono", "Cascadia Mono", monospace;
  font-size: .85rem; }
footer { margin-top: 2.5rem; color: #7a7f8c; font-size: .85rem; }
)";

}  // namespace

std::string HtmlPage(const TrendsModel& model) {
  const Trends& trends = model.board;
  const Cp437Converter converter;
  std::string_view nameBytes = trends.boardName;
  // The configuration may pad the name with blanks to centre it.
  while (!nameBytes.empty() && nameBytes.front() == ' ') {
    nameBytes.remove_prefix(1);
  }
  while (!nameBytes.empty() && nameBytes.back() == ' ') {
    nameBytes.remove_suffix(1);
  }
  const std::string name =
      nameBytes.empty() ? std::string("The board")
                        : Escaped(converter.Utf8Of(nameBytes, Layout::kLine));

  std::string page;
  page.reserve(std::size_t{64} * 1024);
  page +=
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<title>" +
      name + " – callers over time</title>\n<style>\n" + std::string(kStyle) +
      "</style>\n</head>\n<body>\n<header>\n<h1>" + name +
      "</h1>\n<p class=\"lead\">Callers over time, up to " +
      LongDate(trends.today);
  if (trends.lastCommit) {
    const LocalTime& time = *trends.lastCommit;
    page += "; the last run counted on " + IsoDateText(time.date) + " at " +
            TwoDigits(time.hour) + ":" + TwoDigits(time.minute) + ":" +
            TwoDigits(time.second);
  }
  page += ".</p>\n";
  if (trends.historyMissing) {
    page +=
        "<p class=\"note\">There is no history yet: these figures are "
        "those of TALVOR.DAT alone. The history starts with the next "
        "run.</p>\n";
  }
  page += "</header>\n<main>\n";
  AppendChart(page, DaysChart(model.lastNinetyDays));
  AppendChart(page, MonthsChart(model.months));
  AppendChart(page, HoursChart(model));
  AppendChart(page, WeekdaysChart(model));
  page += "<div class=\"pair\">\n";
  AppendTotals(page, model);
  AppendToday(page, model);
  page += "</div>\n";
  AppendReports(page, trends, converter);
  page +=
      "</main>\n<footer>\n<p>Made by talvor-trends from the board's "
      "history TALVOR.HST and its state TALVOR.DAT.</p>\n</footer>\n"
      "</body>\n</html>\n";
  return page;
}

}  // namespace talvor
