#include "stats/history_line.h"

#include <rapidjson/reader.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include "textio/calendar.h"
#include "textio/hex_text.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"

namespace talvor {
namespace {

using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kKindNames[] = {"run", "day", "mend"};
constexpr std::size_t kFingerprintSize = 64;
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();

// The counters that are not zero, by name.
OrderedJson CountersObject(const ExactCounts& counters) {
  OrderedJson object = OrderedJson::object();
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    const std::int64_t count =
        counters.added[static_cast<std::size_t>(position - 1)];
    if (count != 0) object[std::string(CounterName(position))] = count;
  }
  return object;
}

OrderedJson DropsObject(const DropAppend& drops) {
  OrderedJson object = {
      {"file", drops.file}, {"before", drops.before}, {"after", drops.after}};
  if (!drops.overwritten.empty()) {
    object["overwrote"] = HexText(drops.overwritten, HexCase::kLower);
  }
  if (!drops.wrote.empty()) object["wrote"] = drops.wrote;
  if (!drops.marks.empty()) object["marks"] = drops.marks;
  if (drops.every != 1) object["every"] = drops.every;
  return object;
}

OrderedJson BaselineObject(const Baseline& baseline) {
  OrderedJson object = OrderedJson::object();
  if (baseline.from) object["from"] = *baseline.from;
  object["allTime"] = CountersObject(baseline.allTime);
  if (baseline.today)
    object["today"] = CountersObject(ExactOf(*baseline.today));
  return object;
}

// ---- reading -------------------------------------------------------------

// A line's values in the order the parser hands them over. An object's
// members follow it, and each value spans itself and all it holds, so that
// the next member of its object is `span` values on. Strings point into the
// parsed line. A history line holds objects, strings, whole numbers and
// truth values only: anything else refuses it as it is parsed.
struct Value {
  enum class Type : std::uint8_t { kObject, kString, kInteger, kBool };
  Type type = Type::kObject;
  std::string_view name;
  std::string_view text;
  std::int64_t number = 0;
  std::uint32_t span = 1;
};

using Element = const Value&;

// Objects within objects no deeper than a line's baseline holds them.
constexpr std::size_t kDeepest = 3;

// Collects the values of one line from the parser's events.
class ValueList
    : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ValueList> {
 public:
  explicit ValueList(std::vector<Value>& values) : values_(values) {
    values_.clear();
  }

  bool Default() { return false; }
  bool Bool(bool truth) { return Add(Value::Type::kBool, {}, truth); }
  bool Int(int number) { return Add(Value::Type::kInteger, {}, number); }
  bool Uint(unsigned number) { return Add(Value::Type::kInteger, {}, number); }
  bool Int64(std::int64_t number) {
    return Add(Value::Type::kInteger, {}, number);
  }
  bool Uint64(std::uint64_t number) {
    if (number > static_cast<std::uint64_t>(kMost)) return false;
    return Add(Value::Type::kInteger, {}, static_cast<std::int64_t>(number));
  }
  bool String(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    return Add(Value::Type::kString, {text, size}, 0);
  }
  bool Key(const char* text, rapidjson::SizeType size, bool /*copy*/) {
    name_ = {text, size};
    return true;
  }
  bool StartObject() {
    if (depth_ == kDeepest) return false;
    open_[depth_++] = values_.size();
    return Add(Value::Type::kObject, {}, 0);
  }
  bool EndObject(rapidjson::SizeType /*members*/) {
    const std::size_t start = open_[--depth_];
    values_[start].span = static_cast<std::uint32_t>(values_.size() - start);
    return true;
  }

 private:
  bool Add(Value::Type type, std::string_view text, std::int64_t number) {
    values_.push_back({type, name_, text, number, 1});
    name_ = {};
    return true;
  }

  std::vector<Value>& values_;
  std::string_view name_;
  std::size_t open_[kDeepest] = {};
  std::size_t depth_ = 0;
};

// Calls `visit` with each member of `object` until it says no; false for a
// value that is no object or a member said no.
template <typename Visit>
bool EachMember(Element object, Visit visit) {
  if (object.type != Value::Type::kObject) return false;
  for (const Value* member = &object + 1; member != &object + object.span;
       member += member->span) {
    if (!visit(*member)) return false;
  }
  return true;
}

int HexDigit(char c) { return HexDigitValue(c, HexCase::kLower); }

bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return HexDigit(c) >= 0; });
}

// Digits, one to four, as a number: "07" is 7.
std::optional<int> NumberOfDigits(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = 10 * value + (c - '0');
  }
  return value;
}

bool FitsALine(std::string_view text) {
  return text.size() + kLineEnd.size() <= kLongestHistoryLine &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= 0x20 && c < 0x7F; });
}

