// The rules for numbers in fields, written out a second time for the fuzz
// targets to check the program's against: the rounding of a value to d
// decimals (e = v × 10^d; a fractional part of |e| above 0.4999999999999999
// takes e one further from zero; the fraction cut off; -0 is 0) and its text
// with exactly d decimals, as printf writes the rounded value.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vq::fuzz::reference {

inline constexpr double largest_down = std::bit_cast<double>(std::uint64_t{0x3FDFFFFFFFFFFFFE});

inline double ten_to(int d) {
  double p = 1.0;
  for (int i = 0; i < d; ++i) p *= 10.0;  // exact up to 10^22
  return p;
}

// The rounded value, scaled by 10^d: a whole number.  With d = 0 the one is
// added to the cut value, as for any d: adding it to v first, as a literal
// reading of the rule for d = 0 has it, would round 0.99999999999999989 to 2.
inline double scaled(double v, int d) {
  if (v == 0.0) return 0.0;
  double s = v >= 0 ? 1.0 : -1.0;
  double e = v * ten_to(d);
  double whole = std::trunc(e);
  double fraction = std::fabs(e) - std::floor(std::fabs(e));
  if (fraction > largest_down) whole += s;
  return whole;
}

inline double rounded(double v, int d) {
  double r = scaled(v, d) / ten_to(d);
  return r == 0.0 ? 0.0 : r;
}

// Whether the text of v with d decimals is fixed beyond doubt: below 2^52
// the rounded value is within half a unit of its last decimal of the scaled
// whole number, so every correct way of writing it gives the same digits.
inline bool text_is_certain(double v, int d) { return std::fabs(scaled(v, d)) < 4503599627370496.0; }

inline std::string text_of(double v, int d) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", d, rounded(v, d));
  return buffer;
}

inline std::string padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace vq::fuzz::reference
