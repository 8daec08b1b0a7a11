#pragma once
// The speaker heard: the cone's drive, a signal of two levels that the emulated PC reports as
// timestamped changes (pc::SpeakerEdge), turned into mono samples at sample_rate (48 kHz).
//
// Each change is a step at its exact time. A sample is the drive low-passed at that moment: the
// level before the change plus the change times a band-limited step, the integral of a
// Kaiser-windowed sinc 64 samples wide (cut at 21 kHz, more than 110 dB down from 24 kHz on),
// read from a table at 1/2048 of a sample with linear interpolation. Harmonics of a square wave
// above 24 kHz therefore do not fold back into the audible band, not even for the highest
// notes, and since every sample is computed afresh from the steps around it, nothing builds up
// over a long run: no DC drift, no rounding that accumulates.
//
// The samples heard are the raw drive's through a speaker model (speaker_model.h): `raw` is the
// drive itself, 0 when the cone is off and drive_level (half full scale) when it is on; the
// others filter it. The model may be switched while the run goes (model_switch.h). All of it is
// deterministic: the same changes give the same samples on every machine.
//
// Use (a front end): push every change in time order, as the machine reports it (after
// Machine::flush_speaker for a change up to now); then render(now, ...) gives the samples that
// no later change can alter, which lag `now` by kernel_half_width samples (0.67 ms). At the end
// of a run render_to_end(end, ...) gives the rest, up to samples_in(end) samples in all. Sample
// n stands for virtual time n / 48,000 s. Nothing is allocated per sample; the queue of pending
// changes grows only with the changes pushed ahead of rendering.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/pit_speaker.h"
#include "pc/timing.h"
#include "sound/model_switch.h"
#include "sound/sample_rate.h"
#include "sound/speaker_model.h"

namespace sound {

struct StepPair;  // an entry of the band-limited step's table

class SpeakerSynth {
 public:
  static constexpr double drive_level = 0.5;
  // A change moves the samples this far on either side of it.
  static constexpr int kernel_half_width = 32;

  // Heard through `model`; `reachable`, the models a switch may go to.
  explicit SpeakerSynth(SpeakerModel model = SpeakerModel::raw,
                        std::span<const SpeakerModel> reachable = {});

  // A change of the drive. Changes come in time order; one that repeats the level is ignored.
  void push(const pc::SpeakerEdge& edge);

  // Samples settled once every change up to `until` has been pushed, in order from the first
  // not yet given, at most out.size(); returns how many were written.
  std::size_t render(pc::Nanoseconds until, std::span<float> out);
  // The samples of a run that ended at `end`, no more changes to come: up to samples_in(end).
  std::size_t render_to_end(pc::Nanoseconds end, std::span<float> out);

  // The number of samples that cover a run of `duration` (the last may reach past its end).
  static std::uint64_t samples_in(pc::Nanoseconds duration);
  std::uint64_t samples_rendered() const { return next_sample_; }

  // From sample `at` on (none rendered yet) the samples are heard through `model`, faded in.
  void switch_model(SpeakerModel model, std::uint64_t at) { models_.switch_to(model, at); }
  // The model heard once every switch asked for has been made.
  SpeakerModel model() const { return models_.model(); }

 private:
  struct Step {
    std::int64_t time3;    // 3 x the nanosecond of the change: samples fall every 62,500 / 3 ns
    double early3;         // 3 x how far before it the change fell, in ns
    double delta;          // the change of the raw signal
    std::uint64_t reach;   // the first sample it moves (less than half_width samples before it)
    std::uint64_t settle;  // the first sample it lies wholly before
  };
  std::size_t render_samples(std::uint64_t end, std::span<float> out);
  // How far, in samples, sample time at3 (3 x its nanosecond) lies after the change.
  static double offset(const Step& step, std::int64_t at3);
  // The first sample whose offset passes `test`, searched from `guess`.
  template <typename Test>
  static std::uint64_t first_sample(const Step& step, std::int64_t guess, Test test);
  // Sets the samples the change first moves and first lies wholly before, by the offsets that
  // the sample's own arithmetic gives.
  static void find_reach(Step& step);
  // The first sample from next_sample_ on, before `limit`, that a pending change reaches: the
  // samples before it are the settled level.
  std::uint64_t quiet_until(std::uint64_t limit) const;
  double raw_sample(std::uint64_t n);
  void drop_passed_steps();

  const StepPair* table_;    // the band-limited step, shared by every synthesis
  std::vector<Step> steps_;  // pending changes, from first_ on
  std::size_t first_ = 0;
  std::size_t reached_ = 0;   // the changes from first_ up to here reach the next sample
  double settled_level_ = 0;  // the raw signal after every change no longer pending
  bool high_ = false;         // the drive after the last change pushed
  std::uint64_t next_sample_ = 0;
  std::vector<double> raw_;  // the raw drive's samples of a block, on their way to the model
  ModelSwitch models_;
};

}  // namespace sound
