#include "sound/band_limited_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define MODE13_STEP_SUM_AVX2 1
#endif

namespace sound {

namespace {

constexpr int half_width = step_half_width;
constexpr int table_steps = 2048;  // table entries per sample
constexpr std::size_t table_size = 2 * half_width * table_steps + 1;
constexpr double cutoff = 21'000.0 / sample_rate;  // cycles per sample
constexpr double kaiser_beta = 11.2;               // about 110 dB stopband

double bessel_i0(double x) {
  double sum = 1;
  double term = 1;
  for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
    const double half = x / (2.0 * k);
    term *= half * half;
    sum += term;
  }
  return sum;
}

// The band-limiting kernel at t samples from its centre.
double kernel(double t) {
  const double edge = t / half_width;
  if (edge <= -1 || edge >= 1) return 0;
  const double x = 2 * cutoff * t;
  const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
  return 2 * cutoff * sinc * bessel_i0(kaiser_beta * std::sqrt(1 - edge * edge)) /
         bessel_i0(kaiser_beta);
}

// The band-limited unit step: the kernel's integral from -half_width to d, for d from
// -half_width to +half_width in table steps, scaled so that it ends at exactly 1.
std::vector<double> make_step_table() {
  std::vector<double> table(table_size);
  const double h = 1.0 / table_steps;
  // The kernel at every half step, where Simpson's rule reads it: each value once (neighbouring
  // steps share their ends), and each computed once for t and -t, the kernel being even. Every
  // point is a multiple of 1/4096 and so exact, the same double however it is reached.
  std::vector<double> at(2 * (table_size - 1) + 1);
  const auto fill = [&](std::size_t from, std::size_t to) {
    for (std::size_t j = from; j < to; ++j) {
      at[j] = kernel(-half_width + static_cast<double>(j) * (h / 2));
      at[at.size() - 1 - j] = at[j];
    }
  };
  // The values are independent of one another: a run's first block waits for them, so they are
  // shared among a few threads where there are threads, the same doubles on any of them.
  const std::size_t count = at.size() / 2 + 1;
  std::vector<std::thread> helpers;
  std::size_t done = 0;
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
  const std::size_t parts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (std::size_t k = 1; k < parts; ++k) {
    const std::size_t from = count * k / parts;
    const std::size_t to = count * (k + 1) / parts;
    try {
      helpers.emplace_back(fill, from, to);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the rest on this one
    }
    done = to;
  }
  const std::size_t own = parts > 1 && !helpers.empty() ? count / parts : count;
#else
  const std::size_t own = count;
#endif
  fill(0, own);
  for (std::thread& helper : helpers) helper.join();
  if (done < count && own < count) fill(std::max(own, done), count);
  double sum = 0;
  table[0] = 0;
  for (std::size_t i = 1; i < table_size; ++i) {
    const std::size_t a = 2 * (i - 1);
    sum += h / 6 * (at[a] + 4 * at[a + 1] + at[a + 2]);  // Simpson
    table[i] = sum;
  }
  for (double& v : table) v /= sum;
  return table;
}

std::size_t pair_index(std::size_t i) {
  return (i % table_steps) * (2 * half_width) + i / table_steps;
}

std::vector<StepPair> make_step_pairs() {
  const std::vector<double> table = make_step_table();
  std::vector<StepPair> pairs(table_size - 1);
  for (std::size_t i = 0; i + 1 < table_size; ++i) pairs[pair_index(i)] = {table[i], table[i + 1]};
  return pairs;
}

// The step at sample j of the run, as every path computes it.
double step_of_run(const StepPair* pairs, std::int32_t base3, double early3, std::int32_t j) {
  const double d =
      (static_cast<double>(base3 + j * static_cast<std::int32_t>(sample_period3)) + early3) /
      static_cast<double>(sample_period3);
  return step_at(pairs, d);
}

#ifdef MODE13_STEP_SUM_AVX2
// Four samples at a time: each lane the arithmetic of step_of_run, step by step in the same
// order (no fused multiply-add: the target is AVX2 alone). The groups of four lie at the same
// places of the block for every change, so that a group's sum is read back from where the
// change before stored it, not pieced together from two stores; a lane outside from..to adds
// nothing (its samples are never -0, so adding 0 leaves them as they are) and reads the table's
// first entry.
__attribute__((target("avx2"))) void add_step_avx2(const StepPair* pairs, std::int32_t base3,
                                                   double early3, double delta,
                                                   std::span<double> out, std::size_t from,
                                                   std::size_t to) {
  const __m256d period = _mm256_set1_pd(static_cast<double>(sample_period3));
  const __m256d half = _mm256_set1_pd(half_width);
  const __m256d entries = _mm256_set1_pd(table_steps);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d early = _mm256_set1_pd(early3);
  const __m256d by = _mm256_set1_pd(delta);
  const __m128i last = _mm_set1_epi32(static_cast<std::int32_t>(table_size) - 2);
  const __m128i fraction_mask = _mm_set1_epi32(table_steps - 1);
  const auto p3 = static_cast<std::int32_t>(sample_period3);
  const __m128i four = _mm_set1_epi32(4 * p3);
  const std::size_t group = from & ~std::size_t{3};
  const auto lead = static_cast<std::int32_t>(from - group);
  // The lanes' sample numbers, and their times less the change's.
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  __m128i j = _mm_add_epi32(_mm_set1_epi32(static_cast<std::int32_t>(group)), lane);
  __m128i at3 =
      _mm_add_epi32(_mm_set1_epi32(base3 - lead * p3), _mm_setr_epi32(0, p3, 2 * p3, 3 * p3));
  const __m128i first = _mm_set1_epi32(static_cast<std::int32_t>(from) - 1);
  const __m128i end = _mm_set1_epi32(static_cast<std::int32_t>(to));
  for (std::size_t g = group; g < to;
       g += 4, at3 = _mm_add_epi32(at3, four), j = _mm_add_epi32(j, _mm_set1_epi32(4))) {
    const __m128i live = _mm_and_si128(_mm_cmpgt_epi32(j, first), _mm_cmpgt_epi32(end, j));
    const __m256d d = _mm256_div_pd(_mm256_add_pd(_mm256_cvtepi32_pd(at3), early), period);
    const __m256d u = _mm256_mul_pd(_mm256_add_pd(d, half), entries);
    const __m128i i = _mm256_cvttpd_epi32(u);  // u > 0 in a live lane: the whole part
    const __m256d frac = _mm256_sub_pd(u, _mm256_cvtepi32_pd(i));
    const __m128i beyond = _mm_cmpgt_epi32(i, last);  // i + 1 >= table_size: the step is 1
    const __m128i at = _mm_and_si128(
        _mm_andnot_si128(beyond, live),
        _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(i, fraction_mask), 6), _mm_srai_epi32(i, 11)));
    const __m256d pairs02 =
        _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&pairs[_mm_cvtsi128_si32(at)].at)),
                             _mm_loadu_pd(&pairs[_mm_extract_epi32(at, 2)].at), 1);
    const __m256d pairs13 = _mm256_insertf128_pd(
        _mm256_castpd128_pd256(_mm_loadu_pd(&pairs[_mm_extract_epi32(at, 1)].at)),
        _mm_loadu_pd(&pairs[_mm_extract_epi32(at, 3)].at), 1);
    const __m256d below = _mm256_unpacklo_pd(pairs02, pairs13);
    const __m256d above = _mm256_unpackhi_pd(pairs02, pairs13);
    __m256d step = _mm256_add_pd(below, _mm256_mul_pd(frac, _mm256_sub_pd(above, below)));
    step = _mm256_blendv_pd(step, one, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(beyond)));
    const __m256d added =
        _mm256_and_pd(_mm256_mul_pd(by, step), _mm256_castsi256_pd(_mm256_cvtepi32_epi64(live)));
    double* const to_group = out.data() + g;
    if (g + 4 <= out.size()) {
      _mm256_storeu_pd(to_group, _mm256_add_pd(_mm256_loadu_pd(to_group), added));
    } else {
      // The block's last group, cut short.
      alignas(32) double lanes[4];
      _mm256_store_pd(lanes, added);
      for (std::size_t k = 0; g + k < out.size(); ++k) to_group[k] += lanes[k];
    }
  }
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}
#endif

}  // namespace

const StepPair* step_table() {
  static const std::vector<StepPair> pairs = make_step_pairs();
  return pairs.data();
}

// The band-limited step at d samples after the change (|d| < half_width).
double step_at(const StepPair* pairs, double d) {
  const double u = (d + half_width) * table_steps;
  const auto i = static_cast<std::size_t>(u);
  if (i + 1 >= table_size) return 1;
  const double frac = u - static_cast<double>(i);
  const StepPair& p = pairs[pair_index(i)];
  return p.at + frac * (p.next - p.at);
}

void add_step(const StepPair* table, std::int32_t base3, double early3, double delta,
              std::span<double> out, std::size_t from, std::size_t to) {
#ifdef MODE13_STEP_SUM_AVX2
  if (has_avx2()) {
    add_step_avx2(table, base3, early3, delta, out, from, to);
    return;
  }
#endif
  for (std::size_t j = from; j < to; ++j) {
    out[j] += delta * step_of_run(table, base3, early3, static_cast<std::int32_t>(j - from));
  }
}

}  // namespace sound
