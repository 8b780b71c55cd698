#include "stats/history_file.h"

#include <algorithm>
#include <vector>

#include "stats/history_line.h"
#include "textio/line_writer.h"

namespace talvor {
namespace {

// Bytes read from the history at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

}  // namespace

HistoryRest ForEachLineOf(
    RecordFile& file,
    const std::function<void(std::string_view, std::int64_t)>& visit) {
  std::vector<char> buffer(kChunk + kLongestHistoryLine);
  std::size_t kept = 0;  // bytes of an unfinished line at the front
  std::int64_t offset = 0;
  bool skippingLongLine = false;
  std::int64_t lineStart = 0;
  const std::int64_t size = file.Size();
  while (offset < size) {
    const std::size_t read = file.ReadAt(offset, buffer.data() + kept, kChunk);
    if (read == 0) break;
    // The file's byte at the front of the buffer.
    const std::int64_t front = offset - static_cast<std::int64_t>(kept);
    offset += static_cast<std::int64_t>(read);
    const std::string_view bytes(buffer.data(), kept + read);
    std::size_t start = 0;
    for (std::size_t end = bytes.find(kLineEnd); end != std::string_view::npos;
         end = bytes.find(kLineEnd, start)) {
      visit(skippingLongLine ? std::string_view()
                             : bytes.substr(start, end - start),
            lineStart);
      skippingLongLine = false;
      start = end + kLineEnd.size();
      lineStart = front + static_cast<std::int64_t>(start);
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
  return {std::string(buffer.data(), kept), skippingLongLine};
}

}  // namespace talvor
