#pragma once
// Sine, cosine, tangent and powers of ten from additions, multiplications and divisions alone,
// each rounded as IEEE 754 doubles round, so that a speaker model's coefficients are the same
// bits on every machine, in the web build as in the program, whatever maths library the host
// has (two libraries may round the same sine differently in its last bit). Accurate to a few
// units in the last place over the range the models use: angles from 0 to pi, exponents of any
// size a gain in decibels has.

namespace sound {

inline constexpr double portable_pi = 3.14159265358979323846;

namespace detail {

// The Taylor series of sin x / x and cos x, |x| <= pi / 2, by Horner's rule from the term in
// x^26: the last term left out is below 2^-70 of the sum.
constexpr double sin_over_x(double x) {
  const double x2 = x * x;
  double sum = 1;
  for (int k = 13; k >= 1; --k) sum = 1 - x2 / ((2.0 * k) * (2.0 * k + 1)) * sum;
  return sum;
}

constexpr double cos_series(double x) {
  const double x2 = x * x;
  double sum = 1;
  for (int k = 13; k >= 1; --k) sum = 1 - x2 / ((2.0 * k - 1) * (2.0 * k)) * sum;
  return sum;
}

// e^y for 0 <= y < 2.31 (the fraction of a power of ten), by its Taylor series to y^32.
constexpr double exp_series(double y) {
  double sum = 1;
  for (int k = 32; k >= 1; --k) sum = 1 + y / k * sum;
  return sum;
}

}  // namespace detail

// sin x for 0 <= x <= pi.
constexpr double portable_sin(double x) {
  if (x > portable_pi / 2) x = portable_pi - x;
  return x * detail::sin_over_x(x);
}

// cos x for 0 <= x <= pi.
constexpr double portable_cos(double x) {
  if (x > portable_pi / 2) return -detail::cos_series(portable_pi - x);
  return detail::cos_series(x);
}

// tan x for 0 <= x < pi / 2.
constexpr double portable_tan(double x) {
  return portable_sin(x) / portable_cos(x);
}

// 10^x: the whole power by multiplication, the fraction by its series.
constexpr double portable_pow10(double x) {
  const bool negative = x < 0;
  const double magnitude = negative ? -x : x;
  const auto whole = static_cast<long long>(magnitude);
  const double fraction = magnitude - static_cast<double>(whole);        // exact
  double power = detail::exp_series(fraction * 2.30258509299404568402);  // ln 10
  for (long long k = 0; k < whole; ++k) power *= 10;
  return negative ? 1 / power : power;
}

}  // namespace sound
