// Finding which of a fixed set of keywords occur in a caller-log record, or
// in each record of a block of them. How the search works, which file holds
// which kernel, and what to measure before changing it: keyword_scan.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>

#include "stats/log_record.h"

namespace talvor {

// The keywords found in a record, by their index in the scanner's list.
struct KeywordHits {
  std::uint64_t found = 0;  // bit k: keyword k occurs
  // Where keyword k first begins (0 for column 1); set only for found ones.
  std::array<std::uint8_t, 64> firstOffset;
};

// A constant list of keywords, indexed by their first bytes.
class KeywordScanner {
 public:
  static constexpr std::size_t kMaxKeywords = 64;
  static constexpr std::size_t kMaxKeywordLength = 32;

  // REQUIRES: at most 64 distinct keywords of 3 to 32 bytes without NUL,
  // each beginning with '(' or with a capital and then a small letter or
  // '&', and with its first three bytes below 0x80 (checked; a constant
  // scanner that breaks this does not compile).
  constexpr explicit KeywordScanner(std::span<const std::string_view> keywords);

  // Exact, case-sensitive search of the first 79 bytes of `record`, line
  // ends and NUL bytes included.
  KeywordHits Find(std::string_view record) const;

  // For each record of `records`, 79 bytes each one after another, the
  // `found` mask that Find gives for it: a keyword that runs on into the
  // next record is not found in either.
  // REQUIRES: records.size() == found.size() * 79.
  void FindInRecords(std::string_view records,
                     std::span<std::uint64_t> found) const;

  // The hit mask of `keyword`, 0 when it is not in the list.
  constexpr std::uint64_t Mask(const std::string_view& keyword) const;

 private:
  // A cheap test that holds at every position where a keyword of the
  // allowed shape begins, and at few others in caller text.
  static constexpr bool MayBegin(unsigned char first, unsigned char second) {
    // Bitwise operators rather than && and ||, so that the test of many
    // positions compiles to vector code without branches.
    const bool capital = static_cast<unsigned char>(first - 'A') < 26;
    const bool small = static_cast<unsigned char>(second - 'a') < 26;
    return (first == '(') | (capital & (small | (second == '&')));
  }

  // Bit i: MayBegin(text[i], text[i + 1]), for i from 0 to 15.
  // REQUIRES: 17 bytes readable at `text`.
  static std::uint32_t MayBeginMask(const unsigned char* text);

  // A keyword's bytes filled out with NUL, and a bit for each of its own,
  // to compare it with the text in two steps of sixteen bytes.
  struct Pattern {
    std::array<unsigned char, kMaxKeywordLength> bytes{};
    std::uint32_t byteMask = 0;
  };

  // The keywords that may begin at `text`, by its first three bytes.
  std::uint64_t Candidates(const unsigned char* text) const {
    return byByte_[0][text[0]] & byByte_[1][text[1]] & byByte_[2][text[2]];
  }

  // Those of `candidates` that occur at `text`.
  // REQUIRES: kMaxKeywordLength bytes readable at `text`.
  std::uint64_t Matching(std::uint64_t candidates,
                         const unsigned char* text) const;

  // Bytes readable from the start of a record that the search of the
  // record reads: its 79, and a keyword's most from each position.
  static constexpr std::size_t kRecordReads = kRecordSize + kMaxKeywordLength;

  // Of the positions `passed` of the record at `record` (bit i of
  // passed[0] for position i, of passed[1] for 64 + i), the keywords that
  // begin at one, and where each first begins when `firstOffset` is given.
  // REQUIRES: kRecordReads bytes readable at `record`.
  std::uint64_t KeywordsAt(const unsigned char* record,
                           const std::uint64_t (&passed)[2],
                           std::array<std::uint8_t, 64>* firstOffset) const;

  // For each of `count` records from record `first` of `records` on, the
  // positions where MayBegin holds, as KeywordsAt takes them. `copy` holds
  // a record whose search would read past the end of `records`.
  static void MayBeginPositions(std::string_view records, std::size_t first,
                                std::size_t count,
                                std::span<unsigned char, kRecordReads> copy,
                                std::uint64_t (*passed)[2]);

  std::array<std::string_view, kMaxKeywords> keywords_{};
  std::array<Pattern, kMaxKeywords> patterns_{};
  std::size_t count_ = 0;
  // byByte_[i][c]: the keywords whose byte i is c.
  std::array<std::array<std::uint64_t, 256>, 3> byByte_{};
  // fitsIn_[n]: the keywords of at most n bytes.
  std::array<std::uint64_t, kRecordSize + 1> fitsIn_{};
  // The keywords fall into eight groups. Bit g of groupsByLow_[i][h] is set
  // when a keyword of group g has h as the low four bits of its byte i;
  // groupsByHigh_ likewise for the high four bits. The three bytes at a
  // position where a keyword begins are in the tables of its group; at
  // other positions, seldom all of them. With AVX2, testing a position on
  // these costs no more than MayBegin.
  std::array<std::array<std::uint8_t, 16>, 3> groupsByLow_{};
  std::array<std::array<std::uint8_t, 16>, 3> groupsByHigh_{};
};

constexpr KeywordScanner::KeywordScanner(
    std::span<const std::string_view> keywords) {
  if (keywords.size() > kMaxKeywords) {
    throw std::invalid_argument("too many keywords");
  }
  for (const std::string_view& keyword : keywords) {
    if (keyword.size() < 3 || keyword.size() > kMaxKeywordLength ||
        keyword.find('\0') != std::string_view::npos ||
        !MayBegin(keyword[0], keyword[1]) ||
        static_cast<unsigned char>(keyword[2]) >= 0x80 || Mask(keyword) != 0) {
      throw std::invalid_argument("keyword unfit for the scanner");
    }
    const std::uint64_t bit = std::uint64_t{1} << count_;
    for (std::size_t i = 0; i < byByte_.size(); ++i) {
      byByte_[i][static_cast<unsigned char>(keyword[i])] |= bit;
    }
    for (std::size_t room = keyword.size(); room <= kRecordSize; ++room) {
      fitsIn_[room] |= bit;
    }
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      patterns_[count_].bytes[i] = static_cast<unsigned char>(keyword[i]);
      patterns_[count_].byteMask |= std::uint32_t{1} << i;
    }
    // Grouped by their second and third bytes, the keywords of the caller
    // log leave few other positions of its text in their tables.
    const unsigned char second = static_cast<unsigned char>(keyword[1]);
    const unsigned char third = static_cast<unsigned char>(keyword[2]);
    const auto group = static_cast<std::uint8_t>(1 << (second + third) % 8);
    for (std::size_t i = 0; i < groupsByLow_.size(); ++i) {
      const auto byte = static_cast<unsigned char>(keyword[i]);
      groupsByLow_[i][byte & 15] |= group;
      groupsByHigh_[i][byte >> 4] |= group;
    }
    keywords_[count_++] = keyword;
  }
}

// By reference and empty texts first: GCC 12 cannot copy a string_view that
// a constant table left defaulted while it evaluates constants.
constexpr std::uint64_t KeywordScanner::Mask(
    const std::string_view& keyword) const {
  if (keyword.empty()) return 0;
  for (std::size_t k = 0; k < count_; ++k) {
    if (keywords_[k] == keyword) return std::uint64_t{1} << k;
  }
  return 0;
}

}  // namespace talvor
