#include "sound/model_cascade.h"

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

ModelCascade::ModelCascade(SpeakerModel model) {
  const ModelDefinition& definition = model_definition(model);
  if (definition.sections.empty() || model == SpeakerModel::filtered ||
      definition.sections.size() > max_sections) {
    throw std::logic_error("not a model of direct-form sections");
  }
  for (const SectionSpec& spec : definition.sections) {
    coefficients_[count_++] = section_coefficients(spec);
  }
  gain_ = model_gain(definition);
}

void ModelCascade::run(std::span<double> samples) {
  for (double& sample : samples) {
    double v = sample;
    for (std::size_t k = 0; k < count_; ++k) {
      const SectionCoefficients& c = coefficients_[k];
      History& h = history_[k];
      double y = 0;
      if (c.kind == SectionKind::first_order_high_pass) {
        y = c.b0 * v + c.b1 * h.x1 - c.a1 * h.y1;
      } else {
        y = c.b0 * v + c.b1 * h.x1 + c.b2 * h.x2 - c.a2 * h.y2 - c.a1 * h.y1;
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

}  // namespace sound
