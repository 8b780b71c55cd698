// The page of talvor-trends: one self-contained HTML file in UTF-8.
#pragma once

#include <span>
#include <string>

#include "trends/trends_model.h"

namespace talvor {

// The page: no script and no outside resource; each board's name converted
// from code page 437 and escaped. For each board: this week against the 7
// days before, this month so far against the same days of the month before
// and of a year before (callers, minutes online, new users; no change
// where the history does not cover the earlier days); bar charts of
// callers per day (90 days: a day without a run hatched, the days before
// the history blank and said so), per month (all months, scaled to the
// months counted, this month's estimate an outline over its bar), by hour
// and by weekday, and a heat map of calls by weekday and hour, each with a
// title and its figures in a table; exact all-time totals and today so
// far; the current reports as preformatted text. The charts reflow to the
// width of the window and keep their text's size, down to a phone's.
//
// With one board the page is that board's, under its name. With several,
// it opens with a table of them (name, directory, today's, this month's and
// all-time callers, the last run), each name a link to the board's section
// below, in the order given; every id on the page is unique to its board.
// REQUIRES: boards not empty.
std::string HtmlPage(std::span<const BoardFigures> boards);

}  // namespace talvor
