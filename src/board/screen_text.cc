/*
 * Centres a title on an 80-column screen line and refuses one that is too long before anything is
 * written.
 */
#include "board/screen_text.h"

#include <string>

#include "platform/failure.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"

namespace talvor {

void CheckCentredLength(std::string_view text) {
  if (text.size() > kLongestCentredText) throw Failure(kIllegalFunctionCall);
}

void CentreLine(OutputFile& file, std::string_view text) {
  CheckCentredLength(text);
  // Subtracting in double keeps 80 - 81 at -1, where size_t would wrap.
  const double offset =
      (kScreenColumns - static_cast<double>(text.size())) / 2.0;
  std::string line(RoundHalfEven(offset), ' ');
  line += text;
  WriteTextLine(file, line);
}

}  // namespace talvor
