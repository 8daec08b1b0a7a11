/*
 * Turns speaker edges into heard samples on one of two paths, fixed at construction. Without
 * threads beside, drive_ fills raw_ and models_ filters it into the output, both on the caller's
 * thread in render_samples; with them, the same requests are passed to SynthThreads. On both paths
 * given_ counts the samples handed out.
 */
#include "sound/speaker_synth.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "sound/synth_threads.h"

namespace sound {
namespace {

// The raw samples go to the model a block at a time.
constexpr std::size_t raw_block = 1'024;

}  // namespace

SpeakerSynth::SpeakerSynth(SpeakerModel model, std::span<const SpeakerModel> reachable,
                           unsigned beside_threads, HeardBlocks taker)
    : models_(model, reachable), raw_(raw_block), model_(model) {
  if (beside_threads > 0) {
    // SynthThreads works on models_ itself, so from here on this class reaches the models only
    // through threads_.
    threads_ = std::make_unique<SynthThreads>(models_, beside_threads, std::move(taker));
  } else if (taker) {
    throw std::logic_error("the samples heard handed beside without threads beside");
  }
}

// Defined here, where SynthThreads is a complete type, as the unique_ptr needs to destroy it.
SpeakerSynth::~SpeakerSynth() = default;

void SpeakerSynth::push(const pc::SpeakerEdge& edge) {
  if (threads_) {
    threads_->push(edge);
  } else {
    drive_.push(edge);
  }
}

unsigned SpeakerSynth::drive_threads_for_host() {
  // Enough to keep up with the models' thread (the drive costs about twice the cone), and no
  // more than the host has beside the run's thread and the models'.
  const unsigned cores = std::thread::hardware_concurrency();
  // Eight cores give 3 and four give 2; two, or the 0 that means unknown, give 1, the test keeping
  // the unsigned subtraction from wrapping.
  return std::clamp(cores > 2 ? cores - 2 : 1u, 1u, 3u);
}

std::uint64_t SpeakerSynth::samples_in(pc::Nanoseconds duration) {
  // ceil(duration x sample_rate / 1e9)
  constexpr pc::timing::Wide second = pc::timing::ns_per_second;
  // Rounds up by adding one less than the divisor: 20,833 ns gives 1 sample, 20,834 ns gives 2,
  // and 0 gives 0.
  return static_cast<std::uint64_t>((pc::timing::Wide{duration} * sample_rate + second - 1) /
                                    second);
}

std::size_t SpeakerSynth::render(pc::Nanoseconds until, std::span<float> out) {
  if (threads_) {
    threads_->advance(until);
    const std::size_t n = threads_->take(out);
    given_ += n;
    return n;
  }
  return render_samples(DriveSynth::settled_end(until), out);
}

std::span<const float> SpeakerSynth::next_samples(pc::Nanoseconds now, bool to_end,
                                                  std::size_t at_most) {
  if (threads_) {
    if (to_end) {
      threads_->finish(samples_in(now));
    } else {
      threads_->advance(now);
    }
    const std::span<const float> ready = threads_->take_ready(at_most);
    given_ += ready.size();
    return ready;
  }
  // The span returned points into piece_, which the next call resizes and overwrites.
  piece_.resize(at_most);
  const std::size_t n =
      render_samples(to_end ? samples_in(now) : DriveSynth::settled_end(now), piece_);
  return std::span<const float>(piece_).first(n);
}

std::size_t SpeakerSynth::render_to_end(pc::Nanoseconds end, std::span<float> out) {
  if (threads_) {
    threads_->finish(samples_in(end));
    const std::size_t n = threads_->take(out);
    given_ += n;
    return n;
  }
  return render_samples(samples_in(end), out);
}

void SpeakerSynth::switch_model(SpeakerModel model, std::uint64_t at) {
  if (threads_) {
    threads_->switch_model(model, at);
  } else {
    models_.switch_to(model, at);
  }
  // Takes effect at once, though the switch itself may lie ahead; if the call above throws, the
  // old value stays.
  model_ = model;
}

// Stops at `end` or when `out` is full, whichever comes first, and writes nothing if given_ has
// already reached `end`. With 2,500 samples due and room for them, the blocks are 1,024, 1,024 and
// 452.
std::size_t SpeakerSynth::render_samples(std::uint64_t end, std::span<float> out) {
  std::size_t written = 0;
  while (given_ < end && written < out.size()) {
    const auto block = static_cast<std::size_t>(
        std::min<std::uint64_t>({end - given_, out.size() - written, raw_block}));
    drive_.samples(std::span(raw_).first(block));
    // raw_ is refilled for each block, so the model may overwrite it in place.
    models_.run_over(std::span(raw_).first(block), out.subspan(written, block));
    written += block;
    given_ += block;
  }
  return written;
}

}  // namespace sound
