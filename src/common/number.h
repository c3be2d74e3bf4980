// Numbers as the job computes and shows them.
//
// Every number is a double that carries a count of decimals and a width (or
// none).  Neither changes the value; they decide only the number's text.  The
// rounding rule here is the one every numeric field write uses, and the text
// of a number is always produced from the rounded value.
#pragma once

#include <string>
#include <string_view>

namespace vq {

struct Number {
  static constexpr int no_width = -1;

  double value = 0.0;
  int decimals = 0;
  int width = no_width;

  static Number integer(double whole) { return Number{whole, 0, no_width}; }
};

// a + b and a - b take the larger count of decimals, a * b their sum.
Number operator+(const Number& a, const Number& b);
Number operator-(const Number& a, const Number& b);
Number operator*(const Number& a, const Number& b);

// Quotient, power, root and logarithm take the decimals setting and no width.
// A divisor of 0, the root of a negative number and the logarithm of a number
// of 0 or less all give 0 with 0 decimals.
Number divide(const Number& a, const Number& b, int decimals_setting);
// Integer powers by repeated multiplication, so squares of whole numbers are exact.
Number power(const Number& base, int exponent, int decimals_setting);
Number square_root(const Number& a, int decimals_setting);
Number natural_log(const Number& a, int decimals_setting);

// Rounds half away from zero to d decimals, treating a fraction above
// 0.4999999999999999 as a half.  -0 becomes 0.
double round_field(double v, int decimals);

// The rounded value as text with exactly d decimals: optional minus sign, at
// least one integer digit, and for d > 0 a full stop and d digits.  No padding.
std::string fixed_text(double v, int decimals);
// The same text written to out (room for short_text_room bytes), for the
// numbers whose scaled value is below 9 × 10^18 with at most 18 decimals;
// returns its length, or 0 (nothing written) for any other number.  Field
// writes use it to format without building a string.
constexpr std::size_t short_text_room = 48;
std::size_t short_fixed_text(double v, int decimals, char* out);

// Number to text with no width given: right-aligned in the number's width (10
// when it has none); a longer text comes out in full.
std::string to_text(const Number& n);
// Number to text with a width (at most 500) and decimals: w asterisks when the
// text is longer than w.
std::string to_text(const Number& n, int width, int decimals);

// Reads the text of a numeric field: leading blanks and tabs, an optional
// sign, digits, an optional fraction and exponent; stops at any other byte.
// All blanks read as 0.
double read_number(std::string_view field);

}  // namespace vq
