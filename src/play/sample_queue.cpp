#include "play/sample_queue.h"

#include <algorithm>

namespace play {
namespace {

constexpr std::size_t ring_size = 16'384;  // 341 ms at 48 kHz
// A power of two: a position wraps with a mask, not a division a sample.
static_assert((ring_size & (ring_size - 1)) == 0);
constexpr std::size_t ring_mask = ring_size - 1;
// How far the rate may be corrected: half a percent, under 9 cents of pitch.
constexpr double max_correction = 0.005;
// The error, in samples, that moves the rate by a whole (proportional part) and, per push, the
// part for a steady drift: corrections over some two seconds, and some ten.
constexpr double proportional_samples = 96'000;
constexpr double drift_samples = 20'000'000;
// The smoothing of the level: about twenty pushes.
constexpr double smoothing = 0.05;

}  // namespace

SampleQueue::SampleQueue(std::size_t target, std::size_t period, float gain)
    : target_(target),
      period_(period),
      gain_(gain),
      ring_(ring_size),
      level_(static_cast<double>(target)) {}

double SampleQueue::mean_before() const {
  return pushes_ > settle ? sum_before_ / static_cast<double>(pushes_ - settle) : 0.0;
}

void SampleQueue::append(float sample) {
  if (size_ == ring_.size()) return;  // cannot happen while the queue is kept near its target
  ring_[(head_ + size_) & ring_mask] = sample;
  ++size_;
}

void SampleQueue::drop(std::size_t count) {
  count = std::min(count, size_);
  head_ = (head_ + count) & ring_mask;
  size_ -= count;
}

void SampleQueue::push(std::span<const float> samples) {
  const std::size_t before = size_;
  if (pushes_++ >= settle) {
    max_before_ = std::max(max_before_, before);
    sum_before_ += static_cast<double>(before);
  }
  // In steady play the device takes a period at a time between pushes, so the queue stays
  // within about a period of its target; far outside that something else happened.
  if (before < period_ / 2 || before > target_ + 2 * period_) {
    const float hold = size_ > 0 ? ring_[(head_ + size_ - 1) & ring_mask] : last_;
    while (size_ < target_) append(hold);
    drop(size_ - target_);
    level_ = static_cast<double>(target_);
  } else {
    level_ += smoothing * (static_cast<double>(before) - level_);
    const double error = level_ - static_cast<double>(target_);
    drift_ = std::clamp(drift_ + error / drift_samples, -max_correction, max_correction);
    ratio_ =
        1.0 - std::clamp(error / proportional_samples + drift_, -max_correction, max_correction);
  }

  const double step = 1.0 / ratio_;
  for (const float s : samples) {
    const float x = s * gain_;
    while (phase_ < 1.0) {
      append(previous_ + (x - previous_) * static_cast<float>(phase_));
      phase_ += step;
    }
    phase_ -= 1.0;
    previous_ = x;
  }
  started_ = true;
}

void SampleQueue::take(std::span<float> out) {
  std::size_t i = 0;
  for (; i < out.size() && size_ > 0; ++i) {
    last_ = ring_[head_];
    out[i] = last_;
    head_ = (head_ + 1) & ring_mask;
    --size_;
  }
  if (i == out.size()) return;
  if (started_ && !finished_) ++underruns_;
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), last_);
}

}  // namespace play
