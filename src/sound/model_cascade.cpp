#include "sound/model_cascade.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <stdexcept>

#include "sound/portable_math.h"
#include "sound/sample_rate.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define MODE13_CASCADE_LANES 1
#endif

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

#ifdef MODE13_CASCADE_LANES
// The sections side by side, section k in lane k of a vector of four, each lane lag samples
// behind the one before: a step of the loop works sample t of the first section, t - lag of the
// second and so on, each lane's input the output its neighbour made lag steps before. Every
// lane does its section's sums in their order (a first-order section's b2 and a2 terms left out
// by a blend, not added as zeros), so the samples are the scalar loop's to the bit; but the four
// sections' chains from one sample to the next now run at once, and one sample costs about one
// section's multiplication and subtraction. A step where a lane has no sample of this call yet,
// or none left, leaves that lane's past as it was.
constexpr int lag = 3;

#define MODE13_LANES __attribute__((target("avx2"), always_inline)) inline

template <int Lane>
MODE13_LANES double lane_of(__m256d v) {
  if constexpr (Lane < 2) {
    const __m128d low = _mm256_castpd256_pd128(v);
    return Lane == 0 ? _mm_cvtsd_f64(low) : _mm_cvtsd_f64(_mm_unpackhi_pd(low, low));
  } else {
    const __m128d high = _mm256_extractf128_pd(v, 1);
    return Lane == 2 ? _mm_cvtsd_f64(high) : _mm_cvtsd_f64(_mm_unpackhi_pd(high, high));
  }
}

// The lanes' coefficients and past, and the outputs of the last lag steps, the newest first.
struct Lanes {
  __m256d b0, b1, b2, a1, a2;
  __m256d short_form;  // all ones in a first-order section's lane
  __m256d x1, x2, y1, y2;
  __m256d made[lag];
};

// One step at t over n samples in data, depth the last lane's lag behind the first; `Masked`:
// some lanes have no sample at t.
template <int Sections, bool Masked>
MODE13_LANES void lanes_step(Lanes& l, double* data, std::int64_t n, std::int64_t depth,
                             double gain, std::int64_t t) {
  __m256d v = _mm256_permute4x64_pd(l.made[lag - 1], _MM_SHUFFLE(2, 1, 0, 0));
  v = _mm256_blend_pd(v, _mm256_set1_pd(t < n ? data[t] : 0.0), 0b0001);
  const __m256d p = _mm256_mul_pd(l.b1, l.x1);
  const __m256d q =
      _mm256_sub_pd(_mm256_add_pd(p, _mm256_mul_pd(l.b2, l.x2)), _mm256_mul_pd(l.a2, l.y2));
  const __m256d s = _mm256_blendv_pd(q, p, l.short_form);
  const __m256d y =
      _mm256_sub_pd(_mm256_add_pd(s, _mm256_mul_pd(l.b0, v)), _mm256_mul_pd(l.a1, l.y1));
  for (int k = lag - 1; k > 0; --k) l.made[k] = l.made[k - 1];
  l.made[0] = y;
  if constexpr (Masked) {
    // Lane k works sample t - lag k: within the call's samples or not.
    const __m256i at =
        _mm256_sub_epi64(_mm256_set1_epi64x(t), _mm256_setr_epi64x(0, lag, 2 * lag, 3 * lag));
    const __m256d live =
        _mm256_castsi256_pd(_mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), at),
                                                _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), at)));
    l.x2 = _mm256_blendv_pd(l.x2, l.x1, live);
    l.x1 = _mm256_blendv_pd(l.x1, v, live);
    l.y2 = _mm256_blendv_pd(l.y2, l.y1, live);
    l.y1 = _mm256_blendv_pd(l.y1, y, live);
  } else {
    l.x2 = l.x1;
    l.x1 = v;
    l.y2 = l.y1;
    l.y1 = y;
  }
  const std::int64_t out = t - depth;
  if (out >= 0 && out < n) data[out] = lane_of<Sections - 1>(y) * gain;
}

template <int Sections>
__attribute__((target("avx2"))) void run_direct_lanes(const SectionCoefficients* coefficients,
                                                      double (*history)[4], double gain,
                                                      std::span<double> samples) {
  static_assert(Sections >= 1 && Sections <= 4);
  alignas(32) double b0[4]{}, b1[4]{}, b2[4]{}, a1[4]{}, a2[4]{}, x1[4]{}, x2[4]{}, y1[4]{},
      y2[4]{};
  alignas(32) std::int64_t first_order[4]{};
  for (int k = 0; k < Sections; ++k) {
    const SectionCoefficients& c = coefficients[k];
    b0[k] = c.b0;
    b1[k] = c.b1;
    b2[k] = c.b2;
    a1[k] = c.a1;
    a2[k] = c.a2;
    first_order[k] = c.kind == SectionKind::first_order_high_pass ? -1 : 0;
    x1[k] = history[k][0];
    x2[k] = history[k][1];
    y1[k] = history[k][2];
    y2[k] = history[k][3];
  }
  Lanes l{};
  l.b0 = _mm256_load_pd(b0);
  l.b1 = _mm256_load_pd(b1);
  l.b2 = _mm256_load_pd(b2);
  l.a1 = _mm256_load_pd(a1);
  l.a2 = _mm256_load_pd(a2);
  l.short_form =
      _mm256_castsi256_pd(_mm256_load_si256(reinterpret_cast<const __m256i*>(first_order)));
  l.x1 = _mm256_load_pd(x1);
  l.x2 = _mm256_load_pd(x2);
  l.y1 = _mm256_load_pd(y1);
  l.y2 = _mm256_load_pd(y2);
  for (__m256d& m : l.made) m = _mm256_setzero_pd();

  const auto n = static_cast<std::int64_t>(samples.size());
  double* const data = samples.data();
  constexpr std::int64_t depth = lag * (Sections - 1);
  // Every lane has a sample of this call from step depth on and up to step n.
  const std::int64_t steps = n + depth;
  std::int64_t t = 0;
  for (; t < std::min(depth, steps); ++t) lanes_step<Sections, true>(l, data, n, depth, gain, t);
  for (; t < n; ++t) lanes_step<Sections, false>(l, data, n, depth, gain, t);
  for (; t < steps; ++t) lanes_step<Sections, true>(l, data, n, depth, gain, t);

  _mm256_store_pd(x1, l.x1);
  _mm256_store_pd(x2, l.x2);
  _mm256_store_pd(y1, l.y1);
  _mm256_store_pd(y2, l.y2);
  for (int k = 0; k < Sections; ++k) {
    history[k][0] = x1[k];
    history[k][1] = x2[k];
    history[k][2] = y1[k];
    history[k][3] = y2[k];
  }
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace

ModelCascade::ModelCascade(SpeakerModel model, [[maybe_unused]] CascadeLoop loop)
    : transposed_(model == SpeakerModel::filtered) {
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
#ifdef MODE13_CASCADE_LANES
  const bool lanes = loop == CascadeLoop::fastest && has_avx2();
#endif
  if (is({2, 1, 2, 2})) {
    fixed_ = &run_direct_fixed<2, 1, 2, 2>;
#ifdef MODE13_CASCADE_LANES
    if (lanes) fixed_ = &run_direct_lanes<4>;
#endif
  } else if (is({2, 2, 2})) {
    fixed_ = &run_direct_fixed<2, 2, 2>;
#ifdef MODE13_CASCADE_LANES
    if (lanes) fixed_ = &run_direct_lanes<3>;
#endif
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
