/*
 * Evaluates a model's transfer function from the coefficients its cascade holds, without running
 * samples through it, and tabulates the result over a logarithmic grid.
 */
#include "sound/speaker_response.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "sound/model_cascade.h"
#include "sound/sample_rate.h"

namespace sound {

double response_db(SpeakerModel model, double hz) {
  const ModelCascade cascade(model);
  // z^-1 on the unit circle at the tone's frequency.
  const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / sample_rate);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h = cascade.gain();
  for (const SectionCoefficients& c : cascade.sections()) {
    // Sections in series multiply; a first-order one fits the same formula, its b2 and a2 being 0.
    h *= (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  }
  return 20 * std::log10(std::abs(h));
}

std::vector<ResponsePoint> response_table(SpeakerModel model) {
  constexpr double lowest = 20;
  constexpr double highest = 20'000;
  // Beside the grid, the round frequencies the models' tables are given at.
  std::vector<double> hz{100, 200, 450, 1'000, 2'000, 3'000, 4'000, 6'000, 8'000, 12'000};
  for (int k = 0;; ++k) {
    const double f = lowest * std::exp2(k / 24.0);
    // The last grid point is k = 239, about 19,897 Hz; the small margin keeps rounding from
    // placing a near copy of the top frequency beside it.
    if (f >= highest * (1 - 1e-9)) break;
    hz.push_back(f);
  }
  hz.push_back(highest);
  std::ranges::sort(hz);
  std::vector<ResponsePoint> table;
  for (const double f : hz) table.push_back({f, response_db(model, f)});
  return table;
}

}  // namespace sound
