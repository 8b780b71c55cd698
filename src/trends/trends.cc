/*
 * Collects one board's figures while the board's lock is held for reading: the configuration, then
 * TALVOR.DAT, then the history line by line into a HistoryFold, then the two reports. The order
 * matters, because the configuration gives the paths of the reports and the state's fingerprint is
 * what the history is read against. A missing state or a history of another board ends in a
 * Failure, while a missing report is only noted in its ShownReport.
 */
#include "trends/trends.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "board/configuration.h"
#include "platform/failure.h"
#include "stats/history.h"
#include "stats/state_file.h"
#include "trends/history_fold.h"
#include "trends/history_reader.h"

namespace talvor {
namespace {

RunConfig ConfigurationAt(Platform& platform, const std::string& path) {
  FileScope file(path);
  return ReadConfiguration(platform, path);
}

StoredState StateOnTheDisk(Platform& platform) {
  std::optional<StoredState> state = ReadStoredState(platform);
  if (!state) {
    FileScope file(kStateFileName);
    throw Failure(
        "there is no state yet: talvor has not counted on this board");
  }
  return *std::move(state);
}

// The report at `path`, read no further than a report can reach.
ShownReport ReportAt(Platform& platform, const std::string& path) {
  FileScope file(path);
  ShownReport report;
  if (!platform.Exists(path)) return report;
  const std::unique_ptr<InputFile> input = platform.OpenRead(path);
  std::string& bytes = report.bytes;
  char buffer[4096];
  // Reading goes on at exactly kLargestReport bytes, 65536, because only a further byte tells a
  // report that fits from one that is too large. Past the limit the loop ends, so at most one
  // buffer more than it is held.
  while (bytes.size() <= kLargestReport) {
    const std::size_t n = input->Read(buffer, sizeof buffer);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  const auto lines = std::count(bytes.begin(), bytes.end(), '\n');
  if (bytes.size() > kLargestReport ||
      lines > static_cast<std::ptrdiff_t>(kScreenLines)) {
    // A new ShownReport drops the bytes read so far, which keeps the rule that only kShown carries
    // bytes.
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
    case LineFault::kElsewhere:
      return "does not follow the line before it, skipped";
  }
  return {};
}

}  // namespace

Trends ReadTrends(Platform& platform, const TrendsSources& sources) {
  // Held until the function returns, so that the state, the history and the reports are all read
  // under one lock.
  const std::unique_ptr<BoardLock> lock = platform.LockBoardToRead();
  const RunConfig config = ConfigurationAt(platform, sources.configurationPath);
  const StoredState state = StateOnTheDisk(platform);
  HistoryFold fold;
  const HistoryReading reading = ReadHistory(
      platform, state.fingerprint,
      [&](const HistoryLine& line) { fold.Take(line); },
      [&](std::int64_t lineNumber, LineFault fault) {
        // The fold is told of each fault too, not only standard error: a kBroken line still
        // counts, while the other kinds are skipped.
        fold.Said(fault);
        platform.WriteErrorLine(
            "talvor-trends: " + std::string(kHistoryFileName) + " line " +
            std::to_string(lineNumber) + ": " + std::string(FaultWords(fault)));
      });
  // A history whose end is damaged names the state in a line that was
  // skipped, or will be mended by the next run: it is read as it is.
  if (fold.AnyLine() && !reading.namesState && !reading.endDamaged) {
    FileScope file(kHistoryFileName);
    throw Failure(
        "the history of another board: none of its lines names this "
        "board's TALVOR.DAT");
  }
  // Finish has to wait for the whole history, as only then is it known whether the last line names
  // the state.
  Trends trends = fold.Finish(state, reading.lastNamesState, platform.Today());
  if (trends.clockSetBack) {
    platform.WriteErrorLine(
        "talvor-trends: " + std::string(kHistoryFileName) + ": a line of " +
        IsoDateText(trends.clockSetBack->date) + " follows one of " +
        IsoDateText(trends.clockSetBack->after) +
        ": the clock was set back; the days are shown as the history holds "
        "them");
  }
  trends.boardName = config.bbsName;
  trends.allTimeReport = ReportAt(platform, config.allTimeReportPath);
  trends.dailyReport = ReportAt(platform, config.dailyReportPath);
  return trends;
}

}  // namespace talvor
