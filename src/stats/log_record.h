// The caller log's record: 79 bytes, line-end bytes included.
#pragma once

#include <cstddef>

namespace talvor {

inline constexpr std::size_t kRecordSize = 79;

}  // namespace talvor
