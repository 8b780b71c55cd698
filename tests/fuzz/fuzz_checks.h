// What the fuzz targets check besides "it did not crash": a property that
// does not hold stops the process, so that the fuzzer keeps the input.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"

namespace talvor::fuzz {

// Writes `property` to standard error and aborts when `holds` is false.
void Require(bool holds, std::string_view property);

// Whether `message` is one the program reports: a message of failure.h, or
// "Out of memory".
bool IsProgramMessage(std::string_view message);

// Whether `report` is what a run writes for a failure: a line end, one of
// the program's messages, " in module TALVOR20 at address ", the location
// code of one of the program's steps, a line end.
bool IsFailureReport(std::string_view report);

// Runs `action`, which may throw a Failure with one of the `allowed`
// messages and nothing else; returns the message of the failure, if any.
// Any other exception goes on to the fuzzer, which reports it.
template <typename Action>
std::optional<std::string> AllowedFailure(
    Action action, std::initializer_list<std::string_view> allowed) {
  const std::optional<Failure> failure = FailureIn(action);
  if (!failure) return std::nullopt;
  bool known = false;
  for (std::string_view message : allowed)
    known |= failure->Message() == message;
  Require(known, "the failure is one its step can report");
  return std::string(failure->Message());
}

// The count of records examined that row 4 of the screen shows: 0 after the
// caption alone, -1 when the caption is not there.
int ExaminedCount(const FakeScreen& screen);

// Every file of the platform, by name.
std::map<std::string, std::string> FilesOf(const FakePlatform& platform);

// A date other than the fake's own, the day after it.
inline constexpr Date kNextDay{2026, 12, 23};

}  // namespace talvor::fuzz
