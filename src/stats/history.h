// The history file "TALVOR.HST" as a run keeps it: its end read back at the
// start of the run and put right, a damaged one mended, and the line of each
// commit of TALVOR.DAT appended within that commit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pending_append.h"
#include "platform/platform.h"
#include "stats/counter_set.h"
#include "stats/history_line.h"
#include "stats/log_record.h"

namespace talvor {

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
  // history whose end is damaged or out of its chain is mended: the lines
  // that hold go on, the damaged one renamed aside, and the screen says so;
  // anything not a file at its name is renamed aside, and a new history
  // begins. Fails only where a file cannot be changed.
  void Recover(const Baseline& loaded);

  // The date of the line of a change of day whose commit never took place,
  // when Recover() took it out: that commit had moved the daily report
  // aside, and may have put the new day's report, of that date, in its
  // place.
  const std::optional<Date>& TookBackNewDay() const { return tookBackNewDay_; }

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
  // Reads the history's last kTailBytes into `bytes`, of its `size`:
  // false when there is none, or it was set aside as no file to read.
  bool ReadEnd(std::int64_t& size, std::string& bytes);
  // Takes out a last line whose commit never took place, or takes the
  // remembered place from the line that names the state.
  void PutEndRight(const HistoryTail& tail);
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
  std::optional<Date> tookBackNewDay_;
  std::optional<LogPlace> place_;
};

}  // namespace talvor
