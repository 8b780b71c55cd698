// The caller log's record: 79 bytes, line-end bytes included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvor {

inline constexpr std::size_t kRecordSize = 79;

// Where a record lies in the caller log: its number, and the log's length in
// bytes when it was the newest.
struct LogPlace {
  std::int64_t records = 0;
  std::int64_t bytes = 0;
  bool operator==(const LogPlace&) const = default;
};

}  // namespace talvor
