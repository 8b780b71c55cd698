// Reading a whole history, line by line from its first, in bounded memory:
// for the mending of a damaged one and for talvor-trends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// What follows a history's last line end.
struct HistoryRest {
  std::string bytes;
  // It is the start of a line longer than any line of the history.
  bool tooLong = false;
};

// Calls visit(text, start) for each complete line of `file`, from its
// first: the text without its line end (empty for a line longer than a line
// of the history can be), and the byte of the file it starts at.
// Returns what follows the last line end.
HistoryRest ForEachLineOf(
    RecordFile& file,
    const std::function<void(std::string_view, std::int64_t)>& visit);

}  // namespace talvor
