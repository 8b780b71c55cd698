// The keyword scanner's MayBegin first pass with SSE2, which every x86-64
// processor has: the first pass where AVX2 is missing.
#include "scan/keyword_scan.h"
#include "scan/keyword_scan_kernels.h"

#if defined(TALVOR_SCAN_SSE2)

#include <emmintrin.h>

namespace talvor {

// The sixteen positions at once, and their results gathered as bits in one
// instruction.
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

}  // namespace talvor

#endif
