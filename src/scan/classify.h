// The event counters a caller-log record raises, and its dropped-carrier line.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "scan/record_keywords.h"
#include "stats/counter_set.h"

namespace talvor {

// The classification of the records of a walk: which counters of the rule
// table each record raises, in both sets, and the dropped-carrier line of
// the records that count as dropped carriers (the caller text of columns 16
// up to the keyword; a keyword that begins before column 16 gives an empty
// line). A record's counters depend on its keywords alone and a log holds
// few different sets of them, so the counters a set raises are worked out
// once, the records of each set are counted, and the counters are raised by
// those counts at the end. The counters wrap at 16 bits, so the result is
// the same as raising them record by record. Drop lines are written as the
// records come.
class RecordTally {
 public:
  // Counts `record`, whose keywords kRecordScanner found, and appends its
  // drop line when `dropLog` is given; the counters are raised only by
  // RaiseCounters().
  void Add(std::string_view record, RecordKeywords keywords,
           OutputFile* dropLog) {
    // A record without keywords is counted too, in a slot that raises
    // nothing: one path for all records is quicker than a test for them.
    std::size_t slot = Hash(keywords);
    while (keys_[slot] != keywords) {
      if (keys_[slot] == kFree) {
        AddNew(record, keywords, slot, dropLog);
        return;
      }
      slot = (slot + 1) % kSlots;
    }
    ++records_[slot];
    if (listed_[slot]) List(record, dropLog);
  }

  // Raises in both sets the counters of every record added so far, adds
  // the same counts to `exact` when given, and starts counting afresh.
  void RaiseCounters(CounterSet& allTime, CounterSet& today,
                     ExactCounts* exact = nullptr);

 private:
  // Slots for this many different sets; a walk that meets more counts the
  // rest record by record, which gives the same.
  static constexpr std::size_t kSlots = 256;
  static constexpr std::size_t kMostKinds = kSlots / 2;

  // No record has every keyword, so no set is this one.
  static constexpr RecordKeywords kFree = ~RecordKeywords{0};
  static_assert(std::size(kRecordKeywords) < 64, "kFree is no set");

  static std::size_t Hash(RecordKeywords keywords) {
    return static_cast<std::size_t>((keywords * 0x9E3779B97F4A7C15u) >> 56) %
           kSlots;
  }
  void AddNew(std::string_view record, RecordKeywords keywords,
              std::size_t slot, OutputFile* dropLog);
  // Appends the record's drop line when `dropLog` is given.
  static void List(std::string_view record, OutputFile* dropLog);

  // kFree marks a free slot; the set without keywords has its own.
  std::array<RecordKeywords, kSlots> keys_ = [] {
    std::array<RecordKeywords, kSlots> keys;
    keys.fill(kFree);
    keys[Hash(0)] = 0;
    return keys;
  }();
  std::array<std::uint16_t, kSlots> records_{};
  std::array<bool, kSlots> listed_{};  // whose records get a drop line
  std::size_t kinds_ = 1;              // the set without keywords
  // Bit i: the record raises the counter of rule i, by set.
  std::array<std::uint32_t, kSlots> raised_{};
  // Records raising each rule that were counted without a slot.
  std::array<std::uint16_t, 32> unslotted_{};
};

}  // namespace talvor
