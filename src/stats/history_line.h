// The history's lines: one JSON object for each commit of TALVOR.DAT, their
// one writer and one reader, and the rules of the chain they form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "stats/counter_set.h"
#include "stats/drop_append.h"
#include "stats/log_record.h"

namespace talvor {

inline constexpr std::string_view kHistoryFileName = "TALVOR.HST";
// A damaged history is renamed to this with a number added: "-1", "-2", ...
inline constexpr std::string_view kDamagedHistoryName = "TALVOR.HST.DAMAGED";
// The lines of a damaged history that hold, written here before they take
// its place.
inline constexpr std::string_view kMendedHistoryName = "TALVOR.HST.MENDED";
// No line of the history is longer, line end included; a longer one is
// damage.
inline constexpr std::size_t kLongestHistoryLine = 8192;

enum class CommitKind {
  kRun,     // a run that found new records
  kNewDay,  // the state saved at a change of day, before the walk
  // A history mended after damage: the state on the disk, which a damaged
  // line put in place, with exact totals carried forward to it. Commits
  // nothing.
  kMend,
};

// What the history's exact totals start from on a line.
struct Baseline {
  // The fingerprint of the state loaded; nothing when there was none.
  std::optional<std::string> from;
  // Its all-time counters (its 16-bit ones as it holds them, or a mended
  // history's exact totals).
  ExactCounts allTime;
  // The day's counters, when the state held those of the day counted into.
  std::optional<CounterSet> today;
  bool operator==(const Baseline&) const = default;
};

// One line: one commit of the state file.
struct HistoryLine {
  // The day counted into, and the clock's time of the run.
  LocalTime time{};
  CommitKind kind = CommitKind::kRun;
  // The fingerprint of the state this commit puts in place, and of the one
  // it started from (nothing when there was none).
  std::string state;
  std::optional<std::string> from;
  // A run's: what its new records added, how many it examined, and whether
  // the remembered record was missed (the log was started afresh or
  // trimmed).
  ExactCounts added;
  std::int64_t examined = 0;
  bool missed = false;
  // Where the record that the state remembers lies.
  std::optional<LogPlace> log;
  std::optional<DropAppend> drops;
  // On a history's first line, and after a state the last line did not
  // name.
  std::optional<Baseline> baseline;
  bool operator==(const HistoryLine&) const = default;
};

// The line as the history holds it: a JSON object on one line of ASCII,
// with fields that are zero left out, and CR LF.
std::string HistoryLineText(const HistoryLine& line);

// The one reader of the history's lines, for every program that reads
// them: a line is refused unless it is printable ASCII, a JSON object, every
// field known, given once, of its kind and in range (a date a day of the
// calendar), and the fields a line needs all there. Keeps its buffers from
// one line to the next.
class HistoryLineReader {
 public:
  HistoryLineReader();
  ~HistoryLineReader();
  HistoryLineReader(const HistoryLineReader&) = delete;
  HistoryLineReader& operator=(const HistoryLineReader&) = delete;

  // The line that `text` (without its line end) holds, or nothing.
  std::optional<HistoryLine> Read(std::string_view text);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

// HistoryLineReader::Read, with a reader of its own.
std::optional<HistoryLine> ParseHistoryLine(std::string_view text);

// Whether the commit of a history's last line took place, `onDisk` being
// the fingerprint of the state on the disk: unless the line names another
// state while its commit started from that one. A state that is neither
// was put there by hand.
bool CommitTookPlace(const HistoryLine& last, const HistoryLine* before,
                     const std::optional<std::string>& onDisk);

// Whether `line` breaks the chain after `before`: it tells the state its
// commit started from, starts no baseline of its own, and `before` put
// another state in place (a line copied, or taken from another board).
bool BreaksChain(const HistoryLine& line, const HistoryLine& before);

// The exact all-time totals after `line`, from those before it: a baseline
// starts them anew.
void AddToTotals(ExactCounts& totals, const HistoryLine& line);

}  // namespace talvor
