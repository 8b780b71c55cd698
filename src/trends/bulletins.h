// The bulletins of talvor-trends: 80 columns, at most 22 lines, CR LF, the
// board's name centred on the first line as in the reports.
#pragma once

#include <string>

#include "trends/trends_model.h"

namespace talvor {

// Bars of '#' and '-' in plain ASCII, or of the PC code page's block
// characters.
enum class BarStyle { kAscii, kCp437 };

// Callers per day over the 30 days up to today, each day's figure beside its
// bar, the days without a run shown as such; minutes online; the best day.
std::string DaysBulletin(const TrendsModel& model, BarStyle style);
// Callers and minutes per month over the 12 months up to today's, the month
// so far with an estimate for the whole of it.
std::string MonthsBulletin(const TrendsModel& model, BarStyle style);
// Calls by hour of the day over the 30 days up to today, and by day of the
// week.
std::string HoursBulletin(const TrendsModel& model, BarStyle style);
// The all-time figures of the report's first sentences, exact, since the
// history's first date, with the baseline said.
std::string TotalsBulletin(const TrendsModel& model, BarStyle style);

}  // namespace talvor
