#include "trends/html_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "sample_trends.h"

namespace talvor {
namespace {

int Count(std::string_view text, std::string_view needle) {
  int count = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

// The part of the page from `start` to the next `end`.
std::string Between(const std::string& page, std::string_view start,
                    std::string_view end) {
  const std::size_t from = page.find(start);
  if (from == std::string::npos) return {};
  return page.substr(from, page.find(end, from) - from);
}

// "Café <B&B> "Lantern" ░█" in UTF-8, escaped.
constexpr std::string_view kSampleNameInPage =
    "Caf\xC3\xA9 &lt;B&amp;B&gt; &quot;Lantern&quot; \xE2\x96\x91\xE2\x96\x88";

TEST(HtmlPageTest, NameIsConvertedFromCodePage437AndEscaped) {
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>" + std::string(kSampleNameInPage) + " – "),
            std::string::npos);
  EXPECT_NE(page.find("<h1>" + std::string(kSampleNameInPage) + "</h1>"),
            std::string::npos);
}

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
    EXPECT_NE(HtmlPage(ModelOf(trends)).find("<h1>" + c.shown + "</h1>"),
              std::string::npos)
        << c.bytes;
  }
}

TEST(HtmlPageTest, SelfContainedWithoutScript) {
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  for (const std::string_view outside :
       {"<script", "http", "<link", "src=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
}

TEST(HtmlPageTest, FourChartsEachTitledWithItsTable) {
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  EXPECT_EQ(Count(page, "<svg "), 4);
  EXPECT_EQ(Count(page, "<table>"), 4);
  // Each drawing named by its title, and the table beside it captioned
  // alike.
  const std::regex chart(
      "<svg [^>]* role=\"img\" aria-label=\"([^\"]+)\">\n<title>\\1</title>"
      "[^]*?</svg>\n<div class=\"figures\"[^>]*>\n<table>\n"
      "<caption [^>]*>\\1</caption>");
  std::vector<std::string> titles;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), chart);
       it != std::sregex_iterator(); ++it) {
    titles.push_back((*it)[1]);
  }
  // 89 days before 2027-01-02; the months from the history's first.
  EXPECT_EQ(titles, (std::vector<std::string>{
                        "Callers per day, 5 October 2026 to 2 January 2027",
                        "Callers per month, November 2026 to January 2027",
                        "Calls by hour of the day since 28 November 2026",
                        "Calls by day of the week since 28 November 2026",
                    }));
}

TEST(HtmlPageTest, ChartsHoldTheFiguresOfTheDays) {
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  // A bar for each of the seven dates with runs among the 90 days: the
  // others are gaps.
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
      {"hours", 24, "<tr><th scope=\"row\">13:00–13:59</th><td>40</td></tr>"},
      {"hours", 24, "<tr><th scope=\"row\">23:00–23:59</th><td>2</td></tr>"},
      {"hours", 24, "<tr><th scope=\"row\">02:00–02:59</th><td>0</td></tr>"},
      // 2026-11-28 and 2027-01-02 are Saturdays, 2026-12-20 a Sunday.
      {"weekdays", 7, "<tr><th scope=\"row\">Saturday</th><td>9</td></tr>"},
      {"weekdays", 7, "<tr><th scope=\"row\">Sunday</th><td>40</td></tr>"},
      {"weekdays", 7, "<tr><th scope=\"row\">Wednesday</th><td>0</td></tr>"},
  };
  for (const auto& c : cases) {
    const std::string section =
        Between(page, "<section aria-labelledby=\"" + std::string(c.chart),
                "</section>");
    EXPECT_EQ(Count(section, "<rect "), c.bars) << c.chart;
    EXPECT_NE(section.find(c.row), std::string::npos) << c.row;
  }
}

TEST(HtmlPageTest, ExactTotalsAndToday) {
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  const std::string totals =
      Between(page, "<h2 id=\"totals-heading\">", "</section>");
  EXPECT_NE(totals.find("since the history began on Saturday 28 November "
                        "2026: the counters TALVOR.DAT held on 2026-11-28 "
                        "(1,000 callers and 30,000 minutes)"),
            std::string::npos);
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
  const std::string page = HtmlPage(ModelOf(SampleTrends()));
  EXPECT_NE(page.find("<pre>\n  all-time report \xE2\x96\x91\n</pre>"),
            std::string::npos);
  EXPECT_NE(page.find("<pre>\n  daily report &lt;&amp;&gt;\n</pre>"),
            std::string::npos);
  Trends trends = SampleTrends();
  trends.dailyReport = ShownReport{};
  EXPECT_EQ(Count(HtmlPage(ModelOf(trends)), "<pre>"), 1);
}

TEST(HtmlPageTest, WithoutHistoryTheFiguresAreTheState) {
  Trends trends = SampleTrends();
  trends.historyMissing = true;
  trends.days.clear();
  trends.firstDate.reset();
  trends.baselineDate.reset();
  trends.lastCommit.reset();
  const std::string page = HtmlPage(ModelOf(trends));
  EXPECT_NE(page.find("The history starts with the next run."),
            std::string::npos);
  EXPECT_NE(page.find("<title>Callers per month, "
                      "January 2027</title>"),
            std::string::npos);
  const std::string today =
      Between(page, "<h2 id=\"today-heading\">", "</section>");
  EXPECT_NE(today.find("<dt>Callers</dt><dd>0</dd>"), std::string::npos);
  EXPECT_NE(today.find("<dt>Average call</dt><dd>0 minutes</dd>"),
            std::string::npos);
}

}  // namespace
}  // namespace talvor
