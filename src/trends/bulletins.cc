// The four bulletins, each one screen that a caller of the board reads: at
// most 22 lines of at most 80 columns, every line ending CR LF. Line 1 is
// the board's name centred as the reports centre it, line 2 the bulletin's
// title, line 3 a blank line or, while there is no history yet, the note
// that it starts with the next run.
//
// A bar is a track of one width for its whole chart, scaled to the chart's
// largest figure: figure / largest of the width is filled, rounded to the
// nearest cell (halves up), and a figure above 0 fills at least one cell;
// 0, a negative figure, and every figure of a chart whose largest is 0 or
// less fill none. In ASCII the filled cells are '#' and the empty ones '-';
// with BarStyle::kCp437 the filled cells are full blocks (0xDB) and the
// empty ones light shade (0xB0). Nothing else differs between the styles:
// the rest of the text is plain ASCII, and the bytes of the board's name
// pass through as they stand.
//
// The figures are the model's, exact 64-bit numbers written in full. The
// layouts keep to 80 columns with figures of up to 20 characters
// (-9223372036854775808).
#include "trends/bulletins.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "board/screen_text.h"
#include "textio/calendar.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

constexpr std::size_t kLineWidth = kScreenColumns;
// The longest bar, so that a chart with room to spare stays readable.
constexpr std::size_t kLongestBar = 50;

constexpr std::string_view kNoHistoryYet =
    "There is no history yet: it starts with the next run.";
// In place of the bar of a day or month that has no figures: after the
// history's first day there was no run; before it nothing was counted.
constexpr std::string_view kNoRun = "no run";
constexpr std::string_view kNoHistory = "no history";
constexpr std::string_view kMinutesHeading = "Minutes";

std::string Figure(std::int64_t value) { return std::to_string(value); }

// The figure and the noun, with an "s" unless the figure is 1.
std::string Counted(std::int64_t count, std::string_view noun) {
  std::string text = Figure(count) + " " + std::string(noun);
  if (count != 1) text += 's';
  return text;
}

std::string RightAligned(std::string_view text, std::size_t width) {
  std::string aligned(width > text.size() ? width - text.size() : 0, ' ');
  aligned += text;
  return aligned;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.append(width - padded.size(), ' ');
  return padded;
}

std::string Bar(std::int64_t value, std::int64_t largest, std::size_t width,
                BarStyle style) {
  // Wide enough for a 64-bit figure times the width.
  using Wide = __int128;
  std::size_t filled = 0;
  if (value > 0 && largest > 0) {
    const Wide share =
        Wide{std::min(value, largest)} * 2 * static_cast<Wide>(width);
    filled = static_cast<std::size_t>((share + largest) / (Wide{2} * largest));
    filled = std::clamp<std::size_t>(filled, 1, width);
  }
  const bool blocks = style == BarStyle::kCp437;
  return std::string(filled, blocks ? '\xDB' : '#') +
         std::string(width - filled, blocks ? '\xB0' : '-');
}

// CentreLine refuses a name of 82 bytes or more ("Illegal function call")
// as the reports do, and the failure goes to the caller. A name of 81 it
// takes and writes without a blank before it, a column past the screen: a
// bulletin leaves the last byte of such a name out.
std::string_view NameOnScreen(std::string_view name) {
  return name.size() == kLongestCentredText ? name.substr(0, kLineWidth) : name;
}

// The lines of one bulletin, from its name, title and note on.
class BulletinText {
 public:
  BulletinText(const TrendsModel& model, std::string_view title)
      : out_(bytes_) {
    CentreLine(out_, NameOnScreen(model.board.boardName));
    CentreLine(out_, title);
    if (model.board.historyMissing) {
      CentreLine(out_, kNoHistoryYet);
    } else {
      Line("");
    }
  }
  BulletinText(const BulletinText&) = delete;
  BulletinText& operator=(const BulletinText&) = delete;

  void Centred(std::string_view text) { CentreLine(out_, text); }
  // `text` without the blanks it ends with.
  void Line(std::string_view text) {
    WriteTextLine(out_, text.substr(0, text.find_last_not_of(' ') + 1));
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  CollectedOutput out_;
};

// In place of the bar of a day or a month that is not listed.
std::string_view Missing(bool beforeHistory) {
  return beforeHistory ? kNoHistory : kNoRun;
}

// "MM-DD bar calls minutes" of a day, or "MM-DD no run".
struct DayCells {
  std::size_t barWidth = 0;
  std::size_t callsWidth = 0;
  // Without minutes when 0.
  std::size_t minutesWidth = 0;
  std::int64_t largest = 0;
  BarStyle style = BarStyle::kAscii;

