#include "sound/drive_synth.h"

#include <algorithm>
#include <cmath>

namespace sound {
namespace {

constexpr int half_width = step_half_width;

// The sample a change falls in (or just after): time3 / 62,500. It moves no sample more than
// half_width + 2 from there, and lies wholly before every sample past that: a change further
// than `margin` samples before a block lies wholly before it, one further after reaches none
// of it.
std::uint64_t sample_of(const pc::SpeakerEdge& edge) {
  // 3 x the time stays far within 64 bits for any run (the clock would need 190 years).
  return 3 * static_cast<std::uint64_t>(edge.time) / sample_period3;
}
constexpr std::uint64_t margin = half_width + 3;

// How far, in samples, sample time at3 (3 x its nanosecond) lies after the change.
double offset(const DriveStep& step, std::int64_t at3) {
  return (static_cast<double>(at3 - step.time3) + step.early3) / sample_period3;
}

// The first sample whose offset passes `test`, searched from `guess`: from a guess a sample or
// so off, then exactly by the test itself (the offset only grows with n, so the test turns from
// false to true once).
template <typename Test>
std::uint64_t first_sample(const DriveStep& step, std::int64_t guess, Test test) {
  const auto holds = [&](std::uint64_t n) {
    return test(offset(step, static_cast<std::int64_t>(n) * sample_period3));
  };
  std::uint64_t n = guess > 0 ? static_cast<std::uint64_t>(guess) : 0;
  while (n > 0 && holds(n - 1)) --n;
  while (!holds(n)) ++n;
  return n;
}

}  // namespace

DriveStep DriveStep::of(const pc::SpeakerEdge& edge) {
  const double early_ns = std::ldexp(static_cast<double>(edge.early), -32);
  DriveStep step{static_cast<std::int64_t>(3 * edge.time), 3 * early_ns,
                 edge.high ? DriveSynth::drive_level : -DriveSynth::drive_level, 0, 0};
  // The change lies time3 / 62,500 samples in (early3, below 3, is a ten thousandth of one).
  const std::int64_t at = step.time3 / sample_period3;
  step.reach = first_sample(step, at - half_width, [](double d) { return d > -half_width; });
  step.settle = first_sample(step, at + half_width, [](double d) { return d >= half_width; });
  return step;
}

void DriveSynth::push(const pc::SpeakerEdge& edge) {
  if (edge.high == high_) return;
  high_ = edge.high;
  edges_.push_back(edge);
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
  // The changes more than a margin before the block lie wholly before it: their level is the
  // drive after the last of them.
  for (; first_ < edges_.size() && sample_of(edges_[first_]) + margin < next_sample_; ++first_) {
    level_ = edges_[first_].high ? drive_level : 0;
  }
  std::size_t last = first_;
  while (last < edges_.size() && sample_of(edges_[last]) < end + margin) ++last;
  block.begin = next_sample_;
  block.size = size;
  block.level = level_;
  block.edges.assign(edges_.begin() + static_cast<std::ptrdiff_t>(first_),
                     edges_.begin() + static_cast<std::ptrdiff_t>(last));
  next_sample_ = end;
  drop_passed_edges();
}

void DriveBlock::synthesise(std::span<double> out) {
  const StepPair* const table = step_table();
  const std::uint64_t end = begin + size;
  // A sample is the settled level, the sum in order of the changes wholly before it, plus the
  // band-limited step of each change under way at it, added in the changes' order. The changes
  // come in time order, so those under way at a sample are the ones after the settled ones up
  // to the first that does not reach it yet: the samples are the level first, then each
  // change's steps added over the samples it reaches, change after change. Where no change is
  // under way (silence, a held level, between the edges of a low note) a sample is the level.
  // The level is 0 or drive_level, exact however it is summed.
  double settled = level;
  under_way_.clear();
  for (const pc::SpeakerEdge& edge : edges) {
    const DriveStep step = DriveStep::of(edge);
    if (step.settle < begin) {
      settled += step.delta;
    } else if (step.reach < end) {
      under_way_.push_back(step);
    }
  }
  std::uint64_t at = begin;
  for (std::size_t i = 0; i < under_way_.size() && under_way_[i].settle < end; ++i) {
    const std::uint64_t settle = std::max(under_way_[i].settle, at);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(at - begin),
              out.begin() + static_cast<std::ptrdiff_t>(settle - begin), settled);
    at = settle;
    settled += under_way_[i].delta;
  }
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(at - begin), out.end(), settled);
  for (const DriveStep& step : under_way_) {
    const std::uint64_t from = std::max(step.reach, begin);
    const std::uint64_t to = std::min(step.settle, end);
    if (from >= to) continue;
    const auto at3 = static_cast<std::int64_t>(from) * sample_period3;
    add_step(table, static_cast<std::int32_t>(at3 - step.time3), step.early3, step.delta, out,
             static_cast<std::size_t>(from - begin), static_cast<std::size_t>(to - begin));
  }
}

void DriveSynth::drop_passed_edges() {
  if (first_ < 4'096 || first_ * 2 < edges_.size()) return;
  edges_.erase(edges_.begin(), edges_.begin() + static_cast<std::ptrdiff_t>(first_));
  first_ = 0;
}

}  // namespace sound
