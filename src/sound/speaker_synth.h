#pragma once
// The speaker heard: the cone's drive synthesised (drive_synth.h) and passed through a speaker
// model (speaker_model.h), which may be switched while the run goes (model_switch.h). `raw` is
// the drive itself, 0 when the cone is off and drive_level (half full scale) when it is on; the
// others filter it. All of it is deterministic: the same changes give the same samples on every
// machine.
//
// Use (a front end): push every change in time order, as the machine reports it (after
// Machine::flush_speaker for a change up to now); then render(now, ...) gives the samples that
// no later change can alter, which lag `now` by kernel_half_width samples (0.67 ms). At the end
// of a run render_to_end(end, ...) gives the rest, up to samples_in(end) samples in all. Sample
// n stands for virtual time n / 48,000 s.
//
// Made beside the run (for samples that may come late, into a file), the synthesis works on
// threads of its own (synth_threads.h): render then gives the samples that are ready, fewer
// than have settled, and render_to_end waits for the rest; the samples are the same. Or, given a
// taker of the heard blocks (heard_blocks.h), the samples go to it on the synthesis's thread and
// the run is given none: render_to_end (or next_samples to the end) then waits until the taker
// has had them all.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "pc/pit_speaker.h"
#include "pc/timing.h"
#include "sound/band_limited_step.h"
#include "sound/drive_synth.h"
#include "sound/heard_blocks.h"
#include "sound/model_switch.h"
#include "sound/sample_rate.h"
#include "sound/speaker_model.h"

namespace sound {

class SynthThreads;

class SpeakerSynth {
 public:
  static constexpr double drive_level = DriveSynth::drive_level;
  // A change moves the samples this far on either side of it.
  static constexpr int kernel_half_width = step_half_width;

  // Heard through `model`; `reachable`, the models a switch may go to; with `beside_threads`,
  // on threads of its own, the drive on that many of them and the models on one more, and with
  // `taker` as well, the samples heard handed to it there.
  explicit SpeakerSynth(SpeakerModel model = SpeakerModel::raw,
                        std::span<const SpeakerModel> reachable = {}, unsigned beside_threads = 0,
                        HeardBlocks taker = {});
  ~SpeakerSynth();
  SpeakerSynth(const SpeakerSynth&) = delete;
  SpeakerSynth& operator=(const SpeakerSynth&) = delete;

  // The threads beside the run worth giving the drive on this host.
  static unsigned drive_threads_for_host();

  // A change of the drive. Changes come in time order; one that repeats the level is ignored.
  void push(const pc::SpeakerEdge& edge);

  // Samples settled once every change up to `until` has been pushed, in order from the first
  // not yet given, at most out.size(); returns how many were written.
  std::size_t render(pc::Nanoseconds until, std::span<float> out);
  // The samples of a run that ended at `end`, no more changes to come: up to samples_in(end).
  std::size_t render_to_end(pc::Nanoseconds end, std::span<float> out);

  // The same as render (or, with `to_end`, render_to_end) at most `at_most` at a time, where
  // they lie: valid until the next call; empty once there are none.
  std::span<const float> next_samples(pc::Nanoseconds now, bool to_end, std::size_t at_most);

  // The number of samples that cover a run of `duration` (the last may reach past its end).
  static std::uint64_t samples_in(pc::Nanoseconds duration);
  std::uint64_t samples_rendered() const { return given_; }

  // From sample `at` on (none rendered yet) the samples are heard through `model`, faded in.
  void switch_model(SpeakerModel model, std::uint64_t at);
  // The model heard once every switch asked for has been made.
  SpeakerModel model() const { return model_; }

 private:
  std::size_t render_samples(std::uint64_t end, std::span<float> out);

  DriveSynth drive_;
  ModelSwitch models_;
  std::vector<double> raw_;   // the raw drive's samples of a block, on their way to the model
  std::vector<float> piece_;  // next_samples' samples in line
  SpeakerModel model_;
  std::uint64_t given_ = 0;
  std::unique_ptr<SynthThreads> threads_;
};

}  // namespace sound
