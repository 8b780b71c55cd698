#include "trends/history_reader.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/failure.h"

namespace talvor {
namespace {

// Bytes read from the history at a time.
constexpr std::size_t kChunk = 1 << 20;
constexpr std::string_view kLineEnd = "\r\n";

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
  // The last line counted is held back until the next one, or the end,
  // tells whether its commit took place; with it, the line before it, when
  // that one was read.
  std::optional<HistoryLine> held;
  std::optional<HistoryLine> beforeHeld;
  bool heldBroken = false;
  // The line just read, unless it was damaged; and the states counted.
  std::optional<HistoryLine> previous;
  std::unordered_set<std::string> counted;
  auto names = [&](const HistoryLine& line) {
    return state && (line.state == *state ||
                     (line.baseline && line.baseline->from == *state));
  };
  auto release = [&] {
    if (!held) return;
    if (names(*held)) reading.namesState = true;
    counted.insert(held->state);
    take(*held);
    held.reset();
  };
  std::vector<char> buffer(kChunk + kLongestHistoryLine + kHistoryLinePadding);
  std::size_t kept = 0;  // bytes of an unfinished line at the front
  std::int64_t offset = 0;
  std::int64_t lineNumber = 0;
  bool skippingLongLine = false;
  const std::int64_t size = history->Size();
  while (offset < size) {
    const std::size_t read =
        history->ReadAt(offset, buffer.data() + kept, kChunk);
    if (read == 0) break;
    offset += static_cast<std::int64_t>(read);
    const std::string_view bytes(buffer.data(), kept + read);
    std::size_t start = 0;
    for (std::size_t end = bytes.find(kLineEnd); end != std::string_view::npos;
         end = bytes.find(kLineEnd, start)) {
      ++lineNumber;
      std::optional<HistoryLine> line;
      if (!skippingLongLine)
        line = reader.Read(bytes.substr(start, end - start), /*padded=*/true);
      skippingLongLine = false;
      start = end + kLineEnd.size();
      reading.endDamaged = !line;
      if (!line) {
        skipped(lineNumber, LineFault::kDamaged);
        previous.reset();
        continue;
      }
      std::optional<HistoryLine> before = std::move(previous);
      const bool broken = before && BreaksChain(*line, *before);
      previous = line;
      if (broken) {
        // A copy of a line counted already would count its commit twice.
        release();
        if (counted.count(line->state) != 0) {
          skipped(lineNumber, LineFault::kRepeated);
          continue;
        }
        skipped(lineNumber, LineFault::kBroken);
      }
      release();
      beforeHeld = std::move(before);
      held = std::move(line);
      heldBroken = broken;
    }
    // What is left begins a line; one longer than any line of the history
    // is damaged, and only its end is looked for.
    kept = bytes.size() - start;
    if (kept >= kLongestHistoryLine) {
      skippingLongLine = true;
      // Keep the last byte, which may be the CR of its line end.
      std::copy(bytes.end() - 1, bytes.end(), buffer.data());
      kept = 1;
    } else {
      std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.end(),
                buffer.data());
    }
  }
  // Bytes after the last line end never count: a line cut short, or
  // damage.
  const std::string_view rest(buffer.data(), kept);
  if (!rest.empty() &&
      (skippingLongLine ||
       !SplitHistoryTail(static_cast<std::int64_t>(rest.size()), rest)
            .damage.empty())) {
    skipped(lineNumber + 1, LineFault::kDamaged);
    reading.endDamaged = true;
  }
  // A last line out of the chain that does not name the state on the disk
  // is no commit of this board's, and the next run drops it.
  if (held && heldBroken && !(state && held->state == *state)) {
    held.reset();
  }
  if (held) {
    if (CommitTookPlace(*held, beforeHeld ? &*beforeHeld : nullptr, state)) {
      reading.lastNamesState = state && held->state == *state;
      release();
    } else {
      // Its commit never took place; the state it started from is this
      // board's.
      reading.namesState = true;
    }
  }
  return reading;
}

}  // namespace talvor
