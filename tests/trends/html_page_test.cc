/*
 * Checks the text of the HTML page built from a board's figures, by searching for literal pieces
 * of markup instead of parsing it. Each test starts from SampleTrends or a changed copy, which
 * PageOf passes through ModelOf into one BoardFigures and on to HtmlPage; the test of several
 * boards builds its own list. Between then cuts out a section or table, so that a figure is looked
 * for where it belongs, and Count and AllBetween tally or collect markup in it. The tests share no
 * state, but the expected dates, sums and percentages rest on the sample's days, so a change to
 * the sample changes them too.
 */
#include "trends/html_page.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sample_trends.h"
#include "textio/calendar.h"

namespace talvor {
namespace {

// Counts matches that do not overlap, as the search goes on after each match. The needle must not
// be empty: its length is the step, and a step of 0 would find the same place for ever.
int Count(std::string_view text, std::string_view needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The page of one board.
std::string PageOf(Trends trends) {
  // The empty directory is the one the page of several boards shows as "(the current directory)".
  // The board is a named local so that the span below has an object to point to during the call.
  const BoardFigures board{"", ModelOf(std::move(trends))};
  return HtmlPage(std::span(&board, 1));
}

// The text after each `start` up to the next `end`.
std::vector<std::string> AllBetween(const std::string& text,
                                    std::string_view start,
                                    std::string_view end) {
  std::vector<std::string> found;
  // The search goes on one character after the last start, not after its end, so one character can
  // close a piece and open the next: ";left:0%;width:60%;" with ";" on both sides gives "left:0%"
  // and "width:60%".
  for (std::size_t at = text.find(start); at != std::string::npos;
       at = text.find(start, at + 1)) {
    const std::size_t from = at + start.size();
    const std::size_t to = text.find(end, from);
    // A start with no end after it closes the search; in the example above that is the last ";".
    if (to == std::string::npos) break;
    found.push_back(text.substr(from, to - from));
  }
  return found;
}

// The part of the page from `start` to the next `end`.
std::string Between(const std::string& page, std::string_view start,
                    std::string_view end) {
  const std::size_t from = page.find(start);
  if (from == std::string::npos) return {};
  // The result includes the start and leaves out the end. When the end is not found, the length
  // becomes huge and substr cuts it to the rest of the page.
  return page.substr(from, page.find(end, from) - from);
}

// "Café <B&B> "Lantern" ░█" in UTF-8, escaped.
constexpr std::string_view kSampleNameInPage =
    "Caf\xC3\xA9 &lt;B&amp;B&gt; &quot;Lantern&quot; \xE2\x96\x91\xE2\x96\x88";

TEST(HtmlPageTest, NameIsConvertedFromCodePage437AndEscaped) {
  const std::string page = PageOf(SampleTrends());
  // With position 0, rfind can match at the very beginning alone, so this asks whether the page
  // starts with the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>" + std::string(kSampleNameInPage) + " – "),
            std::string::npos);
  EXPECT_NE(page.find("<h1>" + std::string(kSampleNameInPage) + "</h1>"),
            std::string::npos);
}

// Blanks are trimmed at both ends but kept inside the name. In code page 437 the bytes 03, 7F and
// FF are a heart, a house and a no-break space, so even bytes in the control range must come out
// as visible signs. A name of nothing but blanks gives way to "The board".
TEST(HtmlPageTest, NameCases) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"  The Lantern Room  ", "The Lantern Room"},  // centring blanks
      {"Joe's \x03 \x7F \xFF!", "Joe&#39;s ♥ ⌂ \xC2\xA0!"},
      {"   ", "The board"},
  };
  for (const auto& c : cases) {
    Trends trends = SampleTrends();
    trends.boardName = c.bytes;
    EXPECT_NE(PageOf(trends).find("<h1>" + c.shown + "</h1>"),
              std::string::npos)
        << c.bytes;
  }
}

