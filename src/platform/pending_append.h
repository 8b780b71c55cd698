// Lines appended to a file at the end of a run, taken back unless the run
// commits.
#pragma once

#include <memory>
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
  // The run has committed: the lines stay.
  void Keep() { file_.reset(); }

 private:
  std::unique_ptr<AppendFile> file_;
};

}  // namespace talvor
