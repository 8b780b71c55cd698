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
// Figures are exact 64-bit numbers, written in full; sums that would pass
// the 64-bit range stop at its end. The layouts keep to 80 columns with
// figures of up to 20 characters (-9223372036854775808).
#include "trends/bulletins.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <string>
#include <string_view>

#include "board/screen_text.h"
#include "textio/line_writer.h"
#include "trends/calendar.h"

namespace talvor {
namespace {

constexpr std::size_t kLineWidth = kScreenColumns;
// The days of the charts by day and by hour, today the last.
constexpr int kDaysShown = 30;
constexpr int kMonthsShown = 12;
// The longest bar, so that a chart with room to spare stays readable.
constexpr std::size_t kLongestBar = 50;

constexpr std::string_view kNoHistoryYet =
    "There is no history yet: it starts with the next run.";
// In place of the bar of a day or month that has no figures: after the
// history's first day there was no run; before it nothing was counted.
constexpr std::string_view kNoRun = "no run";
constexpr std::string_view kNoHistory = "no history";
constexpr std::string_view kMinutesHeading = "Minutes";

constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday",   "Monday", "Tuesday", "Wednesday",
    "Thursday", "Friday", "Saturday"};

// Wide enough for a product or sum of two 64-bit figures.
using Wide = __int128;

std::int64_t Saturated(Wide value) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  if (value > kMost) return kMost;
  if (value < kLeast) return kLeast;
  return static_cast<std::int64_t>(value);
}

std::int64_t Sum(std::int64_t a, std::int64_t b) {
  return Saturated(Wide{a} + b);
}

// `dividend / divisor` rounded to the nearest whole number, halves away
// from 0. REQUIRES: divisor > 0.
std::int64_t RoundedQuotient(Wide dividend, Wide divisor) {
  const Wide half = divisor / 2;
  return Saturated(dividend >= 0 ? (dividend + half) / divisor
                                 : -((-dividend + half) / divisor));
}

// The largest whole number not greater than `dividend / divisor`.
// REQUIRES: divisor != 0.
std::int64_t FlooredQuotient(Wide dividend, Wide divisor) {
  Wide quotient = dividend / divisor;
  if (dividend % divisor != 0 && (dividend < 0) != (divisor < 0)) --quotient;
  return Saturated(quotient);
}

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

