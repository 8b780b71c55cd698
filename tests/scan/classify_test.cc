/*
 * Checks which counters a record raises for the keywords in it and which line it adds to the list
 * of dropped callers. Keywords come from kRecordScanner and go with the record into a RecordTally,
 * whose Add writes the list line and whose RaiseCounters later adds the counts to both sets. The
 * first three steps count independently; the rest form a chain in which the earliest step that
 * holds takes the record, except that a dropped carrier lets a later step count too. Table tests
 * fix single cases, and the last test compares one shared tally with a tally per record.
 */
#include "scan/classify.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records.h"
#include "scan/record_keywords.h"
#include "string_output.h"

namespace talvor {
namespace {

using namespace std::literals;

// Builds the expected set from a list of member pointers; a counter named twice is raised twice,
// wrapping as the real counters do.
CounterSet Raised(const std::vector<Counter>& counters) {
  CounterSet set;
  for (Counter counter : counters) {
    set.*counter = WrappingAdd(set.*counter, 1);
  }
  return set;
}

// The positions at which the sets differ, for failure messages.
std::string Differences(const CounterSet& actual, const CounterSet& expected) {
  std::string text;
  // Positions count from 1 to kCount inclusive, not from 0.
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    if (actual.At(position) != expected.At(position)) {
      text += " #" + std::to_string(position) + "=" +
              std::to_string(actual.At(position)) + " (expected " +
              std::to_string(expected.At(position)) + ")";
    }
  }
  return text;
}

// Classifies `record` as the walk does, in a tally of its own.
void Classify(std::string_view record, CounterSet& allTime, CounterSet& today,
              OutputFile* dropLog) {
  // Add alone leaves the sets unchanged; the counts reach them in RaiseCounters, so both calls are
  // needed before comparing.
  RecordTally tally;
  tally.Add(record, kRecordScanner.Find(record).found, dropLog);
  tally.RaiseCounters(allTime, today);
}

// Classifies `record` into two fresh sets without a list and checks that
// both show exactly `expected`.
void ExpectRaises(const std::string& record,
                  const std::vector<Counter>& expected,
                  std::string_view label) {
  CounterSet allTime;
  CounterSet today;
  Classify(record, allTime, today, nullptr);
  // Whole sets are compared, so a counter raised by mistake fails the test as surely as one that
  // was missed.
  const CounterSet want = Raised(expected);
  EXPECT_EQ(allTime, want) << label << ": allTime"
                           << Differences(allTime, want);
  EXPECT_EQ(today, want) << label << ": today" << Differences(today, want);
}

constexpr Counter kGraphics = &CounterSet::graphicsCallers;
constexpr Counter kPlain = &CounterSet::plainCallers;
constexpr Counter kNewUsers = &CounterSet::newUsers;
// Named because the chain test treats this counter as the one exception.
constexpr Counter kDropped = &CounterSet::droppedCarriers;

// A step can take a record and count nothing: "Download: Aborted" raises no counter, and a log-off
// in the same record is not counted either. The spoiling words differ, since "Download: Errors"
// and "Upload: Aborted" still count. Keywords match inside words, as "Nonstop from Colorado" shows
// with "Non" and "Color", but case and spacing must be exact.
TEST(Classification, RaisesTheCountersOfTheStepsThatHold) {
  static const struct {
    std::string_view text;  // at column 16
    std::vector<Counter> raised;
  } kCases[] = {
      {"(GR) (New) (2400)", {kGraphics, kNewUsers, &CounterSet::baud2400}},
      {"(NG) (GR)", {kGraphics, kPlain}},
      {"Color B&W (New)", {kGraphics, kPlain, kNewUsers}},
      {"(7E1)", {kPlain}},
      {"Nonstop from Colorado", {kPlain, kGraphics}},
      {"(2400) Door Opened", {&CounterSet::baud2400}},
      {"Door Opened (2400)", {&CounterSet::baud2400}},
      {"Message Left Logged Off", {&CounterSet::messagesLeft}},
      {"Download: Aborted", {}},
      {"Download: Aborted Dropped Carrier Logged Off", {}},
      {"Download: Errors", {&CounterSet::downloads}},
      {"Upload:", {&CounterSet::uploads}},
      {"Upload: Aborted", {&CounterSet::uploads}},
      {"Upload: Errors Time Expired", {}},
      {"Aborted Errors Logged Off", {&CounterSet::normalLogoffs}},
      {"Dropped Carrier Logged Off", {kDropped, &CounterSet::normalLogoffs}},
      {"Time Expired Dropped Carrier", {kDropped, &CounterSet::timeExpired}},
      {"Dropped Carrier Idle Time Up Logged Off",
       {kDropped, &CounterSet::idleTimeouts}},
      {"(GR) Dropped Carrier", {kGraphics, kDropped}},
      {"Preparing Offline Reading Packet Success",
       {&CounterSet::packetDownloads}},
      {"Idle Time Up Logged Off", {&CounterSet::idleTimeouts}},
      {"Event # 3 ran", {&CounterSet::eventsRun}},
      {"User List", {&CounterSet::userListViews}},
      {"logged off DROPPED CARRIER (gr) color b&w", {}},
      {"Logged  Off Dropped-Carrier (G R) Event#", {}},
      {"Dropped Carrie", {}},
  };
  for (const auto& c : kCases) {
    ExpectRaises(RecordWith({{16, c.text}}), c.raised, c.text);
  }
}

// Steps 4 to 25, each keyword of a step on its own.
constexpr struct {
  // The order of the rows is the order of the chain, which the pair test below depends on; a row
  // put in the wrong place makes it expect the wrong winner. The two packetDownloads rows are two
  // keywords of one step, so a record with both still counts once.
  std::string_view keyword;
  Counter counter;
} kChain[] = {
    {"(300)", &CounterSet::baud300},
    {"(1200)", &CounterSet::baud1200},
    {"(2400)", &CounterSet::baud2400},
    {"(9600)", &CounterSet::baud9600},
    {"(Local)", &CounterSet::localLogons},
    {"Door Opened", &CounterSet::doorsOpened},
    {"From Offline", &CounterSet::packetMessages},
    {"Message Left", &CounterSet::messagesLeft},
    {"Viewed Bulletin", &CounterSet::bulletinsViewed},
    {"Using a Compressed", &CounterSet::compressedViews},
    {"Event #", &CounterSet::eventsRun},
    {"Download:", &CounterSet::downloads},
    {"Upload:", &CounterSet::uploads},
    {"Dropped Carrier", &CounterSet::droppedCarriers},
    {"Idle Time Up", &CounterSet::idleTimeouts},
    {"Logged Off", &CounterSet::normalLogoffs},
    {"Kilobyte Ratio", &CounterSet::ratioRefusals},
    {"Preparing Offline Reading", &CounterSet::packetDownloads},
    {"Packet Success", &CounterSet::packetDownloads},
    {"Time Expired", &CounterSet::timeExpired},
    {"User List", &CounterSet::userListViews},
    {"Joined Conference", &CounterSet::conferencesJoined},
    {"Refused to Register", &CounterSet::registrationRefusals},
};

// Tries each keyword alone and then with each later one. The later keyword stands at column 16 and
// the earlier at column 50, so a classifier that went by position in the record instead of by step
// would pick the wrong counter.
TEST(Classification, EarlierStepOfTheChainWinsWhereverItStands) {
  for (std::size_t first = 0; first < std::size(kChain); ++first) {
    ExpectRaises(RecordWith({{16, kChain[first].keyword}}),
                 {kChain[first].counter}, kChain[first].keyword);
    for (std::size_t later = first + 1; later < std::size(kChain); ++later) {
      std::vector<Counter> expected = {kChain[first].counter};
      // A dropped carrier does not end the chain, so the later step is counted as well: with
      // "Logged Off" both counters go up.
      if (kChain[first].counter == kDropped) {
        expected.push_back(kChain[later].counter);
      }
      const std::string label = std::string(kChain[later].keyword) + " then " +
                                std::string(kChain[first].keyword);
      ExpectRaises(RecordWith({{16, kChain[later].keyword},
                               {50, kChain[first].keyword}}),
                   expected, label);
    }
  }
}

// Each of these keywords must add its own counter without using up the record, so the chain step
// beside it still counts: "(GR)" with "Upload:" raises two counters.
TEST(Classification, FirstThreeStepsCountBesideAnyChainStep) {
  static const struct {
    std::string_view keyword;
    Counter counter;
  } kIndependent[] = {
      {"(GR)", kGraphics},  {"Color", kGraphics}, {"(NG)", kPlain},
      {"(7E", kPlain},      {"Non", kPlain},      {"B&W", kPlain},
      {"(New)", kNewUsers},
  };
  for (const auto& independent : kIndependent) {
    for (const auto& step : kChain) {
      const std::string label = std::string(step.keyword) + " with " +
                                std::string(independent.keyword);
      ExpectRaises(RecordWith({{16, step.keyword}, {60, independent.keyword}}),
                   {independent.counter, step.counter}, label);
    }
  }
}

// "Refused to Register" has 19 letters and spaces, so from column 61 it ends exactly at column 79.
// NULs and line ends before a keyword must not stop the search, while a line end inside one breaks
// it.
TEST(Classification, KeywordsAreFoundInAllSeventyNineBytes) {
  // A record with NULs in place of blanks, built by hand with the keyword in its first ten bytes.
  std::string nulFilled(kRecordSize, '\0');
  nulFilled.replace(0, 10, "Logged Off");
  static const struct {
    std::string record;
    std::vector<Counter> raised;
    std::string_view label;
  } kCases[] = {
      {RecordWith({{1, "(GR)"}}), {kGraphics}, "column 1"},
      {RecordWith({{61, "Refused to Register"}}),
       {&CounterSet::registrationRefusals},
       "ending at column 79"},
      {RecordWith({{2, "\0"sv}, {10, "\r\n"}, {30, "Logged Off"}}),
       {&CounterSet::normalLogoffs},
       "after NUL and line end"},
      {RecordWith({{20, "\r\nLogged Off\r\n"}}),
       {&CounterSet::normalLogoffs},
       "between line ends"},
      {nulFilled, {&CounterSet::normalLogoffs}, "NUL fill"},
      {RecordWith({{20, "Logged\r\nOff"}}), {}, "split by a line end"},
  };
  for (const auto& c : kCases) ExpectRaises(c.record, c.raised, c.label);
}

TEST(Classification, KeywordRunningPastTheRecordIsNotFound) {
  // "Logged Of" fills columns 71 to 79 and the "f" is byte 80. The view passed on ends at 79, so a
  // search that looked past its length would find "Logged Off" and fail the test.
  const std::string buffer = RecordWith({{71, "Logged Of"}}) + "f";
  CounterSet allTime;
  CounterSet today;
  Classify(std::string_view(buffer).substr(0, kRecordSize), allTime, today,
           nullptr);
  EXPECT_EQ(allTime, CounterSet{});
}

// Keeps one list and one pair of sets for the whole test, so lines and counts add up over several
// Classify calls unless a test clears them.
class DropLineTest : public ::testing::Test {
 protected:
  void Classify(const std::string& record) {
    // The qualified name is needed: the member of the same name hides the free function.
    talvor::Classify(record, allTime, today, &list);
  }

