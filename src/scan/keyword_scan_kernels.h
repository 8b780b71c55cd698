// What the files of the keyword scanner share: which of its first passes
// and comparisons this build has, and the record that a search reads.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "scan/keyword_scan.h"
#include "stats/log_record.h"

// TALVOR_SCAN_PORTABLE leaves the SSE2 and AVX2 code out, and
// TALVOR_SCAN_WITHOUT_AVX2 the AVX2 code, so that the tests can run the
// code built for processors that have none.
#if defined(__SSE2__) && !defined(TALVOR_SCAN_PORTABLE)
#define TALVOR_SCAN_SSE2 1
// The AVX2 first pass is chosen at run time, on processors that have it,
// which GCC and Clang can tell.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TALVOR_SCAN_WITHOUT_AVX2)
#define TALVOR_SCAN_AVX2 1
#endif
#endif

namespace talvor::keyword_kernels {

// The first n bits.
inline std::uint64_t LowBits(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Record r of `records`, or, when the search of it would read past their
// end, a copy of it filled out with NUL in `copy`.
inline const unsigned char* RecordToSearch(std::string_view records,
                                           std::size_t r,
                                           std::span<unsigned char> copy) {
  const auto* record =
      reinterpret_cast<const unsigned char*>(records.data()) + r * kRecordSize;
  if (r * kRecordSize + copy.size() <= records.size()) return record;
  std::copy_n(record, kRecordSize, copy.begin());
  return copy.data();
}

#if defined(TALVOR_SCAN_AVX2)

// Whether the processor has AVX2 and the system keeps its registers.
bool HasAvx2();

using Groups = std::array<std::array<std::uint8_t, 16>, 3>;

// For each of `count` records from record `first` of `records` on, the
// positions where its three bytes are in the tables of one group, as
// KeywordScanner::KeywordsAt takes them. `copy` holds a record whose search
// would read past the end of `records`.
// REQUIRES: HasAvx2().
__attribute__((target("avx2"))) void GroupPositions(
    std::string_view records, std::size_t first, std::size_t count,
    const Groups& byLow, const Groups& byHigh, std::span<unsigned char> copy,
    std::uint64_t (*passed)[2]);

#endif

}  // namespace talvor::keyword_kernels
