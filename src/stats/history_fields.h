// The fields of a history line as a JSON reader finds them, each checked and
// put in its place, so that every reader of the history refuses the same
// lines. A reader hands its values over through a view that has:
//   bool IsObject() const;
//   // Calls visit(name, value) for each field in turn, as long as it
//   // returns true; returns whether every call did.
//   template <typename Visit> bool ForEachField(Visit visit) const;
//   std::optional<std::string_view> Text() const;
//   // Nothing for a value that is not a whole number of 64 bits.
//   std::optional<std::int64_t> Integer() const;
//   std::optional<bool> Boolean() const;
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "stats/counter_set.h"
#include "stats/history.h"

namespace talvor::history_fields {

// Whether `text` (without its line end) may be a line: printable ASCII,
// the line end included no longer than kLongestHistoryLine.
bool FitsALine(std::string_view text);
// "YYYY-MM-DD" of a calendar day, month and day in range.
std::optional<Date> DateOfIso(std::string_view text);
// "HH:MM:SS" into `time`.
bool ReadClock(std::string_view text, LocalTime& time);
// 64 lower-case hexadecimal digits.
bool IsFingerprint(std::string_view text);
// Lower-case hexadecimal digits, kMarkDigits to a mark, at most kMostMarks.
bool IsMarks(std::string_view text);
// Lower-case hexadecimal digits, two to a byte.
std::optional<std::string> BytesOfHex(std::string_view hex);
// The position (1 to 28) of the counter of that name; 0 for none.
int PositionOfName(std::string_view name);
// "00" to "23".
std::optional<int> HourOfName(std::string_view name);
// The kind of that name.
std::optional<CommitKind> KindOfName(std::string_view name);

inline bool InRange(const std::optional<std::int64_t>& value,
                    std::int64_t lowest, std::int64_t highest) {
  return value && *value >= lowest && *value <= highest;
}

inline constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

template <typename View>
bool ReadCounters(const View& object, CounterSet& counters) {
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const int position = PositionOfName(name);
           const std::optional<std::int64_t> number = value.Integer();
           if (position == 0 ||
               !InRange(number, std::numeric_limits<std::int16_t>::min(),
                        std::numeric_limits<std::int16_t>::max())) {
             return false;
           }
           counters.At(position) = static_cast<std::int16_t>(*number);
           return true;
         });
}

// Exact counts by the counters' names: what a run added, or a baseline's
// all-time counters (a state's 16 bits, or a mended history's totals). What
// a run added may be negative: a call whose record times make no sense can
// have a negative length, which the minutes add as the counters do.
template <typename View>
bool ReadExactCounters(const View& object, ExactCounts& counts) {
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const int position = PositionOfName(name);
           const std::optional<std::int64_t> number = value.Integer();
           if (position == 0 || !number) return false;
           counts.added[static_cast<std::size_t>(position - 1)] = *number;
           return true;
         });
}

template <typename View>
bool ReadHours(const View& object, ExactCounts& counts) {
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const std::optional<int> hour = HourOfName(name);
           const std::optional<std::int64_t> number = value.Integer();
           if (!hour || !InRange(number, 0, kMost)) return false;
           counts.callsByHour[static_cast<std::size_t>(*hour)] = *number;
           return true;
         });
}

template <typename View>
bool ReadLog(const View& object, LogPlace& place) {
  bool records = false;
  bool bytes = false;
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const std::optional<std::int64_t> number = value.Integer();
           if (name == "records" &&
               InRange(number, 1, std::numeric_limits<std::int16_t>::max())) {
             place.records = *number;
             records = true;
           } else if (name == "bytes" && InRange(number, 0, kMost)) {
             place.bytes = *number;
             bytes = true;
           } else {
             return false;
           }
           return true;
         }) &&
         records && bytes;
}

