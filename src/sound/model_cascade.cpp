#include "sound/model_cascade.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <stdexcept>

#include "sound/portable_math.h"
#include "sound/sample_rate.h"

namespace sound {

SectionCoefficients section_coefficients(const SectionSpec& spec) {
  SectionCoefficients c{spec.kind};
  if (spec.kind == SectionKind::first_order_high_pass) {
    const double k = portable_tan(portable_pi * spec.hz / sample_rate);
    c.b0 = 1 / (1 + k);
    c.b1 = -c.b0;
    c.a1 = (k - 1) / (k + 1);
    return c;
  }
  const double w0 = 2 * portable_pi * spec.hz / sample_rate;
  const double cos_w0 = portable_cos(w0);
  const double alpha = portable_sin(w0) / (2 * spec.q);
  switch (spec.kind) {
    case SectionKind::high_pass: {
      const double a0 = 1 + alpha;
      c.b0 = (1 + cos_w0) / 2 / a0;
      c.b1 = -(1 + cos_w0) / a0;
      c.b2 = c.b0;
      c.a1 = -2 * cos_w0 / a0;
      c.a2 = (1 - alpha) / a0;
      break;
    }
    case SectionKind::low_pass: {
      const double a0 = 1 + alpha;
      c.b0 = (1 - cos_w0) / 2 / a0;
      c.b1 = (1 - cos_w0) / a0;
      c.b2 = c.b0;
      c.a1 = -2 * cos_w0 / a0;
      c.a2 = (1 - alpha) / a0;
      break;
    }
    case SectionKind::peaking: {
      const double a = portable_pow10(spec.db / 40);
      const double a0 = 1 + alpha / a;
      c.b0 = (1 + alpha * a) / a0;
      c.b1 = -2 * cos_w0 / a0;
      c.b2 = (1 - alpha * a) / a0;
      c.a1 = c.b1;
      c.a2 = (1 - alpha / a) / a0;
      break;
    }
    case SectionKind::first_order_high_pass:
      break;
  }
  return c;
}

double model_gain(const ModelDefinition& definition) {
  return portable_pow10(definition.gain_db / 20);
}

namespace {

// The older band's sections as it has always worked them out, with the host's sine and cosine.
SectionCoefficients transposed_coefficients(const SectionSpec& spec) {
  const double w = 2 * std::numbers::pi * spec.hz / sample_rate;
  const double alpha = std::sin(w) / (2 * spec.q);
  const double a0 = 1 + alpha;
  SectionCoefficients c{spec.kind};
  if (spec.kind == SectionKind::low_pass) {
    c.b0 = (1 - std::cos(w)) / 2 / a0;
    c.b1 = (1 - std::cos(w)) / a0;
  } else {
    c.b0 = (1 + std::cos(w)) / 2 / a0;
    c.b1 = -(1 + std::cos(w)) / a0;
  }
  c.b2 = c.b0;
  c.a1 = -2 * std::cos(w) / a0;
  c.a2 = (1 - alpha) / a0;
  return c;
}

// The sections' loops with their count and orders fixed at compile time (1 a first-order
// section, 2 a biquad), so that every coefficient and state stays in a register and the
// sections of neighbouring samples overlap in the processor. The same sums as the generic
// loop, in the same order.
template <int... Order>
void run_direct_fixed(const SectionCoefficients* coefficients, double (*history)[4], double gain,
                      std::span<double> samples) {
  constexpr std::size_t n = sizeof...(Order);
  constexpr int order[] = {Order...};
  std::array<SectionCoefficients, n> c;
  std::array<std::array<double, 4>, n> h;  // x1, x2, y1, y2
  for (std::size_t k = 0; k < n; ++k) {
    c[k] = coefficients[k];
    for (std::size_t j = 0; j < 4; ++j) h[k][j] = history[k][j];
  }
  for (double& sample : samples) {
    double v = sample;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < n; ++k) {
      double y = 0;
      if (order[k] == 1) {
        y = (c[k].b1 * h[k][0] + c[k].b0 * v) - c[k].a1 * h[k][2];
      } else {
        y = (((c[k].b1 * h[k][0] + c[k].b2 * h[k][1]) - c[k].a2 * h[k][3]) + c[k].b0 * v) -
            c[k].a1 * h[k][2];
      }
      h[k][1] = h[k][0];
      h[k][0] = v;
      h[k][3] = h[k][2];
      h[k][2] = y;
      v = y;
    }
    sample = v * gain;
  }
  for (std::size_t k = 0; k < n; ++k) {
    for (std::size_t j = 0; j < 4; ++j) history[k][j] = h[k][j];
  }
}

}  // namespace

ModelCascade::ModelCascade(SpeakerModel model) : transposed_(model == SpeakerModel::filtered) {
  const ModelDefinition& definition = model_definition(model);
  if (definition.sections.size() > max_sections) {
    throw std::logic_error("a speaker model of more sections than a cascade holds");
  }
  for (const SectionSpec& spec : definition.sections) {
    coefficients_[count_++] =
        transposed_ ? transposed_coefficients(spec) : section_coefficients(spec);
  }
  gain_ = model_gain(definition);
  if (transposed_) return;
  // The layouts of the models there are.
  std::array<int, max_sections> orders{};
  for (std::size_t k = 0; k < count_; ++k) {
    orders[k] = coefficients_[k].kind == SectionKind::first_order_high_pass ? 1 : 2;
  }
  const auto layout = std::span(orders).first(count_);
  const auto is = [&](std::initializer_list<int> l) {
    return std::equal(layout.begin(), layout.end(), l.begin(), l.end());
  };
  if (is({2, 1, 2, 2})) {
    fixed_ = &run_direct_fixed<2, 1, 2, 2>;
  } else if (is({2, 2, 2})) {
    fixed_ = &run_direct_fixed<2, 2, 2>;
  } else if (is({1})) {
    fixed_ = &run_direct_fixed<1>;
  } else if (count_ > 0) {
    throw std::logic_error("a speaker model whose layout of sections has no loop here");
  }
}

void ModelCascade::run(std::span<double> samples) {
  if (transposed_) {
    run_transposed(samples);
  } else if (fixed_ != nullptr) {
    fixed_(coefficients_.data(), history_.data(), gain_, samples);
  }
}

void ModelCascade::run_transposed(std::span<double> samples) {
  for (double& sample : samples) {
    double v = sample;
    for (std::size_t k = 0; k < count_; ++k) {
      const SectionCoefficients& c = coefficients_[k];
      double(&h)[4] = history_[k];
      const double y = c.b0 * v + h[0];
      h[0] = c.b1 * v - c.a1 * y + h[1];
      h[1] = c.b2 * v - c.a2 * y;
      v = y;
    }
    sample = v;
  }
}

}  // namespace sound
