#pragma once
// The samples between the run and an audio device: a ring that the run fills once a retrace
// and the device empties a period at a time. The device's clock and the host's wall clock,
// which the run follows, drift apart by parts in a thousand at most; the queue is kept at its
// target by resampling what is pushed by at most half a percent (proportional to the smoothed
// error, plus a slowly found part for a steady drift), so the run's clock never has to give
// way. A queue found nearly dry (after a stall) is filled up to the target at once, holding the
// last level; one found more than two periods over it (a sound server that started late or
// paused) is cut back to it.
// Not thread-safe: the caller holds the device's lock around every call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace play {

class SampleQueue {
 public:
  // `target` is what the queue should hold just before a push; `period` what the device takes
  // at a time.
  SampleQueue(std::size_t target, std::size_t period, float gain);

  // The run's next samples, scaled by the gain and resampled.
  void push(std::span<const float> samples);
  // Fills `out` for the device; a queue that runs dry holds its last sample. Counts an
  // underrun when that happens after the first push and before finish().
  void take(std::span<float> out);
  // The run has ended: a dry queue is no longer an underrun.
  void finish() { finished_ = true; }

  std::size_t size() const { return size_; }
  std::uint64_t underruns() const { return underruns_; }
  // Output samples per input sample, as the last push made it.
  double ratio() const { return ratio_; }
  // What the queue held just before each push, after the first `settle` pushes: greatest and
  // mean.
  std::size_t max_before() const { return max_before_; }
  double mean_before() const;
  // Two seconds of pushes: a sound server may take a second or more to start taking samples.
  static constexpr std::uint64_t settle = 140;

 private:
  void append(float sample);
  void drop(std::size_t count);

  std::size_t target_;
  std::size_t period_;
  float gain_;
  std::vector<float> ring_;
  std::size_t head_ = 0;  // next sample the device takes
  std::size_t size_ = 0;
  bool started_ = false;
  bool finished_ = false;
  float last_ = 0;  // the last sample given to the device: held through a gap
  std::uint64_t underruns_ = 0;
  // Linear interpolation: the position of the next output sample after `previous_`.
  double phase_ = 0;
  float previous_ = 0;
  double ratio_ = 1.0;
  double drift_ = 0;  // the part of the correction a steady drift needs
  double level_;      // what the queue held before a push, smoothed
  std::uint64_t pushes_ = 0;
  std::size_t max_before_ = 0;
  double sum_before_ = 0;
};

}  // namespace play
