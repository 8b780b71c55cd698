#include "scan/keyword_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace talvor {

KeywordHits KeywordScanner::Find(std::string_view record) const {
  // Positions are tested in words of eight. Those past the record read NUL,
  // which no keyword holds, so nothing matches beyond it.
  constexpr std::size_t kPositions = (kRecordSize + 7) / 8 * 8;
  std::array<unsigned char, kPositions + kMaxKeywordLength> text;
  const std::size_t size = std::min(record.size(), kRecordSize);
  std::copy_n(record.begin(), size, text.begin());
  std::fill(text.begin() + size, text.end(), 0);
  std::array<unsigned char, kPositions> mayBegin;
  for (std::size_t i = 0; i < kPositions; ++i) {
    mayBegin[i] = MayBegin(text[i], text[i + 1]);
  }

  KeywordHits hits;
  for (std::size_t word = 0; word < kPositions; word += 8) {
    std::uint64_t anyInWord;
    std::memcpy(&anyInWord, &mayBegin[word], sizeof anyInWord);
    if (anyInWord == 0) continue;
    for (std::size_t offset = word; offset < word + 8; ++offset) {
      if (mayBegin[offset] == 0) continue;
      for (std::uint64_t candidates = byFirstByte_[text[offset]] & ~hits.found;
           candidates != 0; candidates &= candidates - 1) {
        const int k = std::countr_zero(candidates);
        const std::string_view& keyword = keywords_[k];
        if (std::equal(keyword.begin(), keyword.end(), text.begin() + offset,
                       [](char a, unsigned char b) {
                         return static_cast<unsigned char>(a) == b;
                       })) {
          hits.found |= std::uint64_t{1} << k;
          hits.firstOffset[k] = static_cast<std::uint8_t>(offset);
        }
      }
    }
  }
  return hits;
}

}  // namespace talvor
