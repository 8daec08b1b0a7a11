#include "sound/drive_synth.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

constexpr int half_width = step_half_width;

}  // namespace

void DriveSynth::push(const pc::SpeakerEdge& edge) {
  if (edge.high == high_) return;
  high_ = edge.high;
  const double early_ns = std::ldexp(static_cast<double>(edge.early), -32);
  DriveStep step{static_cast<std::int64_t>(3 * edge.time), 3 * early_ns,
                 edge.high ? drive_level : -drive_level, 0, 0};
  find_reach(step);
  steps_.push_back(step);
}

std::uint64_t DriveSynth::settled_end(pc::Nanoseconds until) {
  // Sample n is settled when every change before n + half_width samples is known: when
  // (n + half_width) x 62,500 / 3 <= until.
  const auto settled =
      static_cast<std::int64_t>(pc::timing::Wide{until} * 3 / sample_period3) - half_width + 1;
  return settled > 0 ? static_cast<std::uint64_t>(settled) : 0;
}

void DriveSynth::samples(std::span<double> out) {
  next_block(out.size(), block_);
  block_.synthesise(out);
}

void DriveSynth::next_block(std::size_t size, DriveBlock& block) {
  const std::uint64_t end = next_sample_ + size;
  block.begin = next_sample_;
  block.size = size;
  block.level = settled_level_;
  block.steps.clear();
  // The changes come in time order: those that matter to the block are the pending ones up to
  // the first that does not reach it, and those wholly before a sample of it come first.
  std::size_t last = first_;
  while (last < steps_.size() && steps_[last].reach < end) ++last;
  block.steps.assign(steps_.begin() + static_cast<std::ptrdiff_t>(first_),
                     steps_.begin() + static_cast<std::ptrdiff_t>(last));
  for (; first_ < steps_.size() && steps_[first_].settle < end; ++first_) {
    settled_level_ += steps_[first_].delta;
  }
  next_sample_ = end;
  drop_passed_steps();
}

void DriveBlock::synthesise(std::span<double> out) const {
  const StepPair* const table = step_table();
  const std::uint64_t end = begin + size;
  // A sample is the settled level, the sum in order of the changes wholly before it, plus the
  // band-limited step of each change under way at it, added in the changes' order. The changes
  // come in time order, so those under way at a sample are the ones after the settled ones up
  // to the first that does not reach it yet: the samples are the level first, then each
  // change's steps added over the samples it reaches, change after change. Where no change is
  // under way (silence, a held level, between the edges of a low note) a sample is the level.
  double settled = level;
  std::uint64_t at = begin;
  for (std::size_t i = 0; i < steps.size() && steps[i].settle < end; ++i) {
    const std::uint64_t settle = std::max(steps[i].settle, at);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at - begin),
              out.begin() + static_cast<std::ptrdiff_t>(settle - begin), settled);
    at = settle;
    settled += steps[i].delta;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at - begin), out.end(), settled);
  for (const DriveStep& step : steps) {
    const std::uint64_t from = std::max(step.reach, begin);
    const std::uint64_t to = std::min(step.settle, end);
    if (from >= to) continue;
    const auto at3 = static_cast<std::int64_t>(from) * sample_period3;
    add_step(table, static_cast<std::int32_t>(at3 - step.time3), step.early3, step.delta, out,
             static_cast<std::size_t>(from - begin), static_cast<std::size_t>(to - begin));
  }
}

double DriveSynth::offset(const DriveStep& step, std::int64_t at3) {
  return (static_cast<double>(at3 - step.time3) + step.early3) / sample_period3;
}

template <typename Test>
std::uint64_t DriveSynth::first_sample(const DriveStep& step, std::int64_t guess, Test test) {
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

void DriveSynth::find_reach(DriveStep& step) {
  // The change lies time3 / 62,500 samples in (early3, below 3, is a ten thousandth of one).
  const std::int64_t at = step.time3 / sample_period3;
  step.reach = first_sample(step, at - half_width, [](double d) { return d > -half_width; });
  step.settle = first_sample(step, at + half_width, [](double d) { return d >= half_width; });
}

void DriveSynth::drop_passed_steps() {
  if (first_ < 4'096 || first_ * 2 < steps_.size()) return;
  steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(first_));
  first_ = 0;
}

}  // namespace sound
