// The centred line of the board's screens.
#include "board/screen_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "failure_of.h"
#include "platform/failure.h"
#include "string_output.h"

namespace talvor {
namespace {

// CentreLine's output for `text`, line end included.
std::string Centred(std::string_view text) {
  StringOutput file;
  CentreLine(file, text);
  return file.bytes;
}

TEST(CentreLine, BlanksAreHalfTheRestRoundedHalfToEven) {
  struct Case {
    std::size_t length;
    std::size_t blanks;
  };
  static constexpr Case kCases[] = {
      {20, 30}, {21, 30}, {22, 29}, {23, 28}, {29, 26}, {31, 24},
      {39, 20}, {41, 20}, {79, 0},  {80, 0},  {81, 0},
  };
  for (const Case& c : kCases) {
    std::string text = " " + std::string(c.length - 2, 'x') + " ";
    EXPECT_EQ(Centred(text), std::string(c.blanks, ' ') + text + "\r\n")
        << "length " << c.length;
  }
}

TEST(CentreLine, TextOf82OrMoreIsIllegalFunctionCall) {
  // 70000 bytes would overflow the count of blanks if it were computed.
  static constexpr std::size_t kLengths[] = {82, 83, 70000};
  for (std::size_t length : kLengths) {
    StringOutput file;
    Failure failure =
        FailureOf([&] { CentreLine(file, std::string(length, 'x')); });
    EXPECT_EQ(failure.Message(), kIllegalFunctionCall) << "length " << length;
    EXPECT_EQ(file.bytes, "") << "length " << length;
  }
}

}  // namespace
}  // namespace talvor
