// Finding which of a fixed set of keywords occur in a caller-log record, in
// one pass over its bytes.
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

// A constant list of keywords, indexed by first byte for Find.
class KeywordScanner {
 public:
  static constexpr std::size_t kMaxKeywords = 64;
  static constexpr std::size_t kMaxKeywordLength = 32;

  // REQUIRES: at most 64 distinct keywords of 2 to 32 bytes without NUL,
  // each beginning with '(' or with a capital and then a small letter or
  // '&' (checked; a constant scanner that breaks this does not compile).
  constexpr explicit KeywordScanner(std::span<const std::string_view> keywords);

  // Exact, case-sensitive search of the first 79 bytes of `record`, line
  // ends and NUL bytes included.
  KeywordHits Find(std::string_view record) const;

  // The hit mask of `keyword`, 0 when it is not in the list.
  constexpr std::uint64_t Mask(const std::string_view& keyword) const;

 private:
  // A cheap test that holds at every position where a keyword of the
  // allowed shape begins, and at few others in caller text.
  static constexpr bool MayBegin(unsigned char first, unsigned char second) {
    // Bitwise operators rather than && and ||, so that the test of all
    // positions compiles to vector code without branches.
    const bool capital = static_cast<unsigned char>(first - 'A') < 26;
    const bool small = static_cast<unsigned char>(second - 'a') < 26;
    return (first == '(') | (capital & (small | (second == '&')));
  }

  std::array<std::string_view, kMaxKeywords> keywords_{};
  std::size_t count_ = 0;
  // For each byte value, the keywords that begin with it.
  std::array<std::uint64_t, 256> byFirstByte_{};
};

constexpr KeywordScanner::KeywordScanner(
    std::span<const std::string_view> keywords) {
  if (keywords.size() > kMaxKeywords) {
    throw std::invalid_argument("too many keywords");
  }
  for (const std::string_view& keyword : keywords) {
    if (keyword.size() < 2 || keyword.size() > kMaxKeywordLength ||
        keyword.find('\0') != std::string_view::npos ||
        !MayBegin(keyword[0], keyword[1]) || Mask(keyword) != 0) {
      throw std::invalid_argument("keyword unfit for the scanner");
    }
    byFirstByte_[static_cast<unsigned char>(keyword[0])] |= std::uint64_t{1}
                                                            << count_;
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
