// Each line the program writes, whole and ending in CR LF.
#include "textio/line_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "string_output.h"

namespace talvor {
namespace {

// The bytes that `write` puts into a file.
template <typename Write>
std::string Written(Write write) {
  StringOutput file;
  write(file);
  return file.bytes;
}

TEST(WriteLineTest, FieldLineFillsEachRunOfHashesWithTheNextValue) {
  // Each run of hashes is a field as wide as the run, and all else is copied. In "##.###" the
  // point is plain text between two fields, so 1 and 2 become " 1" and "  2". A value that needs
  // more room is written whole after a percent sign, which lengthens the line: 10000 in four
  // places gives "%10000".
  static const struct {
    const char* fieldTemplate;
    std::vector<std::int16_t> values;
    const char* line;
  } kCases[] = {
      {"Dropped Carrier #####      Idle Timout. #####",
       {3, 12},
       "Dropped Carrier     3      Idle Timout.    12\r\n"},
      {"##.###", {1, 2}, " 1.  2\r\n"},
      {"#### calls.", {-5}, "  -5 calls.\r\n"},
      {"Calls #### in all", {10000}, "Calls %10000 in all\r\n"},
      {"a ##", {-32768}, "a %-32768\r\n"},
      {"no fields", {}, "no fields\r\n"},
      {"", {}, "\r\n"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Written([&](OutputFile& file) {
                WriteFieldLine(file, c.fieldTemplate, c.values);
              }),
              c.line)
        << c.fieldTemplate;
  }
}

TEST(WriteLineTest, LinesEndInCarriageReturnAndLineFeed) {
  static const struct {
    void (*write)(OutputFile&);
    // A std::string, not a C string, since the last case holds a zero byte that would cut the
    // comparison short. That case also shows that a quote inside the text is written once, not
    // doubled.
    std::string bytes;
  } kCases[] = {
      {[](OutputFile& f) { WriteTextLine(f, ""); }, "\r\n"},
      {[](OutputFile& f) { WriteTextLine(f, " a,\"b\032 "); },
       " a,\"b\032 \r\n"},
      {[](OutputFile& f) { WriteNumberLine(f, 5); }, " 5 \r\n"},
      {[](OutputFile& f) { WriteNumberLine(f, -7); }, "-7 \r\n"},
      {[](OutputFile& f) { WriteNumberLine(f, 0); }, " 0 \r\n"},
      {[](OutputFile& f) { WriteQuotedLine(f, "a,b\r\nc"); },
       "\"a,b\r\nc\"\r\n"},
      {[](OutputFile& f) { WriteQuotedLine(f, std::string("\0\"", 2)); },
       std::string("\"\0\"\"\r\n", 6)},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Written(c.write), c.bytes);
  }
}

}  // namespace
}  // namespace talvor
