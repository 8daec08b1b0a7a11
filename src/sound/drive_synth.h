#pragma once
// The cone's drive as samples: a signal of two levels that the emulated PC reports as
// timestamped changes (pc::SpeakerEdge), turned into mono samples at sample_rate (48 kHz), 0
// when the cone is off and drive_level (half full scale) when it is on.
//
// Each change is a step at its exact time. A sample is the drive low-passed at that moment: the
// level before the change plus the change times the band-limited step (band_limited_step.h).
// Harmonics of a square wave above 24 kHz therefore do not fold back into the audible band, not
// even for the highest notes, and since every sample is computed afresh from the steps around
// it, nothing builds up over a long run: no DC drift, no rounding that accumulates.
//
// Changes come in time order; samples are asked for in order, each only once every change that
// can move it has been pushed (settled_end). A block of samples can be cut off the stream
// (next_block) with all that its synthesis needs, and worked out later on any thread (DriveBlock::
// synthesise): the same samples as worked out in line. Nothing is allocated per sample; the
// queue of pending changes grows only with the changes pushed ahead of the samples.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/pit_speaker.h"
#include "pc/timing.h"
#include "sound/band_limited_step.h"

namespace sound {

// A change of the drive as the synthesis works with it.
struct DriveStep {
  std::int64_t time3;    // 3 x the nanosecond of the change: samples fall every 62,500 / 3 ns
  double early3;         // 3 x how far before it the change fell, in ns
  double delta;          // the change of the raw signal
  std::uint64_t reach;   // the first sample it moves (less than half_width samples before it)
  std::uint64_t settle;  // the first sample it lies wholly before
};

// A block of the drive's samples and what they are made of.
struct DriveBlock {
  std::uint64_t begin = 0;  // its first sample
  std::size_t size = 0;
  double level = 0;  // the signal after every change wholly before begin
  // Every change wholly before a sample of the block or under way at one, in order, and no other.
  std::vector<DriveStep> steps;

  // Its samples into out (of its size).
  void synthesise(std::span<double> out) const;
};

class DriveSynth {
 public:
  static constexpr double drive_level = 0.5;

  // A change of the drive; one that repeats the level is ignored.
  void push(const pc::SpeakerEdge& edge);
  // The end of the samples that no change after `until` can alter: the samples settled once
  // every change up to `until` has been pushed.
  static std::uint64_t settled_end(pc::Nanoseconds until);
  // The next out.size() samples.
  void samples(std::span<double> out);
  // The next `size` samples as a block to synthesise, into `block` (its steps' room reused).
  void next_block(std::size_t size, DriveBlock& block);
  std::uint64_t next_sample() const { return next_sample_; }

 private:
  // How far, in samples, sample time at3 (3 x its nanosecond) lies after the change.
  static double offset(const DriveStep& step, std::int64_t at3);
  // The first sample whose offset passes `test`, searched from `guess`.
  template <typename Test>
  static std::uint64_t first_sample(const DriveStep& step, std::int64_t guess, Test test);
  // Sets the samples the change first moves and first lies wholly before, by the offsets that
  // the sample's own arithmetic gives.
  static void find_reach(DriveStep& step);
  void drop_passed_steps();

  std::vector<DriveStep> steps_;  // pending changes, from first_ on
  std::size_t first_ = 0;
  double settled_level_ = 0;  // the raw signal after every change no longer pending
  bool high_ = false;         // the drive after the last change pushed
  std::uint64_t next_sample_ = 0;
  DriveBlock block_;  // samples' room for its steps
};

}  // namespace sound
