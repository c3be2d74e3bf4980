/*
 * Tests the number module: rounding and fixed text on chosen values, the exact edge of the half
 * threshold, width padding and asterisks, how decimals pass through the operations, the 0 results
 * of undefined operations, and field reading both against fixed values and against strtod on the
 * same text.
 */
#include "common/number.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vq {
namespace {

// One rounding check: a value, its decimals and the exact text expected.
struct RoundCase {
  double value;
  int decimals;
  const char* text;
};

TEST(NumberText, RoundsHalvesAwayFromZeroAndNeverShowsMinusZero) {
  // Covers halves in both directions, a negative value that rounds to zero and must show no minus
  // sign, zero with decimals, and 1e20, which only the snprintf path can print.
  const RoundCase cases[] = {
      {0, 0, "0"},
      {0, 6, "0.000000"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {2.4999, 0, "2"},
      {0.1234565, 6, "0.123457"},
      {0.0000005, 6, "0.000001"},
      {-0.0000004, 6, "0.000000"},
      {1.0 / std::sqrt(2.0), 6, "0.707107"},
      {1000, 6, "1000.000000"},
      {0.0625, 3, "0.063"},
      {0.0045, 3, "0.005"},
      {std::log(8.0), 6, "2.079442"},
      {123456, 0, "123456"},
      {-9999, 0, "-9999"},
      {0.5, 0, "1"},
      {1e20, 0, "100000000000000000000"},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(fixed_text(c.value, c.decimals), c.text) << c.value;
    // The string-free form writes the same text, or declines.
    char out[short_text_room];
    // short_fixed_text may decline with 0; whenever it does write, its text must match fixed_text
    // exactly.
    std::size_t length = short_fixed_text(c.value, c.decimals, out);
    if (length > 0) {
      EXPECT_EQ(std::string(out, length), c.text) << c.value;
    }
  }
  char out[short_text_room];
  // It declines a scaled value at or beyond 9e18, and any count above 18 decimals.
  EXPECT_EQ(short_fixed_text(1e20, 0, out), 0u);
  EXPECT_EQ(short_fixed_text(1.5, 19, out), 0u);
}

TEST(NumberText, FractionJustBelowHalfIsTheThreshold) {
  // Uses the same bit pattern as the module's half_threshold and the next double above it, which
  // must round to 1, or to -1 when negated.
  double threshold = std::bit_cast<double>(std::uint64_t{0x3FDFFFFFFFFFFFFE});
  double above = std::bit_cast<double>(std::uint64_t{0x3FDFFFFFFFFFFFFF});
  EXPECT_EQ(fixed_text(threshold, 0), "0");
  EXPECT_EQ(fixed_text(above, 0), "1");
  EXPECT_EQ(fixed_text(-above, 0), "-1");
  // -0.2 goes through trunc to -0, so signbit is checked as well, because equality alone would
  // accept -0.
  EXPECT_EQ(round_field(-0.2, 0), 0.0);
  EXPECT_FALSE(std::signbit(round_field(-0.2, 0)));
}

TEST(NumberText, WidthAndAsterisks) {
  EXPECT_EQ(to_text(Number::integer(7)), "         7");
  // Width 10 pads 0.707107 with two blanks; width 5 is too narrow for 12345678901, which comes out
  // in full.
  EXPECT_EQ(to_text(Number{0.70710678, 6, 10}), "  0.707107");
  EXPECT_EQ(to_text(Number{12345678901.0, 0, 5}), "12345678901");
  // The explicit width and decimals override the number's own 6 decimals and lack of width.
  EXPECT_EQ(to_text(Number{0.2357, 6, Number::no_width}, 6, 3), " 0.236");
  EXPECT_EQ(to_text(Number::integer(1234567), 6, 0), "******");
  EXPECT_EQ(to_text(Number::integer(1), 900, 0).size(), 500u);
}

TEST(NumberArithmetic, DecimalsFollowTheOperation) {
  // a's 2 decimals and b's 0 give 2 for the sum and 4 for a's square, while divide takes the
  // setting.
  Number a{1.5, 2, 5}, b{2, 0, 5};
  EXPECT_EQ((a + b).decimals, 2);
  EXPECT_EQ((a * a).decimals, 4);
  EXPECT_EQ(divide(a, b, 6).decimals, 6);
  // The zero results of undefined operations carry 0 decimals whatever the setting.
  Number zero_division = divide(a, Number::integer(0), 6);
  EXPECT_EQ(zero_division.value, 0.0);
  EXPECT_EQ(zero_division.decimals, 0);
  EXPECT_EQ(natural_log(Number::integer(0), 6).decimals, 0);
  EXPECT_EQ(square_root(Number::integer(-4), 6).value, 0.0);
  // Squares of whole numbers are exact, whatever their size.
  EXPECT_EQ(power(Number::integer(94906265), 2, 6).value, 94906265.0 * 94906265.0);
}

TEST(NumberReading, FieldTextsAsTheEngineReadsThem) {
  EXPECT_EQ(read_number("     "), 0.0);
  EXPECT_EQ(read_number("   12"), 12.0);
  EXPECT_EQ(read_number("  -3"), -3.0);
  EXPECT_EQ(read_number("\t+4.25x"), 4.25);
  EXPECT_EQ(read_number("  0.707107"), 0.707107);
  EXPECT_EQ(read_number("1e3"), 1000.0);
  EXPECT_EQ(read_number("2e"), 2.0);
  EXPECT_EQ(read_number("abc"), 0.0);
  EXPECT_EQ(read_number("1 2"), 1.0);
}

// Plain decimals are read without strtod; they must come out as the very
// double strtod gives, sign of a zero included, up to the longest that are
// read that way and just past it.
TEST(NumberReading, PlainDecimalsAreTheDoublesStrtodGives) {
  // The texts straddle the plain path's 15-digit limit: 123456789.012345 has 15 digits and
  // 1234567890.123456 has 16. They also include empty whole or fraction parts, signs, a negative
  // zero, and forms that must leave that path because of a trailing blank or an exponent.
  const char* texts[] = {"0.1",         "  0.707107",        "-0.000000",   ".5",      "-.25",    "+5.",
                         "99999.999999", "123456789.012345", "1234567890.123456", "0.30000000000000004",
                         "0.0000000000001", "9007199254740993.5", "  7.25 3", "2.5E", "1.5e2"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string_view digits = text;
    while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
    // The expected value is strtod on the text with leading blanks removed and cut at its first
    // blank.
    double expected = std::strtod(std::string(digits.substr(0, digits.find(' '))).c_str(), nullptr);
    if (std::string_view(text).ends_with("E")) expected = 2.5;
    double got = read_number(text);
    EXPECT_EQ(got, expected);
    // Equality cannot tell -0 from +0, so the sign bits are compared too.
    EXPECT_EQ(std::signbit(got), std::signbit(expected));
  }
}

}  // namespace
}  // namespace vq
