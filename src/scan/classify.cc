#include "scan/classify.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "textio/text_forms.h"

namespace talvor {
namespace {

enum class Then { kNextStep, kDone };

struct Step {
  // The step holds when any one of these occurs.
  std::array<std::string_view, 4> keywords;
  Counter counter;
  Then then;
  // When this also occurs the step holds, and still ends the classification,
  // but raises nothing.
  std::string_view unless = {};
  // The step appends the record's drop line when it raises its counter.
  bool listed = false;
};

// Steps 1 to 3 are tried on their own; from step 4 on the first step that
// holds ends the record, except the dropped carrier, which goes on.
constexpr Step kSteps[] = {
    {{"(GR)", "Color"}, &CounterSet::graphicsCallers, Then::kNextStep},
    {{"(NG)", "(7E", "Non", "B&W"}, &CounterSet::plainCallers, Then::kNextStep},
    {{"(New)"}, &CounterSet::newUsers, Then::kNextStep},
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
     Then::kNextStep,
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

// Every keyword of kSteps once, numbered for the bit masks below. Keywords
// from kSteps are taken by reference: GCC 12 fails to copy a defaulted
// string_view out of the table during constant evaluation.
struct KeywordList {
  std::array<std::string_view, 64> text{};  // at most the width of a mask
  std::size_t count = 0;

  constexpr int IndexOf(const std::string_view& keyword) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (text[i] == keyword) return static_cast<int>(i);
    }
    return -1;
  }
  constexpr void Add(const std::string_view& keyword) {
    if (!keyword.empty() && IndexOf(keyword) < 0) text[count++] = keyword;
  }
  // The bit of `keyword`; none for the empty text.
  constexpr std::uint64_t Mask(const std::string_view& keyword) const {
    return keyword.empty() ? 0 : std::uint64_t{1} << IndexOf(keyword);
  }
};

constexpr KeywordList kKeywords = [] {
  KeywordList list;
  for (const Step& step : kSteps) {
    for (const std::string_view& keyword : step.keywords) list.Add(keyword);
    list.Add(step.unless);
  }
  return list;
}();

struct StepMasks {
  std::uint64_t any = 0;
  std::uint64_t unless = 0;
};

constexpr auto kStepMasks = [] {
  std::array<StepMasks, std::size(kSteps)> masks{};
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    for (const std::string_view& keyword : kSteps[i].keywords) {
      masks[i].any |= kKeywords.Mask(keyword);
    }
    masks[i].unless = kKeywords.Mask(kSteps[i].unless);
  }
  return masks;
}();

// For each byte value, the keywords that begin with it. Most bytes of the
// caller text begin none, so the scan rarely compares anything.
constexpr auto kFirstByte = [] {
  std::array<std::uint64_t, 256> index{};
  for (std::size_t k = 0; k < kKeywords.count; ++k) {
    index[static_cast<unsigned char>(kKeywords.text[k][0])] |= std::uint64_t{1}
                                                               << k;
  }
  return index;
}();

// The keywords that occur in a record and where each first begins.
struct Occurrences {
  std::uint64_t found = 0;
  // Set only for the keywords in `found`.
  std::array<std::size_t, kKeywords.count> firstOffset;
};

void FindKeywords(std::string_view record, Occurrences& out) {
  for (std::size_t offset = 0; offset < record.size(); ++offset) {
    std::uint64_t candidates =
        kFirstByte[static_cast<unsigned char>(record[offset])] & ~out.found;
    while (candidates != 0) {
      const int k = std::countr_zero(candidates);
      candidates &= candidates - 1;
      if (record.substr(offset).starts_with(kKeywords.text[k])) {
        out.found |= std::uint64_t{1} << k;
        out.firstOffset[k] = offset;
      }
    }
  }
}

// Where the first occurrence of any of `keywords` begins.
// REQUIRES: one of them occurs.
std::size_t FirstOffset(const Occurrences& occurrences,
                        std::uint64_t keywords) {
  std::size_t first = std::numeric_limits<std::size_t>::max();
  for (std::uint64_t found = occurrences.found & keywords; found != 0;
       found &= found - 1) {
    first = std::min(first, occurrences.firstOffset[std::countr_zero(found)]);
  }
  return first;
}

void WriteDropLine(std::string_view record, std::size_t keywordOffset,
                   OutputFile& dropLog) {
  // A keyword that begins before column 16 leaves no caller text to list;
  // the record still gets its (empty) line.
  const std::size_t length =
      keywordOffset > kDropLineStart ? keywordOffset - kDropLineStart : 0;
  WriteTextLine(dropLog,
                record.substr(std::min(kDropLineStart, record.size()), length));
}

}  // namespace

void ClassifyRecord(std::string_view record, CounterSet& allTime,
                    CounterSet& today, OutputFile* dropLog) {
  Occurrences occurrences;
  FindKeywords(record, occurrences);
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    const Step& step = kSteps[i];
    const StepMasks& masks = kStepMasks[i];
    if ((occurrences.found & masks.any) == 0) continue;
    if ((occurrences.found & masks.unless) == 0) {
      Raise(allTime, today, step.counter);
      if (step.listed && dropLog != nullptr) {
        WriteDropLine(record, FirstOffset(occurrences, masks.any), *dropLog);
      }
    }
    if (step.then == Then::kDone) return;
  }
}

}  // namespace talvor