// The whole page is searched, text included, so "http" rules out plain links and namespace
// addresses in the markup as well as loaded resources.
TEST(HtmlPageTest, SelfContainedWithoutScript) {
  const std::string page = PageOf(SampleTrends());
  for (const std::string_view outside :
       {"<script", "http", "<link", "src=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST(HtmlPageTest, FiveDrawingsEachTitledWithItsTable) {
  const std::string page = PageOf(SampleTrends());
  // The four bar charts and the heat map; the three comparisons are tables
  // alone.
  EXPECT_EQ(Count(page, "role=\"img\""), 5);
  // Five tables go with the drawings and three hold the comparisons. The blank in the needle means
  // that a table without attributes would not be counted.
  EXPECT_EQ(Count(page, "<table "), 8);
  // Each drawing named by its title, and the next table captioned alike.
  std::vector<std::string> titles;
  constexpr std::string_view kDrawing = "role=\"img\" aria-label=\"";
  for (std::size_t at = page.find(kDrawing); at != std::string::npos;
       at = page.find(kDrawing, at + 1)) {
    const std::size_t start = at + kDrawing.size();
    const std::string title = page.substr(start, page.find('"', start) - start);
    const std::size_t caption = page.find("<caption ", start);
    // The test has to stop here when no caption follows: a search from npos gives npos again, and
    // adding 1 to it wraps to 0, so the comparison below would read the start of the page.
    ASSERT_NE(caption, std::string::npos) << title;
    // The 10 is the length of "</caption>". Including it makes the caption end where the title
    // ends, so a longer caption that merely begins alike fails.
    EXPECT_EQ(page.substr(page.find('>', caption) + 1, title.size() + 10),
              title + "</caption>");
    titles.push_back(title);
  }
  // 89 days before 2027-01-02; the months from the history's first.
  EXPECT_EQ(titles,
            (std::vector<std::string>{
                "Callers per day, 5 October 2026 to 2 January 2027",
                "Callers per month, November 2026 to January 2027",
                "Calls by hour of the day since 28 November 2026",
                "Calls by day of the week since 28 November 2026",
                "Calls by day of the week and hour since 28 November 2026",
            }));
}

// Days without a run get no bar, but hours and weekdays without calls still do: 24 and 7 bars are
// expected although the rows for 02:00 and Wednesday hold 0.
TEST(HtmlPageTest, ChartsHoldTheFiguresOfTheDays) {
  const std::string page = PageOf(SampleTrends());
  // A bar for each of the seven dates with runs among the 90 days: the
  // others are hatched or blank.
  const struct {
    std::string_view chart;
    int bars;
    std::string_view row;
  } cases[] = {
      {"days", 7,
       "<tr><th scope=\"row\">2026-12-20</th><td>40</td><td>40,000</td></tr>"},
      {"days", 7,
       "<tr><th scope=\"row\">2027-01-02 (today)</th><td>5</td><td>75</td>"},
      {"months", 3,
       "<tr><th scope=\"row\">2026-12</th><td>49</td><td>40,135</td></tr>"},
      {"months", 3,
       "<tr><th scope=\"row\">2027-01 (so far)</th><td>6</td><td>80</td>"},
      // 6 x 31 / 2 and 80 x 31 / 2.
      {"months", 3,
       "<tr><th scope=\"row\">2027-01 (estimate)</th><td>93</td>"
       "<td>1,240</td></tr>"},
      {"hours", 24, "<tr><th scope=\"row\">13:00–13:59</th><td>40</td></tr>"},
      {"hours", 24, "<tr><th scope=\"row\">23:00–23:59</th><td>2</td></tr>"},
      {"hours", 24, "<tr><th scope=\"row\">02:00–02:59</th><td>0</td></tr>"},
      // 2026-11-28 and 2027-01-02 are Saturdays, 2026-12-20 a Sunday.
      {"weekdays", 7, "<tr><th scope=\"row\">Saturday</th><td>9</td></tr>"},
      {"weekdays", 7, "<tr><th scope=\"row\">Sunday</th><td>40</td></tr>"},
      {"weekdays", 7, "<tr><th scope=\"row\">Wednesday</th><td>0</td></tr>"},
  };
  for (const auto& c : cases) {
    // The chart's name is the beginning of the heading's id, as in "days-heading", so the quote is
    // left open here.
    const std::string section =
        Between(page, "<section aria-labelledby=\"" + std::string(c.chart),
                "</section>");
    EXPECT_EQ(Count(section, "<div class=\"bar"), c.bars) << c.chart;
    EXPECT_NE(section.find(c.row), std::string::npos) << c.row;
  }
}

// The board's history began on `first`; its days as given, today the last
// of them.
Trends BoardOf(Date first, std::vector<DayFigures> days) {
  // What is not set below, such as the totals, the name and the reports, stays as the sample has
  // it. A test using this board should therefore look at figures that come from the days.
  Trends trends = SampleTrends();
  trends.firstDate = first;
  trends.baselineDate = first;
  // There must be at least one day, and its date has to be read before the list is moved into the
  // trends below.
  trends.today = days.back().date;
  trends.stateDay = days.back().date;
  trends.days = std::move(days);
  return trends;
}

TEST(HtmlPageTest, DaysWithoutARunAreHatchedAndDaysBeforeTheHistoryBlank) {
  const struct {
    const char* what;
    Trends trends;
    // The stretches of the 90 days, as the style places them.
    std::vector<std::string> before;
    // Places are shares of 90 days counted from 0 at 2026-10-05. There 12-02 is day 58, so it
    // starts at 58/90 or 64.44%, and the 18 days up to 12-19 are 20% wide.
    std::vector<std::string> noRun;
    std::string note;  // "" for none
  } cases[] = {
      // Before 2026-11-28, 54 of the 90 days from 2026-10-05; no run on
      // 11-29, on 12-02 to 12-19 and on 12-21 to 12-30.
      {"the sample",
       SampleTrends(),
       {"left:0%;width:60%\"><span>No history before 28 November 2026"},
       {"left:61.11%;width:1.11%", "left:64.44%;width:20%",
        "left:85.56%;width:11.11%"},
       "The history begins on 28 November 2026: the days before it are left "
       "blank."},
      {"a board of one day",
       BoardOf({2027, 3, 1}, {SampleDay({2027, 3, 1}, 2, 51, 40, 8)}),
       {"left:0%;width:98.89%\"><span>No history before 1 March 2027"},
       {},
       "The history begins on 1 March 2027"},
      {"a history older than the chart",
       BoardOf({2026, 1, 1}, {SampleDay({2026, 1, 1}, 1, 1, 1, 8),
                              SampleDay({2027, 3, 1}, 2, 51, 40, 8)}),
       {},
       {"left:0%;width:98.89%"},
       ""},
  };
  for (const auto& c : cases) {
    const std::string days =
        Between(PageOf(c.trends), "<section aria-labelledby=\"days-heading",
                "</section>");
    // The exact number is checked besides each stretch below, so that an extra or a split stretch
    // fails too.
    EXPECT_EQ(Count(days, "<div class=\"before\""),
              static_cast<int>(c.before.size()))
        << c.what;
    for (const std::string& stretch : c.before) {
      EXPECT_NE(days.find("<div class=\"before\" style=\"" + stretch),
                std::string::npos)
          << c.what << ": " << stretch;
    }
    EXPECT_EQ(Count(days, "<div class=\"no-run\""),
              static_cast<int>(c.noRun.size()))
        << c.what;
    for (const std::string& stretch : c.noRun) {
      // The closing quote and bracket are part of the search, so nothing may follow the width in
      // the style.
      EXPECT_NE(days.find("<div class=\"no-run\" style=\"" + stretch + "\">"),
                std::string::npos)
          << c.what << ": " << stretch;
    }
    // The key for hatching is expected in each case, even on the board of one day, where no
    // stretch is hatched.
    EXPECT_EQ(days.find("<li class=\"key-no-run\">No run that day</li>") !=
                  std::string::npos,
              true)
        << c.what;
    // The key for blank days, by contrast, is expected just where the chart reaches back before
    // the history, which are the cases with a note.
    EXPECT_EQ(days.find("<li class=\"key-before\">") != std::string::npos,
              !c.note.empty())
        << c.what;
    if (!c.note.empty()) {
      EXPECT_NE(days.find(c.note), std::string::npos) << c.what;
    }
  }
}

// On 1 March February's 89 callers set the scale, not the estimate of
// March from its first day.
TEST(HtmlPageTest, MonthsAreScaledToTheMonthsCountedAndTheEstimateOutlined) {
  const struct {
    Date today;
    std::int64_t soFar;
    // Each of three months takes a third of the width, and March's middle is at 2.5/3 or 83.33%.
    // From 22 callers on the first day the estimate is 22 x 31 = 682; on a scale to 100 it is cut
    // at 100% and marked "beyond".
    std::string estimate;  // its outline as the style places it
    // The "<" after 93 makes the key end there, so an added "above the scale" would fail.
    std::string key;
  } cases[] = {
      {{2027, 3, 1},
       22,
       "estimate beyond\" style=\"left:83.33%;height:100%",
       "This month's estimate, 682, above the scale"},
      // 60 x 31 / 20.
      {{2027, 3, 20},
       60,
       "estimate\" style=\"left:83.33%;height:93%",
       "This month's estimate, 93<"},
  };
  for (const auto& c : cases) {
    const Trends trends =
        BoardOf({2027, 1, 1}, {SampleDay({2027, 1, 10}, 40, 1, 1, 8),
                               SampleDay({2027, 2, 10}, 89, 1, 1, 8),
                               SampleDay(c.today, c.soFar, 1, 1, 8)});
    const std::string months =
        Between(PageOf(trends), "<section aria-labelledby=\"months-heading",
                "</section>");
    const std::string ticks =
        Between(months, "<div class=\"ticks\">", "</div>");
    // Steps of 50 to 100, the first over 89.
    EXPECT_EQ(Count(ticks, "<span "), 3) << ticks;
    // The top tick is the scale's end. With 0 and 50 it makes the three ticks counted above.
    EXPECT_NE(ticks.find("<span style=\"bottom:100%\">100</span>"),
              std::string::npos)
        << ticks;
    // February's bar stands in the middle of the second third, 1.5/3 or 50%, and 89 callers of 100
    // make it 89% high. It is the same in both cases, as the estimate must not move the scale.
    EXPECT_NE(months.find("<div class=\"bar\" style=\"left:50%;height:89%\">"),
              std::string::npos);
    EXPECT_NE(months.find("<div class=\"" + c.estimate + "\"></div>"),
              std::string::npos)
        << c.estimate;
    EXPECT_NE(months.find(c.key), std::string::npos) << c.key;
    // The estimate is an outline, not a bar: three bars for three months.
    EXPECT_EQ(Count(months, "<div class=\"bar"), 3);
  }
}

// Percentages are rounded to whole numbers: 31 of 40 is 77.5% and shows as 78%, and 39,875 of
// 40,000 is 99.7% and shows as 100% although 125 minutes remain. From 0 to 0 the change is a plain
// 0 without a percentage, and a period before the history gets dashes instead of zeros.
TEST(HtmlPageTest, ComparisonsGiveEachFigureAndItsChange) {
  const std::string page = PageOf(SampleTrends());
  const struct {
    std::string_view table;
    // The minus is U+2212, not a hyphen. The literals are split after its last byte because a hex
    // escape takes in as many hex digits as follow: "\x92" directly before "31" would be read as
    // one number too large for a byte.
    std::string_view text;
  } cases[] = {
      // 2026-12-27 to 2027-01-02 against 12-20 to 12-26.
      {"compare-week", "27 Dec 2026 – 2 Jan 2027 against 20–26 Dec 2026<"},
      {"compare-week",
       "<tr><th scope=\"row\">Callers</th><td>9</td><td>40</td>"
       "<td>\xE2\x88\x92"
       "31 (\xE2\x88\x92"
       "78%)</td></tr>"},
      {"compare-week",
       "<tr><th scope=\"row\">Minutes</th><td>125</td><td>40,000</td>"
       "<td>\xE2\x88\x92"
       "39,875 (\xE2\x88\x92"
       "100%)</td></tr>"},
      {"compare-week",
       "<tr><th scope=\"row\">New users</th><td>0</td><td>0</td><td>0</td>"},
      {"compare-month",
       "<tr><th scope=\"row\">Callers</th><td>6</td><td>6</td>"
       "<td>0 (0%)</td></tr>"},
      // January 2026 is before the history.
      {"compare-year",
       "1–2 Jan 2027 against 1–2 Jan 2026, none of them "
       "counted<"},
      {"compare-year",
       "<tr><th scope=\"row\">Callers</th><td>6</td><td>—</td><td>—</td>"},
  };
  for (const auto& c : cases) {
    const std::string table =
        Between(page, "<table id=\"" + std::string(c.table), "</table>");
    EXPECT_NE(table.find(c.text), std::string::npos)
        << c.table << ": " << c.text;
  }
  // The missing change is also explained in words, with the date the history began.
  EXPECT_NE(page.find("as it begins on 28 November 2026, no change is given"),
            std::string::npos);
}

TEST(HtmlPageTest, HeatMapShadesEachWeekdayAndHourWithItsTable) {
  const std::string heat =
      Between(PageOf(SampleTrends()), "<section aria-labelledby=\"heat-heading",
              "</section>");
  EXPECT_EQ(Count(heat, "<div class=\"shade-"), 7 * 24);
  // Seven hours with calls; the fewest 1, the most 40 (Sunday 13:00): five
  // shades of eight figures each.
  EXPECT_EQ(Count(heat, "<div class=\"shade-0\""), 7 * 24 - 7);
  EXPECT_NE(heat.find("<div class=\"shade-5\" title=\"Sunday 13:00: 40\">"),
            std::string::npos);
  // 6 calls lie in the first range, 1 to 8, and so get the lightest shade with calls; shade 0 is
  // kept for hours without one.
  EXPECT_NE(heat.find("<div class=\"shade-1\" title=\"Tuesday 00:00: 6\">"),
            std::string::npos);
  for (const std::string_view key :
       {"1–8", "9–16", "17–24", "25–32", "33–40", "None"}) {
    EXPECT_NE(heat.find(std::string(key) + "</li>"), std::string::npos) << key;
  }
  // The columns begin with Sunday, so the 40 calls at 13:00 on Sunday 2026-12-20 stand in the
  // first cell after the hour.
  EXPECT_NE(heat.find("<tr><th scope=\"row\">13:00–13:59</th><td>40</td>"
                      "<td>0</td><td>0</td><td>0</td><td>0</td><td>0</td>"
                      "<td>0</td></tr>"),
            std::string::npos);
  EXPECT_EQ(Count(heat, "<tr><th scope=\"row\">"), 24);
}

// A shade spans a fifth of the figures from the fewest to the most, rounded up to a whole number.
// From 10 to 19 there are ten figures, two to a shade; 2 and 3 get a shade each, and a single
// figure needs one.
TEST(HtmlPageTest, HeatMapShadesSplitTheRangeFromTheFewestCallsToTheMost) {
  const struct {
    std::vector<std::int64_t> calls;  // one hour of each figure
    // In the last case the range holds 10^18 - 2 figures, so a shade spans 2 x 10^17 of them and
    // the first ends at 200,000,000,000,000,002. A width worked out in floating point could miss
    // these last digits.
    std::vector<std::string> keys;    // the legend's ranges
  } cases[] = {
      {{2, 3}, {"2", "3"}},
      {{5}, {"5"}},
      {{10, 19}, {"10–11", "12–13", "14–15", "16–17", "18–19"}},
      {{3, 1'000'000'000'000'000'000},
       {"3–200,000,000,000,000,002",
        "200,000,000,000,000,003–400,000,000,000,"
        "000,002"}},
  };
  for (const auto& c : cases) {
    std::vector<DayFigures> days;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      // Days that follow one another fall on different weekdays, so each figure has a cell of its
      // own. On one weekday and hour they would be added together and change the range.
      days.push_back(SampleDay(
          DateOfDayNumber(DayNumberOf({2027, 1, 1}) + static_cast<int>(i)),
          c.calls[i], 1, 1, 8));
    }
    const std::string legend = Between(PageOf(BoardOf({2027, 1, 1}, days)),
                                       "<ul class=\"legend shades\">", "</ul>");
    std::vector<std::string> keys;
    // Keys are gathered by shade number, from the lowest range to the highest. A shade that is not
    // in the legend adds nothing, and the key for no calls is left out.
    for (int shade = 1; shade <= 5; ++shade) {
      for (const std::string& key : AllBetween(
               legend, "<li class=\"key-shade-" + std::to_string(shade) + "\">",
               "</li>")) {
        keys.push_back(key);
      }
    }
    // Keys beyond those listed are not compared, which lets the last case give just its first two
    // ranges.
    if (keys.size() > c.keys.size()) keys.resize(c.keys.size());
    EXPECT_EQ(keys, c.keys) << legend;
  }
}

// Each id once, and every link and label to one of them.
void ExpectIdsUniqueAndReferencesFound(const std::string& page) {
  // The blank before "id" keeps out attributes that merely end in those letters.
  const std::vector<std::string> ids = AllBetween(page, " id=\"", "\"");
  const std::set<std::string> unique(ids.begin(), ids.end());
  // A set drops repeats, so the two sizes differ as soon as an id occurs twice.
  EXPECT_EQ(unique.size(), ids.size());
  std::vector<std::string> references = AllBetween(page, "href=\"#", "\"");
  for (const std::string& label :
       AllBetween(page, "aria-labelledby=\"", "\"")) {
    references.push_back(label);
  }
  // Without a reference the loop below would check nothing and still pass.
  EXPECT_FALSE(references.empty());
  for (const std::string& reference : references) {
    EXPECT_TRUE(unique.contains(reference)) << reference;
  }
}

TEST(HtmlPageTest, SeveralBoardsOpenWithATableOfThemEachLinkedToItsSection) {
  // This board has no call today and no last commit, which gives its row 0 for today, 1 for the
  // month and "none yet". Its total stays 1,061, since the totals are held apart from the days.
  Trends second = SampleTrends();
  second.boardName = "The Second Board";
  second.days.pop_back();  // nothing today
  second.lastCommit.reset();
  const std::vector<BoardFigures> boards = {
      {"/srv/bbs/lantern", ModelOf(SampleTrends())},
      {"", ModelOf(second)},
      // The same name again, in a directory of a byte that is no UTF-8.
      {"bbs/<\xFF>", ModelOf(SampleTrends())},
  };
  const std::string page = HtmlPage(boards);
  EXPECT_NE(page.find("<title>3 boards – "), std::string::npos);
  EXPECT_NE(page.find("<h1>3 boards</h1>"), std::string::npos);
  const std::string summary = Between(page, "<table id=\"boards\"", "</table>");
  const std::string name(kSampleNameInPage);
  // The first row has the month's 6 callers, 5 of them today. The elements of the braced list must
  // share one type, so the row written without the name is made a string explicitly. The third row
  // checks that the byte FF in the directory becomes U+FFFD, the replacement character, and that
  // the angle brackets are escaped.
  for (const std::string& row : {
           "<tr><th scope=\"row\"><a href=\"#board-1\">" + name +
               "</a><span class=\"directory\">/srv/bbs/lantern</span></th>"
               "<td>5</td><td>6</td><td>1,061</td>"
               "<td>2027-01-02 at 18:30:05</td></tr>",
           std::string("<tr><th scope=\"row\"><a href=\"#board-2\">The Second "
                       "Board</a><span class=\"directory\">(the current "
                       "directory)</span></th><td>0</td><td>1</td>"
                       "<td>1,061</td><td>none yet</td></tr>"),
           "<a href=\"#board-3\">" + name +
               "</a><span class=\"directory\">bbs/&lt;\xEF\xBF\xBD&gt;</span>",
       }) {
    EXPECT_NE(summary.find(row), std::string::npos) << row;
  }
  // Each board's section under its name, its own sections a level below.
  for (const std::string_view id : {"board-1", "board-2", "board-3"}) {
    // A board's section contains sections of its own, so the first "</section>" would end it too
    // early. The text runs to the footer instead and takes in the boards after it; the board's id
    // within each id searched for keeps the matches apart.
    const std::string section = Between(
        page, "<section class=\"board\" id=\"" + std::string(id), "<footer>");
    ASSERT_FALSE(section.empty()) << id;
    EXPECT_NE(section.find("<h2 id=\"" + std::string(id) + "-heading\">"),
              std::string::npos);
    EXPECT_NE(section.find("<h3 id=\"" + std::string(id) + "-days-heading\">"),
              std::string::npos);
    EXPECT_NE(
        section.find("<table id=\"" + std::string(id) + "-compare-week\">"),
        std::string::npos);
  }
  EXPECT_EQ(Count(page, "role=\"img\""), 3 * 5);
  // Boards 1 and 3 have the same name and figures, so ids made from the name would clash here.
  ExpectIdsUniqueAndReferencesFound(page);
}

TEST(HtmlPageTest, OneBoardIsItsOwnPageWithoutATableOfBoards) {
  const std::string page = PageOf(SampleTrends());
  // The plural is searched for in the whole page, which covers the heading, the table's id and its
  // text.
  EXPECT_EQ(page.find("boards"), std::string::npos);
  EXPECT_EQ(page.find("board-1"), std::string::npos);
  // A single board has its sections at the second level and their ids without a prefix, where a
  // page of several boards has "board-1-days-heading" at the third.
  EXPECT_NE(page.find("<h2 id=\"days-heading\">"), std::string::npos);
  ExpectIdsUniqueAndReferencesFound(page);
}

// A damaged history may hold any figures: every bar, stretch and label
// stays within its chart.
TEST(HtmlPageTest, FiguresAtTheEndsOf64BitsStayWithinTheCharts) {
  const struct {
    const char* what;
    std::vector<std::int64_t> calls;  // of days one after another
  } cases[] = {
      {"the most", {kMost, kMost, 1}},
      {"the least", {kLeast, 5, kLeast}},
      {"both", {kMost, kLeast, kMost}},
      {"none", {0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<DayFigures> days;
    for (std::size_t i = 0; i < c.calls.size(); ++i) {
      // The figure is used for two of the day's counts, so that the charts and the sums over days
      // both meet the extreme values.
      days.push_back(SampleDay(
          DateOfDayNumber(DayNumberOf({2027, 1, 30}) + static_cast<int>(i)),
          c.calls[i], c.calls[i], 1, 8));
    }
    const std::string page = PageOf(BoardOf({2027, 1, 30}, days));
    // The places and sizes in the style of each element, "left:12.5%".
    int shares = 0;
    for (const std::string& style : AllBetween(page, "style=\"", "\"")) {
      for (const std::string& property :
           AllBetween(";" + style + ";", ";", ";")) {
        // An empty piece comes from an empty style or from one that ends in a semicolon.
        if (property.empty()) continue;
        // Custom properties are passed over, as their values need not be shares of a chart.
        if (property.starts_with("--")) continue;
        const std::string value = property.substr(property.find(':') + 1);
        // Asking for a digit first rules out a minus sign, "nan" and "inf", so the upper limit
        // below is the one bound left to check. It also has to come before stod, which throws on
        // text that is no number.
        ASSERT_TRUE(!value.empty() && value.back() == '%' &&
                    std::isdigit(static_cast<unsigned char>(value[0])))
            << c.what << ": " << property;
        EXPECT_LE(std::stod(value), 100.0) << c.what << ": " << property;
        ++shares;
      }
    }
    // Guards against a page whose styles are not found at all, where the loops would pass without
    // checking a value.
    EXPECT_GT(shares, 100) << c.what;
  }
}

TEST(HtmlPageTest, ExactTotalsAndToday) {
  const std::string page = PageOf(SampleTrends());
  const std::string totals =
      Between(page, "<h2 id=\"totals-heading\">", "</section>");
  EXPECT_NE(totals.find("since the history began on Saturday 28 November "
                        "2026: the counters TALVOR.DAT held on 2026-11-28 "
                        "(1,000 callers and 30,000 minutes)"),
            std::string::npos);
  // Labels such as "Callers" and "Average call" occur in both sections, so each figure is paired
  // with the part it must be in. Today's average is 75 minutes over 5 callers, 15.
  const std::string today =
      Between(page, "<h2 id=\"today-heading\">", "</section>");
  // 70,295 / 1,061 is 66.25...
  for (const auto& [part, figure] :
       {std::pair{&totals, "<dt>Callers</dt><dd>1,061</dd>"},
        {&totals, "<dt>Time online</dt><dd>70,295 minutes</dd>"},
        {&totals, "<dt>Average call</dt><dd>66 minutes</dd>"},
        {&totals, "<dt>Longest call</dt><dd>1,438 minutes</dd>"},
        {&totals, "<dt>Callers in graphics mode</dt><dd>61</dd>"},
        {&totals, "<dt>Callers in non-graphics mode</dt><dd>0</dd>"},
        {&today, "<dt>Callers</dt><dd>5</dd>"},
        {&today, "<dt>Average call</dt><dd>15 minutes</dd>"},
        {&today, "<dt>Longest call</dt><dd>25 minutes</dd>"}}) {
    EXPECT_NE(part->find(figure), std::string::npos) << figure;
  }
  EXPECT_NE(totals.find("In 1 run the caller log did not hold"),
            std::string::npos);
}

TEST(HtmlPageTest, ReportsPreformattedConvertedAndEscaped) {
  const std::string page = PageOf(SampleTrends());
  // The sample's report is in code page 437 like the name, so its block sign must come out as the
  // UTF-8 bytes of U+2591, with the line breaks kept inside the pre element.
  EXPECT_NE(page.find("<pre>\n  all-time report \xE2\x96\x91\n</pre>"),
            std::string::npos);
  EXPECT_NE(page.find("<pre>\n  daily report &lt;&amp;&gt;\n</pre>"),
            std::string::npos);
  Trends trends = SampleTrends();
  // An empty report gets no pre element, which leaves the all-time report's as the one counted.
  trends.dailyReport = ShownReport{};
  EXPECT_EQ(Count(PageOf(trends), "<pre>"), 1);
}

TEST(HtmlPageTest, WithoutHistoryTheFiguresAreTheState) {
  Trends trends = SampleTrends();
  // The flag goes with an empty list of days and no dates, the state of things before a first line
  // of history. Setting it alone would leave the sample's days in the charts.
  trends.historyMissing = true;
  trends.days.clear();
  trends.firstDate.reset();
  trends.baselineDate.reset();
  trends.lastCommit.reset();
  const std::string page = PageOf(trends);
  EXPECT_NE(page.find("The history starts with the next run."),
            std::string::npos);
  // Without a first date the months begin with the current one, so the title names a single month
  // instead of a range.
  EXPECT_NE(page.find("aria-label=\"Callers per month, January 2027\""),
            std::string::npos);
  const std::string today =
      Between(page, "<h2 id=\"today-heading\">", "</section>");
  EXPECT_NE(today.find("<dt>Callers</dt><dd>0</dd>"), std::string::npos);
  // With no callers the average must be given as 0 and not be worked out by dividing by 0.
  EXPECT_NE(today.find("<dt>Average call</dt><dd>0 minutes</dd>"),
            std::string::npos);
}

}  // namespace
}  // namespace talvor
