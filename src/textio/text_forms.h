// The text forms of numbers and lines that every file and the screen use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// A blank for 0 or more, "-" for a negative value, then the digits: 5 gives
// " 5", -7 gives "-7".
std::string NumberText(std::int16_t value);
// The same form for a real holding a whole number of at most seven digits
// (12.0 gives " 12"); a negative zero gives " 0".
std::string NumberText(double wholeValue);

// The number right-aligned in `width` positions; a number too long for the
// field is "%" and the number, longer than the field.
std::string FieldText(std::int16_t value, int width);

// Writes `fieldTemplate` with each maximal run of '#' replaced by the
// FieldText of the next value, then a line end.
// REQUIRES: exactly one value per field.
void WriteFieldLine(OutputFile& file, std::string_view fieldTemplate,
                    std::span<const std::int16_t> values);
// The bytes of `text` unchanged, then a line end.
void WriteTextLine(OutputFile& file, std::string_view text);
// NumberText, one blank, then a line end.
void WriteNumberLine(OutputFile& file, std::int16_t value);
// A double quote, the bytes of `text` unchanged, a double quote, a line end.
void WriteQuotedLine(OutputFile& file, std::string_view text);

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

// Reads one line; "Input past end of file" when no byte is left.
std::string ReadLine(TextReader& reader);

struct TextItem {};
struct IntegerItem {};
inline constexpr TextItem kTextItem;
inline constexpr IntegerItem kIntegerItem;

// Reads one text item; "Input past end of file" when only blanks or nothing
// is left.
std::string ReadItem(TextReader& reader, TextItem kind);
// Reads one integer item: "Input past end of file" as above, "Overflow"
// outside -32768 to 32767.
std::int16_t ReadItem(TextReader& reader, IntegerItem kind);

// The value of the number at the front of `text`, decimal or &H / &O; "0"
// when there is none. "Overflow" beyond the largest double.
double LeadingValue(std::string_view text);
// The nearest integer, halves to the even one; "Overflow" outside -32768 to
// 32767.
std::int16_t RoundHalfEven(double value);
// The largest whole number not greater than `value`.
double RoundDown(double value);

// "MM-DD-YYYY".
std::string DateText(const Date& date);
// DateText of today, read from the platform's clock at this call.
std::string DateText(Platform& platform);
// DateText of `held` when there is one, else of today.
std::string DateText(Platform& platform, const std::optional<Date>& held);
// The date a DateText names; nothing for any other text, or a day that no
// calendar has.
std::optional<Date> DateOfText(std::string_view text);

}  // namespace talvor
