// Reading the whole history TALVOR.HST from its first line to its last, as
// talvor-trends does, quickly and in bounded memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "stats/history.h"
#include "stats/history_chain.h"

namespace talvor {

struct HistoryReading {
  // Some line names the state given: as the state it put in place, as the
  // state its baseline was taken from, or as the one the last line's commit
  // started from.
  bool namesState = false;
  // The last line, or bytes after it, are damaged: the next run mends the
  // history.
  bool endDamaged = false;
  // The last line that counts names the state given.
  bool lastNamesState = false;
};

// Hands each line of the history that counts to `take`, oldest first. A
// line that does not count as CommitChain judges it (damaged, a copy, out
// of the chain) is skipped and its number (from 1) handed to `skipped`
// with its fault, as are bytes after the last line end that are not a line
// cut short. A last line cut short does not count, nor does a last line
// whose commit never took place (CommitTookPlace, `state` being the
// fingerprint of TALVOR.DAT, nothing without one). Never follows a link at the
// history's name; "Path/File access error" for what is no regular file.
HistoryReading ReadHistory(
    Platform& platform, const std::optional<std::string>& state,
    const std::function<void(const HistoryLine&)>& take,
    const std::function<void(std::int64_t, LineFault)>& skipped);

}  // namespace talvor