  StringOutput list;
  CounterSet allTime;
  CounterSet today;
};

// The line is the text from column 16 up to the first "Dropped Carrier". With the keyword at
// column 40 that is 40 - 16 = 24 bytes, the 10 of the name and 14 blanks. A keyword at or before
// column 16 leaves an empty line, even if a second one stands further right. Byte 0x1A is written
// as "?" because it would mark the end of the list; NUL, quotes and line ends pass unchanged.
TEST_F(DropLineTest, ListsTheCallerTextBeforeTheFirstDroppedCarrier) {
  static const struct {
    std::vector<PlacedText> parts;
    std::string line;
    std::string_view label;
  } kCases[] = {
      {{{16, "Dropped Carrier"}}, "\r\n", "at column 16"},
      {{{16, "JOHN SMITH"}, {40, "Dropped Carrier"}},
       "JOHN SMITH" + std::string(14, ' ') + "\r\n",
       "at column 40"},
      {{{5, "Dropped Carrier"}}, "\r\n", "at column 5"},
      {{{1, "Dropped Carrier"}}, "\r\n", "at column 1"},
      {{{10, "Dropped Carrier Dropped Carrier"}},
       "\r\n",
       "twice, first at column 10"},
      {{{16, "ANN"}, {30, "Dropped Carrier"}, {60, "Dropped Carrier"}},
       "ANN" + std::string(11, ' ') + "\r\n",
       "twice"},
      {{{16, "X\r\n\0\x1A\""sv}, {22, "Dropped Carrier"}},
       std::string("X\r\n\0?\"\r\n"sv),
       "control bytes unchanged but the list's end mark"},
      {{{1, "Dropped Carrier"}, {16, "ZED"}, {65, "Dropped Carrier"}},
       "\r\n",
       "first before column 16, second after"},
      {{{16, "Q"}, {65, "Dropped Carrier"}},
       "Q" + std::string(48, ' ') + "\r\n",
       "ending at column 79"},
  };
  for (const auto& c : kCases) {
    list.bytes.clear();
    // Reset with the list, so that each case expects exactly one dropped carrier.
    allTime = today = CounterSet{};
    Classify(RecordWith(c.parts));
    EXPECT_EQ(list.bytes, c.line) << c.label;
    EXPECT_EQ(allTime.droppedCarriers, 1) << c.label;
    EXPECT_EQ(today.droppedCarriers, 1) << c.label;
  }
}

// The line depends on the count, not on the mere presence of the keyword: an earlier step such as
// "Message Left" or "(2400)" takes the record first, and then no line is written. Misspelt or
// shortened keywords do not match at all.
TEST_F(DropLineTest, RecordsNotCountedAsDroppedWriteNothing) {
  static const std::string_view kTexts[] = {
      "Download: Aborted Dropped Carrier",
      "Message Left Dropped Carrier",
      "(2400) Dropped Carrier",
      "Dropped Carier Logged Off",
      "Dropped",
  };
  for (std::string_view text : kTexts) {
    // Nothing is reset between the texts; every one must leave the list empty and the count at 0.
    Classify(RecordWith({{16, text}}));
    EXPECT_EQ(list.bytes, "") << text;
    EXPECT_EQ(allTime.droppedCarriers, 0) << text;
  }
}

// The middle record adds no line. The third has both keywords, so it gives a line and also the
// second normal log-off.
TEST_F(DropLineTest, EachDroppedRecordAppendsOneLine) {
  Classify(RecordWith({{16, "ONE"}, {20, "Dropped Carrier"}}));
  Classify(RecordWith({{16, "Logged Off"}}));
  Classify(RecordWith({{16, "TWO"}, {20, "Dropped Carrier Logged Off"}}));
  EXPECT_EQ(list.bytes, "ONE \r\nTWO \r\n");
  EXPECT_EQ(allTime.droppedCarriers, 2);
  EXPECT_EQ(allTime.normalLogoffs, 2);
}

// A null list suppresses just the line, for a keyword on either side of column 16.
TEST(Classification, DroppedCarrierIsCountedWithoutAList) {
  CounterSet allTime;
  CounterSet today;
  Classify(RecordWith({{5, "Dropped Carrier"}}), allTime, today, nullptr);
  Classify(RecordWith({{40, "Dropped Carrier"}}), allTime, today, nullptr);
  EXPECT_EQ(allTime.droppedCarriers, 2);
  EXPECT_EQ(today.droppedCarriers, 2);
}

// One tally of many records must give what a tally of each record gives:
// with more different keyword sets than it has slots for, and with more
// records of one set than its 16-bit counts hold.
TEST(RecordTally, RaisesWhatATallyOfEachRecordRaises) {
  std::mt19937 random(5);
  std::vector<std::string> varied;
  for (int i = 0; i < 3000; ++i) {
    // A caller and up to four keywords ("Dropped Carrier" among those it
    // draws from) at random places.
    std::string record = RecordWith({{16, "CALLER"}});
    // Draws 0 to 4 keywords. The column is a zero-based index, beginning beyond the caller text,
    // and a gap of 1 to 4 bytes after each keyword keeps neighbours apart.
    for (std::size_t k = random() % 5, column = 26; k > 0; --k) {
      const std::string_view keyword =
          kRecordKeywords[random() % std::size(kRecordKeywords)];
      // Stops before a keyword would run past byte 79, as replacing there would lengthen the
      // record.
      if (column + keyword.size() > kRecordSize) break;
      record.replace(column, keyword.size(), keyword);
      column += keyword.size() + 1 + random() % 4;
    }
    varied.push_back(record);
  }
  // 70000 exceeds 65536, so the counters wrap to 70000 - 65536 = 4464. Because "(2400)" comes
  // first in the chain, these records raise baud2400 and graphicsCallers but no dropped carrier.
  const std::vector<std::string> same(
      70000, RecordWith({{16, "ANN"}, {20, "(2400) (GR) Dropped Carrier"}}));
  // as_const gives both pointers the same type, which the braced list needs.
  for (const std::vector<std::string>* records :
       {&std::as_const(varied), &same}) {
    CounterSet allTime, today, expectedAllTime, expectedToday;
    // Starting from 7 shows that raising adds to a set and leaves a counter it does not own as it
    // was.
    allTime.calls = expectedAllTime.calls = 7;
    StringOutput list, expectedList;
    RecordTally tally;
    for (const std::string& record : *records) {
      // One tally gathers all the records, while Classify makes a new one per record; the two ways
      // must agree.
      tally.Add(record, kRecordScanner.Find(record).found, &list);
      Classify(record, expectedAllTime, expectedToday, &expectedList);
    }
    // The lines come as the records do, the counters at the end.
    EXPECT_EQ(list.bytes, expectedList.bytes);
    tally.RaiseCounters(allTime, today);
    EXPECT_EQ(allTime, expectedAllTime)
        << Differences(allTime, expectedAllTime);
    EXPECT_EQ(today, expectedToday) << Differences(today, expectedToday);
  }
}

}  // namespace
}  // namespace talvor
