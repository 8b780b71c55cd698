// Reading the program's text files: bytes up to the data's end, lines, and
// items of text or numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace talvor {

// Sequential reading of a text file: the data end at the file's end or at its
// first byte 0x1A, and once the end has been met it stays met.
class TextReader {
 public:
  explicit TextReader(InputFile& file) : file_(file) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next byte (0 to 255) without consuming it, or -1 at the end.
  int Peek();
  // Consumes the byte Peek returned. REQUIRES: Peek() != -1.
  void Skip() { ++next_; }

 private:
  bool Fill();

  InputFile& file_;
  char buffer_[4096];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

// Reads one line; "Input past end of file" when no byte is left. Of a line
// longer than `kept` bytes, the rest is read and dropped.
std::string ReadLine(TextReader& reader,
                     std::size_t kept = static_cast<std::size_t>(-1));

struct TextItem {};
struct IntegerItem {};
inline constexpr TextItem kTextItem;
inline constexpr IntegerItem kIntegerItem;

// Reads one text item; "Input past end of file" when only blanks or nothing
// is left. Of an item, text or integer, longer than 64 KB, the rest is read
// and dropped.
std::string ReadItem(TextReader& reader, TextItem kind);
// Reads one integer item: "Input past end of file" as above, "Overflow"
// outside -32768 to 32767.
std::int16_t ReadItem(TextReader& reader, IntegerItem kind);

}  // namespace talvor
