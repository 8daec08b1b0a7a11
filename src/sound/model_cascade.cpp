#include "sound/model_cascade.h"

#include <cmath>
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
}

void ModelCascade::run(std::span<double> samples) {
  if (transposed_) {
    run_transposed(samples);
  } else if (count_ > 0) {
    run_direct(samples);
  }
}

void ModelCascade::run_direct(std::span<double> samples) {
  for (double& sample : samples) {
    double v = sample;
    for (std::size_t k = 0; k < count_; ++k) {
      const SectionCoefficients& c = coefficients_[k];
      History& h = history_[k];
      double y = 0;
      if (c.kind == SectionKind::first_order_high_pass) {
        y = (c.b1 * h.x1 - c.a1 * h.y1) + c.b0 * v;
      } else {
        y = (((c.b1 * h.x1 + c.b2 * h.x2) - c.a2 * h.y2) - c.a1 * h.y1) + c.b0 * v;
      }
      h.x2 = h.x1;
      h.x1 = v;
      h.y2 = h.y1;
      h.y1 = y;
      v = y;
    }
    sample = v * gain_;
  }
}

void ModelCascade::run_transposed(std::span<double> samples) {
  for (double& sample : samples) {
    double v = sample;
    for (std::size_t k = 0; k < count_; ++k) {
      const SectionCoefficients& c = coefficients_[k];
      History& h = history_[k];
      const double y = c.b0 * v + h.x1;
      h.x1 = c.b1 * v - c.a1 * y + h.x2;
      h.x2 = c.b2 * v - c.a2 * y;
      v = y;
    }
    sample = v;
  }
}

}  // namespace sound
