#pragma once
// A small spectrum analyser for the sound tests: a radix-2 FFT under a Kaiser window whose side
// lobes lie far below anything the tests measure (about -190 dB), and the measurement of a
// steady tone: its frequency, and the strongest component that is not one of its harmonics.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace test_support {

inline void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t i = 0; i < n; i += len) {
      for (std::size_t k = 0; k < len / 2; ++k) {
        const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
        const std::complex<double> u = a[i + k];
        const std::complex<double> v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

inline double bessel_i0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 200 && term > 1e-20 * sum; ++k) {
    const double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

// Power of each bin 0..n/2 of `samples` (a power-of-two count) under the window, padded with
// zeros to `padding` times its length so that a peak is sampled finely.
inline std::vector<double> power_spectrum(std::span<const float> samples, std::size_t padding = 1) {
  constexpr double beta = 30;
  const std::size_t n = samples.size();
  std::vector<std::complex<double>> a(n * padding);
  double mean = 0;
  for (const float s : samples) mean += s;
  mean /= static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1) - 1;
    const double w = bessel_i0(beta * std::sqrt(std::max(0.0, 1 - x * x))) / bessel_i0(beta);
    a[i] = (samples[i] - mean) * w;
  }
  fft(a);
  std::vector<double> power(a.size() / 2 + 1);
  for (std::size_t k = 0; k < power.size(); ++k) power[k] = std::norm(a[k]);
  return power;
}

struct ToneMeasure {
  double hz = 0;           // the fundamental, interpolated between bins
  double other_db = 0;     // the strongest non-harmonic component, dB below the fundamental
  double other_hz = 0;     // where it is
  double fundamental = 0;  // the fundamental's peak power
};

// The tone near `approx_hz` in `samples` (a power-of-two count at `rate` Hz).
inline ToneMeasure measure_tone(std::span<const float> samples, double rate, double approx_hz,
                                std::size_t padding = 1) {
  // Bins a component spreads over on either side of its peak under the window.
  const int lobe_bins = 14 * static_cast<int>(padding);
  const std::vector<double> power = power_spectrum(samples, padding);
  const double bin_hz = rate / static_cast<double>(samples.size() * padding);
  const auto lo = static_cast<std::size_t>(approx_hz * 0.97 / bin_hz);
  const auto hi = static_cast<std::size_t>(approx_hz * 1.03 / bin_hz);
  std::size_t peak = lo;
  for (std::size_t k = lo; k <= hi && k + 1 < power.size(); ++k) {
    if (power[k] > power[peak]) peak = k;
  }
  // Parabola through the log power of the peak and its neighbours.
  const double l = std::log(power[peak - 1]);
  const double c = std::log(power[peak]);
  const double r = std::log(power[peak + 1]);
  const double offset = 0.5 * (l - r) / (l - 2 * c + r);
  ToneMeasure m;
  m.hz = (static_cast<double>(peak) + offset) * bin_hz;
  m.fundamental = power[peak];
  // Everything but the harmonics (DC included) and their lobes.
  std::vector<bool> harmonic(power.size(), false);
  for (double f = 0; f < rate / 2 + m.hz; f += m.hz) {
    const double centre = f / bin_hz;
    for (int d = -lobe_bins; d <= lobe_bins; ++d) {
      const auto k = static_cast<long>(std::lround(centre)) + d;
      if (k >= 0 && static_cast<std::size_t>(k) < power.size())
        harmonic[static_cast<std::size_t>(k)] = true;
    }
  }
  double worst = 0;
  std::size_t worst_bin = 0;
  for (std::size_t k = 0; k < power.size(); ++k) {
    if (!harmonic[k] && power[k] > worst) {
      worst = power[k];
      worst_bin = k;
    }
  }
  m.other_db = worst > 0 ? 10 * std::log10(m.fundamental / worst) : 400;
  m.other_hz = static_cast<double>(worst_bin) * bin_hz;
  return m;
}

}  // namespace test_support
