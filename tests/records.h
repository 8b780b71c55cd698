// Builds 79-byte caller-log records for the tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stats/log_record.h"

namespace talvor {

struct PlacedText {
  int column;  // 1 to 79
  std::string_view text;
};

// The text filled out with blanks to 77 columns, then CR LF, as the host
// writes a record.
inline std::string Record(std::string_view text) {
  std::string record(text.substr(0, kRecordSize - 2));
  record.resize(kRecordSize - 2, ' ');
  return record + "\r\n";
}

// 79 blanks with each text written over them from its column on.
inline std::string RecordWith(const std::vector<PlacedText>& parts) {
  std::string record(kRecordSize, ' ');
  for (const PlacedText& part : parts) {
    const std::size_t start = static_cast<std::size_t>(part.column - 1);
    if (part.column < 1 || start + part.text.size() > kRecordSize) {
      ADD_FAILURE() << "text does not fit a record: \"" << part.text
                    << "\" at column " << part.column;
      continue;
    }
    record.replace(start, part.text.size(), part.text);
  }
  return record;
}

}  // namespace talvor
