/*
 * Implements the job's numbers: arithmetic on Number values that carries decimal counts and drops
 * widths, one half-away-from-zero rounding rule, fixed-point text of the rounded value, and the
 * reading of a field's text back into a double. scaled_rounded is the one place where rounding
 * happens. round_field, short_fixed_text and fixed_text all start from its scaled whole number, so
 * a stored value and its text agree. fixed_text tries the allocation-free short_fixed_text first
 * and falls back to snprintf, and both to_text forms pad or replace that text. read_number tries a
 * whole-number path, then an exact plain-decimal path, and only then strtod.
 */
#include "common/number.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vq {
namespace {

// The largest fraction that still rounds down: the double just below 0.5.
constexpr double half_threshold = std::bit_cast<double>(std::uint64_t{0x3FDFFFFFFFFFFFFE});

// Values from the table cover 0 to 22, each of which is an exactly representable double, so
// scaling by them adds no error of its own; other exponents, negative ones included, go to
// std::pow.
double power_of_ten(int d) {
  static constexpr double exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (d >= 0 && d <= 22) return exact[d];
  return std::pow(10.0, d);
}

// The whole number N with round_field(v, d) == N / 10^d.
double scaled_rounded(double v, int d) {
  // Both 0 and -0 compare equal here and come back as +0.
  if (v == 0.0) return 0.0;
  double s = v >= 0 ? 1.0 : -1.0;
  // A decimals count of 0 or below leaves v unscaled, so negative counts round to whole numbers
  // just as 0 does.
  double e = d >= 1 ? v * power_of_ten(d) : v;
  double whole = std::trunc(e);
  // Rounds half away from zero by comparing the dropped fraction's magnitude with the threshold.
  // For 2.5 at 0 decimals, trunc gives 2 and the fraction 0.5 exceeds the threshold, so the result
  // is 3. For -2.5, trunc gives -2 and s is -1, so -3. For 2.4999 the fraction stays below and 2
  // is kept.
  if (std::fabs(e) - std::fabs(whole) > half_threshold) whole += s;
  return whole;
}

}  // namespace

// The sum keeps the larger decimals count, so 1.5 with 2 decimals plus 2 with 0 shows 2 decimals;
// the width is dropped in every operator.
Number operator+(const Number& a, const Number& b) {
  return Number{a.value + b.value, std::max(a.decimals, b.decimals), Number::no_width};
}

Number operator-(const Number& a, const Number& b) {
  return Number{a.value - b.value, std::max(a.decimals, b.decimals), Number::no_width};
}

// The product's decimals are the sum of both counts, so 1.5 with 2 decimals, squared, shows 4.
Number operator*(const Number& a, const Number& b) {
  return Number{a.value * b.value, a.decimals + b.decimals, Number::no_width};
}

// A zero divisor gives an integer 0 with 0 decimals instead of an infinity or NaN.
Number divide(const Number& a, const Number& b, int decimals_setting) {
  if (b.value == 0.0) return Number::integer(0);
  return Number{a.value / b.value, decimals_setting, Number::no_width};
}

// Multiplies |exponent| times, so exponent 0 gives 1 and squares of whole numbers are the plain
// double product. A negative exponent takes the reciprocal, except that a zero result stays 0
// rather than being divided into.
Number power(const Number& base, int exponent, int decimals_setting) {
  double result = 1.0;
  for (int i = 0; i < std::abs(exponent); ++i) result *= base.value;
  if (exponent < 0) result = result == 0.0 ? 0.0 : 1.0 / result;
  return Number{result, decimals_setting, Number::no_width};
}

Number square_root(const Number& a, int decimals_setting) {
  if (a.value < 0.0) return Number::integer(0);
  return Number{std::sqrt(a.value), decimals_setting, Number::no_width};
}

Number natural_log(const Number& a, int decimals_setting) {
  if (a.value <= 0.0) return Number::integer(0);
  return Number{std::log(a.value), decimals_setting, Number::no_width};
}

// Divides the scaled whole number back by 10^d. -0 compares equal to 0, so the last step turns it
// into +0, as for -0.2 at 0 decimals, where trunc yields -0.
double round_field(double v, int decimals) {
  double whole = scaled_rounded(v, decimals);
  double result = decimals >= 1 ? whole / power_of_ten(decimals) : whole;
  return result == 0.0 ? 0.0 : result;
}

// Writes the text into out with no terminating NUL and returns its length, or 0 when it declines.
// The longest text it writes is a sign, 19 digits and a full stop, well inside short_text_room.
std::size_t short_fixed_text(double v, int decimals, char* out) {
  double whole = scaled_rounded(v, decimals);
  // Clears -0, so a value such as -0.0000004 at 6 decimals, whose scaled whole number is -0,
  // prints with no minus sign.
  if (whole == 0.0) whole = 0.0;
  // The negated comparison also declines NaN. The 9e18 bound keeps the uint64_t conversion below
  // in range, and the 18-decimal bound keeps the padding inside reversed.
  if (!(std::fabs(whole) < 9.0e18) || decimals < 0 || decimals > 18) return 0;
  // Print the scaled whole number and put the full stop in: the same digits
  // a %f of whole / 10^d gives, without its cost.
  bool negative = whole < 0;
  auto digits = static_cast<std::uint64_t>(std::fabs(whole));
  char reversed[40];
  int n = 0;
  // Collects digits least significant first; the do loop writes at least one digit, so a whole
  // number of 0 gives "0".
  do {
    reversed[n++] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  } while (digits != 0);
  while (n <= decimals) reversed[n++] = '0';
  std::size_t length = 0;
  if (negative) out[length++] = '-';
  for (int i = n - 1; i >= 0; --i) {
    out[length++] = reversed[i];
    // The full stop follows the digit at index decimals, which puts exactly decimals digits after
    // it; 0 decimals gives no stop.
    if (i == decimals && decimals > 0) out[length++] = '.';
  }
  return length;
}

