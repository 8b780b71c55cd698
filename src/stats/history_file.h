// Reading a whole history, line by line from its first, in bounded memory:
// for the mending of a damaged one and for talvor-trends.
#pragma once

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

// Calls visit(text) for each complete line of `file`, from its first, the
// text without its line end; empty for a line longer than a line of the
// history can be.
// Returns what follows the last line end.
HistoryRest ForEachLineOf(RecordFile& file,
                          const std::function<void(std::string_view)>& visit);

}  // namespace talvor
