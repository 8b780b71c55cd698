// A line of the history and texts made from it that are none: every reader
// of the history refuses each of them, each in the same way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stats/fingerprint.h"
#include "stats/history_line.h"

namespace talvor {

struct RefusedHistoryLines {
  // A line of a run, without its line end.
  std::string good;
  std::vector<std::string> refused;
};

// A run at 09:05:07 that added two calls in hour 9, having examined four
// records, with the log at `records` records of 79 bytes.
inline HistoryLine SampleRunLine(const std::string& state,
                                 std::int64_t records) {
  HistoryLine line;
  line.time = {{2026, 12, 22}, 9, 5, 7};
  line.state = state;
  line.added.Of(&CounterSet::calls) = 2;
  line.added.callsByHour[9] = 2;
  line.examined = 4;
  line.log = LogPlace{.records = records, .bytes = records * 79};
  return line;
}

inline RefusedHistoryLines HistoryLinesToRefuse() {
  const std::string state = FingerprintOf("state A");
  std::string text = HistoryLineText(SampleRunLine(state, 12));
  const std::string body = text.substr(0, text.size() - 2);
  auto with = [&](const std::string& from, const std::string& to) {
    std::string changed = body;
    changed.replace(changed.find(from), from.size(), to);
    return changed;
  };
  return {
      body,
      {
          "",
          "not json",
          "[1,2]",
          body + "x",
          with("\"kind\":\"run\"", "\"kind\":\"walk\""),
          with("\"examined\"", "\"examind\""),       // unknown field
          with(",\"state\":\"" + state + "\"", ""),  // state missing
          with("2026-12-22", "2026-13-01"),
          with("2026-12-22", "2027-02-31"),  // no day of the calendar
          with("2026-12-22", "2026-02-29"),
          with("09:05:07", "24:00:00"),
          with(state, state.substr(1)),
          with("\"09\":2", "\"09\":-2"),
          with("\"calls\":2", "\"calls\":2.5"),
          with("\"calls\":2", "\"calls\":99999999999999999999"),
          with("\"09\":2", "\"24\":2"),
          with("\"records\":12", "\"records\":0"),
          with("\"add\":{", "\"add\":{\"rings\":1,"),
          with("\"log\":{\"records\":12,", "\"log\":{"),
          // A field given twice, at each level.
          with("\"add\":{\"calls\":2}",
               "\"add\":{\"calls\":5},\"add\":{\"calls\":2}"),
          with("\"calls\":2", "\"calls\":2,\"calls\":3"),
          with("\"09\":2", "\"09\":2,\"09\":2"),
          with("\"records\":12", "\"records\":12,\"records\":12"),
          with("\"kind\":\"run\"", "\"kind\":\"run\",\"kind\":\"run\""),
          with("}}", "},\"drops\":{\"before\":9,\"after\":8}}"),
          with("}}", "},\"drops\":{\"before\":1,\"before\":1,\"after\":2}}"),
          with("}}",
               "},\"baseline\":{\"allTime\":{},\"today\":{\"calls\":40000}}}"),
          with("}}", "},\"baseline\":{\"allTime\":{},\"allTime\":{}}}"),
          with("\"run\"", "\"r\xc3\xbcn\""),  // not ASCII
          with("\"run\"", "\"run\t\""),
          with("\"examined\":4", "\"examined\":4,\"pad\":\"" +
                                     std::string(kLongestHistoryLine, 'x') +
                                     "\""),
      }};
}

}  // namespace talvor