// When the short form declines, the scaled whole number is divided back and printed with snprintf,
// so both paths show the same rounded value; 1e20 at 0 decimals takes this second path.
std::string fixed_text(double v, int decimals) {
  char buffer[512];
  if (std::size_t length = short_fixed_text(v, decimals, buffer)) return std::string(buffer, length);
  double whole = scaled_rounded(v, decimals);
  double rounded = decimals >= 1 ? whole / power_of_ten(decimals) : whole;
  int length = std::snprintf(buffer, sizeof buffer, "%.*f", std::min(decimals, 100), rounded);
  if (length < 0) return "0";
  // snprintf reports the full length even when it truncates, so text of 512 bytes or more is
  // printed again into a string sized for it plus the NUL, which is then removed.
  if (static_cast<std::size_t>(length) >= sizeof buffer) {
    std::string big(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(big.data(), big.size(), "%.*f", std::min(decimals, 100), rounded);
    big.pop_back();
    return big;
  }
  return std::string(buffer, static_cast<std::size_t>(length));
}

std::string to_text(const Number& n) {
  std::string text = fixed_text(n.value, n.decimals);
  // Having no width means 10: integer 7 becomes nine blanks and a 7. Text at or beyond the width
  // is returned whole, as 12345678901 in width 5 shows.
  std::size_t width = n.width == Number::no_width ? 10 : static_cast<std::size_t>(n.width);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string to_text(const Number& n, int width, int decimals) {
  // The width is clamped to 0..500, so 900 gives 500 characters and a negative width gives 0.
  std::size_t w = static_cast<std::size_t>(std::clamp(width, 0, 500));
  std::string text = fixed_text(n.value, decimals);
  // Text longer than the width becomes w asterisks: 1234567 in width 6 gives six of them.
  if (text.size() > w) return std::string(w, '*');
  text.insert(0, w - text.size(), ' ');
  return text;
}

double read_number(std::string_view field) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  // Fast path for the common case of a plain whole number.
  std::size_t start = i;
  // start marks the sign position, so the general path can rescan from there.
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::size_t digits_start = i;
  std::uint64_t whole = 0;
  // At most 18 digits are gathered, which cannot overflow uint64_t. A 19th digit makes more true
  // and hands the text to the later paths.
  while (i < field.size() && field[i] >= '0' && field[i] <= '9' && i - digits_start < 18) {
    whole = whole * 10 + static_cast<std::uint64_t>(field[i] - '0');
    ++i;
  }
  bool more = i < field.size() && ((field[i] >= '0' && field[i] <= '9') || field[i] == '.' ||
                                   field[i] == 'e' || field[i] == 'E');
  // The digits ended at the end of the text or at some other byte, so whole is the value. All
  // blanks give 0, "1 2" gives 1, and "abc" gives 0.
  if (!more) {
    double v = static_cast<double>(whole);
    return negative ? -v : v;
  }
  // A plain decimal of at most 15 digits: both the digits as a whole number
  // and the power of ten are exact doubles, so their quotient, correctly
  // rounded, is the double nearest the text, as strtod reads it.
  if (field[i] == '.') {
    std::size_t whole_digits = i - digits_start;
    std::size_t j = i + 1;
    std::uint64_t mantissa = whole;
    // Fraction digits are gathered only while the total stays below 16, so the mantissa has at
    // most 15 digits and stays below 2^53, which converts exactly.
    while (j < field.size() && field[j] >= '0' && field[j] <= '9' && j - i - 1 + whole_digits < 16) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(field[j] - '0');
      ++j;
    }
    std::size_t decimals = j - i - 1;
    // A plain decimal has 1 to 15 digits in all, with no further digit and no exponent mark after
    // them. "  7.25 3" qualifies and reads as 725 / 100. A 16-digit whole part such as
    // 9007199254740993.5, or "1.5e2", falls through to strtod.
    bool plain = whole_digits + decimals >= 1 && whole_digits + decimals <= 15 &&
                 (j == field.size() || ((field[j] < '0' || field[j] > '9') && field[j] != 'e' && field[j] != 'E'));
    if (plain) {
      double v = static_cast<double>(mantissa) / power_of_ten(static_cast<int>(decimals));
      return negative ? -v : v;
    }
  }
  // The general form: copy the longest valid prefix and let strtod read it.
  std::string text;
  // The view need not end in a NUL, so strtod reads a copy holding only the sign, digits, full
  // stop and exponent taken from start.
  i = start;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
  auto take_digits = [&] {
    std::size_t before = text.size();
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') text += field[i++];
    return text.size() > before;
  };
  bool any = take_digits();
  if (i < field.size() && field[i] == '.') {
    text += field[i++];
    any = take_digits() || any;
  }
  // With neither integer nor fraction digits, such as a lone sign or full stop, the text reads as
  // 0.
  if (!any) return 0.0;
  // The exponent is appended only when at least one digit follows the mark and its optional sign,
  // so "2e" reads as 2 and "2.5E" as 2.5.
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    std::size_t mark = i;
    std::string exponent = "e";
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) exponent += field[i++];
    std::size_t digits_before = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') exponent += field[i++];
    if (i > digits_before)
      text += exponent;
    else
      i = mark;
  }
  return std::strtod(text.c_str(), nullptr);
}

}  // namespace vq
