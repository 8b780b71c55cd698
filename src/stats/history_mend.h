// Mending a damaged history: which of its lines hold, and what the mended
// history ends with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/platform.h"
#include "stats/history.h"
#include "stats/history_chain.h"

namespace talvor {

// What a mended history holds, once every line has been fed.
struct MendedHistory {
  // The lines of the damaged history that were kept.
  std::int64_t kept = 0;
  // The last of them names the state on the disk; then `place` is its log.
  bool reachesState = false;
  std::optional<LogPlace> place;
  // The exact all-time totals after the lines kept.
  ExactCounts totals;
};

// Keeps, of the lines of a damaged history fed in order, those that count
// as CommitChain judges them: no damaged line, no copy, no line out of the
// chain. Lines after the last one that names the state on the disk
// are commits that never took place, and go. The lines kept are handed to
// `write` as they are, with their line ends, oldest first.
class HistoryMender {
 public:
  // `damaged`: the history the lines are fed from.
  HistoryMender(RecordFile& damaged, std::optional<std::string> onDisk,
                std::function<void(std::string_view)> write)
      : chain_(damaged), onDisk_(std::move(onDisk)), write_(std::move(write)) {}

  // `text`: the line with its line end; `line`: what it holds, nothing when
  // it is damaged; `start`: where it starts in the history.
  void Feed(std::string_view text, const std::optional<HistoryLine>& line,
            std::int64_t start);
  MendedHistory Finish();

 private:
  void KeepBroken();
  void Keep(std::string_view text, const HistoryLine& line);

  CommitChain chain_;
  // A line that broke the chain, held back until the line after it tells
  // whether it came from elsewhere.
  std::optional<std::pair<std::string, HistoryLine>> broken_;
  std::optional<std::string> onDisk_;
  std::function<void(std::string_view)> write_;
  // Lines kept after the last one that names the state on the disk, held
  // back until another one does.
  std::string held_;
  std::int64_t heldLines_ = 0;
  ExactCounts heldTotals_;
  MendedHistory result_;
};

}  // namespace talvor
