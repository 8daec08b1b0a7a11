// How fast the host runs each transition on the emulated PC: a run of the test card image with
// the key pressed before the start, so that it is the start transition, the picture transition,
// one frame pass and the same transition again at the exit.

#include <benchmark/benchmark.h>

#include "image/test_card_image.h"
#include "run/intro_run.h"

namespace {

void run_with(benchmark::State& state, std::uint8_t start, std::uint8_t picture) {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  bytes[0x61A2] = start;
  bytes[0x61A3] = picture;
  bytes[0x61A4] = picture;
  for (auto _ : state) {
    run::IntroRun run(bytes);
    run.press_key_at(0);
    benchmark::DoNotOptimize(run.run().exit_code);
    state.counters["virtual_s"] = static_cast<double>(run.now()) / 1e9;
  }
}

void BM_PictureTransition(benchmark::State& state) {
  run_with(state, 0, static_cast<std::uint8_t>(state.range(0)));
}
BENCHMARK(BM_PictureTransition)->DenseRange(0, 10)->Unit(benchmark::kMillisecond);

void BM_StartTransition(benchmark::State& state) {
  run_with(state, static_cast<std::uint8_t>(state.range(0)), 0);
}
BENCHMARK(BM_StartTransition)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
