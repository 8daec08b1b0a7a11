/*
 * Cuts the raw samples into spans at block limits, due switches and fade ends, so that one
 * weighting rule holds across each span, then runs the models over the span and mixes their
 * buffers. run does the cutting and run_span the mixing, while run_over goes round both when a
 * single model runs with nothing pending or fading. Switch positions are absolute sample numbers,
 * compared with the next_sample_ that both entry points advance.
 */
#include "sound/model_switch.h"

#include <algorithm>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <stdexcept>

namespace sound {
namespace {

// The buffers get this size and run never makes a longer span, so the copies in run_span always
// fit.
constexpr std::size_t block = 1'024;

std::size_t index(SpeakerModel model) {
  return static_cast<std::size_t>(model);
}

}  // namespace

ModelSwitch::ModelSwitch(SpeakerModel model, std::span<const SpeakerModel> reachable)
    : target_(model) {
  models_[index(model)].emplace(model);
  for (const SpeakerModel m : reachable) {
    // The list may repeat a model or name the first one again; each is built once.
    if (!models_[index(m)]) models_[index(m)].emplace(m);
  }
  for (std::size_t m = 0; m < count; ++m) {
    if (models_[m]) buffers_[m].resize(block);
    if (models_[m]) ++runs_;
  }
  weights_[index(model)] = 1;
}

void ModelSwitch::switch_to(SpeakerModel model, std::uint64_t at) {
  if (!runs(model)) throw std::logic_error("a switch to a speaker model that does not run");
  // Equal positions are allowed. The order lets run look only at the front of the queue.
  if (at < next_sample_ || (!pending_.empty() && at < pending_.back().at)) {
    throw std::logic_error("a speaker model switch out of order");
  }
  pending_.push_back({model, at});
  target_ = model;
}

void ModelSwitch::run(std::span<const double> raw, std::span<float> out) {
  std::size_t done = 0;
  while (done < raw.size()) {
    while (!pending_.empty() && pending_.front().at <= next_sample_) {
      // The weights sample next_sample_ would have had, faded from there to the new model.
      Weights from = weights_;
      if (fade_) {
        // For a fade begun at 1,000 and cut short at 1,240, r is 241 / 480, about 0.502, so the
        // old model keeps 0.498.
        const double r = static_cast<double>(next_sample_ - fade_->at + 1) / crossfade_samples;
        for (std::size_t m = 0; m < count; ++m) {
          from[m] = fade_->from[m] * (1 - r) + (m == fade_->to ? r : 0);
        }
      }
      fade_ = Fade{from, index(pending_.front().model), next_sample_};
      pending_.pop_front();
    }
    std::size_t n = std::min(raw.size() - done, block);
    if (!pending_.empty()) {
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, pending_.front().at - next_sample_));
    }
    if (fade_) {
      // Up to the fade's end, after which the weights are the new model's alone.
      const std::uint64_t end = fade_->at + crossfade_samples;
      // A fade from 1,000 ends at 1,480, so at 1,400 at most 80 samples are taken.
      n = static_cast<std::size_t>(std::min<std::uint64_t>(n, end - next_sample_));
    }
    run_span(raw.subspan(done, n), out.subspan(done, n));
    done += n;
    next_sample_ += n;
    if (fade_ && next_sample_ >= fade_->at + crossfade_samples) {
      weights_.fill(0);
      // Set to exactly 1, since run_span finds the model heard by comparing with 1.
      weights_[fade_->to] = 1;
      fade_.reset();
    }
  }
}

void ModelSwitch::run_over(std::span<double> raw, std::span<float> out) {
  if (runs_ != 1 || !pending_.empty() || fade_) {
    run(raw, out);
    return;
  }
  models_[index(target_)]->run(raw);
  std::size_t i = 0;
#ifdef __SSE2__
  // The streaming store below needs a 16-byte aligned address, so single samples go first until it
  // is reached.
  for (; i < raw.size() && (reinterpret_cast<std::uintptr_t>(out.data() + i) & 15) != 0; ++i)
    out[i] = static_cast<float>(raw[i]);
  for (; i + 4 <= raw.size(); i += 4) {
    const __m128 low = _mm_cvtpd_ps(_mm_loadu_pd(raw.data() + i));
    const __m128 high = _mm_cvtpd_ps(_mm_loadu_pd(raw.data() + i + 2));
    _mm_stream_ps(out.data() + i, _mm_movelh_ps(low, high));
  }
  // Streaming stores are weakly ordered; the fence puts them before any later store, such as one
  // telling another thread that the samples are there.
  _mm_sfence();
#endif
  for (; i < raw.size(); ++i) out[i] = static_cast<float>(raw[i]);
  next_sample_ += raw.size();
}

void ModelSwitch::run_span(std::span<const double> raw, std::span<float> out) {
  const std::size_t n = raw.size();
  for (std::size_t m = 0; m < count; ++m) {
    if (!models_[m]) continue;
    // A cascade overwrites its input, so each model gets its own copy; those not heard run too, to
    // keep their filter state current.
    std::copy(raw.begin(), raw.end(), buffers_[m].begin());
    models_[m]->run(std::span(buffers_[m]).first(n));
  }
  if (!fade_) {
    std::size_t heard = 0;
    while (weights_[heard] != 1) ++heard;
    const double* const from = buffers_[heard].data();
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(from[i]);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const double r = static_cast<double>(next_sample_ + i - fade_->at + 1) / crossfade_samples;
    double sum = 0;
    for (std::size_t m = 0; m < count; ++m) {
      const double w = fade_->from[m] * (1 - r) + (m == fade_->to ? r : 0);
      // Skipping weight 0 also keeps the empty buffers of models that do not run from being read.
      if (w != 0) sum += w * buffers_[m][i];
    }
    out[i] = static_cast<float>(sum);
  }
}

}  // namespace sound
