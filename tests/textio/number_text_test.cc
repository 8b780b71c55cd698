// Numbers as text and from text, the roundings, and the date.
#include "textio/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "failure_of.h"
#include "fake_platform.h"
#include "platform/failure.h"

namespace talvor {
namespace {

TEST(NumberText, IntegerHasBlankOrMinusBeforeDigits) {
  // The blank stands where the minus would. -32768 is the edge case: its positive counterpart does
  // not fit in sixteen bits, so the digits cannot come from negating it in that width.
  static const struct {
    std::int16_t value;
    const char* text;
  } kCases[] = {
      {0, " 0"},  {5, " 5"},         {1234, " 1234"},    {-7, "-7"},
      {-1, "-1"}, {32767, " 32767"}, {-32768, "-32768"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  }
}

TEST(NumberText, WholeRealHasNoPointAndNegativeZeroIsBlankZero) {
  // Reals go beyond the sixteen bits that bound the integer form, so 32768 is an ordinary value
  // here. Negative zero must not show its sign.
  static const struct {
    double value;
    const char* text;
  } kCases[] = {
      {12.0, " 12"},
      {32768.0, " 32768"},
      {0.0, " 0"},
      {-0.0, " 0"},
      {-4.0, "-4"},
      {-32768.0, "-32768"},
      {9999999.0, " 9999999"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(NumberText(c.value), c.text) << c.value;
  }
}

TEST(FieldText, RightAlignsAndMarksNumbersTooLongWithPercent) {
  // The minus counts towards the width but no place is kept for a missing one: -999 and 9999 both
  // just fill four places. 10000 needs five, so it comes out as "%10000", six characters in a
  // field of four.
  static const struct {
    std::int16_t value;
    int width;
    const char* text;
  } kCases[] = {
      {3, 4, "   3"},       {0, 4, "   0"},         {-12, 5, "  -12"},
      {9999, 4, "9999"},    {-999, 4, "-999"},      {32767, 4, "%32767"},
      {10000, 4, "%10000"}, {-32768, 5, "%-32768"}, {-32768, 6, "-32768"},
      {32767, 6, " 32767"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(FieldText(c.value, c.width), c.text)
        << c.value << " in " << c.width;
  }
}

TEST(LeadingValue, ReadsTheDecimalNumberAtTheFront) {
  // Blanks, tabs and line ends are skipped even inside a number, so "1 2" is 12, while a zero byte
  // ends it. E and D both start an exponent, and one without digits is ignored: "1E" is 1. The
  // long runs of zeros check that dropped digits still count towards the scale: a 1 with 100000
  // zeros and E-100000 is 1 again.
  static const struct {
    std::string text;
    double value;
  } kCases[] = {
      {"08", 8},
      {" 7", 7},
      {"7:", 7},
      {"ab", 0},
      {"", 0},
      {"  ", 0},
      {"-3", -3},
      {"+4", 4},
      {"2.0", 2},
      {"1.5.2", 1.5},
      {".5", 0.5},
      {"-.25", -0.25},
      {"1E", 1},
      {"1E2", 100},
      {"1e-2", 0.01},
      {"1D2", 100},
      {"1d+2", 100},
      {"1.E2", 100},
      {"1E2E3", 100},
      {"1E2.5", 100},
      {"1Ex", 1},
      {"1 2", 12},
      {"12:30", 12},
      {"12abc", 12},
      {"-", 0},
      {".", 0},
      {"--1", 0},
      {"-E5", 0},
      {"- 1 . 5 e - 1", -0.15},
      {"\t\n\r1\t2\r\n3", 123},
      {std::string("1\0002", 3), 1},
      {"0000.000123", 0.000123},
      {"0.000000000000000000001234", 1.234e-21},
      {"1234567890123456789", 1234567890123456780.0},
      // 2^53 + 1 lies halfway between two doubles: the 19th digit would tip
      // it upwards, but only 18 digits count.
      {"9007199254740993.001", 9007199254740992.0},
      {"9007199254740993.01", 9007199254740994.0},
      {"1.7976931348623157E308", DBL_MAX},
      {"1.7976931348623158E308", DBL_MAX},
      {"1E-400", 0},
      {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
      {"1E-99999999999999999999999", 0},
      {"0E99999999999999999999999", 0},
      {std::string(100000, '0') + "1", 1},
      {std::string("0.").append(100000, '0') + "1", 0},
      {std::string("1").append(100000, '0') + "E-100000", 1},
      {std::string(".").append(100000, '0') + "1E100001", 1},
  };
  for (const auto& c : kCases) {
    // Compared without tolerance, so each text must give the very double nearest to the expected
    // literal. The sign of a zero is not checked, since -0.0 equals 0.
    EXPECT_EQ(LeadingValue(c.text), c.value) << '"' << c.text << '"';
  }
}

// Short texts of digits and blanks take a quicker path; a byte that ends
// every number sends the same text down the general one.
TEST(LeadingValue, EveryTwoByteTextReadsAsByTheGeneralRules) {
  // The counters are ints because an unsigned char would wrap before reaching 256 and the loop
  // would not end.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      const std::string text = {static_cast<char>(first),
                                static_cast<char>(second)};
      // ASSERT stops at the first pair that differs; EXPECT could report up to 65536 of them.
      ASSERT_EQ(LeadingValue(text), LeadingValue(text + "x"))
          << first << "," << second;
    }
  }
  EXPECT_EQ(LeadingValue("123456789012345"), 123456789012345.0);
  EXPECT_EQ(LeadingValue(" 1 2 "), 12.0);
}

TEST(LeadingValue, ReadsHexadecimalAndOctalAfterAmpersand) {
  // Values that fit in sixteen bits are read as signed, so &HFFFF is -1 and &H8000 is -32768, but
  // &H10000 is plain 65536. Without a letter the digits are octal: &17 is 8 + 7 = 15. Blanks may
  // come before the ampersand but not after it, so "&H 1" is 0. The last case is 53 one bits at
  // the top of 1024 bits, the largest double.
  static const struct {
    std::string text;
    double value;
  } kCases[] = {
      {"&HFF", 255},
      {"&hff", 255},
      {"  &H10", 16},
      {"\t\n&H10", 16},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", 4294967295.0},
      {"&H1G", 1},
      {"&H", 0},
      {"&", 0},
      {"& H1", 0},
      {"&H 1", 0},
      {"&H-1", 0},
      {"&O17", 15},
      {"&o17", 15},
      {"&17", 15},
      {"&177777", -1},
      {"&O178", 15},
      {"&8", 0},
      {std::string("&H").append(1000, '0') + "1", 1},
      // Halfway between two doubles: to the even one.
      {"&H20000000000001", 9007199254740992.0},
      {"&H20000000000003", 9007199254740996.0},
      {std::string("&HFFFFFFFFFFFFF8").append(242, '0'), DBL_MAX},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LeadingValue(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(LeadingValue, ValueBeyondTheLargestDoubleIsOverflow) {
  // Several cases lie just past the limit. The second is one step in its last digit above a text
  // that still reads as DBL_MAX. &H1 with 256 zeros is 2^1024, and 256 digits F are one less,
  // which rounds up to the same power.
  static const std::string kCases[] = {
      "1E309",
      "1.7976931348623159E308",
      "-1E309",
      "1E99999999999999999999999",
      std::string("1").append(400, '0'),
      std::string(100000, '9'),
      std::string("&H1").append(256, '0'),
      std::string("&H").append(256, 'F'),
      std::string("&O").append(100000, '7'),
  };
  for (const auto& text : kCases) {
    EXPECT_EQ(FailureMessageOf([&] { LeadingValue(text); }), kOverflow)
        << '"' << text.substr(0, 40) << '"';
  }
}

TEST(RoundHalfEven, RoundsHalvesToTheEvenInteger) {
  // 0.49999999999999994 is the last double below a half; adding 0.5 and cutting off the fraction
  // would give 1. The range applies to the rounded value, so 32767.4 and -32768.5 still fit. In
  // the last two cases 25.5 goes up to 26 and 24.5 down to 24.
  static const struct {
    double value;
    std::int16_t rounded;
  } kCases[] = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {24.5, 24},
      {25.5, 26},
      {-1.5, -2},
      {-2.5, -2},
      {-0.5, 0},
      {0.49999999999999994, 0},
      {2.6, 3},
      {-2.6, -3},
      {32767.4, 32767},
      {-32768.5, -32768},
      {(80 - 29) / 2.0, 26},
      {(80 - 31) / 2.0, 24},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
  }
}

TEST(RoundHalfEven, IntegerOutsideSixteenBitsIsOverflow) {
  // 32767.5 is a tie whose even neighbour is 32768, one too many, and -32768.500001 is past its
  // tie and goes to -32769.
  static const double kCases[] = {
      32767.5,
      -32768.500001,
      40000,
      -1e300,
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (double value : kCases) {
    EXPECT_EQ(FailureMessageOf([&] { RoundHalfEven(value); }), kOverflow)
        << value;
  }
}

TEST(RoundDown, GivesTheLargestWholeNumberNotAbove) {
  // Down means towards minus infinity, unlike a cast to an integer, which cuts towards zero: -7 /
  // 2.0 is -3.5 and gives -4, not -3.
  static const struct {
    double value;
    double rounded;
  } kCases[] = {
      {-2.5, -3},    {2.9, 2},      {7, 7},
      {10 / 4.0, 2}, {12 / 4.0, 3}, {-7 / 2.0, -4},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(RoundDown(c.value), c.rounded) << c.value;
  }
}

// Halves, near-halves, the ends of the sixteen bits, the doubles around
// 2^52 where fractions end, signed zeros, the infinities and NaN: both
// roundings give what the C library's give.
TEST(Rounding, AgreesWithTheLibraryEverywhere) {
  constexpr double kWholeFrom = 4503599627370496.0;  // 2^52
  std::vector<double> values = {
      0.0,
      -0.0,
      0.49999999999999994,
      0.5000000000000001,
      kWholeFrom,
      kWholeFrom - 0.5,
      kWholeFrom + 1,
      2 * kWholeFrom + 2,
      1e300,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::max(),
      std::numeric_limits<double>::infinity(),
      std::numeric_limits<double>::quiet_NaN(),
  };
  for (double end : {0.0, 32767.0, 32768.0}) {
    // A quarter is exact in binary, so the steps meet every half from 8 below to 8 above each end
    // without drift.
    for (double step = -8; step <= 8; step += 0.25)
      values.push_back(end + step);
  }
  for (double step = 0; step <= 40000; step += 7.3) values.push_back(step);
  // Taken before the loop, which appends to the same vector and would otherwise never reach its
  // end.
  const std::size_t count = values.size();
  for (std::size_t i = 0; i < count; ++i) {
    values.push_back(-values[i]);
    // The neighbouring doubles on either side catch a rounding that is right at a half but wrong
    // right beside it.
    values.push_back(std::nextafter(values[i], 0.0));
    values.push_back(std::nextafter(values[i], 1e308));
  }
  // NaN is unequal to itself and so needs its own test. The two zeros compare equal, so the sign
  // bit is compared too: RoundDown of -0.0 must stay negative.
  auto same = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b)
                         : a == b && std::signbit(a) == std::signbit(b);
  };
  for (double value : values) {
    ASSERT_TRUE(same(RoundDown(value), std::floor(value))) << value;
    // nearbyint follows the current rounding mode, which by default takes halves to the even
    // integer.
    const double nearest = std::nearbyint(value);
    // NaN fails both comparisons and so falls into the overflow branch with the values out of
    // range.
    if (nearest >= -32768 && nearest <= 32767) {
      ASSERT_EQ(RoundHalfEven(value), nearest) << value;
    } else {
      ASSERT_EQ(FailureMessageOf([&] { RoundHalfEven(value); }), kOverflow)
          << value;
    }
  }
}

TEST(DateText, IsMonthDayYearWithLeadingZeros) {
  // The fields of Date go year, month, day, while the text starts with the month: {2001, 1, 9}
  // gives "01-09-2001".
  static const struct {
    Date date;
    const char* text;
  } kCases[] = {
      {{1999, 12, 31}, "12-31-1999"},
      {{2000, 1, 1}, "01-01-2000"},
      {{2001, 1, 9}, "01-09-2001"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(DateText(c.date), c.text) << c.text;
  }
}

TEST(DateText, ReadsTheClockAtEachCall) {
  FakePlatform platform;
  platform.today = {1999, 12, 31};
  // The same platform object serves both calls, so a date kept from this one would show up as a
  // wrong answer in the next.
  EXPECT_EQ(DateText(platform), "12-31-1999");
  platform.today = {2000, 1, 1};
  EXPECT_EQ(DateText(platform), "01-01-2000");
}

}  // namespace
}  // namespace talvor
