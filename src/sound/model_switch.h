#pragma once
// The speaker model heard, and a switch from one to another without a click. Every model the
// run may switch to runs from power-on on the same raw samples, whether it is heard or not, so
// that at a switch its output is already what it would have been all along; the old model's
// output then fades into the new one's over crossfade_samples (10 ms), both still running.
//
// What is heard is the same whichever other models run beside, so a run that switches at a
// sample gives the same samples as any other that switches there: play, which keeps every model
// running for its key, and a render that keeps only those its switches reach.
//
// The mix: each model has a weight; a switch at sample s to model m takes the weights w as they
// stand at s and gives sample s + k the weights w (1 - r) + e_m r, r = (k + 1) / crossfade_samples,
// so that from s + crossfade_samples - 1 on m's weight is exactly 1; a sample is the sum of each
// model's output times its weight, in the models' order, models of weight 0 left out. Outside a
// fade a sample is its model's output exactly. Several switches may be under way at once.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sound/model_cascade.h"
#include "sound/speaker_model.h"

namespace sound {

class ModelSwitch {
 public:
  static constexpr std::uint32_t crossfade_samples = 480;

  // `model` heard from the start; `reachable` the models it may switch to (more may be given).
  ModelSwitch(SpeakerModel model, std::span<const SpeakerModel> reachable);

  // From sample `at` on the model heard is `model`, faded in. Switches come in the order of
  // their samples, none before the next sample to run.
  void switch_to(SpeakerModel model, std::uint64_t at);

  // The raw drive's samples from next_sample() on, through the models: the samples heard.
  void run(std::span<const double> raw, std::span<float> out);
  // The same over samples it may overwrite: one model alone, with no switch to make, runs on
  // them where they lie.
  void run_over(std::span<double> raw, std::span<float> out);

  std::uint64_t next_sample() const { return next_sample_; }
  // The model heard once every switch given so far has been made.
  SpeakerModel model() const { return target_; }
  // Whether `model` runs here.
  bool runs(SpeakerModel model) const {
    return models_[static_cast<std::size_t>(model)].has_value();
  }

 private:
  static constexpr std::size_t count = speaker_models.size();
  using Weights = std::array<double, count>;

  struct Switch {
    SpeakerModel model;
    std::uint64_t at;
  };
  struct Fade {
    Weights from;
    std::size_t to;
    std::uint64_t at;  // its first sample
  };

  // The samples from next_sample_ on while the weights stay as they are or fade as they do.
  void run_span(std::span<const double> raw, std::span<float> out);

  std::array<std::optional<ModelCascade>, count> models_;
  std::array<std::vector<double>, count> buffers_;  // each model's output, a block at a time
  std::deque<Switch> pending_;
  std::optional<Fade> fade_;
  Weights weights_{};  // outside a fade
  SpeakerModel target_;
  std::size_t runs_ = 0;  // how many models run
  std::uint64_t next_sample_ = 0;
};

}  // namespace sound