  std::string Of(const DaySlot& day) const {
    const std::string date = IsoDateText(day.date).substr(5);
    if (!day.listed) {
      return date + " " + std::string(Missing(day.beforeHistory));
    }
    std::string text = date + " " + Bar(day.calls, largest, barWidth, style) +
                       " " + RightAligned(Figure(day.calls), callsWidth);
    if (minutesWidth > 0) {
      text += " " + RightAligned(Figure(day.minutes), minutesWidth);
    }
    return text;
  }
};

// "+3 (+50%)", "0 (0%)", "-10 (-11%)": the difference with its sign, and
// its percent when there is one and `withPercent`.
std::string ChangeText(const Change& change, bool withPercent) {
  const auto signed_ = [](std::int64_t value) {
    return (value > 0 ? "+" : "") + Figure(value);
  };
  std::string text = signed_(change.difference);
  if (withPercent && change.percent) {
    text += " (" + signed_(*change.percent) + "%)";
  }
  return text;
}

// This month so far against the same days of the month before: one line,
// or when that would pass the screen's width, the days on one and the
// figures on the next, their percents left out if the figures alone are
// too wide.
void WriteMonthChange(BulletinText& text, const TrendsModel& model) {
  const Comparison& month = model.monthOnMonth;
  const Period& earlier = month.earlier;
  std::string days = "day " + std::to_string(earlier.first.day);
  if (earlier.days > 1) {
    days = "days " + std::to_string(earlier.first.day) + "-" +
           std::to_string(earlier.last.day);
  }
  const std::string lead = "So far against " + days + " of " +
                           IsoDateText(earlier.first).substr(0, 7) + ":";
  if (!month.earlierWhole) {
    text.Line(lead + (model.countedSince
                          ? " the history began on " +
                                IsoDateText(*model.countedSince) + "."
                          : std::string(" there is no history yet.")));
    return;
  }
  const auto figures = [&](bool withPercent) {
    return "callers " + ChangeText(month.calls, withPercent) + ", minutes " +
           ChangeText(month.minutes, withPercent) + ".";
  };
  if (lead.size() + 1 + figures(true).size() <= kLineWidth) {
    text.Line(lead + " " + figures(true));
    return;
  }
  text.Line(lead);
  text.Line(figures(figures(true).size() <= kLineWidth));
}

// "YYYY-MM", the label of a month's row.
std::string MonthLabel(const MonthSlot& month) {
  char label[16];
  std::snprintf(label, sizeof label, "%04d-%02d", month.year, month.month);
  return label;
}

}  // namespace

// Two columns of 15 days, each "MM-DD bar calls minutes": the minutes of
// each day when the bars keep at least kShortestBar cells beside them.
std::string DaysBulletin(const TrendsModel& model, BarStyle style) {
  constexpr std::size_t kColumn = 39;
  constexpr std::size_t kGap = 2;
  constexpr std::size_t kDate = 5;  // "MM-DD"
  constexpr std::size_t kShortestBar = 10;

  const DaySpan& span = model.lastThirtyDays;
  const std::size_t rows = span.days.size() / 2;
  DayCells cells{.callsWidth = 1, .style = style};
  std::size_t minutesWidth = kMinutesHeading.size();
  for (const DaySlot& day : span.days) {
    if (!day.listed) continue;
    cells.largest = std::max(cells.largest, day.calls);
    cells.callsWidth = std::max(cells.callsWidth, Figure(day.calls).size());
    minutesWidth = std::max(minutesWidth, Figure(day.minutes).size());
  }
  const std::size_t beforeMinutes =
      kDate + 1 + kShortestBar + 1 + cells.callsWidth;
  const bool withMinutes = beforeMinutes + 1 + minutesWidth <= kColumn;
  cells.minutesWidth = withMinutes ? minutesWidth : 0;
  cells.barWidth = kColumn - (kDate + 1 + 1 + cells.callsWidth) -
                   (withMinutes ? 1 + minutesWidth : 0);

  BulletinText text(model, "Callers per day, " +
                               IsoDateText(span.days.front().date) + " to " +
                               IsoDateText(span.days.back().date));
  std::string heading = Padded("Day", kDate + 1) + "Callers";
  if (withMinutes) {
    heading = Padded(heading, kColumn - minutesWidth) +
              RightAligned(kMinutesHeading, minutesWidth);
  }
  text.Line(Padded(heading, kColumn + kGap) + heading);
  for (std::size_t row = 0; row < rows; ++row) {
    text.Line(Padded(cells.Of(span.days[row]), kColumn + kGap) +
              cells.Of(span.days[row + rows]));
  }
  text.Line("");
  text.Line("In 30 days: " + Counted(span.sums.calls, "caller") + ", " +
            Counted(span.sums.minutes, "minute") + " online.");
  text.Line(!span.busiest
                ? std::string("Best day: none, no callers in these "
                              "30 days.")
                : "Best day: " + IsoDateText(span.busiest->date) + " with " +
                      Counted(span.busiest->calls, "caller") + ".");
  return text.Bytes();
}

