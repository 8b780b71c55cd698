// The keyword scanner's MayBegin first pass in plain C++, for processors
// without SSE2.
#include "scan/keyword_scan.h"
#include "scan/keyword_scan_kernels.h"

#if !defined(TALVOR_SCAN_SSE2)

namespace talvor {

std::uint32_t KeywordScanner::MayBeginMask(const unsigned char* text) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    mask |= static_cast<std::uint32_t>(MayBegin(text[i], text[i + 1])) << i;
  }
  return mask;
}

}  // namespace talvor

#endif
