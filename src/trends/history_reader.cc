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
// the next one that counts, or the end, tells whether its commit took
// place.
class ChainedLines {
 public:
  ChainedLines(RecordFile& file, const std::optional<std::string>& state,
               const std::function<void(const HistoryLine&)>& take,
               const std::function<void(std::int64_t, LineFault)>& skipped,
               HistoryReading& reading)
      : chain_(file),
        state_(state),
        take_(take),
        skipped_(skipped),
        reading_(reading) {}

  void Next(std::int64_t number, std::optional<HistoryLine> line,
            std::int64_t start) {
    reading_.endDamaged = !line;
    const Judgement judgement = chain_.Judge(line, start);
    if (judgement.lastCameFromElsewhere && heldBroken_) {
      skipped_(heldNumber_, LineFault::kElsewhere);
      held_.reset();
      heldBroken_ = false;
    }
    if (judgement.fault == LineFault::kDamaged ||
        judgement.fault == LineFault::kRepeated) {
      // Past a damaged line, a line held that broke the chain counts.
      if (!line) SayHeldBroken();
      skipped_(number, *judgement.fault);
      afterDamage_ = afterDamage_ || !line;
      return;
    }
    Release();
    // Across a damaged line, the line before is not known.
    if (afterDamage_) beforeHeld_.reset();
    afterDamage_ = false;
    held_ = std::move(line);
    heldNumber_ = number;
    heldBroken_ = judgement.fault == LineFault::kBroken;
  }

  // After the last line: the one held counts unless its commit never took
  // place, or it broke the chain and does not name the state, which makes
  // it no commit of this board's.
  void End() {
    if (!held_) return;
    const bool namesDisk = state_ && held_->state == *state_;
    if (heldBroken_ && !namesDisk) {
      skipped_(heldNumber_, LineFault::kElsewhere);
      return;
    }
    if (CommitTookPlace(*held_, beforeHeld_ ? &*beforeHeld_ : nullptr,
                        state_)) {
      reading_.lastNamesState = namesDisk;
      Release();
    } else {
      SayHeldBroken();
      // The state it started from is this board's.
      reading_.namesState = true;
    }
  }

 private:
  void SayHeldBroken() {
    if (heldBroken_) skipped_(heldNumber_, LineFault::kBroken);
    heldBroken_ = false;
  }

  void Release() {
    if (!held_) return;
    SayHeldBroken();
    if (state_ && (held_->state == *state_ ||
                   (held_->baseline && held_->baseline->from == *state_))) {
      reading_.namesState = true;
    }
    take_(*held_);
    beforeHeld_ = std::move(held_);
    held_.reset();
  }

  CommitChain chain_;
  const std::optional<std::string>& state_;
  const std::function<void(const HistoryLine&)>& take_;
  const std::function<void(std::int64_t, LineFault)>& skipped_;
  HistoryReading& reading_;
  std::optional<HistoryLine> held_;
  std::int64_t heldNumber_ = 0;
  // The line held broke the chain; it is said when it counts, or not.
  bool heldBroken_ = false;
  // The line counted before the one held.
  std::optional<HistoryLine> beforeHeld_;
  bool afterDamage_ = false;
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
  if (!history) return reading;
  HistoryLineReader reader;
  ChainedLines lines(*history, state, take, skipped, reading);
  std::int64_t number = 0;
  const HistoryRest rest =
      ForEachLineOf(*history, [&](std::string_view text, std::int64_t start) {
        lines.Next(++number, reader.Read(text), start);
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