// One row per month, "YYYY-MM bar calls minutes", today's month so far,
// then a row with the estimate for the whole of it; below, how the estimate
// is made and how this month so far changed from the same days of the
// month before.
std::string MonthsBulletin(const TrendsModel& model, BarStyle style) {
  constexpr std::size_t kLabel = 9;  // "YYYY-MM", "estimate", and a blank

  const MonthSpan& span = model.lastTwelveMonths;
  const MonthEstimate& estimate = model.thisMonth;
  const MonthSlot estimateSlot{
      .listed = true,
      .sums = {.calls = estimate.calls, .minutes = estimate.minutes}};
  std::int64_t largest = estimate.calls;
  std::size_t callsWidth = Figure(estimate.calls).size();
  std::size_t minutesWidth =
      std::max(kMinutesHeading.size(), Figure(estimate.minutes).size());
  for (const MonthSlot& month : span.months) {
    if (!month.listed) continue;
    largest = std::max(largest, month.sums.calls);
    callsWidth = std::max(callsWidth, Figure(month.sums.calls).size());
    minutesWidth = std::max(minutesWidth, Figure(month.sums.minutes).size());
  }
  const std::size_t barWidth = std::min(
      kLongestBar, kLineWidth - kLabel - 1 - callsWidth - 1 - minutesWidth);
  const std::size_t rowWidth =
      kLabel + barWidth + 1 + callsWidth + 1 + minutesWidth;

  // A row of the months: "YYYY-MM bar calls minutes", or "YYYY-MM no run".
  auto line = [&](std::string_view label, const MonthSlot& month) {
    if (!month.listed) {
      return Padded(label, kLabel) + std::string(Missing(month.beforeHistory));
    }
    return Padded(label, kLabel) +
           Bar(month.sums.calls, largest, barWidth, style) + " " +
           RightAligned(Figure(month.sums.calls), callsWidth) + " " +
           RightAligned(Figure(month.sums.minutes), minutesWidth);
  };

  const std::string first = MonthLabel(span.months.front());
  const std::string current = MonthLabel(span.months.back());
  BulletinText text(model, "Callers and minutes online per month, " + first +
                               " to " + current);
  text.Line(
      Padded(Padded("Month", kLabel) + "Callers", rowWidth - minutesWidth) +
      RightAligned(kMinutesHeading, minutesWidth));
  for (const MonthSlot& month : span.months) {
    text.Line(line(MonthLabel(month), month));
  }
  text.Line(line("estimate", estimateSlot));
  text.Line("");
  text.Line("Estimate: " + current + " so far x " +
            Counted(estimate.days, "day") + " / " +
            Counted(estimate.daysCounted, "day") + " counted, rounded.");
  WriteMonthChange(text, model);
  text.Line("In 12 months: " + Counted(span.calls, "caller") + ", " +
            Counted(span.minutes, "minute") + " online.");
  return text.Bytes();
}

