/*
 * Compares the keyword scanner with plain substring search, on random text and on hand-placed
 * cases. One scanner, built from kKeywords, serves the matching tests: Find takes a single record
 * and also gives first offsets, while the FindInRecords helper passes a whole block and gets one
 * bit mask per record. In both, bit k stands for kKeywords[k]. The last test builds scanners of
 * its own from lists the constructor must refuse.
 */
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
// constexpr makes the constructor run at compile time, so a keyword it refuses in this table stops
// the build instead of throwing.
constexpr KeywordScanner kScanner(kKeywords);

// Builds 0 to 100 bytes of text, so that some records run past the 79 bytes that count. About one
// draw in four adds a keyword or a near miss such as "Dropped Carrie"; the others add a single
// byte.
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
  // The length is given because the literal holds a NUL: measured as a C string it would end after
  // 22 bytes and lose the NUL, 0x1A and 0xFF.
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

// What FindInRecords must give for record r of `records`: the keywords that
// substring search finds in its 79 bytes alone.
std::uint64_t Expected(std::string_view records, std::size_t r) {
  const std::string_view record = records.substr(r * kRecordSize, kRecordSize);
  std::uint64_t found = 0;
  for (std::size_t k = 0; k < std::size(kKeywords); ++k) {
    if (record.find(kKeywords[k]) != std::string_view::npos) {
      found |= std::uint64_t{1} << k;
    }
  }
  return found;
}

std::vector<std::uint64_t> FindInRecords(std::string_view records) {
  // In a buffer of exactly their size, so that a read past the records
  // shows under AddressSanitizer.
  const std::vector<char> buffer(records.begin(), records.end());
  // Filled with ones beforehand: a record the scanner left unwritten would then differ from every
  // expected mask, which has at most the low ten bits set.
  std::vector<std::uint64_t> found(records.size() / kRecordSize, ~0ull);
  kScanner.FindInRecords(std::string_view(buffer.data(), buffer.size()), found);
  return found;
}

TEST(KeywordScanner, FindsEachRecordsKeywordsInABlock) {
  // Random text run together, so that keywords and their beginnings fall
  // across the ends of records, and blocks of every size up to 40 records.
  std::mt19937 random(11);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string records;
    const std::size_t count = 1 + trial % 40;
    while (records.size() < count * kRecordSize)
      records += RandomRecord(random);
    records.resize(count * kRecordSize);
    const std::vector<std::uint64_t> found = FindInRecords(records);
    for (std::size_t r = 0; r < count; ++r) {
      ASSERT_EQ(found[r], Expected(records, r))
          << "record " << r << " of " << count << ": \""
          << records.substr(r * kRecordSize, kRecordSize) << "\"";
    }
  }
}

TEST(KeywordScanner, KeywordsAtTheEndsOfRecordsInABlock) {
  // Each bit is the keyword's index in kKeywords, so a change to the order there must be made here
  // too.
  constexpr std::uint64_t kGraphics = 1 << 0, kDroppedCarrier = 1 << 4,
                          kDropped = 1 << 5, kIdle = 1 << 6,
                          kIdleTimeUp = 1 << 7, kRefused = 1 << 9;
  // `count` blank records, `text` written from column `column` (1 to 79) of
  // record `record` on, into the next where it does not fit.
  auto block = [](std::size_t count, std::size_t record, std::size_t column,
                  std::string_view text) {
    std::string records(count * kRecordSize, ' ');
    records.replace(record * kRecordSize + column - 1, text.size(), text);
    return records;
  };
  std::string partial = block(3, 2, 1, "Idle Time Up");
  // Keeps the 12 bytes of text and 8 blanks of the last record; NULs fill it from its byte 21 on.
  std::fill(partial.begin() + 2 * kRecordSize + 20, partial.end(), '\0');
  // The expected bits follow from the record size: "Dropped Carrier" from column 72 leaves
  // "Dropped " in columns 72 to 79 and "Carrier" in the next record, so only kDropped is expected;
  // from column 65 it ends at 79 exactly and both bits are set.
  const struct {
    std::string records;
    std::size_t record;  // the one record that holds keywords
    std::uint64_t found;
    std::string_view label;
  } kCases[] = {
      {block(2, 0, 72, "Dropped Carrier"), 0, kDropped, "across two records"},
      {block(2, 0, 79, "(GR)"), 0, 0, "from the last byte of a record"},
      {block(2, 1, 1, "(GR)"), 1, kGraphics, "from the first byte of one"},
      {block(2, 0, 65, "Dropped Carrier"), 0, kDroppedCarrier | kDropped,
       "ending at the last byte of the first record"},
      {block(3, 2, 61, "Refused to Register"), 2, kRefused,
       "ending at the last byte of the block"},
      {block(1, 0, 1, "Idle"), 0, kIdle, "in a block of one record"},
      {block(70, 69, 66, "Idle Time Up"), 69, kIdle | kIdleTimeUp,
       "in the last record of a long block"},
      {partial, 2, kIdle | kIdleTimeUp, "before the NUL fill of the last"},
  };
  for (const auto& c : kCases) {
    std::vector<std::uint64_t> expected(c.records.size() / kRecordSize, 0);
    expected[c.record] = c.found;
    EXPECT_EQ(FindInRecords(c.records), expected) << c.label;
  }
  EXPECT_TRUE(FindInRecords("").empty());
}

TEST(KeywordScanner, RefusesKeywordsItsQuickTestWouldMiss) {
  // The NUL case needs its length of 4, or it would read as "Ab" and repeat an earlier case. The
  // last list fails as a pair, with one keyword given twice.
  static const std::vector<std::vector<std::string_view>> kLists = {
      {"logged off"},
      {"LOGGED"},
      {"X"},
      {"Ab"},
      {"Ab\xE9"},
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
