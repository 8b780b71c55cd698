#include "stats/history_mend.h"

#include <algorithm>
#include <vector>

namespace talvor {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// Bytes read from the damaged history at a time.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

void HistoryMender::Feed(std::string_view text,
                         const std::optional<HistoryLine>& line) {
  if (!line) {
    // What follows a damaged line cannot be told to break the chain.
    previous_.reset();
    return;
  }
  if (previous_ && BreaksChain(*line, *previous_) &&
      seen_.count(line->state) != 0) {
    return;
  }
  seen_.insert(line->state);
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

void ForEachLineOf(RecordFile& file,
                   const std::function<void(std::string_view)>& visit) {
  std::vector<char> buffer(kChunk + kLongestHistoryLine);
  std::size_t kept = 0;  // bytes of an unfinished line at the front
  std::int64_t offset = 0;
  bool skippingLongLine = false;
  const std::int64_t size = file.Size();
  while (offset < size) {
    const std::size_t read = file.ReadAt(offset, buffer.data() + kept, kChunk);
    if (read == 0) break;
    offset += static_cast<std::int64_t>(read);
    const std::string_view bytes(buffer.data(), kept + read);
    std::size_t start = 0;
    for (std::size_t end = bytes.find(kLineEnd); end != std::string_view::npos;
         end = bytes.find(kLineEnd, start)) {
      const std::size_t next = end + kLineEnd.size();
      visit(skippingLongLine ? std::string_view()
                             : bytes.substr(start, next - start));
      skippingLongLine = false;
      start = next;
    }
    kept = bytes.size() - start;
    if (kept >= kLongestHistoryLine) {
      // Only the end of a line this long is looked for; its last byte may
      // be the CR of its line end.
      skippingLongLine = true;
      std::copy(bytes.end() - 1, bytes.end(), buffer.data());
      kept = 1;
    } else {
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(),
                buffer.data());
    }
  }
}

}  // namespace talvor
