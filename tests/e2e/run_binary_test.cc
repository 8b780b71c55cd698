// The helpers that run the program: a run killed at its time limit leaves
// nothing behind.
#include "run_binary.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace talvor::e2e {
namespace {

TEST(TimeLimit, KilledRunUnderAFakeClockLeavesNothingInSharedMemory) {
  if (!std::filesystem::is_directory("/dev/shm")) {
    GTEST_SKIP() << "no /dev/shm here";
  }
  ScratchDir dir;
  BoardLockHeld otherRun(dir.Path());
  RunSettings settings;
  settings.timeLimit = std::chrono::seconds(1);
  RunOutcome run;
  // The run waits for the lock for far longer than its limit.
  EXPECT_NONFATAL_FAILURE(
      run = dir.Run({}, "2026-12-22", TalvorBinary(), settings),
      "the run did not end in 1 s");
  EXPECT_EQ(run.status, -1);
  const std::string suffix = "_" + std::to_string(run.pid);
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
    EXPECT_FALSE(entry.path().filename().string().ends_with(suffix))
        << entry.path();
  }
}

}  // namespace
}  // namespace talvor::e2e
