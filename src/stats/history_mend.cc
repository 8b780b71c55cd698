#include "stats/history_mend.h"

#include <algorithm>
#include <vector>

namespace talvor {
namespace {}  // namespace

void HistoryMender::Feed(std::string_view text,
                         const std::optional<HistoryLine>& line) {
  if (!line) {
    // What follows a damaged line cannot be told to break the chain.
    previous_.reset();
    return;
  }
  if (previous_ && BreaksChain(*line, *previous_) && seen_.Has(line->state)) {
    return;
  }
  seen_.Add(line->state);
  previous_ = line;
  held_ += text;
  ++heldLines_;
  AddToTotals(heldTotals_, *line);
  const bool namesState = onDisk_ && line->state == *onDisk_;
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
    result_.place = line->log;
  }
}

MendedHistory HistoryMender::Finish() { return result_; }

}  // namespace talvor