template <typename View>
bool ReadDrops(const View& object, DropAppend& drops) {
  bool before = false;
  bool after = false;
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const std::optional<std::int64_t> number = value.Integer();
           const std::optional<std::string_view> text = value.Text();
           if (name == "file" && text && !text->empty() && text->size() <= 64) {
             drops.file = std::string(*text);
           } else if (name == "before" && InRange(number, 0, kMost)) {
             drops.before = *number;
             before = true;
           } else if (name == "after" && InRange(number, 0, kMost)) {
             drops.after = *number;
             after = true;
           } else if (name == "overwrote" && text) {
             const std::optional<std::string> bytes = BytesOfHex(*text);
             if (!bytes) return false;
             drops.overwritten = *bytes;
           } else if (name == "wrote" && text && IsFingerprint(*text)) {
             drops.wrote = std::string(*text);
           } else if (name == "marks" && text && IsMarks(*text)) {
             drops.marks = std::string(*text);
           } else if (name == "every" && InRange(number, 1, kMost)) {
             drops.every = *number;
           } else {
             return false;
           }
           return true;
         }) &&
         before && after && drops.after >= drops.before &&
         static_cast<std::int64_t>(drops.overwritten.size()) <= drops.before;
}

template <typename View>
bool ReadBaseline(const View& object, Baseline& baseline) {
  return object.IsObject() &&
         object.ForEachField([&](std::string_view name, const View& value) {
           const std::optional<std::string_view> text = value.Text();
           if (name == "from" && text && IsFingerprint(*text)) {
             baseline.from = std::string(*text);
             return true;
           }
           if (name == "allTime") {
             return ReadExactCounters(value, baseline.allTime);
           }
           if (name == "today") {
             baseline.today.emplace();
             return ReadCounters(value, *baseline.today);
           }
           return false;
         });
}

// The line an object holds; nothing when a field is unknown, of the wrong
// kind or out of range, or one of date, time, kind and state is missing.
template <typename View>
std::optional<HistoryLine> LineOfJson(const View& object) {
  HistoryLine line;
  enum : unsigned { kDate = 1, kTime = 2, kKind = 4, kState = 8 };
  unsigned found = 0;
  const bool read =
      object.IsObject() &&
      object.ForEachField([&](std::string_view name, const View& value) {
        const std::optional<std::string_view> text = value.Text();
        if (name == "date" && text) {
          const std::optional<Date> date = DateOfIso(*text);
          if (!date) return false;
          line.time.date = *date;
          found |= kDate;
        } else if (name == "time" && text) {
          if (!ReadClock(*text, line.time)) return false;
          found |= kTime;
        } else if (name == "kind" && text) {
          const std::optional<CommitKind> kind = KindOfName(*text);
          if (!kind) return false;
          line.kind = *kind;
          found |= kKind;
        } else if (name == "state" && text) {
          if (!IsFingerprint(*text)) return false;
          line.state = std::string(*text);
          found |= kState;
        } else if (name == "from" && text) {
          if (!IsFingerprint(*text)) return false;
          line.from = std::string(*text);
        } else if (name == "add") {
          return ReadExactCounters(value, line.added);
        } else if (name == "hours") {
          return ReadHours(value, line.added);
        } else if (name == "examined") {
          const std::optional<std::int64_t> examined = value.Integer();
          if (!InRange(examined, 0, kMost)) return false;
          line.examined = *examined;
        } else if (name == "missed" && value.Boolean()) {
          line.missed = *value.Boolean();
        } else if (name == "log") {
          line.log.emplace();
          return ReadLog(value, *line.log);
        } else if (name == "drops") {
          line.drops.emplace();
          return ReadDrops(value, *line.drops);
        } else if (name == "baseline") {
          line.baseline.emplace();
          return ReadBaseline(value, *line.baseline);
        } else {
          return false;
        }
        return true;
      });
  if (!read || found != (kDate | kTime | kKind | kState)) return std::nullopt;
  return line;
}

}  // namespace talvor::history_fields