// Three columns of 8 hours, "HH bar calls", then a row per day of the week.
std::string HoursBulletin(const TrendsModel& model, BarStyle style) {
  constexpr std::size_t kColumn = 26;
  constexpr std::size_t kGap = 1;
  constexpr int kRows = 8;
  constexpr std::size_t kWeekday = 10;  // "Wednesday" and a blank

  const DaySpan& span = model.lastThirtyDays;
  const std::array<std::int64_t, 24>& byHour = span.sums.callsByHour;
  const std::array<std::int64_t, 7>& byWeekday = span.sums.callsByWeekday;
  std::int64_t largestHour = 0;
  std::size_t hourWidth = 1;
  for (const std::int64_t calls : byHour) {
    largestHour = std::max(largestHour, calls);
    hourWidth = std::max(hourWidth, Figure(calls).size());
  }
  const std::size_t hourBar = kColumn - 3 - 1 - hourWidth;
  std::int64_t largestWeekday = 0;
  std::size_t weekdayWidth = 1;
  for (const std::int64_t calls : byWeekday) {
    largestWeekday = std::max(largestWeekday, calls);
    weekdayWidth = std::max(weekdayWidth, Figure(calls).size());
  }
  const std::size_t weekdayBar =
      std::min(kLongestBar, kLineWidth - kWeekday - 1 - weekdayWidth);

  BulletinText text(model, "Calls by hour and by day of the week, " +
                               IsoDateText(span.days.front().date) + " to " +
                               IsoDateText(span.days.back().date));
  text.Line("By hour of the day (the hour each call ended):");
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    for (int hour = row; hour < 24; hour += kRows) {
      char label[8];
      std::snprintf(label, sizeof label, "%02d ", hour);
      line = Padded(line, (hour / kRows) * (kColumn + kGap)) + label +
             Bar(byHour[hour], largestHour, hourBar, style) + " " +
             RightAligned(Figure(byHour[hour]), hourWidth);
    }
    text.Line(line);
  }
  text.Line("");
  text.Line("By day of the week:");
  for (int weekday = 0; weekday < 7; ++weekday) {
    text.Line(Padded(WeekdayName(weekday), kWeekday) +
              Bar(byWeekday[weekday], largestWeekday, weekdayBar, style) + " " +
              RightAligned(Figure(byWeekday[weekday]), weekdayWidth));
  }
  // 30 days are 4 weeks and 2 days: the weekdays of the first two come 5
  // times.
  text.Line("These 30 days hold 5 " +
            std::string(WeekdayName(span.days[0].weekday)) + "s and 5 " +
            std::string(WeekdayName(span.days[1].weekday)) +
            "s, 4 of every other day.");
  return text.Bytes();
}

// The figures of the reports' first sentences, a row each, then what they
// are counted from.
std::string TotalsBulletin(const TrendsModel& model, BarStyle) {
  constexpr std::size_t kIndent = 16;
  constexpr std::size_t kLabel = 32;  // the label, its dots and a blank

  const Trends& board = model.board;
  struct Row {
    std::string_view label;
    std::string figure;
  };
  const Row rows[] = {
      {"Callers", Figure(model.allTime.Of(&CounterSet::calls))},
      {"Minutes online", Figure(model.allTime.Of(&CounterSet::minutesOnline))},
      {"Average call", Counted(model.allTime.averageCall, "minute")},
      {"Longest call",
       Counted(model.allTime.Of(&CounterSet::longestCall), "minute")},
      {"New users", Figure(model.allTime.Of(&CounterSet::newUsers))},
      {"Users who refused to register",
       Figure(model.allTime.Of(&CounterSet::registrationRefusals))},
      {"Callers in ANSI graphics mode",
       Figure(model.allTime.Of(&CounterSet::graphicsCallers))},
      {"Callers in non-graphics mode",
       Figure(model.allTime.Of(&CounterSet::plainCallers))},
  };

  BulletinText text(
      model, model.countedSince
                 ? "All-time figures since " + IsoDateText(*model.countedSince)
                 : std::string("All-time figures"));
  for (const Row& row : rows) {
    std::string label = std::string(row.label) + " ";
    label = Padded(label, kLabel - 1);
    std::replace(
        label.begin() + static_cast<std::ptrdiff_t>(row.label.size()) + 1,
        label.end(), ' ', '.');
    text.Line(std::string(kIndent, ' ') + label + " " + row.figure);
  }
  text.Line("");
  if (board.historyMissing) {
    text.Centred("From TALVOR.DAT alone: its counters wrap past 32767.");
  } else {
    if (board.baselineDate) {
      text.Centred(
          "Counted from TALVOR.DAT's figures on " +
          IsoDateText(*board.baselineDate) + " (" +
          Counted(board.baseline.Of(&CounterSet::calls), "caller") + ", " +
          Counted(board.baseline.Of(&CounterSet::minutesOnline), "minute") +
          ")");
      text.Centred("and every run since, exact past 32767.");
    } else {
      text.Centred("Counted from every run of the history, exact past 32767.");
    }
  }
  return text.Bytes();
}

}  // namespace talvor