std::optional<std::string_view> TextOf(Element value) {
  if (value.type != Value::Type::kString) return std::nullopt;
  return value.text;
}

// Nothing for a value that is not a whole number of 64 bits.
std::optional<std::int64_t> IntegerOf(Element value) {
  if (value.type != Value::Type::kInteger) return std::nullopt;
  return value.number;
}

std::optional<std::int64_t> IntegerIn(Element value, std::int64_t lowest,
                                      std::int64_t highest) {
  const std::optional<std::int64_t> number = IntegerOf(value);
  if (!number || *number < lowest || *number > highest) return std::nullopt;
  return number;
}

// Reads a whole number from `kLowest` to `kHighest` into `kMember` of the
// target.
template <typename Target, std::int64_t Target::*kMember,
          std::int64_t kLowest = 0, std::int64_t kHighest = kMost>
bool IntegerField(Element value, Target& target) {
  const std::optional<std::int64_t> number =
      IntegerIn(value, kLowest, kHighest);
  if (number) target.*kMember = *number;
  return number.has_value();
}

std::optional<std::string> FingerprintIn(Element value) {
  const std::optional<std::string_view> text = TextOf(value);
  if (!text || text->size() != kFingerprintSize || !IsLowerHex(*text)) {
    return std::nullopt;
  }
  return std::string(*text);
}

std::optional<Date> DateOfIso(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
    return std::nullopt;
  }
  const auto year = NumberOfDigits(text.substr(0, 4));
  const auto month = NumberOfDigits(text.substr(5, 2));
  const auto day = NumberOfDigits(text.substr(8, 2));
  if (!year || !month || !day) return std::nullopt;
  const Date date{*year, *month, *day};
  if (!IsCalendarDay(date)) return std::nullopt;
  return date;
}

bool ReadClock(std::string_view text, LocalTime& time) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
  const auto hour = NumberOfDigits(text.substr(0, 2));
  const auto minute = NumberOfDigits(text.substr(3, 2));
  const auto second = NumberOfDigits(text.substr(6, 2));
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return false;
  }
  time.hour = *hour;
  time.minute = *minute;
  time.second = *second;
  return true;
}

std::optional<std::string> BytesOfHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

int PositionOfName(std::string_view name) {
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    if (CounterName(position) == name) return position;
  }
  return 0;
}

// A field of an object and how its value is read into `Target`.
template <typename Target>
struct Field {
  std::string_view name;
  bool (*read)(Element value, Target& target);
  bool required = false;
};

// Reads the fields of `object` by `fields`: each must be in the table and
// given once, and every required one there.
template <typename Target, std::size_t kFields>
bool ReadFields(Element object, const Field<Target> (&fields)[kFields],
                Target& target) {
  static_assert(kFields <= 32, "a field is one bit of 32");
  std::uint32_t seen = 0;
  const bool read = EachMember(object, [&](Element member) {
    const auto field = std::find_if(
        std::begin(fields), std::end(fields),
        [&](const Field<Target>& f) { return f.name == member.name; });
    if (field == std::end(fields)) return false;
    const auto bit = std::uint32_t{1} << (field - std::begin(fields));
    if ((seen & bit) != 0 || !field->read(member, target)) return false;
    seen |= bit;
    return true;
  });
  if (!read) return false;
  for (std::size_t i = 0; i < kFields; ++i) {
    if (fields[i].required && (seen & (std::uint32_t{1} << i)) == 0) {
      return false;
    }
  }
  return true;
}

// Reads an object whose names are numbered by `positionOf` (0 for none),
// each given once, into values that `keep` takes.
template <typename PositionOf, typename Keep>
bool ReadNumbered(Element object, PositionOf positionOf, Keep keep) {
  std::uint64_t seen = 0;
  return EachMember(object, [&](Element member) {
    const int position = positionOf(member.name);
    const auto bit = std::uint64_t{1} << position;
    if (position == 0 || (seen & bit) != 0 || !keep(position, member)) {
      return false;
    }
    seen |= bit;
    return true;
  });
}

// Exact counts by the counters' names: what a run added, or a baseline's
// all-time counters (a state's 16 bits, or a mended history's totals). What
// a run added may be negative: a call whose record times make no sense can
// have a negative length, which the minutes add as the counters do.
bool ReadExactCounters(Element object, ExactCounts& counts) {
  return ReadNumbered(object, PositionOfName, [&](int position, Element v) {
    const std::optional<std::int64_t> number = IntegerOf(v);
    if (number) counts.added[static_cast<std::size_t>(position - 1)] = *number;
    return number.has_value();
  });
}