std::string DayText(int dayNumber) {
  return IsoDateText(DateOfDayNumber(dayNumber));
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
  BulletinText(const Trends& trends, std::string_view title) : out_(bytes_) {
    CentreLine(out_, NameOnScreen(trends.boardName));
    CentreLine(out_, title);
    if (trends.historyMissing) {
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

// The figures of the dates the history lists, by day number.
std::map<int, const DayFigures*> DaysByNumber(const Trends& trends) {
  std::map<int, const DayFigures*> days;
  for (const DayFigures& day : trends.days) {
    days[DayNumberOf(day.date)] = &day;
  }
  return days;
}

// The first day that was counted: the history's first date, else (before
// the history) the first date listed, which is the state's day; never after
// `today`.
int FirstCountedDay(const Trends& trends, int today) {
  int first = today;
  if (trends.firstDate && !trends.historyMissing) {
    first = DayNumberOf(*trends.firstDate);
  } else if (!trends.days.empty()) {
    first = DayNumberOf(trends.days.front().date);
  }
  return std::min(first, today);
}

std::string_view Missing(int dayNumber, int firstCounted) {
  return dayNumber < firstCounted ? kNoHistory : kNoRun;
}

std::int64_t CallsOf(const DayFigures& day) {
  return day.counts.Of(&CounterSet::calls);
}
std::int64_t MinutesOf(const DayFigures& day) {
  return day.counts.Of(&CounterSet::minutesOnline);
}

}  // namespace

// Two columns of 15 days, each "MM-DD bar calls minutes": the minutes of
// each day when the bars keep at least kShortestBar cells beside them.
std::string DaysBulletin(const Trends& trends, BarStyle style) {
  constexpr std::size_t kColumn = 39;
  constexpr std::size_t kGap = 2;
  constexpr std::size_t kDate = 5;  // "MM-DD"
  constexpr std::size_t kShortestBar = 10;
  constexpr int kRows = kDaysShown / 2;

  const int last = DayNumberOf(trends.today);
  const int first = last - (kDaysShown - 1);
  const int firstCounted = FirstCountedDay(trends, last);
  const std::map<int, const DayFigures*> byNumber = DaysByNumber(trends);

  std::array<const DayFigures*, kDaysShown> shown{};
  std::int64_t largest = 0;
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
  std::size_t callsWidth = 1;
  std::size_t minutesWidth = kMinutesHeading.size();
  const DayFigures* best = nullptr;
  for (int i = 0; i < kDaysShown; ++i) {
    const auto found = byNumber.find(first + i);
    if (found == byNumber.end()) continue;
    const DayFigures& day = *found->second;
    shown[i] = &day;
    largest = std::max(largest, CallsOf(day));
    calls = Sum(calls, CallsOf(day));
    minutes = Sum(minutes, MinutesOf(day));
    callsWidth = std::max(callsWidth, Figure(CallsOf(day)).size());
    minutesWidth = std::max(minutesWidth, Figure(MinutesOf(day)).size());
    if (CallsOf(day) > 0 &&
        (best == nullptr || CallsOf(day) > CallsOf(*best))) {
      best = &day;
    }
  }
  const std::size_t beforeMinutes = kDate + 1 + kShortestBar + 1 + callsWidth;
  const bool withMinutes = beforeMinutes + 1 + minutesWidth <= kColumn;
  const std::size_t barWidth = kColumn - (kDate + 1 + 1 + callsWidth) -
                               (withMinutes ? 1 + minutesWidth : 0);

  auto cell = [&](int i) {
    const std::string date = DayText(first + i).substr(5);
    const DayFigures* day = shown[i];
    if (day == nullptr) {
      return date + " " + std::string(Missing(first + i, firstCounted));
    }
    std::string text = date + " " +
                       Bar(CallsOf(*day), largest, barWidth, style) + " " +
                       RightAligned(Figure(CallsOf(*day)), callsWidth);
    if (withMinutes) {
      text += " " + RightAligned(Figure(MinutesOf(*day)), minutesWidth);
    }
    return text;
  };

  BulletinText text(
      trends, "Callers per day, " + DayText(first) + " to " + DayText(last));
  std::string heading = Padded("Day", kDate + 1) + "Callers";
  if (withMinutes) {
    heading = Padded(heading, kColumn - minutesWidth) +
              RightAligned(kMinutesHeading, minutesWidth);
  }
  text.Line(Padded(heading, kColumn + kGap) + heading);
  for (int row = 0; row < kRows; ++row) {
    text.Line(Padded(cell(row), kColumn + kGap) + cell(row + kRows));
  }
  text.Line("");
  text.Line("In 30 days: " + Counted(calls, "caller") + ", " +
            Counted(minutes, "minute") + " online.");
  text.Line(best == nullptr
                ? std::string("Best day: none, no callers in these "
                              "30 days.")
                : "Best day: " + IsoDateText(best->date) + " with " +
                      Counted(CallsOf(*best), "caller") + ".");
  return text.Bytes();
}

// One row per month, "YYYY-MM bar calls minutes", today's month so far,
// then a row with the estimate for the whole of it.
std::string MonthsBulletin(const Trends& trends, BarStyle style) {
  constexpr std::size_t kLabel = 9;  // "YYYY-MM", "estimate", and a blank

  struct MonthFigures {
    std::string label;
    int firstDay = 0;  // day numbers
    int lastDay = 0;
    bool listed = false;
    std::int64_t calls = 0;
    std::int64_t minutes = 0;
  };
  const int last = DayNumberOf(trends.today);
  const int firstCounted = FirstCountedDay(trends, last);
  // Months counted from year 0, January.
  const int thisMonth = trends.today.year * 12 + trends.today.month - 1;
  auto firstDayOf = [](int month) {
    return DayNumberOf(Date{month / 12, month % 12 + 1, 1});
  };
  std::array<MonthFigures, kMonthsShown> months;
  for (int i = 0; i < kMonthsShown; ++i) {
    const int month = thisMonth - (kMonthsShown - 1) + i;
    char label[16];
    std::snprintf(label, sizeof label, "%04d-%02d", month / 12, month % 12 + 1);
    months[i].label = label;
    months[i].firstDay = firstDayOf(month);
    months[i].lastDay = firstDayOf(month + 1) - 1;
  }
  for (const DayFigures& day : trends.days) {
    const int number = DayNumberOf(day.date);
    const int i = day.date.year * 12 + day.date.month - 1 - thisMonth +
                  (kMonthsShown - 1);
    if (i < 0 || i >= kMonthsShown || number > last) continue;
    months[i].listed = true;
    months[i].calls = Sum(months[i].calls, CallsOf(day));
    months[i].minutes = Sum(months[i].minutes, MinutesOf(day));
  }

  // So far x the month's days / the days of it counted so far.
  const MonthFigures& current = months[kMonthsShown - 1];
  const int daysInMonth = current.lastDay - current.firstDay + 1;
  const int daysCounted = last - std::max(current.firstDay, firstCounted) + 1;
  MonthFigures estimate;
  estimate.label = "estimate";
  estimate.listed = true;
  estimate.calls =
      RoundedQuotient(Wide{current.calls} * daysInMonth, daysCounted);
  estimate.minutes =
      RoundedQuotient(Wide{current.minutes} * daysInMonth, daysCounted);

  std::int64_t largest = estimate.calls;
  std::int64_t calls = 0;
  std::int64_t minutes = 0;
  std::size_t callsWidth = Figure(estimate.calls).size();
  std::size_t minutesWidth =
      std::max(kMinutesHeading.size(), Figure(estimate.minutes).size());
  for (const MonthFigures& month : months) {
    if (!month.listed) continue;
    largest = std::max(largest, month.calls);
    calls = Sum(calls, month.calls);
    minutes = Sum(minutes, month.minutes);
    callsWidth = std::max(callsWidth, Figure(month.calls).size());
    minutesWidth = std::max(minutesWidth, Figure(month.minutes).size());
  }
  const std::size_t barWidth = std::min(
      kLongestBar, kLineWidth - kLabel - 1 - callsWidth - 1 - minutesWidth);
  const std::size_t rowWidth =
      kLabel + barWidth + 1 + callsWidth + 1 + minutesWidth;

  auto row = [&](const MonthFigures& month) {
    if (!month.listed) {
      return Padded(month.label, kLabel) +
             std::string(Missing(month.lastDay, firstCounted));
    }
    return Padded(month.label, kLabel) +
           Bar(month.calls, largest, barWidth, style) + " " +
           RightAligned(Figure(month.calls), callsWidth) + " " +
           RightAligned(Figure(month.minutes), minutesWidth);
  };

  BulletinText text(trends, "Callers and minutes online per month, " +
                                months.front().label + " to " + current.label);
  text.Line(
      Padded(Padded("Month", kLabel) + "Callers", rowWidth - minutesWidth) +
      RightAligned(kMinutesHeading, minutesWidth));
  for (const MonthFigures& month : months) text.Line(row(month));
  text.Line(row(estimate));
  text.Line("");
  text.Line("Estimate: " + current.label + " so far x " +
            Counted(daysInMonth, "day") + " / " + Counted(daysCounted, "day") +
            " counted, rounded.");
  text.Line("In 12 months: " + Counted(calls, "caller") + ", " +
            Counted(minutes, "minute") + " online.");
  return text.Bytes();
}

// Three columns of 8 hours, "HH bar calls", then a row per day of the week.
std::string HoursBulletin(const Trends& trends, BarStyle style) {
  constexpr std::size_t kColumn = 26;
  constexpr std::size_t kGap = 1;
  constexpr int kRows = 8;
  constexpr std::size_t kWeekday = 10;  // "Wednesday" and a blank

  const int last = DayNumberOf(trends.today);
  const int first = last - (kDaysShown - 1);
  std::array<std::int64_t, 24> byHour{};
  std::array<std::int64_t, 7> byWeekday{};
  for (const DayFigures& day : trends.days) {
    const int number = DayNumberOf(day.date);
    if (number < first || number > last) continue;
    for (int hour = 0; hour < 24; ++hour) {
      byHour[hour] = Sum(byHour[hour], day.counts.callsByHour[hour]);
    }
    const int weekday = WeekdayOf(day.date);
    byWeekday[weekday] = Sum(byWeekday[weekday], CallsOf(day));
  }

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

  BulletinText text(trends, "Calls by hour and by day of the week, " +
                                DayText(first) + " to " + DayText(last));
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
    text.Line(Padded(kWeekdayNames[weekday], kWeekday) +
              Bar(byWeekday[weekday], largestWeekday, weekdayBar, style) + " " +
              RightAligned(Figure(byWeekday[weekday]), weekdayWidth));
  }
  // 30 days are 4 weeks and 2 days: the weekdays of the first two come 5
  // times.
  const Date firstDate = DateOfDayNumber(first);
  text.Line("These 30 days hold 5 " +
            std::string(kWeekdayNames[WeekdayOf(firstDate)]) + "s and 5 " +
            std::string(kWeekdayNames[(WeekdayOf(firstDate) + 1) % 7]) +
            "s, 4 of every other day.");
  return text.Bytes();
}

// The figures of the reports' first sentences, a row each, then what they
// are counted from.
std::string TotalsBulletin(const Trends& trends, BarStyle) {
  constexpr std::size_t kIndent = 16;
  constexpr std::size_t kLabel = 32;  // the label, its dots and a blank

  auto total = [&](Counter counter) {
    return trends.totals[PositionOf(counter) - 1];
  };
  const std::int64_t calls = total(&CounterSet::calls);
  const std::int64_t minutes = total(&CounterSet::minutesOnline);
  // As the report: minutes / calls rounded down; without calls, / 1.
  const std::int64_t averageCall =
      FlooredQuotient(minutes, calls == 0 ? 1 : calls);

  struct Row {
    std::string_view label;
    std::string figure;
  };
  const Row rows[] = {
      {"Callers", Figure(calls)},
      {"Minutes online", Figure(minutes)},
      {"Average call", Counted(averageCall, "minute")},
      {"Longest call", Counted(total(&CounterSet::longestCall), "minute")},
      {"New users", Figure(total(&CounterSet::newUsers))},
      {"Users who refused to register",
       Figure(total(&CounterSet::registrationRefusals))},
      {"Callers in ANSI graphics mode",
       Figure(total(&CounterSet::graphicsCallers))},
      {"Callers in non-graphics mode",
       Figure(total(&CounterSet::plainCallers))},
  };

  const bool since = trends.firstDate && !trends.historyMissing;
  BulletinText text(
      trends, since ? "All-time figures since " + IsoDateText(*trends.firstDate)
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
  if (trends.historyMissing) {
    text.Centred("From TALVOR.DAT alone: its counters wrap past 32767.");
  } else {
    if (trends.baselineDate) {
      text.Centred(
          "Counted from TALVOR.DAT's figures on " +
          IsoDateText(*trends.baselineDate) + " (" +
          Counted(trends.baseline.Of(&CounterSet::calls), "caller") + ", " +
          Counted(trends.baseline.Of(&CounterSet::minutesOnline), "minute") +
          ")");
      text.Centred("and every run since, exact past 32767.");
    } else {
      text.Centred("Counted from every run of the history, exact past 32767.");
    }
  }
  return text.Bytes();
}

}  // namespace talvor
