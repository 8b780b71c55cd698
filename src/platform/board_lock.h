// The board's lock, an advisory lock on its directory that leaves no lock
// file behind, and the stop signals held while a run commits.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>

#include "platform/file_descriptor.h"
#include "platform/platform.h"

namespace talvor {

// How an attempt at the lock ended.
struct LockAttempt {
  // Held when taken; a lock that holds nothing otherwise.
  std::unique_ptr<BoardLock> lock;
  // Another run holds the board: WaitForBoard may take it later.
  bool busy = false;
  // Why the directory cannot be locked at all, when it cannot (0 else).
  int error = 0;
};

// Who holds the lock: a run that changes the board's files holds it alone;
// readers of them hold it together, while no such run holds it.
enum class LockHolder { kAlone, kShared };

// The lock of the directory `path`, at once.
LockAttempt TryLockBoard(const char* path,
                         LockHolder holder = LockHolder::kAlone);

// Whether a lock that failed with `error` cannot be had here at all (the
// account may not read the directory, or its file system cannot lock), so
// that a run may go on without it; any other error is a fault of the disk.
bool LockCannotBeHad(int error);

// How a wait for a busy lock ended.
struct LockWait {
  enum Outcome { kTaken, kTimedOut, kFailed };
  Outcome outcome;
  // Why the lock call failed, for kFailed.
  int error;
};

// Waits for the lock that TryLockBoard found busy, at most `wait`. The wait
// ends even when the program was started with the alarm signal blocked.
// REQUIRES: `lock` came from TryLockBoard with busy set.
LockWait WaitForBoard(BoardLock& lock, std::chrono::milliseconds wait);

// Blocks SIGHUP, SIGINT, SIGQUIT and SIGTERM while it lives; one that came
// meanwhile is delivered when it dies.
class BlockedSignals : public InterruptHold {
 public:
  BlockedSignals();
  ~BlockedSignals() override;

 private:
  sigset_t before_;
};

}  // namespace talvor
