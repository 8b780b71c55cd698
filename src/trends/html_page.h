// The page of talvor-trends: one self-contained HTML file in UTF-8.
#pragma once

#include <string>

#include "trends/trends_model.h"

namespace talvor {

// The page: no script and no outside resource; the board's name converted
// from code page 437 and escaped; bar charts in inline SVG of callers per
// day (90 days), per month (all months), by hour and by weekday, each with a
// title and its figures in a table beside it; exact all-time totals and
// today so far; the current reports as preformatted text.
std::string HtmlPage(const TrendsModel& model);

}  // namespace talvor
