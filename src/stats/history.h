// The history file "TALVOR.HST": one line for every commit of TALVOR.DAT,
// appended within that commit, so that the board's figures are kept beyond
// the reports and beyond 16 bits. A run reads back only its last two lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pending_append.h"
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
  bool operator==(const HistoryLine&) const;
};

// The line as the history holds it: a JSON object on one line of ASCII,
// with fields that are zero left out, and CR LF.
std::string HistoryLineText(const HistoryLine& line);

// The line that `text` (without its line end) holds; nothing unless it is
// a line of the history: printable ASCII, a JSON object, every field known,
// of its kind and in range, the fields a line needs all there.
std::optional<HistoryLine> ParseHistoryLine(std::string_view text);

// The end of a history as read: the last two complete lines, and a last
// line cut short, if any.
struct HistoryTail {
  // What is wrong with the history; empty when nothing is.
  std::string damage;
  // The file's length without a last line that was cut short.
  std::int64_t whole = 0;
  std::optional<HistoryLine> last;
  std::int64_t lastStart = 0;  // where the last line begins
  std::optional<HistoryLine> beforeLast;
};

// Splits the last bytes of a history of `size` bytes, `bytes` being those
// from `size - bytes.size()` on.
HistoryTail SplitHistoryTail(std::int64_t size, std::string_view bytes);

// The state that the commit of `line` started from, as far as the history
// tells: the line's own `from`, its baseline's, or the state of the line
// before it (`before`, null when there is none).
struct CommitStart {
  bool known = false;
  std::optional<std::string> state;
};
CommitStart StartOf(const HistoryLine& line, const HistoryLine* before);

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

// A run's view of the history, from the recovery at its start to its
// commits.
class History {
 public:
  // The run's dropped-carrier list is at `dropLogPath` ("NONE": none).
  History(Platform& platform, std::string dropLogPath)
      : platform_(platform), dropLogPath_(std::move(dropLogPath)) {}

  // Under the board's lock, once TALVOR.DAT has been read (`loaded`, whose
  // `from` is the fingerprint of its bytes): takes a last line cut short out
  // of the history, and a last line whose commit never took place (it names
  // another state than the one on the disk, while the state before it was
  // that one), with the lines it appended to the dropped-carrier list. A
  // damaged history, or anything not a file at its name, is
  // renamed aside, said on the screen, and a new one begins. Fails only
  // where a file cannot be changed.
  void Recover(const Baseline& loaded);

  // Whether Recover() took out the line of a change of day whose commit
  // never took place: that commit had moved the daily report aside, and may
  // have put the new day's report in its place.
  bool TookBackNewDay() const { return tookBackNewDay_; }

  // Where the record that the loaded state remembers lies, when the
  // history knows.
  std::optional<LogPlace> RememberedPlace() const {
    return confirmed_ ? place_ : std::nullopt;
  }

  // Appends the line of a commit, with the baseline when the history needs
  // one, into `pending`, which takes it back unless kept.
  void Append(HistoryLine& line, PendingAppend& pending);
  // The commit of `line` is in place.
  void Committed(const HistoryLine& line);

 private:
  void SetAside(std::string_view damage, std::string_view kept = {});
  // Reads the whole damaged history, and puts the lines of it that hold,
  // with a line that carries its totals to the state on the disk where
  // they end before it, in its place; the damaged one is set aside.
  void Mend(std::string_view damage);
  // Ends the history at `length`; "Path/File access error" when this
  // account may not.
  void Cut(std::int64_t length);
  // Takes the lines of a commit that never took place back out of the
  // list, when it still holds them; says so when it does not.
  void TakeBackDrops(const DropAppend& drops);

  Platform& platform_;
  std::string dropLogPath_;
  Baseline loaded_;
  // The history's last line names the state on the disk.
  bool confirmed_ = false;
  bool tookBackNewDay_ = false;
  std::optional<LogPlace> place_;
};

}  // namespace talvor
