// How fast the host turns the speaker into samples: one second of a steady tone through the
// band-limited synthesis, raw and filtered, for the lowest and the highest note (the highest
// has the most changes: 31,818 a second).

#include <benchmark/benchmark.h>

#include <vector>

#include "pc/pit_speaker.h"
#include "sound/speaker_synth.h"

namespace {

std::vector<pc::SpeakerEdge> square_wave(std::uint32_t divisor, double seconds) {
  std::vector<pc::SpeakerEdge> edges;
  const auto clocks = static_cast<std::uint64_t>(seconds * 1'193'182);
  for (std::uint64_t k = 1; k < clocks; k += divisor) {
    edges.push_back(pc::PitSpeaker::edge_at(k, true));
    edges.push_back(pc::PitSpeaker::edge_at(k + (divisor + 1) / 2, false));
  }
  return edges;
}

void BM_SynthesizeOneSecond(benchmark::State& state) {
  const auto divisor = static_cast<std::uint32_t>(state.range(0));
  const auto model = state.range(1) == 0 ? sound::SpeakerModel::raw : sound::SpeakerModel::filtered;
  const std::vector<pc::SpeakerEdge> edges = square_wave(divisor, 1.0);
  std::vector<float> out(sound::sample_rate);
  for (auto _ : state) {
    sound::SpeakerSynth synth(model);
    for (const pc::SpeakerEdge& e : edges) synth.push(e);
    benchmark::DoNotOptimize(synth.render_to_end(1'000'000'000, out));
    benchmark::ClobberMemory();
  }
  // Seconds of sound per second of host time.
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeOneSecond)
    ->ArgNames({"divisor", "filtered"})
    ->Args({36'156, 0})
    ->Args({2'711, 1})  // 440 Hz, the tune's middle
    ->Args({75, 0})
    ->Args({75, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
