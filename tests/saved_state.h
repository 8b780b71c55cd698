// Saving a state file as a run commits it, for tests that need one saved.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "stats/state_file.h"

namespace talvor {

// WriteState, then put in place and on the disk.
inline void SaveState(Platform& platform, const CounterSet& allTime,
                      const CounterSet& today, std::string_view newestRecord,
                      SavedForm form,
                      const std::optional<Date>& heldDate = std::nullopt) {
  std::unique_ptr<Replacement> file =
      WriteState(platform, allTime, today, newestRecord, form, heldDate).file;
  file->Sync();
  file->Commit();
  file->SyncDirectory();
}

}  // namespace talvor
