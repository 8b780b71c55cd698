#include "scan/classify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "scan/keyword_scan.h"
#include "scan/record_keywords.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

enum class Then { kNextRule, kDone };

struct Rule {
  // The rule holds when any one of these occurs.
  std::array<std::string_view, 4> keywords;
  Counter counter;
  Then then;
  // When this also occurs the rule holds, and still ends the classification,
  // but raises nothing.
  std::string_view unless = {};
  // The rule appends the record's drop line when it raises its counter.
  bool listed = false;
};

// Rules 1 to 3 are tried on their own; from rule 4 on the first rule that
// holds ends the record, except the dropped carrier, which goes on.
constexpr Rule kRules[] = {
    {{"(GR)", "Color"}, &CounterSet::graphicsCallers, Then::kNextRule},
    {{"(NG)", "(7E", "Non", "B&W"}, &CounterSet::plainCallers, Then::kNextRule},
    {{"(New)"}, &CounterSet::newUsers, Then::kNextRule},
    {{"(300)"}, &CounterSet::baud300, Then::kDone},
    {{"(1200)"}, &CounterSet::baud1200, Then::kDone},
    {{"(2400)"}, &CounterSet::baud2400, Then::kDone},
    {{"(9600)"}, &CounterSet::baud9600, Then::kDone},
    {{"(Local)"}, &CounterSet::localLogons, Then::kDone},
    {{"Door Opened"}, &CounterSet::doorsOpened, Then::kDone},
    {{"From Offline"}, &CounterSet::packetMessages, Then::kDone},
    {{"Message Left"}, &CounterSet::messagesLeft, Then::kDone},
    {{"Viewed Bulletin"}, &CounterSet::bulletinsViewed, Then::kDone},
    {{"Using a Compressed"}, &CounterSet::compressedViews, Then::kDone},
    {{"Event #"}, &CounterSet::eventsRun, Then::kDone},
    {{"Download:"}, &CounterSet::downloads, Then::kDone, "Aborted"},
    {{"Upload:"}, &CounterSet::uploads, Then::kDone, "Errors"},
    {{"Dropped Carrier"},
     &CounterSet::droppedCarriers,
     Then::kNextRule,
     {},
     /*listed=*/true},
    {{"Idle Time Up"}, &CounterSet::idleTimeouts, Then::kDone},
    {{"Logged Off"}, &CounterSet::normalLogoffs, Then::kDone},
    {{"Kilobyte Ratio"}, &CounterSet::ratioRefusals, Then::kDone},
    {{"Preparing Offline Reading", "Packet Success"},
     &CounterSet::packetDownloads,
     Then::kDone},
    {{"Time Expired"}, &CounterSet::timeExpired, Then::kDone},
    {{"User List"}, &CounterSet::userListViews, Then::kDone},
    {{"Joined Conference"}, &CounterSet::conferencesJoined, Then::kDone},
    {{"Refused to Register"}, &CounterSet::registrationRefusals, Then::kDone},
};

constexpr std::size_t kDropLineStart = 15;  // column 16
constexpr char kEndMark = '\x1a';
constexpr char kEndMarkInDropLine = '?';

// Every keyword of kRules is one of the scanner's. Keywords are taken from
// kRules by reference, and empty ones left alone: GCC 12 cannot copy a
// string_view that the table left defaulted while it evaluates constants.
constexpr bool ScannerHasEveryKeyword() {
  for (const Rule& rule : kRules) {
    for (const std::string_view& keyword : rule.keywords) {
      if (!keyword.empty() && kRecordScanner.Mask(keyword) == 0) return false;
    }
    if (!rule.unless.empty() && kRecordScanner.Mask(rule.unless) == 0) {
      return false;
    }
  }
  return true;
}
static_assert(ScannerHasEveryKeyword(),
              "a keyword is missing in kRecordKeywords");

struct RuleMasks {
  std::uint64_t any = 0;
  std::uint64_t unless = 0;
};

constexpr auto kRuleMasks = [] {
  std::array<RuleMasks, std::size(kRules)> masks{};
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    for (const std::string_view& keyword : kRules[i].keywords) {
      masks[i].any |= kRecordScanner.Mask(keyword);
    }
    masks[i].unless = kRecordScanner.Mask(kRules[i].unless);
  }
  return masks;
}();

static_assert(std::size(kRules) <= 32, "rule masks are 32 bits wide");

// For each keyword, the rules that hold when it occurs.
constexpr auto kRulesOfKeyword = [] {
  std::array<std::uint32_t, KeywordScanner::kMaxKeywords> rules{};
  for (std::size_t k = 0; k < std::size(kRecordKeywords); ++k) {
    for (std::size_t i = 0; i < std::size(kRules); ++i) {
      if ((kRuleMasks[i].any >> k & 1) != 0) rules[k] |= std::uint32_t{1} << i;
    }
  }
  return rules;
}();

