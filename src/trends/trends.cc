#include "trends/trends.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "board/configuration.h"
#include "platform/failure.h"
#include "stats/fingerprint.h"
#include "stats/history.h"
#include "stats/state_file.h"
#include "trends/calendar.h"
#include "trends/history_reader.h"

namespace talvor {
namespace {

// The report at `path`, read no further than a report can reach.
ShownReport ReportAt(Platform& platform, const std::string& path) {
  FileScope file(path);
  ShownReport report;
  if (!platform.Exists(path)) return report;
  const std::unique_ptr<InputFile> input = platform.OpenRead(path);
  std::string& bytes = report.bytes;
  char buffer[4096];
  while (bytes.size() <= kLargestReport) {
    const std::size_t n = input->Read(buffer, sizeof buffer);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
  if (bytes.size() > kLargestReport ||
      lines > static_cast<std::ptrdiff_t>(kScreenLines)) {
    return ShownReport{.state = ShownReport::kNoReport, .bytes = {}};
  }
  report.state = ShownReport::kShown;
  return report;
}

// What is said of a line of the history that is skipped or out of its
// chain.
std::string_view FaultWords(LineFault fault) {
  switch (fault) {
    case LineFault::kDamaged:
      return "not a line of the history, skipped";
    case LineFault::kRepeated:
      return "a copy of a line before it, skipped";
    case LineFault::kBroken:
      return "does not follow the line before it";
  }
  return {};
}

}  // namespace

Trends ReadTrends(Platform& platform, const TrendsSources& sources) {
  Trends trends;
  const std::unique_ptr<BoardLock> lock = platform.LockBoardToRead();
  RunConfig config;
  {
    FileScope file(sources.configurationPath);
    config = ReadConfiguration(platform, sources.configurationPath);
  }
  trends.boardName = config.bbsName;
  const std::optional<StoredState> state = ReadStoredState(platform);
  if (!state) {
    FileScope file(kStateFileName);
    throw Failure(
        "there is no state yet: talvor has not counted on this board");
  }
  trends.stateAllTime = state->allTime;
  trends.stateDay = state->date;
  trends.stateToday = state->today;
  std::string fingerprint;
  {
    FileScope file(kStateFileName);
    fingerprint = FingerprintOfFile(platform, kStateFileName);
  }

  std::map<int, DayFigures> days;
  ExactCounts totals;
  bool anyLine = false;
  // The figures of the latest date after each of its lines, by the state
  // the line put in place: a state put back by the operator undoes the
  // lines after its own, and the runs that follow count their records
  // again.
  int latestDay = 0;
  std::vector<std::pair<std::string, ExactCounts>> latestDaysStates;
  const HistoryReading reading = ReadHistory(
      platform, fingerprint,
      [&](const HistoryLine& line) {
        const Date& date = line.time.date;
        DayFigures& day = days[DayNumberOf(date)];
        day.date = date;
        ++day.commits;
        if (line.missed) {
          ++day.missedRuns;
          ++trends.missedRuns;
        }
        if (!anyLine) trends.firstDate = date;
        if (DayNumberOf(date) != latestDay) {
          latestDay = DayNumberOf(date);
          latestDaysStates.clear();
        }
        if (line.baseline) {
          trends.baseline = line.baseline->allTime;
          trends.baselineDate = date;
          // The day as the state loaded had it: after the line of that
          // state, or its own counts of the day (before the history began,
          // or put back), whose hours it does not tell.
          const auto earlier =
              std::find_if(latestDaysStates.begin(), latestDaysStates.end(),
                           [&](const auto& entry) {
                             return line.baseline->from &&
                                    entry.first == *line.baseline->from;
                           });
          if (earlier != latestDaysStates.end()) {
            day.counts = earlier->second;
          } else if (line.baseline->today) {
            day.counts = ExactOf(*line.baseline->today);
          }
        }
        AddExact(day.counts, line.added);
        latestDaysStates.emplace_back(line.state, day.counts);
        AddToTotals(totals, line);
        trends.lastCommit = line.time;
        anyLine = true;
      },
      [&](std::int64_t lineNumber, LineFault fault) {
        if (fault == LineFault::kBroken) {
          ++trends.brokenLines;
        } else {
          ++trends.skippedLines;
        }
        platform.WriteErrorLine(
            "talvor-trends: " + std::string(kHistoryFileName) + " line " +
            std::to_string(lineNumber) + ": " + std::string(FaultWords(fault)));
      });
  // A history whose end is damaged names the state in a line that was
  // skipped, or will be mended by the next run: it is read as it is.
  if (anyLine && !reading.namesState && !reading.endDamaged) {
    FileScope file(kHistoryFileName);
    throw Failure(
        "the history of another board: none of its lines names this "
        "board's TALVOR.DAT");
  }
  // Its last line puts the state on the disk in place: the exact totals
  // have reached its 16-bit counters, also past a line taken out of the
  // history.
  if (reading.lastNamesState) totals = ExactReaching(totals, state->allTime);
  trends.historyMissing = !anyLine;
  if (!anyLine) totals = ExactOf(state->allTime);
  trends.totals = totals.added;
  // The state's day, when the history has no line of it.
  if (state->date && days.count(DayNumberOf(*state->date)) == 0) {
    DayFigures& day = days[DayNumberOf(*state->date)];
    day.date = *state->date;
    day.counts = ExactOf(state->today);
  }
  for (auto& [number, day] : days) trends.days.push_back(day);
  trends.today = state->date            ? *state->date
                 : !trends.days.empty() ? trends.days.back().date
                                        : platform.Today();
  trends.allTimeReport = ReportAt(platform, config.allTimeReportPath);
  trends.dailyReport = ReportAt(platform, config.dailyReportPath);
  return trends;
}

}  // namespace talvor
