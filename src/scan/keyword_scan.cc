#include "scan/keyword_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

// TALVOR_SCAN_PORTABLE leaves the SSE2 code out, so that the tests can run
// the code built for processors that have none.
#if defined(__SSE2__) && !defined(TALVOR_SCAN_PORTABLE)
#define TALVOR_SCAN_SSE2 1
#include <emmintrin.h>
#endif

namespace talvor {
namespace {

// The first n bits.
std::uint64_t LowBits(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

}  // namespace

#if defined(TALVOR_SCAN_SSE2)

// Every x86-64 processor has SSE2: the sixteen positions at once, and their
// results gathered as bits in one instruction.
std::uint32_t KeywordScanner::MayBeginMask(const unsigned char* text) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const __m128i second =
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 1));
  const __m128i lastLetter = _mm_set1_epi8(25);
  // x - 'A' below 26 as unsigned bytes: min(x - 'A', 25) == x - 'A'.
  const __m128i fromA = _mm_sub_epi8(first, _mm_set1_epi8('A'));
  const __m128i capital =
      _mm_cmpeq_epi8(_mm_min_epu8(fromA, lastLetter), fromA);
  const __m128i froma = _mm_sub_epi8(second, _mm_set1_epi8('a'));
  const __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(froma, lastLetter), froma);
  const __m128i follows =
      _mm_or_si128(small, _mm_cmpeq_epi8(second, _mm_set1_epi8('&')));
  const __m128i may = _mm_or_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('(')),
                                   _mm_and_si128(capital, follows));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(may));
}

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

std::uint32_t KeywordScanner::MayBeginMask(const unsigned char* text) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    mask |= static_cast<std::uint32_t>(MayBegin(text[i], text[i + 1])) << i;
  }
  return mask;
}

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

std::uint64_t KeywordScanner::FindInRecord(
    const unsigned char* record,
    std::array<std::uint8_t, 64>* firstOffset) const {
  // Positions 0 to 63, then 64 to 77: a keyword has two bytes at least, so
  // none begins at 78, the last.
  const std::uint64_t passed[2] = {
      MayBeginMask(record) | std::uint64_t{MayBeginMask(record + 16)} << 16 |
          std::uint64_t{MayBeginMask(record + 32)} << 32 |
          std::uint64_t{MayBeginMask(record + 48)} << 48,
      MayBeginMask(record + 64) & LowBits(kRecordSize - 1 - 64)};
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

KeywordHits KeywordScanner::Find(std::string_view record) const {
  // The record filled out with NUL, which no keyword holds.
  std::array<unsigned char, kRecordReads> text{};
  std::copy_n(record.begin(), std::min(record.size(), kRecordSize),
              text.begin());
  KeywordHits hits;
  hits.found = FindInRecord(text.data(), &hits.firstOffset);
  return hits;
}

void KeywordScanner::FindInRecords(std::string_view records,
                                   std::span<std::uint64_t> found) const {
  const auto* text = reinterpret_cast<const unsigned char*>(records.data());
  // The search of a record reads a few bytes past it: the last record of
  // the block is searched in a copy.
  std::array<unsigned char, kRecordReads> last{};
  for (std::size_t r = 0; r < found.size(); ++r) {
    const unsigned char* record = text + r * kRecordSize;
    if (r * kRecordSize + kRecordReads > records.size()) {
      std::copy_n(record, kRecordSize, last.begin());
      record = last.data();
    }
    found[r] = FindInRecord(record, nullptr);
  }
}

}  // namespace talvor