bool ReadCounters(Element object, CounterSet& counters) {
  return ReadNumbered(object, PositionOfName, [&](int position, Element v) {
    const std::optional<std::int64_t> number =
        IntegerIn(v, std::numeric_limits<std::int16_t>::min(),
                  std::numeric_limits<std::int16_t>::max());
    if (number) counters.At(position) = static_cast<std::int16_t>(*number);
    return number.has_value();
  });
}

// "00" to "23" as 1 to 24.
int NumberOfHour(std::string_view name) {
  const std::optional<int> hour =
      name.size() == 2 ? NumberOfDigits(name) : std::nullopt;
  return hour && *hour <= 23 ? *hour + 1 : 0;
}

bool ReadHours(Element object, ExactCounts& counts) {
  return ReadNumbered(object, NumberOfHour, [&](int number, Element v) {
    const std::optional<std::int64_t> calls = IntegerIn(v, 0, kMost);
    if (calls)
      counts.callsByHour[static_cast<std::size_t>(number - 1)] = *calls;
    return calls.has_value();
  });
}

constexpr Field<LogPlace> kLogFields[] = {
    {"records",
     IntegerField<LogPlace, &LogPlace::records, 1,
                  std::numeric_limits<std::int16_t>::max()>,
     true},
    {"bytes", IntegerField<LogPlace, &LogPlace::bytes>, true},
};

constexpr Field<DropAppend> kDropFields[] = {
    {"file",
     [](Element v, DropAppend& drops) {
       const auto text = TextOf(v);
       if (!text || text->empty() || text->size() > 64) return false;
       drops.file = std::string(*text);
       return true;
     }},
    {"before", IntegerField<DropAppend, &DropAppend::before>, true},
    {"after", IntegerField<DropAppend, &DropAppend::after>, true},
    {"overwrote",
     [](Element v, DropAppend& drops) {
       const auto text = TextOf(v);
       const auto bytes = text ? BytesOfHex(*text) : std::nullopt;
       if (bytes) drops.overwritten = *bytes;
       return bytes.has_value();
     }},
    {"wrote",
     [](Element v, DropAppend& drops) {
       const auto fingerprint = FingerprintIn(v);
       if (fingerprint) drops.wrote = *fingerprint;
       return fingerprint.has_value();
     }},
    {"marks",
     [](Element v, DropAppend& drops) {
       const auto text = TextOf(v);
       if (!text || text->size() % kMarkDigits != 0 ||
           text->size() > kMostMarks * kMarkDigits || !IsLowerHex(*text)) {
         return false;
       }
       drops.marks = std::string(*text);
       return true;
     }},
    {"every", IntegerField<DropAppend, &DropAppend::every, 1>},
};

constexpr Field<Baseline> kBaselineFields[] = {
    {"from",
     [](Element v, Baseline& baseline) {
       baseline.from = FingerprintIn(v);
       return baseline.from.has_value();
     }},
    {"allTime",
     [](Element v, Baseline& baseline) {
       return ReadExactCounters(v, baseline.allTime);
     }},
    {"today",
     [](Element v, Baseline& baseline) {
       return ReadCounters(v, baseline.today.emplace());
     }},
};

constexpr Field<HistoryLine> kLineFields[] = {
    {"date",
     [](Element v, HistoryLine& line) {
       const auto text = TextOf(v);
       const auto date = text ? DateOfIso(*text) : std::nullopt;
       if (date) line.time.date = *date;
       return date.has_value();
     },
     true},
    {"time",
     [](Element v, HistoryLine& line) {
       const auto text = TextOf(v);
       return text && ReadClock(*text, line.time);
     },
     true},
    {"at",
     [](Element v, HistoryLine& line) {
       line.time.epoch = IntegerIn(v, 0, kMost);
       return line.time.epoch.has_value();
     }},
    {"kind",
     [](Element v, HistoryLine& line) {
       const auto text = TextOf(v);
       const auto kind = std::find(std::begin(kKindNames), std::end(kKindNames),
                                   text.value_or(""));
       if (kind == std::end(kKindNames)) return false;
       line.kind = static_cast<CommitKind>(kind - std::begin(kKindNames));
       return true;
     },
     true},
    {"state",
     [](Element v, HistoryLine& line) {
       const auto fingerprint = FingerprintIn(v);
       if (fingerprint) line.state = *fingerprint;
       return fingerprint.has_value();
     },
     true},
    {"from",
     [](Element v, HistoryLine& line) {
       line.from = FingerprintIn(v);
       return line.from.has_value();
     }},
    {"add", [](Element v,
               HistoryLine& line) { return ReadExactCounters(v, line.added); }},
    {"hours",
     [](Element v, HistoryLine& line) { return ReadHours(v, line.added); }},
    {"examined", IntegerField<HistoryLine, &HistoryLine::examined>},
    {"missed",
     [](Element v, HistoryLine& line) {
       if (v.type != Value::Type::kBool) return false;
       line.missed = v.number != 0;
       return true;
     }},
    {"log",
     [](Element v, HistoryLine& line) {
       return ReadFields(v, kLogFields, line.log.emplace());
     }},
    {"drops",
     [](Element v, HistoryLine& line) {
       DropAppend& drops = line.drops.emplace();
       return ReadFields(v, kDropFields, drops) &&
              drops.after >= drops.before &&
              static_cast<std::int64_t>(drops.overwritten.size()) <=
                  drops.before;
     }},
    {"baseline",
     [](Element v, HistoryLine& line) {
       return ReadFields(v, kBaselineFields, line.baseline.emplace());
     }},
};

