// Lines appended to a file at the end of a run, taken back unless the run
// commits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

class PendingAppend {
 public:
  PendingAppend() = default;
  ~PendingAppend() {
    if (file_) file_->Restore();
  }
  PendingAppend(const PendingAppend&) = delete;
  PendingAppend& operator=(const PendingAppend&) = delete;

  // Appends `lines` to `file`, and has the system begin putting them on the
  // disk; they are there after Sync().
  void Append(std::unique_ptr<AppendFile> file, std::string_view lines) {
    file_ = std::move(file);
    file_->Write(lines);
    file_->StartSync();
  }
  void Sync() {
    if (file_) file_->Sync();
  }
  // Puts the name of a file this program made on the disk, unless it lies
  // in `directory` (as Replacement::Directory names it), whose sync serves
  // for it.
  void SyncNameUnlessIn(const std::string& directory) {
    if (!file_) return;
    const std::string madeIn = file_->MadeIn();
    if (!madeIn.empty() && madeIn != directory) file_->SyncDirectory();
  }
  // The run has committed: the lines stay.
  void Keep() { file_.reset(); }

 private:
  std::unique_ptr<AppendFile> file_;
};

}  // namespace talvor
