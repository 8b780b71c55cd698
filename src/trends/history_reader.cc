#include "trends/history_reader.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/failure.h"
#include "stats/history_file.h"

namespace talvor {
namespace {

// The lines of a history as they come, oldest first, and what they tell of
// the state on the disk (`state`). The line counted last is held back until
// the next one, or the end, tells whether its commit took place.
class ChainedLines {
 public:
  ChainedLines(const std::optional<std::string>& state,
               const std::function<void(const HistoryLine&)>& take,
               const std::function<void(std::int64_t, LineFault)>& skipped,
               HistoryReading& reading)
      : state_(state), take_(take), skipped_(skipped), reading_(reading) {}

  void Next(std::int64_t number, std::optional<HistoryLine> line) {
    reading_.endDamaged = !line;
    if (!line) {
      skipped_(number, LineFault::kDamaged);
      previous_.reset();
      return;
    }
    std::optional<HistoryLine> before = std::move(previous_);
    const bool broken = before && BreaksChain(*line, *before);
    previous_ = line;
    if (broken) {
      // A copy of a line counted already would count its commit twice.
      Release();
      if (counted_.Has(line->state)) {
        skipped_(number, LineFault::kRepeated);
        return;
      }
      skipped_(number, LineFault::kBroken);
    }
    Release();
    beforeHeld_ = std::move(before);
    held_ = std::move(line);
    heldBroken_ = broken;
  }

  // After the last line: the one held counts unless its commit never took
  // place, or it is out of the chain and does not name the state, which
  // makes it no commit of this board's.
  void End() {
    if (!held_) return;
    const bool namesDisk = state_ && held_->state == *state_;
    if (heldBroken_ && !namesDisk) return;
    if (CommitTookPlace(*held_, beforeHeld_ ? &*beforeHeld_ : nullptr,
                        state_)) {
      reading_.lastNamesState = namesDisk;
      Release();
    } else {
      // The state it started from is this board's.
      reading_.namesState = true;
    }
  }

 private:
  void Release() {
    if (!held_) return;
    if (state_ && (held_->state == *state_ ||
                   (held_->baseline && held_->baseline->from == *state_))) {
      reading_.namesState = true;
    }
    counted_.Add(held_->state);
    take_(*held_);
    held_.reset();
  }

  const std::optional<std::string>& state_;
  const std::function<void(const HistoryLine&)>& take_;
  const std::function<void(std::int64_t, LineFault)>& skipped_;
  HistoryReading& reading_;
  std::optional<HistoryLine> held_;
  std::optional<HistoryLine> beforeHeld_;
  bool heldBroken_ = false;
  // The line just read, unless it was damaged; and the states counted.
  std::optional<HistoryLine> previous_;
  SeenStates counted_;
};

}  // namespace

HistoryReading ReadHistory(
    Platform& platform, const std::optional<std::string>& state,
    const std::function<void(const HistoryLine&)>& take,
    const std::function<void(std::int64_t, LineFault)>& skipped) {
  FileScope file(kHistoryFileName);
  HistoryReading reading;
  std::unique_ptr<RecordFile> history;
  try {
    history = platform.OpenOwnRecords(kHistoryFileName);
  } catch (const Failure& failure) {
    if (failure.StatusOfFile() != Status::kNotAFile) throw;
    throw Failure(
        "it is no regular file: the next run of talvor sets it aside");
  }
  if (!history) {
    reading.missing = true;
    return reading;
  }
  HistoryLineReader reader;
  ChainedLines lines(state, take, skipped, reading);
  std::int64_t number = 0;
  const HistoryRest rest = ForEachLineOf(*history, [&](std::string_view text) {
    lines.Next(++number, reader.Read(text));
  });
  // Bytes after the last line end never count: a line cut short, or
  // damage.
  if (!rest.bytes.empty() &&
      (rest.tooLong ||
       !SplitHistoryTail(static_cast<std::int64_t>(rest.bytes.size()),
                         rest.bytes)
            .damage.empty())) {
    skipped(number + 1, LineFault::kDamaged);
    reading.endDamaged = true;
  }
  lines.End();
  return reading;
}

}  // namespace talvor
