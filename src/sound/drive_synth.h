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
// can move it has been pushed (settled_end). The stream is cut into blocks (next_block), each
// with the level before it and the changes near it, all that its samples are made of, so that
// a block can be worked out later on any thread (DriveBlock::synthesise), the same samples as
// worked out in line. Nothing is allocated per sample; the queue of pending changes grows only
// with the changes pushed ahead of the samples.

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

  // The change that `edge` makes (to high or to low), its samples found by the offsets that the
  // samples' own arithmetic gives.
  static DriveStep of(const pc::SpeakerEdge& edge);
};

// A block of the drive's samples and what they are made of.
class DriveBlock {
 public:
  std::uint64_t begin = 0;  // its first sample
  std::size_t size = 0;
  double level = 0;  // the drive after the changes before `edges`
  // The changes, in order, from one that lies wholly before the block's first sample on to
  // the first that cannot reach its last (each a change of level): any before them lie wholly
  // before the block, any after them reach none of it.
  std::vector<pc::SpeakerEdge> edges;

  // Its samples into out (of its size).
  void synthesise(std::span<double> out);

 private:
  std::vector<DriveStep> under_way_;  // room for the changes that reach the block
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
  // The next `size` samples as a block to synthesise, into `block` (its room reused).
  void next_block(std::size_t size, DriveBlock& block);
  std::uint64_t next_sample() const { return next_sample_; }

 private:
  void drop_passed_edges();

  std::vector<pc::SpeakerEdge> edges_;  // pending changes, from first_ on
  std::size_t first_ = 0;
  double level_ = 0;   // the drive after the changes before first_
  bool high_ = false;  // the drive after the last change pushed
  std::uint64_t next_sample_ = 0;
  DriveBlock block_;  // samples' room
};

}  // namespace sound
