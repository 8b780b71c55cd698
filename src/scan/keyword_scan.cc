#include "scan/keyword_scan.h"

#include <algorithm>
#include <bit>
#include <cstring>

// TALVOR_SCAN_PORTABLE leaves the SSE2 and AVX2 code out, and
// TALVOR_SCAN_WITHOUT_AVX2 the AVX2 code, so that the tests can run the code
// built for processors that have none.
#if defined(__SSE2__) && !defined(TALVOR_SCAN_PORTABLE)
#define TALVOR_SCAN_SSE2 1
#include <emmintrin.h>
// The AVX2 code is chosen at run time, on processors that have it, which
// GCC and Clang can tell.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TALVOR_SCAN_WITHOUT_AVX2)
#define TALVOR_SCAN_AVX2 1
#include <cpuid.h>
#include <immintrin.h>
#endif
#endif

namespace talvor {
namespace {

// The first n bits.
std::uint64_t LowBits(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Record r of `records`, or, when the search of it would read past their
// end, a copy of it filled out with NUL in `copy`.
const unsigned char* RecordToSearch(std::string_view records, std::size_t r,
                                    std::span<unsigned char> copy) {
  const auto* record =
      reinterpret_cast<const unsigned char*>(records.data()) + r * kRecordSize;
  if (r * kRecordSize + copy.size() <= records.size()) return record;
  std::copy_n(record, kRecordSize, copy.begin());
  return copy.data();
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

#if defined(TALVOR_SCAN_AVX2)

namespace {

__attribute__((target("xsave"))) std::uint64_t EnabledStates() {
  return _xgetbv(0);
}

// Whether the processor has AVX2 and the system keeps its registers: three
// questions to the processor, where the compiler's own test asks a dozen,
// each of which can cost a virtual machine a trip to its host.
bool HasAvx2() {
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid(1, eax, ebx, ecx, edx);
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  // The system saves the SSE and AVX registers.
  if ((EnabledStates() & 6) != 6) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  return (ebx & bit_AVX2) != 0;
}

// A table of sixteen bytes, twice: for both halves of the register.
__attribute__((target("avx2"))) __m256i LoadTable(
    const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

using Groups = std::array<std::array<std::uint8_t, 16>, 3>;

struct GroupTables {
  __m256i byLow[3];
  __m256i byHigh[3];
};

// Bit i: the three bytes from text[i] are in the tables of one group.
// REQUIRES: 34 bytes readable at `text`.
__attribute__((target("avx2"))) std::uint32_t GroupMask(
    const unsigned char* text, const GroupTables& tables) {
  const __m256i lowBits = _mm256_set1_epi8(15);
  __m256i groups = _mm256_set1_epi8(-1);
  for (int i = 0; i < 3; ++i) {
    const __m256i bytes =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
    // The shuffle looks up the low four bits of each byte by itself, and
    // gives no group for a byte of 0x80 or more, which no keyword has in
    // its first three bytes.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), lowBits);
    groups = _mm256_and_si256(
        groups, _mm256_and_si256(_mm256_shuffle_epi8(tables.byLow[i], bytes),
                                 _mm256_shuffle_epi8(tables.byHigh[i], high)));
  }
  return ~static_cast<std::uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(groups, _mm256_setzero_si256())));
}

// For each of `count` records from record `first` of `records` on, the
// positions where its three bytes are in the tables of one group, as
// KeywordsAt takes them. The AVX2 code runs apart from the SSE code that
// then looks at the positions: a processor may stall at every change.
__attribute__((target("avx2"))) void GroupPositions(
    std::string_view records, std::size_t first, std::size_t count,
    const Groups& byLow, const Groups& byHigh, std::span<unsigned char> copy,
    std::uint64_t (*passed)[2]) {
  GroupTables tables;
  for (int i = 0; i < 3; ++i) {
    tables.byLow[i] = LoadTable(byLow[i]);
    tables.byHigh[i] = LoadTable(byHigh[i]);
  }
  for (std::size_t r = 0; r < count; ++r) {
    const unsigned char* record = RecordToSearch(records, first + r, copy);
    passed[r][0] = GroupMask(record, tables) |
                   std::uint64_t{GroupMask(record + 32, tables)} << 32;
    passed[r][1] =
        GroupMask(record + 64, tables) & LowBits(kRecordSize - 1 - 64);
  }
}

}  // namespace

#endif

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
  static const bool hasAvx2 = HasAvx2();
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
      GroupPositions(records, first, count, groupsByLow_, groupsByHigh_, copy,
                     passed);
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
