// The text forms of numbers and lines: what each writer writes reads back,
// and any bytes read as items or lines fail only as the program says.
//
// Input, read with FuzzedDataProvider: from the end, a 16-bit value, a field
// width, 64 bits taken as a double, a 16-bit pattern and a value for each
// field of the template; from the front, a template, a text and the kinds of
// the reads to make (one byte each); the rest are bytes to read.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fake_platform.h"
#include "fuzz_checks.h"
#include "string_output.h"
#include "textio/line_writer.h"
#include "textio/number_text.h"
#include "textio/text_reader.h"

namespace talvor::fuzz {
namespace {

// Hands out a string it owns from front to back, once. Nothing rewinds it, so each check that
// reads bytes builds a new object.
class Bytes : public InputFile {
 public:
  explicit Bytes(std::string bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // `next_` stays at or below the size, so the subtraction cannot wrap. Once the bytes are used
    // up n is 0, which is how the end shows.
    const std::size_t n = std::min(size, bytes_.size() - next_);
    std::copy_n(bytes_.data() + next_, n, buffer);
    next_ += n;
    return n;
  }
  std::string Where() const override { return "bytes"; }

 private:
  std::string bytes_;
  std::size_t next_ = 0;
};

bool Holds(std::string_view text, std::string_view bytes) {
  return text.find_first_of(bytes) != std::string_view::npos;
}

// Reads the data to their end, one read of the given kinds after another in
// turn, and tells what each gave. Every read either consumes something or
// fails, so this ends.
std::string Transcript(const std::string& bytes, std::string_view kinds) {
  // An empty list of kinds would make the modulo below divide by zero. The letter l has the code
  // 108, and 108 % 3 is 0, so all reads are line reads.
  if (kinds.empty()) kinds = "l";
  Bytes file(bytes);
  TextReader reader(file);
  std::string transcript;
  for (std::size_t read = 0;; ++read) {
    // With n bytes, reads 0 to n - 1 can each take one byte, so read n is the last that may start,
    // and it has to fail at the end. A read that overflows must use up input too.
    Require(read <= bytes.size(), "every read consumes a byte or fails");
    const int kind = static_cast<unsigned char>(kinds[read % kinds.size()]) % 3;
    std::string result;
    const auto failure = AllowedFailure(
        [&] {
          if (kind == 0) {
            result = ReadLine(reader);
            for (std::size_t i = result.find('\r'); i != std::string::npos;
                 i = result.find('\r', i + 1)) {
              Require(i > 0 && result[i - 1] == '\n',
                      "a carriage return in a line follows a line feed");
            }
          } else if (kind == 1) {
            result = ReadItem(reader, kTextItem);
          } else {
            result = NumberText(ReadItem(reader, kIntegerItem));
          }
        },
        {kInputPastEndOfFile, kOverflow});
    // The explicit length keeps the NUL in the set, since a plain literal would stop at it. After
    // a failed read `result` is still empty and passes.
    Require(!Holds(result, std::string_view("\0\x1a", 2)),
            "nothing read holds a NUL or the end mark");
    if (failure == kInputPastEndOfFile) {
      Require(reader.Peek() == -1, "a read fails at the end only");
      return transcript + "end";
    }
    // An overflow goes into the transcript in place of a result and reading goes on, so two
    // transcripts agree only if their failures fall at the same reads.
    transcript += failure.value_or(result);
    transcript += '|';
  }
}

void CheckNumbers(std::int16_t value, int width) {
  const std::string text = NumberText(value);
  Require((text[0] == ' ') == (value >= 0) && LeadingValue(text) == value,
          "NumberText is a sign and the digits");
  Require(NumberText(static_cast<double>(value)) == text,
          "a whole real has the integer's text");

  const std::string field = FieldText(value, width);
  // A width of -1 counts as 0. No number fits in 0 columns, so both widths must give the percent
  // form.
  const std::size_t wide = static_cast<std::size_t>(std::max(width, 0));
  if (field[0] == '%') {
    // The field is then the percent sign and more characters than the width: 123 in width 2 gives
    // "%123", 4 characters against a bound of 3. Width 6 holds even "-32768", so from there on a
    // percent sign is an error.
    Require(field.size() > wide + 1 && width < 6 &&
                LeadingValue(field.substr(1)) == value,
            "a number too long for its field follows a percent sign");
  } else {
    // The first character that is not a space must stand where the padding ends: 123 in width 5
    // has it at 5 - 3 = 2.
    Require(field.size() == wide && LeadingValue(field) == value &&
                field.find_first_not_of(' ') ==
                    field.size() - std::to_string(value).size(),
            "a number that fits is right-aligned in its field");
  }
}

void CheckLeadingValue(std::string_view text) {
  double value = 0;
  if (AllowedFailure([&] { value = LeadingValue(text); }, {kOverflow})) return;
  Require(std::isfinite(value), "a leading value is finite");
  std::int16_t rounded = 0;
  // The two ends differ because halves go to the even neighbour: -32768.5 rounds to -32768, which
  // fits, while 32767.5 would round to 32768, which does not.
  const bool fits = value >= -32768.5 && value < 32767.5;
  Require(AllowedFailure([&] { rounded = RoundHalfEven(value); }, {kOverflow})
                  .has_value() != fits,
          "RoundHalfEven fails exactly outside 16 bits");
  if (!fits) return;
  const double off = std::fabs(rounded - value);
  // 2.5 must give 2 and 3.5 must give 4: both are off by exactly 0.5, so only the even result
  // passes.
  Require(off < 0.5 || (off == 0.5 && rounded % 2 == 0),
          "RoundHalfEven gives the nearest integer, halves to even");
}

void CheckNumberForms(double value, std::uint16_t bits) {
  if (std::isfinite(value)) {
    for (std::chars_format format :
         {std::chars_format::general, std::chars_format::fixed,
          std::chars_format::scientific}) {
      // Fixed notation needs the room: a double near 1e-308 has over 300 digits after the point.
      // `to_chars` writes no closing NUL, so the text's length comes from `end.ptr`.
      char text[400];
      const auto end = std::to_chars(text, text + sizeof text, value, format);
      Require(end.ec == std::errc() &&
                  LeadingValue(std::string_view(text, end.ptr - text)) == value,
              "the shortest decimal text of a double reads as it");
    }
  }
  // The top bit counts as the sign: 65535, written as &HFFFF or &O177777, must read as -1.
  const double signedBits = static_cast<std::int16_t>(bits);
  char text[16];
  for (const char* format : {"&H%X", "&h%x", "&O%o", "&%o"}) {
    std::snprintf(text, sizeof text, format, bits);
    Require(LeadingValue(text) == signedBits,
            "16 bits in hexadecimal or octal read as a signed number");
  }
}

// Walks the template and the written line side by side, with `i` in the one and `at` in the other.
// `values` must hold one value for each unbroken run of # signs, or the indexing runs past its
// end.
void CheckFieldLine(std::string_view fieldTemplate,
                    const std::vector<std::int16_t>& values) {
  StringOutput file;
  WriteFieldLine(file, fieldTemplate, values);
  const std::string& line = file.bytes;
  std::size_t at = 0;
  std::size_t value = 0;
  for (std::size_t i = 0; i < fieldTemplate.size();) {
    if (fieldTemplate[i] != '#') {
      Require(at < line.size() && line[at++] == fieldTemplate[i],
              "a field line keeps the template's other bytes");
      ++i;
      continue;
    }
    // A run that reaches the end of the template gives npos, which the minimum turns into the
    // template's size.
    const std::size_t end =
        std::min(fieldTemplate.find_first_not_of('#', i), fieldTemplate.size());
    const std::string field =
        FieldText(values[value++], static_cast<int>(end - i));
    Require(line.compare(at, field.size(), field) == 0,
            "each field holds its value's FieldText");
    // The line moves on by the field's real length, not the run's: 123 under "##" takes 4
    // characters for 2 signs.
    at += field.size();
    i = end;
  }
  Require(line.substr(at) == "\r\n", "a field line ends with its line end");
}

// Each writer's line, then other bytes: the line reads back as written, and
// the bytes after it read as they would alone.
void CheckLinesReadBack(std::int16_t value, const std::string& text,
                        const std::string& after, std::string_view kinds) {
  const std::string rest = Transcript(after, kinds);
  const auto readBack = [&](auto write, auto read, auto expected,
                            std::string_view property) {
    StringOutput file;
    write(file);
    Bytes bytes(file.bytes + after);
    TextReader reader(bytes);
    Require(read(reader) == expected, property);
    // The rest as the reader now sees it.
    std::string left;
    // Empties the reader, including anything it took from the file ahead of need. What is left is
    // compared by transcript, so it need not equal `after` byte for byte, only read the same.
    for (int c = reader.Peek(); c != -1; c = reader.Peek()) {
      left += static_cast<char>(c);
      reader.Skip();
    }
    Require(Transcript(left, kinds) == rest, property);
  };
  readBack([&](OutputFile& f) { WriteNumberLine(f, value); },
           [](TextReader& r) { return ReadItem(r, kIntegerItem); }, value,
           "a number line reads back as its value, and only it");
  // A quote would close the item early. Commas and line ends are let through, so they must survive
  // inside quotes.
  if (!Holds(text, std::string_view("\"\x1a\0", 3))) {
    readBack([&](OutputFile& f) { WriteQuotedLine(f, text); },
             [](TextReader& r) { return ReadItem(r, kTextItem); }, text,
             "a quoted line reads back as its text, and only it");
  }
  // A carriage return after a line feed belongs to the line, as `Transcript` checks, so a text
  // ending in a line feed would swallow its own line end.
  if (!Holds(text, std::string_view("\r\x1a\0", 3)) && !text.ends_with('\n')) {
    readBack([&](OutputFile& f) { WriteTextLine(f, text); },
             [](TextReader& r) { return ReadLine(r); }, text,
             "a text line reads back as a line, and only it");
  }
  if (!Holds(text, std::string_view("\r\n,\"\x1a\0", 6))) {
    std::string trimmed = text;
    // Tabs go only from the front, spaces from both ends: "\t a\t " becomes "a\t". For a text of
    // blanks npos makes the first erase clear it all, and npos + 1 is 0 in the second.
    trimmed.erase(0, trimmed.find_first_not_of(" \t"));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    readBack([&](OutputFile& f) { WriteTextLine(f, text); },
             [](TextReader& r) { return ReadItem(r, kTextItem); }, trimmed,
             "a text line reads back as a trimmed text item, and only it");
  }
}

}  // namespace
}  // namespace talvor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace talvor;
  using namespace talvor::fuzz;
  FuzzedDataProvider input(data, size);
  const auto value = input.ConsumeIntegral<std::int16_t>();
  const int width = input.ConsumeIntegralInRange(-1, 8);
  // Any 64 bits are allowed, so infinities and NaN occur too; `CheckNumberForms` skips its decimal
  // texts for those.
  const double real =
      std::bit_cast<double>(input.ConsumeIntegral<std::uint64_t>());
  const auto bits = input.ConsumeIntegral<std::uint16_t>();
  const std::string fieldTemplate = input.ConsumeRandomLengthString(100);
  std::vector<std::int16_t> values;
  for (std::size_t i = 0; i < fieldTemplate.size(); ++i) {
    // Only the first # of a run takes a value, so "##.#" takes two, as `CheckFieldLine` needs.
    // Once the input is used up the values are zero.
    if (fieldTemplate[i] == '#' && (i == 0 || fieldTemplate[i - 1] != '#')) {
      values.push_back(input.ConsumeIntegral<std::int16_t>());
    }
  }
  const std::string text = input.ConsumeRandomLengthString(200);
  const std::string kinds = input.ConsumeRandomLengthString(16);
  const std::string bytes = input.ConsumeRemainingBytesAsString();

  CheckNumbers(value, width);
  CheckLeadingValue(bytes);
  CheckLeadingValue(text);
  CheckLeadingValue(std::to_string(real));
  CheckNumberForms(real, bits);
  CheckFieldLine(fieldTemplate, values);
  // The transcript itself is dropped here; the call is made for the checks inside it.
  Transcript(bytes, kinds);
  CheckLinesReadBack(value, text, bytes, kinds);
  return 0;
}
