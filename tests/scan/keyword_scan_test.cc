#include "scan/keyword_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace talvor {
namespace {

// Overlapping keywords on purpose: one is the start of another, and one
// begins inside another.
constexpr std::string_view kKeywords[] = {
    "(GR)",    "Color", "(7E",          "B&W",          "Dropped Carrier",
    "Dropped", "Idle",  "Idle Time Up", "Time Expired", "Refused to Register",
};
constexpr KeywordScanner kScanner(kKeywords);

std::string RandomRecord(std::mt19937& random) {
  static const std::string_view kPieces[] = {
      "Dropped Carrier",
      "Dropped Carrie",
      "Dropped",
      "Idle Time Up",
      "Idle Time",
      "(GR)",
      "(GR",
      "Color",
      "Colo",
      "(7E",
      "B&W",
      "B&",
      "Time Expired",
      "Refused to Register",
      "Refused to Registe",
  };
  static const std::string_view kBytes("AaBbCcDdIiRrTt(7E&W \r\n\0\x1A\xFF",
                                       25);
  std::uniform_int_distribution<std::size_t> length(0, 100);
  std::uniform_int_distribution<int> kind(0, 3);
  std::string record;
  const std::size_t size = length(random);
  while (record.size() < size) {
    if (kind(random) == 0) {
      record += kPieces[random() % std::size(kPieces)];
    } else {
      record += kBytes[random() % kBytes.size()];
    }
  }
  record.resize(size);
  return record;
}

TEST(KeywordScanner, FindsWhatSubstringSearchFindsInTheFirst79Bytes) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string record = RandomRecord(random);
    const std::string_view scanned =
        std::string_view(record).substr(0, kRecordSize);
    const KeywordHits hits = kScanner.Find(record);
    for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
      const std::size_t first = scanned.find(kKeywords[k]);
      const bool found = (hits.found >> k & 1) != 0;
      ASSERT_EQ(found, first != std::string_view::npos)
          << kKeywords[k] << " in \"" << record << "\"";
      if (found) {
        ASSERT_EQ(hits.firstOffset[k], first)
            << kKeywords[k] << " in \"" << record << "\"";
      }
    }
  }
}

TEST(KeywordScanner, RefusesKeywordsItsQuickTestWouldMiss) {
  static const std::vector<std::vector<std::string_view>> kLists = {
      {"logged off"},
      {"LOGGED"},
      {"X"},
      {"#1"},
      {std::string_view("Ab\0c", 4)},
      {"Idle", "Idle"},
  };
  for (const auto& list : kLists) {
    EXPECT_THROW(KeywordScanner{list}, std::invalid_argument) << list[0];
  }
}

}  // namespace
}  // namespace talvor
