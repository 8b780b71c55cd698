#include "stats/history_mend.h"

namespace talvor {

void HistoryMender::Feed(std::string_view text,
                         const std::optional<HistoryLine>& line,
                         std::int64_t start) {
  const Judgement judgement = chain_.Judge(line, start);
  if (judgement.lastCameFromElsewhere) broken_.reset();
  if (judgement.fault == LineFault::kDamaged ||
      judgement.fault == LineFault::kRepeated) {
    // Past a damaged line, a line that broke the chain is kept.
    if (!line) KeepBroken();
    return;
  }
  KeepBroken();
  if (judgement.fault == LineFault::kBroken) {
    broken_.emplace(std::string(text), *line);
    return;
  }
  Keep(text, *line);
}

MendedHistory HistoryMender::Finish() {
  // A last line that broke the chain is this board's when it names the
  // state on the disk.
  if (broken_ && onDisk_ && broken_->second.state == *onDisk_) KeepBroken();
  broken_.reset();
  return result_;
}

void HistoryMender::KeepBroken() {
  if (!broken_) return;
  Keep(broken_->first, broken_->second);
  broken_.reset();
}

void HistoryMender::Keep(std::string_view text, const HistoryLine& line) {
  held_ += text;
  ++heldLines_;
  AddToTotals(heldTotals_, line);
  const bool namesState = onDisk_ && line.state == *onDisk_;
  // Up to the first line that names the state, every line kept is written
  // at once; after one, only when another follows.
  if (namesState || !result_.reachesState) {
    write_(held_);
    held_.clear();
    result_.kept += heldLines_;
    heldLines_ = 0;
    result_.totals = heldTotals_;
  }
  if (namesState) {
    result_.reachesState = true;
    result_.place = line.log;
  }
}

}  // namespace talvor
