// Failures carry the step that was running when they were thrown, and every
// step has a code of its own.
#include "platform/failure.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

namespace talvor {
namespace {

TEST(LocationCode, EveryStepHasItsOwnCodeInTheReportForm) {
  std::set<std::string> codes;
  const std::regex form("[0-9A-F]{4}:[0-9A-F]{4}");
  // The values run from 0 to just before kCount, so kCount has to stay last and the steps
  // consecutive for the loop to reach each of them.
  for (int step = 0; step < static_cast<int>(Location::kCount); ++step) {
    std::string code = LocationCode(static_cast<Location>(step));
    EXPECT_TRUE(std::regex_match(code, form)) << code;
    EXPECT_TRUE(codes.insert(code).second) << "step " << step << ": " << code;
  }
}

TEST(StepScope, FailureCarriesTheInnermostStep) {
  StepScope outer(Location::kScanWalk);
  try {
    StepScope inner(Location::kDropLogClose);
    throw Failure(kDiskFull);
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.Where(), Location::kDropLogClose);
  }
}

TEST(StepScope, StepThatEndsByAnExceptionStaysCurrent) {
  StepScope outer(Location::kStart);
  try {
    StepScope inner(Location::kConfiguration);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
    EXPECT_EQ(CurrentStep(), Location::kConfiguration);
  }
  { StepScope done(Location::kCallerLogGate); }
  // done ends without an exception and puts back the step it found, which is still kConfiguration
  // from the failed inner scope. Going back to outer's kStart would lose the place of the failure,
  // since a handler runs after inner is gone.
  EXPECT_EQ(CurrentStep(), Location::kConfiguration);
}

}  // namespace
}  // namespace talvor
