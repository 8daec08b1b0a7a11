// How fast the host turns the speaker into samples: one second of a steady tone through the
// band-limited synthesis and each speaker model, for the lowest and the highest note (the
// highest has the most changes: 31,818 a second); and the built-in intro's first ten minutes,
// the changes of its song as render --key-at 600 has them, raw and through the cone, as render
// hands the samples on (a retrace's at a time), in line and on threads beside the run.

#include <benchmark/benchmark.h>

#include <vector>

#include "image/builtin_image.h"
#include "pc/machine.h"
#include "pc/pit_speaker.h"
#include "run/intro_run.h"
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
  const auto model = sound::speaker_models[static_cast<std::size_t>(state.range(1))];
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
    ->ArgNames({"divisor", "model"})  // model: raw 0, cone 1, piezo 2, lineout 3, filtered 4
    ->Args({36'156, 0})
    ->Args({2'711, 0})  // 440 Hz, the tune's middle
    ->Args({2'711, 1})
    ->Args({2'711, 2})
    ->Args({2'711, 3})
    ->Args({2'711, 4})
    ->Args({75, 0})
    ->Args({75, 1})
    ->Unit(benchmark::kMillisecond);

// The cone's changes of a run of the built-in intro with the key at `key_at` seconds, and when
// the run ended.
struct Recorded : pc::MachineObserver {
  bool hears_speaker() const override { return true; }
  void on_speaker(const pc::SpeakerEdge& edge) override { edges.push_back(edge); }
  std::vector<pc::SpeakerEdge> edges;
  pc::Nanoseconds end = 0;
};

const Recorded& builtin_intro_edges() {
  static const Recorded recorded = [] {
    Recorded r;
    run::IntroRun run(image::make_builtin_image());
    run.watch_machine(r);
    run.end_with_key_at(pc::timing::from_seconds(600));
    r.end = run.run().at;
    return r;
  }();
  return recorded;
}

void BM_SynthesizeTheBuiltInIntro(benchmark::State& state) {
  const auto model = sound::speaker_models[static_cast<std::size_t>(state.range(0))];
  const auto threads = static_cast<unsigned>(state.range(1));
  const Recorded& recorded = builtin_intro_edges();
  constexpr pc::Nanoseconds retrace = 14'268'000;
  std::vector<float> out(4'096);
  for (auto _ : state) {
    sound::SpeakerSynth synth(model, {}, threads);
    std::size_t next = 0;
    for (pc::Nanoseconds now = retrace; now < recorded.end; now += retrace) {
      for (; next < recorded.edges.size() && recorded.edges[next].time <= now; ++next) {
        synth.push(recorded.edges[next]);
      }
      while (synth.render(now, out) == out.size()) {
      }
    }
    for (; next < recorded.edges.size(); ++next) synth.push(recorded.edges[next]);
    while (synth.render_to_end(recorded.end, out) > 0) {
    }
    benchmark::ClobberMemory();
  }
  state.counters["changes"] = static_cast<double>(recorded.edges.size());
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(recorded.end) / 1e9,
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SynthesizeTheBuiltInIntro)
    ->ArgNames({"model", "threads"})  // threads: the drive's beside the run, 0 in line
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 3})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
