// The Failure that a step of a test throws.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/failure.h"

namespace talvor {

// The Failure that `action` throws; nothing when it throws none.
inline std::optional<Failure> FailureIn(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

// The Failure that `action` throws, or one with the message "no failure"
// when it throws none.
inline Failure FailureOf(const std::function<void()>& action) {
  return FailureIn(action).value_or(Failure("no failure"));
}

// The message of the Failure that `action` throws, or "no failure".
inline std::string FailureMessageOf(const std::function<void()>& action) {
  return std::string(FailureOf(action).Message());
}

}  // namespace talvor
