// The screens the board shows its callers: the reports of talvor and the
// bulletins of talvor-trends, each at most 22 lines of 80 columns, their
// titles centred alike.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

inline constexpr std::size_t kScreenColumns = 80;
inline constexpr std::size_t kScreenLines = 22;
// The longest text that is centred: 81 bytes still centre to
// (80 - 81) / 2 = -0.5, which rounds to 0 blanks; from 82 on the count of
// blanks is negative.
inline constexpr std::size_t kLongestCentredText = kScreenColumns + 1;

// "Illegal function call" when `text` is longer than kLongestCentredText,
// as CentreLine fails, so that a check can come before any file is opened.
void CheckCentredLength(std::string_view text);

// Writes `text` after RoundHalfEven((80 - length) / 2) blanks, then a line
// end. "Illegal function call" when the text is 82 bytes or longer.
void CentreLine(OutputFile& file, std::string_view text);

}  // namespace talvor
