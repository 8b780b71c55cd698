// The keyword scanner's dispatcher: the loops over records, the candidate
// check that follows every first pass, and the choice of the first pass by
// the processor.
#include "scan/keyword_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "scan/keyword_scan_kernels.h"

#if defined(TALVOR_SCAN_SSE2)
#include <emmintrin.h>
#endif

namespace talvor {

using keyword_kernels::LowBits;
using keyword_kernels::RecordToSearch;

// The comparison of whole keywords stays with the candidate check, in one
// file: when GCC inlines it from another file only as it links, a first
// scan takes 2% more instructions.
#if defined(TALVOR_SCAN_SSE2)

std::uint64_t KeywordScanner::Matching(std::uint64_t candidates,
                                       const unsigned char* text) const {
  static_assert(kMaxKeywordLength == 32, "compared in two steps of sixteen");
  const auto load = [](const unsigned char* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  };
  const __m128i first = load(text);
  const __m128i second = load(text + 16);
  std::uint64_t found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    const Pattern& pattern = patterns_[k];
    // Bit i: text[i] == pattern.bytes[i].
    const std::uint32_t equal =
        static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(first, load(pattern.bytes.data())))) |
        static_cast<std::uint32_t>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(second, load(pattern.bytes.data() + 16))))
            << 16;
    const bool matches = (equal & pattern.byteMask) == pattern.byteMask;
    found |= static_cast<std::uint64_t>(matches) << k;
  }
  return found;
}

#else

std::uint64_t KeywordScanner::Matching(std::uint64_t candidates,
                                       const unsigned char* text) const {
  std::uint64_t found = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const int k = std::countr_zero(candidates);
    const std::string_view& keyword = keywords_[k];
    if (std::memcmp(text, keyword.data(), keyword.size()) == 0) {
      found |= std::uint64_t{1} << k;
    }
  }
  return found;
}

#endif

std::uint64_t KeywordScanner::KeywordsAt(
    const unsigned char* record, const std::uint64_t (&passed)[2],
    std::array<std::uint8_t, 64>* firstOffset) const {
  std::uint64_t found = 0;
  for (std::size_t half = 0; half < 2; ++half) {
    for (std::uint64_t bits = passed[half]; bits != 0; bits &= bits - 1) {
      const std::size_t offset = 64 * half + std::countr_zero(bits);
      const unsigned char* at = record + offset;
      std::uint64_t candidates = Candidates(at);
      // Most positions that pass the quick test end here.
      if (candidates == 0) continue;
      candidates &= fitsIn_[kRecordSize - offset] & ~found;
      std::uint64_t here = Matching(candidates, at);
      found |= here;
      if (firstOffset == nullptr) continue;
      for (; here != 0; here &= here - 1) {
        (*firstOffset)[std::countr_zero(here)] =
            static_cast<std::uint8_t>(offset);
      }
    }
  }
  return found;
}

void KeywordScanner::MayBeginPositions(
    std::string_view records, std::size_t first, std::size_t count,
    std::span<unsigned char, kRecordReads> copy, std::uint64_t (*passed)[2]) {
  for (std::size_t r = 0; r < count; ++r) {
    const unsigned char* record = RecordToSearch(records, first + r, copy);
    // Positions 0 to 63, then 64 to 77: a keyword has two bytes at least,
    // so none begins at 78, the last.
    passed[r][0] = MayBeginMask(record) |
                   std::uint64_t{MayBeginMask(record + 16)} << 16 |
                   std::uint64_t{MayBeginMask(record + 32)} << 32 |
                   std::uint64_t{MayBeginMask(record + 48)} << 48;
    passed[r][1] = MayBeginMask(record + 64) & LowBits(kRecordSize - 1 - 64);
  }
}

KeywordHits KeywordScanner::Find(std::string_view record) const {
  // The record filled out with NUL, which no keyword holds.
  std::array<unsigned char, kRecordReads> text{};
  std::copy_n(record.begin(), std::min(record.size(), kRecordSize),
              text.begin());
  // Searched where it is: its fill lets the search read past it.
  std::array<unsigned char, kRecordReads> unused;
  std::uint64_t passed[1][2];
  MayBeginPositions(
      std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
      0, 1, unused, passed);
  KeywordHits hits;
  hits.found = KeywordsAt(text.data(), passed[0], &hits.firstOffset);
  return hits;
}

void KeywordScanner::FindInRecords(std::string_view records,
                                   std::span<std::uint64_t> found) const {
#if defined(TALVOR_SCAN_AVX2)
  static const bool hasAvx2 = keyword_kernels::HasAvx2();
#endif
  std::array<unsigned char, kRecordReads> copy{};
  // The positions of some records first, then their keywords: two short
  // loops that each keep the processor busier than one long one.
  constexpr std::size_t kStep = 64;
  std::uint64_t passed[kStep][2];
  for (std::size_t first = 0; first < found.size(); first += kStep) {
    const std::size_t count = std::min(kStep, found.size() - first);
#if defined(TALVOR_SCAN_AVX2)
    static_assert(64 + 34 <= kRecordReads, "GroupMask reads 34 bytes at 64");
    if (hasAvx2) {
      keyword_kernels::GroupPositions(records, first, count, groupsByLow_,
                                      groupsByHigh_, copy, passed);
    } else
#endif
    {
      MayBeginPositions(records, first, count, copy, passed);
    }
    for (std::size_t r = 0; r < count; ++r) {
      found[first + r] = KeywordsAt(RecordToSearch(records, first + r, copy),
                                    passed[r], nullptr);
    }
  }
}

}  // namespace talvor
