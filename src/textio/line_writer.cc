/*
 * Builds each line in a string, line end included, and hands it to the file in a single Write.
 */
#include "textio/line_writer.h"

#include <algorithm>
#include <string>

#include "textio/number_text.h"

namespace talvor {

void WriteFieldLine(OutputFile& file, std::string_view fieldTemplate,
                    std::span<const std::int16_t> values) {
  std::string line;
  std::size_t position = 0;
  for (std::int16_t value : values) {
    const std::size_t fieldStart = fieldTemplate.find('#', position);
    if (fieldStart == std::string_view::npos) break;
    // A field that ends the template makes the search return npos; the minimum turns that into the
    // template's size, so the width stays right.
    const std::size_t fieldEnd = std::min(
        fieldTemplate.find_first_not_of('#', fieldStart), fieldTemplate.size());
    line += fieldTemplate.substr(position, fieldStart - position);
    // With "##,###" the values 5 and 120 give " 5,120"; 123 in "##" becomes "%123" and pushes the
    // rest of the line right.
    line += FieldText(value, static_cast<int>(fieldEnd - fieldStart));
    position = fieldEnd;
  }
  line += fieldTemplate.substr(position);
  line += kLineEnd;
  file.Write(line);
}

void WriteTextLine(OutputFile& file, std::string_view text) {
  std::string line(text);
  line += kLineEnd;
  file.Write(line);
}

void WriteNumberLine(OutputFile& file, std::int16_t value) {
  std::string line = NumberText(value);
  line += ' ';
  line += kLineEnd;
  file.Write(line);
}

void WriteQuotedLine(OutputFile& file, std::string_view text) {
  std::string line = "\"";
  line += text;
  line += "\"";
  line += kLineEnd;
  file.Write(line);
}

}  // namespace talvor