// The state that the commit of `line` started from, as far as the history
// tells: the line's own `from`, its baseline's, or the state of the line
// before it (`before`, null when there is none).
struct CommitStart {
  bool known = false;
  std::optional<std::string> state;
};

CommitStart StartOf(const HistoryLine& line, const HistoryLine* before) {
  if (line.from) return {true, line.from};
  if (line.baseline) return {true, line.baseline->from};
  if (before != nullptr) return {true, before->state};
  return {};
}

}  // namespace

std::string HistoryLineText(const HistoryLine& line) {
  OrderedJson object;
  object["date"] = IsoDateText(line.time.date);
  object["time"] = ClockText(line.time);
  if (line.time.epoch) object["at"] = *line.time.epoch;
  object["kind"] = kKindNames[static_cast<std::size_t>(line.kind)];
  object["state"] = line.state;
  if (line.from) object["from"] = *line.from;
  const OrderedJson added = CountersObject(line.added);
  if (!added.empty()) object["add"] = added;
  OrderedJson hours = OrderedJson::object();
  for (int hour = 0; hour < 24; ++hour) {
    const std::int64_t calls = line.added.callsByHour[hour];
    if (calls != 0) hours[TwoDigits(hour)] = calls;
  }
  if (!hours.empty()) object["hours"] = hours;
  if (line.examined != 0) object["examined"] = line.examined;
  if (line.missed) object["missed"] = true;
  if (line.log) {
    object["log"] = {{"records", line.log->records},
                     {"bytes", line.log->bytes}};
  }
  if (line.drops) object["drops"] = DropsObject(*line.drops);
  if (line.baseline) object["baseline"] = BaselineObject(*line.baseline);
  // ASCII whatever a text holds (a file's identity is the system's), and
  // never a throw for bytes that are no UTF-8.
  return object.dump(-1, ' ', /*ensure_ascii=*/true,
                     nlohmann::json::error_handler_t::replace) +
         std::string(kLineEnd);
}

// The parser, a copy of the line that it parses in place, and the line's
// values, kept from line to line: a line parses without asking for memory.
// Parsed in place, the parser needs no room of its own.
struct HistoryLineReader::Parser {
  rapidjson::Reader reader;
  char text[kLongestHistoryLine + 1];
  std::vector<Value> values;
};

HistoryLineReader::HistoryLineReader() : parser_(std::make_unique<Parser>()) {
  // Room for the values of a line with every field, which grows for a line
  // of more.
  parser_->values.reserve(256);
}

HistoryLineReader::~HistoryLineReader() = default;

std::optional<HistoryLine> HistoryLineReader::Read(std::string_view text) {
  if (!FitsALine(text)) return std::nullopt;
  std::copy(text.begin(), text.end(), parser_->text);
  parser_->text[text.size()] = '\0';
  rapidjson::InsituStringStream stream(parser_->text);
  ValueList values(parser_->values);
  if (!parser_->reader.Parse<rapidjson::kParseInsituFlag>(stream, values) ||
      parser_->values.empty()) {
    return std::nullopt;
  }
  HistoryLine line;
  if (!ReadFields(parser_->values.front(), kLineFields, line)) {
    return std::nullopt;
  }
  return line;
}

std::optional<HistoryLine> ParseHistoryLine(std::string_view text) {
  return HistoryLineReader().Read(text);
}

bool CommitTookPlace(const HistoryLine& last, const HistoryLine* before,
                     const std::optional<std::string>& onDisk) {
  if (onDisk && last.state == *onDisk) return true;
  const CommitStart start = StartOf(last, before);
  return !start.known || start.state != onDisk;
}

bool BreaksChain(const HistoryLine& line, const HistoryLine& before) {
  return line.from && !line.baseline && *line.from != before.state;
}

void AddToTotals(ExactCounts& totals, const HistoryLine& line) {
  if (line.baseline) totals = line.baseline->allTime;
  AddExact(totals, line.added);
}

}  // namespace talvor