// Where the first occurrence of any of `keywords` begins.
// REQUIRES: one of them occurs.
std::size_t FirstOffset(const KeywordHits& hits, std::uint64_t keywords) {
  std::size_t first = std::numeric_limits<std::size_t>::max();
  for (std::uint64_t found = hits.found & keywords; found != 0;
       found &= found - 1) {
    first =
        std::min<std::size_t>(first, hits.firstOffset[std::countr_zero(found)]);
  }
  return first;
}

// The rule whose records are listed: the one rule that lists them, as a
// record gets one drop line at most.
constexpr std::size_t kListedRule = [] {
  std::size_t listed = std::size(kRules);
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    if (kRules[i].listed) listed = listed == std::size(kRules) ? i : ~listed;
  }
  return listed;
}();
static_assert(kListedRule < std::size(kRules),
              "exactly one rule lists its records");

void WriteDropLine(std::string_view record, OutputFile& dropLog) {
  // Rare enough to look at the record once more for the position.
  const std::size_t keywordOffset =
      FirstOffset(kRecordScanner.Find(record), kRuleMasks[kListedRule].any);
  // A keyword that begins before column 16 leaves no caller text to list;
  // the record still gets its (empty) line.
  const std::size_t length =
      keywordOffset > kDropLineStart ? keywordOffset - kDropLineStart : 0;
  std::string line(
      record.substr(std::min(kDropLineStart, record.size()), length));
  // The list's own end mark: the next append would start writing there and
  // lose the rest of this line and what follows it.
  std::replace(line.begin(), line.end(), kEndMark, kEndMarkInDropLine);
  WriteTextLine(dropLog, line);
}

struct Outcome {
  std::uint32_t raised = 0;  // bit i: rule i raises its counter
  bool listed = false;       // the record gets a drop line
};

// What a record with these keywords raises.
Outcome OutcomeOf(RecordKeywords keywords) {
  std::uint32_t heldRules = 0;
  for (std::uint64_t found = keywords; found != 0; found &= found - 1) {
    heldRules |= kRulesOfKeyword[std::countr_zero(found)];
  }
  Outcome outcome;
  // Only the rules that hold matter; they are taken in the table's order.
  for (; heldRules != 0; heldRules &= heldRules - 1) {
    const int i = std::countr_zero(heldRules);
    const Rule& rule = kRules[i];
    if ((keywords & kRuleMasks[i].unless) == 0) {
      outcome.raised |= std::uint32_t{1} << i;
      outcome.listed = outcome.listed || rule.listed;
    }
    if (rule.then == Then::kDone) break;
  }
  return outcome;
}

}  // namespace

void RecordTally::AddNew(std::string_view record, RecordKeywords keywords,
                         std::size_t slot, OutputFile* dropLog) {
  const Outcome outcome = OutcomeOf(keywords);
  if (kinds_ < kMostKinds) {
    ++kinds_;
    keys_[slot] = keywords;
    raised_[slot] = outcome.raised;
    listed_[slot] = outcome.listed;
    records_[slot] = 1;
  } else {
    for (std::uint32_t raised = outcome.raised; raised != 0;
         raised &= raised - 1) {
      ++unslotted_[static_cast<std::size_t>(std::countr_zero(raised))];
    }
  }
  if (outcome.listed) List(record, dropLog);
}

void RecordTally::List(std::string_view record, OutputFile* dropLog) {
  if (dropLog != nullptr) WriteDropLine(record, *dropLog);
}

void RecordTally::RaiseCounters(CounterSet& allTime, CounterSet& today,
                                ExactCounts* exact) {
  // Exact counts, which the counters take modulo 16 bits.
  std::array<std::int64_t, 32> rules{};
  std::copy(unslotted_.begin(), unslotted_.end(), rules.begin());
  for (std::size_t slot = 0; slot < kSlots; ++slot) {
    for (std::uint32_t raised = raised_[slot]; raised != 0;
         raised &= raised - 1) {
      rules[std::countr_zero(raised)] += records_[slot];
    }
  }
  for (std::size_t i = 0; i < std::size(kRules); ++i) {
    const Counter counter = kRules[i].counter;
    const auto by = static_cast<std::int16_t>(rules[i]);
    allTime.*counter = WrappingAdd(allTime.*counter, by);
    today.*counter = WrappingAdd(today.*counter, by);
    if (exact != nullptr) exact->Of(counter) += rules[i];
  }
  *this = RecordTally();
}

}  // namespace talvor
