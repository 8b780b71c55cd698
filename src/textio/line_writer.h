// Writing the lines of the program's text files: each write is one whole
// line ending in CR LF.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace talvor {

// The end of each line of the program's text files.
inline constexpr std::string_view kLineEnd = "\r\n";

// Lines collected in memory, in `bytes`, to be written to a file whole.
class CollectedOutput : public OutputFile {
 public:
  explicit CollectedOutput(std::string& bytes) : bytes_(bytes) {}
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  void Close() override {}

 private:
  std::string& bytes_;
};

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

}  // namespace talvor
