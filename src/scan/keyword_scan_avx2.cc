// The keyword scanner's AVX2 kernel: the first pass by the group tables,
// for processors that have AVX2.
#include "scan/keyword_scan.h"
#include "scan/keyword_scan_kernels.h"

#if defined(TALVOR_SCAN_AVX2)

#include <cpuid.h>
#include <immintrin.h>

// Only the functions marked for AVX2 are built for it, not the whole file:
// an inline function of a header that this file built for AVX2 could be
// the copy that the linker keeps for the whole program.
namespace talvor::keyword_kernels {
namespace {

__attribute__((target("xsave"))) std::uint64_t EnabledStates() {
  return _xgetbv(0);
}

// A table of sixteen bytes, twice: for both halves of the register.
__attribute__((target("avx2"))) __m256i LoadTable(
    const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(table.data())));
}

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

}  // namespace

// Three questions to the processor, where the compiler's own test asks a
// dozen, each of which can cost a virtual machine a trip to its host.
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

// A whole block at a time, apart from the SSE code that then looks at the
// positions: a processor may stall at every change between the two.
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

}  // namespace talvor::keyword_kernels

#endif
