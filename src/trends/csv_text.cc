// The days as CSV (RFC 4180): a header row, then one row per date on which
// the state was committed, oldest first, today included; CR LF after every
// row. Columns: date (YYYY-MM-DD), the 28 counters by their names in the
// order of TALVOR.DAT (longestCall the day's longest call), then the calls
// by hour, calls00 to calls23.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "trends/exports.h"

namespace talvor {
namespace {

// A field as RFC 4180 wants it: in double quotes, its own doubled, when it
// holds a comma, a double quote or a line break.
std::string Field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void AddRow(std::string& text, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += ',';
    text += Field(fields[i]);
  }
  text += "\r\n";
}

}  // namespace

std::string CsvText(const TrendsModel& model) {
  std::vector<std::string> fields{"date"};
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    fields.emplace_back(CounterName(position));
  }
  for (int hour = 0; hour < 24; ++hour) {
    char name[8];
    std::snprintf(name, sizeof name, "calls%02d", hour);
    fields.emplace_back(name);
  }
  std::string text;
  AddRow(text, fields);
  for (const DayFigures& day : model.board.days) {
    fields.clear();
    fields.push_back(IsoDateText(day.date));
    for (const std::int64_t value : day.counts.added) {
      fields.push_back(std::to_string(value));
    }
    for (const std::int64_t calls : day.counts.callsByHour) {
      fields.push_back(std::to_string(calls));
    }
    AddRow(text, fields);
  }
  return text;
}

}  // namespace talvor
