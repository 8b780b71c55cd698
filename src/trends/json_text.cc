// The figures as one JSON document, for programs that chart or check them:
//   board           the board's name, UTF-8
//   firstDate       the first date listed in days
//   lastDate        the last date listed in days: today, or a later date
//                   of the history when the clock was set back
//   baseline        {date, counters}: the counters of TALVOR.DAT (16 bits)
//                   on the history's latest baseline line and its date;
//                   null without a history
//   totals          {counterName: n} exact all-time figures (longestCall
//                   the longest call)
//   historyMissing  true when the figures come from TALVOR.DAT alone
//   missedRuns      runs whose walk missed the record they remembered
//   days            [{date, counters {counterName: n}, callsByHour [24]}]
//                   every date on which the state was committed, oldest
//                   first, today included
// Counters are named as in the history, in the order of TALVOR.DAT.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "trends/cp437_text.h"
#include "trends/exports.h"

namespace talvor {

namespace {

using Json = nlohmann::ordered_json;

// {counterName: valueAt(position)} for the 28 counters in their order.
template <typename ValueAt>
Json CountersOf(const ValueAt& valueAt) {
  Json counters = Json::object();
  for (int position = 1; position <= CounterSet::kCount; ++position) {
    counters[std::string(CounterName(position))] = valueAt(position);
  }
  return counters;
}

}  // namespace

std::string JsonText(const TrendsModel& model) {
  const Trends& trends = model.board;
  Json document = Json::object();
  document["board"] = Utf8OfCp437(trends.boardName);
  document["firstDate"] = IsoDateText(
      trends.days.empty() ? trends.today : trends.days.front().date);
  document["lastDate"] =
      IsoDateText(trends.days.empty() ? trends.today : trends.days.back().date);
  if (trends.baselineDate) {
    Json baseline = Json::object();
    baseline["date"] = IsoDateText(*trends.baselineDate);
    baseline["counters"] = CountersOf([&](int position) {
      return trends.baseline.added[static_cast<std::size_t>(position - 1)];
    });
    document["baseline"] = baseline;
  } else {
    document["baseline"] = nullptr;
  }
  document["totals"] = CountersOf(
      [&](int position) { return model.allTime.counts[position - 1]; });
  document["historyMissing"] = trends.historyMissing;
  document["missedRuns"] = trends.missedRuns;
  Json days = Json::array();
  for (const DayFigures& day : trends.days) {
    Json entry = Json::object();
    entry["date"] = IsoDateText(day.date);
    entry["counters"] = CountersOf(
        [&](int position) { return day.counts.added[position - 1]; });
    entry["callsByHour"] = day.counts.callsByHour;
    days.push_back(std::move(entry));
  }
  document["days"] = std::move(days);
  return document.dump(2) + "\n";
}

}  // namespace talvor
