// Text of the PC's code page 437 (the board's name, the reports) in UTF-8,
// for the page and the exports.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace talvor {

// How the converted text keeps the layout characters of the reports.
enum class Layout {
  kLine,  // a name: every control character shown as its glyph
  kText,  // a report: tabs and line ends kept, CR LF made LF
};

// Code page 437 to UTF-8 with the C library's converter. The bytes that
// are control characters to the converter (0x00 to 0x1F, and 0x7F) are
// shown as the PC shows them. Fails (Failure) when the C library cannot
// convert.
class Cp437Converter {
 public:
  Cp437Converter();
  ~Cp437Converter();
  Cp437Converter(const Cp437Converter&) = delete;
  Cp437Converter& operator=(const Cp437Converter&) = delete;

  std::string Utf8Of(std::string_view bytes, Layout layout) const;

 private:
  iconv_t converter_;
};

// A name in UTF-8, with a converter of its own.
std::string Utf8OfCp437(std::string_view name);

}  // namespace talvor
