#include "sound/speaker_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sound {

// The table as it is read: entry i with the one after it, ordered by the fraction of a sample
// (i mod table_steps) first. A change is read at the same fraction, one sample (table_steps
// entries) further on, for every sample it reaches, so its 64 samples read 1 KiB in order
// instead of a cache line in each of 64 places 16 KiB apart.
struct StepPair {
  double at;
  double next;
};

namespace {

constexpr int half_width = SpeakerSynth::kernel_half_width;
constexpr int table_steps = 2048;  // table entries per sample
constexpr std::size_t table_size = 2 * half_width * table_steps + 1;
constexpr double cutoff = 21'000.0 / sample_rate;  // cycles per sample
constexpr double kaiser_beta = 11.2;               // about 110 dB stopband

// Samples fall every 1e9 / 48,000 = 62,500 / 3 ns: a whole number of thirds of a nanosecond.
constexpr auto sample_period3 =
    static_cast<std::int64_t>(3 * pc::timing::ns_per_second / sample_rate);
static_assert(sample_period3 * sample_rate == 3 * pc::timing::ns_per_second,
              "a sample's time is a whole number of thirds of a nanosecond");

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
  for (std::size_t j = 0; j <= at.size() / 2; ++j) {
    at[j] = kernel(-half_width + static_cast<double>(j) * (h / 2));
    at[at.size() - 1 - j] = at[j];
  }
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

}  // namespace

// The raw samples go to the model a block at a time.
constexpr std::size_t raw_block = 1'024;

SpeakerSynth::SpeakerSynth(SpeakerModel model, std::span<const SpeakerModel> reachable)
    : table_(step_table()), raw_(raw_block), models_(model, reachable) {
  // The table is built once, by the first synthesis made, before its first sample is due.
}

void SpeakerSynth::push(const pc::SpeakerEdge& edge) {
  if (edge.high == high_) return;
  high_ = edge.high;
  const double early_ns = std::ldexp(static_cast<double>(edge.early), -32);
  Step step{static_cast<std::int64_t>(3 * edge.time), 3 * early_ns,
            edge.high ? drive_level : -drive_level, 0, 0};
  find_reach(step);
  steps_.push_back(step);
}

std::uint64_t SpeakerSynth::samples_in(pc::Nanoseconds duration) {
  // ceil(duration x sample_rate / 1e9)
  constexpr pc::timing::Wide second = pc::timing::ns_per_second;
  return static_cast<std::uint64_t>((pc::timing::Wide{duration} * sample_rate + second - 1) /
                                    second);
}

std::size_t SpeakerSynth::render(pc::Nanoseconds until, std::span<float> out) {
  // Sample n is settled when every change before n + half_width samples is known: when
  // (n + half_width) x 62,500 / 3 <= until.
  const auto settled =
      static_cast<std::int64_t>(pc::timing::Wide{until} * 3 / sample_period3) - half_width + 1;
  if (settled <= 0) return 0;
  return render_samples(static_cast<std::uint64_t>(settled), out);
}

std::size_t SpeakerSynth::render_to_end(pc::Nanoseconds end, std::span<float> out) {
  return render_samples(samples_in(end), out);
}

std::size_t SpeakerSynth::render_samples(std::uint64_t end, std::span<float> out) {
  std::size_t written = 0;
  while (next_sample_ < end && written < out.size()) {
    const auto block = static_cast<std::size_t>(
        std::min<std::uint64_t>({end - next_sample_, out.size() - written, raw_block}));
    const std::uint64_t block_end = next_sample_ + block;
    std::size_t made = 0;
    while (next_sample_ < block_end) {
      // Most samples lie where no change is under way (silence, a held level, between the edges
      // of a low note): all of them the settled level, found without a step's arithmetic.
      const std::uint64_t quiet = quiet_until(block_end);
      if (quiet > next_sample_) {
        const auto count = static_cast<std::size_t>(quiet - next_sample_);
        std::fill_n(raw_.begin() + static_cast<std::ptrdiff_t>(made), count, settled_level_);
        made += count;
        next_sample_ = quiet;
        continue;
      }
      raw_[made++] = raw_sample(next_sample_);
      ++next_sample_;
    }
    models_.run(std::span(raw_).first(block), out.subspan(written, block));
    written += block;
  }
  drop_passed_steps();
  return written;
}

double SpeakerSynth::offset(const Step& step, std::int64_t at3) {
  return (static_cast<double>(at3 - step.time3) + step.early3) / sample_period3;
}

template <typename Test>
std::uint64_t SpeakerSynth::first_sample(const Step& step, std::int64_t guess, Test test) {
  // From a guess a sample or so off, then exactly by the test itself: the offset only grows
  // with n, so the test turns from false to true once.
  const auto holds = [&](std::uint64_t n) {
    return test(offset(step, static_cast<std::int64_t>(n) * sample_period3));
  };
  std::uint64_t n = guess > 0 ? static_cast<std::uint64_t>(guess) : 0;
  while (n > 0 && holds(n - 1)) --n;
  while (!holds(n)) ++n;
  return n;
}

void SpeakerSynth::find_reach(Step& step) {
  // The change lies time3 / 62,500 samples in (early3, below 3, is a ten thousandth of one).
  const std::int64_t at = step.time3 / sample_period3;
  step.reach = first_sample(step, at - half_width, [](double d) { return d > -half_width; });
  step.settle = first_sample(step, at + half_width, [](double d) { return d >= half_width; });
}

std::uint64_t SpeakerSynth::quiet_until(std::uint64_t limit) const {
  if (first_ == steps_.size()) return limit;
  // The changes come in time order: none reaches a sample before the first pending one does.
  const std::uint64_t reach = steps_[first_].reach;
  return reach > next_sample_ ? std::min(reach, limit) : next_sample_;
}

double SpeakerSynth::raw_sample(std::uint64_t n) {
  const Step* const steps = steps_.data();
  const std::size_t count = steps_.size();
  double value = settled_level_;
  // The changes wholly in the past for this sample and every later one join the settled level,
  // in their order; then each change that reaches it adds its band-limited step.
  for (; first_ < count && steps[first_].settle <= n; ++first_) {
    settled_level_ += steps[first_].delta;
    value += steps[first_].delta;
  }
  while (reached_ < count && steps[reached_].reach <= n) ++reached_;
  const auto at3 = static_cast<std::int64_t>(n) * sample_period3;
  for (std::size_t i = first_; i < reached_; ++i) {
    value += steps[i].delta * step_at(table_, offset(steps[i], at3));
  }
  return value;
}

void SpeakerSynth::drop_passed_steps() {
  if (first_ < 4'096 || first_ * 2 < steps_.size()) return;
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(first_));
  reached_ -= first_;
  first_ = 0;
}

}  // namespace sound
