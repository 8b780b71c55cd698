// The page is written in one pass, top to bottom, in the order a reader
// meets it: the name (with several boards, a table of them, then each
// board in turn), the comparisons with earlier days, the bar charts each
// with its table, the heat map of weekdays and hours with its table, the
// totals, today, the reports. Everything it needs is inside it: the style
// in a <style> element and the charts drawn in HTML and CSS, so the file
// can be copied to any web server or opened from the disk as it is.
//
// The file keeps these divisions:
//   text      escaping, figures, dates and changes as the page writes them
//   charts    the bar charts: a scale, bars placed in per cent of the
//             plot's width and height, stretches of days without a run
//             and before the history, labels, a legend
//   heat map  the calls by weekday and hour, in five shades
//   board     the comparisons, the charts, the totals and the reports of
//             one board
//   page      the head, the style, and one board or several
//
// The charts are not scaled drawings: their text keeps its size at any
// width and only the bars reflow, so that a phone shows the labels as
// large as a desktop does; labels that would crowd a narrow chart are
// marked minor and left out there.
#include "trends/html_page.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "textio/calendar.h"
#include "textio/number_text.h"
#include "trends/cp437_text.h"

namespace talvor {
namespace {

// ---------------------------------------------------------------- text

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

// The length of the UTF-8 character at the start of `bytes`, 0 when it is
// none: a stray or overlong byte, a surrogate, past U+10FFFF.
std::size_t Utf8Length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
  };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  unsigned low = 0x80;
  unsigned high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

// A path as the command line gave it, in the page's UTF-8: a byte that is
// no character of UTF-8, or a control character, becomes U+FFFD.
std::string PathText(std::string_view bytes) {
  std::string text;
  while (!bytes.empty()) {
    const auto lead = static_cast<unsigned char>(bytes.front());
    std::size_t length = 1;
    if (lead >= 0x80) length = Utf8Length(bytes);
    if (length == 0 || lead < 0x20 || lead == 0x7F) {
      text += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
      continue;
    }
    text += bytes.substr(0, length);
    bytes.remove_prefix(length);
  }
  return Escaped(text);
}

// 70295 as "70,295".
std::string Grouped(std::int64_t value) {
  const std::string digits = std::to_string(value);
  // A minus sign is copied ahead and kept out of the grouping, so that -123456 becomes "-123,456"
  // and not "-,123,456". The digits come from the text, so the smallest 64-bit value needs no
  // negation.
  const std::size_t first = value < 0 ? 1 : 0;
  std::string grouped = digits.substr(0, first);
  for (std::size_t i = first; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three, except before the first
    // digit. In 70295 that is at the third digit, with three left: "70,295".
    if (i > first && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A figure with its sign: "+1,200", "0", "−35" (a minus sign, not a
// hyphen).
std::string Signed(std::int64_t value) {
  if (value > 0) return "+" + Grouped(value);
  if (value < 0) return "\xE2\x88\x92" + Grouped(value).substr(1);
  return "0";
}

// "+3 (+50%)", "0 (0%)", "−10 (−11%)", or "+6" without a percent.
std::string ChangeText(const Change& change) {
  std::string text = Signed(change.difference);
  if (change.percent) text += " (" + Signed(*change.percent) + "%)";
  return text;
}

// A share of a whole in per cent, for the style of the charts: at most
// two decimals, none when whole.
std::string Percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result + "%";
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

std::string ShortMonth(int month) {
  return std::string(MonthName(month).substr(0, 3));
}

std::string ShortWeekday(int weekday) {
  return std::string(WeekdayName(weekday).substr(0, 3));
}

// "09:00–09:59".
std::string HourRange(int hour) {
  return TwoDigits(hour) + ":00–" + TwoDigits(hour) + ":59";
}

// The days of a period in short: "1–2 Jan 2027", "27 Nov – 3 Dec 2026",
// "27 Dec 2026 – 2 Jan 2027", "1 Jan 2027".
std::string RangeText(const Date& first, const Date& last) {
  const auto day = [](const Date& date) {
    return std::to_string(date.day) + " " + ShortMonth(date.month);
  };
  std::string end = day(last) + " " + std::to_string(last.year);
  if (first.year != last.year) {
    return day(first) + " " + std::to_string(first.year) + " – " + end;
  }
  if (first.month != last.month) return day(first) + " – " + end;
  if (first.day != last.day) return std::to_string(first.day) + "–" + end;
  return end;
}

// "2027-01-02 at 18:30:05".
std::string MomentText(const LocalTime& time) {
  return IsoDateText(time.date) + " at " + ClockText(time);
}

// The board's name in UTF-8, escaped, without the blanks that centre it.
std::string NameOf(const Trends& trends, const Cp437Converter& converter) {
  std::string_view bytes = trends.boardName;
  while (!bytes.empty() && bytes.front() == ' ') bytes.remove_prefix(1);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return bytes.empty() ? std::string("The board")
                       : Escaped(converter.Utf8Of(bytes, Layout::kLine));
}

// Where a board's section of the page stands: the prefix of its ids, unique
// to it, and the level of its sections' headings.
struct Place {
  std::string prefix;
  int level = 2;

  std::string Id(std::string_view name) const {
    return prefix + std::string(name);
  }
  // "<h2 id="...">", and its end tag.
  std::string Open(std::string_view id) const {
    return "<h" + std::to_string(level) + " id=\"" + Id(id) + "\">";
  }
  std::string Close(int below = 0) const {
    return "</h" + std::to_string(level + below) + ">\n";
  }
  // The opening of section `name`, labelled by its heading "name-heading".
  std::string Section(std::string_view name, std::string_view heading) const {
    const std::string id = std::string(name) + "-heading";
    return "<section aria-labelledby=\"" + Id(id) + "\">\n" + Open(id) +
           std::string(heading) + Close();
  }
};

// ---------------------------------------------------------------- charts

// One slot of a bar chart.
struct Bar {
  enum Kind {
    kFigure,
    // The history covers the day (or month) but nothing ran: hatched.
    kNoRun,
    // Before the history: nothing was counted, and the slot stays blank.
    kBeforeHistory,
  };
  Kind kind = kFigure;
  std::int64_t value = 0;
  // The day or month the figures end with.
  bool current = false;
  // Under the slot, on the first and the second line; empty for none.
  std::string label;
  std::string secondLabel;
  // Left out where the chart is narrow.
  bool minorLabel = false;
};

// One row of a chart's table: its cells as text, already escaped.
struct Row {
  std::string heading;
  // One cell fewer than the chart has columns, since the heading fills the first column.
  std::vector<std::string> cells;
};

// One key of a chart's legend: the class that draws its swatch, and its
// text.
struct Key {
  std::string_view kind;
  std::string text;
};

struct Chart {
  std::string id;  // "days", "months", ...
  std::string heading;
  std::string title;  // of the drawing and the table's caption
  std::string note;   // under the heading; may be empty
  std::vector<Bar> bars;
  std::vector<std::string> columns;  // the table's column headings
  std::vector<Row> rows;
  // Each bar's figure written above it, where the chart is wide; and where
  // it is narrow too.
  bool valuesOnBars = false;
  bool valuesWhenNarrow = false;
  // An outline over the last slot, up to this figure (this month's
  // estimate): it does not set the scale.
  std::optional<std::int64_t> outline;
  // Written in a blank before the history that fills half the chart.
  std::string beforeText;
  std::vector<Key> legend;
};

// The steps of the scale: 1, 2, 5, 10, 20, 50, ... the first that puts
// the largest figure within four steps.
std::int64_t ScaleStep(std::int64_t largest) {
  // Four steps reach the largest figure: step >= largest / 4, rounded up.
  const std::int64_t least = largest / 4 + (largest % 4 != 0 ? 1 : 0);
  // The powers of ten are tried upward with 1, 2 and 5 in turn. For a largest figure of 70295,
  // least is 17574, so 10000 is passed over and 20000 is the step.
  std::int64_t magnitude = 1;
  for (;;) {
    for (const std::int64_t factor : {1, 2, 5}) {
      const std::int64_t step = factor * magnitude;
      if (step >= least) return step;
    }
    // Stops before a product can overflow: a magnitude that passes this test is at most a
    // hundredth of the limit, so ten times it and then five times that still fit. Beyond this the
    // largest figure is itself the step, which makes a scale of one tick.
    if (magnitude > std::numeric_limits<std::int64_t>::max() / 100) {
      return largest;
    }
    magnitude *= 10;
  }
}

// The scale of a chart: its step, the number of steps, and the figure at
// its top.
struct Scale {
  std::int64_t step = 1;
  std::int64_t ticks = 1;
  std::int64_t top = 1;

  // The height of `value` in per cent of the plot's, held to the plot.
  double HeightOf(std::int64_t value) const {
    return 100.0 *
           static_cast<double>(std::clamp<std::int64_t>(value, 0, top)) /
           static_cast<double>(top);
  }
};

// The scale of the bars' figures: the estimate outlined over a bar is not
// one of them.
Scale ScaleOf(const std::vector<Bar>& bars) {
  std::int64_t largest = 1;
  for (const Bar& bar : bars) {
    if (bar.kind == Bar::kFigure) largest = std::max(largest, bar.value);
  }
  Scale scale;
  scale.step = ScaleStep(largest);
  // The tick at or above the largest figure, as far as 64 bits reach.
  scale.ticks =
      largest / scale.step +
      (largest % scale.step != 0 &&
               largest / scale.step <
                   std::numeric_limits<std::int64_t>::max() / scale.step
           ? 1
           : 0);
  scale.top = scale.ticks * scale.step;
  return scale;
}

void AppendScale(std::string& page, const Scale& scale) {
  page += "<div class=\"ticks\">\n";
  for (std::int64_t i = 0; i <= scale.ticks; ++i) {
    page += "<span style=\"bottom:" + Percent(scale.HeightOf(i * scale.step)) +
            "\">" + Grouped(i * scale.step) + "</span>\n";
  }
  page += "</div>\n";
}

// The stretches of slots of `kind` one after another, each one element
// from its first slot to its last.
void AppendStretches(std::string& page, const Chart& chart, Bar::Kind kind,
                     std::string_view className) {
  const std::size_t count = chart.bars.size();
  const double slot = 100.0 / static_cast<double>(count);
  for (std::size_t first = 0; first < count;) {
    if (chart.bars[first].kind != kind) {
      ++first;
      continue;
    }
    std::size_t end = first;
    while (end < count && chart.bars[end].kind == kind) ++end;
    page += "<div class=\"" + std::string(className) +
            "\" style=\"left:" + Percent(slot * static_cast<double>(first)) +
            ";width:" + Percent(slot * static_cast<double>(end - first)) +
            "\">";
    if (kind == Bar::kBeforeHistory && !chart.beforeText.empty() &&
        2 * (end - first) >= count) {
      page += "<span>" + chart.beforeText + "</span>";
    }
    page += "</div>\n";
    first = end;
  }
}

// The bars, their figures, and the outline over the last slot.
void AppendBars(std::string& page, const Chart& chart, const Scale& scale) {
  const double slot = 100.0 / static_cast<double>(chart.bars.size());
  std::string values;
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    const Bar& bar = chart.bars[i];
    if (bar.kind != Bar::kFigure) continue;
    const std::string left =
        "left:" + Percent(slot * (static_cast<double>(i) + 0.5));
    const std::string height = Percent(scale.HeightOf(bar.value));
    page += bar.current ? "<div class=\"bar current\"" : "<div class=\"bar\"";
    page += " style=\"" + left;
    page += ";height:" + height + "\"></div>\n";
    if (chart.valuesOnBars) {
      values += chart.valuesWhenNarrow ? "<span class=\"value kept\""
                                       : "<span class=\"value\"";
      values += " style=\"" + left;
      values += ";bottom:" + height + "\">" + Grouped(bar.value) + "</span>\n";
    }
  }
  if (chart.outline) {
    const bool beyond = *chart.outline > scale.top;
    page += std::string("<div class=\"estimate") + (beyond ? " beyond" : "") +
            "\" style=\"left:" +
            Percent(slot * (static_cast<double>(chart.bars.size()) - 0.5)) +
            ";height:" + Percent(scale.HeightOf(*chart.outline)) +
            "\"></div>\n";
  }
  page += values;
}

void AppendLabels(std::string& page, const Chart& chart) {
  const double slot = 100.0 / static_cast<double>(chart.bars.size());
  page += "<div class=\"labels\">\n";
  for (std::size_t i = 0; i < chart.bars.size(); ++i) {
    const Bar& bar = chart.bars[i];
    if (bar.label.empty()) continue;
    page += std::string("<span") + (bar.minorLabel ? " class=\"minor\"" : "") +
            " style=\"left:" + Percent(slot * (static_cast<double>(i) + 0.5)) +
            "\">" + bar.label;
    if (!bar.secondLabel.empty()) {
      page += "<span class=\"year\">" + bar.secondLabel + "</span>";
    }
    page += "</span>\n";
  }
  page += "</div>\n";
}

void AppendDrawing(std::string& page, const Chart& chart) {
  const Scale scale = ScaleOf(chart.bars);
  // The scale's column as wide as its longest figure, and each bar about
  // three quarters of its slot.
  const std::size_t widest = Grouped(scale.top).size();
  page += "<div class=\"chart\" role=\"img\" aria-label=\"" + chart.title +
          "\" style=\"--ticks:" + std::to_string(widest) +
          "ch;--bar:" + Percent(76.0 / static_cast<double>(chart.bars.size())) +
          "\">\n";
  AppendScale(page, scale);
  page += "<div class=\"plot\">\n";
  for (std::int64_t i = 1; i <= scale.ticks; ++i) {
    page += "<div class=\"rule\" style=\"bottom:" +
            Percent(scale.HeightOf(i * scale.step)) + "\"></div>\n";
  }
  AppendStretches(page, chart, Bar::kNoRun, "no-run");
  AppendStretches(page, chart, Bar::kBeforeHistory, "before");
  AppendBars(page, chart, scale);
  page += "</div>\n";
  AppendLabels(page, chart);
  page += "</div>\n";
}

void AppendLegend(std::string& page, const std::vector<Key>& legend) {
  if (legend.empty()) return;
  page += "<ul class=\"legend\">\n";
  for (const Key& key : legend) {
    page += "<li class=\"key-" + std::string(key.kind) + "\">" + key.text +
            "</li>\n";
  }
  page += "</ul>\n";
}

// A table of figures in a box that scrolls on its own when it is too wide
// or too long for its place, named by its caption; `kind` adds classes to
// the box.
void AppendTable(std::string& page, const std::string& id,
                 const std::string& caption,
                 const std::vector<std::string>& columns,
                 const std::vector<Row>& rows, std::string_view kind = "") {
  page += "<div class=\"figures" +
          (kind.empty() ? std::string() : " " + std::string(kind)) +
          "\" role=\"region\" tabindex=\"0\" aria-labelledby=\"" + id +
          "-caption\">\n<table id=\"" + id + "\">\n<caption id=\"" + id +
          "-caption\">" + caption + "</caption>\n<thead><tr>";
  for (const std::string& column : columns) {
    page += "<th scope=\"col\">" + column + "</th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  if (rows.empty()) {
    page += "<tr><td colspan=\"" + std::to_string(columns.size()) +
            "\">No runs yet.</td></tr>\n";
  }
  for (const Row& row : rows) {
    page += "<tr><th scope=\"row\">" + row.heading + "</th>";
    for (const std::string& cell : row.cells) page += "<td>" + cell + "</td>";
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n";
}

void AppendChart(std::string& page, const Chart& chart, const Place& place) {
  page += place.Section(chart.id, chart.heading);
  if (!chart.note.empty()) page += "<p>" + chart.note + "</p>\n";
  page += "<div class=\"chart-row\">\n<div class=\"drawing\">\n";
  AppendDrawing(page, chart);
  AppendLegend(page, chart.legend);
  page += "</div>\n";
  AppendTable(page, place.Id(chart.id) + "-table", chart.title, chart.columns,
              chart.rows);
  page += "</div>\n</section>\n";
}

// The kind of a slot that the history does not list.
Bar::Kind MissingKind(bool beforeHistory) {
  return beforeHistory ? Bar::kBeforeHistory : Bar::kNoRun;
}

// The chart's note and keys for the days before the history, when it
// holds some: the day the history begins.
void NoteTheHistorysStart(Chart& chart, const std::optional<Date>& start,
                          std::string_view slots) {
  const bool before = std::any_of(
      chart.bars.begin(), chart.bars.end(),
      [](const Bar& bar) { return bar.kind == Bar::kBeforeHistory; });
  if (!before) return;
  const std::string begins =
      start ? "The history begins on " + DateInWords(*start)
            : std::string("There is no history yet");
  chart.note += " " + begins + ": the " + std::string(slots) +
                " before it are left blank.";
  chart.beforeText = start ? "No history before " + DateInWords(*start)
                           : std::string("No history yet");
  chart.legend.push_back({"before", "Before the history"});
}

Chart DaysChart(const DaySpan& span, const std::optional<Date>& start) {
  Chart chart;
  chart.id = "days";
  chart.heading = "Callers per day";
  chart.title = "Callers per day, " + DateInWords(span.days.front().date) +
                " to " + DateInWords(span.days.back().date);
  chart.note = "The " + std::to_string(span.days.size()) +
               " days up to today. A day without a run is hatched at the base "
               "line; a run without callers is a sliver on it.";
  chart.columns = {"Date", "Callers", "Minutes"};
  chart.legend = {
      {"bar", "Callers"}, {"current", "Today"}, {"no-run", "No run that day"}};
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
    } else {
      bar.kind = MissingKind(day.beforeHistory);
    }
    chart.bars.push_back(bar);
  }
  NoteTheHistorysStart(chart, start, "days");
  return chart;
}

// The step of the years labelled under a chart of `years` years, so that
// each label has about 44 pixels in a plot `width` pixels wide.
int YearStep(int years, int width) {
  for (const int step : {1, 2, 5, 10, 20, 50, 100}) {
    if (years / step * 44 <= width) return step;
  }
  return 200;
}

// The labels of the months: each month's short name when there are 24 or
// fewer, the quarters' alone where the chart is narrow; else the years.
void LabelMonths(std::vector<Bar>& bars, const MonthSpan& span) {
  const std::size_t count = span.months.size();
  const int years = static_cast<int>(count / 12);
  const int wideStep = YearStep(years, 560);
  const int narrowStep = YearStep(years, 260);
  for (std::size_t i = 0; i < count; ++i) {
    const MonthSlot& month = span.months[i];
    Bar& bar = bars[i];
    const bool first = i == 0;
    const bool quarter = month.month % 3 == 1;
    if (count <= 24) {
      if (count <= 12 || quarter) bar.label = ShortMonth(month.month);
      bar.minorLabel = count > 6 && count <= 12 && !quarter && !first;
      if (first || month.month == 1) {
        bar.secondLabel = std::to_string(month.year);
      }
    } else if ((month.month == 1 || (first && month.month <= 9)) &&
               month.year % wideStep == 0) {
      bar.label = std::to_string(month.year);
      bar.minorLabel = month.year % narrowStep != 0;
    }
  }
}

Chart MonthsChart(const MonthSpan& span, const MonthEstimate& estimate,
                  const std::optional<Date>& start) {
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
  chart.note = (count > 1 ? "Every month from the history's first to this "
                            "one, which is so far."
                          : std::string("This month so far.")) +
               " The bars are scaled to the months counted; the dashed "
               "outline is this month's estimate as a whole.";
  chart.columns = {"Month", "Callers", "Minutes"};
  chart.valuesOnBars = count <= 12;
  chart.outline = estimate.calls;
  chart.bars.resize(count);
  LabelMonths(chart.bars, span);
  for (std::size_t i = 0; i < count; ++i) {
    const MonthSlot& month = span.months[i];
    Bar& bar = chart.bars[i];
    bar.current = month.current;
    const std::string name =
        std::to_string(month.year) + "-" + TwoDigits(month.month);
    if (month.listed) {
      bar.value = month.sums.calls;
      chart.rows.push_back(
          {name + (bar.current ? " (so far)" : ""),
           {Grouped(month.sums.calls), Grouped(month.sums.minutes)}});
    } else {
      bar.kind = MissingKind(month.beforeHistory);
    }
    if (bar.current) {
      chart.rows.push_back(
          {name + " (estimate)",
           {Grouped(estimate.calls), Grouped(estimate.minutes)}});
    }
  }
  const Scale scale = ScaleOf(chart.bars);
  chart.legend = {
      {"bar", "Callers"},
      {"current", "This month so far"},
      {"estimate", "This month's estimate, " + Grouped(estimate.calls) +
                       (estimate.calls > scale.top ? ", above the scale" : "")},
      {"no-run", "No run that month"}};
  NoteTheHistorysStart(chart, start, "months");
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
    bar.minorLabel = hour % 3 != 0;
    chart.bars.push_back(bar);
    chart.rows.push_back({HourRange(hour), {Grouped(bar.value)}});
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
  // Seven slots of a phone's width hold figures of five characters.
  chart.valuesWhenNarrow = true;
  for (int weekday = 0; weekday < 7; ++weekday) {
    Bar bar;
    bar.value = model.allDays.callsByWeekday[static_cast<std::size_t>(weekday)];
    bar.label = ShortWeekday(weekday);
    chart.valuesWhenNarrow =
        chart.valuesWhenNarrow && Grouped(bar.value).size() <= 5;
    chart.bars.push_back(bar);
    chart.rows.push_back(
        {std::string(WeekdayName(weekday)), {Grouped(bar.value)}});
  }
  return chart;
}

// -------------------------------------------------------------- heat map

constexpr int kShades = 5;

// The figures of the heat map's shades: equal steps of the range from the
// fewest calls above 0 to the most, so that the shades tell the hours
// apart however busy the board is.
struct Shades {
  std::int64_t least = 1;
  std::int64_t most = 1;

  // 0 for no calls, else 1 to kShades.
  int Of(std::int64_t calls) const {
    if (calls <= 0) return 0;
    using Wide = __int128;
    const Wide span = Wide{most} - least + 1;
    return static_cast<int>(
        (Wide{std::clamp(calls, least, most)} - least) * kShades / span + 1);
  }
  // The figures of `shade` (1 to kShades), "13–24"; empty when no whole
  // figure has it.
  std::string Range(int shade) const {
    using Wide = __int128;
    const Wide span = Wide{most} - least + 1;
    // The first figure of a shade; that after the last is most + 1.
    const auto start = [&](int step) {
      return least + (Wide{step} * span + kShades - 1) / kShades;
    };
    const Wide low = start(shade - 1);
    const Wide high = start(shade) - 1;
    if (low > high) return {};
    const std::string first = Grouped(static_cast<std::int64_t>(low));
    return low == high ? first
                       : first + "–" + Grouped(static_cast<std::int64_t>(high));
  }
};

Shades ShadesOf(const CallSums& sums) {
  std::optional<Shades> shades;
  for (const auto& hours : sums.callsByWeekdayAndHour) {
    for (const std::int64_t calls : hours) {
      if (calls <= 0) continue;
      if (!shades) shades = Shades{calls, calls};
      shades->least = std::min(shades->least, calls);
      shades->most = std::max(shades->most, calls);
    }
  }
  return shades.value_or(Shades{});
}

void AppendHeatDrawing(std::string& page, const CallSums& sums,
                       const std::string& title) {
  const Shades shades = ShadesOf(sums);
  page +=
      "<div class=\"drawing\">\n<div class=\"heat\" role=\"img\" "
      "aria-label=\"" +
      title + "\">\n";
  for (int hour = 0; hour < 24; hour += 3) {
    page += "<span class=\"hour\">" + TwoDigits(hour) + "</span>";
  }
  page += "\n";
  for (int weekday = 0; weekday < 7; ++weekday) {
    const std::string_view name = WeekdayName(weekday);
    page += "<span class=\"day\">" + ShortWeekday(weekday) + "</span>";
    for (int hour = 0; hour < 24; ++hour) {
      const std::int64_t calls =
          sums.callsByWeekdayAndHour[static_cast<std::size_t>(weekday)]
                                    [static_cast<std::size_t>(hour)];
      page += "<div class=\"shade-" + std::to_string(shades.Of(calls)) +
              "\" title=\"" + std::string(name) + " " + TwoDigits(hour) +
              ":00: " + Grouped(calls) + "\"></div>";
    }
    page += "\n";
  }
  page += "</div>\n<ul class=\"legend shades\">\n<li class=\"key-shade-0\">" +
          std::string("None") + "</li>\n";
  for (int shade = 1; shade <= kShades; ++shade) {
    const std::string range = shades.Range(shade);
    if (range.empty()) continue;
    page += "<li class=\"key-shade-" + std::to_string(shade) + "\">" + range +
            "</li>\n";
  }
  page += "</ul>\n</div>\n";
}

void AppendHeatMap(std::string& page, const TrendsModel& model,
                   const Place& place) {
  const CallSums& sums = model.allDays;
  const std::string title =
      "Calls by day of the week and hour" + SinceText(model);
  std::vector<Row> rows;
  for (int hour = 0; hour < 24; ++hour) {
    Row row{HourRange(hour), {}};
    for (int weekday = 0; weekday < 7; ++weekday) {
      const std::int64_t calls =
          sums.callsByWeekdayAndHour[static_cast<std::size_t>(weekday)]
                                    [static_cast<std::size_t>(hour)];
      row.cells.push_back(Grouped(calls));
    }
    rows.push_back(std::move(row));
  }
  std::vector<std::string> columns = {"Hour"};
  for (int weekday = 0; weekday < 7; ++weekday) {
    columns.push_back(ShortWeekday(weekday));
  }
  page += place.Section("heat", "Calls by day of the week and hour") +
          "<p>All the calls the history has counted, by the day and the hour "
          "each caller logged off: the darker, the more calls. The shades "
          "divide the range from the fewest calls to the most.</p>\n"
          "<div class=\"chart-row\">\n";
  AppendHeatDrawing(page, sums, title);
  AppendTable(page, place.Id("heat-table"), title, columns, rows,
              "compact heat-table");
  page += "</div>\n</section>\n";
}

// ----------------------------------------------------------------- board

// The figures of one period of a comparison, "—" for days not counted at
// all.
std::string PeriodFigure(const Period& period, std::int64_t value) {
  return period.daysCounted > 0 ? Grouped(value) : std::string("—");
}

// One comparison as a table: a row for each figure, with this period's,
// the earlier one's and the change; the days of both under the caption.
struct ComparisonTable {
  std::string_view id;
  std::string_view caption;
  std::string_view current;  // the columns' headings
  std::string_view earlier;
};

void AppendComparison(std::string& page, const Comparison& comparison,
                      const ComparisonTable& table, const Place& place) {
  const Period& now = comparison.current;
  const Period& before = comparison.earlier;
  std::string caption = std::string(table.caption) + "<span class=\"period\">" +
                        RangeText(now.first, now.last) + " against " +
                        RangeText(before.first, before.last);
  if (!comparison.earlierWhole) {
    caption += before.daysCounted == 0
                   ? std::string(", none of them counted")
                   : ", " + std::to_string(before.daysCounted) + " of its " +
                         std::to_string(before.days) + " days counted";
  }
  caption += "</span>";
  const struct {
    std::string_view name;
    const Change* change;
  } figures[] = {
      {"Callers", &comparison.calls},
      {"Minutes", &comparison.minutes},
      {"New users", &comparison.newUsers},
  };
  std::vector<Row> rows;
  for (const auto& figure : figures) {
    rows.push_back({std::string(figure.name),
                    {PeriodFigure(now, figure.change->now),
                     PeriodFigure(before, figure.change->before),
                     comparison.earlierWhole ? ChangeText(*figure.change)
                                             : std::string("—")}});
  }
  AppendTable(page, place.Id(table.id), caption,
              {"Figure", std::string(table.current), std::string(table.earlier),
               "Change"},
              rows, "compact");
}

void AppendComparisons(std::string& page, const TrendsModel& model,
                       const Place& place) {
  page += place.Section("compare", "Against earlier days") +
          "<p>This week is the 7 days up to today; this month, the days of "
          "it so far, against the same days of the month before and of a "
          "year before.</p>\n<div class=\"comparisons\">\n";
  AppendComparison(page, model.weekOnWeek,
                   {"compare-week", "This week against the last", "This week",
                    "The 7 days before"},
                   place);
  AppendComparison(page, model.monthOnMonth,
                   {"compare-month", "This month against the last",
                    "This month", "The month before"},
                   place);
  AppendComparison(page, model.yearOnYear,
                   {"compare-year", "This month against a year before",
                    "This month", "A year before"},
                   place);
  page += "</div>\n";
  const bool whole = model.weekOnWeek.earlierWhole &&
                     model.monthOnMonth.earlierWhole &&
                     model.yearOnYear.earlierWhole;
  if (!whole) {
    page += "<p>Where the history does not cover all the earlier days, ";
    page += model.countedSince
                ? "as it begins on " + DateInWords(*model.countedSince) + ", "
                : std::string("as there is none yet, ");
    page += "no change is given.</p>\n";
  }
  page += "</section>\n";
}

// The figures of the reports' first sentences, as a list.
void AppendFigures(std::string& page, const ReportFigures& figures) {
  const auto minutesText = [](std::int64_t value) {
    return Grouped(value) + (value == 1 ? " minute" : " minutes");
  };
  const std::pair<std::string_view, std::string> items[] = {
      {"Callers", Grouped(figures.Of(&CounterSet::calls))},
      {"Time online", minutesText(figures.Of(&CounterSet::minutesOnline))},
      {"Average call", minutesText(figures.averageCall)},
      {"Longest call", minutesText(figures.Of(&CounterSet::longestCall))},
      {"New users", Grouped(figures.Of(&CounterSet::newUsers))},
      {"Refused to register",
       Grouped(figures.Of(&CounterSet::registrationRefusals))},
      {"Callers in graphics mode",
       Grouped(figures.Of(&CounterSet::graphicsCallers))},
      {"Callers in non-graphics mode",
       Grouped(figures.Of(&CounterSet::plainCallers))},
  };
  page += "<dl class=\"totals\">\n";
  for (const auto& [name, value] : items) {
    page += "<dt>" + std::string(name) + "</dt><dd>" + value + "</dd>\n";
  }
  page += "</dl>\n";
}

// What the exact totals are counted from.
std::string CountedFromText(const TrendsModel& model) {
  const Trends& trends = model.board;
  if (trends.historyMissing) {
    return "<p>The counters of TALVOR.DAT as they stand, in 16 bits: there "
           "is no history yet to count them exactly.</p>\n";
  }
  std::string text = "<p>Exact figures, beyond the 16 bits of TALVOR.DAT";
  if (model.countedSince) {
    text +=
        ", counted since the history began on " + LongDate(*model.countedSince);
  }
  text += ": ";
  if (trends.baselineDate && trends.baseline == ExactCounts{}) {
    return text + "from nothing counted before, every run added in full.</p>\n";
  }
  if (trends.baselineDate) {
    return text + "the counters TALVOR.DAT held on " +
           IsoDateText(*trends.baselineDate) + " (" +
           Grouped(trends.baseline.Of(&CounterSet::calls)) + " callers and " +
           Grouped(trends.baseline.Of(&CounterSet::minutesOnline)) +
           " minutes), and every run since added in full.</p>\n";
  }
  return text + "every run added in full.</p>\n";
}

void AppendTotals(std::string& page, const TrendsModel& model,
                  const Place& place) {
  const Trends& trends = model.board;
  page += place.Section("totals", "All time") + CountedFromText(model);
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

void AppendToday(std::string& page, const TrendsModel& model,
                 const Place& place) {
  page += place.Section("today", "Today so far") + "<p>" +
          LongDate(model.board.today) + ".</p>\n";
  AppendFigures(page, model.today);
  page += "</section>\n";
}

void AppendReports(std::string& page, const Trends& trends,
                   const Cp437Converter& converter, const Place& place) {
  page += place.Section("reports", "The reports") +
          "<p>As the board shows them to its callers.</p>\n";
  const std::pair<std::string_view, const ShownReport*> reports[] = {
      {"All-time report", &trends.allTimeReport},
      {"Daily report", &trends.dailyReport},
  };
  for (const auto& [name, report] : reports) {
    page += "<h" + std::to_string(place.level + 1) + ">" + std::string(name) +
            place.Close(1);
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

// "Callers over time, up to ...; the last run counted on ...".
std::string LeadText(const Trends& trends) {
  std::string lead = "Callers over time, up to " + LongDate(trends.today);
  if (trends.lastCommit) {
    lead += "; the last run counted on " + MomentText(*trends.lastCommit);
  }
  lead += ".";
  if (trends.historyMissing) {
    lead +=
        "</p>\n<p class=\"note\">There is no history yet: these figures are "
        "those of TALVOR.DAT alone. The history starts with the next run.";
  }
  return lead;
}

// Everything of one board below its name.
void AppendBoard(std::string& page, const TrendsModel& model,
                 const Cp437Converter& converter, const Place& place) {
  AppendComparisons(page, model, place);
  AppendChart(page, DaysChart(model.lastNinetyDays, model.countedSince), place);
  AppendChart(page,
              MonthsChart(model.months, model.thisMonth, model.countedSince),
              place);
  AppendChart(page, HoursChart(model), place);
  AppendChart(page, WeekdaysChart(model), place);
  AppendHeatMap(page, model, place);
  page += "<div class=\"pair\">\n";
  AppendTotals(page, model, place);
  AppendToday(page, model, place);
  page += "</div>\n";
  AppendReports(page, model.board, converter, place);
}

// ------------------------------------------------------------------ page

constexpr std::string_view kStyle = R"(:root { color-scheme: light; }
body { margin: 0 auto; max-width: 66rem; padding: 1rem 1.5rem 3rem;
  font-family: system-ui, "DejaVu Sans", "Segoe UI", sans-serif;
  line-height: 1.45; color: #1f2430; background: #f8f7f3; }
h1, h2, .lead { overflow-wrap: anywhere; }
header { border-bottom: 3px solid #3b6ea5; margin-bottom: 1rem; }
h1 { font-size: 2rem; margin: .6rem 0 .1rem; line-height: 1.2; }
h2 { font-size: 1.3rem; margin: 2.2rem 0 .4rem; padding-bottom: .2rem;
  border-bottom: 1px solid #d9d5cb; }
h3 { font-size: 1.05rem; margin: 1.2rem 0 .4rem; }
h4 { font-size: 1rem; margin: 1rem 0 .4rem; }
section.board > h2 { font-size: 1.7rem; border-bottom: 3px solid #3b6ea5; }
section.board h3 { font-size: 1.2rem; margin-top: 1.8rem; }
p { margin: .3rem 0 .7rem; }
.lead, .directory { color: #4b5262; }
.directory { display: block; font-size: .85rem; overflow-wrap: anywhere; }
.note { background: #fff3d4; border-left: 4px solid #b7791f;
  padding: .45rem .8rem; }
.chart-row { display: flex; flex-wrap: wrap; gap: 1rem 1.5rem;
  align-items: flex-start; }
.drawing { flex: 3 1 30rem; min-width: 0; }
.chart { display: grid; grid-template-columns:
  calc(var(--ticks) + .6rem) minmax(0, 1fr); grid-template-rows: 12rem auto;
  font-size: .75rem; line-height: 1; color: #5a6070; background: #fff;
  border: 1px solid #e2dfd6; border-radius: 6px; overflow: hidden;
  padding: .9rem .9rem .2rem .3rem; font-variant-numeric: tabular-nums; }
.ticks { position: relative; }
.ticks span { position: absolute; right: .6rem; transform: translateY(50%); }
.plot { position: relative; border-bottom: 1px solid #737888; }
.rule { position: absolute; left: 0; right: 0; border-top: 1px solid #e8e5de; }
.bar, .estimate { position: absolute; bottom: 0; width: var(--bar);
  max-width: 3.5rem; transform: translateX(-50%); }
.bar { min-height: 2px; background: #3b6ea5; }
.bar.current { background: #c4620a; }
.estimate { box-sizing: border-box; width: calc(var(--bar) + 8px);
  max-width: calc(3.5rem + 8px); border: 2px dashed #4b5262;
  border-bottom: none; }
.estimate.beyond { border-top: none; }
.no-run { position: absolute; bottom: 0; height: .9rem; background:
  repeating-linear-gradient(135deg, #767676 0 1px, transparent 1px 5px); }
.before { position: absolute; top: 0; bottom: 0; display: flex;
  align-items: center; justify-content: center; text-align: center;
  line-height: 1.3; }
.before span { padding: 0 .5rem; background: #fff; }
.value { position: absolute; transform: translate(-50%, -.25rem);
  color: #2a2f3a; white-space: nowrap; }
.labels { grid-column: 2; position: relative; height: 2.5rem; }
.labels > span { position: absolute; top: .35rem; transform: translateX(-50%);
  white-space: nowrap; text-align: center; line-height: 1.25; }
.year { display: block; }
.legend { list-style: none; margin: .5rem 0 0; padding: 0; display: flex;
  flex-wrap: wrap; gap: .2rem 1.1rem; font-size: .85rem; color: #4b5262; }
.legend li::before { content: ""; display: inline-block; width: .8rem;
  height: .8rem; margin-right: .35rem; vertical-align: -.1rem;
  box-sizing: border-box; }
.key-bar::before { background: #3b6ea5; }
.key-current::before { background: #c4620a; }
.key-estimate::before { border: 2px dashed #4b5262; }
.key-no-run::before { border: 1px solid #767676; background: #fff
  repeating-linear-gradient(135deg, #767676 0 1px, transparent 1px 4px); }
.key-before::before { border: 1px solid #767676; background: #fff; }
.heat { display: grid; grid-template-columns: 2.6rem repeat(24, minmax(0, 1fr));
  gap: 2px; background: #fff; border: 1px solid #e2dfd6; border-radius: 6px;
  padding: .6rem .9rem .6rem .4rem; font-size: .75rem; color: #5a6070; }
.heat .hour { grid-column: span 3; }
.heat .hour:first-child { grid-column: 2 / span 3; }
.heat .day { grid-column: 1; align-self: center; }
.heat div { height: 1.4rem; }
.shade-0, .key-shade-0::before { background: #eef0f3; }
.shade-1, .key-shade-1::before { background: #6a8bb8; }
.shade-2, .key-shade-2::before { background: #4f74a6; }
.shade-3, .key-shade-3::before { background: #365c8f; }
.shade-4, .key-shade-4::before { background: #214473; }
.shade-5, .key-shade-5::before { background: #0f2b52; }
.figures { flex: 1 1 18rem; min-width: 0; max-height: 17.5rem; overflow: auto;
  background: #fff; border: 1px solid #e2dfd6; border-radius: 6px; }
.comparisons { display: flex; flex-wrap: wrap; gap: 1rem; }
.comparisons .figures { flex: 1 1 19rem; max-height: none; }
.compact th, .compact td { padding: .12rem .4rem; }
.heat-table { flex-basis: 26rem; }
.summary { max-height: none; }
.summary tbody th { white-space: normal; overflow-wrap: anywhere;
  min-width: 7rem; }
.summary td { white-space: normal; }
.period { display: block; font-weight: normal; font-size: .85rem;
  color: #4b5262; }
td { white-space: nowrap; }
table { border-collapse: collapse; width: 100%; font-size: .88rem;
  font-variant-numeric: tabular-nums; }
caption { text-align: left; font-weight: 600; padding: .45rem .7rem; }
th, td { padding: .12rem .7rem; text-align: right; }
thead th { position: sticky; top: 0; background: #eef1f6;
  border-bottom: 1px solid #d5dae3; vertical-align: bottom; }
thead th:first-child, tbody th { text-align: left; font-weight: normal; }
tbody th { white-space: nowrap; }
tbody tr:nth-child(even) { background: #f6f7fa; }
.pair { display: flex; flex-wrap: wrap; gap: 0 2rem; }
.pair section { flex: 1 1 20rem; min-width: 0; }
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
  font-size: .85rem; overflow-wrap: normal; }
footer { margin-top: 2.5rem; color: #5a6070; font-size: .85rem; }
@media (max-width: 40rem) {
  body { padding: .5rem .75rem 2rem; }
  h1 { font-size: 1.6rem; }
  .minor, .value:not(.kept) { display: none; }
}
)";

std::string HeadOf(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
         "<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, "
         "initial-scale=1\">\n<title>" +
         title + " – callers over time</title>\n<style>\n" +
         std::string(kStyle) + "</style>\n</head>\n<body>\n";
}

constexpr std::string_view kFooter =
    "<footer>\n<p>Made by talvor-trends from each board's history "
    "TALVOR.HST and its state TALVOR.DAT.</p>\n</footer>\n"
    "</body>\n</html>\n";

// The table at the top of a page of several boards, each name a link to
// its board's section.
void AppendSummary(std::string& page, std::span<const BoardFigures> boards,
                   const Cp437Converter& converter) {
  std::vector<Row> rows;
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const TrendsModel& model = boards[i].model;
    const Trends& trends = model.board;
    const std::string& directory = boards[i].directory;
    rows.push_back(
        {"<a href=\"#board-" + std::to_string(i + 1) + "\">" +
             NameOf(trends, converter) + "</a><span class=\"directory\">" +
             (directory.empty() ? std::string("(the current directory)")
                                : PathText(directory)) +
             "</span>",
         {Grouped(model.today.Of(&CounterSet::calls)),
          Grouped(model.lastTwelveMonths.months.back().sums.calls),
          Grouped(model.allTime.Of(&CounterSet::calls)),
          trends.lastCommit ? MomentText(*trends.lastCommit)
                            : std::string("none yet")}});
  }
  page += Place{}.Section("boards", "The boards");
  AppendTable(page, "boards", "Callers of each board",
              {"Board", "Today", "This month", "All time", "Last run"}, rows,
              "compact summary");
  page += "</section>\n";
}

}  // namespace

std::string HtmlPage(std::span<const BoardFigures> boards) {
  const Cp437Converter converter;
  std::string page;
  page.reserve(std::size_t{96} * 1024 *
               std::max<std::size_t>(boards.size(), 1));
  if (boards.size() == 1) {
    const TrendsModel& model = boards.front().model;
    const std::string name = NameOf(model.board, converter);
    page += HeadOf(name) + "<header>\n<h1>" + name +
            "</h1>\n<p class=\"lead\">" + LeadText(model.board) +
            "</p>\n</header>\n<main>\n";
    AppendBoard(page, model, converter, Place{});
    page += "</main>\n" + std::string(kFooter);
    return page;
  }
  const std::string count = std::to_string(boards.size()) + " boards";
  page += HeadOf(count) + "<header>\n<h1>" + count +
          "</h1>\n<p class=\"lead\">Callers over time on each board, up to "
          "its own today.</p>\n</header>\n<main>\n";
  AppendSummary(page, boards, converter);
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const TrendsModel& model = boards[i].model;
    const std::string id = "board-" + std::to_string(i + 1);
    const std::string& directory = boards[i].directory;
    page += "<section class=\"board\" id=\"" + id;
    page += "\" aria-labelledby=\"" + id + "-heading\">\n<h2 id=\"";
    page += id + "-heading\">" + NameOf(model.board, converter) +
            "</h2>\n<p class=\"lead\"><span class=\"directory\">";
    page += directory.empty() ? std::string("The current directory")
                              : "In " + PathText(directory);
    page += "</span>" + LeadText(model.board) + "</p>\n";
    AppendBoard(page, model, converter, Place{.prefix = id + "-", .level = 3});
    page += "</section>\n";
  }
  page += "</main>\n" + std::string(kFooter);
  return page;
}

}  // namespace talvor
