#include "trends/cp437_text.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/failure.h"

namespace talvor {
namespace {

// What the PC shows for the bytes that are control characters to the
// converter (0x00 to 0x1F, and 0x7F), in UTF-8: a NUL is a blank.
constexpr std::array<std::string_view, 32> kControlGlyphs = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
    "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
    "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
constexpr std::string_view kDeleteGlyph = "⌂";

// The converter gives the control characters as such; HTML, and the
// exports' readers, want only tabs and line ends among them.
std::string Shown(std::string_view utf8, Layout layout) {
  std::string shown;
  shown.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (layout == Layout::kText) {
      if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
      if (c == '\t' || c == '\n') {
        shown += static_cast<char>(c);
        continue;
      }
    }
    if (c < 0x20) {
      shown += kControlGlyphs[c];
    } else if (c == 0x7F) {
      shown += kDeleteGlyph;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

Cp437Converter::Cp437Converter() : converter_(iconv_open("UTF-8", "CP437")) {
  // iconv_open's failure is the handle -1, as the C library defines it.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter_ == reinterpret_cast<iconv_t>(-1)) {
    const int error = errno;
    throw Failure(
        "the C library cannot convert code page 437 to UTF-8 "
        "(iconv_open(\"UTF-8\", \"CP437\"): " +
        std::string(std::strerror(error)) +
        "); its character sets (gconv modules) may be missing");
  }
}

Cp437Converter::~Cp437Converter() { iconv_close(converter_); }

std::string Cp437Converter::Utf8Of(std::string_view bytes,
                                   Layout layout) const {
  std::string converted;
  // A character of code page 437 is at most three bytes in UTF-8.
  std::string buffer(bytes.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  while (inLeft > 0) {
    char* out = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t result = iconv(converter_, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    converted.append(buffer.data(), buffer.size() - outLeft);
    if (result == static_cast<std::size_t>(-1) && error != E2BIG) {
      throw Failure(
          "the C library could not convert code page 437 text to UTF-8 "
          "(iconv: " +
          std::string(std::strerror(error)) + ")");
    }
  }
  return Shown(converted, layout);
}

std::string Utf8OfCp437(std::string_view name) {
  return Cp437Converter().Utf8Of(name, Layout::kLine);
}

}  // namespace talvor
